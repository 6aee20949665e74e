// The single-draw and particle members drawn by the software processor: the immediate drawers'
// triangles, line strip and textured fan; particle quads under hardware fog, with an immediate
// textured batch between them that switches the fog off for what follows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/singledraw.h"
#include "goldensize.h"
#include "memberfixture.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "texturefixture.h"

namespace {

constexpr const char* kParticleView = "ParticleGolden::ModelView";
// Screen units, half way into the frame's depth.
float g_particleView[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -0.5f, 1}};

using Matrix = float[4][4];
Matrix* const kDrawerMatrices[] = {&QelGLInternal::gGlobalViewMatrix, &QelGLInternal::gGlobalViewProjectionMatrix,
                                   &QelGLInternal::gGlobalModelViewProjectionMatrix};

class SingleDrawGolden : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    // The drawers draw in screen units: every matrix they may take is the identity.
    for (size_t i = 0; i < std::size(kDrawerMatrices); ++i) {
      std::memcpy(m_saved[i], *kDrawerMatrices[i], sizeof(Matrix));
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) (*kDrawerMatrices[i])[r][c] = r == c ? 1.0f : 0.0f;
    }
    QelGL::DynamicLoader::RegisterVar(kParticleView, g_particleView);
    m_context = m_device->NewRenderContext();
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
  }
  void TearDown() override {
    m_textures.Release();
    QelGL::DynamicLoader::UnRegisterVar(kParticleView);
    for (size_t i = 0; i < std::size(kDrawerMatrices); ++i)
      std::memcpy(*kDrawerMatrices[i], m_saved[i], sizeof(Matrix));
    tools::gxframe::ResetFrame({0, 0, 0, 255});
    MemberFixture::TearDown();
  }

  // A particle quad over (x0, y0)-(x1, y1) showing the whole texture, as two triangles.
  static tools::MemberGeoPrimDesc ParticleQuad(float x0, float y0, float x1, float y1) {
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<tools::MemberVertex> v;
    for (int corner : {0, 1, 2, 0, 2, 3}) {
      tools::MemberVertex m;
      m.position[0] = corners[corner][0], m.position[1] = corners[corner][1];
      m.uv[0][0] = uvs[corner][0], m.uv[0][1] = uvs[corner][1];
      v.push_back(m);
    }
    tools::MemberGeoPrimDesc p = membertest::Prim("Particle", v);
    p.external = {{"MVMatrix", kParticleView}};
    return p;
  }

  void DrawParticle(size_t prim) {
    PrimAt(prim)->GetFields()[tools::MemberFieldSlot("Particle", "Texture")].data.Set(m_checker);
    StartModel();
    Render(PrimAt(prim));
  }

  void DrawTexturedQuad(float x0, float y0, float x1, float y1) {
    auto* drawer = new QelGL::DrawTextured;
    ASSERT_TRUE(drawer->Init());
    drawer->SetTexture(m_checker);
    drawer->Begin(QelGL::PT_TRIANGLEFAN);
    const QelGL::Colour white = {255, 255, 255, 255};
    drawer->AddVertex({x0, y0, -0.5f}, white, {0, 0});
    drawer->AddVertex({x1, y0, -0.5f}, white, {1, 0});
    drawer->AddVertex({x1, y1, -0.5f}, white, {1, 1});
    drawer->AddVertex({x0, y1, -0.5f}, white, {0, 1});
    drawer->End();
    delete drawer;
  }

  QelGL::RenderContext* m_context = nullptr;
  membertest::Textures m_textures;
  QelGL::TAR* m_checker = nullptr;
  Matrix m_saved[std::size(kDrawerMatrices)];
};

