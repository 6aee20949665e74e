// Loading and linking a 1 MB model file (5,000 symbols, 20,000 relocations) next to a memcpy of
// the same bytes. The loader swaps and patches in place, so each pass copies the file as written
// first: the difference between the two lines is the loader's own work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "writers/modelfile.h"

namespace {

constexpr int kDefined = 4000;
constexpr int kPooled = 1000;
constexpr int kRelocations = 20000;
constexpr size_t kFileBytes = 1 << 20;

// Static memory lies below 4 GiB, where the loader's words can point.
alignas(32) uint8_t g_image[2 * kFileBytes];
int g_engineVariables[kPooled];

void* HeapAllocate(uint32_t size, const char*) { return std::calloc(1, size); }
void HeapFree(void* memory, uint32_t) { std::free(memory); }

const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> file = [] {
    QelGLInternal::QelGLMalloc = HeapAllocate;
    QelGLInternal::QelGLFree = HeapFree;
    tools::ModelFileDesc desc;
    std::vector<std::string> pooled;
    for (int i = 0; i < kPooled; ++i) pooled.push_back("Engine::Variable" + std::to_string(i));
    for (int i = 0; i < kPooled; ++i) {
      // The pool keeps its own copy of each name.
      QelGL::DynamicLoader::RegisterVar(pooled[size_t(i)].c_str(), &g_engineVariables[i]);
      desc.symbols.push_back({pooled[size_t(i)]});
    }
    // Symbols, names and relocations take about 340 KB; the data fills the file to about 1 MB.
    const uint32_t dataBytes = 690 * 1024;
    desc.sections = {{".data", std::vector<uint8_t>(dataBytes, 0)}};
    for (int i = 0; i < kDefined; ++i)
      desc.symbols.push_back({"object" + std::to_string(i), i % 10 ? "" : "QelGL::Bench", 0, uint32_t(i * 16), 16});
    uint32_t x = 12345;
    for (int i = 0; i < kRelocations; ++i) {
      x = x * 1664525u + 1013904223u;
      desc.relocations.push_back({0, uint32_t(i) * 4, int(x % uint32_t(desc.symbols.size())), 2});
    }
    return tools::WriteModelFile(desc);
  }();
  return file;
}

void BM_LoadAndLink(benchmark::State& state) {
  const auto& file = File();
  for (auto _ : state) {
    std::memcpy(g_image, file.data(), file.size());
    QelGL::DynamicLoader loader(g_image, uint32_t(file.size()), nullptr);
    benchmark::DoNotOptimize(loader.IsValid());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_LoadAndLink);

void BM_Memcpy(benchmark::State& state) {
  const auto& file = File();
  for (auto _ : state) {
    std::memcpy(g_image, file.data(), file.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_Memcpy);

}  // namespace

int main(int argc, char** argv) {
  const auto& file = File();
  std::memcpy(g_image, file.data(), file.size());
  {
    QelGL::DynamicLoader check(g_image, uint32_t(file.size()), nullptr);
    if (!check.IsValid() || check.GetCount() != kDefined + kPooled + 1) {
      std::printf("the bench file did not load\n");
      return 1;
    }
  }
  std::printf("model file: %zu bytes, %d symbols, %d relocations\n", file.size(), kDefined + kPooled, kRelocations);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
