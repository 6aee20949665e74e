/*
 * Wraps mono samples as one-request streams and packs named streams into a BigF archive with
 * 32-byte alignment. Entries keep the order of the input because playback picks them by index, not
 * by name.
 */
#include "writers/levelstreamfile.h"

#include "writers/aststream.h"
#include "writers/bigarchive.h"

namespace tools {

std::vector<uint8_t> WriteLevelStreamFile(const std::vector<LevelStreamAsset>& assets) {
  std::vector<BigFile> files;
  files.reserve(assets.size());
  for (const LevelStreamAsset& a : assets) files.push_back(BigFile{a.name + ".ast", a.bytes});
  BigArchiveOptions options;
  options.kind = BigKind::BigF;
  options.alignment = 32;
  return WriteBigArchive(files, options);
}

std::vector<uint8_t> MonoAstStream(const std::vector<int16_t>& samples, int rate, int chunkFrames) {
  AstWriter w;
  AstPcmRequest(w, rate, {samples}, {chunkFrames});
  return w.Bytes();
}

}  // namespace tools
