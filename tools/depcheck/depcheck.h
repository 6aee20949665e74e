#pragma once
// The dependency check of the source tree (what tools/depcheck runs and its tests call): the
// modules' includes against docs/dependencies.md, their CMake targets and their local headers.

#include <filesystem>
#include <string>
#include <vector>

namespace depcheck {

struct Options {
  // An upward edge's reason must name a function or type: a name in backticks that is no module.
  bool namedReasons = false;
};

struct Result {
  std::vector<std::string> findings;  // one line each; none when the tree is as listed
  std::string summary;                // what was checked, for a clean run
};

// Checks the tree at `root` (its src/, tests/, docs/dependencies.md and cmake/qrv.cmake).
Result Check(const std::filesystem::path& root, const Options& options);

}  // namespace depcheck
