#pragma once
// Writes .rez archives ("BRGR" header, grouped entries, name block, data stored, LZSS or
// run-length), and the two encoders for their compressed entries.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

struct RezEntryDesc {
  std::string name;           // empty: no name
  std::vector<uint8_t> data;  // unpacked
  uint32_t method = 0;        // 0 stored, 1 LZSS, 2 run-length
  bool noData = false;        // data offset 0: an entry that can't be loaded
};

struct RezGroupDesc {
  uint32_t first = 1;  // number of the group's first entry
  std::vector<RezEntryDesc> entries;
};

std::vector<uint8_t> WriteRezArchive(const std::vector<RezGroupDesc>& groups);

// Flag bytes for eight tokens (bit set = literal), matches of 3-18 bytes up to 4,096 back.
std::vector<uint8_t> EncodeRezLZSS(std::span<const uint8_t> data);
// Control byte 0-127: that many + 1 literals; 128-255: the next byte 257 - c times.
std::vector<uint8_t> EncodeRezRLE(std::span<const uint8_t> data);

}  // namespace tools
