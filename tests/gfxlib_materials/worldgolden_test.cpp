// World members drawn by the software processor and compared with their golden pictures: a
// texture over vertex colours, the lightmap combine modes, the one-bit alpha cut, the layer
// combines, environment maps and the falloff.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "goldensize.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_mtx.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "worldfixture.h"
#include "writers/gxtexture.h"

namespace {

using worldtest::Prim;

constexpr uint8_t kWorldRGBA8Shape = 0x16;

class WorldGolden : public worldtest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, identity, sizeof identity);
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
  }
  void TearDown() override {
    worldtest::g_engine = worldtest::EngineVariables{};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    for (QelGL::TAR* t : m_textures) delete t;
    for (SHAPE* s : m_shapes) SHAPE_destroy(s);
    WorldFixture::TearDown();
  }

  // A texture of `rgba` (rows from the top) in the processor's RGBA8 layout.
  QelGL::TAR* Texture(u32 width, u32 height, const std::vector<uint8_t>& rgba) {
    SHAPE* shape = SHAPE_create(int(width), int(height), 32, 0, 0, 0);
    shape->id = kWorldRGBA8Shape;
    const std::vector<uint8_t> texels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, width, height);
    std::memcpy(SHAPE_data(shape), texels.data(), texels.size());
    m_shapes.push_back(shape);
    m_textures.push_back(new QelGL::TAR(shape));
    return m_textures.back();
  }

  // Two triangles over the rectangle, texture coordinates 0 to 1 across it.
  static std::vector<tools::WorldVertex> Quad(float x0, float y0, float x1, float y1,
                                              const std::vector<std::array<uint8_t, 4>>& colours) {
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    const int16_t us[4] = {0, 1024, 0, 1024}, vs[4] = {0, 0, 1024, 1024};
    std::vector<tools::WorldVertex> v;
    for (int corner : {0, 1, 2, 1, 3, 2}) {
      tools::WorldVertex w;
      w.position[0] = uint16_t(xs[corner] * 64);
      w.position[1] = uint16_t(ys[corner] * 64);
      std::copy(colours[size_t(corner)].begin(), colours[size_t(corner)].end(), w.colour);
      for (int k = 0; k < 3; ++k) w.uv[k][0] = us[corner], w.uv[k][1] = vs[corner];
      v.push_back(w);
    }
    return v;
  }
  static tools::WorldGeoPrimDesc QuadPrim(const char* member, float x0, float y0, float x1, float y1,
                                          const std::vector<std::array<uint8_t, 4>>& colours) {
    tools::WorldGeoPrimDesc p = Prim(member);
    p.vertices = Quad(x0, y0, x1, y1, colours);
    p.offset[2] = -0.5f;  // half way into the frame's depth
    return p;
  }

  void Bind(size_t prim, const char* member, const char* field, QelGL::TAR* texture) {
    PrimAt(prim)->GetFields()[tools::WorldFieldSlot(member, field)].data.Set(texture);
  }

  void DrawAll(size_t count) {
    SetComputationIndex(3);
    StartModel();
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    for (size_t i = 0; i < count; ++i) Render(PrimAt(i));
  }

  float m_savedView[4][4];
  std::vector<SHAPE*> m_shapes;
  std::vector<QelGL::TAR*> m_textures;
};

const std::vector<std::array<uint8_t, 4>> kWhite(4, {255, 255, 255, 255});
const std::vector<std::array<uint8_t, 4>> kDark(4, {70, 70, 70, 255});

// A 4 x 4 checker of white and grey, opaque.
std::vector<uint8_t> Checker() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t v = (x + y) % 2 ? 255 : 128;
      rgba.insert(rgba.end(), {v, v, v, 255});
    }
  return rgba;
}

