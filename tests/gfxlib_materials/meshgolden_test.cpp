// The textured, colour and glow mesh members drawn by the software processor: quads through one
// texture unlit and lit, two textures in five combine modes, the three-texture lightmap's masked
// and stacked programmes, the glow's grey, and a receding plane fogged by a ramp.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "corelib/color.h"
#include "gfx/fog.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/irradiance.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "goldensize.h"
#include "memberfixture.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "writers/gxtexture.h"

namespace {

constexpr uint8_t kRGBA8Shape = 0x16;
constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
constexpr const char* kIrradName = "MeshGolden::IrradBlock";
constexpr const char* kScaleName = "MeshGolden::GlobalColorScale";

QelGL::Irradiance g_irradiance;
float g_colourScale[4] = {1, 1, 1, 1};

using Colours = std::array<uint8_t, 4>;

tools::ModelFieldDesc StoredFloats(std::vector<float> values) {
  tools::ModelFieldDesc f;
  f.data.assign(4 * values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) corelib::StoreBE<float>(f.data.data() + 4 * i, values[i]);
  return f;
}

// A 4 x 4 checker of white and grey, opaque.
std::vector<uint8_t> MeshChecker() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t v = (x + y) % 2 ? 255 : 128;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  return rgba;
}

// Horizontal bands of one colour whose alpha rises down the texture.
std::vector<uint8_t> Bands(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {r, g, b, uint8_t(85 * y)});
  return rgba;
}

class MeshGolden : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    for (auto* m :
         {QelGLInternal::gGlobalModelViewMatrix, QelGLInternal::gGlobalModelMatrix, QelGLInternal::gGlobalViewMatrix}) {
      m_saved.push_back({});
      std::memcpy(m_saved.back().data(), m, sizeof kIdentity);
      std::memcpy(m, kIdentity, sizeof kIdentity);
    }
    QelGL::DynamicLoader::RegisterVar(kIrradName, g_irradiance.m_coeffs);
    QelGL::DynamicLoader::RegisterVar(kScaleName, g_colourScale);
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
  }
  void TearDown() override {
    QelGL::DynamicLoader::UnRegisterVar(kIrradName);
    QelGL::DynamicLoader::UnRegisterVar(kScaleName);
    worldtest::g_engine = worldtest::EngineVariables{};
    size_t i = 0;
    for (auto* m :
         {QelGLInternal::gGlobalModelViewMatrix, QelGLInternal::gGlobalModelMatrix, QelGLInternal::gGlobalViewMatrix})
      std::memcpy(m, m_saved[i++].data(), sizeof kIdentity);
    for (QelGL::TAR* t : m_textures) delete t;
    for (SHAPE* s : m_shapes) SHAPE_destroy(s);
    MemberFixture::TearDown();
  }

  QelGL::TAR* Texture(const std::vector<uint8_t>& rgba) {
    SHAPE* shape = SHAPE_create(4, 4, 32, 0, 0, 0);
    shape->id = kRGBA8Shape;
    const std::vector<uint8_t> texels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 4, 4);
    std::memcpy(SHAPE_data(shape), texels.data(), texels.size());
    m_shapes.push_back(shape);
    m_textures.push_back(new QelGL::TAR(shape));
    return m_textures.back();
  }

  QelGL::TAR* TextureOf(Colours c) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), c.begin(), c.end());
    return Texture(rgba);
  }

  // Two triangles over the rectangle, texture coordinates 0 to 1 across it in every set; depth
  // from `z0` at the top to `z1` at the bottom (before the offset of -0.5).
  static tools::MemberGeoPrimDesc Quad(const char* member, float x0, float y0, float x1, float y1, Colours colour,
                                       std::vector<float> flags = {0, 1, 0, 0}, float z0 = 0.25f, float z1 = 0.25f) {
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1}, zs[4] = {z0, z0, z1, z1};
    const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    std::vector<tools::MemberVertex> v;
    for (int corner : {0, 1, 2, 1, 3, 2}) {
      tools::MemberVertex m;
      m.position[0] = xs[corner], m.position[1] = ys[corner], m.position[2] = zs[corner];
      std::copy(colour.begin(), colour.end(), m.colour);
      for (auto& uv : m.uv) uv[0] = us[corner], uv[1] = vs[corner];
      v.push_back(m);
    }
    tools::MemberGeoPrimDesc p = membertest::Prim(member, v);
    p.external.push_back({"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"});
    p.external.push_back({"ViewMatrix", "QelGL::ViewPort::gpViewMatrix"});
    p.external.push_back({"IrradBlock", kIrradName});
    p.external.push_back({"GlobalColorScale", kScaleName});
    p.external.push_back({"FogParams", "CFog::fogParams"});
    p.fields = {{"RenderFlags", StoredFloats(flags)}};
    p.state = tools::DefaultGeoPrimState();
    corelib::StoreBE<uint32_t>(p.state.data(), 0x90);
    p.offset[2] = -0.5f;  // half way into the frame's depth
    return p;
  }

  void Bind(size_t prim, const char* member, const char* field, QelGL::TAR* texture) {
    PrimAt(prim)->GetFields()[tools::MemberFieldSlot(member, field)].data.Set(texture);
  }

  // Each primitive as the first of a model, through computation index `index`.
  void DrawEach(size_t count, int16_t index = 3) {
    SetComputationIndex(index);
    for (size_t i = 0; i < count; ++i) {
      StartModel();
      QelGL::GeoPrimStateExtension::gStateInitialized = false;
      Render(PrimAt(i));
    }
  }

  std::vector<std::array<float, 16>> m_saved;
  std::vector<SHAPE*> m_shapes;
  std::vector<QelGL::TAR*> m_textures;
};

