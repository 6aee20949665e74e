// CRC-32 throughput of the core library's CalcMem next to zlib's crc32 over the same 1 MiB
// buffer. Both report bytes per second; the last line prints CalcMem's speed as a ratio of zlib's.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "corelib/crc32.h"

namespace {

// The seed is fixed, so each run hashes the same bytes. The top byte of the generator is used
// because its low bits repeat quickly: the lowest byte has a period of only 256.
const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v(1u << 20);
    uint32_t x = 0x1234567u;
    for (auto& b : v) b = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
    return v;
  }();
  return data;
}

void BM_CalcMem(benchmark::State& state) {
  const auto& buf = Buffer();
  // The final 0 is the starting CRC, matching the 0L given to zlib; the results are comparable
  // only while both start alike.
  for (auto _ : state) benchmark::DoNotOptimize(Qel::CRC32::CalcMem(buf.data(), uint32_t(buf.size()), 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}
BENCHMARK(BM_CalcMem);

void BM_ZlibCrc32(benchmark::State& state) {
  const auto& buf = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(crc32(0L, buf.data(), uInt(buf.size())));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}
BENCHMARK(BM_ZlibCrc32);

// Best of several timed passes, for the ratio line.
template <class F>
double BestSeconds(F&& f) {
  // A start value far above any real pass, so the first pass replaces it. Keeping the minimum of
  // 50 drops passes slowed by other work on the machine.
  double best = 1e9;
  for (int pass = 0; pass < 50; ++pass) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    if (dt.count() < best) best = dt.count();
  }
  return best;
}

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the check and the ratio line can follow the
// benchmarks.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const auto& buf = Buffer();
  // A speed ratio means nothing if the results differ, so a mismatch ends the program with exit
  // code 1 before the ratio is timed.
  if (Qel::CRC32::CalcMem(buf.data(), uint32_t(buf.size()), 0) != crc32(0L, buf.data(), uInt(buf.size()))) {
    std::printf("MISMATCH: CalcMem and zlib disagree\n");
    return 1;
  }
  const double ours = BestSeconds([&] { return Qel::CRC32::CalcMem(buf.data(), uint32_t(buf.size()), 0); });
  const double zlib = BestSeconds([&] { return crc32(0L, buf.data(), uInt(buf.size())); });
  // Speed is the inverse of time, hence zlib's seconds over ours: 0.5 ms for CalcMem against 1 ms
  // for zlib prints 2.00.
  std::printf("CalcMem %.0f MB/s, zlib %.0f MB/s, ratio CalcMem/zlib = %.2f\n", buf.size() / ours / 1e6,
              buf.size() / zlib / 1e6, zlib / ours);
  return 0;
}
