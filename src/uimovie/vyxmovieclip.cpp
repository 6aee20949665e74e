/*
 * Answers script reads and writes of a display holder's built-in members: properties, a few global
 * functions, and the clip methods. A name is turned into a number through one static index, and
 * the range that number falls in picks the path: a property is computed from the holder on the
 * spot, a global function comes from its shared pointer, and a method comes back as a function
 * object made on first use and kept for later lookups. Calling that object runs a per-number
 * thunk, which checks that the holder is defined and turns a null result into the undefined value,
 * so the method bodies can return null for "no value". Writes take the property range only and go
 * mostly through the holder's procedural properties. Numbering, method table and slot array must
 * stay in step, which the static asserts partly check.
 */
#include "uimovie/vyxmovieclip_local.h"

#include <strings.h>

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "corelib/byteorder.h"
#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacteranimationinst_local.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxframecontrols_local.h"
#include "uimovie/vyxglobalfunctions_local.h"
#include "uimovie/vyxlinker_local.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxnativefunction_local.h"
#include "uimovie/vyxobject_local.h"
#include "uimovie/vyxprimitives.h"
#include "uimovie/vyxstring_local.h"
#include "uimovie/vyxtextfield.h"

namespace {

// The order carries meaning, because lookups test ranges: kX to kYMouse are properties,
// kSetInterval to kBoolean are global functions, and kMethodFirst to kMethodLast are methods. A
// new entry must go inside its range, and the tables indexed by these numbers must change with it.
enum Member : int {
  kX = 1,
  kY,
  kXScale,
  kYScale,
  kCurrentFrame,
  kTotalFrames,
  kAlpha,
  kVisible,
  kWidth,
  kHeight,
  kRotation,
  kTarget,
  kFramesLoaded,
  kName,
  kDropTarget,
  kUrl,
  kHighQuality,
  kFocusRect,
  kSoundBufTime,
  kQuality,
  kXMouse,
  kYMouse,
  kExtern,
  kSetInterval,
  kClearInterval,
  kIsNaN,
  kUnescape,
  kEscape,
  kBoolean,
  kMethodFirst = 100,
  kAttachMovie = 100,
  kDuplicateMovieClip,
  kGetURL,
  kGotoAndPlay,
  kGotoAndStop,
  kLoadMovie,
  kLoadVariables,
  kPlay,
  kPrevFrame,
  kRemoveMovieClip,
  kStop,
  kGetBytesLoaded,
  kGetBytesTotal,
  kNextFrame,
  kCreateTextField,
  kGetDepth,
  kCreateEmptyMovieClip,
  kGetBounds,
  kHitTest,
  kRemoveTextField,
  kSwapDepths,
  kUnloadMovie,
  kSetMask,
  kGetNewTextFormat,
  kGetTextFormat,
  kSetTextFormat,
  kStartDrag,
  kLocalToGlobal,
  kMethodLast = kLocalToGlobal,
};

// The names numbered from 200 up are known to the index but lie outside the ranges the lookup and
// set functions serve, so both treat them like a name that is not there. The same goes for
// "extern" and "getURL".
constexpr VyxMemberIndexEntry kSpriteMembers[] = {
    {"_x", kX},
    {"_y", kY},
    {"_xscale", kXScale},
    {"_yscale", kYScale},
    {"_currentframe", kCurrentFrame},
    {"_totalframes", kTotalFrames},
    {"_alpha", kAlpha},
    {"_visible", kVisible},
    {"_width", kWidth},
    {"_height", kHeight},
    {"_rotation", kRotation},
    {"_target", kTarget},
    {"_framesloaded", kFramesLoaded},
    {"_name", kName},
    {"_droptarget", kDropTarget},
    {"_url", kUrl},
    {"_highquality", kHighQuality},
    {"_focusrect", kFocusRect},
    {"_soundbuftime", kSoundBufTime},
    {"_quality", kQuality},
    {"_xmouse", kXMouse},
    {"_ymouse", kYMouse},
    {"extern", kExtern},
    {"setInterval", kSetInterval},
    {"clearInterval", kClearInterval},
    {"isNaN", kIsNaN},
    {"unescape", kUnescape},
    {"escape", kEscape},
    {"Boolean", kBoolean},
    {"attachMovie", kAttachMovie},
    {"duplicateMovieClip", kDuplicateMovieClip},
    {"getURL", kGetURL},
    {"gotoAndPlay", kGotoAndPlay},
    {"gotoAndStop", kGotoAndStop},
    {"loadMovie", kLoadMovie},
    {"loadVariables", kLoadVariables},
    {"play", kPlay},
    {"prevFrame", kPrevFrame},
    {"removeMovieClip", kRemoveMovieClip},
    {"stop", kStop},
    {"getBytesLoaded", kGetBytesLoaded},
    {"getBytesTotal", kGetBytesTotal},
    {"nextFrame", kNextFrame},
    {"createTextField", kCreateTextField},
    {"getDepth", kGetDepth},
    {"createEmptyMovieClip", kCreateEmptyMovieClip},
    {"getBounds", kGetBounds},
    {"hitTest", kHitTest},
    {"removeTextField", kRemoveTextField},
    {"swapDepths", kSwapDepths},
    {"unloadMovie", kUnloadMovie},
    {"setMask", kSetMask},
    {"getNewTextFormat", kGetNewTextFormat},
    {"getTextFormat", kGetTextFormat},
    {"setTextFormat", kSetTextFormat},
    {"startDrag", kStartDrag},
    {"localToGlobal", kLocalToGlobal},
    {"onData", 200},
    {"onDragOut", 201},
    {"onDragOver", 202},
    {"onEnterFrame", 203},
    {"onKeyDown", 204},
    {"onKeyUp", 205},
    {"onKillFocus", 206},
    {"onLoad", 207},
    {"onMouseDown", 208},
    {"onMouseMove", 209},
    {"onMouseUp", 210},
    {"onPress", 211},
    {"onRelease", 212},
    {"onReleaseOutside", 213},
    {"onRollOut", 214},
    {"onRollOver", 215},
    {"onSetFocus", 216},
    {"onUnload", 217},
};
constexpr VyxMemberIndex sSpriteMembers(kSpriteMembers);

// Depths given by scripts are shifted up by this base before they reach a display list, and
// GetDepth takes it off again. Script depth 5 is therefore list depth kScriptDepth + 5.
constexpr int kScriptDepth = VyxCIH::kScriptDepthBase;

// --- helpers

VyxValue* Argument(int i, int argc) { return i < argc ? gVyxActionInterpreter.Top(i) : gpUndefinedValue; }

bool IsDefinedOfType(const VyxValue* v, uint32_t type) { return v && !v->isUndefined() && v->getVtblIndex() == type; }

bool IsDefinedText(const VyxValue* v) {
  return IsDefinedOfType(v, kVyxTypeString) || IsDefinedOfType(v, kVyxTypeStringObject);
}

// Gives the holder behind a value, or null when the value is no holder or the holder is undefined.
// The methods rely on this one test before they touch a holder's list, depth or matrix.
VyxCIH* DefinedHolder(VyxValue* v) {
  VyxCIH* holder = VyxCIH::FromValue(v);
  return holder && !holder->isUndefined() ? holder : nullptr;
}

QelStringC TextOf(const VyxValue* v) {
  QelStringC text;
  v->toString(text);
  return text;
}

// The instance may be cast to the sprite base only for sprite and movie holders, so the type is
// tested first. Buttons, text fields and holders without an instance give null, which callers must
// handle.
VyxCharacterSpriteInstBase* Timeline(VyxCIH* holder) {
  if (!holder || holder->isUndefined() || !holder->getInstance()) return nullptr;
  const uint32_t type = holder->getVtblIndex();
  if (type != kVyxTypeCIHSprite && type != kVyxTypeCIHMovie) return nullptr;
  return static_cast<VyxCharacterSpriteInstBase*>(holder->getInstance());
}

VyxValue* Number(float v) { return VyxFloat::Create(v); }

VyxValue* NewString(const QelStringC& text) {
  VyxString* made = VyxString::Create();
  made->m_string = text;
  return made;
}

VyxRect BoundsOf(VyxCIH* holder) {
  VyxRect rect{};
  holder->getBoundingRect(&rect);
  return rect;
}

// The holder's matrix, then its parent's, up to the root.
VyxMatrix ConcatenatedMatrix(VyxCIH* holder) {
  // Starts from the identity, so a null holder yields the identity matrix. The depth limit ends
  // the walk even if the parent chain is too long or loops.
  VyxMatrix m{1, 0, 0, 1, 0, 0};
  for (int depth = 0; holder && depth < kVyxMaxProtoChain; ++depth, holder = holder->getParent()) {
    multMatrix(m, holder->getMatrix(), m);
  }
  return m;
}

// Once a holder has a procedural block, its stored value wins over the one derived from the matrix
// or colour transform. Without a block the fallback is used and none is created: a matrix with a =
// 0.5 reads as an x scale of 50.
float Procedural(VyxCIH* holder, int index, float withoutBlock) {
  return holder->hasProceduralBlock() ? holder->getProceduralProperty(index) : withoutBlock;
}

VyxValue* GlobalFunction(int number) {
  // The order must match kSetInterval to kBoolean, since the number less kSetInterval is the
  // index: kIsNaN gives 2, the third pointer. A function not yet created gives null.
  VyxNativeFunction* const functions[] = {gpCBsetInterval, gpCBclearInterval, gpCBisNaN,
                                          gpCBunescape,    gpCBescape,        gpCBboolean};
  VyxNativeFunction* function = functions[number - kSetInterval];
  return function ? function : nullptr;
}

VyxValue* ReadProperty(VyxCIH* holder, int number) {
  // Taken before the switch, so a case that may change the holder's layout has to fetch the matrix
  // again rather than use this reference.
  const VyxMatrix& m = holder->getMatrix();
  VyxCharacterSpriteInstBase* sprite = Timeline(holder);
  switch (number) {
    case kX:
      // An auto-sized field's pending layout may move it.
      VyxLayoutBeforePosition(holder);
      return Number(holder->getMatrix().tx);
    case kY:
      return Number(m.ty);
    case kXScale:
      return Number(Procedural(holder, kVyxPropXScale, m.a * 100));
    case kYScale:
      return Number(Procedural(holder, kVyxPropYScale, m.d * 100));
    case kCurrentFrame:
      // Frames are counted from 0 inside and from 1 in scripts. A holder without a timeline reads
      // 0, and so does a sprite whose current frame is still -1.
      return Number(sprite ? float(sprite->getCurrentFrame() + 1) : 0.0f);
    case kTotalFrames:
    case kFramesLoaded:
      return Number(float(VyxFrameCount(holder->getCharacter())));
    case kAlpha:
      return Number(Procedural(holder, kVyxPropAlpha, holder->getCXForm().multiply[0] * 100));
    case kVisible:
      return Number(Procedural(holder, kVyxPropVisible, 1));
    case kWidth: {
      const VyxRect r = BoundsOf(holder);
      // An inverted rectangle would give a negative size; it reads as 0 instead.
      return Number(std::fmax(r.right - r.left, 0.0f));
    }
    case kHeight: {
      const VyxRect r = BoundsOf(holder);
      return Number(std::fmax(r.bottom - r.top, 0.0f));
    }
    case kRotation:
      // Unlike scale and alpha, rotation has no fallback taken from the matrix here, so the
      // procedural block is set up before the value is read from it.
      holder->setupProceduralProperty();
      return Number(holder->getProceduralProperty(kVyxPropRotation));
    case kTarget: {
      QelStringC path;
      VyxActionInterpreter::getName2(holder, path);
      return NewString(path);
    }
    case kName:
      return NewString(holder->getName());
    case kUrl: {
      QelStringC path;
      VyxActionInterpreter::getName(holder, path);
      return NewString(path);
    }
    case kXMouse:
    case kYMouse: {
      const VyxMatrix t = ConcatenatedMatrix(holder);
      const float dx = (gpPool ? gpPool->mouseX : 0) - t.tx;
      const float dy = (gpPool ? gpPool->mouseY : 0) - t.ty;
      return Number(number == kXMouse ? dx * t.a - dy * t.b : dx * t.c + dy * t.d);
    }
    // Properties that have a number but no case, such as _quality and _focusrect, end here and
    // look to the caller like an unknown name.
    default:
      return nullptr;
  }
}

// _width and _height: a new size becomes a scale of the current one.
int WriteSize(VyxCIH* holder, float v, bool width) {
  // A negative size is dropped, yet 1 is returned: the name was recognised, so the write counts as
  // handled.
  if (v < 0) return 1;
  // A size of exactly 0 would scale the holder to nothing, and the next write would then find a
  // current size of 0 and give up below. The tiny value keeps later resizing possible.
  if (v == 0) v = 0.0001f;
  const VyxRect r = BoundsOf(holder);
  const float current = width ? r.right - r.left : r.bottom - r.top;
  // With no extent there is no ratio to form, and this also keeps the division below from dividing
  // by zero.
  if (current == 0) return 1;
  const float f = std::fmax(v / current, 0.0001f);
  const VyxMatrix& m = holder->getMatrix();
  // The factor is applied to the scale already in the matrix, in percent. A holder 200 wide with a
  // = 1 that is set to 50 gets f = 0.25 and an x scale of 25.
  const float scale = (width ? m.a : m.d) * f * 100;
  holder->setProceduralProperty(width ? kVyxPropXScale : kVyxPropYScale, scale, true);
  return 1;
}

// Brings large angles back to the half-turn form: 270 becomes -90, 450 becomes 90, and 540 becomes
// 180. Values from -180 to 180 pass through unchanged.
float FoldRotation(float v) {
  if (v > 180 || v < -180) v = std::fmod(v, 360.0f);
  if (v > 180) v -= 360;
  return v;
}

// Returns 1 when the property was dealt with and 0 when it was not, which covers the read-only
// ones such as _currentframe and _name.
int WriteProperty(VyxCIH* holder, int number, VyxValue* value) {
  const float v = value->toFloat();
  switch (number) {
    case kX:
    case kY:
      // An undefined position is refused so that the holder stays where it is. The other
      // properties take whatever number the value converts to.
      if (value->isUndefined()) return 0;
      holder->setProceduralProperty(number == kX ? kVyxPropX : kVyxPropY, v, true);
      return 1;
    case kXScale:
      holder->setProceduralProperty(kVyxPropXScale, v, true);
      return 1;
    case kYScale:
      holder->setProceduralProperty(kVyxPropYScale, v, true);
      return 1;
    case kAlpha:
      holder->setProceduralProperty(kVyxPropAlpha, v, true);
      return 1;
    case kVisible:
      holder->setProceduralProperty(kVyxPropVisible, v, false);
      return 1;
    case kWidth:
    case kHeight:
      return WriteSize(holder, v, number == kWidth);
    case kRotation:
      holder->setProceduralProperty(kVyxPropRotation, FoldRotation(v), true);
      return 1;
    default:
      return 0;
  }
}

// --- methods

using Routine = VyxValue* (*)(VyxCIH* self, int argc);

// Shared by gotoAndPlay and gotoAndStop. Text is looked up as a label and any other value is read
// as a frame number counted from 1; both are brought to that 1-based form before the common range
// check.
VyxValue* GotoFrame(VyxCIH* self, int argc, bool play) {
  VyxCharacterSpriteInstBase* sprite = Timeline(self);
  if (argc < 1 || !sprite) return nullptr;
  VyxValue* argument = Argument(0, argc);
  int frame = 0;
  if (IsDefinedText(argument)) {
    const QelStringC label = TextOf(argument);
    // The lookup counts from 0, so 1 is added to match a script's frame number. A result of -1
    // becomes 0 here and is rejected below.
    frame = VyxMovie::labelToFrame(self->getCharacter(), &label) + 1;
  } else {
    frame = argument->toInteger();
  }
  // A sprite still waiting for its load has no current frame yet, so it is ticked once before the
  // jump.
  if (sprite->getLoadPending() && sprite->getCurrentFrame() < 0) self->tick();
  // The tick may have given the holder another instance. The pointer is compared, not
  // dereferenced, and the call is dropped if it no longer matches.
  if (frame - 1 < 0 || self->getInstance() != sprite) return nullptr;
  self->jumpToFrame(frame - 1);
  // The jump can replace the instance as well, so the play state is set only if this sprite is
  // still the holder's own. It comes after the jump so that the caller's choice has the last word.
  if (self->getInstance() == sprite) sprite->setPlaying(play);
  return nullptr;
}

VyxValue* GotoAndPlay(VyxCIH* self, int argc) { return GotoFrame(self, argc, true); }
VyxValue* GotoAndStop(VyxCIH* self, int argc) { return GotoFrame(self, argc, false); }

VyxValue* SetPlayingOf(VyxCIH* self, bool playing) {
  if (VyxCharacterSpriteInstBase* sprite = Timeline(self)) sprite->setPlaying(playing);
  return nullptr;
}
VyxValue* Play(VyxCIH* self, int) { return SetPlayingOf(self, true); }
VyxValue* Stop(VyxCIH* self, int) { return SetPlayingOf(self, false); }

// Works in frames counted from 0 throughout, so no conversion is needed, and leaves the clip
// stopped whichever way it stepped. The instance is compared again after the jump for the same
// reason as in GotoFrame.
VyxValue* StepFrame(VyxCIH* self, int step) {
  VyxCharacterSpriteInstBase* sprite = Timeline(self);
  if (!sprite) return nullptr;
  self->jumpToFrame(sprite->getCurrentFrame() + step);
  if (self->getInstance() == sprite) sprite->setPlaying(false);
  return nullptr;
}
VyxValue* NextFrame(VyxCIH* self, int) { return StepFrame(self, 1); }
VyxValue* PrevFrame(VyxCIH* self, int) { return StepFrame(self, -1); }

// Overlays an entry of the stored import array, so field order, the 32-bit pointers and the
// big-endian id must match the image. The assert below catches a change in size, but not two
// fields of equal size trading places.
struct ImportRecord {
  Ptr32<const char> name;
  Ptr32<const char> symbol;
  be<int32_t> id;
  Ptr32<void> file;
};
static_assert(sizeof(ImportRecord) == kVyxImportSize);

// Goes from the holder's character to the movie that owns it, and gives null when there is no
// character or the owner is not a movie record.
const VyxMainRecord* MainRecordOf(VyxCIH* holder) {
  const VyxCharacter* character = holder ? holder->getCharacter() : nullptr;
  return character ? VyxCharacterAs<VyxMainRecord>(character->owner.get(), kVyxCharMovie) : nullptr;
}

// Compares names without regard to case, and the first match wins. The exported id is resolved
// within the same movie.
const VyxCharacter* ExportedBy(const VyxMainRecord* main, const char* name) {
  const uint32_t count = main->exportCount;
  const auto* exports = VyxRecordAt<VyxExportRecord>(main->exports.get(), count);
  for (uint32_t i = 0; exports && i < count; ++i) {
    const char* exported = exports[i].name.get();
    if (exported && strcasecmp(exported, name) == 0) {
      return VyxOwnerCharacter(&main->head, exports[i].id);
    }
  }
  return nullptr;
}

const VyxCharacter* ImportedBy(const VyxMainRecord* main, const char* name) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(main);
  // Count and array pointer are read at their byte offsets in the main record. The count needs the
  // big-endian load; the pointer is copied raw because Ptr32 does its own decoding.
  const uint32_t count = corelib::LoadBE<uint32_t>(bytes + kVyxMovieImportCount);
  Ptr32<ImportRecord> array;
  std::memcpy(&array, bytes + kVyxMovieImports, 4);
  const auto* imports = VyxRecordAt<ImportRecord>(array.get(), count);
  for (uint32_t i = 0; imports && i < count; ++i) {
    const char* symbol = imports[i].symbol.get();
    // Matches on the symbol, not on the record's name field. The id belongs to the importing
    // movie, so the character is fetched from there.
    if (symbol && strcasecmp(symbol, name) == 0) return VyxOwnerCharacter(&main->head, imports[i].id);
  }
  return nullptr;
}

