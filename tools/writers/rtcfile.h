#pragma once
// Writes relocation-table archives: a 24-byte header with the entry count at byte 16, the
// entries {key, offset, size} sorted by key as signed values, then the blocks (4-byte aligned),
// all big-endian with offsets from the archive's start.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

struct RtcEntryDesc {
  int32_t key = 0;
  std::vector<uint8_t> block;
};

std::vector<uint8_t> WriteRtcArchive(std::vector<RtcEntryDesc> entries);

// Offsets of an entry's fields, for tests that make bad archives.
inline constexpr size_t RTC_COUNT = 16;
inline constexpr size_t RTC_ENTRIES = 24;
inline constexpr size_t RTC_ENTRY_SIZE = 12;
inline constexpr size_t RTC_ENTRY_OFFSET = 4;
inline constexpr size_t RTC_ENTRY_BLOCK_SIZE = 8;

}  // namespace tools
