/*
 * Implements the holder, the display-list node that owns one character instance and carries its
 * placement matrix, colour transform and parent link. Ticks, events, drawing and member access
 * arrive at the holder and are passed to the instance by the holder's type index. A tick advances
 * the frame and puts frame actions and clip events into the scheduler gpPool, while unload,
 * initialize and construct actions run at once. Such scripts can take the instance away, so code
 * that goes on after them compares m_instance again. Removal, destruction and zombie keeping all
 * meet in ClearCIH, which does nothing on a holder already undefined or a zombie.
 */
#include "uimovie/vyxcih.h"

#include <cmath>

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxframecontrols_local.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxlinker_local.h"
#include "uimovie/vyxmovieclip_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxpseudodisplaylist_local.h"
#include "uimovie/vyxscriptfunction.h"
#include "uimovie/vyxtextfield.h"
#include "uimovie/vyxvaluevector.h"

namespace {

// These two types carry an instance derived from VyxCharacterSpriteInstBase; the static casts in
// this file rely on that pairing.
bool IsTimelineType(uint32_t type) { return type == kVyxTypeCIHSprite || type == kVyxTypeCIHMovie; }

// Used both to allocate the property array and to free it by size, so the two cannot drift apart.
constexpr unsigned kProceduralBytes = kVyxPropCount * sizeof(float);

// The handler members a clip event calls, in the order they are tried.
struct EventMethod {
  uint32_t flag;
  const char* name;
};
// Used in two places: QueueEventMethods picks the handlers to call from it, and
// associateInstToClass looks for the same names to decide whether a clip needs an entry in the
// key-event set.
constexpr EventMethod _aClipEvents[] = {
    {kVyxEventEnterFrame, "onEnterFrame"}, {kVyxEventKeyUp, "onKeyUp"},
    {kVyxEventKeyDown, "onKeyDown"},       {kVyxEventLoad, "onLoad"},
    {kVyxEventUnload, "onUnload"},         {kVyxEventData, "onData"},
};

}  // namespace

VyxCIH::VyxCIH(VyxVirtualFunctionTable_Indices type, VyxCIH* parent, const char* name)
    : VyxValueGC(type, CIH_ONLY), m_name(name), m_parent(parent) {
  // DestroyInstance takes this root mark back when the instance goes.
  setGCRoot(1);
  if (m_parent) m_parent->AddRef();
  setType(type);
}

VyxCIH::~VyxCIH() {
  // A pending load into this holder must not outlive it.
  if (gpLinker) gpLinker->CancelLoad(this);
  if (m_procedural) gVyxFuncs.memFreeSized(m_procedural, kProceduralBytes);
  m_procedural = nullptr;
  // With false, no unload handler runs from the destructor. The call returns early for a zombie or
  // undefined holder, which is why the instance is destroyed separately afterwards.
  ClearCIH(false);
  // A zombie's instance (left by a shutdown's collection) goes with it.
  DestroyInstance();
  if (m_list && getRemovalState() != kZombie) m_list->remove(this);
  if (m_members) {
    m_members->DestroyGCPointers();
    delete m_members;
  }
  // DestroyGCPointers may already have released the parent and cleared the link; in that case this
  // is null and the reference is not dropped twice.
  VyxCIH* parent = m_parent;
  m_parent = nullptr;
  if (parent) parent->Release();
}

bool VyxCIH::IsTimeline() const { return IsTimelineType(getVtblIndex()); }

void VyxCIH::setType(VyxVirtualFunctionTable_Indices type) {
  setVtblIndex(type);
  // A timeline holder without an instance gets a table of its own, with the MovieClip prototype as
  // __proto__ when that exists. A repeated call keeps the first table, and once an instance is set
  // GetNativeHashVirtual answers from the instance instead.
  if (!IsTimelineType(type) || m_instance || m_members) return;
  m_members = new VyxNativeHash(8);
  if (gpGlobalMovieclipPrototype) m_members->Set(&StringPool::saConstant[kVyxStrProto], gpGlobalMovieclipPrototype);
}

VyxNativeHash* VyxCIH::GetNativeHashVirtual() {
  if (isUndefined() || getVtblIndex() == kVyxTypeCIHBare) return nullptr;
  // There is no fall back to m_members while an instance exists: kinds without a member table give
  // null here.
  if (m_instance) return m_instance->getMembers();
  return m_members;
}

void VyxCIH::setParent(VyxCIH* parent) {
  // The new parent is retained before the old one is released, so passing the current parent
  // cannot drop its last reference.
  if (parent) parent->AddRef();
  VyxCIH* old = m_parent;
  m_parent = parent;
  if (old) old->Release();
}

