/*
 * Links holders into a list sorted by depth and places, draws, advances, removes and merges them
 * along it. The state class handles only links and the list's reference; the display list above it
 * makes instances, registers names with the parent and informs the scheduler's pool. A placement
 * gets its holder from instantiateCharacter, then takes its transforms and clip actions, and only
 * then its events and class. A jump compares a pseudo list with the live one in mergeState, which
 * reuses the same placing and removing steps. Ticks and removals can change the list during a
 * walk, so those loops hold a reference or find their place again.
 */
#include "uimovie/vyxdisplaylist_local.h"

#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacteranimation.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxgc.h"
#include "uimovie/vyxpseudodisplaylist_local.h"
#include "uimovie/vyxtextfield.h"
#include "uimovie/vyxvaluevector.h"

void* VyxDisplayListState::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
// The two-argument form receives the size from the language, so the block goes back with the size
// that operator new asked for.
void VyxDisplayListState::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

VyxCIH* VyxDisplayListState::findInst(int depth) const {
  VyxCIH* previous = nullptr;
  VyxCIH* found = nullptr;
  findInst(depth, nullptr, &previous, &found);
  return found;
}

// Runs two independent searches: by name over undefined entries, then by depth for the insertion
// point. With depths 1, 3, 3, 7, asking for 3 gives the entry at 1 as `previous` and the first 3
// as `found`; asking for 5 gives the second 3 and null.
void VyxDisplayListState::findInst(int depth, const QelStringC* name, VyxCIH** previous, VyxCIH** found) const {
  *previous = nullptr;
  *found = nullptr;
  if (name) {
    for (VyxCIH* entry = m_first; entry; entry = entry->m_next) {
      // Only undefined entries match by name, so a defined entry that shares the name is never
      // taken for one to revive.
      if (entry->isUndefined() && entry->m_name == *name) {
        *found = entry;
        break;
      }
    }
  }
  // Runs even after a name match, because the caller still needs `previous`; the match itself is
  // not overwritten by the entry at the depth. Stopping at the first greater depth relies on the
  // ascending order.
  for (VyxCIH* entry = m_first; entry && entry->m_depth <= depth; entry = entry->m_next) {
    if (entry->m_depth < depth) {
      *previous = entry;
    } else if (!*found) {
      *found = entry;
    }
  }
}

VyxCIH* VyxDisplayListState::insert(int depth, VyxVirtualFunctionTable_Indices type, VyxCharacterInst* instance) {
  auto* holder = new VyxCIH(type, nullptr, "");
  holder->setInstance(instance);
  insert(depth, holder);
  return holder;
}

// The entry found at the depth is ignored: the new holder is linked after the last smaller depth
// and so in front of equals, which makes it the one that later lookups by depth return.
void VyxDisplayListState::insert(int depth, VyxCIH* holder) {
  VyxCIH* previous = nullptr;
  VyxCIH* found = nullptr;
  findInst(depth, nullptr, &previous, &found);
  holder->m_depth = depth;
  insert(previous, holder);
}

// Performs no order check, so `after` must come from findInst for the same depth. A holder still
// on another list would have its links overwritten while its old neighbours kept pointing at it.
void VyxDisplayListState::insert(VyxCIH* after, VyxCIH* holder) {
  // Read before any link changes, since the old successor can no longer be reached through `after`
  // or the head once `holder` is stored there.
  VyxCIH* next = after ? after->m_next : m_first;
  holder->m_prev = after;
  holder->m_next = next;
  if (next) next->m_prev = holder;
  (after ? after->m_next : m_first) = holder;
  holder->m_list = this;
  holder->AddRef();
}

// Whoever unlinks an entry takes over the list's reference and must release it or pass it on to a
// new insert.
void VyxDisplayListState::remove(VyxCIH* holder) {
  if (holder->m_list != this) return;
  if (holder->m_next) holder->m_next->m_prev = holder->m_prev;
  (holder->m_prev ? holder->m_prev->m_next : m_first) = holder->m_next;
  holder->m_prev = nullptr;
  holder->m_next = nullptr;
  // tick compares this field with its own state to learn whether an entry left during its own
  // step, so it must be reset along with the links.
  holder->m_list = nullptr;
}

// Marks each entry for the collector, so holders that are reachable only through this list count
// as in use.
void VyxDisplayListState::RegisterReferences() const {
  for (VyxCIH* entry = m_first; entry; entry = entry->m_next) VyxGC::MarkValue(entry);
}

