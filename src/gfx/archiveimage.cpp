/*
 * Picks one image out of an archive held in memory or stored as an asset. The asset lookup
 * supplies the address and the real size, the archive check compares the tag and the claimed size
 * with it, and the image index is tested last.
 */
#include "gfx/archiveimage.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "gfxlib/services.h"
#include "gfxlib/shape.h"
#include "loading/resourcemanager/defaulttype.h"

namespace GCRenderUtil {

namespace {

constexpr size_t kArchiveHeader = 12;  // "SHPG", its size, its image count

}  // namespace

bool ImageArchiveFits(const void* data, size_t extent) {
  // The length test comes first so that the tag and the size word at offset 4 are not read past
  // the data.
  if (!data || extent < kArchiveHeader) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (std::memcmp(bytes, "SHPG", 4) != 0) return false;
  return corelib::LoadLE<uint32_t>(bytes + 4) <= extent;
}

SHAPE* ArchiveImage(const void* data, size_t extent, int k) {
  if (!ImageArchiveFits(data, extent)) {
    QelGL::PrintMessage(0, "ArchiveImage: no image archive within %zu bytes\n", extent);
    return nullptr;
  }
  if (k < 0 || k >= SHAPE_count(data)) return nullptr;
  return SHAPE_image(data, k);
}

SHAPE* AssetImage(uint32_t assetId, int k) {
  uint32_t size = 0;
  const void* data = Loading::ResourceManager::DefaultType::FindAsset(assetId, &size);
  return data ? ArchiveImage(data, size, k) : nullptr;
}

}  // namespace GCRenderUtil
