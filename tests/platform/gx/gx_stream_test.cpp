// The command-stream decoder: vertex data per descriptor and formats (direct, 8- and 16-bit
// indexed), fraction bits, colour layouts, matrix loads, display-list calls, padding, and
// refusal of cut or malformed streams.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_local.h"
#include "testing/gx_frame.h"

using namespace tools::gxframe;

namespace {

// A big-endian byte list builder for hand-made display lists.
struct Bytes {
  std::vector<u8> b;
  Bytes& u8_(u32 v) {
    b.push_back(static_cast<u8>(v));
    return *this;
  }
  Bytes& u16_(u32 v) { return u8_(v >> 8).u8_(v); }
  Bytes& u32_(u32 v) { return u16_(v >> 16).u16_(v); }
  Bytes& f32_(f32 f) {
    u32 v;
    std::memcpy(&v, &f, 4);
    return u32_(v);
  }
};

void Capture() {
  GXHostClearCapturedVertices();
  GXHostSetVertexCapture(true);
}

class Stream : public testing::Test {
 protected:
  void SetUp() override {
    ResetFrame();
    Capture();
  }
  void TearDown() override { GXHostSetVertexCapture(false); }
};

TEST_F(Stream, IndexedEightAndSixteenBitAttributesGiveTheArrayElements) {
  // Positions: s16 with 4 fraction bits, indexed by 16-bit indices; colours RGBA8 indexed by
  // 8-bit indices; texture coordinates direct u8 with 7 fraction bits.
  static const u8 positions[] = {
      0x00, 0x10, 0x00, 0x20, 0xFF, 0xF0,  // (1, 2, -1)
      0x01, 0x00, 0x00, 0x08, 0x00, 0x00,  // (16, 0.5, 0)
      0xFF, 0xE0, 0x02, 0x00, 0x00, 0x01,  // (-2, 32, 1/16)
  };
  static const u8 colours[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_S16, 4);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_TEX0, GX_TEX_ST, GX_U8, 7);
  GXSetArray(GX_VA_POS, positions, 6);
  GXSetArray(GX_VA_CLR0, colours, 4);
  Bytes dl;
  dl.u8_(u32{GX_TRIANGLES} | GX_VTXFMT2).u16_(3);
  dl.u16_(2).u8_(1).u8_(64).u8_(128);
  dl.u16_(0).u8_(2).u8_(0).u8_(255);
  dl.u16_(1).u8_(0).u8_(1).u8_(2);
  while (dl.b.size() % 32) dl.u8_(0);  // padding no-ops
  GXCallDisplayList(dl.b.data(), static_cast<u32>(dl.b.size()));
  GXDrawDone();
  const auto& v = GXHostCapturedVertices();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].prim, u32{GX_TRIANGLES});
  EXPECT_FLOAT_EQ(v[0].pos[0], -2.0f);
  EXPECT_FLOAT_EQ(v[0].pos[1], 32.0f);
  EXPECT_FLOAT_EQ(v[0].pos[2], 1.0f / 16);
  EXPECT_EQ(std::vector<u8>(v[0].clr0, v[0].clr0 + 4), (std::vector<u8>{50, 60, 70, 80}));
  EXPECT_FLOAT_EQ(v[0].tex0[0], 0.5f);
  EXPECT_FLOAT_EQ(v[0].tex0[1], 1.0f);
  EXPECT_FLOAT_EQ(v[1].pos[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1].pos[2], -1.0f);
  EXPECT_EQ(v[1].clr0[0], 90);
  EXPECT_FLOAT_EQ(v[1].tex0[1], 255.0f / 128);
  EXPECT_FLOAT_EQ(v[2].pos[0], 16.0f);
  EXPECT_FLOAT_EQ(v[2].pos[1], 0.5f);
  EXPECT_EQ(v[2].clr0[3], 40);
}

