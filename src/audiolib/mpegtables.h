#pragma once
// Constant tables of the MPEG audio decoder core: the published tables of the standard written out
// as tables, and the ones that follow from a formula (powers, windows, cosines) computed once at
// first use.

#include <cstdint>

namespace Snd {

// Sampling frequencies in Hz by frequency index: MPEG-1 (0-2), MPEG-2 (3-5), MPEG-2.5 (6-8).
extern const int sSampleRateTable[9];
// Bit rates in kbit/s by [LSF][layer - 1][bit-rate index]; index 0 is free format and 15 forbidden.
extern const int tabsel_123[2][3][16];

// Scale factor band start lines: 23 long-band starts up to 576, then 14 short-band starts up to 192.
struct SBI {
  uint16_t longIdx[23];
  uint8_t shortIdx[14];
};
// Rows 0-2: 22.05, 24 and 16 kHz (also used for 11.025, 12 and 8 kHz); rows 3-5: 44.1, 48, 32 kHz.
extern const SBI sfBandIndex[6];
constexpr int SFREQ_ROWS = 6;
constexpr int SFREQ_LAST_LSF_ROW = 2;

// LSF partitions: [table chosen by scaleFacCompress][block number: long, short, mixed][partition].
extern const uint8_t sNumSfbBlock[6][3][4];
// MPEG-1 scale factor lengths slen1 (row 0) and slen2 (row 1) by scaleFacCompress.
extern const uint8_t slen[2][16];
extern const uint8_t pretab[22];

constexpr int POW43_ENTRIES = 8207;  // 15 + 8191 linbits, plus one
// n to the power 4/3.
extern const float (&sToPowerOf4over3)[POW43_ENTRIES];
// Entry i is 2 to the power (45 - i) / 4.
extern const float (&sTwoToNegativeQuarterPower)[256];
// Entry j (0 to 210) is 2 to the power -j / 4.
extern const float* const spTwoToNegativeQuarterPower2;

constexpr int HUFF_TABLES = 32;
// A pair table: size x size value pairs, entry x * size + y; tables 0, 4 and 14 hold no codes
// (size 0). Tables 16 to 23 share one code table, as do 24 to 31; they differ in their linbits.
struct HuffTable {
  int size;
  const uint16_t* code;
  const uint8_t* length;
};
extern const HuffTable sHuffTables[HUFF_TABLES];
// Bits that extend a value of 15.
extern const uint8_t sHuffTableLinearBits[HUFF_TABLES];
// Count1 tables A (0) and B (1): quadruple v, w, x, y at entry 8v + 4w + 2x + y.
struct HuffCount1Table {
  const uint8_t* code;
  const uint8_t* length;
};
extern const HuffCount1Table sHuffCountTables[2];

// tan(i pi / 12); the infinite entry 6 is held as 1.0e11.
extern const float (&TAN12)[16];
// LSF intensity factors: row 0 is 2^(-i/4), row 1 is 2^(-i/2).
extern const float (&io)[2][32];

struct AntiAliasCoefficients {
  float cs[8];
  float ca[8];
};
extern const AntiAliasCoefficients& sAntiAliasCoefficients;

// IMDCT windows of block types 0 to 3 (row 2 holds the 12-point window in its first 12 entries).
extern const float (&win)[4][36];

// The standard's synthesis window D[0..511] in units of 2^-16 (every published value is such a
// multiple).
int SynthesisWindowUnits(int i);
constexpr int DECWIN_ENTRIES = 544;
// Row g (0 to 16) holds -32768 x D[g + 32k] at entries 32g + k and 32g + 16 + k (k = 0 to 15).
extern const float (&decwin)[DECWIN_ENTRIES];

}  // namespace Snd
