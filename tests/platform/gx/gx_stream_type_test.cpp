// Vertex formats whose component types are not of the attribute's kind: such a vertex has no
// size, so the primitive is refused, with nothing read past the list.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/gx/gx_host.h"
#include "testing/gx_frame.h"

using namespace tools::gxframe;

namespace {

constexpr u8 kPoints0 = static_cast<u8>(u32{GX_POINTS} | GX_VTXFMT0);
constexpr u8 kPoints1 = static_cast<u8>(u32{GX_POINTS} | GX_VTXFMT1);

// The list in a heap block of exactly its size, so the sanitiser sees any read past it.
void CallExact(const std::vector<u8>& list) {
  std::unique_ptr<u8[]> exact(new u8[list.size()]);
  std::memcpy(exact.get(), list.data(), list.size());
  GXCallDisplayList(exact.get(), static_cast<u32>(list.size()));
  GXDrawDone();
}

class StreamComponentType : public testing::Test {
 protected:
  void SetUp() override {
    ResetFrame();
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_S8, 0);
  }
  void TearDown() override { GXHostSetVertexCapture(false); }
};

TEST_F(StreamComponentType, UnknownTypeSetByCallRefusesThePrimitive) {
  struct Case {
    GXAttr attr;
    u32 type;
  } cases[] = {
      {GX_VA_POS, 5},  {GX_VA_NRM, 7},  {GX_VA_NBT, 6},  {GX_VA_CLR0, 6},
      {GX_VA_CLR1, 7}, {GX_VA_TEX0, 5}, {GX_VA_TEX7, 6},
  };
  for (const Case& c : cases) {
    GXSetVtxDesc(c.attr, GX_DIRECT);
    GXAttr fmtAttr = c.attr == GX_VA_NBT ? GX_VA_NRM : c.attr;
    GXSetVtxAttrFmt(GX_VTXFMT1, fmtAttr, GX_POS_XY, static_cast<GXCompType>(c.type), 0);
    // One point: the header, then the two position bytes a readable format would need.
    CallExact({kPoints1, 0, 1, 4, 4});
    EXPECT_TRUE(GXHostCapturedVertices().empty()) << "attribute " << c.attr << " type " << c.type;
    GXSetVtxDesc(c.attr, c.attr == GX_VA_POS ? GX_DIRECT : GX_NONE);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_S8, 0);
  }
}

TEST_F(StreamComponentType, UnknownTypeLoadedInTheListStopsIt) {
  // A format register load giving the position type 6, then a point in that format and a
  // point in a readable one: neither is drawn, the list cannot be framed past the first.
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S8, 0);
  CallExact({0x08, 0x71, 0x00, 0x00, 0x00, 6 << 1, kPoints1, 0, 1, kPoints0, 0, 1, 2, 2});
  EXPECT_TRUE(GXHostCapturedVertices().empty());
  // The same list with a readable type draws both points.
  CallExact({0x08, 0x71, 0x00, 0x00, 0x00, 1 << 1, kPoints1, 0, 1, 3, 3, kPoints0, 0, 1, 2, 2});
  EXPECT_EQ(GXHostCapturedVertices().size(), 2u);
}

}  // namespace
