// The full-screen effects' tests: the console's 640 x 448 frame with a screen render context,
// one viewport over all of it begun, the back-buffer copies sized from it, and a few helpers that
// draw a world into the frame and read the copies back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gfx/backbuffercopy.h"
#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx.h"
#include "platform/vi/vi_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/picture.h"

namespace fullscreen {

class FullScreenTest : public ::testing::Test {
 protected:
  static constexpr GXColor kBackground = {20, 30, 50, 255};

  void SetUp() override {
    mallocinit();
    VIHostSetTvFormat(VI_NTSC);
    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
    ASSERT_TRUE(m_screen->SetupFrameBuffers());
    m_screen->GetSize(m_w, m_h);
    tools::gxframe::ResetFrame(kBackground, u32(m_w), u32(m_h));
    m_view = m_screen->NewViewPort();
    m_view->SetShape(0.0f, 0.0f, m_w, m_h, 0.0f, 1.0f);
    m_view->BeginView();
    BackBufferCopy::InitClass();
    BackBufferCopy::InvalidateCache();
    ScreenDrawing();
  }

  void TearDown() override {
    if (m_view->IsActive()) m_view->EndView();
    delete m_device;
    // Later tests expect the frame buffer black at the fixture's size.
    tools::gxframe::ResetFrame({0, 0, 0, 255});
  }

  // Coloured rectangles in frame-buffer pixels again, after a pass changed the state.
  void ScreenDrawing() {
    tools::gxframe::SetScreenDrawing(u32(m_w), u32(m_h));
    QelGL::GeoPrimStateExtension::gVertexFormat = 0;
    QelGL::GeoPrimStateExtension::gVertexDataType = 0;
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  }

  // A world of three coloured blocks at different depths, in colours the frame's six bits a
  // channel keep.
  void DrawWorld() {
    ScreenDrawing();
    tools::gxframe::Rect(0, 0, m_w, m_h, {40, 60, 89, 255}, 0.9f);
    tools::gxframe::Rect(60, 80, 300, 360, {203, 60, 40, 255}, 0.6f);
    tools::gxframe::Rect(340, 120, 580, 300, {60, 182, 81, 255}, 0.4f);
  }

  static std::array<int, 3> Texel(const GCRenderUtil::CTextureBuffer& buffer, int x, int y) {
    GXDrawDone();
    uint8_t t[4] = {};
    buffer.GetTexel(x, y, t);
    return {t[0], t[1], t[2]};
  }
  static std::array<int, 3> Rgb(u32 x, u32 y) {
    GXDrawDone();
    const std::vector<u8> p = tools::gxframe::Pixel(x, y);
    return {p[0], p[1], p[2]};
  }

  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_screen = nullptr;
  QelGL::ViewPort* m_view = nullptr;
  float m_w = 0.0f;
  float m_h = 0.0f;
};

}  // namespace fullscreen