// The character a linkage name gives: this clip's movie's exports, then its imports, then the
// exports of the movies of its ancestors.
const VyxCharacter* FindLinkage(VyxCIH* self, const char* name) {
  const VyxMainRecord* own = MainRecordOf(self);
  if (own) {
    if (const VyxCharacter* found = ExportedBy(own, name)) return found;
    if (const VyxCharacter* found = ImportedBy(own, name)) return found;
  }
  VyxCIH* ancestor = self->getParent();
  for (int depth = 0; ancestor && depth < kVyxMaxProtoChain; ++depth, ancestor = ancestor->getParent()) {
    const VyxMainRecord* main = MainRecordOf(ancestor);
    // Clips nested within one movie share its main record, which was searched above, so only
    // ancestors from other movies are worth a look.
    if (!main || main == own) continue;
    if (const VyxCharacter* found = ExportedBy(main, name)) return found;
  }
  return nullptr;
}

// Expects linkage name, instance name and depth, with an optional object of initial members. An
// unknown linkage name places nothing.
VyxValue* AttachMovie(VyxCIH* self, int argc) {
  VyxDisplayList* list = self->getDisplayList();
  if (argc < 3 || !list) return nullptr;
  const QelStringC linkage = TextOf(Argument(0, argc));
  const QelStringC newName = TextOf(Argument(1, argc));
  const int depth = Argument(2, argc)->toInteger() + kScriptDepth;
  VyxValue* initObject = argc >= 4 ? Argument(3, argc) : nullptr;
  const VyxCharacter* character = FindLinkage(self, linkage.c_str());
  if (!character) return nullptr;
  list->placeObject(nullptr, depth, const_cast<VyxCharacter*>(character), newName.c_str(), self, true, -1, nullptr,
                    nullptr, nullptr, 0, initObject);
  // New instances get their tick before the call returns, so the caller receives a clip that has
  // already started. The child is then looked up by name, which returns what the list holds after
  // that tick.
  if (gpPool) gpPool->_tickNewInsts();
  return self->findChild(&newName);
}

