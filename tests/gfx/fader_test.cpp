// The screen fader: the colour of a slot through its rise, hold and fall, the locked mode, the
// quads it sends, and a four-player frame against its golden picture.
#include "gfx/fader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "scene/scene.h"
#include "testing/picture.h"
#include "twod_fixture.h"

namespace {

using twod::TwoDTest;

class FaderTest : public TwoDTest {
 protected:
  void SetUp() override {
    // The base fixture is set up before the fader and torn down after it. The slots are static, so
    // they are reset on both sides to keep a fade from leaking into another test.
    TwoDTest::SetUp();
    CFader::InitClass();
    CFader::Reset();
  }
  void TearDown() override {
    CFader::Reset();
    TwoDTest::TearDown();
  }

  // The full-screen quad drawn this frame (none or four vertices), advancing one frame.
  static std::vector<GXHostVertex> Frame() {
    // Each call draws first and then advances the fade by one frame, so the n-th call, counted
    // from 0, shows the state at elapsed time n.
    return Capture([] { CFader::DrawFullScreen(1.0f); });
  }
  // A vector lets a whole colour be compared, and printed on failure, in one expectation.
  static std::vector<u8> Colour(const GXHostVertex& v) { return {v.clr0[0], v.clr0[1], v.clr0[2], v.clr0[3]}; }
};

TEST_F(FaderTest, FadeOutRampsTheAlphaThenHoldsTheColour) {
  // The true selects the full-screen slot, which makes the player number after it irrelevant.
  CFader::FadeOut(CFader::BLACK, 60.0f, true, 0, CFader::MODE_NORMAL);
  EXPECT_TRUE(Frame().empty()) << "frame 0 is transparent";
  for (int frame = 1; frame < 60; ++frame) {
    ASSERT_TRUE(CFader::IsFading()) << frame;
    const std::vector<GXHostVertex> v = Frame();
    ASSERT_EQ(v.size(), 4u) << frame;
    // The fraction is cut off, not rounded: frame 1 gives 255 / 60 = 4.25 and so 4, and frame 59
    // gives 250.
    EXPECT_EQ(Colour(v[0]), (std::vector<u8>{0, 0, 0, u8(255.0f * float(frame) / 60.0f)})) << frame;
  }
  // Frame has run 60 times by now, once before the loop and 59 times in it.
  EXPECT_FALSE(CFader::IsFading()) << "the fade ends at frame 60";
  // A finished fade-out goes on drawing, or the scene would flash back before a fade-in starts.
  for (int frame = 0; frame < 3; ++frame) {
    const std::vector<GXHostVertex> v = Frame();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(Colour(v[3]), (std::vector<u8>{0, 0, 0, 255})) << "held";
  }
  // The quad covers the screen as a strip, at z = 1.
  const std::vector<GXHostVertex> v = Frame();
  // Strip order: both upper corners, then both lower ones, so that the second triangle shares the
  // diagonal with the first.
  const float corners[4][2] = {{0, 0}, {float(kW), 0}, {0, float(kH)}, {float(kW), float(kH)}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].prim, u32(GX_TRIANGLESTRIP));
    EXPECT_EQ(v[i].pos[0], corners[i][0]);
    EXPECT_EQ(v[i].pos[1], corners[i][1]);
    EXPECT_EQ(v[i].pos[2], 1.0f);
  }
}

