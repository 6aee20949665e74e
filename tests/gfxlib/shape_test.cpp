// Images: archives checked against their own size, block sizes, creation, copies, addressing of
// mip levels and the tiled layouts the texture hardware reads.
#include "gfxlib/shape.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/mem.h"
#include "platform/gx/texdecode.h"
#include "platform/gx/texlayout.h"
#include "system/alloc.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

// Bytes in arena memory, 32-byte aligned, with a poisoned tail so that a read or write past
// them is caught.
class AlignedPlaced {
 public:
  // The arena has to be set up before the allocation. The block is 64 bytes longer than the
  // contents, and only that tail is poisoned, so the first byte past the contents already traps.
  explicit AlignedPlaced(const std::vector<uint8_t>& bytes) : m_size(bytes.size()) {
    mallocinit();
    m_data = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, m_size + kGuard, 32, ZNK_ALLOC_STD));
    std::memcpy(m_data, bytes.data(), m_size);
    ASAN_POISON_MEMORY_REGION(m_data + m_size, kGuard);
  }
  ~AlignedPlaced() {
    // Poisoning done by hand lasts until it is lifted, so the tail is opened again before the
    // allocator takes the block back.
    ASAN_UNPOISON_MEMORY_REGION(m_data + m_size, kGuard);
    ZNK_free(m_data);
  }
  // The object owns its block, and a copy would free it a second time.
  AlignedPlaced(const AlignedPlaced&) = delete;
  AlignedPlaced& operator=(const AlignedPlaced&) = delete;
  uint8_t* data() const { return m_data; }

 private:
  static constexpr size_t kGuard = 64;
  size_t m_size;
  uint8_t* m_data;
};

// Byte i is seed + 7 * i modulo 256. As 7 is odd, 256 bytes in a row are all different, so shifted
// or swapped data shows up in a comparison.
std::vector<uint8_t> Ramp(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
  return v;
}

TEST(ShapeTables, DepthCodesAndFormatsAgree) {
  EXPECT_EQ(SHAPE_type(1555), 0x15);
  EXPECT_EQ(SHAPE_type(565), 0x14);
  EXPECT_EQ(QelGL::FindTexConv(QelGL::TexConvTable, QelGL::TexConvTableSize, 0x14)->format, uint32_t(GX_TF_RGB565));
  EXPECT_EQ(QelGL::FindTexConv(QelGL::TexConvTable, QelGL::TexConvTableSize, 0x15)->format, uint32_t(GX_TF_RGB5A3));
  EXPECT_EQ(shapetypetobpp[0x14], 16);
  // This table gives 15 for 0x15, so dividing its value by 8 yields 1 byte and not the 2 that such
  // a pixel occupies.
  EXPECT_EQ(shapetypetobpp[0x15], 15);
  EXPECT_EQ(SHAPE_cluttype(32), 0x33);
  EXPECT_TRUE(SHAPE_isclut(0x31));
  EXPECT_FALSE(SHAPE_isclut(0x19));
  EXPECT_EQ(SHAPE_bpctobpp(0), 32);
  // The factors are 16.16 fixed point: 1.5 * 1.5 = 2.25, which is 0x24000. The next line checks
  // that the sign survives, with -1.0 * 0.5 = -0.5.
  EXPECT_EQ(fixedmult(0x18000, 0x18000), 0x24000);
  EXPECT_EQ(fixedmult(-0x10000, 0x8000), -0x8000);
}

