// Asynchronous bank load from a disc file into audio RAM, in MB/s, beside a plain host read of
// the same file plus a memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "audiolib/sndbankload.h"
#include "audiolib/sndsys.h"
#include "corelib/filesys.h"
#include "platform/ax/ax_host.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "writers/sndbank.h"

namespace {

namespace fs = std::filesystem;

// std::aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128.
// Only the requested bytes are cleared, not the rounding.
void* FsAlloc(const char*, size_t size, uint32_t) {
  void* p = std::aligned_alloc(32, (size + 31) & ~size_t(31));
  if (p) std::memset(p, 0, size);
  return p;
}
void FsFree(void* p) { std::free(p); }

// A bank of 16 PCM patches of one second each (about 1 MB of samples), written once.
const fs::path& BankFile() {
  // Both benchmarks come through here, so the file and the libraries are set up once, whichever
  // runs first. The allocation callbacks go in before FILESYS_init, and the voices and heap before
  // Snd::System::Init.
  static const fs::path path = [] {
    const fs::path root = fs::temp_directory_path() / "bank_load_bench";
    fs::create_directories(root);
    tools::BankWriter bw(16);
    for (int i = 0; i < 16; ++i) {
      tools::BankSample s;
      s.samples.resize(32000);
      // Each patch is a ramp of its own slope that wraps at 16 bits: with i = 1, k = 16384 gives
      // 32768, stored as -32768.
      for (size_t k = 0; k < s.samples.size(); ++k) s.samples[k] = int16_t(k * (i + 1));
      bw.AddSamplePatch(i, s);
    }
    const std::vector<uint8_t> image = bw.Finish();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything reads the file.
    std::ofstream(root / "bench.abk", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    DVDInit();
    FILESYS_setmemcallbacks(FsAlloc, FsFree);
    FILESYS_init(0, 0, 0);
    DVDHostSetDiscRoot(root.c_str());
    static std::vector<uint8_t> heap(512 * 1024);
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    Snd::System::Init(0x90400);
    return root / "bench.abk";
  }();
  return path;
}

void BM_AsyncBankLoad(benchmark::State& state) {
  const fs::path& file = BankFile();
  // Far smaller than the 16 * 32000 * 2 = 1,024,000 bytes of samples, so they cannot all be in
  // this buffer at once.
  std::vector<uint8_t> mem(4 * 0x6000 + SNDBANK_ASYNCOVERHEAD);
  // Static because the callback below captures nothing and can reach only static storage. It is
  // resized again only after the previous bank has been removed.
  static std::vector<uint8_t> header;
  int64_t ticks = 0;
  for (auto _ : state) {
    const int b = SNDBANK_asyncload("bench.abk", 0, mem.data(), int(mem.size()), [](int size) {
      header.resize(size_t(size));
      return static_cast<void*>(header.data());
    });
    // The load is driven from this loop: servicing the library and running audio frames move it
    // along. Zero means still pending; any other value ends the loop, and only 1 counts as
    // success.
    while (SNDBANK_asyncdone() == 0) {
      SNDSYS_service();
      AXHostRunFrames(2);
      ++ticks;
    }
    if (SNDBANK_asyncdone() != 1) state.SkipWithError("the load failed");
    // Removed in each iteration so that banks do not pile up from one load to the next.
    SNDbankremove(b);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(file)));
  // Driver ticks a load waited for: each costs two audio frames of hand-offs.
  state.counters["ticks"] = benchmark::Counter(double(ticks), benchmark::Counter::kAvgIterations);
}
// Wall-clock time, because the CPU time of this thread would leave out time spent waiting.
BENCHMARK(BM_AsyncBankLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostReadAndCopy(benchmark::State& state) {
  const fs::path& file = BankFile();
  const size_t size = fs::file_size(file);
  // Allocated outside the loop, so the timing holds only the open, read, close and copy.
  std::vector<uint8_t> bytes(size), copy(size);
  for (auto _ : state) {
    FILE* f = std::fopen(file.c_str(), "rb");
    const size_t got = std::fread(bytes.data(), 1, size, f);
    std::fclose(f);
    std::memcpy(copy.data(), bytes.data(), got);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_HostReadAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
