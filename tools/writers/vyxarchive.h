#pragma once
// The archive of one UI movie, "<name>.big": "<name>.vyx" (image), "<name>.const" (constant
// table) and, when given, "<name>.o" (rendering units), "<name>.gsh" (bitmaps), "<name>.asf"
// (sample bank) and "<name>.asf_lut" (sound table). The other members' bytes are taken as given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writers/bigarchive.h"

namespace tools {

struct VyxSoundEntryDef {
  int32_t soundId = 0;  // a sound character id; a stream sound is found under -id
  uint32_t sampleIndex = 0;
};

struct VyxArchiveDef {
  std::string name;  // the movie's base name
  std::vector<uint8_t> image, constants;
  std::optional<std::vector<uint8_t>> geometry, bitmaps, bank;
  std::optional<std::vector<VyxSoundEntryDef>> sounds;
};

// Word 1 the entry count, then from byte 8 the 12-byte entries {bank handle 0, sound id, sample index}.
std::vector<uint8_t> BuildVyxSoundTable(const std::vector<VyxSoundEntryDef>& sounds);

// Empty when WriteBigArchive refuses the files (see bigarchive.h).
std::vector<uint8_t> BuildVyxArchive(const VyxArchiveDef& archive, const BigArchiveOptions& options = {});

}  // namespace tools
