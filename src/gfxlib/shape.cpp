/*
 * Reads, checks, builds, copies and tiles images held as chains of blocks, where a block starts
 * with an id byte and a signed 24-bit distance to the next one. BlockSize measures one block;
 * SHAPE_check uses it to walk a chain within known bounds, and LayOutClone uses it to plan a
 * packed copy that CopyLaidOut then writes. Creation goes in two steps that must agree,
 * SHAPE_createsize for the room and SHAPE_createat for the contents. Tiling copies the chain with
 * an enlarged first block and then rearranges the pixels level by level through the offset
 * functions near the end.
 */
#include "gfxlib/shape.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/mem.h"
#include "corelib/sysprint.h"
#include "corelib/tolvex.h"
#include "platform/gx/gx.h"

namespace QelGL {

// Pairs the processor's direct colour formats with image ids. The indexed formats and the palette
// formats have their own tables below, so a caller has to search the table that suits the kind of
// block.
const TexConv TexConvTable[] = {
    {GX_TF_I4, 0x10, {}},     {GX_TF_I8, 0x11, {}},     {GX_TF_IA4, 0x12, {}},   {GX_TF_IA8, 0x13, {}},
    {GX_TF_RGB565, 0x14, {}}, {GX_TF_RGB5A3, 0x15, {}}, {GX_TF_RGBA8, 0x16, {}}, {GX_TF_CMPR, 0x1E, {}},
};
const TexConv ITexConvTable[] = {
    {GX_TF_C4, 0x18, {}},
    {GX_TF_C8, 0x19, {}},
    {GX_TF_C14X2, 0x1A, {}},
};
const TexConv CLUTConvTable[] = {
    {GX_TL_IA8, 0x30, {}},
    {GX_TL_RGB565, 0x31, {}},
    {GX_TL_RGB5A3, 0x32, {}},
};
// The counts come from the arrays themselves, so a new row needs no second change here.
const int TexConvTableSize = int(std::size(TexConvTable));
const int ITexConvTableSize = int(std::size(ITexConvTable));
const int CLUTConvTableSize = int(std::size(CLUTConvTable));

// A plain search by exact id; null means that the table has no such format.
const TexConv* FindTexConv(const TexConv* table, int size, int id) {
  for (int i = 0; i < size; ++i) {
    if (table[i].id == id) return &table[i];
  }
  return nullptr;
}

}  // namespace QelGL

