/*
 * Runs the game program as a child process and turns the file of frame times it leaves into a mean
 * and a worst frame. TimeFramesOfRun starts the child, polls until it ends or the time limit
 * passes, checks how it ended and only then parses the file. Each failure along the way comes back
 * as text in the result's error field, so the caller checks that before it uses the numbers.
 */
#include "frametimer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace aibench {
namespace {

using Clock = std::chrono::steady_clock;

// The child, its standard output and error in `log`; its id, or -1 when it cannot start.
pid_t StartChild(std::vector<std::string> args, const std::filesystem::path& log) {
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which is taken by value so that they stay
  // writable and alive until posix_spawn returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The child carries these actions out in order: descriptor 1 has to be the log before 2 is made
  // a duplicate of it. Sharing one open file, the two streams also share one write position and do
  // not overwrite each other.
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return err == 0 ? pid : -1;
}

// The child's status once it ends; false when it was stopped at the cut-off instead.
bool WaitForChild(pid_t child, Clock::time_point cutOff, int& status) {
  // With WNOHANG, waitpid returns 0 while the child still runs.
  while (waitpid(child, &status, WNOHANG) != child) {
    if (Clock::now() > cutOff) {
      kill(child, SIGKILL);
      // The killed child is still waited for, so that it does not remain as a zombie.
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string LastLineOf(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// The mean and the worst of the lines "frame milliseconds"; an error for a line that is neither.
FrameTimes TimesFrom(const std::filesystem::path& file) {
  FrameTimes t;
  std::ifstream in(file);
  double total = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    long frame = 0;
    double ms = 0;
    // Text after the two numbers is ignored, but an empty line counts as an error. Times of 10, 20
    // and 30 ms give a mean of 20 and a worst of 30.
    if (!(fields >> frame >> ms)) {
      t.error = "the frame times hold a line that is no frame's time: " + line;
      return t;
    }
    ++t.frames;
    total += ms;
    t.worstMs = std::max(t.worstMs, ms);
  }
  if (t.frames == 0) {
    t.error = "the run timed no frame";
    return t;
  }
  t.meanMs = total / t.frames;
  return t;
}

}  // namespace

FrameTimes TimeFramesOfRun(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& times, const std::filesystem::path& log, int limitSeconds) {
  FrameTimes failed;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--frame-times", times.string()});
  const pid_t child = StartChild(argv, log);
  if (child < 0) {
    failed.error = "cannot start " + program;
    return failed;
  }
  int status = 0;
  if (!WaitForChild(child, Clock::now() + std::chrono::seconds(limitSeconds), status)) {
    failed.error = program + " did not end within " + std::to_string(limitSeconds) + " s";
    return failed;
  }
  // A child ended by a signal has no exit code, so WIFEXITED is asked before WEXITSTATUS.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failed.error = "the run failed: " + LastLineOf(log);
    return failed;
  }
  return TimesFrom(times);
}

}  // namespace aibench