VyxDisplayList::VyxDisplayList() : m_state(new VyxDisplayListState) {}

VyxDisplayList::~VyxDisplayList() { PreDestroy(); }

// Entries go while the state still exists, because clear and the removals work through it. The
// null left behind turns a second call, such as the destructor's after an explicit one, into a
// no-op.
void VyxDisplayList::PreDestroy() {
  if (!m_state) return;
  clear(false);
  delete m_state;
  m_state = nullptr;
}

namespace {

bool IsBare(const VyxCIH* holder) { return holder->getVtblIndex() == kVyxTypeCIHBare; }

}  // namespace

// Each pop matches a push that succeeded: without room for a colour transform nothing is drawn,
// and without room for a matrix only the colour transform is popped.
void VyxDisplayList::_drawCharacterInst(VyxRenderingContext* context, VyxCIH* holder,
                                        VyxMaskRenderOperation operation) {
  if (!context->pushColourTransform()) return;
  context->appendColourTransform(&holder->getCXForm());
  if (context->pushVertexMatrix()) {
    // A field's layout may move it (auto-size): it runs before the holder's matrix is taken.
    if (VyxCharacterTextInst* text = VyxTextFieldOf(holder)) text->ensureStringAllocated(holder);
    context->appendVertexMatrix(&holder->getMatrix());
    holder->render(context, nullptr, operation);
    context->popVertexMatrix();
  }
  context->popColourTransform();
}

// Keeps the active masks sorted by descending clip depth, so the last one is always the next to
// end. With masks reaching to 10 and 5, an entry at depth 6 first releases the mask of 5 and is
// still drawn under the mask of 10.
void VyxDisplayList::render(VyxRenderingContext* context, VyxMaskRenderOperation operation) const {
  if (!m_state) return;
  VyxCIH* masks[kMaxMasks];
  int maskCount = 0;
  int skipThrough = -1;  // entries up to this depth are covered by a mask that found no room
  for (VyxCIH* entry = m_state->First(); entry; entry = entry->getNext()) {
    if (entry->isUndefined() || IsBare(entry)) continue;
    // Applies to masks as well as ordinary entries, so a mask lying inside a skipped range is not
    // written either.
    if (entry->getDepth() <= skipThrough) continue;
    const int clipDepth = entry->getClipDepth();
    if (clipDepth >= 0) {
      if (maskCount == kMaxMasks) {
        context->ReportTooDeep("masks");
        skipThrough = clipDepth;
        continue;
      }
      // Among equal clip depths the newer mask goes behind the older one, so it is released first
      // and masks end in the reverse order of their writing.
      int at = 0;
      while (at < maskCount && masks[at]->getClipDepth() >= clipDepth) ++at;
      for (int i = maskCount; i > at; --i) masks[i] = masks[i - 1];
      masks[at] = entry;
      ++maskCount;
      _drawCharacterInst(context, entry, kVyxMaskWrite);
      continue;
    }
    while (maskCount > 0 && masks[maskCount - 1]->getClipDepth() < entry->getDepth()) {
      _drawCharacterInst(context, masks[--maskCount], kVyxMaskRelease);
    }
    _drawCharacterInst(context, entry, operation);
  }
  // Masks that reach past the last drawn entry are still active here and need their release, or
  // they would go on affecting whatever is drawn after this list.
  for (int i = 0; i < maskCount; ++i) _drawCharacterInst(context, masks[i], kVyxMaskRelease);
}

void VyxDisplayList::_getBoundingRect(VyxRenderingContext* context, VyxRect* rect) const {
  if (!m_state) return;
  for (VyxCIH* entry = m_state->First(); entry; entry = entry->getNext()) {
    if (entry->isUndefined() || IsBare(entry) || entry->getClipDepth() >= 0) continue;
    entry->_getBoundingRect(context, rect);
  }
}

namespace {

// Whether a clip-action set reacts to key presses, key downs or key ups.
bool ReactsToKeys(const void* clipActions) {
  uint32_t count = 0;
  const VyxClipActionRecord* records = VyxClipActions(clipActions, &count);
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i].events & (kVyxEventKeyPress | kVyxEventKeyDown | kVyxEventKeyUp)) return true;
  }
  return false;
}

