// A 4-block file created, written sector by sector and closed on a card, next to the same
// 32 KiB written to a plain host file (with and without flushing it to the disk). A card keeps
// every change in its host file before the call returns, so each of its calls costs a whole
// image written, flushed and renamed; the card held only in memory shows the layer's own cost.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/card/card.h"
#include "platform/card/card_host.h"

namespace {

namespace fs = std::filesystem;

constexpr u32 kBlocks = 4;
alignas(32) u8 s_workArea[CARD_WORKAREA_SIZE];
alignas(32) u8 s_data[kBlocks][CARD_SECTOR_SIZE];

const fs::path& Folder() {
  static const fs::path dir = [] {
    char tmpl[] = "/tmp/card_bench_XXXXXX";
    fs::path made = mkdtemp(tmpl);
    for (u32 i = 0; i < kBlocks; ++i) std::memset(s_data[i], int(i + 1), CARD_SECTOR_SIZE);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return made;
  }();
  return dir;
}

bool MountCard(bool hostFile) {
  if (hostFile) {
    const fs::path path = Folder() / "card.img";
    fs::remove(path);
    if (!CARDHostInsertFile(0, path.c_str())) return false;
  } else {
    const std::vector<u8> image = [] {
      CARDHostInsertFile(0, (Folder() / "template.img").c_str());
      return CARDHostImage(0);
    }();
    CARDHostInsertImage(0, image.data(), image.size());
  }
  return CARDMount(0, s_workArea, nullptr) == CARD_RESULT_READY;
}

void BM_CardCreateWriteClose(benchmark::State& state) {
  if (!MountCard(state.range(0) != 0)) {
    state.SkipWithError("no card");
    return;
  }
  for (auto _ : state) {
    CARDFileInfo file;
    if (CARDCreate(0, "bench", kBlocks * CARD_SECTOR_SIZE, &file) != CARD_RESULT_READY) {
      state.SkipWithError("create failed");
      break;
    }
    for (u32 i = 0; i < kBlocks; ++i) CARDWrite(&file, s_data[i], CARD_SECTOR_SIZE, s32(i * CARD_SECTOR_SIZE));
    CARDClose(&file);
    state.PauseTiming();
    CARDDelete(0, "bench");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(s64(state.iterations()) * kBlocks * CARD_SECTOR_SIZE);
  CARDHostReset();
}
BENCHMARK(BM_CardCreateWriteClose)->ArgName("hostfile")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_PlainFileWrite(benchmark::State& state) {
  const std::string path = (Folder() / "plain.bin").string();
  const bool sync = state.range(0) != 0;
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (u32 i = 0; i < kBlocks; ++i) {
      if (write(fd, s_data[i], CARD_SECTOR_SIZE) != ssize_t(CARD_SECTOR_SIZE)) state.SkipWithError("write failed");
    }
    if (sync) fsync(fd);
    close(fd);
  }
  state.SetBytesProcessed(s64(state.iterations()) * kBlocks * CARD_SECTOR_SIZE);
}
BENCHMARK(BM_PlainFileWrite)->ArgName("fsync")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
