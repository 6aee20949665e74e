#include "writers/vp6.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "writers/bytewriter.h"

namespace tools {

namespace {

// ---- the boolean encoder ----

// Codes each decision in the share of the current range that its probability (of a 0, out of
// 256) gives, and sends out whole bytes as the range narrows.
class BoolEncoder {
 public:
  void Put(bool bit, int probability) {
    const uint32_t split = 1 + (((m_range - 1) * uint32_t(probability)) >> 8);
    if (bit) {
      m_bottom += split;
      m_range -= split;
    } else {
      m_range = split;
    }
    while (m_range < 128) {
      m_range <<= 1;
      if (m_bottom & (1u << 31)) Carry();
      m_bottom <<= 1;
      if (--m_bitCount == 0) {
        m_out.push_back(uint8_t(m_bottom >> 24));
        m_bottom &= (1u << 24) - 1;
        m_bitCount = 8;
      }
    }
  }
  void PutLiteral(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) Put((value >> i) & 1, 128);
  }
  // 32 even decisions push every pending bit out.
  std::vector<uint8_t> Finish() {
    for (int i = 0; i < 32; ++i) Put(false, 128);
    return std::move(m_out);
  }

 private:
  void Carry() {
    for (size_t i = m_out.size(); i-- > 0;) {
      if (++m_out[i] != 0) return;
    }
  }
  uint32_t m_range = 255;
  uint32_t m_bottom = 0;
  int m_bitCount = 24;
  std::vector<uint8_t> m_out;
};

// ---- format constants ----

constexpr int kVersion = 6;  // the header's version field; the simple profile (0) goes with it
constexpr int kMaxMacroblocks = 255;
constexpr int kModelProbability = 128;  // every coefficient probability of a key frame without updates

// DC dequantisation factor by quantiser index (times 4 in the decoder).
constexpr std::array<uint8_t, 64> kDcDequant = {
    47, 47, 47, 47, 45, 43, 43, 43, 43, 43, 42, 41, 41, 40, 40, 40, 40, 35, 35, 35, 35, 33,
    33, 33, 33, 32, 32, 32, 27, 27, 26, 26, 25, 25, 24, 24, 23, 23, 19, 19, 19, 19, 18, 18,
    17, 16, 16, 16, 16, 16, 15, 11, 11, 11, 10, 10, 9,  8,  7,  5,  3,  3,  2,  2,
};

// The DC token probabilities by context (how many of the left and above blocks had a non-zero DC),
// a linear function {scale / 256, offset} of the DC model's probability, for token nodes 0-4
// (node 1, the end of a block, does not occur at the DC).
constexpr int kDcContextLinear[3][5][2] = {
    {{122, 133}, {0, 1}, {78, 171}, {139, 117}, {168, 79}},
    {{133, 51}, {0, 1}, {169, 71}, {214, 44}, {210, 38}},
    {{142, -16}, {0, 1}, {221, -30}, {246, -3}, {203, 17}},
};

int DcContextProbability(int context, int node) {
  const int* lc = kDcContextLinear[context][node];
  return std::clamp(((kModelProbability * lc[0] + 128) >> 8) + lc[1], 1, 255);
}

// Magnitudes from 5 up: a category, then its extra bits most significant first.
struct TokenCategory {
  int base;
  int bits;
  uint8_t probabilities[11];
};
constexpr TokenCategory kCategories[6] = {
    {5, 1, {159}},
    {7, 2, {165, 145}},
    {11, 3, {173, 148, 140}},
    {19, 4, {176, 155, 140, 135}},
    {35, 5, {180, 157, 141, 134, 130}},
    {67, 11, {254, 254, 243, 230, 196, 177, 153, 140, 133, 130, 129}},
};
constexpr int kMaxMagnitude = 67 + 2047;

// The DC that a block's prediction starts from when no neighbour is coded yet, per plane.
constexpr int kFirstDcPrediction[3] = {0, 128, 128};

// Decisions of the first partition before the macroblocks: scaling mode (2), the Huffman flag and
// the coefficient model updates (22 DC, the reorder flag, 28 run, 396 AC), all "no". Each costs at
// most one bit, as "no update" is the likelier answer of every update decision.
constexpr int kKeyModelDecisions = 3 + 22 + 1 + 28 + 396;
// An inter frame adds the golden-frame flag, the macroblock-type and the motion-vector model
// updates before the coefficient models.
constexpr int kInterModelDecisions = 2 + 6 + 34 + 22 + 1 + 28 + 396;

bool ValidSize(int width, int height) {
  return width > 0 && height > 0 && width % 16 == 0 && height % 16 == 0 && width / 16 <= kMaxMacroblocks &&
         height / 16 <= kMaxMacroblocks;
}

// The picture level of a block whose only coefficient is `dc` (already dequantised): the
// transform's DC gain is 1/8 per direction, with the 128 offset of intra blocks.
int LevelOfDc(int dc) { return std::clamp(128 + (dc + (dc >= 0 ? 16 : -16)) / 32, 0, 255); }

int DcStep(int quantiser) { return kDcDequant[size_t(quantiser)] * 4; }

// The quantised DC nearest to `level`.
int QuantisedDc(uint8_t level, int quantiser) {
  const int step = DcStep(quantiser);
  const int want = (int(level) - 128) * 32;
  int q = (want + (want >= 0 ? step / 2 : -step / 2)) / step;
  while (LevelOfDc(q * step) > level && LevelOfDc((q - 1) * step) >= level) --q;
  while (LevelOfDc(q * step) < level && LevelOfDc((q + 1) * step) <= level) ++q;
  return q;
}

// ---- DC prediction, as the decoder keeps it ----

struct DcNeighbour {
  bool coded = false;
  int dc = 0;
  bool nonZero = false;  // the block's coded DC (its residual) was not 0: the token context
};

// Which plane each of a macroblock's six blocks is in, and which left neighbour it shares.
constexpr int kBlockPlane[6] = {0, 0, 0, 0, 1, 2};
constexpr int kBlockLeft[6] = {0, 0, 1, 1, 2, 3};

class DcPredictor {
 public:
  explicit DcPredictor(int mbCols) : m_mbCols(mbCols), m_above(size_t(4 * mbCols + 6)) {
    std::copy(std::begin(kFirstDcPrediction), std::end(kFirstDcPrediction), m_last);
  }
  void StartRow() {
    for (DcNeighbour& n : m_left) n = {};
    m_aboveAt = {1, 2, 1, 2, 2 * m_mbCols + 3, 3 * m_mbCols + 5};
  }
  void NextMacroblock() {
    for (int b = 0; b < 4; ++b) m_aboveAt[size_t(b)] += 2;
    ++m_aboveAt[4];
    ++m_aboveAt[5];
  }
  int Context(int b) const { return Left(b).nonZero + Above(b).nonZero; }
  int Prediction(int b) const {
    const DcNeighbour& l = Left(b);
    const DcNeighbour& a = Above(b);
    if (l.coded && a.coded) return (l.dc + a.dc) / 2;
    if (l.coded) return l.dc;
    if (a.coded) return a.dc;
    return m_last[kBlockPlane[b]];
  }
  void Coded(int b, int dc, int residual) {
    const DcNeighbour n{true, dc, residual != 0};
    m_left[size_t(kBlockLeft[b])] = n;
    m_above[size_t(m_aboveAt[size_t(b)])] = n;
    m_last[kBlockPlane[b]] = dc;
  }

