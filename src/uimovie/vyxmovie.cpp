/*
 * Converts a timeline between its stored form, where words hold image offsets, and its resolved
 * form, where they hold addresses. resolve goes through the frames and their items and hands each
 * item to the helper for its kind; unresolve takes the same path to undo it. ToAddress and
 * OffsetAt both give back an image offset, and the walks go on from that rather than from the
 * address. The label table is the one object allocated here: resolve makes it and unresolve
 * deletes it.
 */
#include "uimovie/vyxmovie_local.h"

#include "uimovie/nativehash.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxprimitives.h"

namespace {

constexpr uint32_t kFrames = 4;
constexpr uint32_t kLabels = 8;
constexpr int kLabelTableCapacity = 2;

bool ResolveStream(VyxImageWords& image, uint32_t at, const VyxConstFile* constFile, int* counter) {
  const uint32_t stream = image.ToAddress(at);
  return VyxActionInterpreter::resolveStream(image.Base() + stream, image.Base(), image.Size(), constFile, counter);
}

void UnresolveStream(VyxImageWords& image, uint32_t at, int* counter) {
  // The stream is located while its word still holds an address, which is what OffsetAt expects;
  // ToOffset therefore has to come last.
  VyxActionInterpreter::unresolveStream(image.Base() + image.OffsetAt(at), image.Base(), image.Size(), counter);
  image.ToOffset(at);
}

bool ResolvePlace(VyxImageWords& image, uint32_t place, const VyxConstFile* constFile, int* counter) {
  image.ToAddress(place + kVyxPlaceName);
  const uint32_t set = image.ToAddress(place + kVyxPlaceClipActions);
  // Offset 0 means a placement without clip actions. Otherwise the set is a count followed by the
  // word of its record array, and each record has its stream word at byte 8.
  if (set == 0) return true;
  const uint32_t count = image.Stored(set);
  const uint32_t records = image.ToAddress(set + 4);
  bool resolved = true;
  for (uint32_t i = 0; i < count && resolved; ++i) {
    resolved = ResolveStream(image, records + i * kVyxClipActionSize + 8, constFile, counter);
  }
  return resolved;
}

void UnresolvePlace(VyxImageWords& image, uint32_t place, int* counter) {
  const uint32_t set = image.OffsetAt(place + kVyxPlaceClipActions);
  if (set != 0) {
    const uint32_t count = image.Stored(set);
    const uint32_t records = image.OffsetAt(set + 4);
    for (uint32_t i = 0; i < count; ++i) UnresolveStream(image, records + i * kVyxClipActionSize + 8, counter);
    image.ToOffset(set + 4);
  }
  image.ToOffset(place + kVyxPlaceClipActions);
  image.ToOffset(place + kVyxPlaceName);
}

bool ResolveItem(VyxImageWords& image, uint32_t item, uint32_t frame, VyxNativeHash* labels,
                 const VyxConstFile* constFile, int* counter) {
  switch (image.Stored(item)) {
    case kVyxControlActions:
      return ResolveStream(image, item + 4, constFile, counter);
    case kVyxControlInitAction:
      // The character id takes byte 4 of an init action, so the stream word lies one word later
      // than in a plain action item.
      return ResolveStream(image, item + 8, constFile, counter);
    case kVyxControlPlace:
      return ResolvePlace(image, item + 4, constFile, counter);
    case kVyxControlLabel: {
      const uint32_t text = image.ToAddress(item + 4);
      const QelStringC label(reinterpret_cast<const char*>(image.Base() + text));
      // Frames count from 0, so a label in the third frame maps to 2.
      labels->Set(&label, VyxInteger::Create(int32_t(frame)));
      return true;
    }
    default:
      return true;
  }
}

void UnresolveItem(VyxImageWords& image, uint32_t item, int* counter) {
  switch (image.Stored(item)) {
    case kVyxControlActions:
      UnresolveStream(image, item + 4, counter);
      break;
    case kVyxControlInitAction: {
      UnresolveStream(image, item + 8, counter);
      const int32_t id = int32_t(image.Stored(item + 4));
      // A negative id marks an init action that has run: -7 goes back to 7, and a positive id is
      // left alone. Negating in 64 bits avoids overflow for -2147483648.
      if (id < 0) image.SetStored(item + 4, uint32_t(-int64_t(id)));
      break;
    }
    case kVyxControlPlace:
      UnresolvePlace(image, item + 4, counter);
      break;
    case kVyxControlLabel:
      image.ToOffset(item + 4);
      break;
    default:
      break;
  }
}

}  // namespace

bool VyxMovie::resolve(VyxImageWords& image, uint32_t timeline, const VyxConstFile* constFile, int* counter) {
  auto* labels = new VyxNativeHash(kLabelTableCapacity);
  // Stored before the walk, so Labels can still find the table when a stream fails and the walk
  // stops halfway. The word holds a pointer to a heap object, not an image offset, hence
  // SetPointer instead of ToAddress.
  image.SetPointer(timeline + kLabels, labels);
  const uint32_t frameCount = image.Stored(timeline);
  const uint32_t frames = image.ToAddress(timeline + kFrames);
  for (uint32_t f = 0; f < frameCount; ++f) {
    const uint32_t frame = frames + f * kVyxFrameSize;
    const uint32_t itemCount = image.Stored(frame);
    const uint32_t items = image.ToAddress(frame + 4);
    for (uint32_t i = 0; i < itemCount; ++i) {
      const uint32_t item = image.ToAddress(items + 4 * i);
      if (!ResolveItem(image, item, f, labels, constFile, counter)) return false;
    }
  }
  return true;
}

void VyxMovie::unresolve(VyxImageWords& image, uint32_t timeline, int* counter) {
  const uint32_t frameCount = image.Stored(timeline);
  const uint32_t frames = image.OffsetAt(timeline + kFrames);
  for (uint32_t f = 0; f < frameCount; ++f) {
    const uint32_t frame = frames + f * kVyxFrameSize;
    const uint32_t itemCount = image.Stored(frame);
    const uint32_t items = image.OffsetAt(frame + 4);
    for (uint32_t i = 0; i < itemCount; ++i) {
      UnresolveItem(image, image.OffsetAt(items + 4 * i), counter);
      image.ToOffset(items + 4 * i);
    }
    image.ToOffset(frame + 4);
  }
  image.ToOffset(timeline + kFrames);
  if (VyxNativeHash* labels = Labels(image, timeline)) {
    labels->ClearData();
    delete labels;
  }
  // Zeroed so that Labels no longer hands out the deleted table.
  image.SetStored(timeline + kLabels, 0);
}

VyxNativeHash* VyxMovie::Labels(const VyxImageWords& image, uint32_t timeline) {
  return image.Pointer<VyxNativeHash>(timeline + kLabels);
}
