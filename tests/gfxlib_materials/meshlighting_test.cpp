// The lighting of the mesh members' two blocks: the irradiance of each vertex as the lit-colour
// buffer receives it, the hardware lights and their ambient, the normal matrix, and the channel,
// overbright and fog set-ups each kind makes in each block.
#include "gfxlib/materials/meshlighting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/irradiance.h"
#include "gfxlib/materials/members_local.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/tevstage.h"
#include "gfxlib/texturerendercontext.h"
#include "memberfixture.h"

namespace {

using QelGL::Irradiance;
using QelGLMaterials::IrradianceColour;
using QelGLMaterials::IrradianceInputsOf;

// Sixteen floats in row order, passed as they stand to the polynomial tests and copied whole over
// the global 4 x 4 matrices by the fixture. With it a normal keeps its value, so expected colours
// follow straight from the vertex data.
constexpr float kFlatIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::string Str(int v) { return std::to_string(v); }

// ---- the polynomial -----------------------------------------------------------------------

struct Block {
  // Ten rows of four floats, one row per polynomial term. Set leaves the fourth float of a row at
  // zero.
  float f[40] = {};
  // The stride of four matches the flat indices used by the member tests below: row 7 red is
  // element 28, row 9 green is element 37.
  void Set(int row, float r, float g, float b) { f[4 * row] = r, f[4 * row + 1] = g, f[4 * row + 2] = b; }
};

// The normal is three signed bytes in steps of 1/64, so 64 stands for 1.0. It is taken by value,
// which keeps the bytes alive for the call. The result is one word with red in the top byte, then
// green, blue and alpha.
uint32_t Colour(const Block& b, std::vector<int8_t> normal, const float* model = kFlatIdentity) {
  return IrradianceColour(IrradianceInputsOf(b.f, model), normal.data());
}

// Channels are scaled by 255 and truncated, not rounded: 0.5 gives 127.5 and so 127, and 0.1 gives
// 25.5 and so 25.
TEST(MeshIrradiance, EvaluatesTheTenTermsPerChannelIntoSaturatedBytes) {
  Block b;
  b.Set(Irradiance::kConstant, 0.1f, 0.5f, 0.0f);
  b.Set(Irradiance::kXX, 0.2f, 0.0f, 0.0f);
  b.Set(Irradiance::kX, 0.3f, 0.0f, -0.25f);
  b.Set(Irradiance::kY, 0.0f, 0.7f, 0.0f);  // no y in the normal below: no part in it
  // red = c0 + c1 + c7 = 0.6; green = c0; blue = -0.25 stops at 0; alpha is 255.
  EXPECT_EQ(Colour(b, {64, 0, 0}), (153u << 24) | (127u << 16) | (0u << 8) | 255u);
  // Zero normals give c0 in every channel.
  EXPECT_EQ(Colour(b, {0, 0, 0}), (25u << 24) | (127u << 16) | (0u << 8) | 255u);

  // Both ends of the clamp in one colour: 1.2 stops at 255, -0.1 at 0, and exactly 1.0 reaches 255
  // without wrapping.
  Block bright;
  bright.Set(Irradiance::kConstant, 1.2f, -0.1f, 1.0f);
  EXPECT_EQ(Colour(bright, {0, 0, 64}), (255u << 24) | (0u << 16) | (255u << 8) | 255u);
}

TEST(MeshIrradiance, EveryTermReadsItsOwnProductOfTheWorldNormal) {
  // Normal bytes (32, -16, 48) are (0.5, -0.25, 0.75); each row alone over a constant of 0.5.
  const float x = 0.5f, y = -0.25f, z = 0.75f;
  // Indexed by row, so the order must follow the block's: three squares, three mixed products,
  // then the plain components. Element 0 is a filler, as the loop starts at 1.
  const float terms[10] = {0, x * x, y * y, z * z, x * y, x * z, y * z, x, y, z};
  for (int k = 1; k < 10; ++k) {
    Block b;
    // The constant of 0.5 keeps negative terms visible. The lowest case is the plain y row, 0.5 -
    // 0.125 = 0.375, which still lies above the clamp at zero.
    b.Set(Irradiance::kConstant, 0.5f, 0, 0);
    b.Set(k, 0.5f, 0, 0);
    // Row 1 as an example: x * x is 0.25, so red is 0.5 + 0.125 = 0.625, and 159.375 truncates to
    // 159. Shifting by 24 leaves red alone.
    EXPECT_EQ(Colour(b, {32, -16, 48}) >> 24, uint32_t((0.5f + 0.5f * terms[k]) * 255.0f)) << "row " << k;
  }
}

// The turned normal is used at the length the matrix gives it. Doubling (1, 0, 0) makes the square
// 4, so 0.2 grows to 0.8 and red from 51 to 204; renormalising would give 51 both times.
TEST(MeshIrradiance, TheModelMatrixTurnsNormalsUnnormalised) {
  Block b;
  b.Set(Irradiance::kXX, 0.2f, 0, 0);
  const float doubled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};  // translation plays no part
  EXPECT_EQ(Colour(b, {64, 0, 0}) >> 24, 51u);
  EXPECT_EQ(Colour(b, {64, 0, 0}, doubled) >> 24, 204u) << "quadratic terms four times larger";
  // Row-vector convention: x goes to row 0 of the matrix, so a model turning x onto y lights by c2.
  Block yy;
  yy.Set(Irradiance::kYY, 0.4f, 0, 0);
  // Row 0 is (0, 1, 0), so the normal (1, 0, 0) becomes (0, 1, 0). Its y square is 1 and red is
  // 0.4 x 255 = 102.
  const float xToY[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Colour(yy, {64, 0, 0}, xToY) >> 24, 102u);
}

