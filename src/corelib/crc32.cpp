#include "corelib/crc32.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "corelib/crc32_local.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

}  // namespace

// Runs the register (not complemented) over `length` bytes with the tables.
uint32_t Qel::detail::UpdateTables(uint32_t crc, const uint8_t* p, size_t length) {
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

namespace {

using Qel::detail::UpdateTables;

#if defined(__x86_64__)

// Carry-less multiplication folds 16-byte blocks forward: a block A lying D bits before a
// block B is replaced, modulo the polynomial, by A's high-order half times x^(D+64) plus its
// low-order half times x^D, which is at most 128 bits and is added into B. In the reflected
// bit order of the loads, a 64 x 33-bit product lands 32 bits short, so the constants are
// the 33-bit reflections of x^(D+32) and x^(D-32) modulo the polynomial. What is left at the
// end is run through the tables with a zero register.
constexpr size_t kFoldMin = 256;

#define QRV_CLMUL __attribute__((target("pclmul,sse4.1")))

QRV_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

QRV_CLMUL inline __m128i Load128(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

QRV_CLMUL uint32_t UpdateFolding(uint32_t crc, const uint8_t* p, size_t length) {
  const __m128i k4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);  // D = 512: four blocks ahead
  const __m128i k1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);  // D = 128: the next block
  __m128i x0 = _mm_xor_si128(Load128(p), _mm_cvtsi32_si128(int(crc)));
  __m128i x1 = Load128(p + 16), x2 = Load128(p + 32), x3 = Load128(p + 48);
  p += 64;
  length -= 64;
  for (; length >= 64; p += 64, length -= 64) {
    x0 = Fold(x0, k4, Load128(p));
    x1 = Fold(x1, k4, Load128(p + 16));
    x2 = Fold(x2, k4, Load128(p + 32));
    x3 = Fold(x3, k4, Load128(p + 48));
  }
  __m128i x = Fold(Fold(Fold(x0, k1, x1), k1, x2), k1, x3);
  for (; length >= 16; p += 16, length -= 16) x = Fold(x, k1, Load128(p));

  uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), x);
  return UpdateTables(UpdateTables(0, rest, sizeof rest), p, length);
}

bool HasCarrylessMultiply() {
  // Names may be hashed by static constructors, before the runtime has probed the processor.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
}

#undef QRV_CLMUL
#endif

// Runs the register (not complemented) over `length` bytes.
uint32_t Update(uint32_t crc, const uint8_t* p, size_t length) {
#if defined(__x86_64__)
  if (length >= kFoldMin && HasCarrylessMultiply()) return UpdateFolding(crc, p, length);
#endif
  return UpdateTables(crc, p, length);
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
