// Fog: the ramp rows, the parameter block, timed transitions and the library's fog settings.
#include "gfx/fog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "display/screen.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/shape.h"
#include "system/alloc.h"

namespace {

class FogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Images and texture references come from the core memory manager; the static ones stay.
    mallocinit();
    m_device = new QelGL::Device();
    m_device->Init();
    m_context = m_device->NewRenderContext();
    CFog::InitClass();
    // The tick length is a static shared with other tests, so the old value is kept for TearDown.
    // At 1/60, an update of 2 frames lasts 1/30 of a second.
    m_tickInv = CScreen::m_sTickPerSecondInv;
    CScreen::m_sTickPerSecondInv = 1.0f / 60.0f;
    m_fog = CFog{};
    // The fog under test owns row 1 of the 8 rows, and 0.125 = 1/8 is the matching texture
    // coordinate.
    m_fog.m_textureRow = 1;
    m_fog.m_textureV = 0.125f;
  }
  void TearDown() override {
    CScreen::m_sTickPerSecondInv = m_tickInv;
    delete m_device;
  }

  // Texel (x, row) straight from the tiled bytes: alpha-red pairs, then green-blue pairs.
  static void TiledTexel(int x, int row, uint8_t out[4]) {
    const uint8_t* texels = SHAPE_data(CFog::s_FogTexture.GetShape());
    // Tiles are 4 x 4 texels in 64 bytes, two tiles to a row. Texel (5, 1) is in tile 1 at byte 64
    // + 5 * 2 = 74: alpha at 74, red at 75, green and blue 32 bytes further on.
    const int tile = (row / 4) * 2 + x / 4;
    const uint8_t* p = texels + tile * 64 + ((row % 4) * 4 + x % 4) * 2;
    out[0] = p[1], out[1] = p[32], out[2] = p[33], out[3] = p[0];
  }

  QelGL::RenderContextExtensionBase& LibraryFog() { return *m_context->GetExtension(); }

  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_context = nullptr;
  float m_tickInv = 0.0f;
  CFog m_fog;
};

TEST_F(FogTest, InitialRampRowsAreWhiteWithTheRowInBlue) {
  for (int row = 0; row < CFog::kRampSize; ++row) {
    uint8_t t[4];
    TiledTexel(5, row, t);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[1], 255);
    // Row 1 gives 31 and row 7 gives 223, so each row can be told apart by its blue.
    EXPECT_EQ(t[2], (row * 255) >> 3) << row;
    EXPECT_EQ(t[3], 255);
  }
}

TEST_F(FogTest, RampRowHasTheDensityAlphasAndHalfTheColour) {
  m_fog.SetColor(CColor{200, 100, 50, 255});
  m_fog.SetStart(10.0f);
  m_fog.SetEnd(50.0f);
  m_fog.m_nearDensity = 0.25f;
  m_fog.m_farDensity = 1.0f;
  m_fog.UpdateSettings(0.0f);
  // Density climbs from 0.25 by 0.75 / 8 a texel, times 255 and cut off: 63.75 gives 63, the next
  // 87.66 gives 87. The last texel is 7/8 of the way, 231, so the far density itself is not
  // reached.
  const int alphas[] = {63, 87, 111, 135, 159, 183, 207, 231};
  for (int x = 0; x < CFog::kRampSize; ++x) {
    uint8_t t[4];
    TiledTexel(x, 1, t);
    EXPECT_EQ(t[3], alphas[x]) << x;
    EXPECT_EQ(t[0], 100);
    EXPECT_EQ(t[1], 50);
    EXPECT_EQ(t[2], 25);
  }
  uint8_t other[4];
  TiledTexel(3, 2, other);
  EXPECT_EQ(other[3], 255) << "only the fog's own row changes";

  const float* params = CFog::s_FogParams;
  // The range is 50 - 10 = 40 wide: the scale is -1/40, the offset -start/40, and the third value
  // the row's coordinate.
  EXPECT_FLOAT_EQ(params[0], -1.0f / 40.0f);
  EXPECT_FLOAT_EQ(params[1], -10.0f / 40.0f);
  EXPECT_FLOAT_EQ(params[2], 0.125f);
  QelGL::Colour c{};
  LibraryFog().GetFogColour(c);
  // The library gets the full colour; only the ramp holds half of it.
  EXPECT_EQ(c.r, 200);
  EXPECT_EQ(c.b, 50);
  float start = 0, end = 0;
  LibraryFog().GetFogStart(start);
  LibraryFog().GetFogEnd(end);
  EXPECT_EQ(start, 10.0f);
  EXPECT_EQ(end, 50.0f);
}