TEST_F(Stream, ImmediateEightBitTextureCoordinatesKeepTheirFractionBits) {
  // The sprite-particle layout: float position, RGBA8 colour, u8 coordinates with 7 fraction
  // bits (128 is 1.0), written straight through the port.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_U8, 7);
  const u8 coords[4][2] = {{0, 0}, {128, 0}, {128, 128}, {32, 255}};
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  for (const auto& c : coords) {
    GXPosition3f32(1.0f, 2.0f, 3.0f);
    GXColor1u32(0x10203040);
    GXTexCoord2u8(c[0], c[1]);
  }
  GXEnd();
  GXDrawDone();
  const auto& v = GXHostCapturedVertices();
  ASSERT_EQ(v.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].tex0[0], coords[i][0] / 128.0f) << i;
    EXPECT_FLOAT_EQ(v[i].tex0[1], coords[i][1] / 128.0f) << i;
    EXPECT_EQ(v[i].clr0[3], 0x40) << "the coordinates follow the colour without shifting it";
  }
}

TEST_F(Stream, ColourLayoutsExpandToEightBits) {
  struct Case {
    GXCompType type;
    std::vector<u8> bytes;
    std::vector<u8> rgba;
  } cases[] = {
      {GX_RGB565, {0xF8, 0x1F}, {255, 0, 255, 255}},    {GX_RGB8, {1, 2, 3}, {1, 2, 3, 255}},
      {GX_RGBX8, {1, 2, 3, 99}, {1, 2, 3, 255}},        {GX_RGBA4, {0x1F, 0x80}, {0x11, 0xFF, 0x88, 0x00}},
      {GX_RGBA6, {0xFC, 0x00, 0x3F}, {255, 0, 0, 255}}, {GX_RGBA8, {9, 8, 7, 6}, {9, 8, 7, 6}},
  };
  for (const Case& c : cases) {
    GXHostClearCapturedVertices();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XY, GX_S8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_CLR0, GX_CLR_RGBA, c.type, 0);
    Bytes dl;
    dl.u8_(u32{GX_POINTS} | GX_VTXFMT3).u16_(1).u8_(5).u8_(0xFB);
    for (u8 b : c.bytes) dl.u8_(b);
    GXCallDisplayList(dl.b.data(), static_cast<u32>(dl.b.size()));
    GXDrawDone();
    ASSERT_EQ(GXHostCapturedVertices().size(), 1u) << "type " << c.type;
    const GXHostVertex& v = GXHostCapturedVertices()[0];
    EXPECT_FLOAT_EQ(v.pos[1], -5.0f);
    EXPECT_EQ(std::vector<u8>(v.clr0, v.clr0 + 4), c.rgba) << "type " << c.type;
  }
}

TEST_F(Stream, CutListIsRefusedAndTheNextListStillDraws) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  Bytes dl;
  dl.u8_(GX_TRIANGLES).u16_(3);
  for (int i = 0; i < 9; ++i) dl.f32_(f32(i));
  // Every cut inside the primitive refuses it; nothing is read past the list.
  for (size_t cut = 1; cut < dl.b.size(); ++cut) {
    std::vector<u8> part(dl.b.begin(), dl.b.begin() + static_cast<long>(cut));
    GXCallDisplayList(part.data(), static_cast<u32>(part.size()));
  }
  GXDrawDone();
  EXPECT_TRUE(GXHostCapturedVertices().empty());
  GXCallDisplayList(dl.b.data(), static_cast<u32>(dl.b.size()));
  GXDrawDone();
  EXPECT_EQ(GXHostCapturedVertices().size(), 3u);
}

TEST_F(Stream, BadCommandStopsTheList) {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_U8, 0);
  Bytes dl;
  dl.u8_(GX_POINTS).u16_(1).u8_(1).u8_(2).u8_(0x77).u8_(GX_POINTS).u16_(1).u8_(3).u8_(4);
  GXCallDisplayList(dl.b.data(), static_cast<u32>(dl.b.size()));
  GXDrawDone();
  EXPECT_EQ(GXHostCapturedVertices().size(), 1u);
}

