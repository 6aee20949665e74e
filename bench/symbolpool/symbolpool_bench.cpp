// Look-ups in the graphics library's symbol pool next to std::unordered_map<std::string, void*>:
// 400 engine-variable names in a pool of 512 slots (the program's size), hits and misses.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfxlib/allochooks.h"
#include "gfxlib/symbolpool.h"

namespace {

constexpr int kNames = 400;
constexpr int kSlots = 512;

std::vector<std::string> MakeNames(const char* prefix) {
  std::vector<std::string> names;
  for (int i = 0; i < kNames; ++i) names.push_back(std::string(prefix) + "::Variable" + std::to_string(i));
  return names;
}

const std::vector<std::string>& Present() {
  static const std::vector<std::string> names = MakeNames("Renderer");
  return names;
}

const std::vector<std::string>& Absent() {
  static const std::vector<std::string> names = MakeNames("Missing");
  return names;
}

void* ValueOf(int i) { return reinterpret_cast<void*>(uintptr_t(0x10000 + i)); }

// The bench has no memory manager set up: the pool's hooks go to the C heap.
void* HeapAllocate(uint32_t size, const char*) { return std::calloc(1, size); }
void HeapFree(void* memory, uint32_t) { std::free(memory); }

QelGL::SymbolPool& Pool() {
  static QelGL::SymbolPool* pool = [] {
    QelGLInternal::QelGLMalloc = HeapAllocate;
    QelGLInternal::QelGLFree = HeapFree;
    QelGL::SetSymbolPoolDefaultSize(kSlots);
    auto* p = new QelGL::SymbolPool;
    for (int i = 0; i < kNames; ++i) p->AddSymbol(Present()[i].c_str(), ValueOf(i));
    return p;
  }();
  return *pool;
}

std::unordered_map<std::string, void*>& Map() {
  static std::unordered_map<std::string, void*> map = [] {
    std::unordered_map<std::string, void*> m;
    for (int i = 0; i < kNames; ++i) m.emplace(Present()[i], ValueOf(i));
    return m;
  }();
  return map;
}

void BM_SymbolPoolHit(benchmark::State& state) {
  const auto& pool = Pool();
  for (auto _ : state) {
    for (const std::string& name : Present()) {
      bool found = false;
      benchmark::DoNotOptimize(pool.Search(name.c_str(), found));
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_SymbolPoolHit);

void BM_UnorderedMapHit(benchmark::State& state) {
  const auto& map = Map();
  for (auto _ : state) {
    // Callers hold C strings, so each look-up makes its key as the pool's callers would have to.
    for (const std::string& name : Present()) benchmark::DoNotOptimize(map.find(std::string(name.c_str())));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_UnorderedMapHit);

// A miss walks the whole table of the pool.
void BM_SymbolPoolMiss(benchmark::State& state) {
  const auto& pool = Pool();
  for (auto _ : state) {
    for (const std::string& name : Absent()) {
      bool found = false;
      benchmark::DoNotOptimize(pool.Search(name.c_str(), found));
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_SymbolPoolMiss);

void BM_UnorderedMapMiss(benchmark::State& state) {
  const auto& map = Map();
  for (auto _ : state) {
    for (const std::string& name : Absent()) benchmark::DoNotOptimize(map.find(std::string(name.c_str())));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}
BENCHMARK(BM_UnorderedMapMiss);

}  // namespace

BENCHMARK_MAIN();
