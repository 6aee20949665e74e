// The processor's cost of the world normal pass: 2,000 Texture1 primitives of one model drawn
// through block 003 per frame, state building and submission into the graphics call log,
// without rasterising. Items are primitives.

#include <benchmark/benchmark.h>

#include "bench/world_model/worldbench.h"
#include "platform/gx/gx_host.h"

namespace {

constexpr int kPrimitives = 2000;

QelGL::Model* LoadModel() { return worldbench::LoadModel(kPrimitives, 1.0f, "bench_world_blocks"); }

using worldbench::kIdentity;

void BM_Texture1ThroughBlock003(benchmark::State& state) {
  QelGL::Model* model = LoadModel();
  GXHostSetCallLog(true);
  for (auto _ : state) {
    GXHostClearCallLog();
    model->Draw(kIdentity, 0);
  }
  benchmark::DoNotOptimize(GXHostCallLog().size());
  GXHostSetCallLog(false);
  GXHostClearCallLog();
  state.SetItemsProcessed(state.iterations() * kPrimitives);
}
BENCHMARK(BM_Texture1ThroughBlock003)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