// Calls ComputeSlotColour directly, so any elapsed time can be set up without running the frames
// before it.
TEST_F(FaderTest, SlotColoursThroughTheirPhases) {
  using Data = CFader::SFaderData;
  // The start colour and crossFade stay zero from Data{}, which makes these plain fades.
  auto fade = [](float r, float g, float b, float a, float rise, float fall, float elapsed) {
    Data d{};
    d.target[0] = r, d.target[1] = g, d.target[2] = b, d.target[3] = a;
    d.riseTime = rise, d.fallTime = fall, d.elapsed = elapsed;
    return d;
  };
  // From opaque white to opaque black in 10 frames, taken at frame 5. The colour is 127.5 there,
  // doubled to 255, so it still shows as white.
  Data cross = fade(0, 0, 0, 255, 0, 10, 5);
  cross.start[0] = cross.start[1] = cross.start[2] = cross.start[3] = 255.0f;
  cross.crossFade = 1;
  Data crossDone = cross;
  // One frame past the end. Unlike a flash, a finished cross-fade is still drawn, with its target
  // colour.
  crossDone.elapsed = 11;
  struct Case {
    const char* what;
    Data data;
    bool drawn;
    uint32_t rgba;
    // A running slot advances by the 1.0 passed in; held and finished slots keep their time, so it
    // cannot grow without limit.
    float elapsedAfter;
  } cases[] = {
      // Channels are doubled and limited: white is full white at half its rise.
      {"white at half rise", fade(255, 255, 255, 255, 60, CFader::kHold, 30), true, 0xFFFFFF7F, 31},
      {"white at a quarter", fade(255, 255, 255, 255, 60, CFader::kHold, 15), true, 0x7F7F7F3F, 16},
      {"grey held", fade(128, 128, 128, 255, 0, CFader::kHold, 500), true, 0xFFFFFFFF, 500},
      {"fade-in at its middle", fade(100, 20, 0, 200, 0, 40, 20), true, 0x64140064, 21},
      {"fade-in of time 0", fade(0, 0, 0, 255, 0, 0, 0), false, 0, 0},
      {"a finished flash", fade(255, 0, 0, 255, 5, 5, 10), false, 0, 10},
      {"a cross-fade half way", cross, true, 0xFFFFFFFF, 6},
      {"a finished cross-fade keeps its target", crossDone, true, 0x000000FF, 11},
  };
  for (Case& c : cases) {
    uint32_t rgba = 0;
    EXPECT_EQ(CFader::ComputeSlotColour(c.data, 1.0f, rgba), c.drawn) << c.what;
    if (c.drawn) {
      EXPECT_EQ(rgba, c.rgba) << c.what << std::hex << " 0x" << rgba;
    }
    EXPECT_EQ(c.data.elapsed, c.elapsedAfter) << c.what;
  }
}

TEST_F(FaderTest, FadeInOfTimeZeroDrawsNothing) {
  // A fade-in ends transparent, so with no time to run it is over at once and, unlike a fade-out,
  // leaves no colour to hold.
  CFader::FadeIn(CFader::BLACK, 0.0f, true, 0, CFader::MODE_NORMAL);
  EXPECT_FALSE(CFader::IsFading());
  EXPECT_TRUE(Frame().empty());
}

TEST_F(FaderTest, ALockedFadeKeepsItsSlotWhileItRuns) {
  CFader::FadeOut(CFader::BLACK, 10.0f, true, 0, CFader::MODE_LOCKED);
  // A normal request against a running locked fade is dropped; the state read next must still be
  // the black fade with its rise of 10.
  CFader::Flash(CFader::WHITE, 2.0f, 2.0f, true, 0, CFader::MODE_NORMAL);
  CFader::SFaderData state = CFader::GetFullscreenState();
  EXPECT_EQ(state.target[0], 0.0f) << "the flash was refused";
  EXPECT_EQ(state.riseTime, 10.0f);

  CFader::FadeIn(CFader::WHITE, 4.0f, true, 0, CFader::MODE_LOCKED);
  state = CFader::GetFullscreenState();
  EXPECT_EQ(state.target[0], 255.0f) << "another locked fade replaces it";
  // A fade-in keeps its duration in fallTime, where a fade-out uses riseTime.
  EXPECT_EQ(state.fallTime, 4.0f);

  // Four frames use up the fall of 4, which ends the lock along with the fade.
  for (int frame = 0; frame < 4; ++frame) Frame();
  EXPECT_FALSE(CFader::IsFading());
  CFader::Flash(CFader::GREY, 2.0f, 2.0f, true, 0, CFader::MODE_NORMAL);
  EXPECT_EQ(CFader::GetFullscreenState().target[0], 128.0f) << "a finished locked fade gives way";
  EXPECT_EQ(CFader::GetFullscreenState().mode, CFader::MODE_NORMAL);
}

TEST_F(FaderTest, ACrossFadeFromWhiteToBlackStaysBlack) {
  CFader::CrossFade(CFader::WHITE, CFader::BLACK, 6.0f, true, 0, CFader::MODE_NORMAL);
  std::vector<GXHostVertex> v = Frame();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(Colour(v[0]), (std::vector<u8>{255, 255, 255, 255}));
  // Ten frames in all for a cross-fade of 6, so the last one is drawn well after its end.
  for (int frame = 1; frame < 10; ++frame) v = Frame();
  EXPECT_FALSE(CFader::IsFading());
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(Colour(v[0]), (std::vector<u8>{0, 0, 0, 255}));
}