VyxValue* DuplicateMovieClip(VyxCIH* self, int argc) {
  if (argc < 2) return nullptr;
  VyxValue* initObject = argc >= 3 ? Argument(2, argc) : nullptr;
  gVyxActionInterpreter._doCloneSprite(self, nullptr, self, Argument(0, argc),
                                       Argument(1, argc)->toInteger() + kScriptDepth, initObject);
  return nullptr;
}

// Also serves removeTextField. A holder without a parent sits in no display list and is left
// alone.
VyxValue* RemoveMovieClip(VyxCIH* self, int) {
  VyxValue* object = nullptr;
  VyxActionInterpreter::valueToObject(self, nullptr, self, &object);
  VyxCIH* holder = DefinedHolder(object);
  VyxDisplayList* list = holder && holder->getParent() ? holder->getParent()->getDisplayList() : nullptr;
  if (list) list->removeClonedObject(holder);
  return nullptr;
}

VyxValue* CreateEmptyMovieClip(VyxCIH* self, int argc) {
  VyxDisplayList* list = self->getDisplayList();
  const VyxCharacter* own = self->getCharacter();
  if (argc != 2 || !list || !own) return nullptr;
  const QelStringC name = TextOf(Argument(0, argc));
  const int depth = Argument(1, argc)->toInteger() + kScriptDepth;
  // The new character belongs to this function until a sprite takes it over. Each path below must
  // either hand it on or free it.
  VyxCharacter* character = VyxCharacterSpriteInstBase::NewScriptCharacter(own->owner.get());
  VyxCIH* made =
      list->placeObject(nullptr, depth, character, name.c_str(), self, true, -1, nullptr, nullptr, nullptr, 0);
  VyxCharacterSpriteInstBase* sprite = DefinedHolder(made) ? Timeline(made) : nullptr;
  // Placement may fail or return a holder that shows some other character. Only a sprite really
  // built on this one may take ownership; otherwise it is freed here.
  if (sprite && sprite->getCharacter() == character) {
    sprite->TakeScriptCharacter(character);
  } else {
    gVyxFuncs.memFree(character);
  }
  return nullptr;
}

