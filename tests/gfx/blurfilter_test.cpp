// The radial blur filter: its per-player settings stack and fades (the number of copies and the
// switches change only while the blur is off), and the copies it draws over a real view: their
// margins and alpha, the mask from the level data, and what draws nothing.
#include "gfx/blurfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "display/drawcontext.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/postfiltermanager.h"
#include "gfxlib/shape.h"
#include "platform/gx/gx_host.h"
#include "platform/os/persistent.h"
#include "tests/gfx/fullscreen_fixture.h"
#include "tests/gfx/view_draw_context.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

constexpr CColor kBlurTint = {250, 140, 20, 255};
constexpr CColor kBlurWhite = {255, 255, 255, 255};

class BlurSettingsTest : public ::testing::Test {
 protected:
  // The number of local players lives in the game settings, in the persistent block.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 1);
  }
  void TearDown() override { OSHostUnmapPersistent(); }
  // Seconds as game frames, as Update counts them.
  static float Frames(float seconds) { return seconds / CScreen::m_sTickPerSecondInv; }

  CBlurFilter m_blur;
};

TEST_F(BlurSettingsTest, WhileTheBlurIsOffASetSwitchesCopiesAndFlagsAtOnceAndFadesTheRest) {
  m_blur.Set(0, 200, kBlurTint, 4, 0.02f, 100, false, false, false, 1.0f, false);
  const BlurState& current = m_blur.GetCurrent(0);
  EXPECT_EQ(current.steps, 4);
  EXPECT_EQ(current.opacity, 100);
  EXPECT_EQ(current.outward, 0);
  EXPECT_EQ(current.additive, 0);
  EXPECT_EQ(current.masked, 0);
  EXPECT_EQ(current.amount, 0.0f) << "the amount fades";
  EXPECT_FLOAT_EQ(m_blur.GetFadeTime(0), 1.0f);

  m_blur.Update(Frames(0.5f));
  EXPECT_NEAR(current.amount, 100.0f, 1e-3f);
  EXPECT_NEAR(current.green, 255.0f - (255.0f - 140.0f) / 2.0f, 1e-3f);
  EXPECT_NEAR(current.spacing, 0.01f, 1e-6f);
  EXPECT_EQ(current.alpha, 255.0f) << "alpha does not fade";

  // On: new copies and switches wait until the blur passes through off.
  m_blur.Set(0, 0, kBlurWhite, 2, 0.01f, 255, true, true, true, 1.0f, false);
  EXPECT_EQ(current.steps, 4);
  EXPECT_EQ(current.outward, 0);
  m_blur.Update(Frames(0.5f));
  EXPECT_EQ(current.steps, 4) << "still on half way";
  m_blur.Update(Frames(0.6f));
  EXPECT_LT(current.amount, 1.0f);
  EXPECT_EQ(current.steps, 2);
  EXPECT_EQ(current.opacity, 255);
  EXPECT_EQ(current.outward, 1);
  EXPECT_EQ(current.masked, 1);
}

// The fade time of 0 shows the new settings at once (a fade of no time would otherwise leave the
// amount, tint and spacing where they were for good).
TEST_F(BlurSettingsTest, ASetOrPopWithoutFadeTimeShowsAtOnce) {
  m_blur.Set(0, 180, kBlurTint, 3, 0.03f, 200, true, true, true, 0.0f, false);
  const BlurState& current = m_blur.GetCurrent(0);
  EXPECT_EQ(current.amount, 180.0f);
  EXPECT_EQ(current.red, 250.0f);
  EXPECT_EQ(current.blue, 20.0f);
  EXPECT_FLOAT_EQ(current.spacing, 0.03f);
  EXPECT_EQ(current.steps, 3);
  m_blur.Set(0, 40, kBlurWhite, 1, 0.01f, 10, false, false, false, -2.0f, true);
  EXPECT_EQ(current.amount, 40.0f);
  EXPECT_EQ(current.steps, 3) << "on to on: the copies stay";
  m_blur.Pop(0, 0.0f);
  EXPECT_EQ(current.amount, 180.0f);
  EXPECT_EQ(current.red, 250.0f);
  // Off at once: the switches follow in the same call.
  m_blur.Set(0, 0, kBlurWhite, 6, 0.01f, 10, false, false, false, 0.0f, false);
  EXPECT_EQ(current.amount, 0.0f);
  EXPECT_EQ(current.steps, 6);
  EXPECT_EQ(current.outward, 0);
}

