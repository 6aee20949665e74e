#pragma once
// The cost of each frame of a headless run of the game program, as the program itself measures
// it: with --frame-times it writes the wall time of every frame of play as the frame ends.
// Headless runs step their frames as fast as they can, so that time is what the frame cost.
// Loading comes before the level's first frame and is not counted.

#include <filesystem>
#include <string>
#include <vector>

namespace aibench {

struct FrameTimes {
  int frames = 0;  // frames of play timed
  double meanMs = 0;
  double worstMs = 0;
  std::string error;  // why the run gave no times; empty when it did
};

// Runs `program` with `args` and "--frame-times `times`" and reads its frames' times. The
// program's output goes to `log`. A run that does not end within `limitSeconds` is stopped.
FrameTimes TimeFramesOfRun(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& times, const std::filesystem::path& log, int limitSeconds);

}  // namespace aibench