// Takes ownership: DestroyInstance deletes the instance later. The old instance is destroyed
// first, so the argument must not be the instance already held. m_character mirrors the instance's
// character and is null without one.
void VyxCIH::setInstance(VyxCharacterInst* instance) {
  DestroyInstance();
  m_instance = instance;
  m_character = instance ? instance->getCharacter() : nullptr;
}

int VyxCIH::getClipDepth() const { return m_instance ? m_instance->m_clipDepth : -1; }

VyxDisplayList* VyxCIH::getDisplayList() const {
  if (!m_instance) return nullptr;
  if (IsTimeline()) return &static_cast<VyxCharacterSpriteInstBase*>(m_instance)->getDisplayList();
  if (getVtblIndex() == kVyxTypeCIHButton) return &static_cast<VyxCharacterButtonInst*>(m_instance)->getDisplayList();
  return nullptr;
}

void VyxCIH::DestroyInstance() {
  VyxCharacterInst* instance = m_instance;
  if (!instance) return;
  setGCRoot(0);
  // Both links are cleared before teardown begins, so code reached from it sees a holder without
  // an instance, a nested call returns at once, and the checks in tick and jumpToFrame notice the
  // loss.
  m_instance = nullptr;
  m_character = nullptr;
  instance->PreDestroy();
  instance->DestroyGCPointers();
  delete instance;
}

// --- procedural properties

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegreesPerRadian = 57.2957763671875f;
constexpr float kRadiansPerDegree = 0.01745329424738884f;
constexpr float kOneOver255 = 0.003921568859368563f;
// A sine or cosine smaller than this is too close to zero to divide by.
constexpr float kNoScaleAngle = 0.0001f;

// An angle folded into [-pi/2, pi/2).
float FoldAngle(float t) {
  // fmod keeps the sign and leaves a value between -pi and pi, so one correction is enough: 135
  // degrees becomes -45. Angles half a turn apart fold together, and the difference shows up as a
  // negative scale.
  float r = std::fmod(t, kPi);
  if (r >= kPi / 2) r -= kPi;
  if (r < -kPi / 2) r += kPi;
  return r;
}

}  // namespace

// Splits the matrix into position, rotation in degrees and scales in percent, once; later calls
// keep the array. With a = 1.732, b = 1, c = -0.5, d = 0.866, both axes give 30 degrees, so the
// scales are 1.732 / 0.866 * 100 = 200 and 100. A mirror with a = -1, b = 0, c = 0, d = 1 gives
// rotation 0 and x scale -100.
void VyxCIH::setupProceduralProperty() {
  if (m_procedural) return;
  m_procedural = static_cast<float*>(gVyxFuncs.memAlloc(kProceduralBytes));
  for (int i = 0; i < kVyxPropCount; ++i) m_procedural[i] = 0;
  const VyxMatrix& m = m_matrix;
  m_procedural[kVyxPropX] = m.tx;
  m_procedural[kVyxPropY] = m.ty;
  const float r1 = FoldAngle(std::atan2(m.b, m.a));
  const float r2 = FoldAngle(std::atan2(-m.c, m.d));
  // The rotation lies midway between the two axis angles, going the short way round. For r1 = 80
  // and r2 = -80 degrees the difference 160 folds to -20, and half of it gives -90; a plain
  // average would give 0, far from both axes.
  const float r = r2 + FoldAngle(r1 - r2) * 0.5f;
  m_procedural[kVyxPropRotation] = r * kDegreesPerRadian;
  const float cosR = std::cos(r), sinR = std::sin(r);
  float xScale = 100, yScale = 100;
  // Near a quarter turn the cosine vanishes and the scales come from b and c instead. For a = 0, b
  // = 1, c = -1, d = 0 the rotation is -90 and both scales are -100, which RebuildFromProcedural
  // turns back into the same matrix.
  if (std::fabs(cosR) >= kNoScaleAngle) {
    xScale = m.a / cosR * 100;
    yScale = m.d / cosR * 100;
  } else if (std::fabs(sinR) >= kNoScaleAngle) {
    xScale = m.b / sinR * 100;
    yScale = -m.c / sinR * 100;
  }
  m_procedural[kVyxPropXScale] = xScale;
  m_procedural[kVyxPropYScale] = yScale;
  m_procedural[kVyxPropAlpha] = m_cxform.multiply[0] * 100;
  for (int i = 0; i < 3; ++i) m_procedural[kVyxPropRed + i] = m_cxform.add[1 + i] * 255;
  // The transforms carry no visibility, so a holder starts visible; render reads this value
  // directly.
  m_procedural[kVyxPropVisible] = 1;
}

