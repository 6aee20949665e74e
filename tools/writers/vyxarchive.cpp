/*
 * Packs a UI movie's parts into one big archive, naming each member after the movie and adding an
 * optional member only when its part is set.
 */
#include "writers/vyxarchive.h"

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> BuildVyxSoundTable(const std::vector<VyxSoundEntryDef>& sounds) {
  ByteWriter w;
  w.BE<uint32_t>(0).BE<uint32_t>(uint32_t(sounds.size()));
  for (const VyxSoundEntryDef& s : sounds) w.BE<uint32_t>(0).BE<int32_t>(s.soundId).BE<uint32_t>(s.sampleIndex);
  return w.Take();
}

std::vector<uint8_t> BuildVyxArchive(const VyxArchiveDef& a, const BigArchiveOptions& options) {
  std::vector<BigFile> files = {{a.name + ".vyx", a.image}, {a.name + ".const", a.constants}};
  if (a.geometry) files.push_back({a.name + ".o", *a.geometry});
  if (a.bitmaps) files.push_back({a.name + ".gsh", *a.bitmaps});
  if (a.bank) files.push_back({a.name + ".asf", *a.bank});
  // Presence is tested, not size: a set but empty list still adds an 8-byte table.
  if (a.sounds) files.push_back({a.name + ".asf_lut", BuildVyxSoundTable(*a.sounds)});
  return WriteBigArchive(files, options);
}

}  // namespace tools
