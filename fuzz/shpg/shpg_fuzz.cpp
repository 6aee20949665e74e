// Image archives as they come off a disc: any bytes (the size field cut to what is there),
// every image's name, blocks, sizes, palette, pixel addresses, copies and tiled copies.
#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/mem.h"
#include "gfxlib/shape.h"

namespace {

constexpr size_t kMaxArchive = 1 << 16;
alignas(32) uint8_t g_archive[kMaxArchive + 64];
// Copies come from the core memory manager, over static memory below 4 GiB.
alignas(32) uint8_t g_heap[8 << 20];

void Touch(const SHAPE* s) {
  volatile uint8_t sink = 0;
  if (const SHAPE* clut = SHAPE_clut(s)) sink = sink + *SHAPE_data(clut);
  if (const char* name = SHAPE_longname(s)) sink = sink + uint8_t(std::strlen(name));
  if (SHAPE_hotspots(s)) sink = sink + 1;
  (void)SHAPE_size(s);
  for (int level = 0; level < 16; ++level) {
    if (const uint8_t* p = SHAPE_getpixeladr(s, 0, 0, level)) sink = sink + *p;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool heap = MEM_initadr(g_heap, sizeof g_heap) != 0;
  if (!heap || size < 16 || size > kMaxArchive) return 0;
  std::memcpy(g_archive, data, size);
  if (corelib::LoadLE<uint32_t>(g_archive + 4) > size) corelib::StoreLE<uint32_t>(g_archive + 4, uint32_t(size));
  ASAN_POISON_MEMORY_REGION(g_archive + size, sizeof g_archive - size);
  const int count = SHAPE_count(g_archive);
  char name[4];
  for (int i = -1; i <= count && i < 64; ++i) {
    SHAPE_name(g_archive, i, name);
    const SHAPE* s = SHAPE_image(g_archive, i);
    if (!s) continue;
    Touch(s);
    if (SHAPE* copy = SHAPE_clone(s)) {
      Touch(copy);
      SHAPE_destroy(copy);
    }
    if (SHAPE* tiled = SHAPE_swizzle(s)) {
      Touch(tiled);
      SHAPE_destroy(tiled);
    }
  }
  ASAN_UNPOISON_MEMORY_REGION(g_archive + size, sizeof g_archive - size);
  return 0;
}