// A clip whose list depth is below the script base reads as a negative number.
VyxValue* GetDepth(VyxCIH* self, int) { return VyxInteger::Create(self->getDepth() - kScriptDepth); }

VyxCIH* NamedIn(VyxDisplayListState* state, const QelStringC& name) {
  for (VyxCIH* entry = state->First(); entry; entry = entry->getNext()) {
    if (entry->getName() == name) return entry;
  }
  return nullptr;
}

// Moves a holder of `state` to `depth`, keeping the list's one reference.
void MoveTo(VyxDisplayListState* state, VyxCIH* holder, int depth) {
  // The extra reference keeps the holder alive while it is off the list. Of the two releases
  // below, one returns it and the other offsets the reference gained across remove and insert.
  holder->AddRef();
  state->remove(holder);
  state->insert(depth, holder);
  holder->Release();
  holder->Release();
}

// Takes a sibling holder, a sibling's name or an integer depth. All three need the clip itself to
// be on its parent's current list, since the moves edit that list directly.
VyxValue* SwapDepths(VyxCIH* self, int argc) {
  VyxCIH* parent = self->getParent();
  VyxDisplayList* list = parent ? parent->getDisplayList() : nullptr;
  VyxDisplayListState* state = list ? list->getState() : nullptr;
  if (argc != 1 || !state || self->getList() != state) return nullptr;
  VyxValue* target = Argument(0, argc);
  VyxCIH* other = nullptr;
  if (DefinedHolder(target)) {
    other = static_cast<VyxCIH*>(target);
  } else if (IsDefinedText(target)) {
    other = NamedIn(state, TextOf(target));
  } else if (IsDefinedOfType(target, kVyxTypeInteger)) {
    const int depth = target->toInteger() + kScriptDepth;
    other = state->findInst(depth);
    // Nothing occupies the depth, so there is no partner and the clip simply moves there.
    if (!other) {
      MoveTo(state, self, depth);
      return nullptr;
    }
  } else {
    return nullptr;
  }
  // Only a sibling on the same list can change places.
  if (!DefinedHolder(other) || other == self || other->getList() != state) return nullptr;
  // Both depths are read before either holder moves, because the first move changes this clip's
  // own. With 3 and 7, this clip goes to 7 and the other then goes to the saved 3.
  const int mine = self->getDepth();
  const int theirs = other->getDepth();
  MoveTo(state, self, theirs);
  MoveTo(state, other, mine);
  return nullptr;
}