// Null for both the block and the matrix is a valid input. The colour channels are zero but alpha
// is still 255, hence 0xFF.
TEST(MeshIrradiance, NoBlockLightsBlack) {
  EXPECT_EQ(IrradianceColour(IrradianceInputsOf(nullptr, nullptr), std::vector<int8_t>{64, 0, 0}.data()), 0xFFu);
}

// ---- through the members ------------------------------------------------------------------

struct LightingVariables {
  // Same layout as Block above: element 4 * row + channel.
  float irradiance[40] = {};
  // Seven rows of four floats, as the hardware light test fills them: rows 0 to 2 are the light
  // vectors, rows 3 to 5 their colours, row 6 the ambient.
  float lightSources[28] = {};
};
// Registered by address, so it needs static storage, and a test may change a value after loading
// and see it in the next draw.
LightingVariables g_lighting;

constexpr const char* kLightingIrradName = "MeshLightingTest::IrradBlock";
constexpr const char* kLightsName = "MeshLightingTest::LightSources";

// Gives each test identity matrices and zeroed lighting variables, and puts back the globals it
// changed. Computation index 4 selects the lit block of a member and index 3 the unlit one.
class MeshLighting : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    // The matrices are process-wide, so they are saved before the identity goes in and restored in
    // TearDown; otherwise later tests would run with this fixture's values.
    std::memcpy(m_savedModel, QelGLInternal::gGlobalModelMatrix, sizeof m_savedModel);
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    std::memcpy(QelGLInternal::gGlobalModelMatrix, kFlatIdentity, sizeof kFlatIdentity);
    std::memcpy(QelGLInternal::gGlobalViewMatrix, kFlatIdentity, sizeof kFlatIdentity);
    // Cleared for every test, since the object outlives the fixture and would keep the previous
    // test's coefficients.
    g_lighting = {};
    QelGL::DynamicLoader::RegisterVar(kLightingIrradName, g_lighting.irradiance);
    QelGL::DynamicLoader::RegisterVar(kLightsName, g_lighting.lightSources);
  }
  void TearDown() override {
    QelGL::DynamicLoader::UnRegisterVar(kLightingIrradName);
    QelGL::DynamicLoader::UnRegisterVar(kLightsName);
    // The fog test makes its own context current. Clearing it here keeps that pointer from staying
    // current into the next test.
    QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(nullptr);
    std::memcpy(QelGLInternal::gGlobalModelMatrix, m_savedModel, sizeof m_savedModel);
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    MemberFixture::TearDown();
  }

  // Binds both lighting variables whichever of them the member reads, so one helper serves
  // irradiance, hardware light and unlit cases alike.
  static tools::MemberGeoPrimDesc LitPrim(const std::string& member, std::vector<tools::MemberVertex> v) {
    tools::MemberGeoPrimDesc p = membertest::Prim(member, std::move(v));
    p.external.push_back({"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"});
    p.external.push_back({"ViewMatrix", "QelGL::ViewPort::gpViewMatrix"});
    p.external.push_back({"IrradBlock", kLightingIrradName});
    p.external.push_back({"LightSources", kLightsName});
    return p;
  }

  // The lit-colour block: the first reservation of a member that copies nothing.
  const uint8_t* LitColours() const {
    // Rounds the buffer's start up to the next multiple of 32: an address ending in 0x05 moves to
    // 0x20, and one already aligned stays put.
    return reinterpret_cast<const uint8_t*>((reinterpret_cast<uintptr_t>(m_volatile.mbegin) + 31) & ~uintptr_t(31));
  }
  // Read big-endian, so the word compares directly with the red-first layout that IrradianceColour
  // returns.
  uint32_t LitWord(uint32_t i) const { return corelib::LoadBE<uint32_t>(LitColours() + 4 * i); }

  // The order matters: the index is chosen first, StartModel then brings the state reset, and the
  // logged draw comes last. A further PrimAt(0) draw without StartModel shows what happens between
  // resets.
  std::vector<std::string> DrawFirst(int16_t index) {
    SetComputationIndex(index);
    StartModel();
    return Logged(PrimAt(0));
  }

  // A global switch that keeps the value the latest draw gave it, so it must be read before
  // another draw is made.
  static bool Overbright() { return QelGL::TevStage::gPS2StyleOverBrightColours; }

  float m_savedModel[4][4];
  float m_savedView[4][4];
};