TEST(ShapeSizes, LevelsPalettesAndLimits) {
  // The 16-byte header plus three levels at one byte per pixel: 16 + 4096 + 1024 + 256 = 5392. The
  // levels argument counts those after the first.
  EXPECT_EQ(SHAPE_size(0x19, 64, 64, 2, false), 5392);
  EXPECT_EQ(SHAPE_imagesize(64, 64, 8, 2), 4096 + 1024 + 256);
  // The pixel count is small here, so it is the width alone that is refused, with a size of 0.
  EXPECT_EQ(SHAPE_imagesize(65537, 1, 32, 0), 0);
  EXPECT_EQ(SHAPE_imagesize(4, 4, 24, 0), 0);
  EXPECT_EQ(SHAPE_imagesize(40000, 40000, 8, 0), 0);  // more than a thousand million pixels
  // A 2 x 1 image stops after its 1 x 1 level whatever the levels asked for.
  EXPECT_EQ(SHAPE_imagesize(2, 1, 32, 5), 32 + 4);
  // Tiled sizes count only levels that hold pixels: 8 x 2 has two of the four asked for.
  EXPECT_EQ(SHAPE_tiledlevels(8, 2, 3), 2);
  // A 32-bit tile holds 4 x 4 pixels in 64 bytes. Level 0 (8 x 2) takes two tiles, level 1 (4 x 1)
  // takes one, and level 2 would be 2 x 0 and adds nothing.
  EXPECT_EQ(SHAPE_size(0x16, 8, 2, 3, true), 16 + 128 + 64);
  // Partial tiles count whole: 5 x 3 needs two 4 x 4 tiles of 32 bytes each.
  EXPECT_EQ(SHAPE_size(0x14, 5, 3, 0, true), 16 + 64);

  alignas(32) static uint8_t memory[512];
  SHAPE* s = SHAPE_createat(reinterpret_cast<SHAPE*>(memory), 16, 16, 4, 16, 0, 0, 0);
  ASSERT_NE(SHAPE_clut(s), nullptr);
  // Header and pixels end at 16 + 128 = 144, but the palette starts at 160. Its data at 176 is
  // then 160 bytes past the pixels at 16, a multiple of 32, so it is aligned whenever the pixels
  // are.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(SHAPE_clut(s)) - memory, 160);
  // Given a palette block, the lookup returns that same block, so callers may pass either one.
  EXPECT_EQ(SHAPE_clut(SHAPE_clut(s)), SHAPE_clut(s));
  EXPECT_EQ(SHAPE_createsize(16, 16, 4, 16, 0, 0, 0), 160 + 32 + 16);
  EXPECT_EQ(SHAPE_clut(s)->width, 16);
}

// Two images with different block chains go through the writer and are looked up again by index.
// The first carries a name, hot spots and data behind its pixels; the second is untiled and
// compressed.
TEST(ShapeArchive, WrittenImagesAreFoundWithTheirBlocks) {
  tools::ShpgImage a;
  a.name = "ab";
  a.id = 0x14;
  a.width = a.height = 4;
  a.pixels = Ramp(32);
  a.longName = "a long name";
  a.hotSpots = {{1, 2}, {3, 4}};
  a.data = Ramp(5);
  tools::ShpgImage b;
  b.name = "pack";
  b.id = 0x16;
  b.width = b.height = 4;
  b.tiled = false;
  // Sixty-four equal bytes are sure to shrink, which the size bounds on the packed image below
  // rely on.
  b.pixels = std::vector<uint8_t>(64, 9);
  b.compressed = true;
  tools::ShpgLayout layout;
  AlignedPlaced archive(tools::WriteShpg({a, b}, "GRP", &layout));

  EXPECT_EQ(SHAPE_count(archive.data()), 2);
  // Names fill four bytes, padded with spaces and without a terminator, hence memcmp and not a
  // string comparison.
  char name[4];
  EXPECT_EQ(std::memcmp(SHAPE_name(archive.data(), 0, name), "ab  ", 4), 0);
  for (int bad : {2, -1}) {
    // The buffer is filled first, so the zeros found afterwards must have been written by the call
    // for the bad index.
    std::memset(name, 'x', 4);
    SHAPE_name(archive.data(), bad, name);
    EXPECT_EQ(std::memcmp(name, "\0\0\0\0", 4), 0) << bad;
  }
  SHAPE* first = SHAPE_image(archive.data(), 0);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(first), archive.data() + layout.imageOffsets[0]);
  EXPECT_EQ(uintptr_t(SHAPE_data(first)) % 32, 0u);
  EXPECT_STREQ(SHAPE_longname(first), "a long name");
  ASSERT_NE(SHAPE_hotspots(first), nullptr);
  // The pointer leads straight to the coordinates, stored as big-endian 32-bit words 1, 2, 3, 4;
  // byte 12 is the last of them.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(static_cast<uint8_t*>(SHAPE_hotspots(first)) + 12), 4u);
  EXPECT_EQ(SHAPE_clut(first), nullptr);
  SHAPE* packed = SHAPE_image(archive.data(), 1);
  ASSERT_NE(packed, nullptr);
  EXPECT_GT(SHAPE_size(packed), 16);
  EXPECT_LT(SHAPE_size(packed), 16 + 64);
  EXPECT_EQ(SHAPE_image(archive.data(), 2), nullptr);
}