TEST_F(FogTest, ANarrowRangeGivesNegativeZero) {
  struct Range {
    float start, end;
  } ranges[] = {{5.0f, 5.0f}, {5.0f, 5.001f}, {5.0f, 4.0f}};
  for (const Range& r : ranges) {
    m_fog.SetStart(r.start);
    m_fog.SetEnd(r.end);
    m_fog.UpdateSettings(0.0f);
    for (int i : {0, 1}) {
      EXPECT_EQ(CFog::s_FogParams[i], 0.0f) << r.start << " to " << r.end;
      // Negative zero compares equal to zero, so the sign needs a check of its own.
      EXPECT_TRUE(std::signbit(CFog::s_FogParams[i])) << r.start << " to " << r.end;
    }
  }
}

TEST_F(FogTest, TheSameSettingsDoNotRewriteTheRow) {
  m_fog.SetColor(CColor{40, 80, 120, 255});
  m_fog.UpdateSettings(0.0f);
  CFog::s_FogTexture.SetTexel(4, 1, 1, 2, 3, 4);  // a mark the next update would overwrite
  m_fog.UpdateSettings(0.0f);
  uint8_t t[4];
  TiledTexel(4, 1, t);
  EXPECT_EQ(t[3], 4) << "not rewritten";
  // Red changes by 2 because the ramp stores half: 42 gives 21, where 40 gave 20.
  m_fog.SetColor(CColor{42, 80, 120, 255});
  m_fog.UpdateSettings(0.0f);
  TiledTexel(4, 1, t);
  EXPECT_EQ(t[0], 21) << "rewritten after a change";
}

TEST_F(FogTest, ANaNColourGivesByteZero) {
  m_fog.SetColor(CColor{90, 90, 90, 255});
  // Converting NaN to an integer is undefined in C++, so the result of 0 is pinned down for the
  // ramp and the library colour alike; the other channels stay at 90 / 2 = 45.
  m_fog.m_color[0] = std::nanf("");
  m_fog.UpdateSettings(0.0f);
  uint8_t t[4];
  TiledTexel(0, 1, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 45);
  QelGL::Colour c{};
  LibraryFog().GetFogColour(c);
  EXPECT_EQ(c.r, 0);
}

TEST_F(FogTest, ATransitionIsLinearInTimeAndEndsOnItsTarget) {
  m_fog.SetColor(CColor{0, 0, 0, 255});
  m_fog.SetStart(0.0f);
  m_fog.SetEnd(100.0f);
  // Densities are given in percent and the time in seconds: 2 seconds are 60 updates here.
  // Half-way, the start is 30 and the end 100 + 300 / 2 = 250.
  m_fog.StartTransition(CColor{200, 100, 60, 0}, 60.0f, 400.0f, 20.0f, 80.0f, 2.0f);
  // 2 game frames an update at 60 a second: 30 updates a second.
  for (int i = 0; i < 30; ++i) m_fog.UpdateSettings(2.0f);
  EXPECT_NEAR(m_fog.m_start, 30.0f, 1e-3f);
  EXPECT_NEAR(m_fog.m_end, 250.0f, 1e-3f);
  EXPECT_NEAR(m_fog.m_color[0], 100.0f, 1e-3f);
  for (int i = 30; i < 59; ++i) m_fog.UpdateSettings(2.0f);
  // After 59 of 60 updates the start is about 59, so the transition must not have jumped to its
  // target early.
  EXPECT_LT(m_fog.m_start, 60.0f - 0.5f);
  m_fog.UpdateSettings(2.0f);
  EXPECT_NEAR(m_fog.m_start, 60.0f, 1e-3f);
  EXPECT_NEAR(m_fog.m_end, 400.0f, 1e-3f);
  EXPECT_NEAR(m_fog.m_color[1], 100.0f, 1e-3f);
  EXPECT_NEAR(m_fog.m_nearDensity, 0.2f, 1e-5f);
  EXPECT_NEAR(m_fog.m_farDensity, 0.8f, 1e-5f);
  // The target colour has alpha 0, which the transition ignores.
  EXPECT_EQ(m_fog.m_color[3], 255.0f) << "alpha stays opaque";
  m_fog.UpdateSettings(2.0f);
  EXPECT_NEAR(m_fog.m_start, 60.0f, 1e-3f) << "ended";
}

TEST_F(FogTest, ModesSwitchTheLibraryFog) {
  struct Case {
    int mode;
    bool on;
  } cases[] = {{1, true}, {0, false}, {2, true}, {3, true}, {7, false}};
  for (const Case& c : cases) {
    m_fog.SetMode(c.mode);
    // Starts as the opposite of the expected value, so a getter that wrote nothing would fail the
    // test.
    bool on = !c.on;
    LibraryFog().GetFogEnable(on);
    EXPECT_EQ(on, c.on) << c.mode;
  }
  CFog::Enable();
  EXPECT_EQ(CFog::s_FogParams[3], 1.0f);
  CFog::Disable();
  EXPECT_EQ(CFog::s_FogParams[3], 0.0f);
  bool on = true;
  LibraryFog().GetFogEnable(on);
  EXPECT_FALSE(on);
}

}  // namespace
