// Texture render contexts: where their region lies in the embedded frame buffer, what their
// frames send, the copy into the target's image with the region cleared behind it, a context
// without a target, and a scene drawn into a texture and shown on a quad.
#include "gfxlib/texturerendercontext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/shape.h"
#include "gfxlib/singledraw.h"
#include "gfxlib/tar.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "platform/vi/vi_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

namespace {

using QelGL::RenderContextExtensionBase;
using QelGL::TextureRenderContext;

// Draws through a texture context and checks the logged gx calls, the host's state, frame buffer
// pixels and the texels of the target image. The fixture makes one device with a screen context
// and a texture context, which share the embedded frame buffer. The texture's region starts at the
// screen's width when both fit into 640 pixels, and at 0 otherwise. Tests that draw call
// SetTarget, then SetupFrameBuffers on the screen, and nest the texture's BeginFrame and EndFrame
// inside a frame of the screen. EndFrame does the copy, so the image has its content only after
// that call.
constexpr GXColor kTextureRed = {255, 0, 0, 255};
constexpr GXColor kTextureGreen = {0, 255, 0, 255};
constexpr GXColor kTextureBlue = {0, 0, 255, 255};

std::string TextureCall(const char* name, std::initializer_list<unsigned> arguments) {
  std::string text = std::string(name) + "(";
  // The comma is left out while the text still ends in the opening bracket, so the arguments 448,
  // 0, 64, 32 come out as "(448, 0, 64, 32)", the log's own form.
  for (unsigned a : arguments) text += (text.back() == '(' ? "" : ", ") + std::to_string(a);
  return text + ")";
}

// Matches the start of a line, so the arguments don't matter; a longer call name that begins with
// the prefix would count too.
int TextureCountCalls(const std::string& prefix) {
  int n = 0;
  for (const std::string& line : GXHostCallLog()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// Compares the whole line, arguments included, unlike TextureCountCalls.
bool TextureLogged(const std::string& call) {
  for (const std::string& line : GXHostCallLog())
    if (line == call) return true;
  return false;
}

// The 5-bit red and green-high bits of an RGB565 texel (big-endian) of the target's image.
int Red(const SHAPE* image, int x, int y) { return SHAPE_getpixeladr(image, x, y, 0)[0] >> 3; }

class TextureRenderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The textured drawer draws with the SingleDrawTexture material.
    QelGLMaterials::ReferenceAll();
    mallocinit();
    VIHostSetTvFormat(VI_NTSC);
    // This switch is static and decides the screen's pixel format, so a value left by another test
    // would change the expected calls.
    RenderContextExtensionBase::gEnableDestinationAlpha = false;
    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
    m_texture = m_device->NewTextureRenderContext();
  }
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    // The texture context was handed pointers to the targets, so the device goes before they are
    // freed.
    delete m_device;
    for (QelGL::TAR* target : m_targets) {
      // The image is reached through its target, so it has to be destroyed before the target is
      // deleted.
      SHAPE_destroy(target->GetShape());
      delete target;
    }
    RenderContextExtensionBase::gEnableDestinationAlpha = false;
    tools::gxframe::ResetFrame({0, 0, 0, 255});
  }

  // A tiled RGB565 image of that size as the texture context's target.
  QelGL::TAR* SetTarget(int width, int height) {
    SHAPE* image = SHAPE_create(width, height, 16, 0, 0, 0x400);
    EXPECT_NE(image, nullptr);
    image->flags = uint32_t(image->flags) | SHAPE_FLAG_TILED;
    // The fixture owns the targets and keeps replaced ones until TearDown, so a test may call
    // SetTarget several times and the context is never left with a freed target.
    m_targets.push_back(new QelGL::TAR(image));
    m_texture->SetTargetTexture(m_targets.back());
    return m_targets.back();
  }
  float Offset() const { return m_texture->GetTexturePrivate().GetPhysicalXOffset(); }
  // Clears before switching on, so a second call in mid-test separates the calls of EndFrame from
  // those of BeginFrame.
  void StartLog() {
    GXHostClearCallLog();
    GXHostSetCallLog(true);
  }

  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_screen = nullptr;
  TextureRenderContext* m_texture = nullptr;
  std::vector<QelGL::TAR*> m_targets;
};

