// Drawing one world model of 1,000 primitives of one member, each on its default pcode, through
// the render entry: the processor's side of a compartment's draw, with the graphics calls
// written to the call log and without it. Items are models drawn.

#include <benchmark/benchmark.h>

#include "bench/world_model/worldbench.h"
#include "platform/gx/gx_host.h"

namespace {

constexpr int kPrimitives = 1000;

QelGL::Model* LoadModel() { return worldbench::LoadModel(kPrimitives, 0.0f, "bench_world_model"); }

using worldbench::kIdentity;

void BM_WorldModelIntoTheCallLog(benchmark::State& state) {
  QelGL::Model* model = LoadModel();
  GXHostSetCallLog(true);
  for (auto _ : state) {
    GXHostClearCallLog();
    model->Draw(kIdentity, 0);
  }
  benchmark::DoNotOptimize(GXHostCallLog().size());
  GXHostSetCallLog(false);
  GXHostClearCallLog();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldModelIntoTheCallLog)->Unit(benchmark::kMicrosecond);

void BM_WorldModelWithoutTheLog(benchmark::State& state) {
  QelGL::Model* model = LoadModel();
  for (auto _ : state) model->Draw(kIdentity, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldModelWithoutTheLog)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