// Each inner list must hold as many floats as a vertex normal, because the copy reads the full
// size of that field.
std::vector<tools::MemberVertex> WithNormals(std::vector<std::vector<float>> normals) {
  std::vector<tools::MemberVertex> v(normals.size());
  for (size_t i = 0; i < v.size(); ++i) std::memcpy(v[i].normal, normals[i].data(), sizeof v[i].normal);
  return v;
}

// The second argument, 0, turns lighting off and the fourth, 1, takes the material colour from the
// vertex. The channel therefore passes the vertex colour through, with no light in the mask.
const std::string kUnlitChannel0 = "GXSetChanCtrl(" + Str(GX_COLOR0A0) + ", 0, 1, 1, 0x00, 2, 2)";
const std::string kUnlitChannel1 = "GXSetChanCtrl(" + Str(GX_COLOR1A1) + ", 0, 1, 1, 0x00, 0, 2)";

TEST_F(MeshLighting, TheIrradianceBlockFillsTheLitColourBufferBeforeTheDraw) {
  g_lighting.irradiance[0] = 0.2f;   // red c0
  g_lighting.irradiance[28] = 0.5f;  // red c7 (x)
  g_lighting.irradiance[37] = 0.4f;  // green c9 (z)
  LoadMembers({LitPrim("Qrv3_Msh_Color", WithNormals({{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}}))});
  const std::vector<std::string> log = DrawFirst(4);
  EXPECT_EQ(LitWord(0), 0xB20000FFu);  // 0.7 x 255
  // Normal (0, 0, 1): red keeps its constant, 0.2 x 255 = 51 or 0x33, and green takes the z term,
  // 0.4 x 255 = 102 or 0x66.
  EXPECT_EQ(LitWord(1), 0x336600FFu);
  EXPECT_EQ(LitWord(2), 0x000000FFu) << "0.2 - 0.5 stops at 0";
  EXPECT_TRUE(Has(log, "GXSetNumChans(2)"));
  EXPECT_TRUE(Has(log, kUnlitChannel0) && Has(log, kUnlitChannel1)) << "the lit channel itself is unlit";
  EXPECT_FALSE(Overbright()) << "the irradiance is not doubled";
  EXPECT_EQ(worldtest::gLastMemberBlock.count, 3u);

  // The unlit block writes no colours and doubles its last stage.
  std::memset(const_cast<uint8_t*>(LitColours()), 0xAB, 12);
  // The twelve bytes of the three colours were just overwritten with a pattern, so finding it
  // intact proves that this draw wrote none of them.
  const std::vector<std::string> unlit = DrawFirst(3);
  EXPECT_EQ(LitWord(0), 0xABABABABu);
  EXPECT_TRUE(Has(unlit, "GXSetNumChans(1)"));
  EXPECT_TRUE(Overbright());
}