TEST_F(Stream, MatrixLoadAndPerVertexMatrixIndexThroughTheFifo) {
  // A transform-unit load of 12 words at address 12 (position matrix slot 1, as the skinning
  // code writes it), then vertices that pick slot 1 by their matrix index.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXWGFifoU8(0x10);
  GXWGFifoU16(0x000B);
  GXWGFifoU8(0x00);
  GXWGFifoU8(12);
  const f32 m[12] = {1, 0, 0, 20, 0, 1, 0, 10, 0, 0, 1, 0};
  for (f32 f : m) GXWGFifoF32(f);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  const f32 xy[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  for (const auto& p : xy) {
    GXMatrixIndex1u8(GX_PNMTX1);
    GXPosition3f32(p[0], p[1], -0.5f);
    GXColor4u8(255, 255, 0, 255);
  }
  GXEnd();
  EXPECT_FLOAT_EQ(gxi::GpState().posMem[12 + 3], 20.0f);
  EXPECT_EQ(Pixel(24, 14), (std::vector<u8>{255, 255, 0, 255}));
  EXPECT_EQ(Pixel(4, 4), (std::vector<u8>{0, 0, 0, 255}));
  ASSERT_EQ(GXHostCapturedVertices().size(), 4u);
  EXPECT_EQ(GXHostCapturedVertices()[0].pnmtx, 3);
}

// Display lists called by the raw FIFO command hold 32-bit addresses, so the list lives in the
// program's static data (below 4 GiB).
u8 g_rawList[64];

TEST_F(Stream, RawCallCommandRunsTheList) {
  Bytes dl;
  dl.u8_(GX_TRIANGLES).u16_(3);
  const f32 tri[3][3] = {{0, 0, -0.5f}, {16, 0, -0.5f}, {0, 16, -0.5f}};
  for (const auto& p : tri) dl.f32_(p[0]).f32_(p[1]).f32_(p[2]).u32_(0x00FF00FF);
  std::memcpy(g_rawList, dl.b.data(), dl.b.size());
  u32 addr = static_cast<u32>(reinterpret_cast<uintptr_t>(g_rawList));
  ASSERT_EQ(reinterpret_cast<uintptr_t>(g_rawList), addr);
  GXWGFifoU8(0x40);
  GXWGFifoU32(addr);
  GXWGFifoU32(static_cast<u32>(dl.b.size()));
  GXDrawDone();
  EXPECT_EQ(GXHostCapturedVertices().size(), 3u);
  EXPECT_EQ(Pixel(3, 3), (std::vector<u8>{0, 255, 0, 255}));
}

TEST_F(Stream, CommandProcessorLoadsSetDescriptorAndFormat) {
  // CP loads: descriptor with position direct (bits 9-10 = 1), colour 0 direct (bits 13-14),
  // format 4 position XYZ f32 (cnt 1, type 4) and colour RGBA8 (cnt 1, type 5).
  GXClearVtxDesc();
  Bytes dl;
  dl.u8_(0x08).u8_(0x50).u32_(1u << 9 | 1u << 13);
  dl.u8_(0x08).u8_(0x60).u32_(0);
  dl.u8_(0x08).u8_(0x74).u32_(1u | 4u << 1 | 1u << 13 | 5u << 14);
  dl.u8_(u32{GX_POINTS} | GX_VTXFMT4).u16_(1).f32_(1.5f).f32_(2.5f).f32_(-0.5f).u32_(0x11223344);
  GXCallDisplayList(dl.b.data(), static_cast<u32>(dl.b.size()));
  GXDrawDone();
  ASSERT_EQ(GXHostCapturedVertices().size(), 1u);
  EXPECT_FLOAT_EQ(GXHostCapturedVertices()[0].pos[1], 2.5f);
  EXPECT_EQ(GXHostCapturedVertices()[0].clr0[2], 0x33);
}

TEST_F(Stream, EmptyBeginThenRawIndicesWithPadding) {
  // The generated-index path: an empty primitive flushes state, then the primitive header and
  // 8-bit indices go straight into the FIFO, padded with no-ops to 32 bytes.
  // Arrays are read big-endian, as the processor reads memory.
  Bytes pos;
  const f32 xyz[4][3] = {{0, 0, -0.5f}, {16, 0, -0.5f}, {16, 16, -0.5f}, {0, 16, -0.5f}};
  for (const auto& p : xyz) pos.f32_(p[0]).f32_(p[1]).f32_(p[2]);
  static const u8 clr[4][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}};
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
  GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
  GXSetArray(GX_VA_POS, pos.b.data(), 12);
  GXSetArray(GX_VA_CLR0, clr, 4);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);
  const u8 idx[6] = {0, 1, 2, 0, 2, 3};
  GXWGFifoU8(GX_TRIANGLES);
  GXWGFifoU16(6);
  for (u8 i : idx) GXWGFifoU16(static_cast<u16>(i << 8 | i));
  for (u32 n = 3 + 6 * 2; n % 32 != 0; ++n) GXWGFifoU8(0);
  GXDrawDone();
  EXPECT_EQ(GXHostCapturedVertices().size(), 6u);
  EXPECT_EQ(Pixel(12, 4), (std::vector<u8>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(4, 12), (std::vector<u8>{0, 0, 255, 255}));
}

