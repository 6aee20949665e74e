// Images ("shapes"): chains of blocks, a pixel block first, then palettes, names, hot spots and
// free-form data; image archives ("SHPG") that hold them; sizing, creation, copies, addressing,
// and the rearrangement of pixels into the tiled layouts the texture hardware reads.
//
// Archives are disc data: the archive calls check counts, directory offsets and every block of
// an image against the archive's own size. The other calls take an image that came from
// SHAPE_image, SHAPE_create, SHAPE_clone or SHAPE_swizzle (checked or built here).
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/memimage.h"

// The first 16 bytes of every pixel or palette block, in stored order.
struct SHAPE {
  uint8_t id;
  uint8_t next[3];  // signed 24-bit offset to the next block of the image, 0 = last
  be<int16_t> width;
  be<int16_t> height;
  be<uint32_t> reserved;
  be<uint32_t> flags;
};
static_assert(sizeof(SHAPE) == 16);

// Flags word of a pixel block.
inline constexpr uint32_t SHAPE_FLAG_MIPSHIFT = 12;
inline constexpr uint32_t SHAPE_FLAG_MIPMASK = 0xF000;
inline constexpr uint32_t SHAPE_FLAG_DATAELSEWHERE = 1u << 28;  // pixels at the block + the word at 16
inline constexpr uint32_t SHAPE_FLAG_TILED = 1u << 29;

// Block ids that are not pixel data.
inline constexpr int SHAPE_ID_DATA = 0x6F;
inline constexpr int SHAPE_ID_IDENTITY = 0x69;
inline constexpr int SHAPE_ID_LONGNAME = 0x70;
inline constexpr int SHAPE_ID_HOTSPOTS = 0x7C;
inline constexpr int SHAPE_ID_COMPRESSED = 0x80;  // bit set: Tolvex-packed pixels

namespace QelGL {

// Block id to GX format. 0x14 is RGB565 and 0x15 RGB5A3 everywhere: the depth codes (565 gives
// 0x14, 1555 gives 0x15), the texture objects, the font driver and the archive writer all read
// these tables, so one image never decodes two ways.
struct TexConv {
  uint32_t format;
  uint8_t id;
  uint8_t pad[3];
};
extern const TexConv TexConvTable[];   // direct colour and intensity formats
extern const TexConv ITexConvTable[];  // colour-index formats
extern const TexConv CLUTConvTable[];  // palette formats
extern const int TexConvTableSize;
extern const int ITexConvTableSize;
extern const int CLUTConvTableSize;

// The entry of a table for a block id; null when absent.
const TexConv* FindTexConv(const TexConv* table, int size, int id);

}  // namespace QelGL

// Bits per pixel of every block id (bit 7 ignored); 0 for ids that hold no pixels.
extern const uint8_t shapetypetobpp[128];

int SHAPE_depth(const SHAPE* shape);
int SHAPE_type(int depthCode);
int SHAPE_cluttype(int paletteDepth);
bool SHAPE_isclut(int id);
int SHAPE_bpctobpp(int depthCode);
int GetNumberOfColours(int bits);

// Block-chain look-ups, starting with the given block; null when absent.
SHAPE* SHAPE_clut(SHAPE* shape);
const SHAPE* SHAPE_clut(const SHAPE* shape);
const char* SHAPE_longname(const SHAPE* shape);
void* SHAPE_hotspots(const SHAPE* shape);

// Archive look-ups. SHAPE_name copies the 4 name bytes of entry `index` (no terminator); an
// index outside the directory, or a refused archive, gives four zero bytes. Returns `out`.
char* SHAPE_name(const void* archive, int index, char* out);
// The number of images of a checked archive; 0 when the archive is refused.
int SHAPE_count(const void* archive);
// Image `index`, when its whole chain lies inside the archive; else null (debug print).
SHAPE* SHAPE_image(const void* archive, int index);
// True when the chain at `shape` fits in the `extent` bytes from its start (no loops, every
// block's size known and inside, pixels kept elsewhere inside too).
bool SHAPE_check(const SHAPE* shape, size_t extent);

// Sizes: the whole block (header included), or 0 for an impossible one.
int SHAPE_size(const SHAPE* block);
int SHAPE_size(int id, int width, int height, unsigned int mipLevels, bool tiled);
int SHAPE_imagesize(int width, int height, int depthCode, int mipLevels);
// Levels of a tiled chain that hold pixels: 1 + the mip levels, cut where a side reaches 0.
int SHAPE_tiledlevels(int width, int height, unsigned int mipLevels);

int SHAPE_createsize(int width, int height, int depthCode, int paletteDepth, int mipLevels, int dataSize, int idSize);
SHAPE* SHAPE_createat(SHAPE* shape, int width, int height, int depthCode, int paletteDepth, int mipLevels, int dataSize,
                      int idSize);
// Null when the size is impossible or the allocation fails.
SHAPE* SHAPE_create(int width, int height, int depthCode, int paletteDepth, int mipLevels, int allocFlags,
                    int dataSize = 0, int idSize = 0);

// A packed copy of the whole chain. An image whose pixels lie elsewhere (flag bit 28) is not
// copied: its size is 0 and the copies are null/false.
int SHAPE_clonesize(const SHAPE* shape);
bool SHAPE_cloneat(SHAPE* dest, const SHAPE* shape);
SHAPE* SHAPE_clone(const SHAPE* shape);
void SHAPE_destroy(SHAPE* shape);

// Where the pixel data of a pixel or palette block starts.
uint8_t* SHAPE_data(const SHAPE* shape);
// The address of pixel (x, y) of mip level `level`.
uint8_t* SHAPE_getpixeladr(const SHAPE* shape, int x, int y, int level);

// A tiled copy of the image (a plain copy when it is tiled already); null on failure.
SHAPE* SHAPE_swizzle(const SHAPE* shape);
// Every level of `src` into the tiled layout in `dest`, whose pixel block must be sized for
// the tiled levels. False (tiled flag untouched) for an unsupported depth.
bool SHAPE_swizzleat(SHAPE* dest, const SHAPE* src);

bool SHAPE_swizzle4(void* dest, const void* src, int width, int height);
bool SHAPE_swizzle8(void* dest, const void* src, int width, int height);
bool SHAPE_swizzle16(void* dest, const void* src, int width, int height);
bool SHAPE_swizzle32(void* dest, const void* src, int width, int height);
int SHAPE_swizzlesize4(int width, int height);
int SHAPE_swizzlesize8(int width, int height);
int SHAPE_swizzlesize16(int width, int height);
int SHAPE_swizzlesize32(int width, int height);

void GC_swizzle4(const void* src, int width, int height, int srcStride, void* dest);
void GC_swizzle8(const void* src, int width, int height, int srcStride, void* dest);
void GC_swizzle16(const void* src, int width, int height, int srcStride, void* dest);
void GC_swizzle32(const void* src, int width, int height, int srcStride, void* dest);
int GC_swizzleGetPixelOffset4(int x, int y, int width);
int GC_swizzleGetPixelOffset8(int x, int y, int width);
int GC_swizzleGetPixelOffset16(int x, int y, int width);
int GC_swizzleGetPixelOffset32(int x, int y, int width);
// The offset in bits; 0 for depths without a tiled layout.
int GetSwizzledPixelOffset(int x, int y, int width, int height, int bits);

// The product of two 16.16 fixed-point numbers, rounded.
int fixedmult(int a, int b);

// Image allocation hooks (the core memory manager's).
void* SHAPE_memallocalign(const char* label, int size, int alignment, int offset, int flags);
void SHAPE_memfree(void* memory);
