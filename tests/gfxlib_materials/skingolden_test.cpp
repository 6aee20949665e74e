// The skinned character members drawn by the software processor: a two-bone strip bent 45
// degrees at its middle, lit by the irradiance of one directional light, with a plain texture and
// with a texture whose palette is kept in two halves; and the player member's strip over baked
// vertex colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/irradiance.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "goldensize.h"
#include "skinfixture.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"
#include "texturefixture.h"
#include "writers/gxtexture.h"

namespace {

using skintest::g_skin;
using skintest::kPlayer;
using skintest::kSkin;

constexpr const char* kModelViewName = "SkinGolden::ModelView";
// Three pixels a model unit, half way into the frame's depth.
float g_modelView[4][4] = {{3, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 0.02f, 0}, {0, 0, -0.5f, 1}};

// The irradiance coefficients of one directional light.
void LightByOneDirectionalLight() {
  QelGL::Irradiance irradiance;
  irradiance.Clear();
  irradiance.UpdateByDirectionalLight({0.2f, -0.4f, 0.89f, 0}, {1.0f, 0.9f, 0.7f, 1.0f});
  std::memcpy(g_skin.irradiance, irradiance.m_coeffs, sizeof g_skin.irradiance);
}

// Matrix 1 turns 45 degrees about the vertical line x = 8 (column-vector form).
void BendAtTheMiddle() {
  const float c = std::sqrt(0.5f), s = std::sqrt(0.5f);
  MATRIX4& m = g_skin.palette[1];
  m = skintest::Identity();
  m.m[0][0] = c, m.m[0][2] = s, m.m[0][3] = 8.0f - 8.0f * c;
  m.m[2][0] = -s, m.m[2][2] = c, m.m[2][3] = 8.0f * s;
}

struct Strip {
  std::vector<tools::MemberVertex> vertices;
  std::vector<uint8_t> records;  // each vertex's weight record
};

// Two quads from x = 1 to 8 (record 0) and 8 to 15 (record 1), y from y0 to y1, texture
// coordinates 0 to 2 along the strip; baked colours from warm at the left to cool at the right.
Strip TwoBoneStrip(float y0, float y1) {
  Strip strip;
  const float xs[3] = {1, 8, 15};
  for (int bone = 0; bone < 2; ++bone) {
    for (int corner : {0, 1, 2, 1, 3, 2}) {
      tools::MemberVertex v;
      const int end = bone + corner % 2;
      v.position[0] = xs[end], v.position[1] = corner < 2 ? y0 : y1;
      v.uv[0][0] = float(end), v.uv[0][1] = corner < 2 ? 0.0f : 1.0f;
      const uint8_t warm[3] = {150, 110, 50}, cool[3] = {50, 90, 150};
      for (int c = 0; c < 3; ++c) v.colour[c] = uint8_t((warm[c] * (2 - end) + cool[c] * end) / 2);
      strip.vertices.push_back(v);
      strip.records.push_back(uint8_t(bone));
    }
  }
  return strip;
}

class SkinGolden : public skintest::SkinFixture {
 protected:
  void SetUp() override {
    SkinFixture::SetUp();
    QelGL::DynamicLoader::RegisterVar(kModelViewName, g_modelView);
    tools::gxframe::ResetFrame({0, 0, 96, 255}, kW, kH);
  }
  void TearDown() override {
    QelGL::DynamicLoader::UnRegisterVar(kModelViewName);
    m_textures.Release();
    SkinFixture::TearDown();
  }

  QelGL::TAR* Checker() { return m_textures.Checker(); }
  QelGL::TAR* SplitChecker() { return m_textures.SplitChecker(); }

  static tools::MemberGeoPrimDesc StripPrim(const char* member, const Strip& strip) {
    const std::vector<skintest::Record> records = {{{1, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}};
    tools::MemberGeoPrimDesc p = skintest::SkinPrim(member, strip.vertices, records, strip.records);
    for (auto& [field, name] : p.external)
      if (field == "MVMatrix") name = kModelViewName;
    std::vector<uint8_t> positionMatrices;
    for (uint8_t k : strip.records) positionMatrices.push_back(uint8_t(3 * k));
    p.displayList = tools::MemberDisplayList(member, 0x90, uint32_t(strip.vertices.size()), {}, positionMatrices);
    // Load flag 0, the lit-colour buffer, the display list.
    const auto size = uint32_t(p.displayList.size());
    p.pcode = {4,
               0,
               6,
               0,
               4,
               0xFF,
               0,
               7,
               0,
               0,
               0,
               0,
               uint8_t(size >> 24),
               uint8_t(size >> 16),
               uint8_t(size >> 8),
               uint8_t(size),
               0,
               0};
    p.displayListWord = 8;
    p.state = tools::DefaultGeoPrimState();
    corelib::StoreBE<uint32_t>(p.state.data(), 0x90);
    return p;
  }

  void BindTexture(size_t prim, const char* member, QelGL::TAR* texture) {
    PrimAt(prim)->GetFields()[tools::MemberFieldSlot(member, "Texture")].data.Set(texture);
  }

  void DrawEach(size_t count) {
    SetComputationIndex(0);
    for (size_t i = 0; i < count; ++i) {
      m_volatile.mcurrent = m_volatile.mbegin;
      StartModel();
      QelGL::GeoPrimStateExtension::gStateInitialized = false;
      Render(PrimAt(i));
    }
  }

  membertest::Textures m_textures;
};

// Top: the grey checker; bottom: the split-palette checker of orange and teal. The right half
// of each turns away and is foreshortened and lit differently.
TEST_F(SkinGolden, ATwoBoneStripBentAndLitWithAPlainAndASplitTexture) {
  LightByOneDirectionalLight();
  BendAtTheMiddle();
  LoadMembers({StripPrim(kSkin, TwoBoneStrip(2, 6)), StripPrim(kSkin, TwoBoneStrip(9, 13))});
  BindTexture(0, kSkin, Checker());
  BindTexture(1, kSkin, SplitChecker());
  DrawEach(2);
  tools::ExpectGolden("skin_two_bones_plain_split", tools::gxframe::FramePicture());
}

// The player's strip: the checker times the baked colours (warm to cool) times the light, doubled.
TEST_F(SkinGolden, ThePlayerStripOverBakedColours) {
  LightByOneDirectionalLight();
  BendAtTheMiddle();
  LoadMembers({StripPrim(kPlayer, TwoBoneStrip(4, 11))});
  BindTexture(0, kPlayer, Checker());
  DrawEach(1);
  tools::ExpectGolden("playerskin_baked_colours", tools::gxframe::FramePicture());
}

}  // namespace