namespace {

struct IdBits {
  uint8_t id;
  uint8_t bits;
};
// A depth of 15 is kept apart from 16 although both take two bytes per pixel, so size calculations
// have to widen it first.
constexpr IdBits kIdBits[] = {
    {0x01, 4},  {0x02, 8},  {0x03, 15}, {0x04, 24}, {0x05, 32}, {0x06, 16}, {0x10, 4},  {0x11, 8},  {0x12, 8},
    {0x13, 16}, {0x14, 16}, {0x15, 15}, {0x16, 32}, {0x18, 4},  {0x19, 8},  {0x1A, 16}, {0x1C, 12}, {0x1E, 4},
    {0x20, 15}, {0x21, 32}, {0x22, 24}, {0x24, 24}, {0x29, 16}, {0x2A, 32}, {0x2C, 32}, {0x2D, 15}, {0x2E, 32},
    {0x30, 16}, {0x31, 16}, {0x32, 15}, {0x33, 32}, {0x38, 32}, {0x39, 15}, {0x40, 4},  {0x41, 8},  {0x42, 15},
    {0x43, 24}, {0x58, 4},  {0x59, 8},  {0x5A, 15}, {0x5B, 16}, {0x5C, 16}, {0x5D, 24}, {0x5E, 32}, {0x60, 4},
    {0x61, 8},  {0x62, 8},  {0x64, 8},  {0x65, 16}, {0x66, 24}, {0x67, 16}, {0x68, 16}, {0x6A, 32}, {0x6C, 12},
    {0x6D, 16}, {0x78, 16}, {0x79, 4},  {0x7A, 4},  {0x7B, 8},  {0x7D, 32}, {0x7E, 15}, {0x7F, 24},
};

// Ids without a row stay 0, which the size functions take as an unknown depth. The table is built
// at compile time, so a row with an id of 128 or more would not compile.
constexpr std::array<uint8_t, 128> MakeBppTable() {
  std::array<uint8_t, 128> t{};
  for (const IdBits& e : kIdBits) t[e.id] = e.bits;
  return t;
}
constexpr std::array<uint8_t, 128> kBpp = MakeBppTable();

// SHAPE_clut recognises a palette by this list, and LayOutClone gives listed blocks their stricter
// alignment. It has to contain every id that SHAPE_cluttype can return.
constexpr uint8_t kPaletteIds[] = {0x20, 0x21, 0x22, 0x24, 0x29, 0x2A, 0x2C, 0x2D, 0x2E, 0x30, 0x31, 0x32, 0x33, 0x38};

// A chain longer than this is taken for a loop.
constexpr int kMaxBlocks = 256;
constexpr size_t kHeader = 16;
// Passed to BlockSize as the readable length when no real limit is known. It also caps the total
// of a clone, which is why that total can be cast to int without loss.
constexpr size_t kTrusted = size_t(INT_MAX);

const uint8_t* Bytes(const SHAPE* s) { return reinterpret_cast<const uint8_t*>(s); }
uint8_t* Bytes(SHAPE* s) { return reinterpret_cast<uint8_t*>(s); }

// Bit 23 is the sign: the bytes FF FF F0 give 0xFFFFF0 - 0x1000000 = -16, a block 16 bytes
// earlier.
int32_t NextOffset(const uint8_t* b) {
  int32_t v = int32_t(b[1]) << 16 | int32_t(b[2]) << 8 | int32_t(b[3]);
  return (v & 0x800000) ? v - 0x1000000 : v;
}

// Leaves byte 0, the id, alone. The low 24 bits of a negative offset are what NextOffset extends
// again.
void SetNextOffset(uint8_t* b, int32_t offset) {
  b[1] = uint8_t(offset >> 16);
  b[2] = uint8_t(offset >> 8);
  b[3] = uint8_t(offset);
}

// An offset of 0 ends the chain. Nothing is checked here, so callers bound the number of steps
// themselves.
const SHAPE* NextBlock(const SHAPE* s) {
  const int32_t next = NextOffset(Bytes(s));
  return next ? reinterpret_cast<const SHAPE*>(Bytes(s) + next) : nullptr;
}

// Bits a pixel occupies when sizes are computed (15 counts as 16).
int StorageBits(int id) {
  // The mask keeps the index inside the 128 entries and drops the top bit of the id.
  const int bits = kBpp[size_t(id) & 0x7F];
  return bits == 15 ? 16 : bits;
}

bool IsCompressed(int id) { return (id & SHAPE_ID_COMPRESSED) != 0; }
// Anything that is not one of the four special blocks counts as pixels, unknown ids included.
// Those have depth 0, so BlockSize gives 0 for them and the chain is refused there.
bool IsPixelBlock(int id) {
  return !IsCompressed(id) && id != SHAPE_ID_DATA && id != SHAPE_ID_IDENTITY && id != SHAPE_ID_LONGNAME &&
         id != SHAPE_ID_HOTSPOTS;
}

// Plain or packed pixels (and palettes): the blocks whose data may lie elsewhere.
bool HoldsPixels(int id) { return IsCompressed(id) || IsPixelBlock(id); }

// Counts the smaller levels behind the full-size one, so 0 still means one level.
unsigned MipCount(const SHAPE* s) { return (uint32_t(s->flags) & SHAPE_FLAG_MIPMASK) >> SHAPE_FLAG_MIPSHIFT; }
bool IsTiled(const SHAPE* s) { return (uint32_t(s->flags) & SHAPE_FLAG_TILED) != 0; }
bool DataElsewhere(const SHAPE* s) { return (uint32_t(s->flags) & SHAPE_FLAG_DATAELSEWHERE) != 0; }

// Bytes of one tiled level (whole tiles); 0 for a depth without a tiled layout.
int64_t TiledLevelBytes(int bits, int64_t w, int64_t h) {
  // A tile takes 32 bytes and covers 8x8 pixels at 4 bits, 8x4 at 8 bits and 4x4 at 16 bits; at 32
  // bits a 4x4 tile takes two such halves. A 10x9 level at 4 bits needs 2 x 2 tiles, 128 bytes.
  switch (bits) {
    case 4:
      return ((w + 7) >> 3) * ((h + 7) >> 3) * 32;
    case 8:
      return ((w + 7) >> 3) * ((h + 3) >> 2) * 32;
    case 15:
    case 16:
      return ((w + 3) >> 2) * ((h + 3) >> 2) * 32;
    case 32:
      return ((w + 3) >> 2) * ((h + 3) >> 2) * 64;
    default:
      return 0;
  }
}

// A value that is too large becomes 0, not INT_MAX, so that overflow reaches callers as the same
// failure as an unknown size.
int ClampToInt(int64_t v) { return v > INT_MAX ? 0 : int(v); }

// The size of the block at b when `avail` bytes from b may be read; 0 when unknown or the
// block's own fields do not fit in them.
size_t BlockSize(const uint8_t* b, size_t avail) {
  // The id and the next offset take four bytes; with fewer there is no block to measure.
  if (avail < 4) return 0;
  const int id = b[0];
  switch (id) {
    case SHAPE_ID_DATA:
      // An 8-byte header with the data length in its second word. The result can exceed avail, and
      // SHAPE_check makes that comparison.
      return avail < 8 ? 0 : size_t(corelib::LoadBE<uint32_t>(b + 4)) + 8;
    case SHAPE_ID_IDENTITY:
      if (avail < kHeader) return 0;
      // The length field counts only when flag 0x10 is set, as SHAPE_createat sets it. A length of
      // 32 then gives 48 bytes; without the flag the block is its header alone.
      return (corelib::LoadBE<uint16_t>(b + 6) & 0x10) ? size_t(corelib::LoadBE<uint16_t>(b + 4)) + kHeader : kHeader;
    case SHAPE_ID_LONGNAME: {
      // The text starts behind the first four bytes and must end inside avail, otherwise the size
      // is unknown. "abc" takes 4 + 3 + 1 = 8 bytes.
      const size_t len = strnlen(reinterpret_cast<const char*>(b + 4), avail - 4);
      return len == avail - 4 ? 0 : len + 5;
    }
    case SHAPE_ID_HOTSPOTS:
      // The second word is a count of 8-byte entries, so three entries make 32 bytes.
      return avail < 8 ? 0 : size_t(corelib::LoadBE<uint32_t>(b + 4)) * 8 + 8;
    default:
      break;
  }
  if (avail < kHeader) return 0;
  const auto* s = reinterpret_cast<const SHAPE*>(b);
  if (IsCompressed(id)) {
    size_t dataOffset = kHeader;
    if (DataElsewhere(s)) {
      if (avail < kHeader + 4) return 0;
      dataOffset = corelib::LoadBE<uint32_t>(b + kHeader);
    }
    if (dataOffset >= avail) return 0;
    uint32_t packed = 0;
    // Packed data has no length in the block header, so it is taken from the packed stream itself.
    // A stream that cannot be measured makes the whole block unknown.
    if (sizetolvex(b + dataOffset, avail - dataOffset, &packed) == 0 || packed == 0) return 0;
    // Header plus packed bytes, even when the data lies at another offset; SHAPE_check adds that
    // offset itself.
    return kHeader + packed;
  }
  // Unpacked pixels and palettes are measured from their header fields alone, so avail plays no
  // part in this result.
  const int size = SHAPE_size(id, s->width, s->height, MipCount(s), IsTiled(s));
  return size > 0 ? size_t(size) : 0;
}

// Only prints; the caller still has to return its own failure.
void Refuse(const char* what, const void* where) { SysPrintMsg("SHAPE: %s at %p\n", what, where); }

// Archive header fields; the total size is the one little-endian field.
struct ArchiveInfo {
  const uint8_t* base;
  size_t size;
  int count;
};

// Reads the first twelve bytes before any size is known, so the caller must supply at least those.
// A wrong signature fails without a message, while a header that contradicts itself is reported.
bool ReadArchive(const void* archive, ArchiveInfo& info) {
  if (!archive) return false;
  const auto* b = static_cast<const uint8_t*>(archive);
  if (std::memcmp(b, "SHPG", 4) != 0) return false;
  info.base = b;
  info.size = corelib::LoadLE<uint32_t>(b + 4);
  const int32_t count = corelib::LoadBE<int32_t>(b + 8);
  // Dividing the room instead of multiplying the count avoids overflow, and the header test comes
  // first so the subtraction cannot wrap. With a size of 40 at most (40 - 16) / 8 = 3 entries fit.
  if (info.size < kHeader || count < 0 || uint64_t(count) > (info.size - kHeader) / 8) {
    Refuse("image archive with a count that does not fit", archive);
    return false;
  }
  info.count = count;
  return true;
}

// Where each block of the chain goes in a packed copy: palettes so that their data keeps the
// 32-byte alignment of the pixel data (the copy starts 16 bytes before such a boundary), other
// blocks on 16 bytes. The first block is `firstSize` bytes. Returns the total, 0 on failure.
struct CloneLayout {
  // The three arrays run in parallel, and entries from count upwards are left unset.
  const SHAPE* blocks[kMaxBlocks];
  size_t sizes[kMaxBlocks];
  size_t places[kMaxBlocks];
  int count = 0;
  size_t total = 0;
};

// Appends to a layout that must be fresh. A non-zero firstSize replaces the measured size of the
// first block, which is how SHAPE_swizzle makes room for tiled levels. Block fields are read
// without a limit, so the chain must already be known to be whole.
bool LayOutClone(const SHAPE* shape, size_t firstSize, CloneLayout& layout) {
  if (!shape) return false;
  size_t end = 0;
  for (const SHAPE* s = shape; s; s = NextBlock(s)) {
    // Tested before the entry is written, which keeps the arrays within bounds and ends a looping
    // chain.
    if (layout.count == kMaxBlocks) {
      Refuse("block chain too long to copy", shape);
      return false;
    }
    // Such a block holds a distance to its pixels, and that distance would no longer fit once the
    // block had moved.
    if (HoldsPixels(s->id) && DataElsewhere(s)) {
      Refuse("image whose pixels lie outside it is not copied", shape);
      return false;
    }
    const size_t size = layout.count == 0 && firstSize ? firstSize : BlockSize(Bytes(s), kTrusted);
    if (size == 0) {
      Refuse("block of unknown size", s);
      return false;
    }
    const size_t align = SHAPE_isclut(s->id) ? 32 : 16;
    // Rounds the end of the previous block up: after 116 bytes a palette goes to 128 and another
    // block to 112 + 16 = 128 as well, while after 100 bytes they go to 128 and 112.
    const size_t place = layout.count == 0 ? 0 : (end + align - 1) / align * align;
    layout.blocks[layout.count] = s;
    layout.sizes[layout.count] = size;
    layout.places[layout.count] = place;
    ++layout.count;
    end = place + size;
    // Keeps the running total inside int range before the next block is added.
    if (end > kTrusted) return false;
  }
  layout.total = end;
  return true;
}

// With the flag false only the header of the first block is copied and its pixel area is zeroed,
// because that area may be larger than the source's. The other blocks are copied whole either way.
// Source and destination must not overlap.
void CopyLaidOut(uint8_t* dest, const CloneLayout& layout, bool pixelsTooFromFirst) {
  for (int i = 0; i < layout.count; ++i) {
    uint8_t* d = dest + layout.places[i];
    const size_t copy = i == 0 && !pixelsTooFromFirst ? kHeader : layout.sizes[i];
    std::memcpy(d, Bytes(layout.blocks[i]), copy);
    if (copy < layout.sizes[i]) std::memset(d + copy, 0, layout.sizes[i] - copy);
    const bool last = i + 1 == layout.count;
    // The old distances do not hold in the packed copy, so they are rewritten from the new places.
    // A block that lay before its predecessor now lies behind it.
    SetNextOffset(d, last ? 0 : int32_t(layout.places[i + 1] - layout.places[i]));
    if (d[0] == SHAPE_ID_IDENTITY && layout.sizes[i] > 20) {
      std::snprintf(reinterpret_cast<char*>(d + kHeader), layout.sizes[i] - kHeader, "QelGL%d",
                    int(corelib::LoadBE<uint16_t>(d + 4)));
    }
  }
}

// Level `level` starts this many bytes into the data of a tiled chain.
int64_t TiledLevelStart(int bits, int w, int h, int level) {
  // At 8 bits and 16x16 pixels, level 0 takes 256 bytes and level 1 takes 64, so level 2 starts at
  // 320.
  int64_t sum = 0;
  for (int i = 0; i < level; ++i) sum += TiledLevelBytes(bits, w >> i, h >> i);
  return sum;
}

using SwizzleLevel = bool (*)(void*, const void*, int, int);

// Accepts the same depths for which TiledLevelBytes gives a size; the two switches have to change
// together. Null means that the depth has no tiled form.
SwizzleLevel SwizzleFor(int bits) {
  switch (bits) {
    case 4:
      return SHAPE_swizzle4;
    case 8:
      return SHAPE_swizzle8;
    case 15:
    case 16:
      return SHAPE_swizzle16;
    case 32:
      return SHAPE_swizzle32;
    default:
      return nullptr;
  }
}

}  // namespace