TEST_F(WorldGolden, Texture1OverVertexColours) {
  Load({QuadPrim("Qrv3_Cpt_Texture1", 8, 8, 56, 40,
                 {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}})});
  Bind(0, "Qrv3_Cpt_Texture1", "GeomName_Texture", Texture(4, 4, Checker()));
  DrawAll(1);
  tools::ExpectGolden("texture1_vertex_colours", tools::gxframe::FramePicture());
}

TEST_F(WorldGolden, Texture1LightmapModes1247) {
  std::vector<tools::WorldGeoPrimDesc> prims;
  const int modes[] = {1, 2, 4, 7};
  for (int i = 0; i < 4; ++i) {
    auto p = QuadPrim("Qrv3_Cpt_Texture1Lightmap", 2 + 15 * i, 8, 15 + 15 * i, 40,
                      {{200, 120, 60, 255}, {200, 120, 60, 255}, {60, 120, 200, 255}, {60, 120, 200, 255}});
    p.renderFlags[1] = 1;
    p.renderFlags[2] = float(modes[i]);
    prims.push_back(p);
  }
  Load(prims);
  // The lightmap: brightness across, alpha down.
  std::vector<uint8_t> light;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      light.insert(light.end(), {uint8_t(64 * x + 48), uint8_t(64 * x + 48), 255, uint8_t(85 * y)});
  QelGL::TAR* base = Texture(4, 4, Checker());
  QelGL::TAR* lightmap = Texture(4, 4, light);
  for (size_t i = 0; i < 4; ++i) {
    Bind(i, "Qrv3_Cpt_Texture1Lightmap", "GeomName_Texture", base);
    Bind(i, "Qrv3_Cpt_Texture1Lightmap", "GeomName_Texture1", lightmap);
  }
  DrawAll(4);
  tools::ExpectGolden("texture1lightmap_modes_1_2_4_7", tools::gxframe::FramePicture());
}

// Texel alpha 240 on the left is cut away, 241 on the right stays.
TEST_F(WorldGolden, OneBitAlphaCutsAt240) {
  auto p = QuadPrim("Qrv3_Cpt_Texture1OneBitAlpha", 8, 8, 56, 40, kWhite);
  p.renderFlags[1] = 2;
  Load({p});
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {255, 200, 40, uint8_t(x < 2 ? 240 : 241)});
  Bind(0, "Qrv3_Cpt_Texture1OneBitAlpha", "GeomName_Texture", Texture(4, 4, rgba));
  DrawAll(1);
  const tools::Picture picture = tools::gxframe::FramePicture();
  tools::ExpectGolden("onebitalpha_cut_240_241", picture);
  EXPECT_NEAR(tools::gxframe::Pixel(16, 24)[2], 96, 2) << "cut: the background";
  // Kept, doubled by the over-bright last stage: (255, 200, 40) x 2, clamped.
  EXPECT_EQ(tools::gxframe::Pixel(48, 24)[1], 255);
  EXPECT_NEAR(tools::gxframe::Pixel(48, 24)[2], 80, 2);
}

// A 4 x 4 ramp: alpha rises across, the colour is `rgb`.
std::vector<uint8_t> Ramp(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) rgba.insert(rgba.end(), {r, g, b, uint8_t(85 * x)});
  return rgba;
}