// Archives are disc data: whatever their fields say, nothing is read outside them.
TEST(ShapeArchive, BrokenArchivesAreRefused) {
  tools::ShpgImage a;
  a.name = "img";
  a.id = 0x14;
  a.width = a.height = 4;
  a.pixels = Ramp(32);
  a.longName = "nm";
  a.paletteId = 0;
  tools::ShpgLayout layout;
  const std::vector<uint8_t> good = tools::WriteShpg({a}, "G", &layout);
  const uint32_t image = layout.imageOffsets[0];
  // Block 0 of the chain is the pixel block, so block 1 is the long name.
  const uint32_t nameBlock = layout.blockOffsets[0][1];
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    // Damage to the magic or the count makes the whole archive count as empty. Damage further in
    // leaves the count at 1, and only the image lookup fails.
    bool countSurvives;
  };
  // Each row overwrites a few bytes of a good archive. Fields are big-endian: the count is at 8,
  // the first directory offset at 20, and within a block the 24-bit distance to the next block is
  // at 1, the width at 4 and the pixel offset at 12.
  const Case cases[] = {
      {"magic", 0, {'X'}, false},
      {"count past the directory", 8, {0, 0, 1, 0}, false},
      {"negative count", 8, {0x80, 0, 0, 0}, false},
      {"directory offset past the end", 20, {0, 1, 0, 0}, true},
      {"directory offset into the header", 20, {0, 0, 0, 4}, true},
      {"next block past the end", image + 1, {0x10, 0, 0}, true},
      {"next block loops back", nameBlock + 1, {0xFF, 0xFF, 0xFF}, true},
      {"pixels larger than the archive", image + 4, {0x7F, 0xFF}, true},
      {"name without its end", size_t(good.size() - 4), {'x', 'x', 'x', 'x'}, true},
      {"pixels elsewhere outside", image + 12, {0x10, 0, 0, 0}, true},
      {"first block not a pixel block", image, {0x7C}, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + c.at, c.bytes.data(), c.bytes.size());
    // The row's own four bytes change only the end of the archive; a zero earlier in the block
    // would still end the name, so everything after its 4-byte header is overwritten too.
    if (std::string(c.what) == "name without its end") {
      // The long name runs to the archive's end.
      std::memset(bytes.data() + nameBlock + 4, 'x', bytes.size() - nameBlock - 4);
    }
    // The poisoned tail begins right at the archive's end, so a lookup that reads too far fails
    // even if it returns null.
    AlignedPlaced archive(bytes);
    EXPECT_EQ(SHAPE_count(archive.data()), c.countSurvives ? 1 : 0) << c.what;
    EXPECT_EQ(SHAPE_image(archive.data(), 0), nullptr) << c.what;
  }
}