// The exported form of kBpp: sixteen rows of eight entries, copied so that both tables cannot
// differ.
const uint8_t shapetypetobpp[128] = {
#define QRV_BPP_ROW(i) \
  kBpp[i], kBpp[i + 1], kBpp[i + 2], kBpp[i + 3], kBpp[i + 4], kBpp[i + 5], kBpp[i + 6], kBpp[i + 7]
    QRV_BPP_ROW(0),  QRV_BPP_ROW(8),   QRV_BPP_ROW(16),  QRV_BPP_ROW(24),  QRV_BPP_ROW(32), QRV_BPP_ROW(40),
    QRV_BPP_ROW(48), QRV_BPP_ROW(56),  QRV_BPP_ROW(64),  QRV_BPP_ROW(72),  QRV_BPP_ROW(80), QRV_BPP_ROW(88),
    QRV_BPP_ROW(96), QRV_BPP_ROW(104), QRV_BPP_ROW(112), QRV_BPP_ROW(120),
#undef QRV_BPP_ROW
};

int SHAPE_depth(const SHAPE* shape) { return shape ? shapetypetobpp[shape->id & 0x7F] : 0; }

// Several codes lead to one type: 15, 555, 1555 and 3555 all give 0x15. Depths 4 and 8 give the
// indexed types, which need a palette. Unknown codes give 0, and 0 is itself unknown here.
int SHAPE_type(int depthCode) {
  switch (depthCode) {
    case 4:
      return 0x18;
    case 8:
      return 0x19;
    case 15:
    case 555:
    case 1555:
    case 3555:
      return 0x15;
    case 16:
    case 565:
      return 0x14;
    case 32:
    case 8888:
      return 0x16;
    default:
      return 0;
  }
}

