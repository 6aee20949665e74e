// The bloom filter: its per-player settings stack and fades, and its two steps in a view (the
// glow region prepared in bin 27, the bloom added in bin 32) drawn into a real frame.
#include "gfx/bloomfilter.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/drawcontext.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gfx/postfiltermanager.h"
#include "platform/os/persistent.h"
#include "tests/gfx/fullscreen_fixture.h"
#include "tests/gfx/view_draw_context.h"

namespace {

// Checks the bloom filter in two halves. The settings tests drive a filter object of their own
// through Set, Pop and Update, then compare the stored entries with the current values that the
// fade moves. The view tests use the singleton instead: the world is drawn first, the filter
// manager files the bloom's commands, the bins are run, and single pixels of the finished frame
// are read back. The settings tests need the persistent block mapped, and the view tests need the
// manager initialised before the filter is added.
constexpr CColor kWhite = {255, 255, 255, 255};
constexpr CColor kOrange = {250, 140, 20, 255};

class BloomSettingsTest : public ::testing::Test {
 protected:
  // The game settings, where the number of local players is kept, live in the persistent block.
  void SetUp() override {
    // The mapping has to come before SetByte, which writes into that block. If it fails, the
    // ASSERT leaves SetUp and the test body is not run.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetByte(SETTINGS_NUMPLAYERS, 1);
  }
  void TearDown() override { OSHostUnmapPersistent(); }
  // Game frames in seconds, as the fade counts them.
  static float Seconds(float frames) { return frames * CScreen::m_sTickPerSecondInv; }

