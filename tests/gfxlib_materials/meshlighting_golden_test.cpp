// A sphere lit by each of the mesh members' two kinds of light, drawn by the software processor
// through test members whose one stage shows the lit colour alone: the irradiance of one
// directional light computed per vertex into the lit-colour buffer, and two hardware lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/irradiance.h"
#include "gfxlib/materials/memberunit_local.h"
#include "gfxlib/tevstage.h"
#include "goldensize.h"
#include "memberfixture.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

namespace QelGLMaterials {
namespace {

// One stage passing a colour channel on, at the given scale.
void ShowChannel(GXChannelID channel, GXTevScale scale) {
  // With the first three colour inputs zero, the stage's result is its fourth input, the raster
  // colour, times `scale`. No texture and no earlier stage takes part, so a wrong pixel points at
  // the lighting.
  QelGL::TevStage stage;
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
  stage.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, scale, true, GX_TEVPREV);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  stage.SetTextureMapAndUVs(GX_TEXMAP_NULL, GX_TEXCOORD_NULL);
  stage.SetColourSource(channel);
  stage.Use(0);
  // One active stage keeps any later stage set up by a previous draw out of the picture.
  QelGL::TevStage::SetNumActiveStages(1);
}

// The lit colour as the irradiance lit block leaves it in colour channel 1 (not doubled).
void ShowIrradiance(const MemberRow&, QelGLInternal::PCodeData&, QelGLInternal::StaticData&) {
  ShowChannel(GX_COLOR1A1, GX_CS_SCALE_1);
}
// The lit colour of channel 0 over white vertices; halved, as the overbright flag doubles it.
void ShowHardwareLight(const MemberRow&, QelGLInternal::PCodeData&, QelGLInternal::StaticData&) {
  ShowChannel(GX_COLOR0A0, GX_CS_DIVIDE_2);
}

using SetUpHook = void (*)(const MemberRow&, QelGLInternal::PCodeData&, QelGLInternal::StaticData&);

// A block's signature has no room for the row or the hook, so both are baked in as template
// arguments. Each pairing becomes a plain function that can sit in a row's block table.
template <const MemberRow& M, SetUpHook Show>
void ShowingBlock(QelGLInternal::PCodeData& data, QelGLInternal::StaticData& statics) {
  SkeletonBlock(M, data, statics, {Show, nullptr});
}

// ---- TestOnly_IrradianceColour: the fields and vertices of Qrv3_Msh_Color -------------------

constexpr const char* kIrradianceNames[] = {
    "Parameters",       "MVMatrix", "ModelMatrix", "IrradBlock",  "GlobalColorScale", "Coordinates", "VtxColours",
    "DirectNormals",    "State",    "Offset",      "RenderFlags", "FixedAlphaBlend",  "FogTexture",  "FogParams",
    "ComputationIndex", nullptr};
// Sizes run parallel to the names, one for each of the 15 before the closing nullptr. A field
// added to one table needs its entry at the same place in the other.
constexpr int32_t kIrradianceSizes[] = {16, 64, 64, 16, 16, 6, 4, 3, 60, 16, 16, 16, 88, 16, 4};
// Positions are three unsigned 16-bit numbers with 8 fraction bits: 32.0 is stored as 8192, and
// negative coordinates cannot be held. DirectNormals has no attribute here, because the light is
// worked out before the vertices are sent. Its result travels as the second vertex colour, which
// is why ShowIrradiance shows channel 1; the two must change together.
constexpr MemberAttribute kIrradianceAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kIrradianceNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kIrradianceNames, "VtxColours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    LitColours(GX_VA_CLR1)};
static_assert(AttributesFitFields(kIrradianceNames, kIrradianceSizes, kIrradianceAttributes));

// Fill and gStaticData, used in the row below, come from the base. Passing the struct to its own
// base gives this member statics apart from those of the other members.
struct GeoPrim_TestOnly_IrradianceColour : QelGLInternal::MaterialStatics<GeoPrim_TestOnly_IrradianceColour, 0, 0, 1> {
  static constexpr uint8_t gDefaultPCode[] = {0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00};
};

// The row is a template argument of the blocks named in its own initialiser, so it must be a named
// object with static storage, not a temporary.
extern const MemberRow kIrradianceMember;
// The 3 is the length of the attribute table and must follow it. Both block entries are the same
// function, so whichever one the computation index selects, the stage shows the same channel.
const MemberRow kIrradianceMember = {
    "TestOnly_IrradianceColour",
    kIrradianceNames,
    kIrradianceSizes,
    NumFields(kIrradianceNames),
    kIrradianceAttributes,
    3,
    false,
    2,
    TexCoordsOf(kIrradianceAttributes),
    VertexMaskOf(kIrradianceAttributes, false),
    SlotOf(kIrradianceNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_TestOnly_IrradianceColour::Fill,
    &GeoPrim_TestOnly_IrradianceColour::gStaticData,
    {ShowingBlock<kIrradianceMember, ShowIrradiance>, ShowingBlock<kIrradianceMember, ShowIrradiance>},
    MemberSlotsOf(kIrradianceNames),
    {},
    MeshLightingOf(MeshLighting::kIrradiance, LightingTime::kStateReset, 1, kIrradianceNames),
};

// ---- TestOnly_HardwareLightColour: the fields and vertices of Qrv3_Msh_Texture1Lightmap -----

constexpr const char* kHardwareNames[] = {
    "Parameters",        "MVMatrix",          "ViewMatrix", "LightSources", "Coordinates",
    "Colours",           "Normals",           "UV",         "UV1",          "State",
    "Texture",           "Texture1",          "Offset",     "RenderFlags",  "ComputationIndex",
    "GeomName_MatAnim0", "GeomName_MatAnim1", nullptr};
// LightSources takes 112 bytes, the 28 floats of g_lightSources.
constexpr int32_t kHardwareSizes[] = {16, 64, 64, 112, 6, 4, 3, 4, 4, 60, 88, 88, 16, 16, 4, 64, 64};
// Unlike the irradiance member, this one sends its normals, since the hardware does the lighting.
// They are signed bytes with 6 fraction bits, so 1.0 is stored as 64. Both UV sets stay in the
// vertex format although ShowChannel samples no texture.
constexpr MemberAttribute kHardwareAttributes[] = {
    FieldArray(GX_VA_POS, SlotOf(kHardwareNames, "Coordinates"), 6, GX_POS_XYZ, GX_U16, 8),
    FieldArray(GX_VA_CLR0, SlotOf(kHardwareNames, "Colours"), 4, GX_CLR_RGBA, GX_RGBA8, 0),
    FieldArray(GX_VA_NRM, SlotOf(kHardwareNames, "Normals"), 3, GX_NRM_XYZ, GX_S8, 6),
    FieldArray(GX_VA_TEX0, SlotOf(kHardwareNames, "UV"), 4, GX_TEX_ST, GX_S16, 10),
    FieldArray(GX_VA_TEX1, SlotOf(kHardwareNames, "UV1"), 4, GX_TEX_ST, GX_S16, 10)};
static_assert(AttributesFitFields(kHardwareNames, kHardwareSizes, kHardwareAttributes));

struct GeoPrim_TestOnly_HardwareLightColour
    : QelGLInternal::MaterialStatics<GeoPrim_TestOnly_HardwareLightColour, 0, 0, 0> {
  static constexpr uint8_t gDefaultPCode[] = {0x00, 0x00};
};

extern const MemberRow kHardwareMember;
const MemberRow kHardwareMember = {
    "TestOnly_HardwareLightColour",
    kHardwareNames,
    kHardwareSizes,
    NumFields(kHardwareNames),
    kHardwareAttributes,
    5,
    false,
    1,
    TexCoordsOf(kHardwareAttributes),
    VertexMaskOf(kHardwareAttributes, false),
    SlotOf(kHardwareNames, "ComputationIndex"),
    BlockChoice::kMesh,
    GeoPrim_TestOnly_HardwareLightColour::Fill,
    &GeoPrim_TestOnly_HardwareLightColour::gStaticData,
    {ShowingBlock<kHardwareMember, ShowHardwareLight>, ShowingBlock<kHardwareMember, ShowHardwareLight>},
    MemberSlotsOf(kHardwareNames),
    {},
    MeshLightingOf(MeshLighting::kHardwareLights, LightingTime::kEveryDraw, 0, kHardwareNames),
};

}  // namespace
}  // namespace QelGLMaterials