// A result of 0 makes SHAPE_createsize refuse the palette and SHAPE_createat leave it out.
int SHAPE_cluttype(int paletteDepth) {
  switch (paletteDepth) {
    case 15:
      return 0x32;
    case 16:
      return 0x31;
    case 32:
      return 0x33;
    default:
      return 0;
  }
}

bool SHAPE_isclut(int id) {
  return std::find(std::begin(kPaletteIds), std::end(kPaletteIds), id) != std::end(kPaletteIds);
}

// Goes through the type, so 565 becomes 0x14 and then 16 bits. A code of 0 stands for 32, and an
// unknown code ends as 0 bits.
int SHAPE_bpctobpp(int depthCode) { return shapetypetobpp[SHAPE_type(depthCode == 0 ? 32 : depthCode)]; }

// Other depths have no palette, and the 0 makes PaletteBytes come out as 0 too.
int GetNumberOfColours(int bits) { return bits == 4 ? 16 : bits == 8 ? 256 : 0; }

// The search starts with the block passed in, so a palette block finds itself. The step limit ends
// a chain that loops, with null as the result.
const SHAPE* SHAPE_clut(const SHAPE* shape) {
  int steps = 0;
  for (const SHAPE* s = shape; s && steps < kMaxBlocks; s = NextBlock(s), ++steps) {
    if (SHAPE_isclut(s->id)) return s;
  }
  return nullptr;
}

SHAPE* SHAPE_clut(SHAPE* shape) { return const_cast<SHAPE*>(SHAPE_clut(static_cast<const SHAPE*>(shape))); }

namespace {
const uint8_t* FindBlock(const SHAPE* shape, int id) {
  int steps = 0;
  for (const SHAPE* s = shape; s && steps < kMaxBlocks; s = NextBlock(s), ++steps) {
    if (s->id == id) return Bytes(s);
  }
  return nullptr;
}
}  // namespace

// Points into the image, so the text lives only as long as the image does.
const char* SHAPE_longname(const SHAPE* shape) {
  const uint8_t* b = FindBlock(shape, SHAPE_ID_LONGNAME);
  return b ? reinterpret_cast<const char*>(b + 4) : nullptr;
}

// Skips the id, the next offset and the entry count, so the caller gets the first entry but not
// the number of entries.
void* SHAPE_hotspots(const SHAPE* shape) {
  const uint8_t* b = FindBlock(shape, SHAPE_ID_HOTSPOTS);
  return b ? const_cast<uint8_t*>(b + 8) : nullptr;
}

// Writes exactly four bytes and no terminator, so a caller that wants a string has to add one. A
// bad index or archive gives four zeros. Index 2 copies from byte 16 + 2 * 8 = 32.
char* SHAPE_name(const void* archive, int index, char* out) {
  if (!out) return out;
  ArchiveInfo info{};
  if (index >= 0 && ReadArchive(archive, info) && index < info.count) {
    std::memcpy(out, info.base + kHeader + size_t(index) * 8, 4);
  } else {
    std::memset(out, 0, 4);
  }
  return out;
}

// 0 stands both for an empty archive and for data that is not an archive.
int SHAPE_count(const void* archive) {
  ArchiveInfo info{};
  return ReadArchive(archive, info) ? info.count : 0;
}

// Walks the chain until a next offset of 0. Offsets may lead backwards, so the position is tested
// anew at every step and the number of steps is limited.
bool SHAPE_check(const SHAPE* shape, size_t extent) {
  if (!shape) return false;
  // An image starts with its pixel block, whose whole header the pixel calls read.
  if (extent < kHeader || !HoldsPixels(shape->id)) {
    Refuse("image that does not start with a pixel block", shape);
    return false;
  }
  const uint8_t* base = Bytes(shape);
  int64_t at = 0;
  for (int steps = 0; steps < kMaxBlocks; ++steps) {
    // The negative test comes first, because the unsigned comparison alone could not tell a step
    // before the image from a very large one.
    if (at < 0 || uint64_t(at) >= extent) break;
    const uint8_t* b = base + at;
    const size_t avail = extent - size_t(at);
    const size_t size = BlockSize(b, avail);
    if (size == 0) break;
    const auto* s = reinterpret_cast<const SHAPE*>(b);
    if (HoldsPixels(b[0]) && DataElsewhere(s)) {
      // The block holds its header and the offset word; its pixels must lie inside too.
      const uint64_t data = corelib::LoadBE<uint32_t>(b + kHeader);
      if (avail < kHeader + 4 || data + (size - kHeader) > avail) break;
    } else if (size > avail) {
      break;
    }
    const int32_t next = NextOffset(b);
    if (next == 0) return true;
    at += next;
  }
  Refuse("image whose blocks leave the archive, loop or do not fit", shape);
  return false;
}

