// One software-mixer slice of 160 frames with 12 voices, each looping a 16-bit sample through
// the resampler and the low-pass with an effect send, reported against the 5 ms a slice lasts
// (budget_pct: the share of those 5 ms that rendering it takes). Then the resampler's throughput
// in output frames per second next to libsamplerate's linear converter at the same step.
#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"

namespace {

constexpr int kVoices = 12;
constexpr int kSampleFrames = 8000;
constexpr double kStep = 1.37;

std::vector<uint8_t> SampleBytes() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < kSampleFrames; ++i) {
    const auto v = uint16_t(int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * i / 32000.0))));
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  }
  return bytes;
}

std::vector<float> SampleFloats(int frames) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[size_t(i)] = float(8000 * std::sin(2 * std::numbers::pi * 440 * i / 32000.0));
  return v;
}

void BM_MixerSlice12Voices(benchmark::State& state) {
  std::vector<uint8_t> heap(512 * 1024);
  SNDMEMI_init(heap.data(), int(heap.size()));
  const MIXCONFIG mc{32000, nullptr, kVoices, 2, 0};
  if (MIX_create(&mc) < 0) {
    state.SkipWithError("no mixer");
    return;
  }
  // The effect bus's input, as an installed bus effect would provide it.
  std::vector<float> wet(MIX_SLICEFRAMES);
  SNDMIXSTATE& mix = MIXI_state();
  mix.pwetbuf[0] = wet.data();
  mix.wetbusactive[0] = 1;
  const std::vector<uint8_t> sample = SampleBytes();
  for (int v = 0; v < kVoices; ++v) {
    MIX_playinit(v, 7, 1, sample.data(), sample.data(), nullptr, 1, kSampleFrames, 100, kSampleFrames - 1, nullptr,
                 nullptr, 3, 0);
    MIX_setpitch(v, 0x8000u + uint32_t(v) * 0x1800u);
    MIX_setlowpass(v, 0.6f);
    SNDMIX_setdrygain(v, 0, 0.05f);
    SNDMIX_setdrygain(v, 1, 0.07f);
    SNDMIX_setwetgain(v, 0, 0.03f);
    MIX_play(v);
  }
  std::vector<int32_t> left(MIX_SLICEFRAMES), right(MIX_SLICEFRAMES);
  int32_t* outs[2] = {right.data(), left.data()};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memset(wet.data(), 0, wet.size() * sizeof(float));
    MIX_audioslice(outs, MIX_SLICEFRAMES);
    benchmark::DoNotOptimize(left.data());
  }
  // Per cent of the 5 ms of audio a slice holds that rendering it takes.
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  state.counters["budget_pct"] = 100.0 * spent.count() / (double(state.iterations()) * 0.005);
  MIX_destroy();
}

constexpr int kOutFrames = 32000;

void BM_ResamplerLinear(benchmark::State& state) {
  const std::vector<float> input = SampleFloats(int(kOutFrames * kStep) + 1024);
  std::vector<float> a(4 * MIX_SLICEFRAMES + 8), b(4 * MIX_SLICEFRAMES + 8);
  for (auto _ : state) {
    SRCSTATE src;
    SFILTER_createSOURCE(&src);
    SFILTER_initSOURCE(&src, input.data());
    RSFSTATE rs;
    SFILTER_rsfinit(&rs, 0, 0);
    SFILTER_rsfsetpitch(&rs, uint32_t(std::lround(kStep * 65536)));
    SFILTER_connect(&src.node, &rs.node, 1, 1);
    for (int done = 0; done < kOutFrames; done += MIX_SLICEFRAMES) {
      rs.node.filterfn(&rs.node, MIX_SLICEFRAMES, a.data(), b.data(), 0);
      benchmark::DoNotOptimize(b.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kOutFrames);
}

void BM_LibsamplerateLinear(benchmark::State& state) {
  const std::vector<float> input = SampleFloats(int(kOutFrames * kStep) + 1024);
  std::vector<float> out(MIX_SLICEFRAMES);
  int error = 0;
  SRC_STATE* conv = src_new(SRC_LINEAR, 1, &error);
  if (!conv) {
    state.SkipWithError("no converter");
    return;
  }
  for (auto _ : state) {
    src_reset(conv);
    SRC_DATA d{};
    d.src_ratio = 1.0 / kStep;
    d.data_in = input.data();
    d.input_frames = long(input.size());
    int done = 0;
    while (done < kOutFrames) {
      d.data_out = out.data();
      d.output_frames = MIX_SLICEFRAMES;
      if (src_process(conv, &d) != 0 || d.output_frames_gen == 0) break;
      done += int(d.output_frames_gen);
      d.data_in += d.input_frames_used;
      d.input_frames -= d.input_frames_used;
      benchmark::DoNotOptimize(out.data());
    }
  }
  src_delete(conv);
  state.SetItemsProcessed(int64_t(state.iterations()) * kOutFrames);
}

BENCHMARK(BM_MixerSlice12Voices);
BENCHMARK(BM_ResamplerLinear);
BENCHMARK(BM_LibsamplerateLinear);

}  // namespace

BENCHMARK_MAIN();