// The tiled offsets of every depth agree with the gx layer's own texel layout.
TEST(ShapeTiling, PixelOffsetsMatchTheTextureLayout) {
  struct Depth {
    int bits;
    u32 format;
    int (*offset)(int, int, int);
  };
  const Depth depths[] = {{4, GX_TF_I4, GC_swizzleGetPixelOffset4},
                          {8, GX_TF_I8, GC_swizzleGetPixelOffset8},
                          {16, GX_TF_RGB565, GC_swizzleGetPixelOffset16},
                          {32, GX_TF_RGBA8, GC_swizzleGetPixelOffset32}};
  for (const Depth& d : depths) {
    const gxtex::FormatInfo* info = gxtex::FindFormat(d.format);
    ASSERT_NE(info, nullptr);
    // Widths such as 5 and 13 are no multiple of a tile, so the offsets agree only if each row of
    // tiles is rounded up to whole tiles.
    for (int width : {1, 5, 8, 13, 32}) {
      for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < width; ++x) {
          ASSERT_EQ(size_t(d.offset(x, y, width)), gxtex::TexelOffset(info->tile, u32(x), u32(y), u32(width)))
              << d.bits << " bits, " << width << " wide, (" << x << ", " << y << ")";
          // This function answers in bits. At 4 bits two pixels share a byte, so an odd x adds 4:
          // pixel (1, 0) is in byte 0 and gives 4.
          EXPECT_EQ(GetSwizzledPixelOffset(x, y, width, 11, d.bits),
                    d.offset(x, y, width) * 8 + (d.bits == 4 && (x & 1) ? 4 : 0));
        }
      }
    }
  }
}

// A level picture: a few distinct colours that survive every format's quantisation well enough
// to be compared after a round trip through the same decoder.
std::vector<uint8_t> LevelPicture(int w, int h, int level) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    // Only red depends on the level, by 60 a step, so that reading the wrong level gives a
    // different picture.
    p[size_t(i) * 4] = uint8_t(i * 37 + level * 60);
    p[size_t(i) * 4 + 1] = uint8_t(i * 91);
    p[size_t(i) * 4 + 2] = uint8_t(255 - i * 13);
    p[size_t(i) * 4 + 3] = uint8_t(i & 1 ? 255 : 128);
  }
  return p;
}

// Tiled chains written by the archive writer are read back level by level where the texture
// hardware reads them, including levels smaller than a tile.
TEST(ShapeTiling, TiledChainsAreAddressedWhereTheHardwareReadsThem) {
  struct Format {
    uint8_t id;
    u32 format;
  };
  const Format formats[] = {{0x10, GX_TF_I4},     {0x11, GX_TF_I8},     {0x13, GX_TF_IA8},
                            {0x14, GX_TF_RGB565}, {0x15, GX_TF_RGB5A3}, {0x16, GX_TF_RGBA8}};
  struct Size {
    int w, h;
  };
  for (const Format& f : formats) {
    for (Size size : {Size{8, 8}, Size{4, 4}, Size{5, 3}, Size{9, 5}}) {
      // Asking for 15 extra levels returns as many as hold pixels: 5 x 3 has two (5 x 3, 2 x 1)
      // and 9 x 5 has three, since the next would be 1 x 0.
      const int levels = SHAPE_tiledlevels(size.w, size.h, 15);
      std::vector<std::vector<uint8_t>> pictures;
      for (int l = 0; l < levels; ++l) pictures.push_back(LevelPicture(size.w >> l, size.h >> l, l));
      tools::ShpgImage image;
      image.name = "lv";
      image.id = f.id;
      image.width = size.w;
      image.height = size.h;
      image.mipLevels = unsigned(levels - 1);
      image.pixels = tools::EncodeGXTextureChain(f.format, pictures, u32(size.w), u32(size.h));
      ASSERT_FALSE(image.pixels.empty());
      // The writer's chain and the library's size must agree before addresses are compared; the 16
      // is the image header.
      ASSERT_EQ(image.pixels.size() + 16, size_t(SHAPE_size(f.id, size.w, size.h, unsigned(levels - 1), true)));
      AlignedPlaced archive(tools::WriteShpg({image}));
      const SHAPE* s = SHAPE_image(archive.data(), 0);
      ASSERT_NE(s, nullptr);
      const uint8_t* end = SHAPE_data(s) + image.pixels.size();
      for (int l = 0; l < levels; ++l) {
        const u32 lw = u32(size.w >> l), lh = u32(size.h >> l);
        const uint8_t* at = SHAPE_getpixeladr(s, 0, 0, l);
        ASSERT_NE(at, nullptr);
        GXTexLevel got, want;
        // The decoder starts at the address the library gives and may read to the end of the whole
        // chain, so a wrong address shows as wrong pixels.
        ASSERT_TRUE(GXTexDecodeLevel({at, size_t(end - at)}, f.format, lw, lh, nullptr, &got));
        // The same level encoded on its own is the reference. Both sides lose the same precision
        // in the format, so the decoded pixels can be compared exactly.
        const std::vector<uint8_t> alone = tools::EncodeGXTexture(f.format, pictures[size_t(l)], lw, lh);
        ASSERT_TRUE(GXTexDecodeLevel(alone, f.format, lw, lh, nullptr, &want));
        EXPECT_EQ(got.rgba, want.rgba) << "id " << int(f.id) << " " << size.w << "x" << size.h << " level " << l;
      }
    }
  }
  alignas(32) static uint8_t memory[16 + 512];
  SHAPE* s16 = SHAPE_createat(reinterpret_cast<SHAPE*>(memory), 8, 8, 16, 0, 3, 0, 0);
  // The address calculation goes by this flag, so setting it is enough to get tiled offsets
  // without any pixels being rearranged.
  s16->flags = uint32_t(s16->flags) | SHAPE_FLAG_TILED;
  // Each level takes at least one 32-byte tile: 128 for 8 x 8, then 32 for 4 x 4 and 32 for 2 x 2,
  // which puts the 1 x 1 level at 192.
  EXPECT_EQ(SHAPE_getpixeladr(s16, 0, 0, 3) - SHAPE_data(s16), 192);
  SHAPE* s32 = SHAPE_createat(reinterpret_cast<SHAPE*>(memory), 4, 4, 32, 0, 2, 0, 0);
  s32->flags = uint32_t(s32->flags) | SHAPE_FLAG_TILED;
  // At 32 bits a tile is 64 bytes, so the 4 x 4 and 2 x 2 levels take 64 each.
  EXPECT_EQ(SHAPE_getpixeladr(s32, 0, 0, 2) - SHAPE_data(s32), 128);
}

