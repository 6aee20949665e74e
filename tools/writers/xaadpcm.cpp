/*
 * Turns 16-bit samples into XA ADPCM by exhaustive search: the input is cut into 28-sample blocks,
 * and each is coded with the allowed filter and shift pairs, keeping the pair with the least
 * squared error. Prediction works from decoded values, not from the input, so a block's rounding
 * error carries into later samples and blocks must be encoded in playing order. Raw blocks skip
 * the search but still replace the history and extend the decoded samples.
 */
#include "writers/xaadpcm.h"

#include <algorithm>
#include <cmath>

namespace tools {

namespace {

constexpr float kFilter0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
constexpr float kFilter1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};

// The player's step: residual, then the previous sample's term, then the one before it, fused.
float Predict(float residual, float s1, float s2, int filter) {
  return std::fma(s2, kFilter1[filter], std::fma(s1, kFilter0[filter], residual));
}

float Residual(int shift, int nibble) {
  if (shift > 12) return 0.0f;
  // Nibbles 8 to 15 stand for -8 to -1, so nibble 13 at shift 8 gives -3 * 16 = -48. Shifts above
  // 12 have returned by now, as the shift count here would be negative.
  return float((nibble < 8 ? nibble : nibble - 16) * (1 << (12 - shift)));
}

struct BlockChoice {
  uint8_t nibbles[XA_BLOCK_SAMPLES];
  float decoded[XA_BLOCK_SAMPLES];
  double error;
};

BlockChoice TryBlock(const int16_t* in, float s1, float s2, int filter, int shift) {
  BlockChoice c{};
  const double step = shift > 12 ? 0.0 : double(1 << (12 - shift));
  for (size_t i = 0; i < XA_BLOCK_SAMPLES; ++i) {
    const float prediction = Predict(0.0f, s1, s2, filter);
    int nibble = 0;
    if (step > 0.0) {
      const long q = std::lround((double(in[i]) - double(prediction)) / step);
      // Clamping before the mask makes a residual that is too large saturate instead of wrapping:
      // 9 becomes 7, while -3 is stored as 13.
      nibble = int(std::clamp(q, -8L, 7L)) & 15;
    }
    const float v = Predict(Residual(shift, nibble), s1, s2, filter);
    c.nibbles[i] = uint8_t(nibble);
    c.decoded[i] = v;
    const double d = double(v) - double(in[i]);
    c.error += d * d;
    s2 = s1;
    s1 = v;
  }
  return c;
}

void PutBE16(std::vector<uint8_t>& out, int16_t v) {
  out.push_back(uint8_t(uint16_t(v) >> 8));
  out.push_back(uint8_t(v));
}

}  // namespace

void XaEncoder::EncodeAdpcmBlock(const int16_t* in, const XaEncodeOptions& options, std::vector<uint8_t>& out) {
  BlockChoice best{};
  // A negative error marks that nothing has been tried yet. The strict comparison below keeps the
  // earliest pair on a tie, so the lower filter wins, then the lower shift.
  best.error = -1.0;
  int bestHeader = 0;
  const int firstFilter = options.onlyFilter >= 0 ? options.onlyFilter : 0;
  const int lastFilter = options.onlyFilter >= 0 ? options.onlyFilter : 3;
  for (int f = firstFilter; f <= lastFilter; ++f) {
    for (int s = std::max(options.minShift, 0); s <= std::min(options.maxShift, 15); ++s) {
      const BlockChoice c = TryBlock(in, m_s1, m_s2, f, s);
      if (best.error < 0.0 || c.error < best.error) {
        best = c;
        bestHeader = f << 4 | s;
      }
    }
  }
  out.push_back(uint8_t(bestHeader));
  for (size_t i = 0; i < XA_BLOCK_SAMPLES; i += 2) out.push_back(uint8_t(best.nibbles[i] << 4 | best.nibbles[i + 1]));
  m_decoded.insert(m_decoded.end(), best.decoded, best.decoded + XA_BLOCK_SAMPLES);
  m_s1 = best.decoded[XA_BLOCK_SAMPLES - 1];
  m_s2 = best.decoded[XA_BLOCK_SAMPLES - 2];
}

// The header carries the block's last two samples, so the history runs on unbroken.
void XaEncoder::EncodeRawBlock(const int16_t* in, std::vector<uint8_t>& out) {
  out.push_back(0xEE);
  PutBE16(out, in[XA_BLOCK_SAMPLES - 1]);
  PutBE16(out, in[XA_BLOCK_SAMPLES - 2]);
  for (size_t i = 0; i < XA_BLOCK_SAMPLES; ++i) {
    PutBE16(out, in[i]);
    m_decoded.push_back(float(in[i]));
  }
  m_s1 = float(in[XA_BLOCK_SAMPLES - 1]);
  m_s2 = float(in[XA_BLOCK_SAMPLES - 2]);
}

std::vector<uint8_t> XaEncoder::Encode(std::span<const int16_t> samples, const XaEncodeOptions& options) {
  std::vector<uint8_t> out;
  for (size_t at = 0, k = 0; at < samples.size(); at += XA_BLOCK_SAMPLES, ++k) {
    int16_t block[XA_BLOCK_SAMPLES] = {};
    // With 30 samples, the second block copies 2 and keeps 26 zeros.
    std::copy_n(samples.begin() + long(at), std::min(XA_BLOCK_SAMPLES, samples.size() - at), block);
    if (k < options.rawBlocks.size() && options.rawBlocks[k]) {
      EncodeRawBlock(block, out);
    } else {
      EncodeAdpcmBlock(block, options, out);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeXaAdpcm(std::span<const int16_t> samples, const XaEncodeOptions& options) {
  XaEncoder e;
  return e.Encode(samples, options);
}

std::vector<uint8_t> XaAdpcmSixteenByteBlocks(std::span<const uint8_t> run) {
  std::vector<uint8_t> out;
  // Steps by the ADPCM block size, so the run must hold no raw blocks; a tail shorter than 15
  // bytes is dropped.
  for (size_t at = 0; at + XA_BLOCK_BYTES <= run.size(); at += XA_BLOCK_BYTES) {
    out.push_back(run[at]);
    out.push_back(0);
    for (size_t i = 1; i < XA_BLOCK_BYTES; ++i) out.push_back(uint8_t(run[at + i] << 4 | run[at + i] >> 4));
  }
  return out;
}

}  // namespace tools
