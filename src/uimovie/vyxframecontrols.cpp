// Holds only what the holders' ticks and jumps need so far.
#include "uimovie/vyxframecontrols.h"

#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacter.h"
#include "uimovie/vyxcharacteranimation.h"
#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist.h"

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
struct PlaceItem {
  be<uint32_t> type;
  be<uint32_t> flags;
  be<int32_t> depth;
  be<int32_t> character;
  VyxImageMatrix matrix;
  uint8_t cxform[8];
  be<float> ratio;
  Ptr32<const char> name;
  be<int32_t> clipDepth;
  Ptr32<const void> clipActions;
};
static_assert(sizeof(PlaceItem) == 4 + kVyxPlaceRecordSize);
struct SoundRecord {
  VyxCharacter head;
  Ptr32<void> handle;
};

enum : uint32_t { kPlaceMove = 0x01, kPlaceCharacter = 0x02, kPlaceMatrix = 0x04, kPlaceCXForm = 0x08 };
constexpr uint32_t kPlaceClipActions = 0x80;
constexpr int kTimelineDepthLimit = 0x3fff;

// The items of frame `frame` of the holder's timeline; null when it has no such frame.
const Ptr32<unsigned char>* FrameItems(VyxCIH* holder, int frame, uint32_t* count) {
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

void Place(VyxDisplayList& displayList, VyxCIH* holder, const PlaceItem& item) {
  const uint32_t flags = item.flags;
  VyxCXForm cxform{};
  for (int i = 0; i < 4; ++i) {
    cxform.multiply[i] = float(item.cxform[i]) / 255.0f;
    cxform.add[i] = float(item.cxform[4 + i]) / 255.0f;
  }
  const VyxMatrix matrix = item.matrix.get();
  const VyxCXForm* givenCXForm = (flags & kPlaceCXForm) ? &cxform : nullptr;
  const VyxMatrix* givenMatrix = (flags & kPlaceMatrix) ? &matrix : nullptr;
  const void* clipActions = (flags & kPlaceClipActions) ? item.clipActions.get() : nullptr;
  VyxDisplayListState* state = displayList.getState();
  VyxCIH* existing = state ? state->findInst(item.depth) : nullptr;
  if (!(flags & kPlaceCharacter) && (flags & kPlaceMove) && existing && !existing->isUndefined()) {
    displayList.modifyObject(existing, givenCXForm, givenMatrix, clipActions, item.ratio);
    return;
  }
  if (!(flags & (kPlaceCharacter | kPlaceMove))) return;
  VyxCharacter* character = const_cast<VyxCharacter*>(VyxOwnerCharacter(holder->getCharacter(), item.character));
  if (!character) return;
  VyxCharacterAnimation::ExecuteInitActions(holder, item.character);
  const char* name = item.name.get() ? item.name.get() : "";
  displayList.placeObject(item.depth, character, name, holder, false, item.clipDepth, givenCXForm, givenMatrix,
                          item.ratio, clipActions);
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
        if (const PlaceItem* place = Item<PlaceItem>(items[i])) Place(displayList, holder, *place);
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
              VyxCharacterAs<SoundRecord>(VyxOwnerCharacter(holder->getCharacter(), sound->value), kVyxCharSound);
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

void SeekFrame(VyxDisplayList& displayList, VyxCIH* holder, int frame) {
  // Depth order puts the timeline's entries first.
  while (VyxCIH* entry = displayList.getState() ? displayList.getState()->First() : nullptr) {
    if (entry->getDepth() > kTimelineDepthLimit) break;
    displayList.removeObject(entry);
  }
  for (int f = 0; f <= frame; ++f) doFrameControls(displayList, holder, f);
}

}  // namespace VyxMovie