// The last string is the name by which the tests ask LoadMembers for this member, so it must match
// theirs.
QelGL::RenderMethod rm_TestOnly_IrradianceColour(QelGLMaterials::Render<QelGLMaterials::kIrradianceMember>,
                                                 QelGLMaterials::kIrradianceNames, QelGLMaterials::kIrradianceSizes,
                                                 "TestOnly_IrradianceColour");
QelGL::RenderMethod rm_TestOnly_HardwareLightColour(QelGLMaterials::Render<QelGLMaterials::kHardwareMember>,
                                                    QelGLMaterials::kHardwareNames, QelGLMaterials::kHardwareSizes,
                                                    "TestOnly_HardwareLightColour");

namespace {

constexpr const char* kGoldenIrradName = "MeshLightingGolden::IrradBlock";
constexpr const char* kGoldenLightsName = "MeshLightingGolden::LightSources";
constexpr float kGoldenIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

QelGL::Irradiance g_goldenIrradiance;
// Vectors start at index 0 and colours at 12, four floats to a light; a last group of four starts
// at 24.
float g_lightSources[28];

class MeshLightingGolden : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    // Identity in all three leaves the positions and normals with the values Sphere gives them.
    for (auto* m :
         {QelGLInternal::gGlobalModelViewMatrix, QelGLInternal::gGlobalModelMatrix, QelGLInternal::gGlobalViewMatrix})
      std::memcpy(m, kGoldenIdentity, sizeof kGoldenIdentity);
    // Sphere's external fields refer to these names, so both are registered before a test body
    // loads its model.
    QelGL::DynamicLoader::RegisterVar(kGoldenIrradName, g_goldenIrradiance.m_coeffs);
    QelGL::DynamicLoader::RegisterVar(kGoldenLightsName, g_lightSources);
  }
  void TearDown() override {
    QelGL::DynamicLoader::UnRegisterVar(kGoldenIrradName);
    QelGL::DynamicLoader::UnRegisterVar(kGoldenLightsName);
    MemberFixture::TearDown();
  }

  // A sphere of radius 20 seen from +z, flattened onto its outline: the positions lie in one
  // plane, the normals are the sphere's. Triangles of a grid of rings and segments.
  static tools::MemberGeoPrimDesc Sphere(const char* fieldsOf) {
    constexpr int kRings = 10, kSegments = 28;
    constexpr float kPi = 3.14159265f;
    // Ring 0 is the pole: normal (0, 0, 1) at (32, 24). Ring 10 is the outline, its normals at
    // right angles to the view. Ring 5, segment 0 gives the normal (0.707, 0, 0.707) at about
    // (46.1, 24). Segment 28 comes round to segment 0 and closes the seam.
    auto vertex = [](int ring, int segment) {
      const float polar = float(ring) / kRings * (kPi / 2), around = float(segment) / kSegments * 2 * kPi;
      tools::MemberVertex v;
      const float n[3] = {std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around), std::cos(polar)};
      std::memcpy(v.normal, n, sizeof n);
      v.position[0] = 32.0f + 20.0f * n[0];
      v.position[1] = 24.0f + 20.0f * n[1];
      return v;
    };
    std::vector<tools::MemberVertex> v;
    // Two triangles to a cell, 10 x 28 x 6 = 1680 vertices, none shared. In the innermost ring the
    // second triangle has two corners on the pole and so covers nothing.
    for (int r = 0; r < kRings; ++r)
      for (int s = 0; s < kSegments; ++s)
        for (auto [dr, ds] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
          v.push_back(vertex(r + dr, s + ds));
    tools::MemberGeoPrimDesc p = membertest::Prim(fieldsOf, v);
    // One list serves both members: the irradiance one has ModelMatrix and IrradBlock among its
    // fields, the hardware one ViewMatrix and LightSources.
    p.external.push_back({"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"});
    p.external.push_back({"ViewMatrix", "QelGL::ViewPort::gpViewMatrix"});
    p.external.push_back({"IrradBlock", kGoldenIrradName});
    p.external.push_back({"LightSources", kGoldenLightsName});
    p.state = tools::DefaultGeoPrimState();
    // The primitive type, big-endian in the first word of the state: 0x90 is GX_TRIANGLES, to
    // match the separate triangles built above.
    corelib::StoreBE<uint32_t>(p.state.data(), 0x90);
    p.offset[2] = -0.5f;
    return p;
  }

  tools::Picture DrawLit() {
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
    // Index 4 is the lit choice, as in the mesh members' Texture1UnlitAndLit test, where 3 draws
    // the unlit quad.
    SetComputationIndex(4);
    StartModel();
    // Makes this draw count as the first, with no state taken over from an earlier one. The
    // irradiance row ties its lighting to the state reset, so this must come before Render.
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    Render(PrimAt(0));
    return tools::gxframe::FramePicture();
  }
};

