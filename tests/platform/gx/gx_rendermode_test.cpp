// The standard video modes: sizes and TV format of each, and the overscan adjustment.

#include <gtest/gtest.h>

#include "platform/gx/gx.h"

namespace {

TEST(RenderMode, SizesPerTvFormat) {
  const struct {
    const GXRenderModeObj* mode;
    u32 format;
    u16 fbWidth, efbHeight, xfbHeight, viWidth, viHeight;
    u16 overscanEfb, overscanXfb;  // heights after 12 lines off top and bottom
  } kModes[] = {
      {&GXNtsc480IntDf, VI_NTSC, 640, 480, 480, 640, 480, 456, 456},
      // The frame buffer is scaled up on the copy, so it loses proportionally fewer lines.
      {&GXPal528IntDf, VI_PAL, 640, 528, 574, 640, 574, 506, 550},
      {&GXMpal480IntDf, VI_MPAL, 640, 480, 480, 640, 480, 456, 456},
      {&GXEurgb60Hz480IntDf, VI_EURGB60, 640, 480, 480, 640, 480, 456, 456},
  };
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.format);
    EXPECT_EQ(m.mode->viTVmode, VI_TVMODE(m.format, VI_INTERLACE));
    EXPECT_EQ(m.mode->fbWidth, m.fbWidth);
    EXPECT_EQ(m.mode->efbHeight, m.efbHeight);
    EXPECT_EQ(m.mode->xfbHeight, m.xfbHeight);
    EXPECT_EQ(m.mode->viWidth, m.viWidth);
    EXPECT_EQ(m.mode->viHeight, m.viHeight);
    EXPECT_EQ(m.mode->xFBmode, VI_XFBMODE_DF);

    GXRenderModeObj adjusted;
    GXAdjustForOverscan(m.mode, &adjusted, 16, 12);
    EXPECT_EQ(adjusted.fbWidth, m.fbWidth - 32);
    EXPECT_EQ(adjusted.efbHeight, m.overscanEfb);
    EXPECT_EQ(adjusted.xfbHeight, m.overscanXfb);
    EXPECT_EQ(adjusted.viTVmode, m.mode->viTVmode);
  }
}

}  // namespace