 private:
  const DcNeighbour& Left(int b) const { return m_left[size_t(kBlockLeft[b])]; }
  const DcNeighbour& Above(int b) const { return m_above[size_t(m_aboveAt[size_t(b)])]; }
  int m_mbCols;
  std::vector<DcNeighbour> m_above;
  std::array<DcNeighbour, 4> m_left{};
  std::array<int, 6> m_aboveAt{};
  int m_last[3];
};

// ---- tokens ----

// After the DC, the block ends: "not a coefficient", then "end of block" (code type from the DC,
// all AC probabilities being the model's).
void PutEndOfBlock(BoolEncoder& e) {
  e.Put(false, kModelProbability);
  e.Put(false, kModelProbability);
}

void PutCategory(BoolEncoder& e, int magnitude) {
  int k = 5;
  while (k > 0 && magnitude < kCategories[k].base) --k;
  const TokenCategory& c = kCategories[k];
  e.Put(k >= 2, kModelProbability);
  if (k < 2) {
    e.Put(k == 1, kModelProbability);
  } else {
    e.Put(k >= 4, kModelProbability);
    e.Put(k == 3 || k == 5, kModelProbability);
  }
  const int extra = magnitude - c.base;
  for (int i = 0; i < c.bits; ++i) e.Put((extra >> (c.bits - 1 - i)) & 1, c.probabilities[i]);
}

// One DC-only block: the residual's token, its sign, then the end of the block.
void PutDcBlock(BoolEncoder& e, int residual, int context) {
  const int magnitude = std::min(std::abs(residual), kMaxMagnitude);
  e.Put(magnitude != 0, DcContextProbability(context, 0));
  if (magnitude == 0) {
    PutEndOfBlock(e);
    return;
  }
  e.Put(magnitude > 1, DcContextProbability(context, 2));
  if (magnitude > 1) {
    e.Put(magnitude > 4, DcContextProbability(context, 3));
    if (magnitude <= 4) {
      e.Put(magnitude > 2, DcContextProbability(context, 4));
      if (magnitude > 2) e.Put(magnitude == 4, kModelProbability);
    } else {
      PutCategory(e, magnitude);
    }
  }
  e.Put(residual < 0, 128);
  PutEndOfBlock(e);
}

// Bytes of 0 decisions: the encoder's output for `decisions` decisions of at most one bit each.
std::vector<uint8_t> ZeroDecisions(int decisions) {
  BoolEncoder e;
  for (int i = 0; i < decisions; ++i) e.Put(false, 128);
  return e.Finish();
}

uint8_t BlockLevel(const std::vector<uint8_t>& plane, int blocksWide, int blocksHigh, int rowFromBottom, int col) {
  return plane[size_t((blocksHigh - 1 - rowFromBottom) * blocksWide + col)];
}

std::vector<uint8_t> CoefficientPartition(const Vp6BlockPicture& p, int quantiser) {
  const int mbCols = p.width / 16;
  const int mbRows = p.height / 16;
  BoolEncoder e;
  DcPredictor dc(mbCols);
  for (int row = 0; row < mbRows; ++row) {
    dc.StartRow();
    for (int col = 0; col < mbCols; ++col) {
      // Blocks 0 and 1 are the lower pair of the macroblock as seen (coding runs bottom-up).
      const uint8_t levels[6] = {
          BlockLevel(p.y, 2 * mbCols, 2 * mbRows, 2 * row, 2 * col),
          BlockLevel(p.y, 2 * mbCols, 2 * mbRows, 2 * row, 2 * col + 1),
          BlockLevel(p.y, 2 * mbCols, 2 * mbRows, 2 * row + 1, 2 * col),
          BlockLevel(p.y, 2 * mbCols, 2 * mbRows, 2 * row + 1, 2 * col + 1),
          BlockLevel(p.u, mbCols, mbRows, row, col),
          BlockLevel(p.v, mbCols, mbRows, row, col),
      };
      for (int b = 0; b < 6; ++b) {
        const int want = QuantisedDc(levels[b], quantiser);
        const int residual = want - dc.Prediction(b);
        PutDcBlock(e, residual, dc.Context(b));
        dc.Coded(b, want, residual);
      }
      dc.NextMacroblock();
    }
  }
  return e.Finish();
}

// Every block of every macroblock empty: a zero DC (context 0, as no block has a non-zero DC), then
// the end of the block.
std::vector<uint8_t> EmptyCoefficientPartition(int macroblocks) {
  BoolEncoder e;
  for (int i = 0; i < macroblocks * 6; ++i) PutDcBlock(e, 0, 0);
  return e.Finish();
}

}  // namespace

