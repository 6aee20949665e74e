// The Layer III filter bank per granule and channel: the hybrid stage (long and short blocks) with
// frequency inversion and the polyphase synthesis, reported as a multiple of real time at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "audiolib/layer3base.h"
#include "audiolib/vemu.h"

namespace {

// One set of synthetic lines is built before timing starts, and each iteration sends it through
// grouping, the hybrid stage, frequency inversion, regrouping by slot and 32-band synthesis on a
// single decoder. A granule of 576 samples at 44100 Hz lasts about 13.06 ms, and the counter
// divides that much audio per iteration by the elapsed time.
constexpr double kGranuleSeconds = 576.0 / 44100.0;

class BenchDecoder : public Snd::CMpegLayer3Base {
 public:
  BenchDecoder() {
    // The allocation hooks go in before Open, so that an allocation it makes through them already
    // reaches malloc.
    VEMUSetNew([](int bytes) { return std::malloc(size_t(bytes)); });
    VEMUSetDelete([](void* p) { std::free(p); });
    static const uint8_t s_hdr[] = {0xFF, 0xFB, 0x90, 0x40};
    Open(s_hdr, sizeof s_hdr);
  }
};

std::vector<float> Lines() {
  std::vector<float> v(Snd::GRANULE_LINES);
  uint32_t seed = 9;
  for (size_t i = 0; i < v.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = float(int(seed >> 20) - 2048) / float(1 + i / 16);  // falling off with frequency
  }
  return v;
}

void RunGranule(BenchDecoder& d, const std::vector<float>& lines, float* pcm) {
  float grouped[Snd::GRANULE_LINES];
  float slots[Snd::GRANULE_LINES];
  Snd::ReorderForVectoring(lines.data(), grouped);
  // Hybrid works in place on the copy, so the caller's lines stay the same for the next iteration.
  d.Hybrid(0, 0, grouped);
  Snd::FrequencyInversionX4(grouped);
  Snd::ReorderForFPolySynth(grouped, slots);
  for (int t = 0; t < Snd::SUBBAND_SLOTS; ++t) d.PolySynth(0, pcm + 32 * t, slots + 32 * t);
}

void BM_HybridAndSynthesis(benchmark::State& state) {
  BenchDecoder d;
  if (state.range(0) == Snd::BLOCKTYPE_SHORT) {
    d.mGranuleInfo[0][0].windowSwitchingFlag = 1;
    d.mGranuleInfo[0][0].blockType = Snd::BLOCKTYPE_SHORT;
  }
  const std::vector<float> lines = Lines();
  float pcm[Snd::GRANULE_LINES];
  for (auto _ : state) {
    RunGranule(d, lines, pcm);
    benchmark::DoNotOptimize(pcm);
  }
  state.SetItemsProcessed(state.iterations() * Snd::GRANULE_LINES);
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * kGranuleSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HybridAndSynthesis)->Arg(0)->Arg(Snd::BLOCKTYPE_SHORT)->ArgName("blockType");

}  // namespace

BENCHMARK_MAIN();