TEST_F(FaderTest, ThePauseColourAndTheSavedStateLeaveTheFadeAlone) {
  CFader::FadeOut(CColor{10, 20, 30, 255}, 8.0f, true, 0, CFader::MODE_NORMAL);
  Frame();
  const CFader::SFaderData saved = CFader::GetFullscreenState();
  // This overload takes a colour instead of a time step and sends it untouched, even the alpha of
  // 7.
  std::vector<GXHostVertex> v = Capture([] { CFader::DrawFullScreen(CColor{200, 100, 50, 7}); });
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(Colour(v[0]), (std::vector<u8>{200, 100, 50, 7})) << "as given: no doubling";
  CFader::Reset();
  EXPECT_FALSE(CFader::IsFading());
  CFader::SetFullscreenState(saved);
  EXPECT_TRUE(CFader::IsFading());
  // The one frame drawn before saving is part of the state, so a restored fade resumes where it
  // was instead of starting again.
  EXPECT_EQ(CFader::GetFullscreenState().elapsed, 1.0f);
}

TEST_F(FaderTest, APlayerOutsideTheFourHasNoSlot) {
  // One below and one above the valid 0 to 3. Every slot is checked, so a flash that strayed into
  // a neighbour's or the full-screen slot would be noticed too.
  for (int player : {-1, 4}) {
    CFader::Flash(CFader::WHITE, 5.0f, 5.0f, false, player, CFader::MODE_NORMAL);
    for (int slot = 0; slot < CFader::kNumSlots; ++slot) EXPECT_FALSE(CFader::_IsFading(slot)) << player;
  }
}

// Four players in the quarters of the frame, each over its own colour, half-way through a
// full-screen fade to black; player 2 also has a flash of its own.
TEST_F(FaderTest, FourPlayersFadeWithAFlashInOneView) {
  // Mapped before the settings are changed, and unmapped only after multiplayer has been switched
  // off again.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  g_GameSettings.SetMultiplayer(true);
  const float hw = float(kW) / 2, hh = float(kH) / 2;
  const float quarters[4][4] = {
      {0, 0, hw, hh}, {hw, 0, float(kW), hh}, {0, hh, hw, float(kH)}, {hw, hh, float(kW), float(kH)}};
  CCamera cameras[4];
  for (int i = 0; i < 4; ++i) {
    g_mpViewports[8 + i] = CViewport(quarters[i][0], quarters[i][1], quarters[i][2], quarters[i][3], 8 + i);
    cameras[i].m_viewportIndex = 8 + i;
    // The scene is given the address of a local camera, so CScene::Reset has to run before this
    // array goes out of scope.
    CScene::AddCamera(&cameras[i]);
  }
  ASSERT_EQ(CScene::GetNumCameras(), 4);

  CFader::FadeOut(CFader::BLACK, 40.0f, true, 0, CFader::MODE_NORMAL);
  for (int frame = 0; frame <= 20; ++frame) {
    // Player index 1 is the second player. Started at frame 15 with a rise of 10, the flash is at
    // half its rise when frame 20 is drawn, just as the fade is half-way through its 40.
    if (frame == 15) CFader::Flash(CColor{255, 200, 40, 255}, 10.0f, 10.0f, false, 1, CFader::MODE_NORMAL);
    if (frame == 20) {
      // The background is redrawn right before the last update, so the picture holds the quads of
      // that one update and not 21 layers of them.
      tools::gxframe::ResetFrame(kBackground, kW, kH);
      const GXColor colours[4] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {200, 200, 200, 255}};
      for (int i = 0; i < 4; ++i)
        tools::gxframe::Rect(quarters[i][0] + 4, quarters[i][1] + 4, quarters[i][2] - 4, quarters[i][3] - 4,
                             colours[i]);
    }
    CFader::Update(1.0f);
  }
  const tools::Picture frame = tools::gxframe::FramePicture();
  CScene::Reset();
  g_GameSettings.SetMultiplayer(false);
  OSHostUnmapPersistent();

  // Player 1's view at half the fade; player 2's brighter by its flash; nothing outside it.
  auto near = [](const std::vector<u8>& actual, const std::vector<u8>& expected) {
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(actual[c]) - int(expected[c])) > 4) return false;
    return true;
  };
  EXPECT_TRUE(near(Rgb(16, 12), {100, 20, 20}));
  // The fade halves (40, 200, 40) to (20, 100, 20); the flash, at half alpha, then adds (127, 100,
  // 20), which makes (147, 200, 40).
  EXPECT_TRUE(near(Rgb(48, 12), {147, 200, 40})) << "the flash adds to player 2's view";
  EXPECT_TRUE(near(Rgb(48, 36), {100, 100, 100}));
  tools::ExpectGolden("fader_four_players", frame);
}

}  // namespace
