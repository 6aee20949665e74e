#include "corelib/crc32.h"

#include <array>
#include <cstring>

namespace {

// Slice 0 is the classic byte table; slice k gives the effect of a byte followed by k zero
// bytes, so eight bytes can be folded in with eight independent lookups.
using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr SliceTables MakeSlices() {
  SliceTables t{};
  t[0] = Qel::CRC32::CRC32Table;
  for (uint32_t n = 0; n < 256; ++n)
    for (size_t s = 1; s < 8; ++s) t[s][n] = (t[s - 1][n] >> 8) ^ t[0][t[s - 1][n] & 0xFF];
  return t;
}

constexpr SliceTables kSlices = MakeSlices();

inline uint32_t Step(uint32_t crc, uint8_t b) { return kSlices[0][(crc ^ b) & 0xFF] ^ (crc >> 8); }

inline uint32_t Load32LE(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Runs the register (not complemented) over `length` bytes.
uint32_t Update(uint32_t crc, const uint8_t* p, size_t length) {
  while (length >= 8) {
    const uint32_t lo = Load32LE(p) ^ crc;
    const uint32_t hi = Load32LE(p + 4);
    crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^ kSlices[4][lo >> 24] ^
          kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^ kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length--) crc = Step(crc, *p++);
  return crc;
}

}  // namespace

namespace Qel {

uint32_t CRC32::CalcString(const char* text) {
  if (!text) return 0;
  return ~Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

uint32_t CRC32::CalcIString(const char* text) {
  if (!text) return 0;
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    const uint8_t b = (*p >= 'a' && *p <= 'z') ? uint8_t(*p - 0x20) : *p;
    crc = Step(crc, b);
  }
  return ~crc;
}

uint32_t CRC32::CalcMem(const void* data, uint32_t length, uint32_t seed) {
  if (!data || length == 0) return seed;
  return ~Update(~seed, static_cast<const uint8_t*>(data), length);
}

}  // namespace Qel

namespace Velmora::Checksum {

uint32_t CRC32::Compute(const char* text, uint32_t seed, bool asIs) {
  if (!text || !*text) return seed;
  uint32_t crc = ~seed;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) {
    const uint8_t b = asIs ? *p : uint8_t(*p & 0xDF);
    crc = (crcTable[(crc ^ b) & 0xFF]) ^ (crc >> 8);
  }
  return ~crc;
}

}  // namespace Velmora::Checksum
