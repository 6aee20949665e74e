#pragma once
// Writes material-animation records (big-endian): the 44-byte header of rates, play mode and
// flags, the owner's binding words and the key count, then 28-byte key frames of seven floats;
// and shared-texture blobs: little-endian words (unused, count, offsets) over image archives.

#include <cstdint>
#include <vector>

namespace tools {

struct MaterialAnimKeyDesc {
  float translateU = 0.0f;
  float translateV = 0.0f;
  float scaleU = 1.0f;
  float scaleV = 1.0f;
  float rotateX = 0.0f;
  float rotateY = 0.0f;
  float rotateZ = 0.0f;
};

struct MaterialAnimRecordDesc {
  float rate = 1.0f;
  float rateHigh = 1.0f;
  int32_t fixedRate = 1;
  int32_t playMode = 1;
  int32_t stepped = 0;
  int32_t startAtKey0 = 1;
  int32_t geometryTable = 0;
  int32_t firstGeometry = 0;
  int32_t animNumber = 0;
  std::vector<MaterialAnimKeyDesc> keys;
  int32_t claimedKeys = -1;  // the key count written; -1: the keys given
};

inline constexpr uint32_t kMaterialAnimHeaderSize = 44;
inline constexpr uint32_t kMaterialAnimKeySize = 28;

std::vector<uint8_t> WriteMaterialAnimRecord(const MaterialAnimRecordDesc& desc);

struct SharedTextureBlobDesc {
  std::vector<std::vector<uint8_t>> archives;  // image archives (WriteShpg)
  int32_t claimedCount = -1;                   // -1: the archives given
};

// Archives start on 32-byte boundaries.
std::vector<uint8_t> WriteSharedTextureBlob(const SharedTextureBlobDesc& desc);

}  // namespace tools
