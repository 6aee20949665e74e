// Decoding speed of the archive's LZSS and of Tolvex, in bytes of output per second, next to
// memcpy of the same output size as the reference line.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "corelib/tolvex.h"
#include "loading/rezdecompress.h"
#include "writers/rezarchive.h"
#include "writers/tolvex.h"

namespace {

constexpr size_t kSize = 1 << 20;

// Level-data-like bytes: repeated records with a few varying fields and some noise.
const std::vector<uint8_t>& Sample() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kSize);
    uint32_t x = 12345;
    for (size_t i = 0; i < kSize; ++i) {
      x = x * 1103515245u + 12345u;
      const size_t field = i % 64;
      d[i] = field < 40 ? uint8_t("compartment_wall_segment_0123456789abcdef"[field])
                        : uint8_t(field < 56 ? i / 64 : x >> 24);
    }
    return d;
  }();
  return data;
}

void BM_Memcpy(benchmark::State& state) {
  const auto& src = Sample();
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    std::memcpy(out.data(), src.data(), kSize);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_DecodeLZSS(benchmark::State& state) {
  const std::vector<uint8_t> packed = tools::EncodeRezLZSS(Sample());
  std::vector<uint8_t> out(kSize);
  const size_t chunk = 65536;  // as the archive reads it
  for (auto _ : state) {
    for (size_t at = 0; at < packed.size(); at += chunk) {
      const size_t n = std::min(chunk, packed.size() - at);
      DLZSS(out.data(), packed.data() + at, at == 0 ? uint32_t(kSize) : 0, uint32_t(n));
    }
    DLZSS(nullptr, nullptr, 0, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
  state.counters["ratio"] = double(packed.size()) / double(kSize);
}

void BM_DecodeTolvex(benchmark::State& state) {
  const std::vector<uint8_t> packed = tools::EncodeTolvex(Sample());
  std::vector<uint8_t> out(kSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(REF_decode(out.data(), out.size(), packed.data(), packed.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
  state.counters["ratio"] = double(packed.size()) / double(kSize);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_DecodeLZSS);
BENCHMARK(BM_DecodeTolvex);

}  // namespace

BENCHMARK_MAIN();
