// MT speech decoding speed as a multiple of real time at 32 kHz, in requests of a mixer slice.
// No other decoder of the format exists to run beside it; the figure is kept for comparison over
// time. The frames are busy ones: every coefficient moves, the pitch predictor and both codes run.
#include <benchmark/benchmark.h>

#include <vector>

#include "audiolib/mtdec.h"
#include "writers/mtcodec.h"

namespace {

constexpr int kFrames = 74;  // about a second at 32 kHz
constexpr int kSamples = kFrames * MT_FRAMESAMPLES;
constexpr double kRate = 32000.0;

std::vector<uint8_t> Stream(int version, int mode) {
  tools::MtStreamHeader header;
  header.mode = mode;
  header.thresholdCode = 4;
  header.stepBaseCode = 3;
  header.stepGrowthCode = 12;
  tools::MtWriter w(version, header);
  uint32_t seed = 11;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 16) % uint32_t(n));
  };
  for (int n = 0; n < kFrames; ++n) {
    tools::MtFrameParams f;
    for (int j = 0; j < 4; ++j) f.coeffIndex[size_t(j)] = 18 + next(28);
    for (int j = 4; j < 12; ++j) f.coeffIndex[size_t(j)] = 24 + next(16);
    const bool voiced = f.coeffIndex[0] < 28;
    for (auto& s : f.subframes) {
      s.pitch = next(200);
      s.gain = next(16);
      s.amplitude = 8 + next(30);
      s.phase = next(2);
      std::vector<int> v;
      for (int k = 0; k < (mode ? 54 : 108); ++k) v.push_back(voiced ? next(11) - 5 : 2 * (next(3) - 1));
      s.symbols = tools::MtValues(v, voiced);
    }
    w.Frame(f);
  }
  return w.Finish();
}

void BM_DecodeMt(benchmark::State& state) {
  const int version = int(state.range(0));
  const int mode = int(state.range(1));
  const std::vector<uint8_t> bytes = Stream(version, mode);
  std::vector<float> out(kSamples + 160);
  for (auto _ : state) {
    Snd::CMTBLKDecf d;
    d.SetCodecVersion(version);
    const MTFSTATE whole{0, 0, 1};
    d.SetState(&whole);
    d.Feed(bytes.data(), int(bytes.size()), kSamples);
    for (int at = 0; at < kSamples; at += 160) {
      float* p = out.data() + at;
      d.Decode(&p, 160);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
  // Seconds of speech decoded per second of decoding.
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * kSamples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMt)->Args({0, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