Vp6BlockPicture Vp6FlatPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
  Vp6BlockPicture p;
  p.width = width;
  p.height = height;
  const size_t blocks = size_t(std::max(width, 0) / 8) * size_t(std::max(height, 0) / 8);
  p.y.assign(blocks, y);
  p.u.assign(blocks / 4, u);
  p.v.assign(blocks / 4, v);
  return p;
}

int Vp6CodedLevel(uint8_t level, int quantiser) {
  quantiser = std::clamp(quantiser, 0, VP6_QUANTISER_MAX);
  return LevelOfDc(QuantisedDc(level, quantiser) * DcStep(quantiser));
}

std::vector<uint8_t> WriteVp6KeyFrame(const Vp6BlockPicture& picture, int quantiser) {
  if (!ValidSize(picture.width, picture.height)) return {};
  const size_t yBlocks = size_t(picture.width / 8) * size_t(picture.height / 8);
  if (picture.y.size() != yBlocks || picture.u.size() != yBlocks / 4 || picture.v.size() != yBlocks / 4) return {};
  quantiser = std::clamp(quantiser, 0, VP6_QUANTISER_MAX);
  const std::vector<uint8_t> first = ZeroDecisions(kKeyModelDecisions);
  const std::vector<uint8_t> second = CoefficientPartition(picture, quantiser);
  constexpr size_t kHeader = 8;
  ByteWriter w;
  w.U8(uint8_t(quantiser << 1 | 1));  // key frame, quantiser, two partitions
  w.U8(uint8_t(kVersion << 3));       // simple profile, progressive
  w.BE<uint16_t>(uint16_t(kHeader + first.size()));
  const uint8_t rows = uint8_t(picture.height / 16), cols = uint8_t(picture.width / 16);
  w.U8(rows).U8(cols).U8(rows).U8(cols);  // coded, then shown macroblocks
  w.Bytes(first).Bytes(second);
  return w.Take();
}

