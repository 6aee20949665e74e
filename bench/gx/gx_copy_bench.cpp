// Copies out of the 640 x 448 frame buffer as a frame makes them: the full-size colour copy that
// clears the frame (how the world frame starts), the half-size filtered copy a bloom or a
// reflection takes, the half-size depth copy, and the display copy with its vertical filter and
// its conversion to the display's YUV layout. Each single-threaded and over the machine's threads.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"

namespace {

constexpr u16 kCopyW = 640;
constexpr u16 kCopyH = 448;
// The display's usual deflicker filter, in 64ths.
constexpr u8 kCopyVfilter[7] = {0, 0, 21, 22, 21, 0, 0};

void CopySetUp(const benchmark::State& state) {
  static std::vector<u8> fifo(0x40000);
  GXInit(fifo.data(), static_cast<u32>(fifo.size()));
  GXHostSetThreads(state.range(0) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) : 1);
  GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, kCopyVfilter);
  GXSetCopyClear({40, 60, 110, 255}, 0xFFFFFF);
}

void CopyCounters(benchmark::State& state) {
  state.counters["MPix/s"] =
      benchmark::Counter(static_cast<double>(kCopyW) * kCopyH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// The second argument: 0 the full-size colour copy with the clear, 1 the half-size colour copy,
// 2 the half-size depth copy.
void BM_CopyTex(benchmark::State& state) {
  CopySetUp(state);
  static const u32 kFormats[] = {GX_TF_RGBA8, GX_TF_RGBA8, GX_TF_Z24X8};
  const bool half = state.range(1) != 0;
  const bool clear = state.range(1) == 0;
  const u32 format = kFormats[state.range(1)];
  GXSetTexCopySrc(0, 0, kCopyW, kCopyH);
  GXSetTexCopyDst(half ? kCopyW / 2 : kCopyW, half ? kCopyH / 2 : kCopyH, format, half ? GX_TRUE : GX_FALSE);
  std::vector<u8> dest(GXGetTexBufferSize(kCopyW, kCopyH, format, GX_FALSE, 0));
  for (auto _ : state) {
    GXCopyTex(dest.data(), clear ? GX_TRUE : GX_FALSE);
    GXDrawDone();
  }
  CopyCounters(state);
}
BENCHMARK(BM_CopyTex)
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->ArgNames({"single", "kind"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_CopyDisp(benchmark::State& state) {
  CopySetUp(state);
  GXSetDispCopySrc(0, 0, kCopyW, kCopyH);
  GXSetDispCopyDst(kCopyW, kCopyH);
  GXSetDispCopyYScale(1.0f);
  std::vector<u8> dest(static_cast<size_t>(kCopyW) * kCopyH * 2);
  for (auto _ : state) {
    GXCopyDisp(dest.data(), GX_TRUE);
    GXDrawDone();
  }
  CopyCounters(state);
}
BENCHMARK(BM_CopyDisp)->ArgsProduct({{1, 0}})->ArgNames({"single"})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