void VyxCIH::setProceduralProperty(int index, float value, bool changed) {
  if (index < 0 || index >= kVyxPropCount) return;
  // The first write fills all the other properties from the current transforms, since the rebuild
  // below uses the whole array and would otherwise lose them. An index out of range changes
  // nothing.
  setupProceduralProperty();
  m_procedural[index] = value;
  RebuildFromProcedural();
  m_holderFlags = changed ? (m_holderFlags | kProceduralBit) : (m_holderFlags & ~kProceduralBit);
}

// Needs the property array to exist. Both axes are built from the one rotation, so skew in the
// original placement matrix is gone after the first property write. The colour multipliers other
// than alpha keep their placed values.
void VyxCIH::RebuildFromProcedural() {
  const float* p = m_procedural;
  const float r = p[kVyxPropRotation] * kRadiansPerDegree;
  const float sx = p[kVyxPropXScale] * 0.01f, sy = p[kVyxPropYScale] * 0.01f;
  const float cosR = std::cos(r), sinR = std::sin(r);
  m_matrix = VyxMatrix{sx * cosR, sx * sinR, -sy * sinR, sy * cosR, p[kVyxPropX], p[kVyxPropY]};
  // Alpha has no upper bound.
  m_cxform.multiply[0] = p[kVyxPropAlpha] >= 0 ? p[kVyxPropAlpha] * 0.01f : 0;
  for (int i = 0; i < 3; ++i) m_cxform.add[1 + i] = p[kVyxPropRed + i] * kOneOver255;
}

// --- bounds and drawing

void VyxCIH::getBoundingRect(VyxRect* rect) {
  *rect = VyxRect{1000000000.0f, 1000000000.0f, -1000000000.0f, -1000000000.0f};
  // Without a rendering context the caller gets the inverted starting rectangle back, the usual
  // empty start for a union.
  if (gpRenderingContext) _getBoundingRect(gpRenderingContext, rect);
}

void VyxCIH::_getBoundingRect(VyxRenderingContext* context, VyxRect* rect) {
  // When the push fails nothing is appended or popped, so the matrix stack stays balanced and the
  // rectangle is left as it came in.
  if (getVtblIndex() == kVyxTypeCIHBare || !context->pushVertexMatrix()) return;
  context->appendVertexMatrix(&m_matrix);
  VyxInstanceBounds(context, this, rect);
  context->popVertexMatrix();
}

namespace {

// The text of a string value or of the string inside a String object; empty otherwise.
QelStringC TextOf(const VyxValue* value) {
  QelStringC text;
  if (value && !value->isUndefined() &&
      (value->getVtblIndex() == kVyxTypeString || value->getVtblIndex() == kVyxTypeStringObject)) {
    value->toString(text);
  }
  return text;
}

// The rendering unit of the shape that a custom control's first child shows; null without one.
void* FirstChildUnit(VyxDisplayList* list) {
  VyxCIH* first = list && list->getState() ? list->getState()->First() : nullptr;
  const VyxCharacter* character = first ? first->getCharacter() : nullptr;
  const auto* shape = VyxCharacterAs<VyxShapeRecord>(character, kVyxCharShape);
  return shape ? shape->renderingUnit.get() : nullptr;
}

}  // namespace

void VyxCIH::RenderCustomControl(VyxRenderingContext*, VyxMaskRenderOperation) {
  VyxNativeHash* members = GetNativeHashVirtual();
  const QelStringC typeName("_type");
  const QelStringC targetName("_target");
  QelStringC type = TextOf(members ? members->Lookup(&typeName) : nullptr);
  QelStringC target = TextOf(gVyxActionInterpreter.getVariable(this, nullptr, &targetName, 1, 1, 0));
  void* unit = FirstChildUnit(getDisplayList());
  QelStringC encoded;
  // The members are encoded only when the host asks with 1 or has no update callback; otherwise
  // the render callback receives an empty string.
  if (!gVyxFuncs.customControlUpdate || gVyxFuncs.customControlUpdate(unit) == 1) encoded = urlEncodeCustomRender(this);
  if (gVyxFuncs.customControlRender) {
    gVyxFuncs.customControlRender(const_cast<char*>(type.c_str()), const_cast<char*>(target.c_str()), unit,
                                  encoded.c_str());
  }
}