constexpr Colours kGrey = {110, 110, 110, 255};

// Left: the checker times the vertex colour, doubled. Right: times a warm irradiance instead,
// not doubled.
TEST_F(MeshGolden, Texture1UnlitAndLit) {
  LoadMembers({Quad("Qrv3_Msh_Texture1", 4, 8, 30, 40, kGrey), Quad("Qrv3_Msh_Texture1", 34, 8, 60, 40, kGrey)});
  QelGL::TAR* checker = Texture(MeshChecker());
  for (size_t i = 0; i < 2; ++i) Bind(i, "Qrv3_Msh_Texture1", "Texture", checker);
  g_irradiance.Clear();
  g_irradiance.m_coeffs[0][0] = 1.0f, g_irradiance.m_coeffs[0][1] = 0.6f, g_irradiance.m_coeffs[0][2] = 0.3f;
  DrawEach(1, 3);
  SetComputationIndex(4);
  StartModel();
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  Render(PrimAt(1));
  tools::ExpectGolden("mesh_texture1_unlit_lit", tools::gxframe::FramePicture());
}

// Layer 0 the checker, layer 1 red bands whose alpha rises downwards, in modes 1, 2, 3, 6, 13.
TEST_F(MeshGolden, Texture2CombineModes) {
  const float modes[] = {1, 2, 3, 6, 13};
  std::vector<tools::MemberGeoPrimDesc> prims;
  for (int i = 0; i < 5; ++i)
    prims.push_back(
        Quad("Qrv3_Msh_Texture2", 2 + 12.0f * i, 8, 12 + 12.0f * i, 40, {128, 128, 128, 255}, {0, 1, modes[i], 0}));
  LoadMembers(prims);
  QelGL::TAR* checker = Texture(MeshChecker());
  QelGL::TAR* red = Texture(Bands(220, 40, 40));
  for (size_t i = 0; i < 5; ++i) {
    Bind(i, "Qrv3_Msh_Texture2", "Texture", checker);
    Bind(i, "Qrv3_Msh_Texture2", "Texture1", red);
  }
  DrawEach(5);
  tools::ExpectGolden("mesh_texture2_modes_1_2_3_6_13", tools::gxframe::FramePicture());
}

// Texture 0 the checker, texture 1 red bands, texture 2 green with alpha rising downwards:
// left the masked programme (F2 = 6), right the stacked one.
TEST_F(MeshGolden, Texture2LightmapMaskedAndStacked) {
  LoadMembers({Quad("Qrv3_Msh_Texture2Lightmap", 4, 8, 30, 40, kGrey, {0, 0, 6, 0}),
               Quad("Qrv3_Msh_Texture2Lightmap", 34, 8, 60, 40, kGrey, {0, 0, 1, 0})});
  QelGL::TAR* checker = Texture(MeshChecker());
  QelGL::TAR* red = Texture(Bands(220, 40, 40));
  std::vector<uint8_t> green;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) green.insert(green.end(), {30, 200, 60, uint8_t(85 * x)});
  QelGL::TAR* across = Texture(green);
  for (size_t i = 0; i < 2; ++i) {
    Bind(i, "Qrv3_Msh_Texture2Lightmap", "Texture", checker);
    Bind(i, "Qrv3_Msh_Texture2Lightmap", "Texture1", red);
    Bind(i, "Qrv3_Msh_Texture2Lightmap", "Texture2", across);
  }
  DrawEach(2);
  tools::ExpectGolden("mesh_texture2lightmap_masked_stacked", tools::gxframe::FramePicture());
}