// Guards the casts to the sprite base in placeObject: holders of these two types carry such an
// instance, while the others must not be read as one.
bool IsTimelineHolder(const VyxCIH* holder) {
  const uint32_t type = holder->getVtblIndex();
  return type == kVyxTypeCIHSprite || type == kVyxTypeCIHMovie;
}

// The members of an init object become variables of the new clip, its prototype links aside.
void SetInitObjectMembers(VyxCIH* holder, VyxValue* initObject) {
  VyxNativeHash* members = initObject->GetNativeHashVirtual();
  if (!members) return;
  for (VyxHashItem* item = members->GetFirstItem(); item; item = members->GetNextItem(item)) {
    const QelStringC name = item->GetKey();
    if (name == StringPool::saConstant[kVyxStrProto] || name == StringPool::saConstant[kVyxStrPrototype]) continue;
    gVyxActionInterpreter.setVariable(holder, holder, &name, item->GetValue(), 1, 1, 0);
  }
}

}  // namespace

void VyxDisplayList::_addToSetCaches(VyxCIH* holder, bool fireConstruct) {
  if (!gpPool) return;
  if (holder->getVtblIndex() == kVyxTypeCIHButton) {
    gpPool->addToButtonSet(holder);
    return;
  }
  // Membership in the key-event set counts as a sign of finished set-up. A sprite whose clip
  // actions ignore keys never gets that sign, so a repeated call must pass `fireConstruct` as
  // false to avoid queuing its events twice.
  if (holder->getVtblIndex() != kVyxTypeCIHSprite || gpPool->IsInKeyEventSet(holder)) return;
  if (fireConstruct) {
    holder->queueClipEvents(kVyxEventInitialize, 0, false);
    holder->queueClipEvents(kVyxEventConstruct, 0, false);
  }
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(holder->getInstance());
  // Reads the clip actions from the instance, so they must be stored before this call; placeObject
  // does so.
  if (sprite && ReactsToKeys(sprite->m_clipActions)) gpPool->addToKeyEventSet(holder);
}

VyxCIH* VyxDisplayList::instantiateCharacter(int depth, VyxCharacter* character, const char* name, VyxCIH* parent,
                                             bool replace, int clipDepth, bool* isNew) {
  *isNew = false;
  if (!m_state) return nullptr;
  const QelStringC placedName(name ? name : "");
  VyxCIH* previous = nullptr;
  VyxCIH* found = nullptr;
  // The name is passed along so that an undefined entry can be found at another depth than the one
  // asked for.
  m_state->findInst(depth, &placedName, &previous, &found);
  VyxCIH* reused = nullptr;
  // With `replace`, removeObject ignores an undefined match, and `reused` stays null: such an
  // entry is left alone and a new holder is made. An undefined entry found only by its depth,
  // under another name, is not revived either.
  if (found && replace) {
    removeObject(found);
  } else if (found && !found->isUndefined()) {
    return found;
  } else if (found && found->getName() == placedName) {
    reused = found;
  }
  // Fonts, sounds, bitmaps, movies and empty ids have no instance: nothing is placed for them.
  VyxCharacterInst* instance = VyxCharacterInst::Create(character, parent);
  // By now a replaced entry has already been removed, so a null result can leave the depth empty.
  if (!instance) return nullptr;
  const auto type = VyxVirtualFunctionTable_Indices(VyxCharacterInst::HolderTypeFor(character->type));
  VyxCIH* holder = reused;
  if (!holder) {
    holder = m_state->insert(depth, type, instance);
  } else {
    // Revived: every script reference to the holder sees the new instance.
    holder->setIsDefined(1);
    holder->setType(type);
    holder->setInstance(instance);
    // The list is sorted by depth, so a holder revived at a new depth must be linked in again.
    // Going from 5 to 9, insert adds a reference and the release below drops one, leaving the
    // count unchanged.
    if (holder->getDepth() != depth) {
      m_state->remove(holder);
      m_state->insert(depth, holder);
      holder->Release();  // the list's reference carries over
    }
  }
  holder->setCreationFrame(instance->m_creationFrame);
  if (type == kVyxTypeCIHSprite) static_cast<VyxCharacterSpriteInstBase*>(instance)->setLoadPending(true);
  if (gpPool && (type == kVyxTypeCIHSprite || type == kVyxTypeCIHButton)) gpPool->appendNewInst(holder);
  // The name must be stored before the registration below, which uses the holder's own name as the
  // key.
  holder->setName(placedName.c_str());
  VyxNativeHash* members = parent ? parent->GetNativeHashVirtual() : nullptr;
  if (members && !placedName.IsEmpty()) members->Set(&holder->getName(), holder);
  holder->setParent(parent);
  instance->m_clipDepth = clipDepth;
  if (type == kVyxTypeCIHTextField) {
    auto* text = static_cast<VyxCharacterTextInst*>(instance);
    text->SetText(holder);
    text->m_textFlags = VyxCharacterTextInst::kInitialFlags;
  }
  // Comes last, when the button already has its name, parent and clip depth.
  if (type == kVyxTypeCIHButton) holder->gotoState(VyxCharacterButtonInst::kUp);
  *isNew = true;
  return holder;
}