void VyxCIH::render(VyxRenderingContext* context, const void*, VyxMaskRenderOperation operation) {
  // Only a holder whose properties were set up can be hidden; visibility is stored as a float, so
  // 0.5 separates off from on.
  if (m_procedural && m_procedural[kVyxPropVisible] < 0.5f) return;
  if (!m_instance) return;
  if (IsTimeline()) {
    auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(m_instance);
    // The lookup of _type happens only while the state is unknown. A _type member set after the
    // first drawing therefore does not switch the clip over by itself.
    if (sprite->CustomRenderState() == 0) {
      const QelStringC typeName("_type");
      VyxNativeHash* members = GetNativeHashVirtual();
      sprite->SetCustomRenderState(members && members->Lookup(&typeName) ? 1 : 2);
    }
    if (sprite->CustomRenderState() == 1) {
      RenderCustomControl(context, operation);
    } else {
      sprite->getDisplayList().render(context, operation);
    }
    return;
  }
  if (getVtblIndex() == kVyxTypeCIHButton) {
    // The button is entered with the matrix current before its children are drawn.
    if (gpPool) gpPool->appendButtonToBIL(this, context->CurrentMatrix());
    static_cast<VyxCharacterButtonInst*>(m_instance)->getDisplayList().render(context, operation);
    return;
  }
  VyxDrawInstance(context, this, operation);
}

// --- events and frames

void VyxCIH::RunClipActionNow(const unsigned char* stream, uint32_t eventFlags) {
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  const char* name = eventFlags == kVyxEventInitialize ? "onLoad" : "onUnload";
  auto* movie = m_character ? m_character->owner.get() : nullptr;
  // The raw action stream is wrapped in a temporary script function that uses the interpreter's
  // current constant pool. The reference taken below keeps it alive through the call and is
  // dropped at the end.
  auto* function = new VyxScriptFunctionByteCodeBlock(stream, -1, interpreter.PoolCount(), interpreter.PoolEntries(),
                                                      name, movie, this, nullptr);
  function->AddRef();
  VyxActionSetup setup;
  const int saved = interpreter.PrepareForExecution(&setup);
  // When `this` cannot be pushed the action is skipped, but CleanupAfterExecution still runs to
  // match PrepareForExecution.
  if (interpreter.PushThis(this)) {
    interpreter.callFunction(this, function, 0);
    interpreter.PopThis();
  }
  interpreter.CleanupAfterExecution(saved, &setup);
  function->Release();
}

void VyxCIH::QueueEventMethods(uint32_t eventFlags, uint32_t input) {
  VyxNativeHash* members = GetNativeHashVirtual();
  if (!members || !gpPool) return;
  for (const EventMethod& method : _aClipEvents) {
    if (!(method.flag & eventFlags)) continue;
    const QelStringC name(method.name);
    // The clip's own member wins, then the object behind its prototype link, then the __proto__
    // chain. The flag test comes first, so one call can queue several handlers when eventFlags has
    // several bits.
    VyxValue* function = members->Lookup(&name);
    if (!function) {
      VyxValue* found = nullptr;
      VyxValue* prototype = members->GetPrototypeLink();
      VyxNativeHash* prototypeMembers = prototype ? prototype->GetNativeHashVirtual() : nullptr;
      if (prototypeMembers) found = prototypeMembers->Lookup(&name);
      if (!found) {
        VyxWalkProtoChain(members->GetProtoLink(), [&](VyxValue* v) {
          VyxNativeHash* hash = v->GetNativeHashVirtual();
          found = hash ? hash->Lookup(&name) : nullptr;
          return found != nullptr;
        });
      }
      if (!found || found->isUndefined()) continue;
      function = found;
      if (found->getVtblIndex() == kVyxTypeScriptFunction) {
        auto* script = static_cast<VyxScriptFunctionBase*>(found);
        // An inherited function tied to another holder is duplicated for this clip. The copy is in
        // no member table, so it is marked as a root before it goes into the queue.
        if (script->GetHolder() != this) {
          VyxScriptFunctionBase* bound = script->Duplicate(m_character, this);
          if (!bound) continue;
          bound->setGCRoot(1);
          function = bound;
        }
      }
    }
    if (method.flag == kVyxEventRollOver || method.flag == kVyxEventRollOut) {
      gpPool->addFunctionBack(this, function, 0, input);
    } else {
      gpPool->addFunctionFront(this, function, 0, input);
    }
  }
}

