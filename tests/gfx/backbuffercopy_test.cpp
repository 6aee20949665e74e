// Reduced copies of the view shared within one view, the region a view's copies take, and the
// passes drawn from them: blur taps, radial blur.
#include "gfx/backbuffercopy.h"

#include <gtest/gtest.h>

#include "gfxlib/dynamicloader.h"
#include "gfxlib/shape.h"
#include "platform/gx/gx_host.h"
#include "tests/gfx/fullscreen_fixture.h"

namespace {

using fullscreen::FullScreenTest;
using BBC = BackBufferCopy;

TEST_F(FullScreenTest, TheBuffersTakeTheirShareOfTheContextAndTheScreenTextureIsNamed) {
  struct Case {
    const GCRenderUtil::CTextureBuffer& buffer;
    // The context is 640 x 448, so these are a half, a quarter, a quarter and an eighth of it each
    // way: 640 / 2 = 320 and 448 / 8 = 56.
    int w, h;
  } cases[] = {{BBC::s_BackBuffer, 320, 224},
               {BBC::s_SaveBuffer, 160, 112},
               {BBC::s_Blurred, 160, 112},
               {BBC::s_BlurredBloomedColor, 80, 56}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.buffer.GetShapeW(), c.w);
    EXPECT_EQ(c.buffer.GetShapeH(), c.h);
  }
  bool found = false;
  // The loader finds the screen texture by this string alone, so the registered name and the
  // buffer behind it must stay matched.
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("BackBufferCopy::pScreenTexture", found),
            static_cast<void*>(BBC::s_Blurred.GetTAR()));
  EXPECT_TRUE(found);
}

TEST_F(FullScreenTest, OneViewSharesOneCopyAndTheNextViewCopiesAgain) {
  tools::gxframe::Rect(0, 0, m_w, m_h, {255, 0, 0, 255});
  GCRenderUtil::CTextureBuffer* first = BBC::GetCopy(true);
  EXPECT_EQ(Texel(*first, 10, 10), (std::array<int, 3>{255, 0, 0}));
  ScreenDrawing();
  tools::gxframe::Rect(0, 0, m_w, m_h, {0, 255, 0, 255});
  // Green now covers the frame, but within one view a second request returns the buffer already
  // filled, red included.
  EXPECT_EQ(BBC::GetCopy(true), first);
  EXPECT_EQ(Texel(*first, 10, 10), (std::array<int, 3>{255, 0, 0})) << "the view's copy is shared";
  EXPECT_TRUE(BBC::IsCopyValid());

  BBC::InvalidateCache();
  BBC::GetCopy(true);
  EXPECT_EQ(Texel(BBC::s_BackBuffer, 10, 10), (std::array<int, 3>{0, 255, 0})) << "the next view copies again";
}

TEST_F(FullScreenTest, AViewPastTheRightEdgeMovesItsRegionLeft) {
  m_view->EndView();
  // The view would end at 300 + 345 = 645, past the 640 of the context. Its width is made even,
  // 346, and 300 + 346 - 640 = 6 is how far the region moves left, to 294.
  m_view->SetShape(300.0f, 0.0f, 345.0f, m_h, 0.0f, 1.0f);
  m_view->BeginView();
  BBC::GetCopy(true);
  EXPECT_EQ(BBC::m_AdjustVPRect.width, 346);
  EXPECT_EQ(BBC::m_viewXAdjustDelta, 6);
  EXPECT_EQ(BBC::m_AdjustVPRect.x, 294);
  EXPECT_EQ(BBC::m_viewYAdjustDelta, 0);
  // The work rectangle keeps the view's own left edge; only the adjusted one moves.
  EXPECT_EQ(BBC::m_WorkVPRect.x, 300);
  EXPECT_FLOAT_EQ(BBC::m_fViewW, 346.0f / 640.0f);
  // The view starts 6 pixels into the moved region. Halved for the half-size buffer that is 3 of
  // 320 texels, so sampling starts where the view does.
  EXPECT_FLOAT_EQ(BBC::s_BackBuffer.m_u0, 6.0f * 0.5f / 320.0f);
  EXPECT_FLOAT_EQ(BBC::s_BackBuffer.m_u1, (6.0f + 345.0f) * 0.5f / 320.0f);
}

TEST_F(FullScreenTest, ADepthCopyLeavesNoColourCopyBehind) {
  tools::gxframe::Rect(0, 0, m_w, m_h, {0, 0, 255, 255}, 0.25f);
  BBC::GetCopy(true);
  BBC::GetZBufferHalfSize();
  // Depths go into the same buffer as the colour copy. Were the copy still marked valid, the next
  // GetCopy would hand out depths as colours.
  EXPECT_FALSE(BBC::IsCopyValid());
  EXPECT_NE(Texel(BBC::s_BackBuffer, 5, 5), (std::array<int, 3>{0, 0, 255})) << "the buffer holds depths";
  BBC::GetCopy(true);
  EXPECT_EQ(Texel(BBC::s_BackBuffer, 5, 5), (std::array<int, 3>{0, 0, 255}));
}