// Left a primitive faded half way (blend type 0 blends it by the ramp's alpha), right one
// fogged half way towards grey.
TEST_F(WorldGolden, AFadingAndAFoggedPrimitive) {
  // Dark enough that the over-bright doubling leaves room to see the fog.
  auto faded = QuadPrim("Qrv3_Cpt_Texture1", 4, 8, 30, 40, kDark);
  auto fogged = QuadPrim("Qrv3_Cpt_Texture1", 34, 8, 60, 40, kDark);
  fogged.renderFlags[0] = 1;
  fogged.renderFlags[1] = 1;
  Load({faded, fogged});
  QelGL::TAR* checker = Texture(4, 4, Checker());
  for (size_t i = 0; i < 2; ++i) Bind(i, "Qrv3_Cpt_Texture1", "GeomName_Texture", checker);
  // The ramps lie in the engine's own texture records.
  for (size_t i = 0; i < 2; ++i) {
    Bind(i, "Qrv3_Cpt_Texture1", "FadeTexture", Texture(4, 4, Ramp(255, 255, 255)));
    Bind(i, "Qrv3_Cpt_Texture1", "FogTexture", Texture(4, 4, Ramp(120, 0, 0)));
  }
  SetComputationIndex(3);
  StartModel();
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  // s = depth x 0 + 0.5: the middle of each ramp.
  const float fade[4] = {0, 0.5f, 0.5f, 0.5f}, fog[4] = {0, 0.5f, 0.5f, 0.5f};
  std::copy(fade, fade + 4, worldtest::g_engine.fadeParams);
  Render(PrimAt(0));
  worldtest::g_engine.fadeParams[3] = 1.0f;
  std::copy(fog, fog + 4, worldtest::g_engine.fogParams);
  Render(PrimAt(1));
  tools::ExpectGolden("fading_and_fogged", tools::gxframe::FramePicture());
}

// Block 004 with one light in front of the middle of a dark quad.
TEST_F(WorldGolden, Block004WithOneLight) {
  auto p = QuadPrim("Qrv3_Cpt_Color", 8, 8, 56, 40, std::vector<std::array<uint8_t, 4>>(4, {40, 40, 40, 255}));
  constexpr uint32_t kActiveLights = 16;
  p.modelVariables.push_back({"GeomName_ActiveLights", kActiveLights});
  Load({p});
  uint8_t* scratch = static_cast<uint8_t*>(ModelAt().GetVariables().find(tools::kComputationIndexVariable)->GetData());
  const int32_t entries[4] = {0, -1, -1, -1};
  for (int i = 0; i < 4; ++i) corelib::StoreBE<uint32_t>(scratch + kActiveLights + 4 * i, uint32_t(entries[i]));
  const float light[8] = {255, 200, 80, 40, 32, 24, 8, 1};
  std::copy(light, light + 8, worldtest::g_engine.lights.records[0]);
  worldtest::g_engine.lights.count = 1;
  float savedMV[4][4];
  std::memcpy(savedMV, QelGLInternal::gGlobalModelViewMatrix, sizeof savedMV);
  std::memcpy(QelGLInternal::gGlobalModelViewMatrix, QelGLInternal::gGlobalViewMatrix, sizeof savedMV);
  SetComputationIndex(4);
  StartModel();
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  Render(PrimAt(0));
  std::memcpy(QelGLInternal::gGlobalModelViewMatrix, savedMV, sizeof savedMV);
  tools::ExpectGolden("block004_one_light", tools::gxframe::FramePicture());
}

// The projector's texture over a textured quad at opacity 128, mapped across the frame.
TEST_F(WorldGolden, TheProjectivePassOverATexturedQuad) {
  Load({QuadPrim("Qrv3_Cpt_Texture1", 8, 8, 56, 40, kDark)});
  Bind(0, "Qrv3_Cpt_Texture1", "GeomName_Texture", Texture(4, 4, Checker()));
  std::vector<uint8_t> projector;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) projector.insert(projector.end(), {255, uint8_t(60 * y), 0, uint8_t(x == 0 ? 0 : 255)});
  Bind(0, "Qrv3_Cpt_Texture1", "GeomName_ProjectiveTexture", Texture(4, 4, projector));
  const float matrix[16] = {1.0f / 64, 0, 0, 0, 0, 1.0f / 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::copy(matrix, matrix + 16, worldtest::g_engine.projectorMatrix);
  worldtest::g_engine.projInfo[3] = 128;
  SetComputationIndex(3);
  StartModel();
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  Render(PrimAt(0));
  SetComputationIndex(5);
  StartModel();  // the projector's pass draws the model again
  Render(PrimAt(0));
  tools::ExpectGolden("projective_pass", tools::gxframe::FramePicture());
}

