#pragma once
// The string-table archives of the sample disc from their text sources, one file an archive,
// under data/sample_disc/strings:
//   shared.txt   "data/shared/strings.viv": texts every single-player level reads (GlobalString);
//   <level>.txt  (named like the level, "1_1") "data/<campaign>/<level>/strings.viv": that
//                level's own texts (LocalString).
// The format is told at the head of shared.txt.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdisc {

struct StringArchive {
  std::filesystem::path path;  // relative to the disc root
  std::vector<uint8_t> bytes;
};

// Every archive described in `folder` (none when there is no such folder), in name order. False
// with a message on stderr (file and line) when a description is malformed.
bool BuildStringArchives(const std::filesystem::path& folder, std::vector<StringArchive>& out);

}  // namespace mkdisc