VyxValue* SetMask(VyxCIH* self, int argc) {
  if (argc != 1 || !self->getInstance()) return nullptr;
  VyxValue* argument = Argument(0, argc);
  if (VyxCIH* mask = DefinedHolder(argument)) {
    const int former = mask->getDepth();
    mask->setDepth(self->getDepth());
    self->getInstance()->m_clipDepth = former + 1;
    return nullptr;
  }
  // Compared by address, so the mask is cleared only by the shared undefined value itself.
  if (argument == gpUndefinedValue) {
    self->getInstance()->m_clipDepth = -1;
    return argument;
  }
  return nullptr;
}

// Only the target's translation is subtracted; its scale and rotation play no part. Without an
// argument the clip is its own target: bounds from 10 to 60 with tx = 10 give xMin 0 and xMax 50.
// A defined argument that is no holder subtracts nothing.
VyxValue* GetBounds(VyxCIH* self, int argc) {
  if (argc > 1) return nullptr;
  VyxValue* target = argc == 0 ? self : Argument(0, argc);
  if (target->isUndefined()) return nullptr;
  VyxCIH* space = DefinedHolder(target);
  const float tx = space ? space->getMatrix().tx : 0;
  const float ty = space ? space->getMatrix().ty : 0;
  const VyxRect r = BoundsOf(self);
  auto* bounds = new VyxObject();
  VyxNativeHash* members = bounds->GetNativeHashVirtual();
  const struct {
    const char* name;
    float value;
  } fields[] = {{"xMax", r.right - tx}, {"xMin", r.left - tx}, {"yMax", r.bottom - ty}, {"yMin", r.top - ty}};
  for (const auto& field : fields) {
    const QelStringC key(field.name);
    members->Set(&key, Number(field.value));
  }
  return bounds;
}