// With `existing`, `isNew` stays false and only transforms, clip actions and ratio change. The
// same holds when instantiateCharacter returns a defined entry already at the depth.
VyxCIH* VyxDisplayList::placeObject(VyxCIH* existing, int depth, VyxCharacter* character, const char* name,
                                    VyxCIH* parent, bool replace, int clipDepth, const VyxCXForm* cxform,
                                    const VyxMatrix* matrix, const void* clipActions, float ratio,
                                    VyxValue* initObject) {
  VyxCIH* holder = existing;
  bool isNew = false;
  if (!holder) holder = instantiateCharacter(depth, character, name, parent, replace, clipDepth, &isNew);
  if (!holder) return nullptr;
  if (cxform) holder->setCXForm(*cxform);
  if (matrix) holder->setMatrix(*matrix);
  VyxCharacterInst* instance = holder->getInstance();
  if (clipActions && IsTimelineHolder(holder) && instance) {
    static_cast<VyxCharacterSpriteInstBase*>(instance)->m_clipActions = clipActions;
  }
  // Unlike the transforms, the ratio has no null to mean unchanged, so each call on a morph
  // overwrites it.
  if (holder->getVtblIndex() == kVyxTypeCIHMorph && instance)
    static_cast<VyxCharacterMorphInst*>(instance)->m_ratio = ratio;
  // Only a new instance is set up: a move keeps the clip's set-up and its class's construction.
  if (!isNew) return holder;
  _addToSetCaches(holder, true);
  if (IsTimelineHolder(holder)) {
    // The members are set before the class is attached, so they are already variables of the clip
    // at that point.
    if (initObject && !initObject->isUndefined()) SetInitObjectMembers(holder, initObject);
    holder->associateInstToClass();
  }
  return holder;
}

void VyxDisplayList::removeObject(VyxCIH* holder) {
  if (!holder || holder->isUndefined()) return;
  VyxCIH* parent = holder->getParent();
  VyxNativeHash* members = parent ? parent->GetNativeHashVirtual() : nullptr;
  // The name may meanwhile belong to another holder, and that entry must survive; only a member
  // that still points to this holder is removed.
  if (members && !holder->getName().IsEmpty() && members->Lookup(&holder->getName()) == holder) {
    members->Unset(&holder->getName());
  }
  holder->Remove();
}

void VyxDisplayList::removeObject(int depth) {
  if (m_state) removeObject(m_state->findInst(depth));
}

void VyxDisplayList::removeClonedObject(VyxCIH* holder) {
  if (holder) removeObject(holder->getDepth());
}

void VyxDisplayList::tick() {
  if (!m_state) return;
  VyxCIH* entry = m_state->First();
  while (entry) {
    // The tick may cost the entry the list's reference; this one keeps it alive while its link and
    // list are read below.
    entry->AddRef();
    const uint32_t type = entry->getVtblIndex();
    if (!entry->isUndefined() && (type == kVyxTypeCIHSprite || type == kVyxTypeCIHButton || type == kVyxTypeCIHMovie)) {
      entry->tick();
    }
    // An entry that its tick took off the list ends the walk.
    VyxCIH* next = entry->getNext();
    // Must be read before the release, which may free the entry.
    const bool stillHere = entry->m_list == m_state;
    entry->Release();
    entry = stillHere ? next : nullptr;
  }
}

