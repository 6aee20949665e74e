// Image archives as they come off a disc: any bytes (the size field cut to what is there),
// every image's name, blocks, sizes, palette, pixel addresses, copies and tiled copies.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/mem.h"
#include "fuzz_seeds.h"
#include "gfxlib/shape.h"
#include "platform/gx/gx_texfmt.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

constexpr size_t kMaxArchive = 1 << 16;
// The spare 64 bytes leave a tail behind even the largest accepted input, so there is always
// something to poison after the data.
alignas(32) uint8_t g_archive[kMaxArchive + 64];
// Copies come from the core memory manager, over static memory below 4 GiB.
alignas(32) uint8_t g_heap[8 << 20];

void Touch(const SHAPE* s) {
  volatile uint8_t sink = 0;
  // The volatile sink keeps these reads from being optimised away, so a pointer outside the
  // archive faults here instead of passing unnoticed.
  if (const SHAPE* clut = SHAPE_clut(s)) sink = sink + *SHAPE_data(clut);
  if (const char* name = SHAPE_longname(s)) sink = sink + uint8_t(std::strlen(name));
  if (SHAPE_hotspots(s)) sink = sink + 1;
  (void)SHAPE_size(s);
  // All 16 levels are asked for, however many the image claims; a null address just skips that
  // level.
  for (int level = 0; level < 16; ++level) {
    if (const uint8_t* p = SHAPE_getpixeladr(s, 0, 0, level)) sink = sink + *p;
  }
}

// Bytes step by 7 and wrap at 256: seed 1 gives 1, 8, 15 and so on.
std::vector<uint8_t> Ramp(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

// A tiled 8 x 8 RGBA8 image with its whole mip chain.
tools::ShpgImage MipImage() {
  tools::ShpgImage image;
  image.name = "mip";
  image.id = 0x16;
  image.width = image.height = 8;
  const int levels = SHAPE_tiledlevels(8, 8, 15);
  std::vector<std::vector<uint8_t>> pictures;
  // Level l is 8 >> l pixels a side at 4 bytes a pixel: 256 bytes for level 0, 64 for level 1.
  for (int l = 0; l < levels; ++l) pictures.push_back(Ramp(size_t(8 >> l) * size_t(8 >> l) * 4, uint8_t(l)));
  // The base picture is not counted, hence one less than the pictures encoded.
  image.mipLevels = unsigned(levels - 1);
  image.pixels = tools::EncodeGXTextureChain(GX_TF_RGBA8, pictures, 8, 8);
  return image;
}

// Seeds: images with every kind of block; a paletted image beside an untiled one (swizzled);
// a mip chain beside images whose pixels lie behind their chain, plain and packed.
std::vector<std::vector<uint8_t>> SeedArchives() {
  tools::ShpgImage named;
  named.name = "ab";
  named.id = 0x14;
  named.width = named.height = 4;
  named.pixels = Ramp(32);
  named.data = Ramp(5);
  named.identity = true;
  named.identityValue = 12;
  named.longName = "a long name";
  named.hotSpots = {{1, 2}, {3, 4}};
  tools::ShpgImage packed;
  packed.name = "pack";
  packed.width = packed.height = 4;
  packed.tiled = false;
  packed.pixels = std::vector<uint8_t>(64, 9);
  packed.compressed = true;

  tools::ShpgImage paletted;
  paletted.name = "pal";
  paletted.id = 0x18;
  paletted.width = paletted.height = 8;
  // 8 x 8 pixels in 32 bytes is 4 bits a pixel, enough to index the 16 palette entries, which take
  // 2 bytes each.
  paletted.pixels = Ramp(32);
  paletted.paletteId = 0x31;
  paletted.paletteEntries = 16;
  paletted.palette = Ramp(32, 3);
  paletted.identity = true;
  paletted.identityBytes = std::vector<uint8_t>(12, 0);
  paletted.longName = "palette image";
  tools::ShpgImage linear;
  linear.name = "lin";
  linear.id = 0x15;
  linear.width = linear.height = 8;
  linear.tiled = false;
  linear.pixels = Ramp(128, 5);

  // Starting from the finished image keeps all its extra blocks, so only the name and the place of
  // the pixels differ.
  tools::ShpgImage far = named;
  far.name = "far";
  far.pixelsElsewhere = true;
  tools::ShpgImage farPacked = far;
  farPacked.name = "farp";
  farPacked.compressed = true;
  return {tools::WriteShpg({named, packed}, "GRP"), tools::WriteShpg({paletted, linear}),
          tools::WriteShpg({MipImage(), far, farPacked}, "MIPS")};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  // Names pair by index with what SeedArchives returns; another archive there needs another name
  // here, or the loop reads past this array.
  const char* const names[] = {"blocks", "palette", "elsewhere"};
  const std::vector<std::vector<uint8_t>> archives = SeedArchives();
  for (size_t i = 0; i < archives.size(); ++i) fuzzseeds::Write(folder, names[i], archives[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs on the first input only, and before any clone or swizzle needs the heap.
  static bool heap = MEM_initadr(g_heap, sizeof g_heap) != 0;
  fuzzseeds::RequireSetUp(heap, "shpg");
  // The lower bound keeps the size field at bytes 4 to 7 inside the input, the upper one keeps the
  // copy inside g_archive.
  if (size < 16 || size > kMaxArchive) return 0;
  std::memcpy(g_archive, data, size);
  // Only a size that is too large is changed: in a 100-byte input, 5000 becomes 100 but 40 stays
  // 40.
  if (corelib::LoadLE<uint32_t>(g_archive + 4) > size) corelib::StoreLE<uint32_t>(g_archive + 4, uint32_t(size));
  // The buffer is static, so without the poison a read past the input would hit valid memory and
  // go unreported.
  ASAN_POISON_MEMORY_REGION(g_archive + size, sizeof g_archive - size);
  const int count = SHAPE_count(g_archive);
  char name[4];
  // Starts one below and ends one past the valid indices, so with two images it tries -1 to 2; the
  // cap bounds a huge count taken from the input.
  for (int i = -1; i <= count && i < 64; ++i) {
    SHAPE_name(g_archive, i, name);
    const SHAPE* s = SHAPE_image(g_archive, i);
    if (!s) continue;
    fuzzseeds::PassedFirstCheck();
    Touch(s);
    if (SHAPE* copy = SHAPE_clone(s)) {
      Touch(copy);
      SHAPE_destroy(copy);
    }
    // Made from the archive's image, not from the copy, which is already destroyed.
    if (SHAPE* tiled = SHAPE_swizzle(s)) {
      Touch(tiled);
      SHAPE_destroy(tiled);
    }
  }
  // The next input may be longer, and its memcpy would otherwise write into poisoned bytes.
  ASAN_UNPOISON_MEMORY_REGION(g_archive + size, sizeof g_archive - size);
  return 0;
}
