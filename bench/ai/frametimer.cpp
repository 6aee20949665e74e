#include "frametimer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

extern char** environ;

namespace aibench {
namespace {

using Clock = std::chrono::steady_clock;

// A moment at which the trace had `lines` whole lines.
struct Sample {
  Clock::time_point at;
  int lines;
};

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// The child, its standard output and error in `log`; its id, or -1 when it cannot start.
pid_t StartChild(std::vector<std::string> args, const std::filesystem::path& log) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  return err == 0 ? pid : -1;
}

// Newlines among the bytes added to the trace since the last call.
int NewLines(int traceFd) {
  char buffer[65536];
  int lines = 0;
  for (ssize_t got; (got = read(traceFd, buffer, sizeof buffer)) > 0;)
    lines += int(std::count(buffer, buffer + got, '\n'));
  return lines;
}

// Throws away the change events that woke the watcher.
void DrainEvents(int watchFd) {
  alignas(inotify_event) char buffer[4096];
  while (read(watchFd, buffer, sizeof buffer) > 0) {
  }
}

std::string LastLineOf(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

FrameTimes TimesFrom(const std::vector<Sample>& samples) {
  FrameTimes t;
  if (samples.empty()) return t;
  t.framesRun = samples.back().lines;
  t.framesTimed = samples.back().lines - samples.front().lines;
  if (t.framesTimed <= 0) return t;
  for (size_t i = 1; i < samples.size(); ++i) {
    const int frames = samples[i].lines - samples[i - 1].lines;
    const std::chrono::duration<double, std::milli> span = samples[i].at - samples[i - 1].at;
    t.worstMs = std::max(t.worstMs, span.count() / frames);
    if (frames > 1) t.framesReadTogether += frames;
  }
  const std::chrono::duration<double, std::milli> all = samples.back().at - samples.front().at;
  t.meanMs = all.count() / t.framesTimed;
  return t;
}

}  // namespace

FrameTimes TimeFramesOfRun(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& trace, const std::filesystem::path& log, int limitSeconds) {
  FrameTimes failed;
  // The trace exists before the program opens it, so that it can be watched from the start;
  // the program empties it in place.
  if (!std::ofstream(trace, std::ios::trunc)) {
    failed.error = "cannot create " + trace.string();
    return failed;
  }
  Descriptor watch{inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
  Descriptor reader{open(trace.c_str(), O_RDONLY | O_CLOEXEC)};
  if (watch.fd < 0 || reader.fd < 0 || inotify_add_watch(watch.fd, trace.c_str(), IN_MODIFY) < 0) {
    failed.error = "cannot watch " + trace.string();
    return failed;
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"--state-trace", trace.string()});
  const pid_t child = StartChild(argv, log);
  if (child < 0) {
    failed.error = "cannot start " + program;
    return failed;
  }
  std::vector<Sample> samples;
  int lines = 0, status = 0;
  const Clock::time_point cutOff = Clock::now() + std::chrono::seconds(limitSeconds);
  for (;;) {
    pollfd wake{watch.fd, POLLIN, 0};
    if (poll(&wake, 1, 100) > 0) {
      DrainEvents(watch.fd);
      const Clock::time_point now = Clock::now();
      if (const int added = NewLines(reader.fd); added > 0) samples.push_back({now, lines += added});
    }
    // Lines read after the program ended are counted, never timed: their moment is lost.
    if (waitpid(child, &status, WNOHANG) == child) break;
    if (Clock::now() > cutOff) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      failed.error = program + " did not end within " + std::to_string(limitSeconds) + " s";
      return failed;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failed.error = "the run failed: " + LastLineOf(log);
    return failed;
  }
  FrameTimes t = TimesFrom(samples);
  t.framesRun = lines + NewLines(reader.fd);
  if (t.framesTimed <= 0) t.error = "the run wrote too few trace lines to time a frame";
  return t;
}

}  // namespace aibench
