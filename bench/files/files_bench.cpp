// Whole-file loads through the asynchronous layer (queued file system, disc read thread,
// drive worker) next to a plain host read of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/asyncfile.h"
#include "corelib/filesys.h"
#include "corelib/thread.h"
#include "platform/dvd/dvd_host.h"

namespace {

namespace fs = std::filesystem;

// The size is rounded up to a multiple of 32, as std::aligned_alloc wants: 100 becomes 128. The
// file system and the host read both allocate here, so neither side gains from a cheaper
// allocator.
void* BenchAlloc(const char*, size_t size, uint32_t) { return std::aligned_alloc(32, (size + 31) & ~size_t(31)); }
void BenchFree(void* p) { std::free(p); }

// A disc root with one file of each size, made once.
const fs::path& DiscRoot() {
  static const fs::path root = [] {
    char tmpl[] = "/tmp/files_bench_XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    // These sizes in KiB must include each Arg registered at the end of the file, because Name()
    // builds the file name from the argument. A new size has to be added in both places.
    for (int kb : {64, 1024, 8192}) {
      std::vector<char> bytes(size_t(kb) * 1024);
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
      std::ofstream(dir / ("file" + std::to_string(kb) + ".bin"), std::ios::binary)
          .write(bytes.data(), std::streamsize(bytes.size()));
    }
    THREAD_init();  // this thread waits as the main thread does
    DVDInit();
    DVDHostSetDiscRoot(dir.c_str());
    // Installed before FILESYS_init so that buffers come from BenchAlloc and can be given to
    // BenchFree.
    FILESYS_setmemcallbacks(BenchAlloc, BenchFree);
    FILESYS_init(0, 1500, 0);
    ASYNCFILE_init(8, 0);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(DiscRoot(), ec);
    });
    return dir;
  }();
  return root;
}

std::string Name(int kb) { return "file" + std::to_string(kb) + ".bin"; }

void BM_AsyncFileLoad(benchmark::State& state) {
  // Called only for its setup; the name passed to the loader is relative to the disc root set
  // there.
  DiscRoot();
  const std::string name = Name(int(state.range(0)));
  for (auto _ : state) {
    const int id = ASYNCFILE_load(name.c_str(), 0);
    int size = 0;
    void* buffer = nullptr;
    // There is no polling between load and release, so any wait for the data falls inside this
    // call. A result of 1 hands over the buffer, which the benchmark then frees itself.
    if (ASYNCFILE_release(id, &size, &buffer) != 1) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(buffer);
    BenchFree(buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 1024);
}

void BM_HostRead(benchmark::State& state) {
  const fs::path path = DiscRoot() / Name(int(state.range(0)));
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    // The size is found inside the timed loop, and the buffer allocated there too, since a
    // whole-file load must do both.
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    void* buffer = BenchAlloc("host", size_t(size), 0);
    if (std::fread(buffer, 1, size_t(size), f) != size_t(size)) state.SkipWithError("read failed");
    std::fclose(f);
    benchmark::DoNotOptimize(buffer);
    BenchFree(buffer);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 1024);
}

// Real time is needed here: the reading happens on other threads, whose work the CPU time of this
// thread would miss. The host read uses the same clock so the two rates can be compared.
BENCHMARK(BM_AsyncFileLoad)->Arg(64)->Arg(1024)->Arg(8192)->UseRealTime();
BENCHMARK(BM_HostRead)->Arg(64)->Arg(1024)->Arg(8192)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
