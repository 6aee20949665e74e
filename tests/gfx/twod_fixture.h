// The 2D pass of the sprite, font and fader tests: a small frame whose pixels are the screen's
// (screen size = frame size, no title-safe mapping, the current viewport the whole frame), a
// volatile buffer, identity view matrices except that depth z is drawn at -z / 2 so the fader's
// quads at z = 1 lie inside the frame's depth range.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/screen.h"
#include "display/viewport.h"
#include "game_logic/frameloop.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/rendercontext.h"
#include "platform/gx/gx_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"

namespace twod {

// Points the renderer's global state at a 64 by 48 frame before each test and puts the replaced
// pieces back afterwards. SetUp copies the two global matrices, volatile buffer slot 0, the screen
// metrics and the current viewport into private members, then overwrites them; TearDown writes the
// copies back. In between, two globals hold the addresses of fixture members, so a derived fixture
// that overrides SetUp or TearDown must still call these. Tests draw through Capture to get
// vertices, or draw and read pixels with Rgb.
class TwoDTest : public ::testing::Test {
 protected:
  static constexpr u32 kW = 64;
  static constexpr u32 kH = 48;
  static constexpr GXColor kBackground = {40, 60, 80, 255};

  void SetUp() override {
    mallocinit();
    tools::gxframe::ResetFrame(kBackground, kW, kH);
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    std::memcpy(m_savedViewProjection, QelGLInternal::gGlobalViewProjectionMatrix, sizeof m_savedViewProjection);
    SetIdentity(QelGLInternal::gGlobalViewMatrix);
    SetIdentity(QelGLInternal::gGlobalViewProjectionMatrix);
    // With the other entries still identity, w stays 1 and only depth changes: z = 1 comes out at
    // -0.5, z = 0 at 0.
    QelGLInternal::gGlobalViewProjectionMatrix[2][2] = -0.5f;
    // These statics outlive a test, so values left by an earlier one would otherwise carry over.
    QelGL::GeoPrimStateExtension::gVertexFormat = 0;
    QelGL::GeoPrimStateExtension::gVertexDataType = 0;
    QelGL::GeoPrimStateExtension::gStateInitialized = false;

    m_volatile.mbegin = tools::LowBlock(kVolatileSize).data();
    // The cursor starts at the beginning, leaving all 0x20000 bytes ahead of it.
    m_volatile.mcurrent = m_volatile.mbegin;
    m_volatile.msize = kVolatileSize;
    m_savedVolatile = QelGL::RenderContextExtension::gVolatileBuffers[0];
    m_savedCurrentVolatile = QelGL::RenderContextExtension::gCurrentVolatileBuffer;
    QelGL::RenderContextExtension::gVolatileBuffers[0] = &m_volatile;
    // Only slot 0 is replaced, so the index must select it.
    QelGL::RenderContextExtension::gCurrentVolatileBuffer = 0;

    // The order must match Screen's members: swapped floats would compile and restore the wrong
    // values.
    m_savedScreen = {CScreen::m_sWidth,   CScreen::m_sHeight, CScreen::m_2dXScale,
                     CScreen::m_2dYScale, CScreen::m_2dXDisp, CScreen::m_2dYDisp};
    CScreen::m_sWidth = int(kW);
    CScreen::m_sHeight = int(kH);
    CScreen::m_2dXScale = CScreen::m_2dYScale = 1.0f;
    CScreen::m_2dXDisp = CScreen::m_2dYDisp = 0.0f;
    m_savedViewport = g_viewport;
    g_viewport = &m_viewport;
    GXHostClearCapturedVertices();
  }

  void TearDown() override {
    // Repeats Capture's own switch-off, which a draw that throws would skip.
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    g_viewport = m_savedViewport;
    CScreen::m_sWidth = m_savedScreen.width;
    CScreen::m_sHeight = m_savedScreen.height;
    CScreen::m_2dXScale = m_savedScreen.xScale;
    CScreen::m_2dYScale = m_savedScreen.yScale;
    CScreen::m_2dXDisp = m_savedScreen.xDisp;
    CScreen::m_2dYDisp = m_savedScreen.yDisp;
    QelGL::RenderContextExtension::gVolatileBuffers[0] = m_savedVolatile;
    QelGL::RenderContextExtension::gCurrentVolatileBuffer = m_savedCurrentVolatile;
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    std::memcpy(QelGLInternal::gGlobalViewProjectionMatrix, m_savedViewProjection, sizeof m_savedViewProjection);
    // Later tests expect the frame buffer black.
    tools::gxframe::ResetFrame({0, 0, 0, 255});
  }

  // The vertices decoded while `draw` runs.
  template <class Draw>
  static std::vector<GXHostVertex> Capture(Draw draw) {
    // Clearing first keeps earlier vertices out; returning by value lets the result outlive the
    // next clear.
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    draw();
    GXHostSetVertexCapture(false);
    return GXHostCapturedVertices();
  }

  static std::vector<u8> Rgb(u32 x, u32 y) {
    // Drops the fourth component, so comparisons leave alpha out.
    std::vector<u8> p = tools::gxframe::Pixel(x, y);
    p.resize(3);
    return p;
  }

  static void SetIdentity(float (&m)[4][4]) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
  }

  // Usable in SetUp above because member function bodies see the complete class.
  static constexpr uint32_t kVolatileSize = 0x20000;
  QelGL::GCBuffer m_volatile{"test"};
  CViewport m_viewport{0.0f, 0.0f, float(kW), float(kH), 0};

 private:
  struct Screen {
    int width, height;
    float xScale, yScale, xDisp, yDisp;
  };
  QelGL::GCBuffer* m_savedVolatile = nullptr;
  uint32_t m_savedCurrentVolatile = 0;
  Screen m_savedScreen{};
  CViewport* m_savedViewport = nullptr;
  // Uninitialised until SetUp fills them, so they may be restored only after it has run.
  float m_savedView[4][4];
  float m_savedViewProjection[4][4];
};

}  // namespace twod
