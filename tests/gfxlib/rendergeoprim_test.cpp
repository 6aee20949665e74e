// The render path every material shares, taken from a primitive to pixels by a small material
// that draws coloured triangles through indexed arrays copied into the volatile buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gfxlib/gcbuffer.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_host.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "writers/bytewriter.h"
#include "writers/pcode.h"

namespace {

using QelGL::GeoPrim;
using QelGL::GeoPrimStateExtension;
using QelGL::RenderMethod;
using QelGL::TevStage;
using QelGLInternal::PCodeData;
using QelGLInternal::StaticData;

// Fields: positions (x, y, z floats) and colours (RGBA bytes); both uploaded by every pcode.
struct Triangles : QelGLInternal::MaterialStatics<Triangles, 2, 0, 0> {
  // Used for a primitive whose pcode address is 0, as TrianglePrim makes when it is given no
  // pcode.
  static const uint8_t gDefaultPCode[];
};
const uint8_t Triangles::gDefaultPCode[] = {0x03, 0x00, 0x0C, 0x01, 0x04, 0xFF, 0xFF, 0x00};

// The order is that in which DrawBlock writes the indices of a vertex. The length has to agree
// with the 2 in kTrianglesDraw and with mIndicesPerVertex.
const GXAttr kIndexed[] = {GX_VA_POS, GX_VA_CLR0};

void SetUpVertex(StaticData& statics) {
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GeoPrimStateExtension::SetAttributeFormat(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetNumChans(1);
  // Lighting is off and the material colour comes from the vertex, so the raster colour is the
  // vertex colour unchanged.
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  statics.mIndicesPerVertex = 2;
  statics.mVertexMask = GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kColour0Bit;
  statics.mVertexColour = true;
}

void SetArrays(const PCodeData& data, StaticData&) {
  // The strides are the element sizes, three floats and four colour bytes. The addresses are those
  // of the copies in the volatile buffer, so they have to be set again when a draw makes new
  // copies.
  RenderMethod::SetArray(GX_VA_POS, data.mVolatileData[0], 12);
  RenderMethod::SetArray(GX_VA_CLR0, data.mVolatileData[1], 4);
}

// Block 0 draws the vertices in order as triangles through one stage passing the raster colour.
void DrawBlock(PCodeData& data, StaticData&) {
  // Drawing in one block alone keeps the triangles from being sent again for another.
  if (data.mComputationIndex != 0) return;
  TevStage stage;
  // The first three inputs are zero, so the stage's result is its fourth input alone; the alpha
  // below works the same way.
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  stage.Use(0);
  TevStage::SetNumActiveStages(1);
  TevStage::SetHardware();
  const uint32_t n = data.mFields[0].count;
  // The width of the indices written below has to be the one the vertex descriptor announces, or
  // the processor would split the stream at the wrong bytes. Both follow the same switches.
  // Eight-bit indices reach only vertices 0 to 255.
  const bool bytePositions = data.mSwitch[QelGLInternal::IndexSizeSwitch(GX_VA_POS)] != 0;
  const bool byteColours = data.mSwitch[QelGLInternal::IndexSizeSwitch(GX_VA_CLR0)] != 0;
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, uint16_t(n));
  for (uint32_t i = 0; i < n; ++i) {
    bytePositions ? GXPosition1x8(uint8_t(i)) : GXPosition1x16(uint16_t(i));
    byteColours ? GXColor1x8(uint8_t(i)) : GXColor1x16(uint16_t(i));
  }
  GXEnd();
}

const QelGLInternal::MaterialDraw kTrianglesDraw = {
    Triangles::Fill, &Triangles::gStaticData, -1, kIndexed, 2, SetUpVertex, SetArrays, DrawBlock};

// A render method's function receives just the primitive, so this binds the material's description
// to the shared path.
void TrianglesRender(GeoPrim* prim) { QelGLInternal::RenderGeoPrim(prim, kTrianglesDraw); }

// A null ends the names; the sizes below are in the same order, 12 bytes per position and 4 per
// colour.
const char* const kTrianglesFields[] = {"Positions", "Colours", nullptr};
const int32_t kTrianglesSizes[] = {12, 4};
RenderMethod g_triangles(TrianglesRender, kTrianglesFields, kTrianglesSizes, "RenderGeoPrimTest::Triangles");

// A corner in pixels of the test frame; TrianglePrim adds a fixed depth.
struct Corner {
  float x, y;
};

// A primitive of one triangle in one colour, its data and pcode below 4 GiB.
std::vector<uint8_t> TrianglePrim(const Corner (&corners)[3], GXColor colour, const std::vector<uint8_t>* pcode) {
  tools::ByteWriter positions, colours;
  for (const Corner& c : corners) {
    // Multi-byte values are written big-endian, while the colour bytes need no order. The same
    // colour at each corner makes the interpolated triangle flat.
    positions.BE<float>(c.x).BE<float>(c.y).BE<float>(-0.5f);
    colours.U8(colour.r).U8(colour.g).U8(colour.b).U8(colour.a);
  }
  // Addresses inside a primitive are 32 bits wide, so the upper half of the pointer is dropped.
  // That keeps the address intact only below 4 GiB, hence the low copies; the render method object
  // has to lie there too.
  auto low = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  const uint32_t code = pcode ? low(tools::LowCopy(*pcode).data()) : 0;
  // Each field is a count of elements and their address: three positions, then three colours.
  return tools::GeoPrimImage(
      low(&g_triangles), code,
      {{3, low(tools::LowCopy(positions.Data()).data())}, {3, low(tools::LowCopy(colours.Data()).data())}});
}

void Draw(std::vector<uint8_t>& image) {
  auto* prim = reinterpret_cast<GeoPrim*>(image.data());
  // The call goes through the method stored in the primitive, so the image's own address of it is
  // tested as well.
  prim->m_renderMethod->GetRenderFunction()(prim);
}

std::vector<uint8_t> Pixel(u32 x, u32 y) {
  u8 rgba[4] = {};
  u32 z = 0;
  // A failed read is reported but does not stop the test, as the fatal form cannot be used in a
  // function that returns a value. The zeroed bytes then give black.
  EXPECT_TRUE(GXHostReadEfb(x, y, rgba, &z));
  return {rgba[0], rgba[1], rgba[2]};
}

TEST(RenderGeoPrim, TrianglesFromPrimitivesBecomePixels) {
  tools::gxframe::ResetFrame();
  constexpr uint32_t kSize = 0x10000;
  QelGL::GCBuffer buffer("test");
  // The size must be a multiple of the alignment, and 0x10000 is 2048 times 32.
  buffer.mbegin = static_cast<uint8_t*>(std::aligned_alloc(32, kSize));
  buffer.mcurrent = buffer.mbegin;
  buffer.msize = kSize;
  // The global slot will point to a local buffer, so the old pointer is kept and put back before
  // the test ends.
  QelGL::GCBuffer* saved = QelGL::RenderContextExtension::gVolatileBuffers[0];
  QelGL::RenderContextExtension::gVolatileBuffers[0] = &buffer;
  // Forgetting the last material and block makes the first draw count as a change of material,
  // whatever was drawn before.
  GeoPrim::gLastIdentifier = nullptr;
  GeoPrim::gLastCompBlockIdx = -1;

  // Switch 10 selects 8-bit indices for positions and switch 14 for colours.
  const std::vector<uint8_t> byteIndices = tools::PCodeWriter().Upload({{0, 12}, {1, 4}}).Switch(10).Switch(14).End();
  std::vector<uint8_t> red = TrianglePrim({{0, 0}, {30, 0}, {0, 30}}, {255, 0, 0, 255}, nullptr);
  // This is roughly the first triangle turned by half a turn into the opposite corner, which keeps
  // its winding, so culling would treat both alike.
  std::vector<uint8_t> blue = TrianglePrim({{63, 47}, {34, 47}, {63, 20}}, {0, 0, 255, 255}, &byteIndices);

  GXHostSetCallLog(true);
  GXHostClearCallLog();
  Draw(red);
  // The calls of each draw are copied apart, since the second draw is judged by what it leaves
  // out.
  const std::vector<std::string> first = GXHostCallLog();
  GXHostClearCallLog();
  Draw(blue);
  const std::vector<std::string> second = GXHostCallLog();
  GXHostSetCallLog(false);
  GXHostClearCallLog();

  auto has = [](const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  EXPECT_TRUE(has(first, "GXSetChanAmbColor(4, 255, 255, 255, 255)")) << "a new material resets the state";
  EXPECT_TRUE(has(first, "GXSetVtxDesc(9, 3)")) << "16-bit position indices";
  EXPECT_TRUE(has(second, "GXSetVtxDesc(9, 2)")) << "the switch makes them 8-bit";
  EXPECT_TRUE(has(second, "GXSetVtxDesc(11, 2)"));
  EXPECT_FALSE(has(second, "GXSetChanAmbColor(4, 255, 255, 255, 255)")) << "same material and index";
  EXPECT_EQ(Triangles::gStaticData.mLastSwitch[10], 1u);
  EXPECT_TRUE(Triangles::gStaticData.mDescriptorSet);

  // At (5, 5) the sum 10 is below 30, so the point is inside the red triangle. (58, 42) is 5 from
  // both legs of the blue one, and 5/29 + 5/27 is below 1. (32, 24) is outside both: 56 exceeds
  // 30, and it is 31 from the blue corner along a leg of 29.
  EXPECT_EQ(Pixel(5, 5), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(Pixel(58, 42), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(Pixel(32, 24), (std::vector<uint8_t>{0, 0, 0}));

  // The global slot is restored before the memory is freed, so it never points to a released
  // buffer.
  QelGL::RenderContextExtension::gVolatileBuffers[0] = saved;
  std::free(buffer.mbegin);
}

// The descriptor follows every index-size switch, also those of attributes the material does
// not index: a change of any of them sets it again.
TEST(RenderGeoPrim, AnyIndexSizeSwitchChangeSetsTheDescriptorAgain) {
  tools::gxframe::ResetFrame();
  constexpr uint32_t kSize = 0x10000;
  QelGL::GCBuffer buffer("test");
  buffer.mbegin = static_cast<uint8_t*>(std::aligned_alloc(32, kSize));
  buffer.mcurrent = buffer.mbegin;
  buffer.msize = kSize;
  QelGL::GCBuffer* saved = QelGL::RenderContextExtension::gVolatileBuffers[0];
  QelGL::RenderContextExtension::gVolatileBuffers[0] = &buffer;
  GeoPrim::gLastIdentifier = nullptr;
  GeoPrim::gLastCompBlockIdx = -1;

  // The uploads are the usual two; only switch 16 is added, which belongs to a texture coordinate
  // this material does not send.
  const std::vector<uint8_t> texture0Bytes = tools::PCodeWriter().Upload({{0, 12}, {1, 4}}).Switch(16).End();
  std::vector<uint8_t> plain = TrianglePrim({{0, 0}, {30, 0}, {0, 30}}, {255, 0, 0, 255}, nullptr);
  std::vector<uint8_t> switched = TrianglePrim({{0, 0}, {30, 0}, {0, 30}}, {255, 0, 0, 255}, &texture0Bytes);
  // The first draw leaves the material current with its switches at zero, so the switch is the
  // only thing that changes for the second. Logging starts after it, so its own descriptor calls
  // cannot satisfy the check.
  Draw(plain);
  GXHostSetCallLog(true);
  GXHostClearCallLog();
  Draw(switched);
  const std::vector<std::string> log = GXHostCallLog();
  GXHostSetCallLog(false);
  GXHostClearCallLog();

  // Switch 10 is not set, so positions keep 16-bit indices and the call repeats the value already
  // in force. Its presence proves that the descriptor was sent again.
  EXPECT_NE(std::find(log.begin(), log.end(), "GXSetVtxDesc(9, 3)"), log.end()) << "the descriptor is set again";
  EXPECT_EQ(Triangles::gStaticData.mLastSwitch[16], 1u);

  QelGL::RenderContextExtension::gVolatileBuffers[0] = saved;
  std::free(buffer.mbegin);
}

}  // namespace
