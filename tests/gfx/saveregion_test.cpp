// A region of the frame saved into a texture buffer, drawn over and restored gives back the
// picture it had.
#include <gtest/gtest.h>

#include "gfx/texturebuffer.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "platform/vi/vi_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

namespace {

using tools::gxframe::Rect;

// Draws three coloured rectangles, copies a region of the frame into a texture buffer, paints the
// whole frame near-white and puts the region back, then compares the frame before and after. The
// copy has to be taken before the overdraw, and the same viewport object that saved the region
// restores it.
TEST(SaveRegionTest, ARestoredRegionGivesBackThePicture) {
  mallocinit();
  VIHostSetTvFormat(VI_NTSC);
  auto* device = new QelGL::Device();
  device->Init();
  QelGL::RenderContext* screen = device->NewRenderContext();
  ASSERT_TRUE(screen->SetupFrameBuffers());
  float w = 0, h = 0;
  screen->GetSize(w, h);
  tools::gxframe::ResetFrame({30, 30, 60, 255}, u32(w), u32(h));
  Rect(40, 30, 200, 150, {220, 40, 40, 255});
  Rect(120, 90, 300, 200, {40, 200, 80, 255});
  Rect(60, 160, 140, 260, {40, 80, 230, 255});
  const tools::Picture before = tools::gxframe::FramePicture();

  GCRenderUtil::CTextureBuffer buffer;
  ASSERT_TRUE(buffer.Create(256, 256, 32));
  GCRenderUtil::CTextureRenderViewport region(64, 48, 192, 160, &buffer);
  region.SaveRegion(false);
  tools::gxframe::SetScreenDrawing(u32(w), u32(h));
  Rect(0, 0, w, h, {250, 250, 250, 255});
  region.RestoreRegion();
  const tools::Picture after = tools::gxframe::FramePicture();
  ASSERT_EQ(after.rgba.size(), before.rgba.size());
  int differing = 0;
  // The region covers x 64 to 255 and y 48 to 207. Red, green and blue are compared, not alpha.
  for (u32 y = 48; y < 48 + 160; ++y)
    for (u32 x = 64; x < 64 + 192; ++x)
      for (int c = 0; c < 3; ++c)
        differing += before.rgba[(y * before.width + x) * 4 + c] != after.rgba[(y * after.width + x) * 4 + c];
  EXPECT_EQ(differing, 0) << "the region is as it was";
  // This takes in the whole frame, so it also pins the near-white around the region.
  tools::ExpectGolden("restored_region", after, {.tolerance = 0, .allowedPixels = 0, .shrink = 2});
  delete device;
}

}  // namespace
