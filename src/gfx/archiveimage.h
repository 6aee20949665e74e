// Images of image archives that came as assets: the archive's directory and the image's blocks
// are checked against the bytes the asset really has, not only the size the archive claims.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHAPE;

namespace GCRenderUtil {

// True when `data` holds an image archive whose own size lies within `extent` bytes.
bool ImageArchiveFits(const void* data, size_t extent);
// Image k of the archive in `data` (`extent` bytes); null (debug print) when the archive does not
// fit or has no such whole image.
SHAPE* ArchiveImage(const void* data, size_t extent, int k);
// Image k of the image-archive asset stored under `assetId`; null when there is none.
SHAPE* AssetImage(uint32_t assetId, int k);

}  // namespace GCRenderUtil