// Handles the placement's clip actions first and then, if asked, the handler members. The result
// is true when something was queued or run. Text fields and holders without an instance take no
// part.
bool VyxCIH::queueClipEvents(uint32_t eventFlags, uint32_t input, bool withMethods) {
  if (getVtblIndex() == kVyxTypeCIHTextField || !m_instance) return false;
  bool queued = false;
  const void* clipActions =
      IsTimeline() ? static_cast<VyxCharacterSpriteInstBase*>(m_instance)->m_clipActions : nullptr;
  uint32_t count = 0;
  const VyxClipActionRecord* records = VyxClipActions(clipActions, &count);
  for (uint32_t i = 0; i < count; ++i) {
    const VyxClipActionRecord& record = records[i];
    if (!(record.events & eventFlags) || !record.stream) continue;
    const unsigned char* stream = record.stream.get();
    // These actions cannot wait in the queue: on unload, for example, ClearCIH goes on to destroy
    // the instance as soon as this call returns.
    if (eventFlags & (kVyxEventInitialize | kVyxEventUnload | kVyxEventConstruct)) {
      RunClipActionNow(stream, eventFlags);
    } else if (!gpPool) {
      continue;
    } else if (eventFlags & kVyxEventEnterFrame) {
      gpPool->addActionFront(stream, this, 0);
    } else if (eventFlags & kVyxEventKeyPress) {
      // The key code sits in `input` from bit 17 upwards: 0x820000 >> 17 is 65, which matches a
      // record whose keyCode is 65.
      if (record.keyCode != input >> 17) continue;
      gpPool->addActionFront(stream, this, input);
    } else {
      gpPool->addActionBack(stream, this, input);
    }
    queued = true;
  }
  if (withMethods) {
    // QueueEventMethods returns nothing, so a changed queue length tells whether it added a
    // handler.
    const int before = gpPool ? gpPool->GetDequeSize() : 0;
    QueueEventMethods(eventFlags, input);
    queued = queued || (gpPool && gpPool->GetDequeSize() != before);
  }
  return queued;
}

void VyxCIH::tick() {
  if (isUndefined() || !m_instance) return;
  if (getVtblIndex() == kVyxTypeCIHButton) {
    static_cast<VyxCharacterButtonInst*>(m_instance)->getDisplayList().tick();
    return;
  }
  if (!IsTimeline()) return;
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(m_instance);
  sprite->m_queuedFrame = 0;
  if (sprite->isPlaying()) {
    // A script-created clip does not advance. Its record has no frames, so next and frames are
    // both 0, and the jumpToFrame(0) below returns at once because the frame is already 0.
    const int next = sprite->m_scriptCreated ? 0 : sprite->getCurrentFrame() + 1;
    const int frames = int(VyxFrameCount(m_character));
    sprite->setCurrentFrame(next);
    // A one-frame clip goes from -1 to 0 on its first tick and runs frame 0. On later ticks next
    // is 1 and is simply set back; without this case the wrap below would replay frame 0 and its
    // actions on each tick.
    if (next == 1 && frames == 1) {
      sprite->setCurrentFrame(0);
    } else if (next == frames) {
      // The current frame has just been set to the frame count, so this counts as a backward jump:
      // with 10 frames it goes from 10 to 0, and frame 0 is replayed and its actions queued.
      jumpToFrame(0);
    } else {
      VyxMovie::doFrameControls(sprite->getDisplayList(), this, next);
      // The frame controls may have run scripts that removed this clip's instance.
      if (m_instance == sprite && sprite->isPlaying()) {
        // The field holds -next while the actions are being queued and +next once they are in;
        // keep both assignments around the call.
        sprite->m_queuedFrame = -next;
        VyxMovie::queueFrameActions(this, next);
        sprite->m_queuedFrame = next;
      }
    }
  }
  // After frame controls or a jump, `sprite` may point to a destroyed instance, so it must not be
  // touched before this comparison.
  if (m_instance != sprite) return;
  const bool loadPending = sprite->getLoadPending();
  // A sprite gets its load event in place of enterFrame on its first such tick, while a movie gets
  // both, enterFrame queued first. Neither event runs its actions here, so `sprite` stays valid
  // until its children tick.
  if (!loadPending || getVtblIndex() == kVyxTypeCIHMovie) queueClipEvents(kVyxEventEnterFrame, 0, true);
  if (loadPending) {
    queueClipEvents(kVyxEventLoad, 0, true);
    sprite->setLoadPending(false);
  }
  sprite->getDisplayList().tick();
}