// ---- two and three layers ---------------------------------------------------------------------

// Clamped subtraction: layer 1 (white, opaque) times its alpha taken from layer 0 (white).
TEST_F(WorldGolden, Texture2Mode3OfWhiteFromWhiteIsBlack) {
  auto p = QuadPrim("Qrv3_Cpt_Texture2", 8, 8, 56, 40, kWhite);
  p.renderFlags[1] = 1;
  p.renderFlags[2] = 3;
  Load({p});
  const std::vector<uint8_t> white(4 * 4 * 4, 255);
  Bind(0, "Qrv3_Cpt_Texture2", "GeomName_Texture", Texture(4, 4, white));
  Bind(0, "Qrv3_Cpt_Texture2", "GeomName_Texture1", Texture(4, 4, white));
  DrawAll(1);
  const std::vector<u8> inside = tools::gxframe::Pixel(32, 24);
  EXPECT_EQ(inside[0], 0);
  EXPECT_EQ(inside[1], 0);
  EXPECT_EQ(inside[2], 0);
  EXPECT_NEAR(tools::gxframe::Pixel(2, 2)[2], 96, 2) << "the background around it";
}

// Colour stripes down, alpha rising across: the upper layer of the two-layer pictures.
std::vector<uint8_t> UpperLayer() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t a = uint8_t(85 * x);
      rgba.insert(rgba.end(), y < 2 ? std::initializer_list<uint8_t>{230, 60, 40, a}
                                    : std::initializer_list<uint8_t>{40, 90, 230, a});
    }
  return rgba;
}

TEST_F(WorldGolden, Texture2Modes13613) {
  std::vector<tools::WorldGeoPrimDesc> prims;
  const int modes[] = {1, 3, 6, 13};
  for (int i = 0; i < 4; ++i) {
    auto p = QuadPrim("Qrv3_Cpt_Texture2", 2 + 15 * i, 8, 15 + 15 * i, 40, kDark);
    p.renderFlags[1] = 1;
    p.renderFlags[2] = float(modes[i]);
    prims.push_back(p);
  }
  Load(prims);
  QelGL::TAR* base = Texture(4, 4, Checker());
  QelGL::TAR* upper = Texture(4, 4, UpperLayer());
  for (size_t i = 0; i < 4; ++i) {
    Bind(i, "Qrv3_Cpt_Texture2", "GeomName_Texture", base);
    Bind(i, "Qrv3_Cpt_Texture2", "GeomName_Texture1", upper);
  }
  DrawAll(4);
  tools::ExpectGolden("texture2_modes_1_3_6_13", tools::gxframe::FramePicture());
}

// A checker, stripes blended over it by their alpha, then a light ramp doubling the product.
TEST_F(WorldGolden, Texture2LightmapThreeLayers) {
  auto p =
      QuadPrim("Qrv3_Cpt_Texture2Lightmap", 8, 8, 56, 40, std::vector<std::array<uint8_t, 4>>(4, {128, 128, 128, 255}));
  p.renderFlags[1] = 1;
  p.renderFlags[2] = 1;
  p.renderFlags[3] = 7;
  Load({p});
  std::vector<uint8_t> light;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) light.insert(light.end(), {uint8_t(60 * y + 60), uint8_t(60 * y + 60), 200, 255});
  Bind(0, "Qrv3_Cpt_Texture2Lightmap", "GeomName_Texture", Texture(4, 4, Checker()));
  Bind(0, "Qrv3_Cpt_Texture2Lightmap", "GeomName_Texture1", Texture(4, 4, UpperLayer()));
  Bind(0, "Qrv3_Cpt_Texture2Lightmap", "GeomName_Texture2", Texture(4, 4, light));
  DrawAll(1);
  tools::ExpectGolden("texture2lightmap_three_layers", tools::gxframe::FramePicture());
}

