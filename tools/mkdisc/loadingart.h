#pragma once
// The sample disc's loading screens, drawn in code: a level's "loading.viv" with the four quarters
// of its start picture, and the progress bar and crash meter every load draws over them.

#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

struct LoadingFile {
  std::string path;  // relative to the disc root
  std::vector<uint8_t> bytes;
};

// The loading archive of the level whose folder is `levelFolder` ("data/1/1_1"): the quarters
// "us/loadimg1.gsh" .. "us/loadimg4.gsh".
LoadingFile LoadingArchive(const std::string& levelFolder);

// "data/loading/loadbar.gsh" and "data/loading/crashmtr.gsh".
std::vector<LoadingFile> LoadingSprites();

}  // namespace mkdisc
