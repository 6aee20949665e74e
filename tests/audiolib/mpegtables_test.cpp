// The decoder core's tables: the Huffman codes form complete prefix codes (a mistyped codeword or
// length breaks that), and the computed tables have the layouts the stages index them by.
#include "audiolib/mpegtables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Complete: the lengths fill the code space exactly. Prefix-free: no codeword starts another.
void MtbExpectCompletePrefixCode(const std::vector<std::string>& words, const std::string& name) {
  // Each codeword of length L owns 2^(32-L) of the 2^32 slots, so lengths 1, 2, 3, 3 add up to
  // exactly 2^32. The sum needs 64 bits because a full space does not fit in 32.
  uint64_t space = 0;
  for (const std::string& w : words) space += uint64_t(1) << (32 - w.size());
  EXPECT_EQ(space, uint64_t(1) << 32) << name;
  // The sum sees only lengths: 0, 01 and 11 fill the space, yet 0 starts 01. Comparing ordered
  // pairs finds this, and also finds duplicate codewords.
  for (size_t i = 0; i < words.size(); ++i) {
    for (size_t j = 0; j < words.size(); ++j) {
      if (i != j && words[j].compare(0, words[i].size(), words[i]) == 0) {
        ADD_FAILURE() << name << ": " << words[i] << " starts " << words[j] << " (entries " << i << ", " << j << ")";
        return;
      }
    }
  }
}

// Writes the code most significant bit first and keeps leading zeros, so code 1 with length 3
// gives 001.
std::string MtbWord(unsigned code, int length) {
  std::string w;
  for (int b = length - 1; b >= 0; --b) w += ((code >> b) & 1) ? '1' : '0';
  // Bits above the length would be dropped from the string unnoticed. EXPECT is used because
  // ASSERT cannot return from a non-void function.
  EXPECT_LT(code, 1u << length);
  return w;
}