// ---- environment maps ---------------------------------------------------------------------------

// A sphere of radius 6 about (8, 8, 8) in model units, its normals outward.
std::vector<tools::WorldVertex> Sphere() {
  constexpr int kRings = 10, kSegments = 16;
  constexpr float kPi = 3.14159265f;
  auto at = [](int ring, int segment) {
    const float theta = kPi * float(ring) / kRings, phi = 2 * kPi * float(segment) / kSegments;
    const float n[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    tools::WorldVertex v;
    for (int c = 0; c < 3; ++c) {
      v.position[c] = uint16_t(std::lround((8 + 6 * n[c]) * 64));
      v.normal[c] = int8_t(std::lround(n[c] * 64));
      v.colour[c] = 100;
    }
    return v;
  };
  std::vector<tools::WorldVertex> v;
  for (int r = 0; r < kRings; ++r)
    for (int s = 0; s < kSegments; ++s)
      for (auto [dr, ds] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}) v.push_back(at(r + dr, s + ds));
  return v;
}

// Sky above, ground below, a bright band across the middle.
std::vector<uint8_t> EnvironmentMap() {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      if (y == 3 || y == 4)
        rgba.insert(rgba.end(), {255, 240, 160, 200});
      else if (y < 3)
        rgba.insert(rgba.end(), {uint8_t(60 + 20 * x), 140, 255, 200});
      else
        rgba.insert(rgba.end(), {120, uint8_t(70 + 10 * x), 30, 200});
    }
  return rgba;
}

class WorldEnvironmentGolden : public WorldGolden {
 protected:
  void SetUp() override {
    WorldGolden::SetUp();
    std::memcpy(m_savedModelView, QelGLInternal::gGlobalModelViewMatrix, sizeof m_savedModelView);
  }
  void TearDown() override {
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, m_savedModelView, sizeof m_savedModelView);
    WorldGolden::TearDown();
  }

  // The sphere 30 units in front of a perspective eye, drawn with the mapping of `type`.
  void DrawSphere(uint32_t type) {
    const char* member = "Qrv3_Cpt_Texture1Envmap";
    tools::WorldGeoPrimDesc p = Prim(member);
    p.vertices = Sphere();
    p.offset[0] = p.offset[1] = p.offset[2] = -8;
    p.renderFlags[1] = 1;
    p.renderFlags[2] = 1;
    std::vector<uint8_t> word(16, 0);
    corelib::StoreBE<uint32_t>(word.data(), type);
    tools::ModelFieldDesc envMapType;
    envMapType.data = word;
    p.fields = {{"EnvMapType", envMapType}};
    Load({p});
    Bind(0, member, "GeomName_Texture", Texture(4, 4, std::vector<uint8_t>(64, 255)));
    Bind(0, member, "GeomName_Texture1", Texture(8, 8, EnvironmentMap()));
    // The splay texture: offsets rising to the right (alpha) and down (blue).
    std::vector<uint8_t> splay;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) splay.insert(splay.end(), {0, 128, uint8_t(96 + 8 * y), uint8_t(96 + 8 * x)});
    Bind(0, member, "SplayTexture", Texture(8, 8, splay));
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -30, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, view, sizeof view);
    Mtx44 projection;
    C_MTXPerspective(projection, 40, float(kW) / float(kH), 1, 100);
    GXSetProjection(projection, GX_PERSPECTIVE);
    DrawAll(1);
  }

  float m_savedModelView[4][4];
};

TEST_F(WorldEnvironmentGolden, SphereWithTheEyeVectorMapping) {
  DrawSphere(0x3F800000u);
  tools::ExpectGolden("envmap_sphere_eye_vector", tools::gxframe::FramePicture());
}

