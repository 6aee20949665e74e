// The labelled allocation API next to the C library's malloc/free: small blocks (pools) and
// large blocks (core memory manager), single pairs and batches of live blocks.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/alloc.h"

namespace {

// The allocation API always zero-fills: calloc is its like-for-like partner, malloc the floor.
void* ZnkAlloc(size_t n) { return ZNK_alloc("bench", n, ZNK_ALLOC_STD); }
void ZnkFree(void* p) { ZNK_free(p); }
void* CAlloc(size_t n) { return std::calloc(1, n); }
void* CMalloc(size_t n) { return std::malloc(n); }
void CFree(void* p) { std::free(p); }

template <void* (*Alloc)(size_t), void (*Free)(void*)>
void BM_Pair(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    void* p = Alloc(size);
    benchmark::DoNotOptimize(p);
    Free(p);
  }
}

// 256 blocks of mixed sizes around the given one alive at once, freed in a scattered order.
template <void* (*Alloc)(size_t), void (*Free)(void*)>
void BM_Batch(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  std::vector<void*> live(256);
  for (auto _ : state) {
    for (size_t i = 0; i < live.size(); ++i) live[i] = Alloc(size / 2 + (i * 37) % size);
    for (size_t i = 0; i < live.size(); ++i) Free(live[(i * 101) % live.size()]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(live.size()));
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(24)->Arg(200)->Arg(4096)->Arg(65536); }

BENCHMARK_TEMPLATE(BM_Pair, ZnkAlloc, ZnkFree)->Name("pair/ZNK_alloc")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Pair, CAlloc, CFree)->Name("pair/calloc")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Pair, CMalloc, CFree)->Name("pair/malloc")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Batch, ZnkAlloc, ZnkFree)->Name("batch/ZNK_alloc")->Arg(24)->Arg(200)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Batch, CAlloc, CFree)->Name("batch/calloc")->Arg(24)->Arg(200)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Batch, CMalloc, CFree)->Name("batch/malloc")->Arg(24)->Arg(200)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
