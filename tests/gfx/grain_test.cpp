// Film grain: its texture from the common data's grain archive, the random offset and quarter
// turn each view draws from rand, and the one additive quad over the view in a viewport of its
// own; no grain, no texture and no random draws at intensity 0 or without the archive.
#include "gfx/grain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "display/drawcontext.h"
#include "gamerecords/leveldata.h"
#include "gfx/postfiltermanager.h"
#include "gfxlib/tar.h"
#include "platform/gx/gx_host.h"
#include "tests/gfx/fullscreen_fixture.h"
#include "tests/gfx/view_draw_context.h"
#include "writers/shpg.h"

namespace {

// Drives CGrain through a fixture that puts a noise archive and the level's grain settings in
// place, starts the singleton, then prepares and applies it one view at a time. StartLevel has to
// run before DrawGrain, since CGrain::Init makes the texture from what the common data holds at
// that moment. DrawGrain leaves the captured vertices and the GX call log behind for the tests to
// read. The offsets come from the global rand, so the tests seed it before drawing and depend on
// the order of the draws.
constexpr int kGrainSide = 32;
constexpr int kGrainCommonAsset = 1;

// A 32 x 32 intensity picture of fixed noise, stored untiled.
std::vector<uint8_t> GrainArchive() {
  std::vector<uint8_t> pixels;
  uint32_t x = 12345;
  for (int i = 0; i < kGrainSide * kGrainSide; ++i) {
    // The 32-bit product wraps, which keeps the noise the same on every run. Bits 16 to 23 are
    // taken because the low bits of such a generator repeat after a few steps; the first pixel
    // comes out as 220.
    x = x * 1103515245u + 12345u;
    pixels.push_back(uint8_t((x >> 16) & 0xFF));
  }
  tools::ShpgImage image;
  image.name = "grn";
  image.id = 0x11;  // I8
  image.width = image.height = kGrainSide;
  image.tiled = false;
  image.pixels = pixels;
  return tools::WriteShpg({image});
}

// The first value rand gives after the seed.
int FirstRandAfter(unsigned seed) {
  // Uses up one value of the global sequence, so a caller that wants the sequence from its start
  // must seed again.
  std::srand(seed);
  return std::rand();
}

class GrainTest : public fullscreen::FullScreenTest {
 protected:
  void SetUp() override {
    FullScreenTest::SetUp();
    Level::Reset();
    m_archive = GrainArchive();
    m_left = std::make_unique<viewdc::ViewDrawContext>(*m_view, m_leftView);
    m_right = std::make_unique<viewdc::ViewDrawContext>(*m_view, m_rightView);
  }
  void TearDown() override {
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    CGrain::Shutdown();
    EXPECT_EQ(CGrain::s_m_grainTex, nullptr);
    EXPECT_EQ(CGrain::s_m_grainShape, nullptr);
    // The slot was given the address of m_archive, so it is emptied before the fixture frees that
    // vector.
    Level::GetCommonData()->m_assets[kGrainCommonAsset] = {};
    Level::Reset();
    FullScreenTest::TearDown();
  }

  CGrain& StartLevel(int intensity, int size, bool withArchive) {
    Level::GetLevelData()->m_grainIntensity = intensity;
    Level::GetLevelData()->m_grainSize = size;
    Level::GetCommonData()->m_assets[kGrainCommonAsset] =
        withArchive ? AssetRef{m_archive.data(), uint32_t(m_archive.size())} : AssetRef{};
    CGrain::Init();
    return *CGrain::GetSingleton();
  }

  // Prepares and applies the grain of one view, with its drawing and calls recorded.
  void DrawGrain(CGrain& grain, CDrawContext& context) {
    // Clears what an earlier view left, so the recorded quad and calls belong to this draw alone.
    GXHostClearCapturedVertices();
    GXHostClearCallLog();
    GXHostSetVertexCapture(true);
    GXHostSetCallLog(true);
    grain.Prepare(context);
    grain.Apply(context);
    // Waits for the queued drawing to finish while the capture and the log are still on.
    GXDrawDone();
    GXHostSetVertexCapture(false);
    GXHostSetCallLog(false);
  }
  static bool TextureLoaded() {
    // Matches on the start of the entry, so the arguments logged after the name don't matter.
    for (const std::string& call : GXHostCallLog())
      if (call.rfind("GXLoadTexObj", 0) == 0) return true;
    return false;
  }