// A triangle of direct float positions and RGBA8 colours through a display list: the vertices
// the processor decoded from it.
std::vector<GXHostVertex> DrawKnownTriangle() {
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  Bytes dl;
  dl.u8_(u32{GX_TRIANGLES} | GX_VTXFMT0).u16_(3);
  dl.f32_(1).f32_(2).f32_(-0.5f).u32_(0x102030FF);
  dl.f32_(9).f32_(2).f32_(-0.5f).u32_(0x405060FF);
  dl.f32_(1).f32_(9).f32_(-0.5f).u32_(0x708090FF);
  while (dl.b.size() % 32) dl.u8_(0);
  GXHostClearCapturedVertices();
  GXCallDisplayList(dl.b.data(), static_cast<u32>(dl.b.size()));
  GXDrawDone();
  return GXHostCapturedVertices();
}

TEST_F(Stream, RandomListsNeverReadOutsideThemselves) {
  // Whatever the bytes, a list is decoded inside its bounds (the sanitisers watch the reads),
  // and leaves nothing half decoded: the next good list draws exactly its own vertices.
  u32 seed = 1;
  for (int n = 0; n < 300; ++n) {
    std::vector<u8> list(1 + n % 97);
    for (u8& b : list) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<u8>(seed >> 16);
    }
    if (n % 3 == 0) list[0] = static_cast<u8>(0x80 | (list[0] & 0x3F));  // mostly primitives
    GXCallDisplayList(list.data(), static_cast<u32>(list.size()));
    GXDrawDone();
  }
  const std::vector<GXHostVertex> v = DrawKnownTriangle();
  ASSERT_EQ(v.size(), 3u);
  const f32 xs[3] = {1, 9, 1}, ys[3] = {2, 2, 9};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(v[i].prim, u32{GX_TRIANGLES});
    EXPECT_FLOAT_EQ(v[i].pos[0], xs[i]) << i;
    EXPECT_FLOAT_EQ(v[i].pos[1], ys[i]) << i;
    EXPECT_FLOAT_EQ(v[i].pos[2], -0.5f) << i;
    EXPECT_EQ(v[i].clr0[0], 0x10 + 0x30 * i) << i;
    EXPECT_EQ(v[i].clr0[3], 0xFF) << i;
  }
}