// Untiled pixels of an image; bits per pixel 16 or 32.
SHAPE* UntiledImage(int w, int h, int depth) {
  // The caller owns the result and releases it with SHAPE_destroy; a failed creation is passed on
  // as null.
  SHAPE* s = SHAPE_create(w, h, depth, 0, 0, 0);
  if (!s) return nullptr;
  const int bytes = depth / 8;
  for (int i = 0; i < w * h * bytes; ++i) SHAPE_data(s)[i] = uint8_t(i * 5 + 1);
  return s;
}

// A swizzled copy holds every pixel where the tiled layout puts it, zeros elsewhere, and is
// sized for the tiled levels; swizzling into a block of exactly that size writes nothing past it.
TEST(ShapeTiling, SwizzledCopiesAreWholeAndStayInside) {
  mallocinit();
  struct Case {
    int w, h, depth;
    u32 format;
  };
  for (const Case& c : {Case{5, 3, 16, GX_TF_RGB565}, Case{6, 5, 32, GX_TF_RGBA8}}) {
    SHAPE* src = UntiledImage(c.w, c.h, c.depth);
    ASSERT_NE(src, nullptr);
    // The tiled size exceeds the untiled one: 5 x 3 at 16 bits has 30 bytes of pixels but fills
    // two tiles, 64 bytes.
    const int tiledSize = SHAPE_size(src->id, c.w, c.h, 0, true);
    SHAPE* copy = SHAPE_swizzle(src);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SHAPE_size(copy), tiledSize);
    EXPECT_GE(MEM_size(copy), tiledSize);

    // The block is exactly the tiled size and filled with 0xEE, so the comparison with the copy
    // fails if padding is left unwritten, and a write past the end hits the poisoned tail.
    AlignedPlaced dest(std::vector<uint8_t>(size_t(tiledSize), 0xEE));
    // Only the 16-byte header is copied beforehand; the pixels have to come from the swizzling.
    std::memcpy(dest.data(), src, 16);
    auto* d = reinterpret_cast<SHAPE*>(dest.data());
    ASSERT_TRUE(SHAPE_swizzleat(d, src));
    EXPECT_TRUE(uint32_t(d->flags) & SHAPE_FLAG_TILED);
    EXPECT_EQ(std::memcmp(SHAPE_data(d), SHAPE_data(copy), size_t(tiledSize - 16)), 0);

    const gxtex::FormatInfo* info = gxtex::FindFormat(c.format);
    std::vector<uint8_t> expected(size_t(tiledSize - 16), 0);
    const int bytes = c.depth / 8;
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const uint8_t* p = SHAPE_data(src) + (y * c.w + x) * bytes;
        const size_t at = gxtex::TexelOffset(info->tile, u32(x), u32(y), u32(c.w));
        expected[at] = p[0], expected[at + 1] = p[1];
        // A 32-bit tile keeps the first two bytes of its pixels in one half and the last two in
        // the other, 32 bytes further on.
        if (bytes == 4) expected[at + 32] = p[2], expected[at + 33] = p[3];
      }
    }
    EXPECT_EQ(std::vector<uint8_t>(SHAPE_data(copy), SHAPE_data(copy) + expected.size()), expected);
    SHAPE_destroy(copy);
    SHAPE_destroy(src);
  }
  // The first 32-bit pixel A R G B: A R at tile bytes 0-1, G B at 32-33.
  SHAPE* rgba = UntiledImage(4, 4, 32);
  SHAPE* tiled = SHAPE_swizzle(rgba);
  ASSERT_NE(tiled, nullptr);
  const uint8_t* t = SHAPE_data(tiled);
  const uint8_t* p = SHAPE_data(rgba);
  EXPECT_EQ((std::vector<uint8_t>{t[0], t[1], t[32], t[33]}), (std::vector<uint8_t>{p[0], p[1], p[2], p[3]}));
  SHAPE_destroy(tiled);
  SHAPE_destroy(rgba);
}

