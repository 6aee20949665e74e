#pragma once
// CRC-32 of names and data. Nearly every name in the game (resource types and fields, XML
// elements and attributes, level objects, messages) is compared as the CRC-32 of its text.
// The CRC is the standard reflected one (polynomial 0xEDB88320, as gzip and PNG); the
// check value of "123456789" is 0xCBF43926.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Qel {

namespace detail {
// Entry n is the CRC register after eight reflected shift steps of n.
constexpr std::array<uint32_t, 256> MakeCRC32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[n] = c;
  }
  return table;
}
}  // namespace detail

class CRC32 {
 public:
  // CRC of the text up to its NUL; a null or empty text gives 0.
  static uint32_t CalcString(const char* text);
  // As CalcString with 'a'..'z' folded to upper case first (other bytes unchanged); used
  // for XML element and attribute ids.
  static uint32_t CalcIString(const char* text);
  // CRC of `length` bytes continuing from `seed` (chainable: a seed of 0 starts afresh).
  // A null pointer or a length of 0 returns the seed unchanged.
  static uint32_t CalcMem(const void* data, uint32_t length, uint32_t seed);

  static constexpr std::array<uint32_t, 256> CRC32Table = detail::MakeCRC32Table();
};

}  // namespace Qel

namespace Velmora::Checksum {

// The resource manager's own CRC (it makes resource type ids); with seed 0 and asIs true it
// equals Qel::CRC32::CalcString of the same text.
class CRC32 {
 public:
  // CRC of the text continuing from `seed`. asIs false masks each byte with 0xDF first
  // (letters to upper case, but digits and punctuation change too). A null or empty text
  // returns the seed unchanged.
  static uint32_t Compute(const char* text, uint32_t seed, bool asIs);

  static constexpr std::array<uint32_t, 256> crcTable = Qel::detail::MakeCRC32Table();
};

}  // namespace Velmora::Checksum