TEST(MpegTables, HuffmanPairTablesAreCompletePrefixCodes) {
  // Side of each square pair table; 0 marks a table without codes, which is skipped below because
  // an empty set would sum to 0.
  const int sizes[Snd::HUFF_TABLES] = {0,  2,  3,  3,  0,  4,  4,  6,  6,  6,  8,  8,  8,  16, 0,  16,
                                       16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
  for (int t = 0; t < Snd::HUFF_TABLES; ++t) {
    const Snd::HuffTable& h = Snd::sHuffTables[t];
    ASSERT_EQ(h.size, sizes[t]) << t;
    if (h.size == 0) continue;
    std::vector<std::string> words;
    for (int i = 0; i < h.size * h.size; ++i) words.push_back(MtbWord(h.code[i], h.length[i]));
    MtbExpectCompletePrefixCode(words, "table " + std::to_string(t));
  }
  // Value pair (0, 0) is the shortest code of table 1, and (1, 1) of table 15 is 3 bits.
  EXPECT_EQ(Snd::sHuffTables[1].length[0], 1);
  // Index 17 is 1 * 16 + 1, since pairs are stored row by row.
  EXPECT_EQ(Snd::sHuffTables[15].length[17], 3);
  const uint8_t linbits[16] = {1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
  for (int t = 0; t < 16; ++t) EXPECT_EQ(Snd::sHuffTableLinearBits[t], 0) << t;
  for (int t = 16; t < 32; ++t) EXPECT_EQ(Snd::sHuffTableLinearBits[t], linbits[t - 16]) << t;
}

TEST(MpegTables, Count1TablesAreCompletePrefixCodes) {
  for (int t = 0; t < 2; ++t) {
    std::vector<std::string> words;
    for (int i = 0; i < 16; ++i)
      words.push_back(MtbWord(Snd::sHuffCountTables[t].code[i], Snd::sHuffCountTables[t].length[i]));
    MtbExpectCompletePrefixCode(words, "count1 table " + std::to_string(t));
  }
  EXPECT_EQ(Snd::sHuffCountTables[0].length[0], 1);  // table A: all-zero quadruple is one bit
  EXPECT_EQ(Snd::sHuffCountTables[1].code[0], 15);   // table B: four bits, inverted
}

TEST(MpegTables, BandBoundariesRiseToTheGranuleEnd) {
  for (int row = 0; row < Snd::SFREQ_ROWS; ++row) {
    // Strictly rising boundaries mean no band is empty. Three short windows of 192 lines cover the
    // same 576 lines as the long bands.
    const Snd::SBI& b = Snd::sfBandIndex[row];
    EXPECT_EQ(b.longIdx[0], 0);
    EXPECT_EQ(b.longIdx[22], 576) << row;
    EXPECT_EQ(b.shortIdx[13], 192) << row;
    for (int i = 1; i < 23; ++i) EXPECT_LT(b.longIdx[i - 1], b.longIdx[i]) << row;
    for (int i = 1; i < 14; ++i) EXPECT_LT(b.shortIdx[i - 1], b.shortIdx[i]) << row;
    // Mixed blocks switch to short bands at line 36 (long band 8 for MPEG-1, 6 for LSF).
    EXPECT_EQ(b.longIdx[row <= Snd::SFREQ_LAST_LSF_ROW ? 6 : 8], 36) << row;
    EXPECT_EQ(3 * b.shortIdx[3], 36) << row;
  }
}

TEST(MpegTables, PowersAndStereoFactors) {
  // Entry 45 is exponent 0, so entry 0 is 2^(45/4) = 2^11.25.
  EXPECT_EQ(Snd::sTwoToNegativeQuarterPower[255 - 210], 1.0f);
  EXPECT_EQ(Snd::spTwoToNegativeQuarterPower2[0], 1.0f);
  EXPECT_EQ(Snd::spTwoToNegativeQuarterPower2[4], 0.5f);
  EXPECT_EQ(Snd::spTwoToNegativeQuarterPower2[210], float(std::pow(2.0, -52.5)));
  EXPECT_EQ(Snd::sTwoToNegativeQuarterPower[0], float(std::pow(2.0, 11.25)));
  // The tangent has a pole at a quarter turn (6 * pi / 12), so a large finite number is expected
  // here.
  EXPECT_EQ(Snd::TAN12[6], 1.0e11f);
  EXPECT_EQ(Snd::TAN12[3], float(std::tan(3.14159265358979323846 / 4)));
  EXPECT_EQ(Snd::io[0][4], 0.5f);
  EXPECT_EQ(Snd::io[1][2], 0.5f);
  for (int i = 0; i < 8; ++i) {
    const double cs = Snd::sAntiAliasCoefficients.cs[i], ca = Snd::sAntiAliasCoefficients.ca[i];
    // Each pair must be a rotation, which keeps the energy of the two lines it mixes.
    EXPECT_NEAR(cs * cs + ca * ca, 1.0, 1e-6) << i;
    EXPECT_LT(ca, 0.0) << i;
  }
}

TEST(MpegTables, SynthesisWindowRowsHoldEveryThirtySecondTapTwice) {
  EXPECT_EQ(Snd::SynthesisWindowUnits(256), 75038);  // the centre, 1.144989014
  EXPECT_EQ(Snd::SynthesisWindowUnits(1), -1);
  EXPECT_EQ(Snd::SynthesisWindowUnits(511), 1);
  EXPECT_EQ(Snd::SynthesisWindowUnits(448), Snd::SynthesisWindowUnits(64));
  // With the 16 taps stored twice, a read of 16 may start at any offset from 0 to 16 without
  // wrapping: from 5 it takes taps 5 to 15, then 0 to 4.
  for (int g = 0; g <= 16; ++g) {
    for (int k = 0; k < 16; ++k) {
      // Window units are 1/65536, scaled to 16-bit range and negated: the centre tap, row 0 and k
      // = 8, becomes -37519.
      const float want = float(-32768.0 * Snd::SynthesisWindowUnits(g + 32 * k) / 65536.0);
      ASSERT_EQ(Snd::decwin[32 * g + k], want) << g << " " << k;
      ASSERT_EQ(Snd::decwin[32 * g + 16 + k], want) << g << " " << k;
    }
  }
}

}  // namespace