TEST_F(MeshLighting, MoreVerticesToLightThanNormalsLightOnlyThoseAndTheRestBlack) {
  g_lighting.irradiance[0] = g_lighting.irradiance[1] = g_lighting.irradiance[2] = 1.0f;
  tools::MemberGeoPrimDesc p = LitPrim("Qrv3_Msh_Texture1", membertest::Vertices(6));
  tools::ModelFieldDesc normals;
  normals.count = 2;
  // Two normals of three bytes, both (0, 0, 1), against six vertices.
  normals.data = {0, 0, 64, 0, 0, 64};
  p.fields = {{"DirectNormals", normals}};
  LoadMembers({p});
  // The pattern covers the alignment gap too. The block may start up to 31 bytes in and word 6
  // ends 28 bytes later, at 59, so the check past the block still reads patterned bytes.
  std::memset(m_volatile.mbegin, 0xAB, 64);
  DrawFirst(4);
  EXPECT_EQ(LitWord(0), 0xFFFFFFFFu);
  EXPECT_EQ(LitWord(1), 0xFFFFFFFFu);
  for (uint32_t i = 2; i < 6; ++i) EXPECT_EQ(LitWord(i), 0x000000FFu) << i;
  EXPECT_EQ(LitWord(6), 0xABABABABu) << "nothing past the block";
}

TEST_F(MeshLighting, NoVerticesToLightWritesNothing) {
  g_lighting.irradiance[0] = 1.0f;
  tools::MemberGeoPrimDesc p = LitPrim("Qrv3_Msh_Color", membertest::Vertices(3));
  // The three vertices and their normals stay; it is the lit count alone that stops the colours.
  p.litVertices = 0;
  LoadMembers({p});
  std::memset(m_volatile.mbegin, 0xAB, 64);
  DrawFirst(4);
  EXPECT_EQ(LitWord(0), 0xABABABABu);
}

TEST_F(MeshLighting, APcodeReservingNoBlockFindsNoneFromAnEarlierDraw) {
  g_lighting.irradiance[0] = 1.0f;
  tools::MemberGeoPrimDesc own = LitPrim("Qrv3_Msh_Color", membertest::Vertices(3));
  // Replaces the second primitive's pcode with two zero bytes, so it makes no reservation of its
  // own.
  own.pcode = {0x00, 0x00};
  LoadMembers({LitPrim("Qrv3_Msh_Color", membertest::Vertices(3)), own});
  DrawFirst(4);
  ASSERT_EQ(LitWord(0), 0xFF0000FFu);
  std::memset(const_cast<uint8_t*>(LitColours()), 0xAB, 12);
  // Drawn without StartModel, directly after the first primitive. A block pointer left from that
  // draw would show here as the pattern being overwritten.
  Logged(PrimAt(1));
  EXPECT_EQ(LitWord(0), 0xABABABABu) << "the first draw's block is not written again";
  EXPECT_EQ(worldtest::gLastMemberBlock.count, 0u) << "no lit colours, nothing drawn";
}