// Clearing first leaves this light as the sole contribution. Each component is 1/√3, about 0.577,
// which makes the direction one unit long.
void LightMeshByOneDirectionalLight() {
  g_goldenIrradiance.Clear();
  const float d = 1.0f / std::sqrt(3.0f);
  g_goldenIrradiance.UpdateByDirectionalLight({-d, -d, d, 0}, {1.0f, 0.8f, 0.55f, 1.0f});
}

void LightByTwoHardwareLights() {
  std::memset(g_lightSources, 0, sizeof g_lightSources);
  const float lights[2][4] = {{-0.6f, -0.5f, 0.62f, 0.0f}, {0.75f, 0.3f, 0.6f, 0.0f}};
  const float colours[2][3] = {{0.9f, 0.35f, 0.2f}, {0.2f, 0.4f, 0.9f}};
  // Light 1 puts its vector at 4 to 7 and its colour at 16 to 18. A colour has three floats, so
  // the fourth of its group keeps the zero from the memset.
  for (int i = 0; i < 2; ++i) {
    std::memcpy(g_lightSources + 4 * i, lights[i], sizeof lights[i]);
    std::memcpy(g_lightSources + 12 + 4 * i, colours[i], sizeof colours[i]);
  }
  // This group belongs to neither light: an equal 0.1 in red, green and blue.
  g_lightSources[24] = g_lightSources[25] = g_lightSources[26] = 0.1f;
}

