/*
 * Reserves the header and a table of blank entries, then appends the blocks and patches each entry
 * as its block's place becomes known.
 */
#include "writers/rtcfile.h"

#include <algorithm>

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> WriteRtcArchive(std::vector<RtcEntryDesc> entries) {
  // A stable sort keeps entries with equal keys in the order given.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const RtcEntryDesc& a, const RtcEntryDesc& b) { return a.key < b.key; });
  ByteWriter w;
  w.Fill(RTC_COUNT).BE<uint32_t>(uint32_t(entries.size())).Fill(RTC_ENTRIES - RTC_COUNT - 4);
  const size_t table = w.Size();
  w.Fill(entries.size() * RTC_ENTRY_SIZE);
  for (size_t i = 0; i < entries.size(); ++i) {
    // Padding comes first so that the offset recorded below is the aligned one.
    w.Align(4);
    const size_t at = table + i * RTC_ENTRY_SIZE;
    w.PatchBE<int32_t>(at, entries[i].key);
    w.PatchBE<uint32_t>(at + RTC_ENTRY_OFFSET, uint32_t(w.Size()));
    w.PatchBE<uint32_t>(at + RTC_ENTRY_BLOCK_SIZE, uint32_t(entries[i].block.size()));
    w.Bytes(entries[i].block);
  }
  return w.Take();
}

}  // namespace tools