  // A filter per test rather than the singleton, so no settings carry over from one test to the
  // next.
  CBloomFilter m_bloom;
};

TEST_F(BloomSettingsTest, ValuesAreClampedAndPlayersOutsideIgnored) {
  // Both values are too high: 300 is stored as 255 and 5 passes as 3. With a fade of 10 frames the
  // intensity is still on its way, but the passes are already current.
  m_bloom.Set(1, 300, kOrange, 5, 10, false);
  EXPECT_EQ(m_bloom.GetEntry(1, 0).intensity, 255.0f);
  EXPECT_EQ(m_bloom.GetEntry(1, 0).blurPasses, 3);
  EXPECT_EQ(m_bloom.GetCurrent(1).blurPasses, 3) << "passes change at once";
  EXPECT_EQ(m_bloom.GetEntry(1, 0).red, 250.0f);
  EXPECT_FLOAT_EQ(m_bloom.GetFadeTime(1), Seconds(10));
  m_bloom.Set(2, -4, kOrange, -1, 0, false);
  EXPECT_EQ(m_bloom.GetEntry(2, 0).intensity, 0.0f);
  EXPECT_EQ(m_bloom.GetEntry(2, 0).blurPasses, 0);
  // These calls ask for a push, so one that landed on a real player would show up as a stack depth
  // of 1 in the loop below.
  m_bloom.Set(4, 100, kOrange, 1, 0, true);
  m_bloom.Set(-1, 100, kOrange, 1, 0, true);
  m_bloom.Pop(7, 0);
  for (int p = 0; p < CBloomFilter::kMaxPlayers; ++p) EXPECT_EQ(m_bloom.GetStackDepth(p), 0);
}

TEST_F(BloomSettingsTest, AFadeIsLinearAndEndsOnTheTarget) {
  m_bloom.Set(0, 200, kOrange, 1, 10, false);
  // Half of the 10 frames: intensity goes from 0 to 100 of 200, and blue from the default 255
  // towards 20 reaches 137.5.
  m_bloom.Update(5.0f);
  EXPECT_NEAR(m_bloom.GetCurrent(0).intensity, 100.0f, 1e-3f);
  EXPECT_NEAR(m_bloom.GetCurrent(0).blue, 255.0f - (255.0f - 20.0f) / 2.0f, 1e-3f);
  EXPECT_EQ(m_bloom.GetCurrent(0).alpha, 255.0f);
  // 5 + 7 frames run past the 10 of the fade. The values must stop on the target instead of
  // overshooting, while the time left may end at or below zero.
  m_bloom.Update(7.0f);
  EXPECT_NEAR(m_bloom.GetCurrent(0).intensity, 200.0f, 1e-3f);
  EXPECT_LE(m_bloom.GetFadeTime(0), 0.0f);
}

TEST_F(BloomSettingsTest, UpdatesOfNoTimeChangeNothing) {
  m_bloom.Set(0, 200, kOrange, 1, 10, false);
  // Both steps run on the same fade, so a negative time must neither rewind it nor lengthen the
  // time left.
  for (float frames : {0.0f, -3.0f}) {
    m_bloom.Update(frames);
    EXPECT_EQ(m_bloom.GetCurrent(0).intensity, 0.0f);
    EXPECT_FLOAT_EQ(m_bloom.GetFadeTime(0), Seconds(10));
  }
}

TEST_F(BloomSettingsTest, NewSettingsWithoutAFadeShowAtOnce) {
  m_bloom.Set(0, 180, kOrange, 2, 0, false);
  EXPECT_EQ(m_bloom.GetCurrent(0).intensity, 180.0f);
  EXPECT_EQ(m_bloom.GetCurrent(0).green, 140.0f);
  EXPECT_EQ(m_bloom.GetCurrent(0).blurPasses, 2);
  m_bloom.Set(0, 40, kWhite, 1, 0, true);
  EXPECT_EQ(m_bloom.GetCurrent(0).intensity, 40.0f);
  // A negative fade time counts as none, just like 0.
  m_bloom.Pop(0, -5);
  EXPECT_EQ(m_bloom.GetCurrent(0).intensity, 180.0f) << "a pop without time shows the base at once";
}

TEST_F(BloomSettingsTest, APushedEntryHidesANewBaseUntilItIsPopped) {
  m_bloom.Set(0, 50, kWhite, 1, 0, false);
  m_bloom.Set(0, 220, kOrange, 3, 0, true);
  m_bloom.Set(0, 10, kWhite, 0, 0, true);
  EXPECT_EQ(m_bloom.GetEntry(0, 1).intensity, 220.0f) << "only one entry can be pushed";
  // A plain Set writes the base even while an entry is pushed on top, so entry 0 changes and the
  // current values do not.
  m_bloom.Set(0, 120, kWhite, 2, 0, false);
  EXPECT_EQ(m_bloom.GetEntry(0, 0).intensity, 120.0f);
  EXPECT_EQ(m_bloom.GetCurrent(0).intensity, 220.0f) << "the view keeps the pushed look";
  EXPECT_EQ(m_bloom.GetCurrent(0).blurPasses, 3);
  // The depth and the passes change in the call itself. Only the intensity takes the 10 frames,
  // from 220 down to 120.
  m_bloom.Pop(0, 10);
  EXPECT_EQ(m_bloom.GetStackDepth(0), 0);
  EXPECT_EQ(m_bloom.GetCurrent(0).blurPasses, 2);
  m_bloom.Update(10.0f);
  EXPECT_NEAR(m_bloom.GetCurrent(0).intensity, 120.0f, 1e-3f) << "the pop fades to the new base";
  m_bloom.Pop(0, 10);
  EXPECT_EQ(m_bloom.GetStackDepth(0), 0) << "a pop with nothing pushed is ignored";
}

TEST_F(BloomSettingsTest, ResetGivesTheDefaultsButKeepsTheSuppression) {
  m_bloom.Set(3, 90, kOrange, 2, 0, true);
  // Suppression is a switch apart from the settings stack: Reset clears the pushed entry and its
  // look but leaves this alone.
  m_bloom.SetSuppressed(3, true);
  m_bloom.Reset();
  EXPECT_EQ(m_bloom.GetStackDepth(3), 0);
  EXPECT_EQ(m_bloom.GetCurrent(3).intensity, 0.0f);
  EXPECT_EQ(m_bloom.GetCurrent(3).red, 255.0f);
  EXPECT_TRUE(m_bloom.IsEnabled(3));
  EXPECT_TRUE(m_bloom.IsSuppressed(3));
}

// --- The bloom drawn: a world, then the view's bins run with the bloom filed by the manager.

class BloomViewTest : public fullscreen::FullScreenTest {
 protected:
  void SetUp() override {
    // The base comes first because the context is built from m_view, which is dereferenced on the
    // next line.
    FullScreenTest::SetUp();
    m_context = std::make_unique<viewdc::ViewDrawContext>(*m_view, m_viewport);
    CPostFilterManager::Init();
    CPostFilterManager::AddPostFilter(CBloomFilter::GetSingleton(), CPostFilterManager::BEFORE_WEAPON);
    m_bloom = CBloomFilter::GetSingleton();
    ASSERT_NE(m_bloom, nullptr);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, the manager before the frame it draws into.
    CPostFilterManager::Shutdown();
    FullScreenTest::TearDown();
  }

  // The glow "mesh": a quad drawn in bin 29 through the view's viewport, as meshes are, and
  // depth-tested against what the view holds.
  static void DrawGlow(CDrawContext& /*context*/, void** data) {
    // DrawView puts the fixture in the command's first data slot, since a static function has no
    // object of its own.
    auto* test = static_cast<BloomViewTest*>(data[0]);
    float x = 0, y = 0, w = 0, h = 0, n = 0, f = 0;
    test->m_view->GetShape(x, y, w, h, n, f);
    test->ScreenDrawing();
    GXSetViewport(x, y, w, h, 0.0f, 1.0f);
    GXSetScissor(u32(x), u32(y), u32(w), u32(h));
    // Partly behind the green block, partly over the far background; wholly before the red one.
    tools::gxframe::Rect(440, 240, 620, 340, {255, 230, 120, 255}, 0.5f);
    // Lies over the red block. Its exact colour is what the suppressed test reads back at (160,
    // 230).
    tools::gxframe::Rect(120, 200, 200, 260, {121, 203, 255, 255}, 0.5f);
  }

