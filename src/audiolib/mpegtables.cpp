/*
 * Supplies the decoder's constant tables: some are written out, the others are computed from
 * formulas into one shared struct, s_computed. A static initialiser fills that struct during
 * start-up, and the public references and the pointer at the end give read access to its members.
 * Start-up code in another source file may run before the fill and would then read zeros.
 * SynthesisWindowUnits reads only a compile-time table, so it works at any time, and the fill
 * itself uses it to build decwin.
 */
#include "audiolib/mpegtables.h"

#include <cmath>
#include <numbers>

namespace Snd {

const int sSampleRateTable[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

// Example: MPEG-1 layer 3 with index 9 is [0][2][9], 128 kbit/s.
const int tabsel_123[2][3][16] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
};

// A band's width is the next start minus its own, so the closing 576 and 192 are needed for the
// last band. Short starts count lines within one of three windows, and 3 x 192 is again 576.
const SBI sfBandIndex[6] = {
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
};

// Each row adds up to the scale factors of its block kind: 21 for long, 36 for short (12 bands x 3
// windows) and 33 for mixed (6 long bands and 9 x 3 short ones). A changed entry has to keep that
// sum. Example: 6 + 5 + 7 + 3 = 21.
const uint8_t sNumSfbBlock[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},       {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// The two rows are read as pairs by column: column 4 gives lengths 3 and 0, column 15 gives 4 and
// 3.
const uint8_t slen[2][16] = {
    {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
    {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3},
};

const uint8_t pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

namespace {

// D[0] to D[256] of the standard's synthesis window, in units of 2^-16; the rest follows from the
// window's symmetry about D[256].
constexpr int kSynthWindowHalf[257] = {
    0,      -1,     -1,     -1,     -1,     -1,     -1,     -2,     -2,     -2,     -2,     -3,     -3,     -4,
    -4,     -5,     -5,     -6,     -7,     -7,     -8,     -9,     -10,    -11,    -13,    -14,    -16,    -17,
    -19,    -21,    -24,    -26,    -29,    -31,    -35,    -38,    -41,    -45,    -49,    -53,    -58,    -63,
    -68,    -73,    -79,    -85,    -91,    -97,    -104,   -111,   -117,   -125,   -132,   -139,   -147,   -154,
    -161,   -169,   -176,   -183,   -190,   -196,   -202,   -208,   213,    218,    222,    225,    227,    228,
    228,    227,    224,    221,    215,    208,    200,    189,    177,    163,    146,    127,    106,    83,
    57,     29,     -2,     -36,    -72,    -111,   -153,   -197,   -244,   -294,   -347,   -401,   -459,   -519,
    -581,   -645,   -711,   -779,   -848,   -919,   -991,   -1064,  -1137,  -1210,  -1283,  -1356,  -1428,  -1498,
    -1567,  -1634,  -1698,  -1759,  -1817,  -1870,  -1919,  -1962,  -2001,  -2032,  -2057,  -2075,  -2085,  -2087,
    -2080,  -2063,  2037,   2000,   1952,   1893,   1822,   1739,   1644,   1535,   1414,   1280,   1131,   970,
    794,    605,    402,    185,    -45,    -288,   -545,   -814,   -1095,  -1388,  -1692,  -2006,  -2330,  -2663,
    -3004,  -3351,  -3705,  -4063,  -4425,  -4788,  -5153,  -5517,  -5879,  -6237,  -6589,  -6935,  -7271,  -7597,
    -7910,  -8209,  -8491,  -8755,  -8998,  -9219,  -9416,  -9585,  -9727,  -9838,  -9916,  -9959,  -9966,  -9935,
    -9863,  -9750,  -9592,  -9389,  -9139,  -8840,  -8492,  -8092,  -7640,  -7134,  6574,   5959,   5288,   4561,
    3776,   2935,   2037,   1082,   70,     -998,   -2122,  -3300,  -4533,  -5818,  -7154,  -8540,  -9975,  -11455,
    -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838,
    -61289, -62684, -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908,
    -74313, -74630, -74856, -74992, 75038,
};

struct ComputedTables {
  float pow43[POW43_ENTRIES];
  float quarterPowers[256];
  float tan12[16];
  float io[2][32];
  AntiAliasCoefficients antiAlias;
  float win[4][36];
  float decwin[DECWIN_ENTRIES];
};

void FillPowers(ComputedTables& t) {
  // Powers are taken in double and rounded once to float. Example: entry 8 is 16.
  for (int n = 0; n < POW43_ENTRIES; ++n) t.pow43[n] = float(std::pow(double(n), 4.0 / 3.0));
  // Entry 45 is 1 and four entries halve the value: entry 41 is 2, entry 49 is 0.5.
  for (int i = 0; i < 256; ++i) t.quarterPowers[i] = float(std::pow(2.0, (45 - i) / 4.0));
  for (int i = 0; i < 32; ++i) {
    t.io[0][i] = float(std::pow(2.0, -i / 4.0));
    t.io[1][i] = float(std::pow(2.0, -i / 2.0));
  }
}

void FillStereoAndAliasTables(ComputedTables& t) {
  for (int i = 0; i < 16; ++i) t.tan12[i] = float(std::tan(i * std::numbers::pi / 12.0));
  // Pi has no exact double, so the tangent computed for a quarter turn is a huge number that
  // depends on rounding; a fixed one replaces it.
  t.tan12[6] = 1.0e11f;
  static constexpr double kAliasC[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
  for (int i = 0; i < 8; ++i) {
    // Dividing by this root makes cs squared plus ca squared equal 1, so each pair is a plain
    // rotation. Example: -0.6 gives cs of about 0.857 and ca of about -0.514.
    const double root = std::sqrt(1.0 + kAliasC[i] * kAliasC[i]);
    t.antiAlias.cs[i] = float(1.0 / root);
    t.antiAlias.ca[i] = float(kAliasC[i] / root);
  }
}

// The standard's windows for normal, start, short and stop blocks; the direct IMDCT of this decoder
// needs no scaling folded in.
void FillImdctWindows(ComputedTables& t) {
  auto longSine = [](int i) { return float(std::sin(std::numbers::pi / 36.0 * (i + 0.5))); };
  auto shortSine = [](int i) { return float(std::sin(std::numbers::pi / 12.0 * (i + 0.5))); };
  for (int i = 0; i < 36; ++i) {
    t.win[0][i] = longSine(i);
    // The short window has just 12 points; the rest of the row is zeroed.
    t.win[2][i] = i < 12 ? shortSine(i) : 0.0f;
  }
  // The start window rises like a long block, holds 1 for six samples, falls along the second half
  // of the short sine (points 6 to 11) and ends in six zeros, which fits it to a short block that
  // follows.
  for (int i = 0; i < 18; ++i) t.win[1][i] = longSine(i);
  for (int i = 18; i < 24; ++i) t.win[1][i] = 1.0f;
  for (int i = 24; i < 30; ++i) t.win[1][i] = shortSine(i - 18);
  for (int i = 30; i < 36; ++i) t.win[1][i] = 0.0f;
  // The stop window is the start window reversed in time: entry i equals entry 35 - i of row 1.
  for (int i = 0; i < 6; ++i) t.win[3][i] = 0.0f;
  for (int i = 6; i < 12; ++i) t.win[3][i] = shortSine(i - 6);
  for (int i = 12; i < 18; ++i) t.win[3][i] = 1.0f;
  for (int i = 18; i < 36; ++i) t.win[3][i] = longSine(i);
}

void FillSynthesisWindow(ComputedTables& t) {
  for (int g = 0; g <= 16; ++g) {
    for (int k = 0; k < 16; ++k) {
      // The largest index is 16 + 32 x 15 = 496, so the limit of 512 is not reached.
      const int d = g + 32 * k;
      // The factors come to minus half the table unit. Example: row 0, k = 8 takes D[256] = 75038
      // and stores -37519.
      const float value = d < 512 ? float(-32768.0 * SynthesisWindowUnits(d) / 65536.0) : 0.0f;
      t.decwin[32 * g + k] = value;
      // The second copy lets PolySynth read 16 entries in a row from a start of 1 to 15, forwards
      // or backwards, without wrapping the index.
      t.decwin[32 * g + 16 + k] = value;
    }
  }
}

// Filled during start-up; the references below bind to it before that, so they are never null.
ComputedTables s_computed;

bool FillComputedTables() {
  FillPowers(s_computed);
  FillStereoAndAliasTables(s_computed);
  FillImdctWindows(s_computed);
  FillSynthesisWindow(s_computed);
  return true;
}

// This variable exists for its initialiser, which runs the fill; nothing reads its value.
[[maybe_unused]] const bool s_computedFilled = FillComputedTables();

}  // namespace

int SynthesisWindowUnits(int i) {
  if (i < 0 || i >= 512) return 0;
  if (i <= 256) return kSynthWindowHalf[i];
  // The window is odd about D[256] except at the starts of its 64-entry blocks, which keep their sign.
  const int mirror = 512 - i;
  // Example: i = 300 mirrors to 212 and gives 16155 from -16155, while i = 320 mirrors to 192, a
  // block start, and keeps 6574.
  return mirror % 64 == 0 ? kSynthWindowHalf[mirror] : -kSynthWindowHalf[mirror];
}

const float (&sToPowerOf4over3)[POW43_ENTRIES] = s_computed.pow43;
const float (&sTwoToNegativeQuarterPower)[256] = s_computed.quarterPowers;
// Points at the entry that holds 1, so index 4 gives 0.5. Indexes from -45 to 210 stay inside the
// array.
const float* const spTwoToNegativeQuarterPower2 = s_computed.quarterPowers + 45;
const float (&TAN12)[16] = s_computed.tan12;
const float (&io)[2][32] = s_computed.io;
const AntiAliasCoefficients& sAntiAliasCoefficients = s_computed.antiAlias;
const float (&win)[4][36] = s_computed.win;
const float (&decwin)[DECWIN_ENTRIES] = s_computed.decwin;

}  // namespace Snd