TEST_F(FullScreenTest, BorrowingTheHalfSizeBufferLosesItsCopyOnlyWhenItFits) {
  BBC::GetCopy(true);
  // The loan covers the pixel data behind the SHAPE header, so the header's size comes off. One
  // byte more is refused and the exact size is granted.
  const int room = SHAPE_size(BBC::s_BackBuffer.GetShape()) - int(sizeof(SHAPE));
  EXPECT_EQ(BBC::BorrowMemory(room + 1), nullptr);
  EXPECT_TRUE(BBC::IsCopyValid()) << "a refused loan leaves the copy";
  EXPECT_EQ(BBC::BorrowMemory(room), SHAPE_data(BBC::s_BackBuffer.GetShape()));
  EXPECT_FALSE(BBC::IsCopyValid());
  EXPECT_TRUE(BBC::Release());
}

TEST_F(FullScreenTest, BlurTapsLieTheSpreadInSourceTexelsApart) {
  GCRenderUtil::CTextureRenderViewport region(0, 0, 80, 56, nullptr);
  BBC::MakeBlurredTexture(&region, &BBC::s_BlurredBloomedColor, &BBC::s_BlurredBloomedColor, true, 1.5f, 0);
  GXDrawDone();
  // The last pass's first tap: the diagonal (+du, +dv).
  float m[8] = {};
  // Matrix ids count rows of four floats, so the id times 4 is the address of the first float.
  // Entries 3 and 7 are the offsets of the u and v rows.
  ASSERT_TRUE(GXHostReadPosMem(GX_TEXMTX0 * 4, 8, m));
  EXPECT_FLOAT_EQ(m[3], 1.5f / 80.0f);
  EXPECT_FLOAT_EQ(m[7], 1.5f / 56.0f);
}

TEST_F(FullScreenTest, OneBlurPassSpreadsASingleBrightTexel) {
  // A black 80 x 56 source with one white texel, blurred with the taps a texel apart.
  GCRenderUtil::CTextureBuffer& source = BBC::s_BlurredBloomedColor;
  for (int y = 0; y < 56; ++y)
    for (int x = 0; x < 80; ++x) source.SetTexel(x, y, 0, 0, 0, 255);
  source.SetTexel(40, 28, 255, 255, 255, 255);
  source.m_u0 = source.m_v0 = 0.0f;
  source.m_u1 = source.m_v1 = 1.0f;
  // The texels were written straight to memory, so cached texture data is dropped before the blur
  // samples them.
  GCRenderUtil::CTextureBuffer::InvalidateCache();
  GCRenderUtil::CTextureRenderViewport region(0, 0, 80, 56, nullptr);
  BBC::MakeBlurredTexture(&region, &source, &BBC::s_SaveBuffer, true, 1.0f, 0);
  // A 1-2-1 kernel both ways: a quarter at the centre, an eighth beside it, a sixteenth on the
  // diagonals (64, 32 and 16 out of 255, the centre 65 in the frame's six bits).
  struct Case {
    u32 x, y;
    int red;
  } cases[] = {{40, 28, 65}, {41, 28, 32}, {39, 28, 32}, {40, 27, 32}, {41, 29, 16}, {39, 27, 16}, {42, 28, 0}};
  for (const Case& c : cases) EXPECT_EQ(Rgb(c.x, c.y)[0], c.red) << c.x << ", " << c.y;
  tools::Picture picture = tools::gxframe::FramePicture();
  tools::Picture crop{24, 24, {}};
  // A 24 x 24 window with the bright texel in it: columns 28 to 51 and rows 16 to 39, around (40,
  // 28).
  for (u32 y = 16; y < 40; ++y)
    for (u32 x = 28; x < 52; ++x)
      for (int c = 0; c < 4; ++c) crop.rgba.push_back(picture.rgba[(y * picture.width + x) * 4 + c]);
  tools::ExpectGolden("blur_single_texel", crop, {.tolerance = 2, .allowedPixels = 0, .shrink = 1});
}

TEST_F(FullScreenTest, ARadialBlurDrawsGrowingCopiesAboutTheViewsCentre) {
  DrawWorld();
  GCRenderUtil::CTextureBuffer* copy = BBC::GetCopy(true);
  {
    // The inner block ends the blur object's life before the frame is read back.
    BBC::RadialBlurImpl blur(copy->GetTAR(), nullptr, false);
    // Each copy is 0.02 larger than the one before, from 0.02 to 0.08, and all four are drawn with
    // alpha 64.
    for (int i = 1; i <= 4; ++i) blur.Apply(CColor4f{255, 255, 255, 64}, 0.02f * float(i), 0.02f * float(i));
  }
  const tools::Picture picture = tools::gxframe::FramePicture();
  tools::ExpectGolden("radial_blur_four_copies", picture, {.tolerance = 3, .allowedPixels = 40, .shrink = 4});
}

}  // namespace
