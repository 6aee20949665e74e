#include "uimovie/vyxframecontrols_local.h"

#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacteranimation.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxpseudodisplaylist_local.h"

extern int gbBackgroundColorSet;

namespace {

struct FrameRecord {
  be<uint32_t> itemCount;
  Ptr32<Ptr32<unsigned char>> items;
};
struct ItemHead {
  be<uint32_t> type;
};
struct StreamItem {
  be<uint32_t> type;
  Ptr32<const unsigned char> stream;
};
struct WordItem {
  be<uint32_t> type;
  be<int32_t> value;
};
struct InitActionItem {
  be<uint32_t> type;
  be<int32_t> id;
  Ptr32<const unsigned char> stream;
};

}  // namespace

// The items of frame `frame` of the holder's timeline; null when it has no such frame.
const Ptr32<unsigned char>* VyxMovie::FrameItems(VyxCIH* holder, int frame, uint32_t* count) {
  const VyxCharacter* character = holder->getCharacter();
  const uint32_t frames = VyxFrameCount(character);
  if (frame < 0 || uint32_t(frame) >= frames) return nullptr;
  const auto* timeline = VyxRecordAt<VyxTimelineRecord>(character);
  const auto* frameRecords = VyxRecordAt<FrameRecord>(timeline->frames.get(), frames);
  if (!frameRecords) return nullptr;
  const FrameRecord& record = frameRecords[frame];
  const auto* items = VyxRecordAt<Ptr32<unsigned char>>(record.items.get(), record.itemCount);
  if (items) *count = record.itemCount;
  return items;
}

namespace {

template <class T>
const T* Item(const Ptr32<unsigned char>& slot) {
  return VyxRecordAt<T>(slot.get());
}

void RunNow(const unsigned char* stream, VyxCIH* holder) {
  VyxActionSetup setup;
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  gVyxActionInterpreter.runStream(stream, holder, -1);
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
}

void Place(VyxDisplayList& displayList, VyxCIH* holder, const VyxPlaceItem& item) {
  const uint32_t flags = item.flags;
  const VyxCXForm cxform = VyxExpandCXForm(item.cxform);
  const VyxMatrix matrix = item.matrix.get();
  const VyxCXForm* givenCXForm = (flags & kVyxPlaceFlagCXForm) ? &cxform : nullptr;
  const VyxMatrix* givenMatrix = (flags & kVyxPlaceFlagMatrix) ? &matrix : nullptr;
  const void* clipActions = (flags & kVyxPlaceFlagClipActions) ? item.clipActions.get() : nullptr;
  VyxDisplayListState* state = displayList.getState();
  VyxCIH* existing = state ? state->findInst(item.depth) : nullptr;
  if (!(flags & kVyxPlaceFlagCharacter) && (flags & kVyxPlaceFlagMove) && existing && !existing->isUndefined()) {
    displayList.placeObject(existing, item.depth, nullptr, "", holder, false, -1, givenCXForm, givenMatrix, clipActions,
                            item.ratio);
    return;
  }
  // A move for an empty depth places the record's character as a placement would.
  if (!(flags & (kVyxPlaceFlagCharacter | kVyxPlaceFlagMove))) return;
  VyxCharacter* character = const_cast<VyxCharacter*>(VyxOwnerCharacter(holder->getCharacter(), item.character));
  if (!character) return;
  VyxCharacterAnimation::ExecuteInitActions(holder, item.character);
  const char* name = item.name.get() ? item.name.get() : "";
  displayList.placeObject(nullptr, item.depth, character, name, holder, false, item.clipDepth, givenCXForm, givenMatrix,
                          clipActions, item.ratio);
}

}  // namespace