void VyxDisplayList::clear(bool force) {
  if (!m_state) return;
  // Takes the head afresh on each pass instead of following links, since a removal can change the
  // list. Both branches take the entry off, so the loop moves on.
  while (VyxCIH* entry = m_state->First()) {
    entry->AddRef();
    if (entry->isUndefined()) {
      // Scripts keep it: only the list's reference goes.
      m_state->remove(entry);
      entry->Release();
    } else {
      removeObject(entry);
      // Does nothing when removeObject has already unlinked the entry; otherwise it makes sure the
      // head changes.
      m_state->remove(entry);
    }
    if (force) {
      entry->setGCRoot(0);
      entry->ClearCIH(true);
    }
    // Pending values go after each entry rather than once at the end, but stay queued while
    // anything is on the interpreter's stack.
    if (gpValuesToRelease && gpValuesToRelease->GetCount() > 0 && gVyxActionInterpreter.StackCount() == 0) {
      gpValuesToRelease->ReleaseValues();
    }
    entry->Release();
  }
}

// --- merging a jump's pseudo list

namespace {

// The last depth that mergeState compares: a live entry at 16383 can still be removed or replaced,
// one at 16384 ends the walk.
constexpr int kTimelineDepthLimit = 0x3fff;

// The holder type a character kind must have to stay through a jump; 3 for the kinds that are
// always made anew.
uint32_t MergeTypeFor(uint32_t kind) {
  switch (kind) {
    case kVyxCharShape:
      return kVyxTypeCIHShape;
    case kVyxCharEditText:
      return kVyxTypeCIHTextField;
    case kVyxCharButton:
      return kVyxTypeCIHButton;
    case kVyxCharSprite:
      return kVyxTypeCIHSprite;
    default:
      return kVyxTypeUndefined;
  }
}

// An entry without data marks a depth that the jump leaves empty, so it has no placement to read;
// mergeState removes the live holder there.
const VyxPlaceItem* PlaceOf(const VyxPseudoCIH_t* entry) {
  return entry->data ? reinterpret_cast<const VyxPlaceItem*>(entry->item) : nullptr;
}

// The live entry after depth `depth`: the walk goes by depth, so entries that scripts remove or
// replace meanwhile are never followed through a stale link.
VyxCIH* EntryAfter(const VyxDisplayListState* state, int depth) {
  VyxCIH* entry = state->First();
  while (entry && entry->getDepth() <= depth) entry = entry->getNext();
  return entry;
}

// A transform needs both its flag and its data; when either is absent the holder keeps its current
// one.
void TakeTransforms(VyxCIH* holder, const VyxPseudoData_t& data) {
  if (holder->getProceduralChanged()) return;
  if ((data.flags & kVyxPlaceFlagCXForm) && data.cxform) holder->setCXForm(VyxExpandCXForm(data.cxform));
  if ((data.flags & kVyxPlaceFlagMatrix) && data.matrix) holder->setMatrix(data.matrix->get());
}

bool IsScriptCreatedClip(VyxCIH* holder) {
  const uint32_t type = holder->getVtblIndex();
  if (type != kVyxTypeCIHSprite && type != kVyxTypeCIHMovie) return false;
  auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(holder->getInstance());
  return sprite && sprite->m_scriptCreated != 0;
}

// Whether the live holder at a place entry's depth is made anew.
bool NeedsReplacing(VyxCIH* live, const VyxPseudoData_t& data) {
  if (live->getVtblIndex() == kVyxTypeCIHMovie) return false;
  if (data.frame != live->getCreationFrame()) return true;
  if (!data.character) return false;
  return MergeTypeFor(data.character->type) != live->getVtblIndex() || live->getCharacter() != data.character;
}

}  // namespace

VyxCIH* VyxDisplayList::placeObject(VyxPseudoCIH_t* entry, VyxCIH* holder) {
  const VyxPlaceItem* place = PlaceOf(entry);
  if (!place) return nullptr;
  const VyxPseudoData_t& data = *entry->data;
  const VyxCXForm cxform = data.cxform ? VyxExpandCXForm(data.cxform) : VyxCXForm{};
  const VyxMatrix matrix = data.matrix ? data.matrix->get() : VyxMatrix{};
  const char* name = (place->flags & kVyxPlaceFlagName) && place->name ? place->name.get() : "";
  // The null pointers matter: without data the default transforms above are not passed on, so the
  // holder's own remain.
  VyxCIH* placed =
      placeObject(nullptr, entry->depth, data.character, name, holder, true, data.clipDepth,
                  data.cxform ? &cxform : nullptr, data.matrix ? &matrix : nullptr, data.clipActions, data.ratio);
  // Overrides the frame taken from the instance. NeedsReplacing compares this stamp at the next
  // jump, and a wrong one would rebuild the holder needlessly.
  if (placed) placed->setCreationFrame(data.frame);
  return placed;
}

