#include "videolib/vuxdecode_local.h"

#include <algorithm>
#include <cstring>

#include "videolib/vuxtables.h"

namespace ZMVP {

namespace {

// Packed table entry: bits 31-22 level (signed 10 bits), 21-16 run, 7-0 code length or a marker.
constexpr uint32_t Pack(int level, int run, int length) {
  return (uint32_t(level) & 0x3FF) << 22 | uint32_t(run & 63) << 16 | uint32_t(length);
}
constexpr int LevelOf(uint32_t e) { return int32_t(e) >> 22; }
constexpr int RunOf(uint32_t e) { return int(e >> 16) & 63; }
constexpr int LengthOf(uint32_t e) { return int(e & 0xFF); }

// Markers in the first table, where a code needs more than its nine bits.
constexpr uint32_t kMarkerNineZeros = 15;   // 000000000: on in the second table
constexpr uint32_t kMarkerSixZeros = 31;    // 000000 and a one within three bits: the third table
constexpr uint32_t kMarkerEscape = 47;      // 000001
constexpr uint32_t kMarkerEndOfBlock = 63;  // 10
constexpr int kLongestDirectCode = 9;

// 16.16 fixed point.
constexpr int kFixedShift = 16;
constexpr int64_t kHalf = 0x8000;
constexpr int64_t fm(int64_t a, int64_t b) { return (a * b + kHalf) >> kFixedShift; }
// The transform's rotation factors in 16.16.
constexpr int64_t kC4 = 46341;  // 0.707107
constexpr int64_t kC6 = 35468;  // 0.541196
constexpr int64_t kC2 = 85627;  // 1.306563
constexpr int64_t kS6 = 25080;  // 0.382683

constexpr int kBlock = 8;

// Bit reader.
uint32_t vuxshiftreg = 0;
int vuxbitcount = 0;
const uint8_t* vuxdataptr = nullptr;
const uint8_t* vuxdataend = nullptr;
int64_t vuxbitsleft = 0;  // below 0 once more bits were taken than the chunk holds
bool vuxmotion = false;

int32_t vuxquant[64];
int32_t vuxprescale[64];
uint32_t vuxvlctbl1[512];
uint32_t vuxvlctbl2[256];
uint32_t vuxvlctbl3[256];
uint32_t vuxvlctbl4[64];
uint8_t vuxclip[512];
// Wide enough that no coefficient or transform step of any bitstream overflows.
int64_t idctinput[64];
bool vuxinited = false;

uint32_t NextWord() {
  if (vuxdataend - vuxdataptr < 2) return 0;
  const uint32_t w = uint32_t(vuxdataptr[0]) | uint32_t(vuxdataptr[1]) << 8;
  vuxdataptr += 2;
  return w;
}

void discardbits(int n) {
  vuxshiftreg <<= n;
  vuxbitcount -= n;
  vuxbitsleft -= n;
  if (vuxbitcount < 16) {
    vuxshiftreg |= NextWord() << (16 - vuxbitcount);
    vuxbitcount += 16;
  }
}

void Fill(uint32_t* table, uint32_t first, uint32_t count, uint32_t entry) {
  std::fill(table + first, table + first + count, entry);
}

int LeadingZeros(uint32_t bits) {
  int n = 0;
  while (n < 32 && !(bits & (0x80000000u >> n))) ++n;
  return n;
}

// Each code with its sign bit, left-aligned in 32 bits, into the table its leading zeros choose:
// fewer than six, the first (nine bits); six to eight, the third after the six zeros; nine or
// more, the second after the nine zeros. Each code fills every entry it is a prefix of.
void AddCoefficientCode(const VUX_CODE& c) {
  for (int sign = 0; sign < 2; ++sign) {
    const int length = c.length + 1;
    const uint32_t bits = uint32_t(c.code) << 16 | uint32_t(sign) << (31 - c.length);
    const uint32_t entry = Pack(sign ? -c.level : c.level, c.run, 0);
    const int zeros = LeadingZeros(bits);
    if (zeros < 6) {
      Fill(vuxvlctbl1, bits >> 23, 1u << (9 - length), entry | uint32_t(length));
    } else if (zeros < 9) {
      Fill(vuxvlctbl3, (bits << 6) >> 24, 1u << (14 - length), entry | uint32_t(length - 6));
    } else {
      Fill(vuxvlctbl2, (bits << 9) >> 24, 1u << (17 - length), entry | uint32_t(length - 9));
    }
  }
}

// Delta code: 0 is 0; 10mmmm is m + 1; 11mmmm is m - 16.
void BuildDeltaTable() {
  for (uint32_t i = 0; i < 64; ++i) {
    if (i < 32) {
      vuxvlctbl4[i] = Pack(0, 0, 1);
    } else if (i < 48) {
      vuxvlctbl4[i] = Pack(int(i & 15) + 1, 0, 6);
    } else {
      vuxvlctbl4[i] = Pack(int(i & 15) - 16, 0, 6);
    }
  }
}

void vuxinit() {
  // Sums wrap at 512 and are clamped to a signed byte, then biased to a sample.
  for (int k = 0; k < 512; ++k) vuxclip[k] = uint8_t(std::clamp(k < 256 ? k : k - 512, -128, 127) + 128);
  vuxvlctbl1[0] = kMarkerNineZeros;
  Fill(vuxvlctbl1, 1, 7, kMarkerSixZeros);
  Fill(vuxvlctbl1, 8, 8, kMarkerEscape);
  Fill(vuxvlctbl1, 256, 128, kMarkerEndOfBlock);
  for (const VUX_CODE& c : VUX_coefficientcodes) AddCoefficientCode(c);
  BuildDeltaTable();
  for (int i = 0; i < 64; ++i) vuxprescale[i] = VUX_prescale(i);
  vuxinited = true;
}

int getdelta() {
  const uint32_t e = vuxvlctbl4[vuxshiftreg >> 26];
  discardbits(LengthOf(e));
  return LevelOf(e);
}

// The coefficients of one block into idctinput; answers 1 when no AC coefficient came. A run
// reaching past the last position ends the block (its coefficient is dropped).
int vuxvlcdecode() {
  idctinput[0] = int64_t(int8_t(vuxshiftreg >> 24)) * vuxquant[0];
  discardbits(8);
  std::fill(idctinput + 1, idctinput + 64, int64_t(0));
  int n = 1;
  for (;;) {
    uint32_t e = vuxvlctbl1[vuxshiftreg >> 23];
    const uint32_t length = e & 0xFF;
    if (length <= kLongestDirectCode) {
      discardbits(int(length));
    } else if (length == kMarkerEndOfBlock) {
      discardbits(VUX_endofblock.length);
      return n;
    } else if (length == kMarkerEscape) {
      discardbits(VUX_escape.length);
      e = vuxshiftreg;  // level (10 bits) and run (6 bits) stand where a packed entry has them
      discardbits(VUX_ESCAPE_LEVEL_BITS + VUX_ESCAPE_RUN_BITS);
    } else if (length == kMarkerSixZeros) {
      discardbits(6);
      e = vuxvlctbl3[vuxshiftreg >> 24];
      discardbits(LengthOf(e));
    } else {
      discardbits(9);
      e = vuxvlctbl2[vuxshiftreg >> 24];
      discardbits(LengthOf(e));
    }
    if (n + RunOf(e) > 63) return n;
    n += RunOf(e);
    const int p = VUX_scan[n];
    idctinput[p] = int64_t(LevelOf(e)) * vuxquant[p];
    ++n;
  }
}

// The 1-D transform of eight values (AAN factorisation with the prescale folded into the
// dequantisation).
void Idct1D(const int64_t* s, int64_t* out, int step) {
  const int64_t e0 = s[0] + s[4], e1 = s[0] - s[4];
  const int64_t q = fm(s[2] - s[6], kC4);
  const int64_t e2 = s[2] + s[6] + q;
  const int64_t a = e0 + e2, d = e0 - e2, b = e1 + q, c = e1 - q;
  const int64_t z13 = s[5] + s[3], z10 = s[5] - s[3], z11 = s[1] + s[7], z12 = s[1] - s[7];
  const int64_t z5 = fm(z10 + z12, kS6);
  const int64_t p = fm(z10, kC6) + z5;
  const int64_t qo = fm(z12, kC2) - z5;
  const int64_t r = fm(z11 - z13, kC4);
  const int64_t o0 = z11 + z13 + qo, o1 = qo + r, o2 = r + p, o3 = p;
  out[0 * step] = a + o0;
  out[7 * step] = a - o0;
  out[1 * step] = b + o1;
  out[6 * step] = b - o1;
  out[2 * step] = c + o2;
  out[5 * step] = c - o2;
  out[3 * step] = d + o3;
  out[4 * step] = d - o3;
}

// Each row r of the input into column r of the scratch block; a row of only its first value is
// that value eight times.
void IdctColumn(const int64_t* input, int64_t* scratch) {
  for (int r = 0; r < kBlock; ++r) {
    const int64_t* s = input + r * kBlock;
    if (!(s[1] | s[2] | s[3] | s[4] | s[5] | s[6] | s[7])) {
      for (int k = 0; k < kBlock; ++k) scratch[k * kBlock + r] = s[0];
      continue;
    }
    Idct1D(s, scratch + r, kBlock);
  }
}

void IdctRow(const int64_t* scratch, int64_t* output) {
  for (int r = 0; r < kBlock; ++r) Idct1D(scratch + r * kBlock, output + r * kBlock, 1);
}

void idctcompute(int64_t* output) {
  int64_t scratch[64];
  IdctColumn(idctinput, scratch);
  IdctRow(scratch, output);
}

uint8_t Clip(int64_t v) { return vuxclip[(v >> kFixedShift) & 511]; }

// setluma / setchroma: a block of 16.16 values into its plane.
void StoreBlock(const int64_t* values, uint8_t* dest, int stride) {
  for (int r = 0; r < kBlock; ++r) {
    for (int c = 0; c < kBlock; ++c) dest[r * stride + c] = Clip(values[r * kBlock + c]);
  }
}

// DC-only block: every sample is its DC value.
void dcblock(uint8_t* dest, int stride) {
  const uint8_t v = Clip(idctinput[0]);
  for (int r = 0; r < kBlock; ++r) std::memset(dest + r * stride, v, kBlock);
}

// getluma / getchroma: a block copied from the reference with a brightness offset of 2 x delta.
void CopyBlock(const uint8_t* src, uint8_t* dest, int stride, int delta) {
  for (int r = 0; r < kBlock; ++r) {
    for (int c = 0; c < kBlock; ++c) {
      const int v = src[r * stride + c] + 2 * delta - 128;
      dest[r * stride + c] = vuxclip[v & 511];
    }
  }
}

void CodedBlock(uint8_t* dest, int stride) {
  if (vuxvlcdecode() == 1) {
    dcblock(dest, stride);
    return;
  }
  int64_t values[64];
  idctcompute(values);
  StoreBlock(values, dest, stride);
}

// The copy mask of a predicted macroblock: 00 none (and no vector), 1 all six blocks, 01 and six
// bits the blocks named. Answers whether a vector follows.
bool ReadMacroblockHeader(int& mask) {
  mask = 0;
  const uint32_t top = vuxshiftreg >> 30;
  if (top == 0) {
    discardbits(2);
    return false;
  }
  if (top >= 2) {
    mask = (1 << VUX_BLOCKS) - 1;
    discardbits(1);
  } else {
    mask = int(vuxshiftreg >> 24) & 63;
    discardbits(8);
  }
  return true;
}

}  // namespace

void VUX_initdecode(const uint8_t* src, size_t size, bool motion, int quality) {
  if (!vuxinited) vuxinit();
  vuxdataptr = src;
  vuxdataend = src ? src + size : src;
  vuxbitsleft = int64_t(size / 2) * 16;
  const uint32_t hi = NextWord();
  vuxshiftreg = hi << 16 | NextWord();
  vuxbitcount = 32;
  vuxmotion = motion;
  vuxquant[0] = int32_t(fm(8 * 65536, vuxprescale[0]));
  for (int i = 1; i < 64; ++i) vuxquant[i] = int32_t(fm(int64_t(quality) * VUX_quantmatrix[i] * 8192, vuxprescale[i]));
}

bool VUX_overrun() { return vuxbitsleft < 0; }

void VUX_decodemacroblock(const uint8_t* src_y, const uint8_t* src_cb, const uint8_t* src_cr, uint8_t* dest_y,
                          uint8_t* dest_cb, uint8_t* dest_cr, int width, const VUX_VECTORLIMITS& limits) {
  const int cw = width / 2;
  int mask = 0;
  // Intra chunks have no reference: their source planes are never moved or read.
  if (vuxmotion && ReadMacroblockHeader(mask)) {
    const int vx = std::clamp(getdelta(), limits.minX, limits.maxX);
    const int vy = std::clamp(getdelta(), limits.minY, limits.maxY);
    src_y += vy * width + vx;
    // Chroma moves by half the vector, rounded down.
    src_cb += (vy >> 1) * cw + (vx >> 1);
    src_cr += (vy >> 1) * cw + (vx >> 1);
  }
  // Each block's place: its plane, the offset in it and the plane's row stride.
  struct Place {
    int plane;
    int offset;
    int stride;
  };
  const Place places[VUX_BLOCKS] = {
      {0, 0, width}, {0, kBlock, width}, {0, kBlock * width, width}, {0, kBlock * width + kBlock, width},
      {1, 0, cw},    {2, 0, cw},
  };
  const uint8_t* src[3] = {src_y, src_cb, src_cr};
  uint8_t* dest[3] = {dest_y, dest_cb, dest_cr};
  for (int b = 0; b < VUX_BLOCKS; ++b) {
    const Place& at = places[b];
    uint8_t* to = dest[at.plane] + at.offset;
    if (mask & (1 << b)) {
      CopyBlock(src[at.plane] + at.offset, to, at.stride, getdelta());
    } else {
      CodedBlock(to, at.stride);
    }
  }
}

}  // namespace ZMVP
