// Tiling a 512 x 512 32-bit image, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfxlib/shape.h"

namespace {

constexpr int kSide = 512;
constexpr size_t kPixelBytes = size_t(kSide) * kSide * 4;

// Source and destination images with their pixel data 32-byte aligned.
struct Images {
  // The 64 spare bytes cover up to 31 skipped for alignment plus the 16 ahead of the pixels. Both
  // vectors must stay declared before the pointers, whose initializers call Place on them.
  std::vector<uint8_t> src = std::vector<uint8_t>(kPixelBytes + 64);
  std::vector<uint8_t> dest = std::vector<uint8_t>(kPixelBytes + 64);
  SHAPE* from = Place(src);
  SHAPE* to = Place(dest);

  static SHAPE* Place(std::vector<uint8_t>& bytes) {
    // Stops where the address plus 16 is a multiple of 32: a buffer at 0x1000 gives a shape at
    // 0x1010 and pixels at 0x1020.
    uint8_t* at = bytes.data();
    while ((reinterpret_cast<uintptr_t>(at) + 16) % 32) ++at;
    return SHAPE_createat(reinterpret_cast<SHAPE*>(at), kSide, kSide, 32, 0, 0, 0, 0);
  }
  Images() {
    for (size_t i = 0; i < kPixelBytes; ++i) SHAPE_data(from)[i] = uint8_t(i * 13);
  }
};

void BM_ShapeSwizzle32(benchmark::State& state) {
  Images images;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SHAPE_swizzleat(images.to, images.from));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}
BENCHMARK(BM_ShapeSwizzle32);

void BM_MemcpyReference(benchmark::State& state) {
  Images images;
  for (auto _ : state) {
    std::memcpy(SHAPE_data(images.to), SHAPE_data(images.from), kPixelBytes);
    // Makes the compiler treat the copied pixels as read, so it cannot drop the repeated copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}
BENCHMARK(BM_MemcpyReference);

}  // namespace

BENCHMARK_MAIN();