void VyxDisplayList::AddToDisplayList(VyxNativeHash* members, VyxPseudoCIH_t* entry, VyxCIH* holder) {
  const VyxPlaceItem* place = PlaceOf(entry);
  if (!place || !entry->data->character) return;
  // Init actions run before the placement, because placing attaches the clip's class and that
  // class may be set up by them.
  VyxCharacterAnimation::ExecuteInitActions(holder, place->character);
  VyxCIH* placed = placeObject(entry, holder);
  if (!placed) return;
  if (members && !placed->getName().IsEmpty()) members->Set(&placed->getName(), placed);
  // The placement has already queued the initialize and construct events, so this call must not
  // queue them again.
  _addToSetCaches(placed, false);
}

void VyxDisplayList::RemoveFromDisplayList(VyxNativeHash* members, VyxCIH* holder) {
  // Held to the end, since the pool, the members and the list may each give up their reference
  // along the way.
  holder->AddRef();
  holder->ClearCIH(true);
  if (gpPool) {
    gpPool->removeActionFor(holder);
    gpPool->removeFromBIL(holder);
    gpPool->removeFromButtonSet(holder);
    gpPool->removeFromKeyEventSet(holder);
    // The focus owns a reference of its own; the pointer is cleared before that reference is
    // dropped.
    if (gpPool->focusButton == holder) {
      gpPool->focusButton = nullptr;
      holder->Release();
    }
  }
  if (members && !holder->getName().IsEmpty() && members->Lookup(&holder->getName()) == holder) {
    members->Unset(&holder->getName());
  }
  // Emptied, it is still defined: removing takes it off the list.
  removeObject(holder);
  holder->Release();
}

// Without a character there is nothing to build from, so the old holder stays and only takes the
// entry's transforms, even though its creation frame differs.
void VyxDisplayList::ReplaceDisplyListItem(VyxNativeHash* members, VyxCIH* old, VyxPseudoCIH_t* entry, VyxCIH* holder) {
  if (entry->data && entry->data->character) {
    RemoveFromDisplayList(members, old);
    AddToDisplayList(members, entry, holder);
    return;
  }
  if (entry->data) TakeTransforms(old, *entry->data);
}

// Walks both lists by ascending depth, like a merge of sorted sequences. Going back with live
// depths 1, 4, 6 and pseudo depths 1, 2, 6: 1 is compared, 2 added, 4 removed and 6 compared.
// Going forward, 4 would stay, as removals then come only from entries without data.
void VyxDisplayList::mergeState(VyxPseudoDisplayList& pseudoList, VyxNativeHash* members, bool forward) {
  if (!m_state) return;
  VyxCIH* holder = pseudoList.Holder();
  VyxPseudoCIH_t* pseudo = pseudoList.First();
  VyxCIH* live = m_state->First();
  while (live && live->getDepth() <= kTimelineDepthLimit) {
    // Saved first, because the steps below may remove `live`, and the walk goes on from this
    // depth.
    const int depth = live->getDepth();
    if (pseudo && pseudo->depth < depth) {
      // Added ahead of the live entry, which is then compared again.
      if (pseudo->data) AddToDisplayList(members, pseudo, holder);
      live = EntryAfter(m_state, pseudo->depth);
      pseudo = pseudo->next;
      continue;
    }
    if (pseudo && pseudo->depth == depth) {
      if (IsScriptCreatedClip(live)) {
        // A clip that a script made stays as it is.
      } else if (!pseudo->data) {
        RemoveFromDisplayList(members, live);
      } else if (NeedsReplacing(live, *pseudo->data)) {
        ReplaceDisplyListItem(members, live, pseudo, holder);
      } else {
        TakeTransforms(live, *pseudo->data);
      }
      pseudo = pseudo->next;
    } else if (!forward) {
      RemoveFromDisplayList(members, live);
    }
    live = EntryAfter(m_state, depth);
  }
  // What remains lies deeper than the compared live entries, so there is nothing to compare it
  // with; entries without data have nothing to remove here and are passed over.
  for (; pseudo; pseudo = pseudo->next) {
    if (pseudo->data) AddToDisplayList(members, pseudo, holder);
  }
}