// Edges count as part of a rectangle, so one ending at x = 10 and one starting at x = 10 overlap.
bool Overlap(const VyxRect& a, const VyxRect& b) {
  return !(b.left > a.right || b.right < a.left || b.bottom < a.top || b.top > a.bottom);
}

// The argument count selects the test: one argument compares bounds with another holder, two or
// more test a point. A single argument that is no holder gives 0.
VyxValue* HitTest(VyxCIH* self, int argc) {
  if (argc == 0) return VyxInteger::Create(0);
  if (argc == 1) {
    VyxCIH* other = VyxCIH::FromValue(Argument(0, argc));
    return VyxInteger::Create(other && Overlap(BoundsOf(self), BoundsOf(other)) ? 1 : 0);
  }
  const float x = Argument(0, argc)->toFloat();
  const float y = Argument(1, argc)->toFloat();
  // The game installs no shape test: without one the bounding rectangle answers.
  if (argc >= 3 && Argument(2, argc)->toInteger() != 0 && gVyxFuncs.hitTest) {
    return VyxInteger::Create(gVyxFuncs.hitTest(self, x, y));
  }
  const VyxRect r = BoundsOf(self);
  return VyxInteger::Create(r.left <= x && x <= r.right && r.top <= y && y <= r.bottom ? 1 : 0);
}