void VyxCIH::jumpToFrame(int frame) {
  if (isUndefined() || !IsTimeline() || !m_instance) return;
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(m_instance);
  const int current = sprite->getCurrentFrame();
  // A frame out of range or equal to the current one is ignored, so a jump to the current frame
  // does not queue its actions again.
  if (frame < 0 || frame >= int(VyxFrameCount(m_character)) || frame == current) return;
  if (frame == current + 1) {
    sprite->setCurrentFrame(frame);
    VyxMovie::doFrameControls(sprite->getDisplayList(), this, frame);
  } else {
    // The frames are replayed onto a pseudo list, which then merges into the live one.
    const bool forward = frame > current;
    const int frames = int(VyxFrameCount(m_character));
    auto* pseudoList = new VyxPseudoDisplayList(this);
    // A forward jump replays from the current frame, a backward one from 0, because frame controls
    // cannot be undone. From frame 4, a jump to 7 replays 4 to 7 and a jump to 2 replays 0 to 2.
    for (int f = forward ? current : 0; f <= frame && f < frames; ++f)
      VyxMovie::DoTemporaryFrameControls(*pseudoList, f);
    // Set before the merge, because instances placed by it record the parent's frame as their
    // creation frame.
    sprite->setCurrentFrame(frame);
    sprite->getDisplayList().mergeState(*pseudoList, sprite->getMembers(), forward);
    delete pseudoList;
  }
  if (m_instance != sprite) return;
  sprite->m_queuedFrame = sprite->getCurrentFrame();
  // The frame is read again and not taken from the argument, since a script run by the controls
  // may have moved the clip on. Unlike tick, this does not ask whether the clip is playing, so a
  // stopped clip still gets its target frame's actions.
  VyxMovie::queueFrameActions(this, sprite->getCurrentFrame());
}

void VyxCIH::gotoState(uint32_t state) {
  if (getVtblIndex() != kVyxTypeCIHButton || !m_instance) return;
  auto* button = static_cast<VyxCharacterButtonInst*>(m_instance);
  if (button->m_buttonState == state) return;
  button->m_buttonState = state;
  VyxDisplayList& list = button->getDisplayList();
  // Children of the previous state are dropped, even those that the new state shows too.
  list.clear(false);
  const auto* character = VyxCharacterAs<VyxButtonCharacter>(m_character, kVyxCharButton);
  const uint32_t count = character ? uint32_t(character->recordCount) : 0;
  const auto* records = character ? VyxRecordAt<VyxButtonRecord>(character->records.get(), count) : nullptr;
  for (uint32_t i = 0; records && i < count; ++i) {
    // `states` is a mask: a record with 3 (kUp and kOver) is placed in either of those states. The
    // record index serves as the depth, so no two records collide.
    if (!(records[i].states & state)) continue;
    const VyxMatrix matrix = records[i].matrix.get();
    const VyxCXForm cxform = records[i].cxform.get();
    list.placeObject(nullptr, int(i), records[i].character.get(), "", this, false, -1, &cxform, &matrix, nullptr, 0);
  }
}

// Gives a placed clip a fresh prototype object and links it to the class registered under its
// export name, if there is one, then runs that class's constructor. Script-created clips are left
// alone.
void VyxCIH::associateInstToClass() {
  if (isUndefined() || !IsTimeline() || !m_instance) return;
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(m_instance);
  VyxNativeHash* members = sprite->getMembers();
  if (sprite->m_scriptCreated || !members) return;
  auto* prototype = new VyxPrototype();
  members->Set(&StringPool::saConstant[kVyxStrPrototype], prototype);
  // The default link; it stays when no registered class with a prototype is found.
  members->Set(&StringPool::saConstant[kVyxStrProto], gpGlobalMovieclipPrototype);

  const auto* main = m_character ? VyxCharacterAs<VyxMainRecord>(m_character->owner.get(), kVyxCharMovie) : nullptr;
  const uint32_t exportCount = main ? uint32_t(main->exportCount) : 0;
  const auto* exports = main ? VyxRecordAt<VyxExportRecord>(main->exports.get(), exportCount) : nullptr;
  for (uint32_t i = 0; exports && i < exportCount; ++i) {
    // Characters are compared and not ids. The first export that names this character decides: the
    // loop ends there even when no class is registered under that name.
    if (VyxOwnerCharacter(m_character, exports[i].id) != m_character) continue;
    const QelStringC name(exports[i].name.get() ? exports[i].name.get() : "");
    VyxValue* registered = gpObjRegistrationHash ? gpObjRegistrationHash->Lookup(&name) : nullptr;
    if (registered && !registered->isUndefined()) {
      VyxNativeHash* classMembers = registered->GetNativeHashVirtual();
      VyxValue* classPrototype = classMembers ? classMembers->GetPrototypeLink() : nullptr;
      if (classPrototype && !classPrototype->isUndefined())
        members->Set(&StringPool::saConstant[kVyxStrProto], classPrototype);
      // Plays the clip's first frame before the constructor runs, so children placed there already
      // exist for it. The __proto__ link is set by then, so handlers of the class are found during
      // this tick.
      tick();
      setHasClass(1);
      VyxActionInterpreter& interpreter = gVyxActionInterpreter;
      VyxActionSetup setup;
      const int saved = interpreter.PrepareForExecution(&setup);
      const int before = interpreter.StackCount();
      if (interpreter.PushConstructor(this)) {
        interpreter.callFunction(this, registered, 0);
        interpreter.PopConstructor();
      }
      // The constructor's result is thrown away, but only if the call left one on the stack.
      if (interpreter.StackCount() > before) interpreter.Pop();
      interpreter.CleanupAfterExecution(saved, &setup);
    }
    break;
  }
  // The tick or the constructor may have removed the clip, and `members` would have gone with the
  // instance.
  if (m_instance != sprite || !gpPool) return;
  // updateObjectMethods sees only members set on the clip itself, so handlers inherited from a
  // class are looked for here.
  const bool handles = VyxWalkProtoChain(members->GetProtoLink(), [](VyxValue* v) {
    VyxNativeHash* hash = v->GetNativeHashVirtual();
    for (const EventMethod& method : _aClipEvents) {
      const QelStringC name(method.name);
      if (hash && hash->Lookup(&name)) return true;
    }
    return false;
  });
  if (handles) gpPool->addToKeyEventSet(this);
}

