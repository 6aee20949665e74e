// A test-only member drawn by the software processor through each submission path: its own
// display list, batches of a lent index list, and indices sent directly. The three pictures
// are one picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/tevstage.h"
#include "goldensize.h"
#include "memberfixture.h"
#include "platform/os/os.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

// A member with the glow members' fields and vertex format and no set-up of its own: its block is
// the bare skeleton. What it draws is the frame's defaults: the state reset's stage 0 multiplies
// texture map 0 by the raster colour, and the colour channel, unlit since the processor's reset,
// takes its material colour from the vertices. The test leaves a white texture in map 0.
constexpr const char* TestOnly_VertexColour_FieldNames[] = {"Parameters",       "MVMatrix",    "ViewMatrix", "Offset",
                                                            "LightSources",     "Coordinates", "Colours",    "State",
                                                            "ComputationIndex", nullptr};
constexpr int32_t TestOnly_VertexColour_FieldSizes[] = {16, 64, 64, 16, 112, 6, 4, 60, 4};

struct GeoPrim_TestOnly_VertexColour : QelGLInternal::MaterialStatics<GeoPrim_TestOnly_VertexColour, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x00, 0x00};
};

namespace QelGLMaterials {
namespace {

constexpr auto& kNames = TestOnly_VertexColour_FieldNames;
constexpr MemberAttribute kAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0)};
static_assert(AttributesFitFields(kNames, TestOnly_VertexColour_FieldSizes, kAttributes));

const MemberRow kTestOnly = {
    "TestOnly_VertexColour",
    TestOnly_VertexColour_FieldNames,
    TestOnly_VertexColour_FieldSizes,
    NumFields(kNames),
    kAttributes,
    2,
    false,
    1,
    TexCoordsOf(kAttributes),
    VertexMaskOf(kAttributes, false),
    -1,
    BlockChoice::kAlways,
    GeoPrim_TestOnly_VertexColour::Fill,
    &GeoPrim_TestOnly_VertexColour::gStaticData,
    {CompBlock000<kTestOnly>, nullptr},
    MemberSlotsOf(kNames),
    {},
};

}  // namespace
}  // namespace QelGLMaterials

QelGL::RenderMethod rm_TestOnly_VertexColour(QelGLMaterials::Render<QelGLMaterials::kTestOnly>,
                                             TestOnly_VertexColour_FieldNames, TestOnly_VertexColour_FieldSizes,
                                             "TestOnly_VertexColour");

namespace {

constexpr uint32_t kStripVertices = 40;

class MemberGolden : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    std::memcpy(m_saved, QelGLInternal::gGlobalModelViewMatrix, sizeof m_saved);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, identity, sizeof identity);
  }
  void TearDown() override {
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, m_saved, sizeof m_saved);
    MemberFixture::TearDown();
  }

  // A band across the frame as one strip, its colour running from red to green along it and
  // blue on the lower edge.
  static tools::MemberGeoPrimDesc Strip() {
    std::vector<tools::MemberVertex> v(kStripVertices);
    for (uint32_t i = 0; i < kStripVertices; ++i) {
      const float x = 4.0f + float(i / 2) * 3.0f;
      v[i].position[0] = x;
      v[i].position[1] = i % 2 ? 38.0f : 10.0f;
      v[i].colour[0] = uint8_t(x * 4);
      v[i].colour[1] = uint8_t(255 - x * 4);
      v[i].colour[2] = i % 2 ? 255 : 0;
    }
    tools::MemberGeoPrimDesc p = membertest::Prim("Qrv3_Msh_Glow", v);
    p.state = tools::DefaultGeoPrimState();
    corelib::StoreBE<uint32_t>(p.state.data(), 0x98);
    p.offset[2] = -0.5f;  // half way into the frame's depth
    return p;
  }

  // A white texture in map 0, as an earlier draw may have left one: the default stage's factor 1.
  static void LoadWhiteTexture() {
    alignas(32) static u8 texels[64];
    std::memset(texels, 0xFF, sizeof texels);
    DCStoreRange(texels, sizeof texels);
    static GXTexObj white;
    GXInitTexObj(&white, texels, 4, 4, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXLoadTexObj(&white, GX_TEXMAP0);
  }

  tools::Picture DrawStrip() {
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
    LoadWhiteTexture();
    StartModel();
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    Render(PrimAt(0));
    return tools::gxframe::FramePicture();
  }

  float m_saved[4][4];
};

TEST_F(MemberGolden, TheThreePathsDrawOnePicture) {
  auto listed = Strip();
  listed.displayList = tools::MemberDisplayList("Qrv3_Msh_Glow", 0x98, kStripVertices);
  listed.pcode = tools::DisplayListPCode(uint32_t(listed.displayList.size()));
  listed.displayListWord = 1;
  LoadMembers({listed}, {"TestOnly_VertexColour"});
  const tools::Picture ownList = DrawStrip();
  EXPECT_TRUE(tools::ExpectGolden("member_vertex_colour_strip", ownList)) << "its own display list";

  LoadMembers({Strip()}, {"TestOnly_VertexColour"});
  LendIndexList(64);  // one batch of 24, then 18 sent directly
  const tools::Picture batched = DrawStrip();
  EXPECT_TRUE(tools::ExpectGolden("member_vertex_colour_strip", batched)) << "a lent index list";

  QelGL::gpDisplayList = nullptr;
  QelGL::gDisplayListSize = 0;
  const tools::Picture direct = DrawStrip();
  EXPECT_TRUE(tools::ExpectGolden("member_vertex_colour_strip", direct)) << "indices sent directly";
}

}  // namespace
