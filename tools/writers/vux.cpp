/*
 * Turns planar pictures into bitstreams and wraps them in chunks. WriteFrame walks the macroblocks
 * row by row; for a predicted frame it writes the copy mode and vector first, then for the six
 * blocks either a brightness delta or freshly quantised levels. VuxQuantiseBlock supplies those
 * levels and VuxPutBlock spells them as run and level codes, all through one VuxBitWriter. Nothing
 * separates one macroblock from the next, so the order of the Put calls is the format, and Take
 * must come last to flush the partial word.
 */
#include "writers/vux.h"

#include <algorithm>
#include <cmath>

#include "videolib/vuxtables.h"
#include "writers/bytewriter.h"
#include "writers/vp6.h"

namespace tools {

namespace {

constexpr int kVuxBlock = 8;
constexpr int kMaxLevel = 511;
constexpr int kMaxDelta = 16;
constexpr double kPi = 3.14159265358979323846;

// The table code of each (run, level), or -1 where only the escape carries it.
struct CodeIndex {
  int index[64][41];
  CodeIndex() {
    for (auto& row : index) std::fill(std::begin(row), std::end(row), -1);
    for (int i = 0; i < ZMVP::VUX_COEFFICIENTCODES; ++i) {
      const ZMVP::VUX_CODE& c = ZMVP::VUX_coefficientcodes[i];
      // Indexed by magnitude only, since PutCoefficient sends the sign as a bit of its own.
      index[c.run][c.level] = i;
    }
  }
};

const CodeIndex& Codes() {
  static const CodeIndex s_codes;
  return s_codes;
}

// The table holds a code left-aligned in 16 bits, so the shift brings its bits down to where Put
// reads them: a 3-bit code held as 0xA000 becomes 5.
void PutCode(VuxBitWriter& w, const ZMVP::VUX_CODE& c) { w.Put(uint32_t(c.code) >> (16 - c.length), c.length); }

void PutCoefficient(VuxBitWriter& w, int run, int level) {
  const int magnitude = std::abs(level);
  // The index has 41 level columns, so a larger magnitude must skip the lookup and take the
  // escape.
  const int i = magnitude <= 40 ? Codes().index[run][magnitude] : -1;
  if (i >= 0) {
    PutCode(w, ZMVP::VUX_coefficientcodes[i]);
    w.Put(level < 0 ? 1 : 0, 1);
    return;
  }
  PutCode(w, ZMVP::VUX_escape);
  // The escape carries the sign inside the level, as 10-bit two's complement: -3 becomes 0x3FD.
  w.Put(uint32_t(level) & 0x3FF, ZMVP::VUX_ESCAPE_LEVEL_BITS);
  w.Put(uint32_t(run), ZMVP::VUX_ESCAPE_RUN_BITS);
}

double Basis(int k, int x) {
  const double scale = k == 0 ? std::sqrt(1.0 / 8.0) : 0.5;
  return scale * std::cos((2 * x + 1) * k * kPi / 16.0);
}

struct Plane {
  const uint8_t* samples;
  int stride;
};

// The six blocks of macroblock (mx, my) in coding order: their first sample and row stride.
std::array<Plane, 6> MacroblockBlocks(const VuxPicture& p, int mx, int my) {
  // In a picture 64 wide, macroblock (1, 2) starts at luma sample 2 x 16 x 64 + 16 = 2064 and
  // chroma sample 2 x 8 x 32 + 8 = 520.
  const int cw = p.width / 2;
  const uint8_t* y = p.y.data() + size_t(my) * 16 * size_t(p.width) + size_t(mx) * 16;
  const size_t c = size_t(my) * 8 * size_t(cw) + size_t(mx) * 8;
  return {{{y, p.width},
           {y + kVuxBlock, p.width},
           {y + kVuxBlock * p.width, p.width},
           {y + kVuxBlock * p.width + kVuxBlock, p.width},
           {p.cb.data() + c, cw},
           {p.cr.data() + c, cw}}};
}

std::vector<uint8_t> WriteFrame(const VuxPicture& picture, int quality, const std::vector<VuxMacroblockPlan>* plans) {
  VuxBitWriter w;
  const int across = picture.width / 16, down = picture.height / 16;
  for (int my = 0; my < down; ++my) {
    for (int mx = 0; mx < across; ++mx) {
      const size_t at = size_t(my) * size_t(across) + size_t(mx);
      const VuxMacroblockPlan plan = plans && at < plans->size() ? (*plans)[at] : VuxMacroblockPlan{};
      if (plans) {
        // Mode prefix: 1 copies all six blocks, 00 codes all six without a vector, 01 is followed
        // by the six mask bits. Mask 5 gives 01000101.
        const int mask = plan.copyMask & 63;
        if (mask == 63) {
          w.Put(1, 1);
        } else if (mask == 0 && !plan.withVector) {
          w.Put(0, 2);
        } else {
          w.Put(0x40 | uint32_t(mask), 8);
        }
        if (mask != 0 || plan.withVector) {
          VuxPutDelta(w, plan.vx);
          VuxPutDelta(w, plan.vy);
        }
      }
      const std::array<Plane, 6> blocks = MacroblockBlocks(picture, mx, my);
      for (int b = 0; b < 6; ++b) {
        if (plan.copyMask & (1 << b)) {
          VuxPutDelta(w, plan.delta[size_t(b)]);
        } else {
          VuxPutBlock(w, VuxQuantiseBlock(blocks[size_t(b)].samples, blocks[size_t(b)].stride, quality));
        }
      }
    }
  }
  return w.Take();
}

}  // namespace

VuxPicture VuxFlatPicture(int width, int height, uint8_t y, uint8_t cb, uint8_t cr) {
  VuxPicture p;
  p.width = width;
  p.height = height;
  p.y.assign(size_t(width) * size_t(height), y);
  p.cb.assign(size_t(width / 2) * size_t(height / 2), cb);
  p.cr.assign(size_t(width / 2) * size_t(height / 2), cr);
  return p;
}

void VuxBitWriter::Put(uint32_t bits, int count) {
  // Fewer than 16 bits are pending on entry, so with `count` at most 16 the sum stays within 31
  // bits and at most one word falls due.
  m_pending = m_pending << count | (bits & ((1u << count) - 1));
  m_count += count;
  if (m_count >= 16) {
    const uint32_t word = m_pending >> (m_count - 16);
    m_bytes.push_back(uint8_t(word));
    m_bytes.push_back(uint8_t(word >> 8));
    m_count -= 16;
    m_pending &= (1u << m_count) - 1;
  }
}

std::vector<uint8_t> VuxBitWriter::Take() {
  if (m_count > 0) Put(0, 16 - m_count);
  return std::move(m_bytes);
}

void VuxPutBlock(VuxBitWriter& w, const VuxBlockLevels& levels) {
  w.Put(uint32_t(std::clamp(levels[0], -128, 127)) & 0xFF, 8);
  int last = 0;
  for (int n = 1; n < 64; ++n) {
    const int level = std::clamp(levels[ZMVP::VUX_scan[n]], -kMaxLevel, kMaxLevel);
    if (level == 0) continue;
    // The run counts the zeros skipped since the last coded level: levels at scan positions 1 and
    // 4 get runs 0 and 2. Trailing zeros are left to the end of block.
    PutCoefficient(w, n - last - 1, level);
    last = n;
  }
  PutCode(w, ZMVP::VUX_endofblock);
}

void VuxPutDelta(VuxBitWriter& w, int delta) {
  delta = std::clamp(delta, -kMaxDelta, kMaxDelta);
  if (delta == 0) {
    w.Put(0, 1);
  } else if (delta > 0) {
    // After the leading 1 comes a sign bit, then four bits: 5 is written as 100100 and -3 as
    // 111101.
    w.Put(0x20 | uint32_t(delta - 1), 6);
  } else {
    w.Put(0x30 | uint32_t(delta + 16), 6);
  }
}

VuxBlockLevels VuxQuantiseBlock(const uint8_t* samples, int stride, int quality) {
  VuxBlockLevels levels{};
  // Position row x 8 + column holds horizontal frequency `row` and vertical frequency `column`.
  for (int u = 0; u < kVuxBlock; ++u) {
    for (int v = 0; v < kVuxBlock; ++v) {
      double sum = 0;
      for (int y = 0; y < kVuxBlock; ++y) {
        for (int x = 0; x < kVuxBlock; ++x) sum += (samples[y * stride + x] - 128.0) * Basis(u, x) * Basis(v, y);
      }
      const int p = u * kVuxBlock + v;
      if (p == 0) {
        // The orthonormal DC is 8 times the mean: a flat block of 138 sums to 80, which gives
        // level 10.
        levels[0] = std::clamp(int(std::lround(sum / 8.0)), -128, 127);
      } else if (quality > 0) {
        // A quality of 0 or less leaves the AC levels at zero, which also keeps a zero step out of
        // the division.
        const double step = quality * ZMVP::VUX_quantmatrix[p] / 8.0;
        levels[size_t(p)] = std::clamp(int(std::lround(sum / step)), -kMaxLevel, kMaxLevel);
      }
    }
  }
  return levels;
}

std::vector<uint8_t> WriteVuxIntraFrame(const VuxPicture& picture, int quality) {
  return WriteFrame(picture, quality, nullptr);
}

std::vector<uint8_t> WriteVuxPredictedFrame(const VuxPicture& picture, int quality,
                                            const std::vector<VuxMacroblockPlan>& plans) {
  return WriteFrame(picture, quality, &plans);
}

// At 25 frames per second this is 40 x 65535 = 2621400.
int32_t VuxPeriod(double framesPerSecond) { return int32_t(std::lround(1000.0 / framesPerSecond * 65535.0)); }

ChunkDesc VuxFrameChunk(VuxFrameKind kind, const VuxChunkHead& head, const std::vector<uint8_t>& bitstream) {
  ByteWriter w;
  w.LE(uint32_t(0)).LE(head.period).LE(head.width).LE(head.height);
  // The quality comes from `head`, so the caller must pass the one the bitstream was quantised
  // with.
  w.U8(0).U8(uint8_t(head.quality)).Fill(2);
  w.Bytes(bitstream);
  switch (kind) {
    case VuxFrameKind::kKey:
      return {Vp6ChunkTag("VUXk"), w.Take()};
    case VuxFrameKind::kReference:
      return {Vp6ChunkTag("VUXm"), w.Take()};
    case VuxFrameKind::kDisposable:
      break;
  }
  return {Vp6ChunkTag("VUXe"), w.Take()};
}

}  // namespace tools
