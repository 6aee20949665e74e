#pragma once
// The cost of each frame of a headless run of the game program, seen from outside it: the
// program writes its state trace one flushed line at the end of every frame of play, and the
// moment each line lands in the file is the moment its frame ended. Headless runs step their
// frames as fast as they can, so the time between two lines is what the later frame cost.
// Loading comes before the first line and is not counted.

#include <filesystem>
#include <string>
#include <vector>

namespace aibench {

struct FrameTimes {
  int framesRun = 0;    // trace lines written
  int framesTimed = 0;  // all but the first, whose start is not seen
  double meanMs = 0;
  double worstMs = 0;
  // Frames whose lines were read in one go (the watcher was late): they share the time between
  // the reads equally, so the worst frame is at least the one given.
  int framesReadTogether = 0;
  std::string error;  // why the run gave no times; empty when it did
};

// Runs `program` with `args` and "--state-trace `trace`" and times its frames. The program's
// output goes to `log`. A run that does not end within `limitSeconds` is stopped.
FrameTimes TimeFramesOfRun(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& trace, const std::filesystem::path& log, int limitSeconds);

}  // namespace aibench
