// The boot loader's display: the video mode by TV format, the graphics processor's copy and
// pixel set-up read back from its state, the screen left black, and the stop on a TV format
// the loader does not know.
#include "loader/gcscreenmode_local.h"

#include <gtest/gtest.h>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "platform/os/os.h"
#include "platform/vi/vi_host.h"
#include "testing/picture.h"

namespace {

// Compares colour only: pixels are four bytes apart and the fourth, alpha, is skipped, so
// 0,0,0,255 counts as black. A picture with no pixels also passes, so a caller must check the size
// separately.
bool ModeAllBlack(const tools::Picture& p) {
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    if (p.rgba[i] || p.rgba[i + 1] || p.rgba[i + 2]) return false;
  }
  return true;
}

class ScreenMode : public ::testing::Test {
 protected:
  // The TV format is host state that outlives a test; the mode table ends on VI_EURGB60, which
  // would otherwise carry over into later tests.
  void TearDown() override { VIHostSetTvFormat(VI_NTSC); }
};

TEST_F(ScreenMode, TheTvFormatChoosesTheVideoMode) {
  struct Case {
    u32 tvFormat;
    const GXRenderModeObj* mode;
  };
  // EURGB60 consoles show the PAL picture.
  const Case cases[] = {
      {VI_NTSC, &GXNtsc480IntDf},
      {VI_PAL, &GXPal528IntDf},
      {VI_MPAL, &GXMpal480IntDf},
      {VI_EURGB60, &GXPal528IntDf},
  };
  for (const Case& c : cases) {
    VIHostSetTvFormat(c.tvFormat);
    // Compares addresses, so the display must hand back the library's own mode object; a copy with
    // equal fields would fail.
    EXPECT_EQ(GCScreenMode::Instance()->InitDisplay(), c.mode) << c.tvFormat;
    // Fatal because the next line dereferences the pointer.
    ASSERT_NE(VIHostGetRenderMode(), nullptr);
    EXPECT_EQ(VIHostGetRenderMode()->viTVmode, c.mode->viTVmode) << c.tvFormat;
  }
  // Asked for by name, EURGB60 has a mode of its own.
  EXPECT_EQ(GCScreenMode::Instance()->SetGraphicsMode(VI_EURGB60), &GXEurgb60Hz480IntDf);
}

TEST_F(ScreenMode, CopiesPixelsAndViewportFollowTheMode) {
  // Two modes of different height run in turn, so a value left over from the NTSC pass shows up as
  // a mismatch in the PAL one.
  for (u32 tvFormat : {VI_NTSC, VI_PAL}) {
    const GXRenderModeObj* mode = GCScreenMode::Instance()->SetGraphicsMode(tvFormat);
    const gxi::State& s = GXHostGetState();
    // Held as a float so the scale below keeps its fraction: 528 lines over 480 would give 1.1,
    // where integer division gives 1.
    const float efb = mode->efbHeight;
    EXPECT_FLOAT_EQ(s.dispYScale, mode->xfbHeight / efb) << tvFormat;
    EXPECT_EQ(s.dispDstHeight, mode->xfbHeight) << "the copy fills the frame buffer's lines";
    EXPECT_EQ(s.dispDstWidth, mode->fbWidth);
    EXPECT_EQ(s.dispSrc[2], mode->fbWidth);
    EXPECT_EQ(s.dispSrc[3], mode->efbHeight);
    EXPECT_EQ(s.pixelFmt, u32(GX_PF_RGB8_Z24)) << "no standard mode anti-aliases";
    // Left, top, width, height, then the near and far depth.
    const float viewport[6] = {0, 0, float(mode->fbWidth), efb, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(s.viewport[i], viewport[i]) << tvFormat << " " << i;
    EXPECT_EQ(s.scissor[3], mode->efbHeight);
    EXPECT_TRUE(s.copyVf);
    EXPECT_FALSE(s.fieldMode) << "the standard modes draw whole frames";
    EXPECT_FALSE(s.halfAspectRatio) << "their frame buffers have the picture's lines";
    EXPECT_EQ(s.copyClearColor.a, 255);
    // The largest 24-bit depth, so a cleared pixel lies at the far plane.
    EXPECT_EQ(s.copyClearZ, 0xFFFFFFu);
  }
}

TEST_F(ScreenMode, TheScreenIsShownBlack) {
  const GXRenderModeObj* mode = GCScreenMode::Instance()->SetGraphicsMode(VI_PAL);
  EXPECT_FALSE(VIHostIsBlack()) << "the display is on again";
  const tools::Picture shown = tools::ShownPicture();
  EXPECT_EQ(shown.width, mode->fbWidth);
  EXPECT_EQ(shown.height, mode->xfbHeight);
  EXPECT_TRUE(ModeAllBlack(shown));
}

TEST(ScreenModeDeathTest, AnUnknownTvFormatStopsTheProgram) {
  // The call runs in a child process, so the stop ends only that child; both the exit code and the
  // message on stderr must match.
  EXPECT_EXIT(GCScreenMode::Instance()->SetGraphicsMode(VI_DEBUG), ::testing::ExitedWithCode(OS_HOST_EXIT_PANIC),
              "ERROR! Unknown television format!");
}

}  // namespace