// "Texture1" laid over "Texture" by its own alpha: none of it at alpha 0, all of it at 255. The
// vertex colour of one half is the light; the overbright doubling brings it back to one.
TEST_F(MeshGolden, Texture1LightmapLaysTheSecondTextureByItsAlpha) {
  LoadMembers({Quad("Qrv3_Msh_Texture1Lightmap", 4, 8, 30, 40, {128, 128, 128, 255}),
               Quad("Qrv3_Msh_Texture1Lightmap", 34, 8, 60, 40, {128, 128, 128, 255})});
  QelGL::TAR* base = TextureOf({200, 100, 50, 255});
  for (size_t i = 0; i < 2; ++i) {
    Bind(i, "Qrv3_Msh_Texture1Lightmap", "Texture", base);
    Bind(i, "Qrv3_Msh_Texture1Lightmap", "Texture1", TextureOf({20, 200, 20, uint8_t(i == 0 ? 0 : 255)}));
  }
  DrawEach(2);
  const std::vector<u8> clear = tools::gxframe::Pixel(16, 24), covered = tools::gxframe::Pixel(48, 24);
  EXPECT_NEAR(clear[0], 200, 4);
  EXPECT_NEAR(clear[1], 100, 4);
  EXPECT_NEAR(clear[2], 50, 4);
  EXPECT_NEAR(covered[0], 20, 4);
  EXPECT_NEAR(covered[1], 200, 4);
  EXPECT_NEAR(covered[2], 20, 4);
}

// The red of (100, 50, 20, 200) as a doubled grey, opaque, by either block.
TEST_F(MeshGolden, GlowDrawsItsRedAsADoubledGrey) {
  LoadMembers({Quad("Qrv3_Msh_Glow", 8, 8, 56, 40, {100, 50, 20, 200})});
  for (int16_t index : {3, 4}) {
    SCOPED_TRACE(index);
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
    DrawEach(1, index);
    const std::vector<u8> inside = tools::gxframe::Pixel(32, 24);
    // The frame holds six bits a channel: 200 reads back as 203.
    EXPECT_NEAR(inside[0], 200, 3);
    EXPECT_NEAR(inside[1], 200, 3);
    EXPECT_NEAR(inside[2], 200, 3) << "opaque: nothing of the background";
    EXPECT_NEAR(inside[3], 200, 3) << "the vertex alpha as it is";
    tools::ExpectGolden("mesh_glow", tools::gxframe::FramePicture());
  }
}

// A plane whose depth runs from the far edge at the top (0.5 into the view) to the near one at
// the bottom, fogged by the first fog's ramp: linear from depth 0 to 0.5 towards red.
TEST_F(MeshGolden, ARecedingPlaneFoggedByTheFirstFogsRamp) {
  CFog::InitClass();
  // The class registers its parameters and ramp under the names the fixture's stand-ins hold;
  // the stand-ins stay the ones bound, and the ramp goes into the field directly.
  for (const char* name : {"CFog::fogParams", "CFog::fogTexture"})
    for (int i = 0; i < 2; ++i) QelGL::DynamicLoader::UnRegisterVar(name);
  QelGL::DynamicLoader::RegisterVar("CFog::fogParams", worldtest::g_engine.fogParams);
  QelGL::DynamicLoader::RegisterVar("CFog::fogTexture", worldtest::g_engine.fogTexture);
  CFog& fog = g_fog[0];
  fog = CFog{};
  fog.m_textureRow = 0;
  fog.SetMode(CFog::kLinear);
  fog.SetColor(CColor{240, 40, 40, 255});
  fog.SetStart(0.0f);
  fog.SetEnd(0.5f);
  fog.UpdateSettings(0.0f);
  std::copy(CFog::s_FogParams, CFog::s_FogParams + 3, worldtest::g_engine.fogParams);
  worldtest::g_engine.fogParams[3] = 1.0f;

  LoadMembers({Quad("Qrv3_Msh_Texture1", 4, 4, 60, 44, {90, 90, 90, 255}, {1, 1, 0, 0}, 0.0f, 0.49f)});
  Bind(0, "Qrv3_Msh_Texture1", "Texture", Texture(MeshChecker()));
  Bind(0, "Qrv3_Msh_Texture1", "FogTexture", CFog::s_FogTexture.GetTAR());
  DrawEach(1);
  tools::ExpectGolden("mesh_texture1_fog_receding", tools::gxframe::FramePicture());
  const std::vector<u8> far = tools::gxframe::Pixel(32, 6), near = tools::gxframe::Pixel(32, 42);
  EXPECT_GT(far[0], far[1] + 100) << "the far edge takes the ramp's red";
  EXPECT_NEAR(near[0], near[1], 20) << "the near edge keeps the grey checker, hardly fogged";
}

}  // namespace
