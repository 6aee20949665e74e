// DSP-ADPCM encoder: closed-loop, frame by frame, over a fixed set of predictor pairs.

#include "writers/dspadpcm.h"

#include <cmath>

namespace tools {
namespace {

// Second-order predictors from silence and hold through the low-frequency extrapolator to a
// high-frequency pair, 2,048 = 1.0.
constexpr int16_t kCoefs[16] = {0,    0,     2048, 0,     4096, -2048, 3960,  -1950,
                                3600, -1800, 2900, -1600, 1600, -1400, -1500, -600};

int16_t Clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// The last two decoded samples, yn1 the newer. EncodeFrame takes this by value, so every trial of
// a frame starts from the same state.
struct History {
  int16_t yn1 = 0;
  int16_t yn2 = 0;
};

int16_t Decode(History& h, int pair, int scale, int nibble) {
  // The shift by 11 undoes the 2,048 scale: pair 2 with yn1 = 100 and yn2 = 90 gives (409,600 -
  // 184,320) >> 11 = 110, a straight-line continuation.
  const int64_t predicted = (int64_t(h.yn1) * kCoefs[2 * pair] + int64_t(h.yn2) * kCoefs[2 * pair + 1]) >> 11;
  const int16_t s = Clamp16(predicted + int64_t(nibble) * (1 << scale));
  h.yn2 = h.yn1;
  h.yn1 = s;
  return s;
}

// Rounds to the nearest step, then limits to a signed four-bit value. At scale 4 a residual of 40
// is 2.5 steps and gives 3; 200 rounds to 13 and is cut to 7.
int Quantise(int64_t residual, int scale) {
  const long n = std::lround(double(residual) / double(1 << scale));
  return n < -8 ? -8 : n > 7 ? 7 : int(n);
}

// Must match the prediction in Decode exactly, or the nibble would correct a different value from
// the one decoding starts with.
int64_t Predict(const History& h, int pair) {
  return (int64_t(h.yn1) * kCoefs[2 * pair] + int64_t(h.yn2) * kCoefs[2 * pair + 1]) >> 11;
}

// Encodes up to 14 samples with one pair and scale; returns the squared error. Samples past
// `count` are padding: their nibbles are 0 and they count for nothing.
int64_t EncodeFrame(const int16_t* x, size_t count, History h, int pair, int scale, uint8_t* out, int16_t* decoded) {
  int64_t error = 0;
  for (size_t i = 0; i < DSPADPCM_FRAME_SAMPLES; ++i) {
    const int nibble = i < count ? Quantise(int64_t(x[i]) - Predict(h, pair), scale) : 0;
    const int16_t s = Decode(h, pair, scale, nibble);
    if (i < count) {
      error += (int64_t(s) - x[i]) * (int64_t(s) - x[i]);
      if (decoded) decoded[i] = s;
    }
    // Even samples take the high half, odd ones the low: sample 5 lands in the low half of out[3].
    // The OR relies on these bytes being zero beforehand.
    if (out) out[1 + i / 2] |= uint8_t((nibble & 15) << (i % 2 ? 0 : 4));
  }
  return error;
}

}  // namespace

DspAdpcmSound EncodeDspAdpcm(const int16_t* samples, size_t count, size_t loopStart) {
  DspAdpcmSound sound;
  for (int i = 0; i < 16; ++i) sound.coefs[i] = kCoefs[i];
  const size_t frames = (count + DSPADPCM_FRAME_SAMPLES - 1) / DSPADPCM_FRAME_SAMPLES;
  sound.frames.assign(frames * DSPADPCM_FRAME_BYTES, 0);
  sound.decoded.assign(count, 0);
  History h;
  for (size_t f = 0; f < frames; ++f) {
    const size_t first = f * DSPADPCM_FRAME_SAMPLES;
    const size_t n = count - first < DSPADPCM_FRAME_SAMPLES ? count - first : DSPADPCM_FRAME_SAMPLES;
    int bestPair = 0, bestScale = 0;
    // -1 means no result yet, as an error cannot be negative. The strict comparison below keeps
    // the earliest pair and scale on a tie.
    int64_t best = -1;
    for (int pair = 0; pair < 8; ++pair) {
      for (int scale = 0; scale < 16; ++scale) {
        const int64_t e = EncodeFrame(samples + first, n, h, pair, scale, nullptr, nullptr);
        if (best < 0 || e < best) best = e, bestPair = pair, bestScale = scale;
      }
    }
    uint8_t* out = &sound.frames[f * DSPADPCM_FRAME_BYTES];
    out[0] = uint8_t(bestPair << 4 | bestScale);
    EncodeFrame(samples + first, n, h, bestPair, bestScale, out, &sound.decoded[first]);
    // The trials changed only copies of h, so the chosen frame's decoded samples are replayed here
    // for the next frame to predict from.
    for (size_t i = 0; i < n; ++i) {
      h.yn2 = h.yn1;
      h.yn1 = sound.decoded[first + i];
    }
  }
  if (frames > 0) sound.predScale = sound.frames[0];
  // An empty sound or a start past the end leaves the loop fields 0. For loopStart 30 the header
  // is byte 16, frame 2, and the history is decoded samples 29 and 28.
  if (loopStart < count) {
    sound.loopPredScale = sound.frames[loopStart / DSPADPCM_FRAME_SAMPLES * DSPADPCM_FRAME_BYTES];
    sound.loopYn1 = loopStart >= 1 ? sound.decoded[loopStart - 1] : 0;
    sound.loopYn2 = loopStart >= 2 ? sound.decoded[loopStart - 2] : 0;
  }
  return sound;
}

}  // namespace tools