VyxValue* StartDrag(VyxCIH* self, int argc) {
  if (!gpPool) return nullptr;
  // The first argument is a flag passed on to the pool; the next four are the left, top, right and
  // bottom limits.
  gpPool->startDrag(self, argc >= 1 && Argument(0, argc)->toInteger() != 0);
  if (argc >= 2) {
    VyxRect& c = gpPool->dragConstraint;
    // Resets the whole rectangle first so that no limit from an earlier drag survives. With only
    // left and top given as 5 and 6, right and bottom are 0.
    c = VyxRect{Argument(1, argc)->toFloat(), 0, 0, 0};
    if (argc >= 3) c.top = Argument(2, argc)->toFloat();
    if (argc >= 4) c.right = Argument(3, argc)->toFloat();
    if (argc >= 5) c.bottom = Argument(4, argc)->toFloat();
    gpPool->dragConstrained = true;
  }
  return nullptr;
}

// The target is handed to the linker as a path, not as a pointer. An empty movie name is how
// UnloadMovie asks for the clip to be emptied.
void LoadInto(VyxCIH* self, const QelStringC& movie) {
  QelStringC path;
  VyxActionInterpreter::getName(self, path);
  if (gpLinker) gpLinker->Load(movie.c_str(), path.c_str());
}

VyxValue* LoadMovie(VyxCIH* self, int argc) {
  const QelStringC url = TextOf(Argument(0, argc));
  const uint32_t length = url.GetLength();
  if (length == 0) {
    LoadInto(self, url);
  } else if (length >= 4 && strcasecmp(url.c_str() + length - 4, ".swf") == 0) {
    LoadInto(self, url.Left(int(length) - 4));
  }
  return nullptr;
}

VyxValue* UnloadMovie(VyxCIH* self, int) {
  LoadInto(self, QelStringC());
  return nullptr;
}

VyxValue* LoadVariables(VyxCIH* self, int argc) {
  if (argc < 1) return nullptr;
  const QelStringC url = TextOf(Argument(0, argc));
  loadVariables(self, nullptr, &url);
  return nullptr;
}

VyxValue* BytesOf(VyxCIH* self, int (*callback)(const char*, VyxGetBytesEnum)) {
  // The type test makes the cast below valid, as only movie holders carry an animation instance.
  // The callbacks are optional, and a missing one reads as 0 bytes.
  if (!IsDefinedOfType(self, kVyxTypeCIHMovie) || !self->getInstance() || !callback) return VyxInteger::Create(0);
  VyxFile* file = static_cast<VyxCharacterAnimationInst*>(self->getInstance())->getFile();
  return VyxInteger::Create(file ? callback(file->m_name.c_str(), VyxGetBytesEnum(0)) : 0);
}
VyxValue* GetBytesTotal(VyxCIH* self, int) { return BytesOf(self, gVyxFuncs.getBytesTotal); }
VyxValue* GetBytesLoaded(VyxCIH* self, int) { return BytesOf(self, gVyxFuncs.getBytesLoaded); }

// Changes the point object in place and returns no value. A missing x or y counts as 0.
VyxValue* LocalToGlobal(VyxCIH* self, int argc) {
  VyxValue* point = Argument(0, argc);
  VyxNativeHash* members = argc >= 1 && !point->isUndefined() ? point->GetNativeHashVirtual() : nullptr;
  if (!members) return nullptr;
  const QelStringC xName("x"), yName("y");
  VyxValue* xValue = members->Lookup(&xName);
  VyxValue* yValue = members->Lookup(&yName);
  const float x = xValue ? xValue->toFloat() : 0;
  const float y = yValue ? yValue->toFloat() : 0;
  // Both coordinates were read before either is written, since each result needs both. With a
  // scale of 2 and a translation of (10, 20), the point (3, 4) becomes (16, 28).
  const VyxMatrix m = ConcatenatedMatrix(self);
  members->Set(&xName, Number(m.a * x + m.c * y + m.tx));
  members->Set(&yName, Number(m.b * x + m.d * y + m.ty));
  return nullptr;
}

