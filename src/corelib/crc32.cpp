#include "corelib/crc32.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

const auto& kTable = Qel::CRC32::CRC32Table;

inline uint32_t Step(uint32_t crc, uint8_t b) { return kTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

inline uint64_t Load64LE(const uint8_t* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return v;
}

// Bulk data runs as kBraids interleaved CRCs over 8-byte words: braid i takes words i,
// i + kBraids, ... so the braids' table lookups do not wait on one another. A byte at offset
// k of a word adds table[byte] carried over the rest of its word and the other braids' words,
// which is where that braid's next word begins; kBraidTables[k] holds that carried value.
constexpr size_t kBraids = 8;
constexpr size_t kWord = 8;
using BraidTables = std::array<std::array<uint32_t, 256>, kWord>;

constexpr BraidTables MakeBraidTables() {
  BraidTables t{};
  for (size_t k = 0; k < kWord; ++k) {
    const size_t zeros = (kWord - 1 - k) + kWord * (kBraids - 1);
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t c = Qel::CRC32::CRC32Table[b];
      for (size_t z = 0; z < zeros; ++z) c = (c >> 8) ^ Qel::CRC32::CRC32Table[c & 0xFF];
      t[k][b] = c;
    }
  }
  return t;
}

constexpr BraidTables kBraid = MakeBraidTables();

inline uint32_t BraidWord(uint64_t w) {
  return kBraid[0][w & 0xFF] ^ kBraid[1][(w >> 8) & 0xFF] ^ kBraid[2][(w >> 16) & 0xFF] ^ kBraid[3][(w >> 24) & 0xFF] ^
         kBraid[4][(w >> 32) & 0xFF] ^ kBraid[5][(w >> 40) & 0xFF] ^ kBraid[6][(w >> 48) & 0xFF] ^ kBraid[7][w >> 56];
}

// Runs the register (not complemented) over `length` bytes.
uint32_t Update(uint32_t crc, const uint8_t* p, size_t length) {
  constexpr size_t kBlock = kBraids * kWord;
  if (length >= 2 * kBlock) {
    uint32_t r[kBraids] = {crc};
    // All blocks but the last in braids; the last block folds the braids back into one.
    size_t blocks = length / kBlock - 1;
    for (; blocks; --blocks, p += kBlock) {
      uint64_t w[kBraids];
      for (size_t i = 0; i < kBraids; ++i) w[i] = Load64LE(p + i * kWord) ^ r[i];
      for (size_t i = 0; i < kBraids; ++i) r[i] = BraidWord(w[i]);
    }
    crc = 0;
    for (size_t i = 0; i < kBraids; ++i) {
      crc ^= r[i];  // braid i's carried value is due at the start of its word
      for (size_t k = 0; k < kWord; ++k) crc = Step(crc, *p++);
    }
    length -= (length / kBlock) * kBlock;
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
