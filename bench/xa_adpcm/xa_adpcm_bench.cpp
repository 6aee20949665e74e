// XA ADPCM decoding throughput: our decoder (in requests of a mixer slice) beside libavcodec's
// decoder of the format on the same blocks, re-packed into its 16-byte layout.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audiolib/xadec.h"
#include "bench/common/referencedecoder.h"
#include "writers/xaadpcm.h"

namespace {

constexpr int kFrames = 28 * 1200;  // about a second at 32 kHz

const std::vector<uint8_t>& Run() {
  static const std::vector<uint8_t> s_run = [] {
    std::vector<int16_t> pcm(kFrames);
    uint32_t seed = 5;
    for (int i = 0; i < kFrames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      pcm[size_t(i)] = int16_t(9000 * std::sin(i * 0.02) + 5000 * std::sin(i * 0.3) + int(seed >> 22) - 512);
    }
    return tools::EncodeXaAdpcm(pcm);
  }();
  return s_run;
}

void BM_DecodeXa(benchmark::State& state) {
  const std::vector<uint8_t>& run = Run();
  std::vector<float> out(kFrames);
  for (auto _ : state) {
    Snd::CQelXABLKDecf d;
    d.Feed(run.data(), int(run.size()), kFrames);
    for (int at = 0; at < kFrames; at += 160) {
      float* p = out.data() + at;
      d.Decode(&p, 160);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DecodeXa)->Unit(benchmark::kMicrosecond);

void BM_DecodeXaLibavcodec(benchmark::State& state) {
  const std::vector<uint8_t> packed = tools::XaAdpcmSixteenByteBlocks(Run());
  qrvref::XaReferenceDecoder ref;
  if (!ref.Ok()) {
    state.SkipWithError("libavcodec has no decoder for the format");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ref.Decode(packed, nullptr));
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DecodeXaLibavcodec)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