// The routine of each method number from 100; getURL (102) is no member.
constexpr Routine kMethods[] = {
    AttachMovie,
    DuplicateMovieClip,
    nullptr,
    GotoAndPlay,
    GotoAndStop,
    LoadMovie,
    LoadVariables,
    Play,
    PrevFrame,
    RemoveMovieClip,
    Stop,
    GetBytesLoaded,
    GetBytesTotal,
    NextFrame,
    VyxCreateTextField,
    GetDepth,
    CreateEmptyMovieClip,
    GetBounds,
    HitTest,
    RemoveMovieClip,
    SwapDepths,
    UnloadMovie,
    SetMask,
    VyxGetNewTextFormat,
    VyxGetTextFormat,
    VyxSetTextFormat,
    StartDrag,
    LocalToGlobal,
};
// The table is indexed by number less kMethodFirst, so getURL keeps a null entry to hold its
// place. The assert checks the length only; the order has to be kept by hand.
static_assert(sizeof kMethods / sizeof kMethods[0] == kMethodLast - kMethodFirst + 1);

// The method objects' routines: the method runs on a defined holder only.
template <int kNumber>
VyxValue* CallMethod(VyxValue* self, int argc) {
  VyxCIH* holder = DefinedHolder(self);
  if (!holder) return gpUndefinedValue;
  VyxValue* result = kMethods[kNumber - kMethodFirst](holder, argc);
  return result ? result : gpUndefinedValue;
}

// Makes one function per method number, because a native routine receives just the self value and
// the argument count and could not tell which method was meant. The getURL thunk exists too, but
// IsMethod keeps it from being handed out.
template <int... kOffsets>
constexpr auto MethodRoutines(std::integer_sequence<int, kOffsets...>) {
  return std::array<VyxNativeRoutine, sizeof...(kOffsets)>{CallMethod<kMethodFirst + kOffsets>...};
}
constexpr auto kMethodRoutines = MethodRoutines(std::make_integer_sequence<int, kMethodLast - kMethodFirst + 1>());

// The slot of a method object: the 27 methods in number order without getURL.
int MethodSlot(int number) { return number - kMethodFirst - (number > kGetURL ? 1 : 0); }

// Clips share one function object per method, created at the first lookup. The number must have
// passed IsMethod: getURL would map to slot 2, which belongs to gotoAndPlay.
VyxValue* MethodObject(int number) {
  VyxValue*& slot = VyxCharacterInst::spMethods[MethodSlot(number)];
  if (!slot) {
    auto* method = new VyxNativeFunction(kMethodRoutines[size_t(number - kMethodFirst)]);
    // The slot is static and outlives any single clip, so the object is marked as a collector root
    // and given a reference of its own.
    method->setGCRoot(1);
    method->AddRef();
    slot = method;
  }
  return slot;
}

bool IsMethod(int number) { return number >= kMethodFirst && number <= kMethodLast && number != kGetURL; }

}  // namespace

// The last number less the first is 27: 28 numbers without getURL, the same count MethodSlot maps
// onto.
static_assert(VyxCharacterInst::kMethodCount == kMethodLast - kMethodFirst);

const VyxMemberIndexEntry* SpriteMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sSpriteMembers.in_word_set(name, length);
}

// Null means that no built-in member has this name, or that the name is known but has no value
// here. Methods are returned as objects to be called later, not run.
VyxValue* VyxMovieClipMemberLookup(VyxCIH* holder, const QelStringC* name) {
  if (!holder || holder->isUndefined() || !name) return nullptr;
  const VyxMemberIndexEntry* entry = SpriteMembersIndex::in_word_set(name->c_str(), name->GetLength());
  if (!entry) return nullptr;
  const int number = entry->number;
  if (number >= kX && number <= kYMouse) return ReadProperty(holder, number);
  if (number >= kSetInterval && number <= kBoolean) return GlobalFunction(number);
  if (IsMethod(number)) return MethodObject(number);
  return nullptr;
}

int VyxMovieClipMemberSet(VyxCIH* holder, const QelStringC* name, VyxValue* value) {
  if (!holder || holder->isUndefined() || !name || !value) return 0;
  // Only these four kinds of holder have writable properties; the lookup above has no such limit.
  switch (holder->getVtblIndex()) {
    case kVyxTypeCIHSprite:
    case kVyxTypeCIHMovie:
    case kVyxTypeCIHButton:
    case kVyxTypeCIHTextField:
      break;
    default:
      return 0;
  }
  const VyxMemberIndexEntry* entry = SpriteMembersIndex::in_word_set(name->c_str(), name->GetLength());
  // Method and global function names are not written here. They return 0, just like an unknown
  // name.
  if (!entry || entry->number < kX || entry->number > kYMouse) return 0;
  return WriteProperty(holder, entry->number, value);
}