TEST_F(BlurSettingsTest, ASetWritesTheTopEntryAndOnlyOneEntryCanBePushed) {
  m_blur.Set(0, 50, kBlurWhite, 1, 0.01f, 255, true, true, true, 0.0f, false);
  m_blur.Set(0, 220, kBlurTint, 3, 0.02f, 255, true, true, true, 0.0f, true);
  m_blur.Set(0, 10, kBlurWhite, 0, 0.0f, 0, true, true, true, 0.0f, true);
  EXPECT_EQ(m_blur.GetEntry(0, 1).amount, 220.0f) << "a second push is ignored";
  // Unlike the bloom's, a plain Set writes the pushed entry while one is pushed.
  m_blur.Set(0, 120, kBlurWhite, 2, 0.02f, 255, true, true, true, 0.0f, false);
  EXPECT_EQ(m_blur.GetEntry(0, 1).amount, 120.0f);
  EXPECT_EQ(m_blur.GetEntry(0, 0).amount, 50.0f);
  m_blur.Pop(0, 1.0f);
  EXPECT_EQ(m_blur.GetStackDepth(0), 0);
  m_blur.Update(Frames(1.0f));
  EXPECT_NEAR(m_blur.GetCurrent(0).amount, 50.0f, 1e-3f) << "the pop fades to the base";
  m_blur.Pop(0, 1.0f);
  EXPECT_EQ(m_blur.GetStackDepth(0), 0) << "a pop with nothing pushed is ignored";
  m_blur.Set(4, 100, kBlurWhite, 1, 0.0f, 0, true, true, true, 0.0f, true);
  m_blur.Set(-1, 100, kBlurWhite, 1, 0.0f, 0, true, true, true, 0.0f, true);
  for (int p = 1; p < CBlurFilter::kMaxPlayers; ++p) EXPECT_EQ(m_blur.GetStackDepth(p), 0);
}

TEST_F(BlurSettingsTest, OnlyLocalPlayersFadeAndResetKeepsTheSuppression) {
  m_blur.Set(1, 200, kBlurWhite, 1, 0.0f, 0, true, true, true, 1.0f, false);
  m_blur.Update(Frames(0.5f));
  EXPECT_EQ(m_blur.GetCurrent(1).amount, 0.0f) << "player 1 is not a local player";
  g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 2);
  for (float frames : {0.0f, -3.0f}) m_blur.Update(frames);
  EXPECT_EQ(m_blur.GetCurrent(1).amount, 0.0f);
  m_blur.Update(Frames(0.5f));
  EXPECT_NEAR(m_blur.GetCurrent(1).amount, 100.0f, 1e-3f);

  m_blur.SetSuppressed(1, true);
  m_blur.Reset();
  EXPECT_EQ(m_blur.GetCurrent(1).amount, 0.0f);
  EXPECT_EQ(m_blur.GetCurrent(1).outward, 1);
  EXPECT_EQ(m_blur.GetFadeTime(1), 0.0f);
  EXPECT_TRUE(m_blur.IsEnabled(1));
  EXPECT_TRUE(m_blur.IsSuppressed(1));
}

// --- The blur drawn: a view's bin 32 through the post-filter manager, over a real frame.

// A 32 x 32 mask: clear in a disc at the centre (the view stays sharp there), solid outside.
std::vector<uint8_t> BlurMaskArchive() {
  constexpr int kSide = 32;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
      const float r = std::sqrt(dx * dx + dy * dy) / 16.0f;
      const uint8_t v = uint8_t(std::clamp((r - 0.3f) / 0.5f, 0.0f, 1.0f) * 255.0f);
      rgba.insert(rgba.end(), {v, v, v, v});
    }
  }
  tools::ShpgImage image;
  image.name = "mask";
  image.id = 0x16;  // RGBA8
  image.width = image.height = kSide;
  image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, kSide, kSide);
  return tools::WriteShpg({image});
}