// --- removal

void VyxCIH::LeaveSchedulerSets() {
  // Done before the instance goes, so the scheduler no longer finds this holder in its button and
  // key sets.
  if (!gpPool) return;
  gpPool->removeFromButtonSet(this);
  gpPool->removeFromKeyEventSet(this);
  gpPool->removeFromKeyListenerSet(this);
  gpPool->removeFromBIL(this);
  gpPool->removeNewInst(this);
}

void VyxCIH::RunUnloadMember() {
  const QelStringC onUnload("onUnload");
  VyxValue* member = findChild(&onUnload);
  // Only a script function is run, and directly: a queued call would come after the instance is
  // destroyed.
  if (!member || member->isUndefined() || member->getVtblIndex() != kVyxTypeScriptFunction) return;
  VyxActionInterpreter& interpreter = gVyxActionInterpreter;
  const int before = interpreter.StackCount();
  interpreter.callFunction(this, member, 0);
  if (interpreter.StackCount() > before) interpreter.Pop();
}

void VyxCIH::Remove() {
  if (gpLinker) gpLinker->CancelLoad(this);
  // The focus holds a reference of its own. It is cleared first, then released.
  if (gpPool && gpPool->focusButton == this) {
    gpPool->focusButton = nullptr;
    Release();
  }
  ClearCIH(true);
  // Someone else still refers to this holder, so it is unlinked from its list and, if still live,
  // marked undefined for them. With a single reference the Release below destroys it, and the
  // destructor does the unlinking.
  if (getRefCount() > 1) {
    if (m_list) m_list->remove(this);
    if (getRemovalState() == kLive) setIsDefined(0);
  }
  Release();
}

// Decides whether a movie with a nonzero zombie count is kept instead of destroyed. Level 0, a
// runtime shutdown and holders of other types always take the ordinary way. On true, the instance
// stays but its children and member values are gone.
bool VyxCIH::BecomesZombie() {
  const bool level0 = VyxLevelHolder(0) == this;
  if (gVyxActionInterpreter.m_shuttingDown || isUndefined() || getVtblIndex() != kVyxTypeCIHMovie || !m_zombieCount ||
      level0) {
    return false;
  }
  // Without room in the vector the holder is only marked removed, and ClearCIH goes on to destroy
  // its instance.
  if (!gpZombieVector || gpZombieVector->IsFull()) {
    setRemovalState(kRemoved);
    return false;
  }
  if (VyxDisplayList* list = getDisplayList()) list->clear(true);
  if (VyxNativeHash* members = GetNativeHashVirtual()) members->ClearData();
  if (gpValuesToRelease && gpValuesToRelease->GetCount() > 0) gpValuesToRelease->ReleaseValues();
  // Clearing the children and releasing values may have brought the count down to zero; then there
  // is nothing left to wait for.
  if (!m_zombieCount) return false;
  if (gpPool) gpPool->removeActionFor(this);
  m_holderFlags &= uint16_t(~(kProceduralBit | kHasClassBit));
  SetReleaseAtEnd();
  gpZombieVector->PushValue(this);
  // The state must be set before the collection: from here on ClearCIH leaves the holder alone and
  // Release keeps its last reference.
  setRemovalState(kZombie);
  VyxPartialGarbageCollection();
  return true;
}

