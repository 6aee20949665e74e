// A frame of the sample level played headless by the optimised game program, with the level's
// own soldier and with twenty: the mean and the worst frame of a 600-frame run, beside the
// console's frame budget. Each case authors its own disc from a copy of the sample disc's
// sources, started straight in the level; the twenty-soldier case adds copies of the level's
// soldier records to that copy first. The player stands where the level starts him, so what
// the frames spend beyond the one-soldier case is what the soldiers cost. Every frame is drawn
// by the host's software rasteriser, as in any headless run, and that drawing is in both cases.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "frametimer.h"
#include "levelvariant.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One frame of the console's 59.94 Hz display.
constexpr double kFrameBudgetMs = 16.68;
constexpr int kRunFrames = 600;
constexpr int kRunLimitSeconds = 600;
constexpr const char* kLevel = "1_1";

const fs::path kAiBenchRoot = fs::temp_directory_path() / ("ai_bench_" + std::to_string(getpid()));

// Runs the disc builder on `sources` into `disc`, its output discarded; false when it fails.
bool AuthorDisc(const fs::path& sources, const fs::path& disc, const fs::path& log) {
  std::string builder = QRV_DISC_BUILDER, from = sources.string(), to = disc.string();
  char* argv[] = {builder.data(), from.data(), to.data(), nullptr};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, argv[0], &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  return err == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The disc's level table names the level as where the game starts, so a run plays it at once.
bool StartInTheLevel(const fs::path& sources) {
  const fs::path table = sources / "disc" / "data" / "game.xml";
  std::ifstream in(table, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  const size_t at = text.find("StartLevel=\"");
  if (at == std::string::npos) return false;
  const size_t from = at + 12, end = text.find('"', from);
  if (end == std::string::npos) return false;
  text.replace(from, end - from, kLevel);
  return bool(std::ofstream(table, std::ios::binary | std::ios::trunc) << text);
}

struct PreparedDisc {
  fs::path root;
  aibench::LevelVariant level;
  std::string error;
};

// A disc whose level holds at least `soldiers` soldiers, in a folder of its own.
PreparedDisc PrepareDisc(int soldiers) {
  PreparedDisc p;
  p.root = kAiBenchRoot / ("soldiers_" + std::to_string(soldiers));
  const fs::path sources = p.root / "sources";
  std::error_code ec;
  fs::remove_all(p.root, ec);
  fs::create_directories(p.root, ec);
  fs::copy(fs::path(QRV_SOURCE_DIR) / "data" / "sample_disc", sources, fs::copy_options::recursive, ec);
  if (ec) {
    p.error = "the sample disc's sources cannot be copied: " + ec.message();
    return p;
  }
  if (!StartInTheLevel(sources)) {
    p.error = "the level table names no start level";
    return p;
  }
  p.level = aibench::WriteLevelWithSoldiers(sources / "levels" / kLevel, soldiers);
  if (!p.level.error.empty()) {
    p.error = p.level.error;
    return p;
  }
  if (!AuthorDisc(sources, p.root / "disc", p.root / "mkdisc.txt"))
    p.error = "the disc cannot be authored (see " + (p.root / "mkdisc.txt").string() + ")";
  return p;
}

// What each case measured, for the summary after the table.
struct CaseResult {
  int soldiersFound = 0;
  int soldiersNow = 0;
  aibench::FrameTimes times;
};
std::map<int, CaseResult> g_aiBenchResults;

void BM_SampleLevelFrame(benchmark::State& state) {
  const int wanted = int(state.range(0));
  const PreparedDisc disc = PrepareDisc(wanted);
  if (!disc.error.empty()) {
    state.SkipWithError(disc.error.c_str());
    return;
  }
  CaseResult& result = g_aiBenchResults[wanted];
  result.soldiersFound = disc.level.soldiersFound;
  result.soldiersNow = disc.level.soldiersNow;
  for (auto _ : state) {
    const fs::path persist = disc.root / "persistent.bin";
    fs::remove(persist);
    result.times = aibench::TimeFramesOfRun(QRV_GAME_PROGRAM,
                                            {"--disc", (disc.root / "disc").string(), "--persist", persist.string(),
                                             "--frames", std::to_string(kRunFrames)},
                                            disc.root / "frame_times.txt", disc.root / "run.txt", kRunLimitSeconds);
    if (!result.times.error.empty()) {
      state.SkipWithError(result.times.error.c_str());
      return;
    }
    state.SetIterationTime(result.times.meanMs / 1000.0);
  }
  state.counters["soldiers"] = result.soldiersNow;
  state.counters["worst_ms"] = result.times.worstMs;
  state.counters["budget_ms"] = kFrameBudgetMs;
  state.counters["frames"] = result.times.frames;
}
BENCHMARK(BM_SampleLevelFrame)
    ->ArgName("soldiers")
    ->Arg(1)
    ->Arg(20)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void PrintSummary() {
  std::printf("\nLevel %s headless, %d frames a run; the console's frame budget is %.2f ms.\n", kLevel, kRunFrames,
              kFrameBudgetMs);
  for (const auto& [wanted, r] : g_aiBenchResults) {
    if (r.soldiersFound == 0)
      std::printf("  the level has no soldier record yet: the case of %d runs the level as it is\n", wanted);
    else if (wanted == 1 && r.soldiersFound != 1)
      std::printf("  the level has %d soldier records: the case of 1 runs them all\n", r.soldiersFound);
    if (!r.times.error.empty() || r.times.frames == 0) continue;
    std::printf("  %2d soldier%s: mean %6.2f ms (%5.1f%% of the budget), worst %6.2f ms (%5.1f%%), over %d frames\n",
                r.soldiersNow, r.soldiersNow == 1 ? " " : "s", r.times.meanMs, 100.0 * r.times.meanMs / kFrameBudgetMs,
                r.times.worstMs, 100.0 * r.times.worstMs / kFrameBudgetMs, r.times.frames);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  std::error_code ec;
  fs::remove_all(kAiBenchRoot, ec);
  return 0;
}