TEST_F(TextureRenderContextTest, RegionLiesBesideTheScreenOnlyWhenBothFit) {
  struct Case {
    float screenWidth;
    int targetWidth;
    float offset;
  };
  // The cases sit on both sides of the limit: 448 + 192 = 640 just fits and puts the region at
  // 448, while 448 + 196 = 644 is too wide and falls back to 0, as 640 + 128 does.
  for (const Case& c : {Case{640, 128, 0}, Case{448, 192, 448}, Case{448, 196, 0}, Case{320, 64, 320}}) {
    SCOPED_TRACE(c.targetWidth);
    m_screen->SetSize(c.screenWidth, 448);
    SetTarget(c.targetWidth, 32);
    EXPECT_EQ(Offset(), c.offset);
  }
  // The size follows the target set last, the 64 x 32 one from the end of the loop.
  float width = 0, height = 0;
  m_texture->GetSize(width, height);
  EXPECT_EQ(width, 64.0f);
  EXPECT_EQ(height, 32.0f);

  m_device->DeleteRenderContext(m_screen);
  m_screen = nullptr;
  // With 640 assumed for the screen, 640 + 128 doesn't fit, so the offset is 0.
  SetTarget(128, 32);
  EXPECT_EQ(Offset(), 0.0f) << "without a screen context the screen counts as 640 wide";
}

TEST_F(TextureRenderContextTest, ViewportsAreShiftedByTheOffset) {
  m_screen->SetSize(448, 448);
  SetTarget(128, 64);
  QelGL::ViewPort* view = m_texture->NewViewPort();
  // The shape is given in texture coordinates: left edge 0 becomes 448 in the frame buffer, and
  // the width of 128 is unchanged. Viewport and scissor must both move, or the drawing would be
  // cut off.
  view->SetShape(0, 0, 128, 64, 0, 1);
  view->BeginView();
  const gxi::State& state = GXHostGetState();
  EXPECT_EQ(state.viewport[0], 448.0f);
  EXPECT_EQ(state.viewport[2], 128.0f);
  EXPECT_EQ(state.scissor[0], 448u);
  EXPECT_EQ(state.scissor[2], 128u);
  view->EndView();
}