TEST_F(WorldEnvironmentGolden, SphereWithTheNormalMapping) {
  DrawSphere(0);
  tools::ExpectGolden("envmap_sphere_normal", tools::gxframe::FramePicture());
}

// ---- falloff ----------------------------------------------------------------------------------

tools::ModelFieldDesc StoredColour(const std::array<float, 4>& c) {
  tools::ModelFieldDesc f;
  f.data.resize(16);
  for (int i = 0; i < 4; ++i) corelib::StoreBE<uint32_t>(f.data.data() + 4 * i, std::bit_cast<uint32_t>(c[size_t(i)]));
  return f;
}

void SetFalloff(tools::WorldGeoPrimDesc& p, const std::array<float, 4>& start, const std::array<float, 4>& end) {
  p.fields.push_back({"StartFalloffColor", StoredColour(start)});
  p.fields.push_back({"EndFalloffColor", StoredColour(end)});
}

constexpr float kPi = 3.14159265f;
constexpr float kEyeDistance = 30;
constexpr float kFieldOfView = 40;  // degrees, vertically

// Five quads of 3 x 3 units side by side across the view, 30 units in front of the eye, each
// facing the eye with a normal of its own.
struct TiltedQuad {
  float centreX;  // in view space
  float degrees;  // the normal turned from +z towards +x
};
constexpr TiltedQuad kTiltedQuads[] = {{-8, 0}, {-4, 30}, {0, 60}, {4, 80}, {8, 120}};
// The model's origin lies 20 units along each axis from the view's: positions are unsigned.
constexpr float kModelShift = 20;

std::array<int8_t, 3> StoredNormal(float degrees) {
  const float a = degrees * kPi / 180;
  return {int8_t(std::lround(64 * std::sin(a))), 0, int8_t(std::lround(64 * std::cos(a)))};
}

std::vector<tools::WorldVertex> TiltedQuadVertices(const TiltedQuad& q, std::array<uint8_t, 4> colour) {
  std::vector<tools::WorldVertex> v;
  const float xs[4] = {q.centreX - 1.5f, q.centreX + 1.5f, q.centreX - 1.5f, q.centreX + 1.5f};
  const float ys[4] = {1.5f, 1.5f, -1.5f, -1.5f};
  const std::array<int8_t, 3> n = StoredNormal(q.degrees);
  for (int corner : {0, 2, 1, 1, 2, 3}) {
    tools::WorldVertex w;
    w.position[0] = uint16_t(std::lround((xs[corner] + kModelShift) * 64));
    w.position[1] = uint16_t(std::lround((ys[corner] + kModelShift) * 64));
    w.position[2] = uint16_t(std::lround(kModelShift * 64));
    std::copy(colour.begin(), colour.end(), w.colour);
    std::copy(n.begin(), n.end(), w.normal);
    v.push_back(w);
  }
  return v;
}

// The blend factor the falloff should give at the quad's centre: the clamped cosine between
// its normal (as stored) and the direction to the eye.
float ExpectedCosine(const TiltedQuad& q) {
  const std::array<int8_t, 3> n = StoredNormal(q.degrees);
  const float toEye[3] = {-q.centreX, 0, kEyeDistance};
  const float length = std::sqrt(toEye[0] * toEye[0] + toEye[2] * toEye[2]);
  return std::max(0.0f, (float(n[0]) * toEye[0] + float(n[2]) * toEye[2]) / 64 / length);
}

// The frame pixel under the centre of the quad.
std::pair<u32, u32> CentrePixel(const TiltedQuad& q) {
  const float cot = 1 / std::tan(kFieldOfView / 2 * kPi / 180);
  const float x = float(kW) / 2 * (1 + q.centreX / kEyeDistance * cot * float(kH) / float(kW));
  return {u32(x), kH / 2};
}