SHAPE* SHAPE_image(const void* archive, int index) {
  ArchiveInfo info{};
  if (index < 0 || !ReadArchive(archive, info) || index >= info.count) return nullptr;
  const uint32_t offset = corelib::LoadBE<uint32_t>(info.base + kHeader + size_t(index) * 8 + 4);
  // The offset has to lie behind the directory: with three entries the lowest one accepted is 16 +
  // 24 = 40.
  if (offset < kHeader + size_t(info.count) * 8 || offset >= info.size) {
    Refuse("directory offset outside the archive", archive);
    return nullptr;
  }
  auto* image = reinterpret_cast<SHAPE*>(const_cast<uint8_t*>(info.base) + offset);
  // The chain may use everything up to the end of the archive, not just the space up to the next
  // image. The result points into the archive and is not a copy.
  return SHAPE_check(image, info.size - offset) ? image : nullptr;
}

int SHAPE_size(const SHAPE* block) { return block ? ClampToInt(int64_t(BlockSize(Bytes(block), kTrusted))) : 0; }

// A tiled chain stops once either side would shrink to nothing. 8x2 with three smaller levels
// gives 8x2 and 4x1, so the result is 2.
int SHAPE_tiledlevels(int width, int height, unsigned int mipLevels) {
  int levels = 0;
  for (unsigned i = 0; i <= std::min(mipLevels, 15u); ++i) {
    if ((width >> i) < 1 || (height >> i) < 1) break;
    ++levels;
  }
  return levels;
}

int SHAPE_size(int id, int width, int height, unsigned int mipLevels, bool tiled) {
  const int bits = kBpp[size_t(id) & 0x7F];
  if (bits == 0 || width <= 0 || height <= 0) return 0;
  int64_t sum = 0;
  if (tiled) {
    const int levels = SHAPE_tiledlevels(width, height, mipLevels);
    for (int i = 0; i < levels; ++i) sum += TiledLevelBytes(bits, width >> i, height >> i);
  } else {
    const int storage = bits == 15 ? 16 : bits;
    // Untiled levels start on 32-byte steps from the first pixel, and sides do not go below 1. At
    // 8 bits, 10x10 with one smaller level takes 100 bytes, rounded to 128, plus 25; the header
    // makes it 169.
    for (unsigned i = 0; i <= std::min(mipLevels, 15u); ++i) {
      int64_t w = std::max(1, width >> i);
      int64_t h = std::max(1, height >> i);
      // This format is stored in whole 8x8 tiles, so even a 1x1 level takes 8 rows of 4 bytes.
      if ((id & 0x7F) == 0x1E) w = (w + 7) & ~7, h = (h + 7) & ~7;
      sum = (sum + 31) & ~int64_t(31);
      sum += h * ((storage * w + 7) / 8);
    }
  }
  // The 16 added bytes are the block header; a sum of 0 stays 0 so that it still reads as failure.
  return sum == 0 ? 0 : ClampToInt(sum + 16);
}

int SHAPE_imagesize(int width, int height, int depthCode, int mipLevels) {
  const int bits = SHAPE_bpctobpp(depthCode);
  // The product is formed in 64 bits because 65536 x 65536 does not fit in an int.
  if (width < 1 || width > 65536 || height < 1 || height > 65536 || int64_t(width) * height > 1000000000) return 0;
  if (bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 32) return 0;
  const int storage = bits == 15 ? 16 : bits;
  int64_t sum = 0;
  for (int i = 0; i <= std::max(0, mipLevels) && i < 31; ++i) {
    const int64_t w = std::max(1, width >> i);
    const int64_t h = std::max(1, height >> i);
    sum = (sum + 31) & ~int64_t(31);
    sum += h * ((storage * w + 7) / 8);
    if (w == 1 && h == 1) break;
  }
  return ClampToInt(sum);
}

namespace {

// Where the palette block starts after the pixel block: its data keeps the 32-byte alignment.
int64_t PaletteOffset(int imageSize) { return (int64_t(imageSize) + 47) & ~int64_t(31); }

int PaletteBytes(int paletteDepth, int bits) {
  // Two bytes per entry at depth 15, as at 16: 256 colours take 512 bytes, and 16 colours at depth
  // 32 take 64.
  return GetNumberOfColours(bits) * (paletteDepth == 15 ? 16 : paletteDepth) / 8;
}

bool WantsPalette(int depthCode, int paletteDepth) { return paletteDepth != 0 && SHAPE_bpctobpp(depthCode) <= 8; }

}  // namespace

// Adds up the blocks in the order in which SHAPE_createat places them. Any change to the layout
// has to be made in both, or creation writes past the memory that was measured here.
int SHAPE_createsize(int width, int height, int depthCode, int paletteDepth, int mipLevels, int dataSize, int idSize) {
  const int imageSize = SHAPE_imagesize(width, height, depthCode, mipLevels);
  // The identity length is stored in 16 bits, hence its upper limit.
  if (imageSize == 0 || dataSize < 0 || idSize < 0 || idSize > 0xFFFF) return 0;
  int64_t size = int64_t(imageSize) + 16;
  if (WantsPalette(depthCode, paletteDepth)) {
    if (SHAPE_cluttype(paletteDepth) == 0) return 0;
    size = PaletteOffset(imageSize) + PaletteBytes(paletteDepth, SHAPE_bpctobpp(depthCode)) + 16;
  }
  if (dataSize) size += int64_t(dataSize) + 8;
  if (idSize) size += int64_t(idSize) + 16;
  return ClampToInt(size);
}