namespace VyxMovie {

void doFrameControls(VyxDisplayList& displayList, VyxCIH* holder, int frame) {
  uint32_t count = 0;
  const Ptr32<unsigned char>* items = FrameItems(holder, frame, &count);
  for (uint32_t i = 0; items && i < count; ++i) {
    const ItemHead* head = Item<ItemHead>(items[i]);
    if (!head || head->type != kVyxControlInitAction) continue;
    auto* init = const_cast<InitActionItem*>(Item<InitActionItem>(items[i]));
    if (!init || init->id < 0) continue;
    init->id = -init->id;
    RunNow(init->stream.get(), holder);
  }
  for (uint32_t i = 0; items && i < count; ++i) {
    const ItemHead* head = Item<ItemHead>(items[i]);
    if (!head) continue;
    switch (uint32_t(head->type)) {
      case kVyxControlPlace:
        if (const VyxPlaceItem* place = Item<VyxPlaceItem>(items[i])) Place(displayList, holder, *place);
        break;
      case kVyxControlRemove:
        if (const WordItem* remove = Item<WordItem>(items[i])) displayList.removeObject(int(remove->value));
        break;
      case kVyxControlBackground:
        if (const WordItem* colour = Item<WordItem>(items[i]); colour && !gbBackgroundColorSet) {
          if (gVyxFuncs.SetBackgroundColour) gVyxFuncs.SetBackgroundColour(uint32_t(colour->value));
          gbBackgroundColorSet = 1;
        }
        break;
      case kVyxControlStartSound:
        if (const WordItem* sound = Item<WordItem>(items[i])) {
          const auto* record =
              VyxCharacterAs<VyxSoundRecord>(VyxOwnerCharacter(holder->getCharacter(), sound->value), kVyxCharSound);
          if (record && gVyxFuncs.startSound) gVyxFuncs.startSound(record->handle.get(), nullptr);
        }
        break;
      default:
        break;
    }
  }
}

void queueFrameActions(VyxCIH* holder, int frame) {
  uint32_t count = 0;
  const Ptr32<unsigned char>* items = FrameItems(holder, frame, &count);
  for (uint32_t i = 0; items && gpPool && i < count; ++i) {
    const StreamItem* item = Item<StreamItem>(items[i]);
    if (item && item->type == kVyxControlActions && item->stream) gpPool->addActionBack(item->stream.get(), holder, 0);
  }
}

void runFrameActions(VyxCIH* holder, int frame) {
  uint32_t count = 0;
  const Ptr32<unsigned char>* items = FrameItems(holder, frame, &count);
  for (uint32_t i = 0; items && i < count; ++i) {
    const StreamItem* item = Item<StreamItem>(items[i]);
    if (item && item->type == kVyxControlActions && item->stream) RunNow(item->stream.get(), holder);
  }
}

int labelToFrame(const VyxCharacter* character, const QelStringC* label) {
  const uint32_t type = character ? uint32_t(character->type) : 0;
  const auto* timeline =
      type == kVyxCharSprite || type == kVyxCharMovie ? VyxRecordAt<VyxTimelineRecord>(character) : nullptr;
  auto* labels = timeline ? static_cast<VyxNativeHash*>(timeline->labels.get()) : nullptr;
  VyxValue* frame = labels ? labels->Lookup(label) : nullptr;
  return frame ? frame->toInteger() : -1;
}

void DoTemporaryFrameControls(VyxPseudoDisplayList& pseudoList, int frame) {
  VyxCIH* holder = pseudoList.Holder();
  uint32_t count = 0;
  const Ptr32<unsigned char>* items = FrameItems(holder, frame, &count);
  for (uint32_t i = 0; items && i < count; ++i) {
    const ItemHead* head = Item<ItemHead>(items[i]);
    if (!head) continue;
    if (head->type == kVyxControlRemove) {
      const auto* remove = Item<VyxRemoveItem>(items[i]);
      if (!remove) continue;
      auto* entry = new VyxPseudoCIH_t;
      entry->item = items[i].get();
      entry->depth = remove->depth;
      pseudoList.Insert(entry);
      continue;
    }
    const auto* place = head->type == kVyxControlPlace ? Item<VyxPlaceItem>(items[i]) : nullptr;
    if (!place) continue;
    const uint32_t flags = place->flags;
    VyxPseudoCIH_t* previous = nullptr;
    VyxPseudoCIH_t* existing = nullptr;
    pseudoList.FindInst(place->depth, &previous, &existing);
    VyxPseudoData_t* data = existing && place->character == -1 ? existing->data : nullptr;
    if (!data) {
      auto* entry = new VyxPseudoCIH_t;
      entry->depth = place->depth;
      entry->data = data = new VyxPseudoData_t;
      data->character = place->character == -1
                            ? nullptr
                            : const_cast<VyxCharacter*>(VyxOwnerCharacter(holder->getCharacter(), place->character));
      data->frame = uint16_t(frame);
      data->clipDepth = int16_t(int32_t(place->clipDepth));
      pseudoList.Insert(entry);
      existing = entry;
    }
    existing->item = items[i].get();
    data->flags |= flags;
    if (flags & kVyxPlaceFlagMatrix) data->matrix = &place->matrix;
    if (flags & kVyxPlaceFlagCXForm) data->cxform = place->cxform;
    if (flags & kVyxPlaceFlagClipActions) data->clipActions = place->clipActions.get();
    if (flags & kVyxPlaceFlagRatio) data->ratio = place->ratio;
  }
}

}  // namespace VyxMovie
