// The game program on the sample disc, run as it is shipped (every core drawing): start-up is the
// wall time of a one-frame run; a drawn frame is the difference between a 600-frame run and a
// one-frame run, divided by the 599 frames between them. The front end's input script moves the
// run into the sample level, as scripts/run does. Start-up also reports the run's peak memory and
// the processor time it took (a fairer figure than wall time on a busy machine); with
// QRV_REFERENCE_PROGRAM set to another build of the program, that one's start-up runs beside it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kGameDisc = std::string(QRV_BENCH_DIR) + "/disc";
const std::string kGamePersist = std::string(QRV_BENCH_DIR) + "/persistent.bin";

// What a run used: its peak resident memory and its processor time (user and system).
struct ChildUsage {
  double peakMiB = 0;
  double cpuMs = 0;
};

// Runs the program with its arguments, its output discarded; false when it cannot start or fails.
// What it used goes to *used when asked.
bool RunGameChild(std::vector<std::string> args, ChildUsage* used = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (err != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  if (used) {
    used->peakMiB = double(usage.ru_maxrss) / 1024.0;
    used->cpuMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
                  (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool GameDiscBuilt() {
  static const bool built =
      RunGameChild({QRV_DISC_BUILDER, std::string(QRV_SOURCE_DIR) + "/data/sample_disc", kGameDisc});
  return built;
}

// Seconds of wall time of one run of `frames` frames; negative when the run fails.
double GameRunSeconds(int frames, const char* program = QRV_GAME_PROGRAM, ChildUsage* used = nullptr) {
  std::remove(kGamePersist.c_str());
  const auto start = std::chrono::steady_clock::now();
  const bool ok =
      RunGameChild({program, "--disc", kGameDisc, "--persist", kGamePersist, "--input",
                    std::string(QRV_SOURCE_DIR) + "/data/input/frontend.txt", "--frames", std::to_string(frames)},
                   used);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return ok ? took.count() : -1.0;
}

void RunStartUp(benchmark::State& state, const char* program) {
  if (!GameDiscBuilt()) {
    state.SkipWithError("the sample disc could not be built");
    return;
  }
  ChildUsage used;
  double cpuMs = 0;
  for (auto _ : state) {
    const double s = GameRunSeconds(1, program, &used);
    if (s < 0) {
      state.SkipWithError("the game program failed");
      return;
    }
    state.SetIterationTime(s);
    cpuMs += used.cpuMs;
  }
  state.counters["peak_MiB"] = used.peakMiB;
  state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

void BM_GameStartUpOneFrame(benchmark::State& state) { RunStartUp(state, QRV_GAME_PROGRAM); }
BENCHMARK(BM_GameStartUpOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReferenceStartUpOneFrame(benchmark::State& state) {
  const char* reference = std::getenv("QRV_REFERENCE_PROGRAM");
  if (!reference || !*reference) {
    state.SkipWithError("QRV_REFERENCE_PROGRAM names no program to compare with");
    return;
  }
  RunStartUp(state, reference);
}
BENCHMARK(BM_ReferenceStartUpOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GameDrawnFrame(benchmark::State& state) {
  if (!GameDiscBuilt()) {
    state.SkipWithError("the sample disc could not be built");
    return;
  }
  for (auto _ : state) {
    const double one = GameRunSeconds(1), many = GameRunSeconds(600);
    if (one < 0 || many < 0) {
      state.SkipWithError("the game program failed");
      return;
    }
    state.SetIterationTime((many - one) / 599.0);
  }
}
BENCHMARK(BM_GameDrawnFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