class WorldFalloffPicture : public WorldEnvironmentGolden {
 protected:
  void LookAlongMinusZ() {
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -kEyeDistance, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, view, sizeof view);
    Mtx44 projection;
    C_MTXPerspective(projection, kFieldOfView, float(kW) / float(kH), 1, 100);
    GXSetProjection(projection, GX_PERSPECTIVE);
  }

  // The five quads in `member` with a white texture and the falloff colours.
  void DrawTiltedQuads(const char* member, const std::array<float, 4>& start, const std::array<float, 4>& end,
                       float blendType, std::array<uint8_t, 4> colour) {
    std::vector<tools::WorldGeoPrimDesc> prims;
    for (const TiltedQuad& q : kTiltedQuads) {
      tools::WorldGeoPrimDesc p = Prim(member);
      p.vertices = TiltedQuadVertices(q, colour);
      p.offset[0] = p.offset[1] = p.offset[2] = -kModelShift;
      p.renderFlags[1] = blendType;
      SetFalloff(p, start, end);
      prims.push_back(p);
    }
    Load(prims);
    // Nothing is cut by the state's alpha test: the frame keeps the alpha the stages give.
    for (size_t i = 0; i < prims.size(); ++i)
      static_cast<QelGL::GeoPrimState*>(PrimAt(i)->GetFields()[tools::WorldFieldSlot(member, "State")].data.get())
          ->SetAlphaTestEnable(false);
    QelGL::TAR* white = Texture(4, 4, std::vector<uint8_t>(64, 255));
    for (size_t i = 0; i < prims.size(); ++i) Bind(i, member, "GeomName_Texture", white);
    LookAlongMinusZ();
    DrawAll(prims.size());
  }
};

// Equal colours keep the colour; the alpha the frame keeps (6 bits) is 255 x f.
TEST_F(WorldFalloffPicture, AlphaFromOneToZeroIsTheClampedCosineTowardsTheEye) {
  DrawTiltedQuads("Qrv3_Cpt_Falloff_Texture1", {1, 1, 1, 1}, {1, 1, 1, 0}, 1, {127, 127, 127, 255});
  for (const TiltedQuad& q : kTiltedQuads) {
    SCOPED_TRACE(q.degrees);
    const auto [x, y] = CentrePixel(q);
    const std::vector<u8> pixel = tools::gxframe::Pixel(x, y);
    EXPECT_NEAR(pixel[3], 255 * ExpectedCosine(q), 8);
    EXPECT_NEAR(pixel[0], 254, 4) << "colour x white, doubled by the over-bright last stage";
  }
  EXPECT_NEAR(ExpectedCosine(kTiltedQuads[0]), 1.0f, 0.05f) << "facing";
  EXPECT_EQ(ExpectedCosine(kTiltedQuads[4]), 0.0f) << "facing away";
}

// From a black end colour to a white start colour the colour itself is scaled by f.
TEST_F(WorldFalloffPicture, ColourFromBlackToWhiteIsScaledByTheCosine) {
  DrawTiltedQuads("Qrv3_Cpt_Falloff_Texture1", {1, 1, 1, 1}, {0, 0, 0, 0}, 1, {127, 127, 127, 255});
  for (const TiltedQuad& q : kTiltedQuads) {
    SCOPED_TRACE(q.degrees);
    const auto [x, y] = CentrePixel(q);
    EXPECT_NEAR(tools::gxframe::Pixel(x, y)[1], 254 * ExpectedCosine(q), 8);
  }
}

TEST_F(WorldFalloffPicture, AStartAlphaNotAboveTheEndGivesTheEndAlphaEverywhere) {
  for (float startAlpha : {0.2f, 0.6f}) {
    SCOPED_TRACE(startAlpha);
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
    DrawTiltedQuads("Qrv3_Cpt_Falloff_Texture1", {1, 1, 1, startAlpha}, {1, 1, 1, 0.6f}, 1, {127, 127, 127, 255});
    for (const TiltedQuad& q : kTiltedQuads) {
      const auto [x, y] = CentrePixel(q);
      EXPECT_NEAR(tools::gxframe::Pixel(x, y)[3], 153, 5) << q.degrees;
    }
  }
}

