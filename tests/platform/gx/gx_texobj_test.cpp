// Texture and palette objects as plain records: built in place inside a record of loaded data
// they draw as objects on the stack do, and an address the 32-bit record cannot hold is refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/os/os.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "writers/gxtexture.h"

using namespace tools::gxframe;

namespace {

static_assert(sizeof(GXTexObj) == 32 && alignof(GXTexObj) <= 4);
static_assert(sizeof(GXTlutObj) == 12 && alignof(GXTlutObj) <= 4);

// Where a texture reference of a model file keeps its objects: the texture object after nine
// words, the palette object after it, in an 88-byte record.
constexpr size_t kRecordSize = 88;
constexpr size_t kTexObjAt = 36;
constexpr size_t kTlutObjAt = 68;

struct Texels {
  const u8* indices;
  const u8* palette;
};

// An 8 x 8 C8 texture of two colours in columns, with its RGB565 palette, below 4 GiB.
Texels MakeTexels() {
  std::vector<u16> idx(8 * 8);
  for (u32 i = 0; i < idx.size(); ++i) idx[i] = (i % 8) < 4 ? 0 : 1;
  const std::vector<u8> colours = {0, 0, 255, 255, 255, 255, 0, 255};
  return {tools::LowCopy(tools::EncodeGXIndices(GX_TF_C8, idx, 8, 8)).data(),
          tools::LowCopy(tools::EncodeGXPalette(GX_TL_RGB565, colours)).data()};
}

// Draws a textured square with the objects and returns the frame.
std::vector<u8> DrawWith(GXTexObj* tex, GXTlutObj* tlut, const void* image, const void* palette) {
  ResetFrame({40, 40, 40, 255});
  GXInitTlutObj(tlut, palette, GX_TL_RGB565, 2);
  GXLoadTlut(tlut, GX_TLUT2);
  GXInitTexObjCI(tex, image, 8, 8, GX_TF_C8, GX_CLAMP, GX_CLAMP, GX_FALSE, GX_TLUT2);
  GXInitTexObjLOD(tex, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(tex, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  const f32 q[4][4] = {{4, 4, 0, 0}, {36, 4, 1, 0}, {36, 36, 1, 1}, {4, 36, 0, 1}};
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  for (const auto& v : q) {
    GXPosition2f32(v[0], v[1]);
    GXTexCoord2f32(v[2], v[3]);
  }
  GXEnd();
  return ReadFrame();
}

TEST(TexObj, BuiltInsideARecordInArenaMemoryDrawsAsOneOnTheStack) {
  const Texels texels = MakeTexels();
  GXTexObj stackTex;
  GXTlutObj stackTlut;
  const std::vector<u8> expected = DrawWith(&stackTex, &stackTlut, texels.indices, texels.palette);
  EXPECT_EQ(Pixel(8, 8), (std::vector<u8>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(30, 8), (std::vector<u8>{255, 255, 0, 255}));

  u8* record = static_cast<u8*>(OSGetArenaLo());
  std::memset(record, 0xAB, kRecordSize);
  auto* tex = reinterpret_cast<GXTexObj*>(record + kTexObjAt);
  auto* tlut = reinterpret_cast<GXTlutObj*>(record + kTlutObjAt);
  EXPECT_EQ(DrawWith(tex, tlut, texels.indices, texels.palette), expected);
  EXPECT_EQ(record[kTexObjAt - 1], 0xAB) << "the objects stay inside their slots";
  EXPECT_EQ(record[kTlutObjAt + sizeof(GXTlutObj)], 0xAB);
}

TEST(TexObj, AddressAbove4GiBIsRefused) {
  const Texels texels = MakeTexels();
  const void* high = reinterpret_cast<const void*>(uintptr_t{1} << 33);
  GXTexObj tex;
  GXTlutObj tlut;
  // Refused: the square reads no texels and comes out black, never reading the address.
  DrawWith(&tex, &tlut, high, texels.palette);
  std::vector<u8> p = Pixel(8, 8);
  EXPECT_EQ(std::vector<u8>(p.begin(), p.begin() + 3), (std::vector<u8>{0, 0, 0}));
  DrawWith(&tex, &tlut, texels.indices, high);
  p = Pixel(8, 8);
  EXPECT_EQ(std::vector<u8>(p.begin(), p.begin() + 3), (std::vector<u8>{0, 0, 0}))
      << "a refused palette gives no colours";
}

}  // namespace
