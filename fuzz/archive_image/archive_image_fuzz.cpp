// Images of image-archive assets from arbitrary bytes: every image handed out lies whole inside
// the asset's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_seeds.h"
#include "gfx/archiveimage.h"
#include "gfxlib/shape.h"
#include "system/alloc.h"
#include "writers/shpg.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::ShpgImage a;
  a.name = "img0";
  a.id = 0x16;
  a.width = a.height = 4;
  a.pixels.assign(64, 0x22);
  tools::ShpgImage b = a;
  b.name = "img1";
  b.longName = "a longer name";
  fuzzseeds::Write(folder, "two", tools::WriteShpg({a, b}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // Images are 32-byte aligned in a loaded asset; the asset's size is what the helper is given.
  auto* asset = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, size + 1, 32, ZNK_ALLOC_STD));
  if (!asset) std::abort();
  std::memcpy(asset, data, size);
  for (int k = -1; k < 8; ++k) {
    const SHAPE* image = GCRenderUtil::ArchiveImage(asset, size, k);
    if (!image) continue;
    fuzzseeds::PassedFirstCheck();
    const auto* at = reinterpret_cast<const uint8_t*>(image);
    if (at < asset || at + sizeof(SHAPE) > asset + size) std::abort();
    if (!SHAPE_check(image, size_t(asset + size - at))) std::abort();
  }
  ZNK_free(asset);
  return 0;
}