TEST_F(Stream, RedirectedPipeWritesIntoItsBlockOnly) {
  // An 8-byte block between guard bytes.
  u8 buf[16];
  std::memset(buf, 0xEE, sizeof buf);
  GXRedirectWriteGatherPipe(buf + 4, 8);
  GXWGFifoU32(0x01020304);
  GXWGFifoU16(0x0506);
  GXRedirectWriteGatherPipe(buf, sizeof buf);  // refused: the first redirect stays
  GXWGFifoU8(0x07);
  GXWGFifoU32(0x08090A0B);  // one byte fits, the rest is dropped
  GXWGFifoF32(1.0f);
  GXRestoreWriteGatherPipe();
  EXPECT_EQ(std::vector<u8>(buf, buf + 16),
            (std::vector<u8>{0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE}));
  GXDrawDone();
  EXPECT_TRUE(GXHostCapturedVertices().empty()) << "nothing reached the command stream";
  Rect(0, 0, 8, 8, {255, 0, 0, 255});
  GXDrawDone();
  EXPECT_EQ(GXHostCapturedVertices().size(), 4u) << "after the restore the next primitive draws";
  EXPECT_EQ(Pixel(4, 4), (std::vector<u8>{255, 0, 0, 255}));
}

TEST_F(Stream, RawCallOutsideKnownMemoryIsRefused) {
  // A triangle list in static data, called with addresses or sizes that leave known memory.
  Bytes dl;
  dl.u8_(GX_TRIANGLES).u16_(3);
  for (int i = 0; i < 3; ++i) dl.f32_(i == 1 ? 16.0f : 0.0f).f32_(i == 2 ? 16.0f : 0.0f).f32_(-0.5f).u32_(0xFF0000FF);
  std::memcpy(g_rawList, dl.b.data(), dl.b.size());
  const u32 inImage = static_cast<u32>(reinterpret_cast<uintptr_t>(g_rawList));
  const u32 calls[][2] = {{0x00010000, static_cast<u32>(dl.b.size())}, {inImage, 0xFFFFFF00u}};
  for (const auto& c : calls) {
    GXWGFifoU8(0x40);
    GXWGFifoU32(c[0]);
    GXWGFifoU32(c[1]);
  }
  GXDrawDone();
  EXPECT_TRUE(GXHostCapturedVertices().empty());
  EXPECT_EQ(Pixel(3, 3), (std::vector<u8>{0, 0, 0, 255}));
}

TEST(DisplayListPicture, MatchesTheImmediatePicture) {
  // The same primitives through immediate calls and through a display list.
  auto scene = [](bool list) {
    ResetFrame({10, 10, 30, 255});
    std::vector<Vtx> strip = {{4, 40, -0.5f, 255, 0, 0, 255},
                              {4, 8, -0.5f, 255, 255, 0, 255},
                              {30, 44, -0.5f, 0, 255, 0, 255},
                              {34, 4, -0.5f, 0, 255, 255, 255},
                              {60, 40, -0.5f, 0, 0, 255, 255}};
    if (!list) {
      Draw(GX_TRIANGLESTRIP, strip);
      Draw(GX_LINES, {{2, 2, -0.1f, 255, 255, 255, 255}, {62, 46, -0.1f, 255, 255, 255, 255}});
      return ReadFrame();
    }
    Bytes dl;
    dl.u8_(GX_TRIANGLESTRIP).u16_(5);
    for (const Vtx& v : strip) dl.f32_(v.x).f32_(v.y).f32_(v.z).u8_(v.r).u8_(v.g).u8_(v.b).u8_(v.a);
    dl.u8_(GX_LINES).u16_(2);
    dl.f32_(2).f32_(2).f32_(-0.1f).u32_(0xFFFFFFFF).f32_(62).f32_(46).f32_(-0.1f).u32_(0xFFFFFFFF);
    while (dl.b.size() % 32) dl.u8_(0);
    GXCallDisplayList(dl.b.data(), static_cast<u32>(dl.b.size()));
    return ReadFrame();
  };
  std::vector<u8> immediate = scene(false);
  std::vector<u8> listed = scene(true);
  EXPECT_EQ(immediate, listed);
  tools::ExpectGolden("gx_display_list", tools::Picture{kFrameW, kFrameH, listed});
}

}  // namespace
