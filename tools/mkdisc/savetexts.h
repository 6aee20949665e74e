#pragma once
// The save texts of the sample disc: each text source under data/sample_disc/savegame (a text
// number and its text a line) becomes a locale string file in "data/SaveGame/" with one language.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdisc {

struct SaveTextFile {
  std::filesystem::path path;  // relative to the disc root
  std::vector<uint8_t> bytes;
};

// "SaveGame.txt" and "sg_misc.txt" of `folder` (none when there is no such folder). False with a
// message on stderr (file and line) when a line is malformed.
bool BuildSaveTexts(const std::filesystem::path& folder, std::vector<SaveTextFile>& out);

}  // namespace mkdisc
