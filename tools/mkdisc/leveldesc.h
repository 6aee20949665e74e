#pragma once
// A level folder of the sample disc from its text descriptions (one folder under
// data/sample_disc/levels, named like the level):
//   level_a.txt  the resources of "level_a.str", in stream order, then its smart objects;
//   props.txt    the property block's classes and records, and the prop tree's leaf;
//   world.txt    the streamed world of "asyncstr.rez": grid, cells and the collision shapes.
// Every file takes one item a line; '#' starts a comment. The formats are told at the head of
// each sample file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkdisc {

struct LevelFiles {
  std::vector<uint8_t> stream;   // "level_a.str"
  std::vector<uint8_t> archive;  // "asyncstr.rez"
};

// The level's two files from the descriptions in `folder`; `level` is the level's name
// ("1_1"). False with a message on stderr (file and line) when a description is malformed.
bool BuildLevel(const std::filesystem::path& folder, const std::string& level, LevelFiles& out);

}  // namespace mkdisc