class BlurViewTest : public fullscreen::FullScreenTest {
 protected:
  void SetUp() override {
    FullScreenTest::SetUp();
    Level::Reset();
    m_context = std::make_unique<viewdc::ViewDrawContext>(*m_view, m_viewport);
  }
  void TearDown() override {
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    CPostFilterManager::Shutdown();
    Level::Reset();
    SHAPE_memfree(m_maskArchive);
    FullScreenTest::TearDown();
  }

  // The level starts: with the mask archive in the level data when asked.
  void StartLevel(bool withMask) {
    if (withMask) {
      // Loaded assets lie in the arena, where texture references can point.
      const std::vector<uint8_t> archive = BlurMaskArchive();
      m_maskArchive = SHAPE_memallocalign("blur mask", int(archive.size()), 32, 0, 0x400);
      ASSERT_NE(m_maskArchive, nullptr);
      std::memcpy(m_maskArchive, archive.data(), archive.size());
      Level::GetLevelData()->m_blurMask = {m_maskArchive, uint32_t(archive.size())};
    }
    CPostFilterManager::Init();
    CPostFilterManager::AddPostFilter(CBlurFilter::GetSingleton(), CPostFilterManager::BEFORE_WEAPON);
  }
  CBlurFilter& Blur() { return *CBlurFilter::GetSingleton(); }

  // A checkerboard of 32-pixel squares over the whole view.
  void DrawCheckerboard() {
    ScreenDrawing();
    for (int y = 0; y < 448; y += 32)
      for (int x = 0; x < 640; x += 32) {
        const bool light = ((x + y) / 32) % 2 == 0;
        tools::gxframe::Rect(float(x), float(y), float(x + 32), float(y + 32),
                             light ? GXColor{231, 215, 190, 255} : GXColor{40, 60, 89, 255}, 0.9f);
      }
  }

  // The view's bins, its vertices captured.
  void DrawView() {
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    m_context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    CPostFilterManager::GetSingleton()->Draw(*m_context);
    m_context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    GXDrawDone();
    GXHostSetVertexCapture(false);
  }

  // Each copy's quad as its margin (s0 of the first corner) and vertex alpha.
  struct Copy {
    float margin;
    int alpha;
  };
  static std::vector<Copy> Copies() {
    std::vector<Copy> copies;
    const std::vector<GXHostVertex>& vertices = GXHostCapturedVertices();
    for (size_t i = 0; i + 3 < vertices.size(); i += 4) copies.push_back({vertices[i].tex0[0], vertices[i].clr0[3]});
    return copies;
  }

  // Pixels of the rectangle [x0, x1) x [y0, y1) whose colour differs between the pictures.
  static u32 ChangedPixels(const tools::Picture& a, const tools::Picture& b, u32 x0, u32 y0, u32 x1, u32 y1) {
    u32 changed = 0;
    for (u32 y = y0; y < y1; ++y)
      for (u32 x = x0; x < x1; ++x) {
        const size_t i = (size_t(y) * a.width + x) * 4;
        changed += std::memcmp(&a.rgba[i], &b.rgba[i], 3) != 0 ? 1 : 0;
      }
    return changed;
  }

  CViewport m_viewport{0.0f, 0.0f, 640.0f, 448.0f, 0};
  std::unique_ptr<viewdc::ViewDrawContext> m_context;
  void* m_maskArchive = nullptr;
};

TEST_F(BlurViewTest, CopiesGrowOutwardOrShrinkInwardBySpacing) {
  ASSERT_NO_FATAL_FAILURE(StartLevel(false));
  CBlurFilter& blur = Blur();
  const struct {
    bool outward;
    float margins[4];
  } cases[] = {{true, {0.01f, 0.02f, 0.03f, 0.04f}}, {false, {0.03f, 0.02f, 0.01f, 0.0f}}};
  for (const auto& c : cases) {
    blur.Set(0, 0, kBlurWhite, 0, 0.0f, 0, true, true, false, 0.0f, false);  // off, so the switches follow
    blur.Set(0, 255, kBlurWhite, 4, 0.01f, 255, c.outward, true, false, 0.0f, false);
    DrawView();
    const std::vector<Copy> copies = Copies();
    ASSERT_EQ(copies.size(), 4u) << "outward " << c.outward;
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(copies[i].margin, c.margins[i], 1e-5f) << "outward " << c.outward << ", copy " << i;
      EXPECT_EQ(copies[i].alpha, 255) << "outward " << c.outward << ", copy " << i;
    }
  }
}

