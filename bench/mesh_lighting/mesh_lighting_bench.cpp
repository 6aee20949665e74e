// The mesh members' one processor-heavy loop: the irradiance of every vertex of a lit draw,
// evaluated from its normal bytes and written to the write-gather port as one colour word per
// vertex. Beside it, a plain copy of the same output size: what writing the colours alone costs.
// Items are vertices.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "gfxlib/materials/meshlighting.h"
#include "platform/gx/gx.h"

namespace {

std::vector<int8_t> UnitNormals(size_t count) {
  std::mt19937 random(49);
  std::normal_distribution<float> gauss;
  std::vector<int8_t> bytes;
  for (size_t i = 0; i < count; ++i) {
    float n[3] = {gauss(random), gauss(random), gauss(random)};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) + 1e-6f;
    for (float c : n) bytes.push_back(int8_t(c / length * 64.0f));
  }
  return bytes;
}

QelGLMaterials::IrradianceInputs Inputs() {
  float block[40];
  for (int i = 0; i < 40; ++i) block[i] = 0.05f * float(i % 7) - 0.1f;
  const float model[16] = {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  return QelGLMaterials::IrradianceInputsOf(block, model);
}

void BM_IrradianceLoop(benchmark::State& state) {
  const auto count = uint32_t(state.range(0));
  const std::vector<int8_t> normals = UnitNormals(count);
  const QelGLMaterials::IrradianceInputs in = Inputs();
  alignas(32) static uint8_t out[4 * 65536];
  for (auto _ : state) {
    GXRedirectWriteGatherPipe(out, 4 * count);
    QelGLMaterials::WriteIrradianceColours(in, normals.data(), count, count);
    GXRestoreWriteGatherPipe();
    benchmark::DoNotOptimize(out[4 * count - 1]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.SetBytesProcessed(int64_t(state.iterations()) * count * 4);
}
BENCHMARK(BM_IrradianceLoop)->Arg(256)->Arg(4096)->Arg(65536);

void BM_MemcpyOfTheSameOutput(benchmark::State& state) {
  const auto count = uint32_t(state.range(0));
  std::vector<uint8_t> colours(4 * size_t(count), 0x7F);
  alignas(32) static uint8_t out[4 * 65536];
  for (auto _ : state) {
    std::memcpy(out, colours.data(), colours.size());
    benchmark::DoNotOptimize(out[colours.size() - 1]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.SetBytesProcessed(int64_t(state.iterations()) * count * 4);
}
BENCHMARK(BM_MemcpyOfTheSameOutput)->Arg(256)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