  std::vector<uint8_t> m_archive;
  CViewport m_leftView{0.0f, 0.0f, 320.0f, 448.0f, 0};
  CViewport m_rightView{320.0f, 0.0f, 640.0f, 448.0f, 1};
  std::unique_ptr<viewdc::ViewDrawContext> m_left;
  std::unique_ptr<viewdc::ViewDrawContext> m_right;
};

TEST_F(GrainTest, NoGrainAtIntensityZeroOrWithoutTheArchive) {
  const struct {
    const char* what;
    int intensity;
    bool archive;
  } cases[] = {{"intensity 0", 0, true}, {"no archive", 90, false}};
  for (const auto& c : cases) {
    CGrain& grain = StartLevel(c.intensity, 1, c.archive);
    // The texture depends on the archive alone: at intensity 0 it is still made, just not drawn.
    EXPECT_EQ(CGrain::s_m_grainTex != nullptr, c.archive) << c.what;
    const int first = FirstRandAfter(21);
    // Seeds again because FirstRandAfter used a value. If the draw took even one number, the rand
    // below would return the second value of the sequence.
    std::srand(21);
    DrawGrain(grain, *m_left);
    EXPECT_EQ(std::rand(), first) << c.what << ": no random numbers drawn";
    EXPECT_TRUE(GXHostCapturedVertices().empty()) << c.what;
    EXPECT_FALSE(TextureLoaded()) << c.what;
    // Lets the next case start without this one's texture. TearDown calls Shutdown once more, so a
    // second call has to be harmless.
    CGrain::Shutdown();
  }
}

TEST_F(GrainTest, TheLevelDataSetsTheStrengthAndTilingOfAWrappingTexture) {
  StartLevel(300, 2, true);
  ASSERT_NE(CGrain::s_m_grainTex, nullptr);
  EXPECT_EQ(CGrain::s_m_grainTex->ClampModeU(), GX_REPEAT);
  EXPECT_EQ(CGrain::s_m_grainTex->FilterMode(), QelGL::FM_BILINEAR);
  EXPECT_EQ(CGrain::s_m_grainTexSize, float(kGrainSide));
  EXPECT_TRUE(uint32_t(CGrain::s_m_grainShape->flags) & SHAPE_FLAG_TILED);

  std::srand(5);
  const float r1 = float(std::rand()) / 2147483648.0f;
  const float r2 = float(std::rand()) / 2147483648.0f;
  // Replays the draws in the order Prepare makes them: s offset, t offset, turn. Dividing a 31-bit
  // value by 2^31 gives a fraction, and by 2^29 a quarter turn; 1610612736 gives turn 3.
  const int k = int(float(std::rand()) / 536870912.0f);
  std::srand(5);
  DrawGrain(*CGrain::GetSingleton(), *m_left);
  const CGrain& grain = *CGrain::GetSingleton();
  // 320 x 448 pixels over a 32-texel picture, two pixels a texel: 5 and 7 repeats.
  EXPECT_NEAR(grain.m_s0, r1 * 5.0f, 1e-4f);
  EXPECT_NEAR(grain.m_t0, r2 * 7.0f, 1e-4f);
  // The quarter turn runs none, one or both axes backwards.
  const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  EXPECT_NEAR(grain.m_s1 - grain.m_s0, signs[k][0] * 5.0f, 1e-4f) << "turn " << k;
  EXPECT_NEAR(grain.m_t1 - grain.m_t0, signs[k][1] * 7.0f, 1e-4f) << "turn " << k;

  const std::vector<GXHostVertex>& quad = GXHostCapturedVertices();
  ASSERT_EQ(quad.size(), 4u);
  // 300 is 256 + 44, so the alpha is 44: an intensity above 255 wraps and is not clamped.
  EXPECT_EQ(quad[0].clr0[3], 300 & 0xFF) << "the alpha is the intensity's low byte";
  EXPECT_TRUE(TextureLoaded());
  EXPECT_TRUE(m_view->IsActive()) << "the view's own viewport is begun again";
}

TEST_F(GrainTest, TwoViewsInOneFrameGetIndependentOffsets) {
  CGrain& grain = StartLevel(64, 1, true);
  std::srand(9);
  grain.Prepare(*m_left);
  // Copied out because the next Prepare overwrites the same members. One CGrain serves both views,
  // so each view must be applied before the next is prepared.
  const float left[2] = {grain.m_s0, grain.m_t0};
  grain.Prepare(*m_right);
  EXPECT_NE(grain.m_s0, left[0]);
  EXPECT_NE(grain.m_t0, left[1]);
}

TEST_F(GrainTest, GrainAtAFixedSeed) {
  CGrain& grain = StartLevel(96, 1, true);
  ScreenDrawing();
  tools::gxframe::Rect(0, 0, 640, 448, {80, 80, 80, 255}, 0.9f);
  std::srand(3);
  DrawGrain(grain, *m_left);
  // Goes on from where the left view left the sequence, so swapping the two draws would change the
  // golden picture.
  DrawGrain(grain, *m_right);
  int brightened = 0;
  // Samples row 100 across both views, 640 / 8 = 80 pixels. The grain only adds light to the grey
  // of 80, and dark texels may add too little to count.
  for (u32 x = 0; x < 640; x += 8) brightened += Rgb(x, 100)[0] > 80 ? 1 : 0;
  EXPECT_GT(brightened, 60) << "of 80 pixels";
  tools::ExpectGolden("grain_fixed_seed", tools::gxframe::FramePicture(),
                      {.tolerance = 3, .allowedPixels = 40, .shrink = 4});
}

}  // namespace