TEST_F(BlurViewTest, OpacityScalesTheCopiesAlphaUpToDouble) {
  ASSERT_NO_FATAL_FAILURE(StartLevel(false));
  CBlurFilter& blur = Blur();
  const struct {
    int amount, opacity, alpha;
  } cases[] = {{255, 64, 128}, {255, 200, 255}, {255, 128, 255}, {128, 255, 128}};
  for (const auto& c : cases) {
    blur.Set(0, 0, kBlurWhite, 0, 0.0f, 0, true, true, false, 0.0f, false);
    blur.Set(0, c.amount, kBlurWhite, 2, 0.01f, c.opacity, true, true, false, 0.0f, false);
    DrawView();
    const std::vector<Copy> copies = Copies();
    ASSERT_EQ(copies.size(), 2u) << c.opacity;
    EXPECT_EQ(copies[0].alpha, c.alpha) << "amount " << c.amount << ", opacity " << c.opacity;
  }
}

TEST_F(BlurViewTest, NothingIsDrawnWhenOffSuppressedOrFullyTransparentWithoutCopies) {
  ASSERT_NO_FATAL_FAILURE(StartLevel(false));
  CBlurFilter& blur = Blur();
  DrawCheckerboard();
  const tools::Picture before = tools::gxframe::FramePicture();
  const auto drawsNothing = [&](const char* what) {
    DrawView();
    EXPECT_TRUE(GXHostCapturedVertices().empty()) << what;
    EXPECT_EQ(tools::gxframe::FramePicture().rgba, before.rgba) << what;
  };
  drawsNothing("the defaults: amount 0");
  blur.Set(0, 255, kBlurWhite, 4, 0.01f, 255, true, true, false, 0.0f, false);
  blur.SetSuppressed(0, true);
  drawsNothing("suppressed");
  blur.SetSuppressed(0, false);
  blur.Set(0, 0, kBlurWhite, 0, 0.01f, 0, true, true, false, 0.0f, false);
  blur.Set(0, 255, kBlurWhite, 0, 0.01f, 0, true, true, false, 0.0f, false);
  drawsNothing("no copies at alpha 0");
}

TEST_F(BlurViewTest, ALevelWithoutItsMaskBlursUnmasked) {
  ASSERT_NO_FATAL_FAILURE(StartLevel(false));
  CBlurFilter& blur = Blur();
  EXPECT_EQ(blur.GetMask(), nullptr);
  DrawCheckerboard();
  const tools::Picture before = tools::gxframe::FramePicture();
  blur.Set(0, 255, kBlurWhite, 3, 0.02f, 255, true, false, true, 0.0f, false);
  DrawView();
  EXPECT_EQ(Copies().size(), 3u);
  const tools::Picture after = tools::gxframe::FramePicture();
  EXPECT_GT(ChangedPixels(before, after, 0, 0, 64, 64), 1000u) << "the enlarged copies cover the corner";
  EXPECT_GT(ChangedPixels(before, after, 288, 192, 352, 256), 100u) << "and, unmasked, the centre a little";
}

TEST_F(BlurViewTest, AMaskedRadialBlurOverACheckerboard) {
  ASSERT_NO_FATAL_FAILURE(StartLevel(true));
  CBlurFilter& blur = Blur();
  ASSERT_NE(blur.GetMask(), nullptr);
  DrawCheckerboard();
  const tools::Picture before = tools::gxframe::FramePicture();
  blur.Set(0, 255, kBlurWhite, 4, 0.012f, 48, true, false, true, 0.0f, false);
  DrawView();
  const tools::Picture after = tools::gxframe::FramePicture();
  EXPECT_EQ(ChangedPixels(before, after, 288, 192, 352, 256), 0u) << "the mask keeps the centre sharp";
  EXPECT_GT(ChangedPixels(before, after, 0, 0, 64, 64), 1000u) << "the edges blur";
  tools::ExpectGolden("blur_masked_checkerboard", after, {.tolerance = 3, .allowedPixels = 40, .shrink = 4});
}

}  // namespace