TEST(ShapeTiling, AnUnsupportedDepthLeavesTheTiledFlagClear) {
  // Static memory starts as zeros, so the tiled flag is clear beforehand and the check below shows
  // that the refused call did not set it.
  alignas(32) static uint8_t src[64], dest[64];
  auto* s = reinterpret_cast<SHAPE*>(src);
  s->id = 0x04;  // 24 bits
  s->width = 2;
  s->height = 2;
  EXPECT_FALSE(SHAPE_swizzleat(reinterpret_cast<SHAPE*>(dest), s));
  EXPECT_FALSE(uint32_t(reinterpret_cast<SHAPE*>(dest)->flags) & SHAPE_FLAG_TILED);
  EXPECT_EQ(SHAPE_swizzle(s), nullptr);
}

// Copies keep palette data on 32 bytes and other blocks on 16, and rewrite their chain.
TEST(ShapeClone, BlocksKeepTheirAlignmentAndChain) {
  tools::ShpgImage a;
  a.name = "pal";
  a.id = 0x18;
  a.width = 8;
  a.height = 8;
  a.pixels = Ramp(32);
  a.paletteId = 0x31;
  a.paletteEntries = 16;
  a.palette = Ramp(32, 3);
  a.data = Ramp(3);
  a.identity = true;
  a.identityBytes = std::vector<uint8_t>(12, 0);
  a.longName = "palette image";
  AlignedPlaced archive(tools::WriteShpg({a}));
  const SHAPE* s = SHAPE_image(archive.data(), 0);
  ASSERT_NE(s, nullptr);
  SHAPE* copy = SHAPE_clone(s);
  ASSERT_NE(copy, nullptr);
  // The copy's whole chain has to fit in the size that SHAPE_clonesize announced.
  ASSERT_TRUE(SHAPE_check(copy, size_t(SHAPE_clonesize(s))));
  EXPECT_EQ(uintptr_t(SHAPE_data(copy)) % 32, 0u);
  const SHAPE* clut = SHAPE_clut(copy);
  ASSERT_NE(clut, nullptr);
  EXPECT_EQ(uintptr_t(SHAPE_data(clut)) % 32, 0u);
  EXPECT_EQ(std::memcmp(SHAPE_data(clut), a.palette.data(), 32), 0);
  EXPECT_EQ(std::memcmp(SHAPE_data(copy), a.pixels.data(), 32), 0);
  EXPECT_STREQ(SHAPE_longname(copy), "palette image");
  // The text follows a 4-byte block header, so stepping back 4 gives the block's start, which is
  // what is aligned to 16.
  EXPECT_EQ(uintptr_t(SHAPE_longname(copy) - 4) % 16, 0u);
  // The identity block (28 bytes) carries its value as text.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(copy);
  int blocks = 0;
  bool sawText = false;
  for (const uint8_t* at = b;; ++blocks) {
    if (at[0] == 0x69) sawText = std::strcmp(reinterpret_cast<const char*>(at + 16), "QelGL12") == 0;
    // The distance is a 24-bit big-endian number counted from the current block, and zero marks
    // the last one.
    const int next = (at[1] << 16 | at[2] << 8 | at[3]);
    if (!next) break;
    EXPECT_EQ((at + next - b) % 16, 0);
    at += next;
  }
  // The loop counts links, one fewer than the blocks: four links join pixels, palette, data,
  // identity and name.
  EXPECT_EQ(blocks + 1, 5);
  EXPECT_TRUE(sawText);
  SHAPE_destroy(copy);
}

