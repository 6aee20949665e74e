// Images of image-archive assets from arbitrary bytes: every image handed out lies whole inside
// the asset's bytes. An animated shape over the same bytes plays its frames in every mode, packed
// frames unpacking into its display images, and shows each on a texture object.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_seeds.h"
#include "gfx/animshape.h"
#include "gfx/archiveimage.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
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
  tools::ShpgImage packed = a;
  packed.compressed = true;
  fuzzseeds::Write(folder, "compressed", tools::WriteShpg({packed, packed, a, a}));
  return 0;
}

namespace {

void PlayAnimShape(uint8_t* asset, size_t size) {
  AnimShape shape(reinterpret_cast<SHAPE*>(asset), size);
  QelGL::TAR texture;
  shape.RegisterTAR(texture);
  for (char mode : {'L', 'l', 'O', 'o', 'P', 'p', '-'}) {
    shape.SetMode(mode);
    for (float n : {0.6f, 1.0f, 2.5f, -1.5f, 7.0f}) {
      shape.AdvanceFrames(n);
      shape.RebindTARs();
    }
  }
  shape.UnRegisterTAR(texture);
}

}  // namespace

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
  PlayAnimShape(asset, size);
  ZNK_free(asset);
  return 0;
}