// Expects arguments for which SHAPE_createsize gave a size, and at least that much memory; neither
// is checked again. The pixel bytes are left as they were.
SHAPE* SHAPE_createat(SHAPE* shape, int width, int height, int depthCode, int paletteDepth, int mipLevels, int dataSize,
                      int idSize) {
  if (!shape) return nullptr;
  // SHAPE_type does not know 0, so the default depth has to be put in first.
  if (depthCode == 0) depthCode = 32;
  const int imageSize = SHAPE_imagesize(width, height, depthCode, mipLevels);
  uint8_t* base = Bytes(shape);
  std::memset(base, 0, kHeader);
  shape->id = uint8_t(SHAPE_type(depthCode));
  shape->width = int16_t(width);
  shape->height = int16_t(height);
  shape->flags = uint32_t(std::clamp(mipLevels, 0, 15)) << SHAPE_FLAG_MIPSHIFT;
  // Tracks the block written last and its length, so that the next one can be placed behind it and
  // linked from it.
  uint8_t* last = base;
  size_t lastSize = size_t(imageSize) + kHeader;
  if (WantsPalette(depthCode, paletteDepth) && SHAPE_cluttype(paletteDepth) != 0) {
    uint8_t* clut = base + PaletteOffset(imageSize);
    const int colours = GetNumberOfColours(SHAPE_bpctobpp(depthCode));
    auto* c = reinterpret_cast<SHAPE*>(clut);
    std::memset(clut, 0, kHeader);
    c->id = uint8_t(SHAPE_cluttype(paletteDepth));
    c->width = int16_t(colours);
    c->height = 1;
    uint8_t* data = clut + kHeader;
    // A 32-bit palette starts as a ramp: entry 5 becomes 255, 5, 5, 5. Other depths are filled
    // with FF bytes.
    if (paletteDepth == 32) {
      for (int i = 0; i < colours; ++i) {
        data[i * 4] = 255;
        data[i * 4 + 1] = data[i * 4 + 2] = data[i * 4 + 3] = uint8_t(i);
      }
    } else {
      std::memset(data, 0xFF, size_t(PaletteBytes(paletteDepth, SHAPE_bpctobpp(depthCode))));
    }
    // The link has to be stored before last moves on to the palette.
    SetNextOffset(last, int32_t(clut - last));
    last = clut;
    lastSize = kHeader + size_t(PaletteBytes(paletteDepth, SHAPE_bpctobpp(depthCode)));
  }
  if (dataSize > 0) {
    // Follows directly without padding, just as SHAPE_createsize counted it.
    uint8_t* block = last + lastSize;
    std::memset(block, 0, size_t(dataSize) + 8);
    block[0] = SHAPE_ID_DATA;
    corelib::StoreBE<uint32_t>(block + 4, uint32_t(dataSize));
    SetNextOffset(last, int32_t(block - last));
    last = block;
    lastSize = size_t(dataSize) + 8;
  }
  if (idSize > 0) {
    uint8_t* block = last + lastSize;
    std::memset(block, 0, size_t(idSize) + kHeader);
    block[0] = SHAPE_ID_IDENTITY;
    // The length field holds the bytes reserved behind the header, so the block sizes itself.
    corelib::StoreBE<uint16_t>(block + 4, uint16_t(idSize));
    // Without this flag BlockSize would ignore the length field and measure the header alone.
    corelib::StoreBE<uint16_t>(block + 6, 0x10);
    SetNextOffset(last, int32_t(block - last));
  }
  return shape;
}

// Image memory is taken here and given back through SHAPE_memfree, so the two have to be changed
// as a pair.
void* SHAPE_memallocalign(const char* label, int size, int alignment, int offset, int flags) {
  return MEM_allocalign(label, size, uint32_t(alignment), offset, uint32_t(flags));
}

void SHAPE_memfree(void* memory) { MEM_free(memory); }

SHAPE* SHAPE_create(int width, int height, int depthCode, int paletteDepth, int mipLevels, int allocFlags, int dataSize,
                    int idSize) {
  const int size = SHAPE_createsize(width, height, depthCode, paletteDepth, mipLevels, dataSize, idSize);
  if (size == 0) return nullptr;
  char label[48];
  // Three ints take at most 11 characters each, so the text has at most 38 and fits the label.
  std::snprintf(label, sizeof label, "SHP%dx%dx%d", width, height, depthCode);
  void* memory = SHAPE_memallocalign(label, size, 0, 16, allocFlags);
  if (!memory) return nullptr;
  return SHAPE_createat(static_cast<SHAPE*>(memory), width, height, depthCode, paletteDepth, mipLevels, dataSize,
                        idSize);
}

int SHAPE_clonesize(const SHAPE* shape) {
  CloneLayout layout;
  return LayOutClone(shape, 0, layout) ? int(layout.total) : 0;
}

// The destination needs the number of bytes that SHAPE_clonesize gives. Nothing is written to it
// when the chain cannot be laid out.
bool SHAPE_cloneat(SHAPE* dest, const SHAPE* shape) {
  CloneLayout layout;
  if (!dest || !LayOutClone(shape, 0, layout)) return false;
  CopyLaidOut(Bytes(dest), layout, true);
  return true;
}

// The whole chain goes into one allocation, which the caller releases with SHAPE_destroy.
SHAPE* SHAPE_clone(const SHAPE* shape) {
  CloneLayout layout;
  if (!LayOutClone(shape, 0, layout)) return nullptr;
  void* memory = SHAPE_memallocalign(SHAPE_longname(shape), int(layout.total), 0, 16, 0x400);
  if (!memory) return nullptr;
  CopyLaidOut(static_cast<uint8_t*>(memory), layout, true);
  return static_cast<SHAPE*>(memory);
}

