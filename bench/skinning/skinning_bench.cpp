// Skinning matrices for all 21 slots of a primitive, beside a plain loop of 4 x 4 float products
// doing the same arithmetic into memory. The routine's stream goes into a buffer (the redirected
// write-gather port), so neither measures the processor's decoding of the loads.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "gfxlib/skinning.h"
#include "platform/gx/gx.h"

namespace {

constexpr int kSlots = kMaxSkinSlots;
constexpr uint32_t kPaletteMatrices = 40;
constexpr uint32_t kStreamBytes = kSlots * (5 + 12 * 4);

uint32_t WeightBits(float weight, uint32_t index) { return (std::bit_cast<uint32_t>(weight) & ~0xFFu) | index; }

struct Scene {
  std::vector<MATRIX4> palette = std::vector<MATRIX4>(kPaletteMatrices);
  std::vector<SkinWeightRecord> records = std::vector<SkinWeightRecord>(kSlots);
  std::vector<MATRIX4> normals = std::vector<MATRIX4>(kSlots);
  std::vector<uint8_t> stream = std::vector<uint8_t>(kStreamBytes);
  MATRIX4 modelView{};

  Scene() {
    for (uint32_t i = 0; i < kPaletteMatrices; ++i)
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) palette[i].m[r][c] = float(i) + float(r * 4 + c) * 0.125f;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) modelView.m[r][c] = r == c ? 1.0f : float(r + c) * 0.01f;
    for (int s = 0; s < kSlots; ++s) {
      records[size_t(s)].weight[0] = WeightBits(0.5f, uint32_t(s));
      records[size_t(s)].weight[1] = WeightBits(0.25f, uint32_t(s + 1));
      records[size_t(s)].weight[2] = WeightBits(0.25f, uint32_t(s + 2));
    }
  }
};

void BM_SkinPosMatricesOut(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    GXRedirectWriteGatherPipe(scene.stream.data(), kStreamBytes);
    SkinPosMatricesOut(scene.records.data(), kSlots, scene.palette.data(), kPaletteMatrices, &scene.modelView,
                       scene.normals.data());
    GXRestoreWriteGatherPipe();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));  // calls per second
}
BENCHMARK(BM_SkinPosMatricesOut);

// The same blends and products, the weights taken as floats and the results stored plainly.
void BM_PlainMatrixProductReference(benchmark::State& state) {
  Scene scene;
  std::vector<float> positions(size_t(kSlots) * 12);
  for (auto _ : state) {
    for (int s = 0; s < kSlots; ++s) {
      const SkinWeightRecord& record = scene.records[size_t(s)];
      float w[3];
      const MATRIX4* m[3];
      for (int k = 0; k < 3; ++k) {
        const uint32_t bits = record.weight[k];
        w[k] = std::bit_cast<float>(bits);
        m[k] = &scene.palette[bits & 0xFF];
      }
      float b[4][4];
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) b[r][c] = w[0] * m[0]->m[r][c] + w[1] * m[1]->m[r][c] + w[2] * m[2]->m[r][c];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) scene.normals[size_t(s)].m[r][c] = b[r][c];
      float* out = &positions[size_t(s) * 12];
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c) {
          float sum = 0.0f;
          for (int r = 0; r < 4; ++r) sum += b[r][c] * scene.modelView.m[r][k];
          out[k * 4 + c] = sum;
        }
    }
    benchmark::DoNotOptimize(positions.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PlainMatrixProductReference);

}  // namespace

BENCHMARK_MAIN();
