// Shared-texture blobs from arbitrary bytes: only archives inside the blob are registered, and
// unregistering leaves the loader as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_seeds.h"
#include "gfx/sharedtextures.h"
#include "gfxlib/dynamicloader.h"
#include "system/alloc.h"
#include "writers/materialanim.h"
#include "writers/shpg.h"

namespace {

std::vector<uint8_t> Archive(const char* name) {
  tools::ShpgImage image;
  image.name = name;
  image.id = 0x16;
  image.width = image.height = 4;
  image.pixels.assign(64, 0x11);
  return tools::WriteShpg({image});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "two", tools::WriteSharedTextureBlob({{Archive("fz01"), Archive("fz02")}}));
  fuzzseeds::Write(folder, "none", tools::WriteSharedTextureBlob({}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // Registered images are kept as 32-bit addresses: the blob lives in the arena, 32-byte
  // aligned as the resource reader leaves it.
  auto* blob = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, size + 1, 32, ZNK_ALLOC_STD));
  if (!blob) std::abort();
  std::memcpy(blob, data, size);
  SharedTextures& shared = SharedTextures::GetSingleton();
  shared.RegisterTextures(blob, uint32_t(size));
  bool found = false;
  QelGL::DynamicLoader::gSymbolPool.Search("shape_fz01", found);
  if (found) fuzzseeds::PassedFirstCheck();
  shared.UnregisterTextures();
  ZNK_free(blob);
  return 0;
}