  // One view: the world, the scene's commands (the manager's and, when asked, the glow's), the bins.
  tools::Picture DrawView(bool glow) {
    // The world must be in the frame before the bins run, as the glow is depth-tested against it.
    DrawWorld();
    m_context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    CPostFilterManager::GetSingleton()->Draw(*m_context);
    if (glow) {
      CDrawContext::DrawCommandElement* command = m_context->AllocateEmptyDrawCommand();
      command->m_execute = DrawGlow;
      command->m_data[0] = this;
      m_context->AddPreAllocatedCommand(RENDERBIN_GLOW, command);
    }
    m_context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    return tools::gxframe::FramePicture();
  }

  CBloomFilter* m_bloom = nullptr;
  // Declared before m_context, which is built on it, so it is destroyed after it.
  CViewport m_viewport{0.0f, 0.0f, 640.0f, 448.0f, 0};
  std::unique_ptr<viewdc::ViewDrawContext> m_context;
};

TEST_F(BloomViewTest, WithTheDefaultsOnlyTheGlowBlooms) {
  const tools::Picture picture = DrawView(true);
  EXPECT_EQ(Rgb(30, 30), (std::array<int, 3>{40, 60, 89})) << "the rest of the view is masked to black";
  EXPECT_EQ(Rgb(250, 100), (std::array<int, 3>{203, 60, 40}));
  // Red above 230, well over the quad's own 121, shows that the glow was added to the block and
  // not simply painted over it.
  const std::array<int, 3> glow = Rgb(160, 230);
  EXPECT_GT(glow[0], 230) << "the red block under the glow brightens";
  EXPECT_GT(glow[1], 90);
  EXPECT_EQ(Rgb(450, 270), (std::array<int, 3>{60, 182, 81})) << "the glow behind the green block is hidden";
  const std::array<int, 3> visible = Rgb(600, 320);
  EXPECT_GT(visible[0], 40) << "where nothing hides it, it blooms";
  EXPECT_EQ(m_viewport.m_right, 640.0f) << "the view's rectangle is back";
  EXPECT_EQ(m_context->m_ends, 2);
  tools::ExpectGolden("bloom_default_glow", picture, {.tolerance = 3, .allowedPixels = 40, .shrink = 4});
}

TEST_F(BloomViewTest, AtFullIntensityTheWholeViewBrightens) {
  // No glow is drawn here and no fade is asked for. The background of (40, 60, 89) comes out
  // nearly doubled, and the limits of 75 and 170 sit just under 80 and 178.
  m_bloom->Set(0, 255, kWhite, 1, 0, false);
  const tools::Picture picture = DrawView(false);
  const std::array<int, 3> background = Rgb(30, 30);
  EXPECT_GE(background[0], 75);
  EXPECT_GE(background[2], 170);
  tools::ExpectGolden("bloom_full_intensity", picture, {.tolerance = 3, .allowedPixels = 40, .shrink = 4});
}

TEST_F(BloomViewTest, ASuppressedViewDrawsItsGlowStraightAndGetsNoBloom) {
  m_bloom->SetSuppressed(0, true);
  const tools::Picture picture = DrawView(true);
  EXPECT_EQ(Rgb(160, 230), (std::array<int, 3>{121, 203, 255}));
  EXPECT_EQ(Rgb(30, 30), (std::array<int, 3>{40, 60, 89}));
  EXPECT_EQ(m_context->m_ends, 0);
  tools::ExpectGolden("bloom_suppressed", picture, {.tolerance = 3, .allowedPixels = 40, .shrink = 4});
}

TEST_F(BloomViewTest, AViewWithoutItsPreparationAppliesNothing) {
  DrawWorld();
  m_context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  // Room for the manager's two commands only.
  while (m_context->GetNumAllocatedCommands() < CDrawContext::kMaxCommands - 2) m_context->AllocateEmptyDrawCommand();
  // With two slots left the bloom's preparation finds no room, but its second step is still filed.
  // That step must notice the gap and leave the frame and the viewport as they were.
  CPostFilterManager::GetSingleton()->Draw(*m_context);
  EXPECT_EQ(m_context->GetNumCommands(RENDERBIN_BLOOM_PREPARE), 0);
  EXPECT_EQ(m_context->GetNumCommands(RENDERBIN_POSTFILTER_BEFORE_WEAPON), 1);
  m_context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  EXPECT_EQ(m_context->m_ends, 0) << "nothing ended the view to restore a region never saved";
  EXPECT_EQ(m_viewport.m_right, 640.0f);
  EXPECT_EQ(Rgb(30, 30), (std::array<int, 3>{40, 60, 89}));
}

}  // namespace
