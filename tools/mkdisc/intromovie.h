#pragma once
// A level's intro movie from its description (data/sample_disc/movies/<name>.txt): the VP6 movie
// with its sound, its subtitle strings (".loc") and its subtitle script (".stf", US English).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mkdisc {

struct MovieFile {
  std::string path;  // relative to the disc root
  std::vector<uint8_t> bytes;
};

// The movie "data/shared/movies/<name>.vp6" and its two subtitle files; false with a message on
// stderr (file and line) when the description is malformed.
bool BuildMovie(const std::filesystem::path& description, std::vector<MovieFile>& out);

}  // namespace mkdisc