// Frees one allocation with all its blocks, so it takes the start of a created or cloned image. An
// image from SHAPE_image lies inside its archive and must not be passed here.
void SHAPE_destroy(SHAPE* shape) {
  if (!shape) return;
  shape->id = 0;
  SHAPE_memfree(shape);
}

uint8_t* SHAPE_data(const SHAPE* shape) {
  if (!shape) return nullptr;
  auto* b = const_cast<uint8_t*>(Bytes(shape));
  if (!DataElsewhere(shape)) return b + kHeader;
  const uint32_t offset = corelib::LoadBE<uint32_t>(b + kHeader);
  // The offset word is a 32-bit address difference, so pixels may lie before the header too: an
  // image below 4 GiB adds it as the console does, wrapping at 4 GiB.
  const auto at = reinterpret_cast<uintptr_t>(b);
  // With the image at 0x1000 and an offset word of 0xFFFFFF00, the sum wraps to 0xF00, 256 bytes
  // before the header.
  if (at <= UINT32_MAX) return reinterpret_cast<uint8_t*>(uintptr_t(uint32_t(at + offset)));
  return b + offset;
}

// Packed pixels have no address of their own and give null, as does a level the image does not
// have. x and y are not checked against the size of the level.
uint8_t* SHAPE_getpixeladr(const SHAPE* shape, int x, int y, int level) {
  if (!shape || IsCompressed(shape->id) || level < 0) return nullptr;
  int bits = StorageBits(shape->id);
  int width = shape->width;
  int height = shape->height;
  if (bits == 0 || width <= 0 || height <= 0) return nullptr;
  uint8_t* data = SHAPE_data(shape);
  if (IsTiled(shape)) {
    // A tiled image can hold fewer levels than its flags count, so the real number is worked out
    // from the sides.
    if (level >= SHAPE_tiledlevels(width, height, MipCount(shape))) return nullptr;
    const int64_t start = TiledLevelStart(bits, width, height, level);
    if (shape->id == 0x1E) return data + start;
    // The offset comes in bits. Dividing by 8 gives an odd 4-bit pixel the same address as its
    // left neighbour.
    return data + start + GetSwizzledPixelOffset(x, y, width >> level, height >> level, bits) / 8;
  }
  if (unsigned(level) > MipCount(shape)) return nullptr;
  if (shape->id == 0x1E) {
    width = ((width + 7) & ~7) / 4;
    height = ((height + 7) & ~7) / 4;
    x /= 4;
    y /= 4;
    bits = 64;
  }
  int64_t sum = 0;
  for (int i = 0; i < level; ++i) {
    sum = (sum + 31) & ~int64_t(31);
    sum += int64_t(width) * height * bits;
    if (width >= 2) width /= 2;
    if (height >= 2) height /= 2;
  }
  // Rows are padded to whole bytes. In level 0 at 4 bits and width 5 a row takes 24 bits, so x =
  // 3, y = 2 lies at bit 12 + 48 = 60, in byte 7.
  sum += int64_t(bits) * x + int64_t(y) * ((int64_t(bits) * width + 7) & ~int64_t(7));
  return data + sum / 8;
}

// The header of dest must be filled in already, since SHAPE_data reads it, and its pixel area must
// hold all tiled levels. The two images must not share pixels, because a level is cleared before
// it is filled.
bool SHAPE_swizzleat(SHAPE* dest, const SHAPE* src) {
  if (!dest || !src || IsCompressed(src->id)) return false;
  const int bits = shapetypetobpp[src->id];
  const SwizzleLevel convert = SwizzleFor(bits);
  if (!convert) return false;
  const int width = src->width;
  const int height = src->height;
  const int levels = SHAPE_tiledlevels(width, height, MipCount(src));
  if (levels == 0) return false;
  uint8_t* out = SHAPE_data(dest);
  for (int level = 0; level < levels; ++level) {
    const uint8_t* in = SHAPE_getpixeladr(src, 0, 0, level);
    uint8_t* to = out + TiledLevelStart(bits, width, height, level);
    const int w = width >> level;
    const int h = height >> level;
    // Partial tiles are padded with zeros.
    std::memset(to, 0, size_t(TiledLevelBytes(bits, w, h)));
    if (!in || !convert(to, in, w, h)) return false;
  }
  // Written last, so dest is not marked as tiled when a level fails. The level count is replaced
  // by the levels really converted: 8x2 with three smaller levels stores 1.
  const uint32_t flags =
      (uint32_t(dest->flags) & ~SHAPE_FLAG_MIPMASK) | SHAPE_FLAG_TILED | (uint32_t(levels - 1) << SHAPE_FLAG_MIPSHIFT);
  dest->flags = flags;
  return true;
}

// The result is a new allocation owned by the caller, also when the image is tiled already and
// merely cloned.
SHAPE* SHAPE_swizzle(const SHAPE* shape) {
  if (!shape || !HoldsPixels(shape->id)) return nullptr;
  if (IsTiled(shape)) return SHAPE_clone(shape);
  if (!SwizzleFor(shapetypetobpp[shape->id & 0x7F]) || IsCompressed(shape->id)) return nullptr;
  // The tiled levels are larger than the untiled ones wherever a side is not a multiple of the
  // tile, so the copy is laid out for the tiled size.
  const int tiledSize = SHAPE_size(shape->id, shape->width, shape->height, MipCount(shape), true);
  CloneLayout layout;
  if (tiledSize == 0 || !LayOutClone(shape, size_t(tiledSize), layout)) return nullptr;
  void* memory = SHAPE_memallocalign(SHAPE_longname(shape), int(layout.total), 0, 16, 0x400);
  if (!memory) return nullptr;
  auto* copy = static_cast<SHAPE*>(memory);
  // Copies the header of the first block and the other blocks whole; the pixels follow from
  // SHAPE_swizzleat, which needs that header.
  CopyLaidOut(static_cast<uint8_t*>(memory), layout, false);
  if (!SHAPE_swizzleat(copy, shape)) {
    SHAPE_memfree(memory);
    return nullptr;
  }
  return copy;
}