// Each picture is drawn in a process of its own, away from the engine state earlier tests leave.
TEST_F(MeshLightingGolden, ASphereLitByTheIrradianceOfOneDirectionalLight) {
  // The threadsafe style starts the test program afresh for the child instead of carrying on from
  // a fork, so statics begin at their initial values. It must be set before EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Expectations that fail in the child are not counted in the parent, so the exit code carries
  // the result: 1 after any failure, 0 otherwise. Without the explicit exit the statement would
  // simply end, which EXPECT_EXIT treats as a failure.
  EXPECT_EXIT(
      {
        LightMeshByOneDirectionalLight();
        LoadMembers({Sphere("Qrv3_Msh_Color")}, {"TestOnly_IrradianceColour"});
        EXPECT_TRUE(tools::ExpectGolden("mesh_irradiance_sphere", DrawLit()));
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MeshLightingGolden, TheSameSphereUnderTwoHardwareLights) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The sphere is the same, but built for the fields of Qrv3_Msh_Texture1Lightmap, whose layout
  // the hardware-light member copies. The lights are filled in before the model is loaded and
  // drawn.
  EXPECT_EXIT(
      {
        LightByTwoHardwareLights();
        LoadMembers({Sphere("Qrv3_Msh_Texture1Lightmap")}, {"TestOnly_HardwareLightColour"});
        EXPECT_TRUE(tools::ExpectGolden("mesh_hardware_lights_sphere", DrawLit()));
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
