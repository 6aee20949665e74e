/*
 * Serialises material animation records field by field in big-endian order, and shared texture
 * blobs whose little-endian offset table is filled in as the archives are appended.
 */
#include "materialanim.h"

#include "writers/bytewriter.h"

namespace tools {

std::vector<uint8_t> WriteMaterialAnimRecord(const MaterialAnimRecordDesc& d) {
  ByteWriter w;
  w.BE<float>(d.rate).BE<float>(d.rateHigh).BE<int32_t>(d.fixedRate).BE<int32_t>(d.playMode);
  w.BE<int32_t>(d.stepped).BE<int32_t>(d.startAtKey0).BE<uint32_t>(0);
  w.BE<int32_t>(d.geometryTable).BE<int32_t>(d.firstGeometry).BE<int32_t>(d.animNumber);
  // A claimed count of 0 or more is written as it is, even when it differs from the number of key
  // frames that follow.
  w.BE<int32_t>(d.claimedKeys >= 0 ? d.claimedKeys : int32_t(d.keys.size()));
  for (const MaterialAnimKeyDesc& k : d.keys) {
    for (float v : {k.translateU, k.translateV, k.scaleU, k.scaleV, k.rotateX, k.rotateY, k.rotateZ}) w.BE<float>(v);
  }
  return w.Take();
}

std::vector<uint8_t> WriteSharedTextureBlob(const SharedTextureBlobDesc& d) {
  constexpr size_t kAlign = 32;
  std::vector<uint8_t> blob(8 + 4 * d.archives.size(), 0);
  // Writes by index rather than by pointer, so it stays valid when the blob grows and reallocates.
  auto putLE = [&blob](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) blob[at + i] = uint8_t(v >> (8 * i));
  };
  putLE(4, d.claimedCount >= 0 ? uint32_t(d.claimedCount) : uint32_t(d.archives.size()));
  for (size_t i = 0; i < d.archives.size(); ++i) {
    // Rounds the end up to the next boundary: with two archives the 16 header bytes grow to 32,
    // and if the first archive is 40 bytes long the second starts at 96.
    blob.resize((blob.size() + kAlign - 1) / kAlign * kAlign, 0);
    const uint32_t offset = uint32_t(blob.size());
    putLE(8 + 4 * i, offset);
    blob.insert(blob.end(), d.archives[i].begin(), d.archives[i].end());
  }
  return blob;
}

}  // namespace tools