// The pixel format changes only when the context's destination alpha differs from the
// screen's, and the screen's comes back at the end.
TEST_F(TextureRenderContextTest, PixelFormatFollowsADifferingDestinationAlphaOnly) {
  SetTarget(64, 64);
  ASSERT_TRUE(m_screen->SetupFrameBuffers());
  struct Case {
    // `screen` is the static switch, `own` says whether the texture context uses a setting of its
    // own, and `value` is that setting. In the first case `own` is false, so the value true has no
    // effect and no format change is expected.
    bool screen, own, value;
    std::vector<std::string> begin, end;
  };
  const Case cases[] = {
      {false, false, true, {}, {}},
      {false, true, false, {}, {}},
      {true, true, true, {}, {}},
      {false,
       true,
       true,
       {TextureCall("GXSetPixelFmt", {GX_PF_RGBA6_Z24, GX_ZC_LINEAR})},
       {TextureCall("GXSetPixelFmt", {GX_PF_RGB8_Z24, GX_ZC_LINEAR})}},
      {true,
       true,
       false,
       {TextureCall("GXSetPixelFmt", {GX_PF_RGB8_Z24, GX_ZC_LINEAR})},
       {TextureCall("GXSetPixelFmt", {GX_PF_RGBA6_Z24, GX_ZC_LINEAR})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen << c.own << c.value);
    RenderContextExtensionBase::gEnableDestinationAlpha = c.screen;
    m_texture->GetTextureExtension().SetOwnDestinationAlpha(c.own);
    m_texture->GetTextureExtension().SetDestinationAlpha(c.value);
    // The screen's frame begins after the switch is set and before the log starts, so its own
    // calls aren't counted for the texture context.
    m_screen->BeginFrame();
    StartLog();
    m_texture->BeginFrame();
    // Counting as well as looking for the expected lines catches a surplus format call, above all
    // in the cases that expect none.
    EXPECT_EQ(TextureCountCalls("GXSetPixelFmt"), int(c.begin.size()));
    for (const std::string& call : c.begin) EXPECT_TRUE(TextureLogged(call)) << call;
    // Dithering is expected on exactly when destination alpha is in effect for this context,
    // whether it comes from the screen's switch or from its own setting.
    EXPECT_EQ(TextureLogged(TextureCall("GXSetDither", {1})),
              m_texture->GetTextureExtension().GetDestinationAlphaEnable());
    StartLog();
    m_texture->EndFrame();
    EXPECT_EQ(TextureCountCalls("GXSetPixelFmt"), int(c.end.size()));
    for (const std::string& call : c.end) EXPECT_TRUE(TextureLogged(call)) << call;
    GXHostSetCallLog(false);
  }
}

// Drawing lands in the region right of the screen's area; EndFrame copies it into the image,
// clears the region and hands drawing back to the screen, whose picture is untouched.
TEST_F(TextureRenderContextTest, EndFrameCopiesTheRegionClearsItAndReturnsToTheScreen) {
  m_screen->SetSize(448, 448);
  const QelGL::TAR* target = SetTarget(64, 32);
  ASSERT_TRUE(m_screen->SetupFrameBuffers());
  m_screen->BeginFrame();
  // Coordinates span the full 640 pixels here, not the screen's 448, so that the next rectangles
  // can reach the region on the right.
  tools::gxframe::SetScreenDrawing(640, 448);
  tools::gxframe::Rect(0, 0, 448, 448, kTextureGreen);
  m_texture->BeginFrame();
  EXPECT_EQ(m_device->GetCurrentContext(), m_texture);
  EXPECT_EQ(m_device->GetCurrentRenderContext(), m_screen) << "the screen stays the screen context";
  // Fills just the left half of the 64 pixel wide region, so the copied image must have a red half
  // and one without red.
  tools::gxframe::Rect(448, 0, 480, 32, kTextureRed);
  StartLog();
  m_texture->EndFrame();
  GXHostSetCallLog(false);
  EXPECT_EQ(m_device->GetCurrentContext(), m_screen);
  // The source is given in frame buffer coordinates, hence 448, and the destination as the size of
  // the image.
  EXPECT_TRUE(TextureLogged(TextureCall("GXSetTexCopySrc", {448, 0, 64, 32})));
  EXPECT_TRUE(TextureLogged(TextureCall("GXSetTexCopyDst", {64, 32, GX_TF_RGB565, 0})));
  EXPECT_EQ(TextureCountCalls("GXCopyTex"), 1);
  EXPECT_TRUE(GXHostGetState().copyVf) << "the display copy's filter is back";

  // Pixel 460 lies inside the red rectangle, so black here shows that the clear ran after the
  // copy. The depth is the largest 24-bit value, the far end.
  EXPECT_EQ(tools::gxframe::Pixel(460, 10), (std::vector<u8>{0, 0, 0, 255})) << "the copy-clear colour; no alpha kept";
  EXPECT_EQ(tools::gxframe::Depth(460, 10), 0xFFFFFFu);
  EXPECT_EQ(tools::gxframe::Pixel(100, 100), (std::vector<u8>{0, 255, 0, 255}));
  const SHAPE* image = target->GetShape();
  // Texel 10 comes from pixel 458, inside the rectangle, and has the full 5-bit red of 31; texel
  // 40 comes from pixel 488, past its right edge at 480.
  EXPECT_EQ(Red(image, 10, 10), 31);
  EXPECT_EQ(Red(image, 40, 10), 0);
  m_screen->EndFrame();
}

TEST_F(TextureRenderContextTest, WithoutATargetTheSizeIsZeroAndFramesSendNothing) {
  // Starts at -1 so that the zeros must have been written by GetSize.
  float width = -1, height = -1;
  m_texture->GetSize(width, height);
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(height, 0.0f);
  ASSERT_TRUE(m_screen->SetupFrameBuffers());
  m_screen->BeginFrame();
  StartLog();
  // Without a target this must not make the texture context current, or later drawing would no
  // longer belong to the screen.
  m_texture->BeginFrame();
  EXPECT_EQ(m_device->GetCurrentContext(), m_screen);
  m_texture->EndFrame();
  GXHostSetCallLog(false);
  EXPECT_TRUE(GXHostCallLog().empty());
  EXPECT_EQ(m_device->GetCurrentContext(), m_screen);
}

// A 128 x 128 scene drawn into the texture beside a 448-wide screen, then the texture on a
// quad over most of the screen, shown through the display copy.
TEST_F(TextureRenderContextTest, SceneDrawnIntoATextureAndShownOnAQuad) {
  m_screen->SetSize(448, 448);
  QelGL::TAR* target = SetTarget(128, 128);
  ASSERT_TRUE(m_screen->SetupFrameBuffers());
  for (int frame = 0; frame < 2; ++frame) {  // the picture comes on with the second frame
    m_screen->BeginFrame();
    m_texture->BeginFrame();
    tools::gxframe::SetScreenDrawing(640, 448);
    QelGL::ViewPort* inTexture = m_texture->NewViewPort();
    inTexture->SetShape(0, 0, 128, 128, 0, 1);
    // Must follow SetShape, because the projection takes its scale from the shape set at that
    // moment.
    inTexture->SetOrthographicScreenSpace(0, 1);
    inTexture->BeginView();
    tools::gxframe::Rect(0, 0, 128, 128, kTextureBlue);
    tools::gxframe::Rect(16, 16, 80, 64, kTextureRed);
    tools::gxframe::Draw(
        GX_TRIANGLES,
        {{64, 112, -0.5f, 255, 255, 0, 255}, {120, 112, -0.5f, 255, 255, 0, 255}, {100, 40, -0.5f, 0, 255, 0, 255}});
    inTexture->EndView();
    m_texture->DeleteViewPort(inTexture);
    // The copy into the target happens here, so it has to come before the quad that samples the
    // texture.
    m_texture->EndFrame();

    QelGL::ViewPort* onScreen = m_screen->NewViewPort();
    onScreen->SetShape(0, 0, 448, 448, 0, 1);
    onScreen->SetOrthographicScreenSpace(0, 1);
    onScreen->BeginView();
    tools::gxframe::SetScreenDrawing(448, 448);
    tools::gxframe::Rect(0, 0, 448, 448, {40, 40, 40, 255});
    // The rectangles above are drawn past the library's render state, so its record of what is
    // loaded no longer holds. Clearing the flag makes the drawer send its whole state.
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    auto* drawer = new QelGL::DrawTextured;
    ASSERT_TRUE(drawer->Init());
    drawer->SetTexture(target);
    drawer->Begin(QelGL::PT_TRIANGLESTRIP);
    const QelGL::Colour white = {255, 255, 255, 255};
    // Strip order: top left, top right, bottom left, bottom right. The quad is 320 pixels on a
    // side, so the 128 texels are enlarged 2.5 times.
    drawer->AddVertex({64, 32, -0.5f}, white, {0, 0});
    drawer->AddVertex({384, 32, -0.5f}, white, {1, 0});
    drawer->AddVertex({64, 352, -0.5f}, white, {0, 1});
    drawer->AddVertex({384, 352, -0.5f}, white, {1, 1});
    drawer->End();
    delete drawer;
    onScreen->EndView();
    m_screen->DeleteViewPort(onScreen);
    m_screen->EndFrame();
  }
  // The frame is read back next, so the drawing has to be finished first.
  QelGL::RenderContextExtension::WaitForDrawsToComplete();
  u32 width = 0, height = 0;
  const u8* rgba = nullptr;
  ASSERT_TRUE(GXHostGetDisplayFrame(&width, &height, &rgba));
  // Copies the pixels, four bytes each, into a picture of its own.
  tools::Picture picture{width, height, std::vector<u8>(rgba, rgba + size_t(width) * height * 4)};
  tools::ExpectGolden("texture_context_quad", picture, {.tolerance = 3, .allowedPixels = 0, .shrink = 2});
}

}  // namespace
