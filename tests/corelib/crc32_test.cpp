/*
 * Checks the CRC-32 routines of two classes against known values, against each other and against a
 * slow reference defined here. Seeds and results are both finished CRCs, so the result for one
 * piece of data can be passed as the seed for the next. The last test covers byte swapping and
 * text-to-float conversion instead.
 */
#include "corelib/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/crc32_local.h"
#include "corelib/qel_convert.h"

namespace {

using Qel::CRC32;
using VCRC = Velmora::Checksum::CRC32;

// Plain bit-at-a-time CRC-32, the reference every fast path must match.
uint32_t BitwiseCrc(const uint8_t* p, size_t n, uint32_t seed = 0) {
  // Undoes the final inversion of the previous call, so a returned CRC continues as if the data
  // had never been split. Seed 0 gives the usual all-ones start.
  uint32_t c = ~seed;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return ~c;
}

TEST(Crc32, KnownTexts) {
  struct Case {
    const char* text;
    uint32_t crc;
  } const cases[] = {
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CRC32::CalcString(c.text), c.crc) << c.text;
    EXPECT_EQ(CRC32::CalcMem(c.text, uint32_t(std::strlen(c.text)), 0), c.crc) << c.text;
    EXPECT_EQ(VCRC::Compute(c.text, 0, true), c.crc) << c.text;
  }
}

TEST(Crc32, EmptyAndNullGiveZeroOrSeed) {
  EXPECT_EQ(CRC32::CalcString(""), 0u);
  EXPECT_EQ(CRC32::CalcString(nullptr), 0u);
  EXPECT_EQ(CRC32::CalcIString(""), 0u);
  EXPECT_EQ(CRC32::CalcIString(nullptr), 0u);
  const char buf[10] = {};
  // The null pointer takes precedence over the non-zero length: nothing is read and the seed comes
  // back.
  EXPECT_EQ(CRC32::CalcMem(nullptr, 10, 7), 7u);
  EXPECT_EQ(CRC32::CalcMem(buf, 0, 7), 7u);
  for (bool asIs : {true, false}) {
    EXPECT_EQ(VCRC::Compute("", 7, asIs), 7u);
    EXPECT_EQ(VCRC::Compute(nullptr, 7, asIs), 7u);
  }
}

TEST(Crc32, UpperCasedVariantFoldsOnlyLowerCaseLetters) {
  EXPECT_EQ(CRC32::CalcIString("abc"), CRC32::CalcString("ABC"));
  EXPECT_EQ(CRC32::CalcIString("a1_z"), CRC32::CalcString("A1_Z"));
  EXPECT_EQ(CRC32::CalcIString("MiXeD{}`~"), CRC32::CalcString("MIXED{}`~"));
  // Bytes of 0x80 and above pass unchanged.
  EXPECT_EQ(CRC32::CalcIString("\xE9"), CRC32::CalcString("\xE9"));
  // These two bytes differ only in bit 0x20, so a fold that cleared that bit in every byte would
  // make them equal.
  EXPECT_NE(CRC32::CalcIString("\xE9"), CRC32::CalcString("\xC9"));
}

TEST(Crc32, ComputeMaskedFormMasksEveryByte) {
  // Digits are masked too: "a1" becomes 0x41 0x11, not "A1".
  const uint8_t masked[] = {0x41, 0x11};
  // Both bytes lose bit 0x20: 0x61 becomes 0x41 and 0x31 becomes 0x11.
  EXPECT_EQ(VCRC::Compute("a1", 0, false), BitwiseCrc(masked, 2));
  EXPECT_NE(VCRC::Compute("a1", 0, false), CRC32::CalcIString("a1"));
  for (const char* t : {"Texture", "level_a.str", "x", "0123456789abcdef0123"})
    EXPECT_EQ(VCRC::Compute(t, 0, true), CRC32::CalcString(t)) << t;
}

TEST(Crc32, SeedsChainAcrossSplitsAndMatchTheBitwiseReference) {
  std::vector<uint8_t> data(1000);
  uint32_t x = 12345;
  // A fixed starting value makes the bytes the same on every run, so a failure can be repeated.
  for (auto& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
  // Odd offsets and lengths exercise every bulk path (braided tables from 128 bytes, folding
  // from 256 where the processor has it) and the byte tails.
  for (size_t start : {0u, 1u, 3u, 7u}) {
    // 993 is the longest length that fits: with start 7 it ends exactly at byte 1000.
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 63u, 200u, 255u, 256u, 500u, 993u}) {
      const uint8_t* p = data.data() + start;
      const uint32_t whole = CRC32::CalcMem(p, uint32_t(len), 0);
      EXPECT_EQ(whole, BitwiseCrc(p, len)) << start << "+" << len;
      // UpdateTables works on the uninverted register, so the caller supplies the all-ones start
      // and the final inversion.
      EXPECT_EQ(~Qel::detail::UpdateTables(~0u, p, len), whole) << start << "+" << len;
      // Cuts at 0 and len leave one part empty, which must pass the seed through; len 200 also
      // splits into 66 and 134.
      for (size_t cut : {size_t(0), len / 3, len}) {
        const uint32_t first = CRC32::CalcMem(p, uint32_t(cut), 0);
        EXPECT_EQ(CRC32::CalcMem(p + cut, uint32_t(len - cut), first), whole) << start << "+" << len << "/" << cut;
      }
    }
  }
  EXPECT_EQ(VCRC::Compute("6789", VCRC::Compute("12345", 0, true), true), 0xCBF43926u);
}

TEST(Crc32, TablesAreTheStandardOnesAndIdentical) {
  EXPECT_EQ(CRC32::CRC32Table[0], 0u);
  EXPECT_EQ(CRC32::CRC32Table[1], 0x77073096u);
  EXPECT_EQ(CRC32::CRC32Table[255], 0x2D02EF8Du);
  EXPECT_EQ(CRC32::CRC32Table, VCRC::crcTable);
}

TEST(QelConvert, SwapEndianAndAsciiToFloat) {
  EXPECT_EQ(Qel::SwapEndian(0x11223344u), 0x44332211u);
  const uint32_t word = 0xA1B2C3D4u;
  EXPECT_EQ(Qel::SwapEndian(&word), 0xD4C3B2A1u);
  EXPECT_EQ(word, 0xA1B2C3D4u);
  EXPECT_EQ(Qel::AsciiToFloat(nullptr), 0.0f);
  EXPECT_EQ(Qel::AsciiToFloat("1.5"), 1.5f);
  EXPECT_EQ(Qel::AsciiToFloat("junk"), 0.0f);
}

}  // namespace