// Two vertex-coloured triangles, a yellow-to-white line strip and a textured fan of the grey
// checker times its red-to-green vertex colours.
TEST_F(SingleDrawGolden, TrianglesALineStripAndATexturedFan) {
  m_checker = m_textures.Checker();
  auto* gouraud = new QelGL::DrawGouraud;
  ASSERT_TRUE(gouraud->Init());
  gouraud->Begin(QelGL::PT_TRIANGLELIST);
  gouraud->AddVertex({4, 4, -0.5f}, {255, 0, 0, 255});
  gouraud->AddVertex({28, 4, -0.5f}, {0, 255, 0, 255});
  gouraud->AddVertex({4, 20, -0.5f}, {0, 0, 255, 255});
  gouraud->AddVertex({30, 6, -0.5f}, {255, 255, 0, 255});
  gouraud->AddVertex({30, 22, -0.5f}, {255, 0, 255, 128});
  gouraud->AddVertex({8, 22, -0.5f}, {0, 255, 255, 255});
  gouraud->End();
  gouraud->Begin(QelGL::PT_LINESTRIP);
  for (int i = 0; i < 6; ++i)
    gouraud->AddVertex({4.0f + 5.0f * float(i), i % 2 ? 30.0f : 42.0f, -0.5f}, {255, 255, uint8_t(50 * i), 255});
  gouraud->End();
  delete gouraud;

  auto* textured = new QelGL::DrawTextured;
  ASSERT_TRUE(textured->Init());
  textured->SetTexture(m_checker);
  textured->Begin(QelGL::PT_TRIANGLEFAN);
  const float fan[5][2] = {{48, 24}, {36, 8}, {60, 8}, {60, 40}, {36, 40}};
  for (int i = 0; i < 5; ++i) {
    const uint8_t red = uint8_t(255 - 50 * i);
    textured->AddVertex({fan[i][0], fan[i][1], -0.5f}, {red, uint8_t(255 - red), 0, 255},
                        {(fan[i][0] - 36) / 24, (fan[i][1] - 8) / 16});
  }
  textured->End();
  delete textured;
  tools::ExpectGolden("immediate_triangles_strip_fan", tools::gxframe::FramePicture());
}

// Left: a particle quad under hardware fog, fogged; middle: an immediate textured batch drawn
// next, not fogged, which switches the fog off; right: the next particle quad, not fogged either.
TEST_F(SingleDrawGolden, AParticleIsFoggedAndATexturedBatchNextIsNotAndLeavesFogOff) {
  m_checker = m_textures.Checker();
  LoadMembers({ParticleQuad(2, 12, 20, 36), ParticleQuad(44, 12, 62, 36)});
  // Fog on, as a view's start enacts the context's settings.
  m_context->GetExtension()->SetFogEnable(true);
  GXSetFog(GX_FOG_ORTHO_LIN, 0.0f, 1.0f, 0.0f, 1.0f, {200, 120, 60, 255});

  DrawParticle(0);
  DrawTexturedQuad(23, 12, 41, 36);
  bool fog = true;
  m_context->GetExtension()->GetFogEnable(fog);
  EXPECT_FALSE(fog);
  DrawParticle(1);
  tools::ExpectGolden("particle_fogged_then_batch", tools::gxframe::FramePicture());

  const std::vector<u8> fogged = tools::gxframe::Pixel(6, 16), batch = tools::gxframe::Pixel(27, 16),
                        clear = tools::gxframe::Pixel(48, 16);
  EXPECT_EQ(batch, clear) << "the same texels, neither fogged";
  EXPECT_NE(fogged, clear);
  EXPECT_GT(fogged[0], clear[0] / 2) << "drawn towards the fog colour";
}

// Texture map 0 still holds the checker of the batch before: the Gouraud batch reads none of it.
TEST_F(SingleDrawGolden, AGouraudBatchIsItsVertexColourWhateverTextureWasBound) {
  m_checker = m_textures.Checker();
  DrawTexturedQuad(2, 2, 30, 30);
  auto* gouraud = new QelGL::DrawGouraud;
  ASSERT_TRUE(gouraud->Init());
  gouraud->Begin(QelGL::PT_TRIANGLEFAN);
  for (const COORD3& corner :
       {COORD3{34, 2, -0.5f}, COORD3{62, 2, -0.5f}, COORD3{62, 30, -0.5f}, COORD3{34, 30, -0.5f}})
    gouraud->AddVertex(corner, {255, 0, 0, 128});
  gouraud->End();
  delete gouraud;
  for (u32 x : {36u, 40u, 44u, 48u}) {
    const std::vector<u8> pixel = tools::gxframe::Pixel(x, 10);
    EXPECT_EQ(std::vector<u8>(pixel.begin(), pixel.begin() + 3), (std::vector<u8>{255, 0, 0})) << "at x " << x;
    EXPECT_NEAR(pixel[3], 128, 2) << "the frame keeps six bits of alpha";
  }
}

}  // namespace