// A copy never keeps an offset that points outside it.
TEST(ShapeClone, ImagesWithPixelsElsewhereAreNotCopied) {
  for (bool compressed : {false, true}) {
    tools::ShpgImage a;
    a.name = "far";
    a.id = 0x14;
    a.width = a.height = 4;
    a.pixels = Ramp(32);
    a.pixelsElsewhere = true;
    a.compressed = compressed;
    AlignedPlaced archive(tools::WriteShpg({a}));
    const SHAPE* s = SHAPE_image(archive.data(), 0);
    ASSERT_NE(s, nullptr) << compressed;
    EXPECT_EQ(uintptr_t(SHAPE_data(s)) % 32, 0u);
    // Compressed bytes differ from the ramp, so only the plain image can be compared with it.
    if (!compressed) {
      EXPECT_EQ(std::memcmp(SHAPE_data(s), a.pixels.data(), 32), 0);
    }
    // A clone size of 0 is the refusal. Clone and swizzle then return null, so there is nothing to
    // destroy.
    EXPECT_EQ(SHAPE_clonesize(s), 0) << compressed;
    EXPECT_EQ(SHAPE_clone(s), nullptr) << compressed;
    EXPECT_EQ(SHAPE_swizzle(s), nullptr) << compressed;
  }
}

TEST(ShapeCreate, PalettesAndExtraBlocks) {
  mallocinit();
  SHAPE* s = SHAPE_create(16, 16, 8, 32, 0, 0, 10, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(uintptr_t(SHAPE_data(s)) % 32, 0u);
  EXPECT_TRUE(SHAPE_check(s, size_t(SHAPE_createsize(16, 16, 8, 32, 0, 10, 4))));
  const SHAPE* clut = SHAPE_clut(s);
  ASSERT_NE(clut, nullptr);
  EXPECT_EQ(clut->id, 0x33);
  // An 8-bit image gets 256 palette entries, one for each pixel value.
  EXPECT_EQ(clut->width, 256);
  // Entry 7 occupies bytes 28 to 31 and must hold an opaque grey of 7, so creation also fills the
  // palette in.
  EXPECT_EQ(std::vector<uint8_t>(SHAPE_data(clut) + 4 * 7, SHAPE_data(clut) + 4 * 8),
            (std::vector<uint8_t>{255, 7, 7, 7}));
  // 272 pixel block, palette at 288 (1040), data at 1328 (18), identity moved to 1360 (20).
  EXPECT_EQ(SHAPE_clonesize(s), 1380);
  SHAPE_destroy(s);
  EXPECT_EQ(SHAPE_create(4, 4, 24, 0, 0, 0), nullptr);
}

}  // namespace