void VyxCIH::ClearCIH(bool runUnload) {
  if (getRemovalState() == kZombie || isUndefined()) return;
  LeaveSchedulerSets();
  if (getVtblIndex() == kVyxTypeCIHMovie && gpPool) gpPool->removeTimerFunctions(this);
  if (m_instance) {
    if (runUnload && getVtblIndex() == kVyxTypeCIHSprite) {
      // Handler members are left out here because they would only be queued; RunUnloadMember calls
      // onUnload at once, while the instance still exists.
      queueClipEvents(kVyxEventUnload, 0, false);
      RunUnloadMember();
    }
    if (BecomesZombie()) return;
    // The unload scripts may already have destroyed the instance; DestroyInstance then returns at
    // once.
    DestroyInstance();
  }
  m_holderFlags &= uint16_t(~(kProceduralBit | kHasClassBit));
}

void VyxCIH::decZombieCount() {
  if (!m_zombieCount) return;
  // The count stops at zero, and only the step from 1 to 0 has the zombie vector updated.
  if (--m_zombieCount == 0) VyxUpdateZombieVector(false);
}

VyxCIH* VyxCIH::FromValue(VyxValue* v) {
  if (!v) return nullptr;
  const uint32_t type = v->getVtblIndex();
  // Relies on the holder types having consecutive indexes from Shape to Bare; a new holder type
  // must lie within that range.
  return type >= kVyxTypeCIHShape && type <= kVyxTypeCIHBare ? static_cast<VyxCIH*>(v) : nullptr;
}

void VyxCIH::Release() {
  // A zombie's last reference is not given up through this call, so ordinary releases cannot
  // destroy it.
  if (getRemovalState() == kZombie && getRefCount() == 1) return;
  VyxValueGC::Release();
}

void VyxCIH::setHasClass(int hasClass) {
  m_holderFlags = hasClass ? (m_holderFlags | kHasClassBit) : (m_holderFlags & ~kHasClassBit);
}

void VyxCIH::setRemovalState(int state) {
  // The state takes two bits; masking with 3 keeps a larger value out of the neighbouring flags.
  m_holderFlags = uint16_t((m_holderFlags & ~kRemovalMask) | ((state & 3) << kRemovalShift));
}

VyxValue* VyxCIH::objectMemberLookup(VyxValue*, const QelStringC* name) {
  // A text field answers its own members first.
  if (VyxCharacterTextInst* text = VyxTextFieldOf(this)) {
    if (VyxValue* member = text->MemberLookup(this, name)) return member;
  }
  return VyxMovieClipMemberLookup(this, name);
}

int VyxCIH::objectMemberSet(VyxValue*, const QelStringC* name, VyxValue* value) {
  if (VyxCharacterTextInst* text = VyxTextFieldOf(this)) {
    // A text field that does not accept the name returns 0, and the set falls through to the
    // MovieClip members.
    if (text->MemberSet(this, name, value)) return 1;
  }
  return VyxMovieClipMemberSet(this, name, value);
}

void VyxCIH::PreDestroy() {
  if (m_instance) m_instance->PreDestroy();
}

// Drops references but deletes nothing: the instance and the member table are freed by the
// destructor, which finds the parent link already cleared.
void VyxCIH::DestroyGCPointers() {
  if (m_instance) m_instance->DestroyGCPointers();
  if (m_members) m_members->DestroyGCPointers();
  VyxCIH* parent = m_parent;
  m_parent = nullptr;
  if (parent) parent->Release();
}

void VyxCIH::RegisterReferences() {
  VyxGC::MarkValue(m_parent);
  if (VyxNativeHash* members = GetNativeHashVirtual()) members->RegisterReferences(this);
  if (!IsTimeline()) return;
  VyxDisplayList* list = getDisplayList();
  if (list && list->getState()) list->getState()->RegisterReferences();
}

VyxCIH* VyxCIH::getRootAnimation() {
  // Parent links form a tree; the bound keeps a damaged one from looping.
  VyxCIH* holder = this;
  // The search starts with this holder itself and passes over undefined movies, so it can end at a
  // movie further up, or with null.
  for (int depth = 0; holder && depth < kVyxMaxProtoChain; ++depth, holder = holder->m_parent) {
    const uint32_t type = holder->getVtblIndex();
    if (!holder->isUndefined() && (type == kVyxTypeCIHMovie || type == kVyxTypeCIHBare)) return holder;
  }
  return nullptr;
}

void VyxCIH::updateObjectMethods(const QelStringC* name, int removing) {
  if (isUndefined() || !m_instance) return;
  if (IsTimeline()) {
    static_cast<VyxCharacterSpriteInstBase*>(m_instance)->updateObjectMethods(name, this, removing);
  } else if (getVtblIndex() == kVyxTypeCIHButton) {
    static_cast<VyxCharacterButtonInst*>(m_instance)->updateObjectMethods(name, this, removing);
  }
}