TEST_F(MeshLighting, HardwareLightsSkipBlackOnesAndTakeTheAmbientTruncated) {
  float* l = g_lighting.lightSources;
  for (int i = 0; i < 3; ++i) l[4 * i + 2] = 1.0f;  // every vector straight up
  l[12] = 1.0f;                                     // light 0 red
  // Row 5 is the colour of light 2. Row 4, light 1, is left at zero.
  l[20] = 0.25f, l[21] = 0.5f;                      // light 2; light 1 stays black
  // Ambient 0.5 is 127.5 on the byte scale, and the channel register is expected to get 127.
  l[24] = l[25] = l[26] = 0.5f;
  LoadMembers({LitPrim("Qrv3_Msh_Texture1Lightmap", membertest::Vertices(3))});
  const std::vector<std::string> log = DrawFirst(4);
  EXPECT_TRUE(Has(log, "GXSetChanAmbColor(" + Str(GX_COLOR0A0) + ", 127, 127, 127, 255)"));
  EXPECT_TRUE(Has(log, "GXSetChanMatColor(" + Str(GX_COLOR0A0) + ", 255, 255, 255, 255)"));
  EXPECT_EQ(Count(log, "GXLoadLightObjImm("), 2);
  // Each light keeps its own bit. Leaving out light 1 does not move light 2 down, so the
  // identifiers are 1 and 4 and the channel mask is 5.
  EXPECT_TRUE(Has(log, "GXLoadLightObjImm(0x01)") && Has(log, "GXLoadLightObjImm(0x04)"));
  EXPECT_TRUE(Has(log, "GXSetChanCtrl(" + Str(GX_COLOR0) + ", 1, 0, 1, 0x05, 2, 2)")) << "GX_LIGHT0 | GX_LIGHT2";
  EXPECT_TRUE(Has(log, "GXSetChanCtrl(" + Str(GX_ALPHA0) + ", 0, 0, 1, 0x00, 0, 2)"));
  EXPECT_TRUE(Has(log, "GXLoadNrmMtxImm(0)"));
  EXPECT_TRUE(Overbright());

  // All three black: only the ambient lights.
  g_lighting.lightSources[12] = g_lighting.lightSources[20] = g_lighting.lightSources[21] = 0.0f;
  const std::vector<std::string> dark = DrawFirst(4);
  EXPECT_EQ(Count(dark, "GXLoadLightObjImm("), 0);
  EXPECT_TRUE(Has(dark, "GXSetChanCtrl(" + Str(GX_COLOR0) + ", 1, 0, 1, 0x00, 2, 2)"));

  // The unlit block loads neither lights nor the normal matrix, on every draw.
  const std::vector<std::string> unlit = DrawFirst(3);
  EXPECT_EQ(Count(unlit, "GXLoadLightObjImm("), 0);
  EXPECT_FALSE(Has(unlit, "GXLoadNrmMtxImm(0)"));
  EXPECT_TRUE(Has(unlit, kUnlitChannel0));
  EXPECT_TRUE(Has(Logged(PrimAt(0)), kUnlitChannel0)) << "no state reset, channels again";
}