// Tile number times 32, plus 4 bytes per row and one byte per pixel pair. For x = 10, y = 9 and
// width 16 that is tile 1 + 1 * 2 = 3, so 96 + 4 + 1 = 101.
int GC_swizzleGetPixelOffset4(int x, int y, int width) {
  return (((x >> 3) + (y >> 3) * ((width + 7) >> 3)) << 5) + ((y & 7) << 2) + ((x >> 1) & 3);
}
// Tiles are 8 wide and 4 high with 8 bytes per row. For x = 9, y = 5 and width 16 the result is 96
// + 8 + 1 = 105.
int GC_swizzleGetPixelOffset8(int x, int y, int width) {
  return (((x >> 3) + (y >> 2) * ((width + 7) >> 3)) << 5) + ((y & 3) << 3) + (x & 7);
}
// Tiles are 4x4 with 2 bytes per pixel. For x = 5, y = 6 and width 8 the result is 96 + 16 + 2 =
// 114.
int GC_swizzleGetPixelOffset16(int x, int y, int width) {
  return (((x >> 2) + (y >> 2) * ((width + 3) >> 2)) << 5) + ((y & 3) << 3) + ((x & 3) << 1);
}
// Gives the place of the pixel's first two bytes; the other two lie 32 bytes further on. For x =
// 5, y = 6 and width 8 they are at 192 + 16 + 2 = 210 and at 242.
int GC_swizzleGetPixelOffset32(int x, int y, int width) {
  return (((x >> 2) + (y >> 2) * ((width + 3) >> 2)) << 6) + ((y & 3) << 3) + ((x & 3) << 1);
}

// Answers in bits, since a 4-bit pixel can start in the middle of a byte: x = 3, y = 0 gives 8 + 4
// = 12. The height has no influence on the place.
int GetSwizzledPixelOffset(int x, int y, int width, int /*height*/, int bits) {
  switch (bits) {
    case 4:
      return GC_swizzleGetPixelOffset4(x, y, width) * 8 + ((x & 1) ? 4 : 0);
    case 8:
      return GC_swizzleGetPixelOffset8(x, y, width) * 8;
    case 15:
    case 16:
      return GC_swizzleGetPixelOffset16(x, y, width) * 8;
    case 32:
      return GC_swizzleGetPixelOffset32(x, y, width) * 8;
    default:
      return 0;
  }
}

// Source row y, byte j goes to the tiled place of that byte.
void GC_swizzle4(const void* src, int width, int height, int srcStride, void* dest) {
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dest);
  // Moves whole bytes, two pixels at a time, so an odd width takes the unused half of the last
  // byte along.
  const int rowBytes = (width + 1) / 2;
  for (int y = 0; y < height; ++y) {
    for (int j = 0; j < rowBytes; ++j) out[GC_swizzleGetPixelOffset4(j * 2, y, width)] = in[y * srcStride + j];
  }
}

// Writes just the bytes that have a source pixel. The rest of a partial tile keeps its old
// contents, so SHAPE_swizzleat clears the level first.
void GC_swizzle8(const void* src, int width, int height, int srcStride, void* dest) {
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dest);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out[GC_swizzleGetPixelOffset8(x, y, width)] = in[y * srcStride + x];
  }
}

// Pixels move as byte pairs without swapping, so the source must already be in the byte order
// wanted in the tile.
void GC_swizzle16(const void* src, int width, int height, int srcStride, void* dest) {
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dest);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      std::memcpy(out + GC_swizzleGetPixelOffset16(x, y, width), in + y * srcStride + x * 2, 2);
  }
}

// Alpha and red stay in the tile's first 32-byte plane, green and blue go to the second.
void GC_swizzle32(const void* src, int width, int height, int srcStride, void* dest) {
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dest);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = in + y * srcStride + x * 4;
      uint8_t* t = out + GC_swizzleGetPixelOffset32(x, y, width);
      t[0] = p[0], t[1] = p[1];
      t[32] = p[2], t[33] = p[3];
    }
  }
}

// Supplies the row length of tightly packed pixels: 5 pixels at 4 bits take (20 + 7) / 8 = 3
// bytes. The constant result is there to fit SwizzleLevel, as in the three functions below.
bool SHAPE_swizzle4(void* dest, const void* src, int width, int height) {
  GC_swizzle4(src, width, height, (width * 4 + 7) / 8, dest);
  return true;
}
bool SHAPE_swizzle8(void* dest, const void* src, int width, int height) {
  GC_swizzle8(src, width, height, width, dest);
  return true;
}
bool SHAPE_swizzle16(void* dest, const void* src, int width, int height) {
  GC_swizzle16(src, width, height, width * 2, dest);
  return true;
}
bool SHAPE_swizzle32(void* dest, const void* src, int width, int height) {
  GC_swizzle32(src, width, height, width * 4, dest);
  return true;
}

// These sizes cover one level without a header, in whole tiles: 5x5 at 8 bits takes 1 x 2 tiles,
// 64 bytes.
int SHAPE_swizzlesize4(int width, int height) { return ClampToInt(TiledLevelBytes(4, width, height)); }
int SHAPE_swizzlesize8(int width, int height) { return ClampToInt(TiledLevelBytes(8, width, height)); }
int SHAPE_swizzlesize16(int width, int height) { return ClampToInt(TiledLevelBytes(16, width, height)); }
int SHAPE_swizzlesize32(int width, int height) { return ClampToInt(TiledLevelBytes(32, width, height)); }

// Multiplies 16.16 fixed-point numbers: 0x18000 by 0x20000, 1.5 by 2, gives 0x30000. Adding 0x8000
// rounds to the nearest step. The product is formed in 64 bits, but the result keeps its low 32
// bits, so 256.0 times 256.0 comes out as 0.
int fixedmult(int a, int b) { return int(uint32_t(uint64_t((int64_t(a) * int64_t(b) + 0x8000) >> 16))); }