// White colours of alpha 1: the same picture as the plain member.
TEST_F(WorldFalloffPicture, WhiteColoursOfAlphaOneChangeNothing) {
  std::vector<tools::Picture> pictures;
  for (const char* member : {"Qrv3_Cpt_Texture1", "Qrv3_Cpt_Falloff_Texture1"}) {
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
    DrawTiltedQuads(member, {1, 1, 1, 1}, {1, 1, 1, 1}, 1, {90, 160, 40, 128});
    pictures.push_back(tools::gxframe::FramePicture());
  }
  // Within one step of the frame's 6 bits: the falloff stage rounds once more than the plain
  // programme does.
  ASSERT_EQ(pictures[0].rgba.size(), pictures[1].rgba.size());
  int worst = 0;
  for (size_t i = 0; i < pictures[0].rgba.size(); ++i)
    worst = std::max(worst, std::abs(int(pictures[0].rgba[i]) - int(pictures[1].rgba[i])));
  EXPECT_LE(worst, 4);
  EXPECT_NEAR(tools::gxframe::Pixel(CentrePixel(kTiltedQuads[2]).first, kH / 2)[3], 128, 5);
}

// The sphere of the environment-map pictures with warm facing and cool, faint edges, textured
// across by its position.
class WorldFalloffGolden : public WorldFalloffPicture {
 protected:
  void DrawFalloffSphere(const char* member) {
    tools::WorldGeoPrimDesc p = Prim(member);
    p.vertices = Sphere();
    for (tools::WorldVertex& v : p.vertices)
      for (int k = 0; k < 2; ++k) {
        v.uv[k][0] = int16_t(std::lround((float(v.position[0]) / 64 - 2) / 12 * 2048));
        v.uv[k][1] = int16_t(std::lround((float(v.position[1]) / 64 - 2) / 12 * 2048));
      }
    p.offset[0] = p.offset[1] = p.offset[2] = -8;
    p.renderFlags[1] = 1;
    p.renderFlags[2] = 1;
    SetFalloff(p, {1.0f, 0.85f, 0.5f, 1.0f}, {0.3f, 0.5f, 1.0f, 0.3f});
    std::vector<uint8_t> eyeVector(16, 0);
    corelib::StoreBE<uint32_t>(eyeVector.data(), 0x3F800000u);
    tools::ModelFieldDesc envMapType;
    envMapType.data = eyeVector;
    p.fields.push_back({"EnvMapType", envMapType});
    Load({p});
    Bind(0, member, "GeomName_Texture", Texture(4, 4, Checker()));
    const std::string name = member;
    if (name.ends_with("Texture2")) Bind(0, member, "GeomName_Texture1", Texture(4, 4, UpperLayer()));
    if (name.ends_with("Envmap")) Bind(0, member, "GeomName_Texture1", Texture(8, 8, EnvironmentMap()));
    LookAlongMinusZ();
    DrawAll(1);
  }
};

TEST_F(WorldFalloffGolden, Texture1Sphere) {
  DrawFalloffSphere("Qrv3_Cpt_Falloff_Texture1");
  tools::ExpectGolden("falloff_texture1_sphere", tools::gxframe::FramePicture());
}

TEST_F(WorldFalloffGolden, Texture2Sphere) {
  DrawFalloffSphere("Qrv3_Cpt_Falloff_Texture2");
  tools::ExpectGolden("falloff_texture2_sphere", tools::gxframe::FramePicture());
}

TEST_F(WorldFalloffGolden, Texture1EnvmapSphere) {
  DrawFalloffSphere("Qrv3_Cpt_Falloff_Texture1Envmap");
  tools::ExpectGolden("falloff_texture1envmap_sphere", tools::gxframe::FramePicture());
}

}  // namespace