TEST_F(MeshLighting, HardwareLightMembersSwitchTheContextFogByTheFirstRenderFlag) {
  QelGL::TextureRenderContext* context = m_device->NewTextureRenderContext();
  QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(context);
  // Builds a RenderFlags field of four stored floats with the first set and the other three zero.
  auto flags = [](float f0) {
    tools::ModelFieldDesc f;
    f.data.assign(16, 0);
    corelib::StoreBE<float>(f.data.data(), f0);
    return f;
  };
  tools::MemberGeoPrimDesc fogged = LitPrim("Qrv3_Msh_Texture2Lightmap", membertest::Vertices(3));
  fogged.fields = {{"RenderFlags", flags(1.9f)}};
  // A copy of the fogged primitive, so the first flag is the one difference between the two.
  tools::MemberGeoPrimDesc clear = fogged;
  clear.fields = {{"RenderFlags", flags(0.9f)}};  // truncated toward zero: 0
  LoadMembers({fogged, clear});
  bool on = false;
  // The second primitive follows the first without a state reset, so the fog must be switched on
  // every draw, in both blocks.
  for (int16_t index : {3, 4}) {
    SetComputationIndex(index);
    StartModel();
    Render(PrimAt(0));
    context->GetExtension()->GetFogEnable(on);
    EXPECT_TRUE(on) << "block " << index;
    Render(PrimAt(1));
    context->GetExtension()->GetFogEnable(on);
    EXPECT_FALSE(on) << "block " << index;
  }
}

// This kind needs the normal matrix although its channels are unlit and no light object is loaded,
// so the matrix cannot be tied to the hardware lights.
TEST_F(MeshLighting, NormalMatrixMembersLoadItInTheLitBlockOnly) {
  LoadMembers({LitPrim("Qrv3_Msh_Refractive", membertest::Vertices(3))});
  const std::vector<std::string> lit = DrawFirst(4);
  EXPECT_TRUE(Has(lit, "GXLoadNrmMtxImm(0)"));
  EXPECT_TRUE(Has(lit, kUnlitChannel0) && Has(lit, kUnlitChannel1));
  EXPECT_EQ(Count(lit, "GXLoadLightObjImm("), 0);
  EXPECT_TRUE(Overbright());
  EXPECT_FALSE(Has(DrawFirst(3), "GXLoadNrmMtxImm(0)"));
}

// Which block doubles its colours, per kind, and where the channels are set only at a state reset.
TEST_F(MeshLighting, OverbrightAndChannelTimesFollowEachMembersRow) {
  struct Case {
    const char* member;
    bool litOverbright;
    // Measured on a second draw without StartModel: true when the channel set-up appears again
    // there, false when it belongs to the state reset.
    bool channelsEveryDraw;
  };
  const Case cases[] = {
      {"Qrv3_Msh_Color", false, false},
      {"Qrv3_Msh_Texture2AnimUV", false, false},
      {"Qrv3_Msh_Texture1Envmap", false, false},
      {"Qrv3_Msh_Refractive_Texture1", true, true},
      {"Qrv3_Msh_Refractive_Falloff", true, true},
      {"Qrv3_Msh_Glow", true, false},
  };
  for (const Case& c : cases) {
    LoadMembers({LitPrim(c.member, membertest::Vertices(3))});
    DrawFirst(4);
    EXPECT_EQ(Overbright(), c.litOverbright) << c.member;
    EXPECT_EQ(Has(Logged(PrimAt(0)), kUnlitChannel0), c.channelsEveryDraw) << c.member;
    DrawFirst(3);
    EXPECT_TRUE(Overbright()) << c.member << ": every unlit block doubles";
  }
}

TEST_F(MeshLighting, TheRefractiveTexture1LitBlockComputesNoColours) {
  // Red of 1.0 would give 0xFF0000FF if this block computed colours, so the surviving pattern is
  // not just a black result.
  g_lighting.irradiance[0] = 1.0f;
  LoadMembers({LitPrim("Qrv3_Msh_Refractive_Texture1", membertest::Vertices(3))});
  std::memset(m_volatile.mbegin, 0xAB, 64);
  DrawFirst(4);
  EXPECT_EQ(LitWord(0), 0xABABABABu);
}

}  // namespace