std::vector<uint8_t> WriteVp6RepeatFrame(int width, int height) {
  if (!ValidSize(width, height)) return {};
  const int macroblocks = (width / 16) * (height / 16);
  // Each macroblock's type, "not the previous type" and then the tree's first branches, is all 0
  // decisions too: no motion vector, from the previous frame. Their cost depends on models this
  // writer does not follow; as every decision of both partitions is 0 and a decoder reads zeros
  // past a partition's end, the first partition need not be exact and gets a byte a macroblock.
  constexpr size_t kHeader = 3;
  std::vector<uint8_t> first = ZeroDecisions(kInterModelDecisions);
  first.resize(std::min(first.size() + size_t(macroblocks), size_t(UINT16_MAX) - kHeader));
  const std::vector<uint8_t> second = EmptyCoefficientPartition(macroblocks);
  ByteWriter w;
  w.U8(uint8_t(0x80 | 1));  // inter frame, quantiser 0, two partitions
  w.BE<uint16_t>(uint16_t(kHeader + first.size()));
  w.Bytes(first).Bytes(second);
  return w.Take();
}

uint32_t Vp6ChunkTag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}

ChunkDesc Vp6HeadChunk(uint16_t width, uint16_t height, uint32_t rateNumerator, uint16_t rateDenominator) {
  ByteWriter w;
  w.Fill(4);  // bytes 8-11: not read
  w.LE<uint16_t>(width).LE<uint16_t>(height);
  w.Fill(8);  // bytes 16-23: not read
  w.LE<uint32_t>(rateNumerator).LE<uint16_t>(rateDenominator).Fill(2);
  return {Vp6ChunkTag("MVhd"), w.Take()};
}

ChunkDesc Vp6KeyFrameChunk(std::vector<uint8_t> frame) { return {Vp6ChunkTag("MV0K"), std::move(frame)}; }

ChunkDesc Vp6InterFrameChunk(std::vector<uint8_t> frame) { return {Vp6ChunkTag("MV0F"), std::move(frame)}; }

}  // namespace tools
