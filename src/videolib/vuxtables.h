#pragma once
// The VUX codec's constant tables, shared by the block decoder and the test writer: the
// dequantisation matrix, the scan order, the prescale of the inverse transform and the
// coefficient codes. Header-only, so a writer can code pictures without linking the decoder.

#include <cmath>
#include <cstdint>

namespace ZMVP {

// Chunk tags as the big-endian value of their four characters.
inline constexpr uint32_t VUX_TAG_KEY = 0x5655586B;         // "VUXk": intra, becomes the reference
inline constexpr uint32_t VUX_TAG_REFERENCE = 0x5655586D;   // "VUXm": predicted, becomes the reference
inline constexpr uint32_t VUX_TAG_DISPOSABLE = 0x56555865;  // "VUXe": predicted, shown and dropped

// Chunk layout (offsets from the chunk's start, numbers little-endian).
inline constexpr uint32_t VUX_PERIOD_OFFSET = 12;   // i32, ms per frame x 65535
inline constexpr uint32_t VUX_WIDTH_OFFSET = 16;    // u16
inline constexpr uint32_t VUX_HEIGHT_OFFSET = 18;   // u16
inline constexpr uint32_t VUX_QUALITY_OFFSET = 21;  // i8 quantiser scale
inline constexpr uint32_t VUX_BITSTREAM_OFFSET = 24;

inline constexpr int VUX_MACROBLOCK = 16;
// Blocks of a macroblock in coding order, and the copy-mask bit of each.
enum VUX_BLOCK : int { VUX_Y_TOPLEFT, VUX_Y_TOPRIGHT, VUX_Y_BOTTOMLEFT, VUX_Y_BOTTOMRIGHT, VUX_CB, VUX_CR, VUX_BLOCKS };

// The default intra quantiser matrix of MPEG-1 video (ISO/IEC 11172-2), raster order.
inline constexpr uint8_t VUX_quantmatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

// Position (row x 8 + column) of the n-th coded coefficient: the zigzag scan with rows and columns
// exchanged, since the transform's first pass runs along the rows of the coefficient block.
inline constexpr uint8_t VUX_scan[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

// The transform's prescale at a position: round(8192 / (a(r) x a(c))), a(0) = 1,
// a(k) = sqrt(2) cos(k pi / 16). Folded into the dequantisation factors.
inline int32_t VUX_prescale(int position) {
  auto a = [](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * 3.14159265358979323846 / 16.0); };
  return int32_t(std::lround(8192.0 / (a(position >> 3) * a(position & 7))));
}

// One coefficient code: the bits left-aligned in 16 (without the sign bit that follows every
// code: 0 positive, 1 negative), their count, and the run of zero coefficients and the level.
struct VUX_CODE {
  uint16_t code;
  uint8_t length;
  uint8_t run;
  uint8_t level;
};

inline constexpr VUX_CODE VUX_endofblock = {0x8000, 2, 0, 0};  // 10
inline constexpr VUX_CODE VUX_escape = {0x0400, 6, 0, 0};      // 000001, then level (10 bits) and run (6 bits)
inline constexpr int VUX_ESCAPE_LEVEL_BITS = 10;
inline constexpr int VUX_ESCAPE_RUN_BITS = 6;

// The DCT coefficient codes of ISO/IEC 13818-2 table B.14 (table zero: the codes MPEG-1 video
// uses for every coefficient but a block's first).
inline constexpr VUX_CODE VUX_coefficientcodes[] = {
    {0xC000, 2, 0, 1},   {0x6000, 3, 1, 1},   {0x4000, 4, 0, 2},   {0x5000, 4, 2, 1},   {0x2800, 5, 0, 3},
    {0x3800, 5, 3, 1},   {0x3000, 5, 4, 1},   {0x1800, 6, 1, 2},   {0x1C00, 6, 5, 1},   {0x1400, 6, 6, 1},
    {0x1000, 6, 7, 1},   {0x0C00, 7, 0, 4},   {0x0800, 7, 2, 2},   {0x0E00, 7, 8, 1},   {0x0A00, 7, 9, 1},
    {0x2600, 8, 0, 5},   {0x2100, 8, 0, 6},   {0x2500, 8, 1, 3},   {0x2400, 8, 3, 2},   {0x2700, 8, 10, 1},
    {0x2300, 8, 11, 1},  {0x2200, 8, 12, 1},  {0x2000, 8, 13, 1},  {0x0280, 10, 0, 7},  {0x0300, 10, 1, 4},
    {0x02C0, 10, 2, 3},  {0x03C0, 10, 4, 2},  {0x0240, 10, 5, 2},  {0x0380, 10, 14, 1}, {0x0340, 10, 15, 1},
    {0x0200, 10, 16, 1}, {0x01D0, 12, 0, 8},  {0x0180, 12, 0, 9},  {0x0130, 12, 0, 10}, {0x0100, 12, 0, 11},
    {0x01B0, 12, 1, 5},  {0x0140, 12, 2, 4},  {0x01C0, 12, 3, 3},  {0x0120, 12, 4, 3},  {0x01E0, 12, 6, 2},
    {0x0150, 12, 7, 2},  {0x0110, 12, 8, 2},  {0x01F0, 12, 17, 1}, {0x01A0, 12, 18, 1}, {0x0190, 12, 19, 1},
    {0x0170, 12, 20, 1}, {0x0160, 12, 21, 1}, {0x00D0, 13, 0, 12}, {0x00C8, 13, 0, 13}, {0x00C0, 13, 0, 14},
    {0x00B8, 13, 0, 15}, {0x00B0, 13, 1, 6},  {0x00A8, 13, 1, 7},  {0x00A0, 13, 2, 5},  {0x0098, 13, 3, 4},
    {0x0090, 13, 5, 3},  {0x0088, 13, 9, 2},  {0x0080, 13, 10, 2}, {0x00F8, 13, 22, 1}, {0x00F0, 13, 23, 1},
    {0x00E8, 13, 24, 1}, {0x00E0, 13, 25, 1}, {0x00D8, 13, 26, 1}, {0x007C, 14, 0, 16}, {0x0078, 14, 0, 17},
    {0x0074, 14, 0, 18}, {0x0070, 14, 0, 19}, {0x006C, 14, 0, 20}, {0x0068, 14, 0, 21}, {0x0064, 14, 0, 22},
    {0x0060, 14, 0, 23}, {0x005C, 14, 0, 24}, {0x0058, 14, 0, 25}, {0x0054, 14, 0, 26}, {0x0050, 14, 0, 27},
    {0x004C, 14, 0, 28}, {0x0048, 14, 0, 29}, {0x0044, 14, 0, 30}, {0x0040, 14, 0, 31}, {0x0030, 15, 0, 32},
    {0x002E, 15, 0, 33}, {0x002C, 15, 0, 34}, {0x002A, 15, 0, 35}, {0x0028, 15, 0, 36}, {0x0026, 15, 0, 37},
    {0x0024, 15, 0, 38}, {0x0022, 15, 0, 39}, {0x0020, 15, 0, 40}, {0x003E, 15, 1, 8},  {0x003C, 15, 1, 9},
    {0x003A, 15, 1, 10}, {0x0038, 15, 1, 11}, {0x0036, 15, 1, 12}, {0x0034, 15, 1, 13}, {0x0032, 15, 1, 14},
    {0x0013, 16, 1, 15}, {0x0012, 16, 1, 16}, {0x0011, 16, 1, 17}, {0x0010, 16, 1, 18}, {0x0014, 16, 6, 3},
    {0x001A, 16, 11, 2}, {0x0019, 16, 12, 2}, {0x0018, 16, 13, 2}, {0x0017, 16, 14, 2}, {0x0016, 16, 15, 2},
    {0x0015, 16, 16, 2}, {0x001F, 16, 27, 1}, {0x001E, 16, 28, 1}, {0x001D, 16, 29, 1}, {0x001C, 16, 30, 1},
    {0x001B, 16, 31, 1},
};
inline constexpr int VUX_COEFFICIENTCODES = int(sizeof(VUX_coefficientcodes) / sizeof(VUX_coefficientcodes[0]));
static_assert(VUX_COEFFICIENTCODES == 111);

}  // namespace ZMVP
