// The screen: its start-up over the graphics library, the title-safe mapping, the view-to-screen
// matrix and the frame pacing against the retraces, run headless.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/drawcontextqelgl.h"
#include "display/screenqelgl.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/rendercontext.h"
#include "loader/qrvloader.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"

namespace {

// A screen that shows its protected set-up.
class OpenScreen : public CScreenQelGL {
 public:
  OpenScreen() : CScreenQelGL(SCREEN_WIDTH_640, FRAME_FORMAT_2, DEPTH_FORMAT_24) {}
  using CScreen::SetupSafeArea;
};

void* HeapAllocate(uint32_t size, const char*) { return std::calloc(1, size); }
void HeapFree(void* memory, uint32_t) { std::free(memory); }

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The graphics library's memory from the C heap for the length of a test.
    QelGL::Device::SetNewOverride(HeapAllocate);
    QelGL::Device::SetDeleteOverride(HeapFree);
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    QrvLoader::Instance()->m_tvFormat = 0;
    VIHostSetTvFormat(VI_NTSC);
    m_savedStatics = Statics::Take();
  }
  void TearDown() override {
    QelGL::Device::SetNewOverride(QelGLInternal::DefaultMalloc);
    QelGL::Device::SetDeleteOverride(QelGLInternal::DefaultFree);
    m_savedStatics.Restore();
    VIHostSetTvFormat(VI_NTSC);
    OSHostUnmapPersistent();
  }
  // The class statics a start-up changes.
  struct Statics {
    float tickValue, tickPerSecond, tickPerSecondInv;
    int videoMode, vblanks;
    static Statics Take() {
      return {CScreen::m_sTickValue, CScreen::m_sTickPerSecond, CScreen::m_sTickPerSecondInv, CScreen::m_sVideoMode,
              CScreen::m_VblanksToWait};
    }
    void Restore() const {
      CScreen::m_sTickValue = tickValue;
      CScreen::m_sTickPerSecond = tickPerSecond;
      CScreen::m_sTickPerSecondInv = tickPerSecondInv;
      CScreen::m_sVideoMode = videoMode;
      CScreen::m_VblanksToWait = vblanks;
    }
  } m_savedStatics{};
};

TEST_F(ScreenTest, StartValuesSafeAreaAndViewToScreen) {
  OpenScreen screen;
  EXPECT_EQ(screen.GetWidth(), 640);
  EXPECT_EQ(screen.GetHeight(), 448);
  EXPECT_FALSE(screen.GetClear() == false) << "views clear colour until told otherwise";
  EXPECT_EQ(screen.GetClearColor().a, 255);
  EXPECT_EQ(screen.GetDepthBufferMax(), 0x7FFFFFu);

  screen.SetupSafeArea();
  const float corners[2][2] = {{0, 0}, {640, 448}};
  const float expected[2][2] = {{22, 33}, {617, 414}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(corners[i][0] * CScreen::m_2dXScale + CScreen::m_2dXDisp, expected[i][0], 1e-3f);
    EXPECT_NEAR(corners[i][1] * CScreen::m_2dYScale + CScreen::m_2dYDisp, expected[i][1], 1e-3f);
  }

  const CMatrix& m = screen.GetTMViewToScreen();
  EXPECT_EQ(m.m[0][0], 320.0f);
  EXPECT_EQ(m.m[1][1], -224.0f);
  EXPECT_NEAR(m.m[2][2], -262143.97f, 0.01f);
  EXPECT_NEAR(m.m[3][2], 262143.97f, 0.01f);
  EXPECT_EQ(m.m[3][0], 2048.0f);
  EXPECT_EQ(m.m[3][1], 2048.0f);
  screen.DeleteDrawContext(nullptr);  // ignored
}

TEST_F(ScreenTest, StartUpLeavesOneFrameOpenAndAnOrthographicContext) {
  const int nest = g_beginEndNestLevel;
  CScreen* const previous = CScreen::m_spScreen;
  {
    OpenScreen screen;
    EXPECT_EQ(screen.SetCurrent(), previous);
    EXPECT_EQ(CScreen::m_spScreen, &screen);
    EXPECT_EQ(CScreen::m_sWidth, 640);
    EXPECT_EQ(CScreen::m_sHeight, 448);
    EXPECT_EQ(g_beginEndNestLevel, nest + 1);
    ASSERT_NE(screen.GetOrthographicDrawContext(), nullptr);
    EXPECT_FALSE(screen.GetOrthographicCamera().m_perspective);
    EXPECT_EQ(screen.GetOrthographicCamera().m_extentX, 320.0f);
    EXPECT_EQ(screen.GetRenderContext()->GetScreenExtension().GetScreenClearOptimization(), true);

    CCamera camera;
    CViewport viewport(321, 0, 640, 448, 4);  // the right half
    CDrawContext* context = screen.NewDrawContext(camera, viewport);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetPlayerIndex(), 1);
    screen.DeleteDrawContext(context);
    screen.Shutdown();
  }
  EXPECT_EQ(CScreen::m_spScreen, previous) << "the previous screen is current again";
}

TEST_F(ScreenTest, WaitHoldsAFrameToTheMinimumAndCountsLongOnes) {
  OpenScreen screen;
  screen.SetCurrent();
  CScreen::m_VblanksToWait = 2;
  CScreen::ResetTimer();
  // Before the first Flip no frame ends.
  const uint32_t frames = QelGL::RenderContext::gCurrentFrameNumber;
  EXPECT_GE(screen.Wait(), 1);
  EXPECT_EQ(QelGL::RenderContext::gCurrentFrameNumber, frames);

  screen.Flip();
  screen.Wait();
  // Frames counted from here (the frame end itself may take a retrace).
  g_WaitFrameNum = VIGetRetraceCount();
  VIHostWaitForRetraces(5);
  EXPECT_EQ(screen.Wait(), 5) << "a frame that took five retraces";
  g_WaitFrameNum = VIGetRetraceCount();
  EXPECT_EQ(screen.Wait(), 2) << "a short frame is held to the minimum";
  EXPECT_GT(QelGL::RenderContext::gCurrentFrameNumber, frames);
  screen.Shutdown();
}

TEST_F(ScreenTest, A50HzStartUsesThePalFrame) {
  QrvLoader::Instance()->m_tvFormat = 1;
  VIHostSetTvFormat(VI_PAL);
  OpenScreen screen;
  screen.SetCurrent();
  EXPECT_EQ(CScreen::m_sWidth, 512);
  EXPECT_EQ(CScreen::m_sHeight, 528);
  EXPECT_FLOAT_EQ(CScreen::m_sTickValue, 1.1988f);
  EXPECT_FLOAT_EQ(CScreen::m_sTickPerSecondInv, 0.02f);
  EXPECT_EQ(CScreen::m_sVideoMode, 1);
  const GXRenderModeObj* mode = VIHostGetRenderMode();
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->viWidth, 660);
  EXPECT_EQ(int(mode->viXOrigin), int(GXPal528IntDf.viXOrigin) - 10) << "moved 10 pixels left";
  screen.Shutdown();
}

TEST_F(ScreenTest, AnUnsupportedTvFormatStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        VIHostSetTvFormat(3);
        OpenScreen screen;
        screen.SetCurrent();
      },
      ::testing::ExitedWithCode(1), "Unsupported video format");
}

}  // namespace
