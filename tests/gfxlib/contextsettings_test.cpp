// A render context's settings, read from the call log: fog through the current viewport, the
// write defaults, the overrides, and visibility tests answered through the draw-sync token.
#include <gtest/gtest.h>

#include <string>

#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_host.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"
#include "sizecheckinghooks.h"
#include "testing/gx_frame.h"

namespace {

using QelGL::RenderContextExtensionBase;
using QelGL::ViewPort;
using RP = QelGLInternal::RenderContextPrivate;

// Checks a render context's setters against the log of graphics calls, both for what is sent and
// for when. The fixture builds a new device and a 640 by 448 context for each test and starts
// logging afterwards, so the log holds only the test's own calls. Fog settings are stored at once
// but sent only while a viewport is current. Visibility tests run in order: start, draw, stop with
// a slot number, then ask for that slot's result. The name is matched together with its opening
// parenthesis, so counting GXSetFog leaves out GXSetFogRangeAdj.
int CountCalls(const std::string& name) {
  int n = 0;
  for (const std::string& line : GXHostCallLog()) n += line.rfind(name + "(", 0) == 0 ? 1 : 0;
  return n;
}

// The whole line must match, arguments included, so expected text follows the log's number format:
// 10.0f appears as 10.
bool Logged(const std::string& line) {
  for (const std::string& l : GXHostCallLog())
    if (l == line) return true;
  return false;
}

class ContextSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    VIHostSetTvFormat(VI_NTSC);
    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
    m_screen->SetSize(640, 448);
    m_fog = m_screen->GetExtension();
    // A static that outlives the device, so it is reset for every test to start with no visibility
    // test open.
    RenderContextExtensionBase::gVisibilityTestStarted = false;
    GXHostClearCallLog();
    GXHostSetCallLog(true);
  }
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    // The context and the viewports are not deleted by hand; after this one delete, the list of
    // live objects below must be empty.
    delete m_device;
    // The frame buffer outlives the processor's set-up: later tests expect it black.
    tools::gxframe::ResetFrame({0, 0, 0, 255});
    // Both are statics that the write-enable test turns off, and later tests in the same process
    // would otherwise draw nothing.
    QelGL::GeoPrimStateExtension::gColourWritesEnable = true;
    QelGL::GeoPrimStateExtension::gZWritesEnable = true;
    EXPECT_TRUE(SizeCheckingHooks::Live().empty());
    EXPECT_EQ(RP::gGPBreakPointHead.load(), RP::gGPBreakPointTail.load()) << "breakpoints left pending";
  }

  // The near and far planes, 2 and 500, come back as the fourth and fifth arguments of the logged
  // GXSetFog.
  ViewPort* NewView(float x, float width) {
    ViewPort* v = m_screen->NewViewPort();
    v->SetShape(x, 0, width, 448, 0, 1);
    v->SetPerspective(90.0f, 1.0f, 2.0f, 500.0f);
    return v;
  }
  void LinearFog() {
    m_fog->SetFogTableMode(QelGL::FogTableMode(GX_FOG_LIN));
    m_fog->SetFogStart(10.0f);
    m_fog->SetFogEnd(200.0f);
    m_fog->SetFogColour({10, 20, 30, 255});
    m_fog->SetFogEnable(true);
  }
  void SetUpScreen() {
    ASSERT_TRUE(m_screen->SetupFrameBuffers());
    tools::gxframe::SetScreenDrawing(640, 448);
    // Drops the set-up's own calls, so the test's assertions see only what it sends next.
    GXHostClearCallLog();
  }

  // Declared first, so it is in place before the other members and destroyed after them.
  SizeCheckingHooks::Scope m_hooks;
  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_screen = nullptr;
  RenderContextExtensionBase* m_fog = nullptr;
};

TEST_F(ContextSettings, FogWaitsForTheNextBeginViewWhenNoViewportIsCurrent) {
  ViewPort* v = NewView(0, 640);
  LinearFog();
  m_fog->SetFogRangeAdjustEnable(true);
  EXPECT_EQ(CountCalls("GXSetFog"), 0);
  EXPECT_EQ(CountCalls("GXSetFogRangeAdj"), 0);

  v->BeginView();
  // In order: linear mode, fog start and end, the viewport's near and far planes, then the colour
  // without its alpha.
  EXPECT_TRUE(Logged("GXSetFog(2, 10, 200, 2, 500, 10, 20, 30)"));
  // The centre is x + width / 2, here 0 + 640 / 2 = 320.
  EXPECT_TRUE(Logged("GXSetFogRangeAdj(1, 320)"));

  // While the viewport is current each setter enacts at once.
  GXHostClearCallLog();
  m_fog->SetFogRangeAdjustEnable(false);
  EXPECT_TRUE(Logged("GXSetFogRangeAdj(0, 0)"));
  m_fog->SetFogEnable(false);
  // Switching fog off sends zeros for mode and distances but keeps the colour.
  EXPECT_TRUE(Logged("GXSetFog(0, 0, 0, 0, 0, 10, 20, 30)"));
  v->EndView();

  GXHostClearCallLog();
  m_fog->SetFogEnable(true);
  EXPECT_EQ(CountCalls("GXSetFog"), 0) << "EndView leaves no viewport current";

  bool enabled = false;
  float start = 0, end = 0;
  QelGL::Colour colour = {};
  // The getters answer from the stored settings, so they show the last enable although nothing was
  // sent for it.
  m_fog->GetFogEnable(enabled);
  m_fog->GetFogStart(start);
  m_fog->GetFogEnd(end);
  m_fog->GetFogColour(colour);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(start, 10.0f);
  EXPECT_EQ(end, 200.0f);
  EXPECT_EQ(colour.b, 30);
}

TEST_F(ContextSettings, RangeAdjustCentreIsRaisedToZero) {
  // Centres are x + width / 2: -400 + 150 = -250, which is raised to 0; -100 + 150 = 50; 320 + 160
  // = 480.
  struct Case {
    float x, width;
    const char* line;
  } cases[] = {
      {-400, 300, "GXSetFogRangeAdj(1, 0)"},  // centre -250
      {-100, 300, "GXSetFogRangeAdj(1, 50)"},
      {320, 320, "GXSetFogRangeAdj(1, 480)"},
  };
  // The expected lines begin with 1 although this test never calls SetFogRangeAdjustEnable.
  LinearFog();
  for (const Case& c : cases) {
    ViewPort* v = NewView(c.x, c.width);
    GXHostClearCallLog();
    v->BeginView();
    EXPECT_TRUE(Logged(c.line)) << c.x << " + " << c.width << " / 2";
    v->EndView();
  }
}

TEST_F(ContextSettings, WriteEnablesReachTheRenderState) {
  m_screen->SetZWritesEnable(false);
  bool z = true;
  EXPECT_TRUE(m_screen->GetZWritesEnable(z));
  EXPECT_FALSE(z);
  EXPECT_FALSE(QelGL::GeoPrimStateExtension::gZWritesEnable);
  // The last state sent keeps its depth test; only the writes change.
  bool zWritesOff = false;
  // Only the first and last arguments are fixed, compare on and update off; the comparison
  // function between them may be anything.
  for (const std::string& line : GXHostCallLog())
    zWritesOff |= line.rfind("GXSetZMode(1, ", 0) == 0 && line.size() > 4 && line.substr(line.size() - 4) == ", 0)";
  EXPECT_TRUE(zWritesOff);

  GXHostClearCallLog();
  // Called on the class, not on m_screen: the colour-write setting is not tied to one context.
  RenderContextExtensionBase::SetColourWritesEnable(false);
  bool colour = true;
  RenderContextExtensionBase::GetColourWritesEnable(colour);
  EXPECT_FALSE(colour);
  EXPECT_TRUE(Logged("GXSetColorUpdate(0)"));
}

TEST_F(ContextSettings, DepthBufferChoicesAndOverrides) {
  GXHostClearCallLog();
  for (QelGL::DepthBufferType type : {-1, 0, 1, 2, 3}) EXPECT_FALSE(m_screen->SetDepthBufferType(type)) << type;
  m_screen->SetZBufferDepth(32);
  // One check for all the calls above: neither the refused types nor the depth of 32 may send
  // anything.
  EXPECT_TRUE(GXHostCallLog().empty());

  RenderContextExtensionBase::AnisotropyOverride aniso = 0;
  EXPECT_TRUE(RenderContextExtensionBase::GetMaxAnisotropyOverride(aniso));
  EXPECT_EQ(aniso, 2);
  QelGL::AlphaWritesOverride alpha = QelGL::AlphaWritesOverride(0);
  EXPECT_TRUE(RenderContextExtensionBase::GetAlphaWritesOverride(alpha));
  EXPECT_EQ(alpha, QelGL::kAlphaWritesNotOverridden);
  // The starting values differ from the expected ones (1 against 0, 0 against -1), so a getter
  // that returns true without writing is caught.
  float bias = 1.0f;
  RenderContextExtensionBase::FilterModeOverride filter = 0;
  RenderContextExtensionBase::MipMapModeOverride mip = 0;
  EXPECT_TRUE(RenderContextExtensionBase::GetMipmapLODBiasOverride(bias));
  EXPECT_TRUE(RenderContextExtensionBase::GetFilterModeOverride(filter));
  EXPECT_TRUE(RenderContextExtensionBase::GetMipMapModeOverride(mip));
  EXPECT_EQ(bias, 0.0f);
  EXPECT_EQ(filter, -1);
  EXPECT_EQ(mip, -1);
}

TEST_F(ContextSettings, DrawnQuadCountsComeBackThroughTheToken) {
  SetUpScreen();
  RenderContextExtensionBase::StartVisibilityTest();
  EXPECT_TRUE(Logged("GXClearPixMetric()"));
  tools::gxframe::Rect(0, 0, 10, 10, {255, 0, 0, 255});
  ASSERT_TRUE(RenderContextExtensionBase::StopVisibilityTest(5));
  EXPECT_TRUE(Logged("GXPixModeSync()"));
  // The token carries the slot in its low bits beneath 0x4000, so slot 5 gives 0x4005.
  EXPECT_TRUE(Logged("GXSetDrawSync(0x4005)"));

  uint16_t passed = 0, submitted = 0;
  ASSERT_TRUE(RenderContextExtensionBase::GetVisibilityTestResult(5, passed, submitted));
  // The rectangle is 10 by 10 with nothing drawn before it, so all 100 pixels pass.
  EXPECT_EQ(submitted, 100);
  EXPECT_EQ(passed, 100);
  EXPECT_FALSE(RenderContextExtensionBase::StopVisibilityTest(5)) << "the test is closed";
}

TEST_F(ContextSettings, CountsAreKeptModulo65536) {
  SetUpScreen();
  RenderContextExtensionBase::StartVisibilityTest();
  // Two pairs of submitted and passed counts, which are added up. Submitted: 40000 + 30000 =
  // 70000, kept as 4464. Passed: 0x12345 + 0x10001 = 0x22346, kept as 0x2346.
  GXHostForcePixMetric(40000, 0x12345, 30000, 0x10001);
  // 4095 is the highest slot accepted; the next test sees 4096 refused.
  ASSERT_TRUE(RenderContextExtensionBase::StopVisibilityTest(4095));
  uint16_t passed = 0, submitted = 0;
  ASSERT_TRUE(RenderContextExtensionBase::GetVisibilityTestResult(4095, passed, submitted));
  EXPECT_EQ(submitted, 70000 % 65536);
  EXPECT_EQ(passed, (0x2345 + 0x0001) & 0xFFFF);
}

TEST_F(ContextSettings, PendingUnusedAndOutOfRangeSlotsAnswerFalse) {
  SetUpScreen();
  // Starting from 9 shows that a false answer also sets both counts to 0.
  uint16_t passed = 9, submitted = 9;
  EXPECT_FALSE(RenderContextExtensionBase::GetVisibilityTestResult(77, passed, submitted)) << "never used";
  EXPECT_EQ(passed, 0);
  EXPECT_EQ(submitted, 0);
  EXPECT_FALSE(RenderContextExtensionBase::StopVisibilityTest(1)) << "no test open";

  // With a test open, the refusals below can only come from the slot number. They also leave it
  // open, which is why stopping with slot 9 later succeeds without a second start.
  RenderContextExtensionBase::StartVisibilityTest();
  GXHostClearCallLog();
  EXPECT_FALSE(RenderContextExtensionBase::StopVisibilityTest(4096));
  EXPECT_FALSE(RenderContextExtensionBase::StopVisibilityTest(-1));
  EXPECT_TRUE(GXHostCallLog().empty()) << "a refused slot sends nothing";
  EXPECT_FALSE(RenderContextExtensionBase::GetVisibilityTestResult(4096, passed, submitted));
  EXPECT_FALSE(RenderContextExtensionBase::GetVisibilityTestResult(-1, passed, submitted));

  // Held at the end of a frame, the processor reaches the token only when the frame goes.
  m_screen->SetSyncToVBL(true);
  m_screen->BeginFrame();
  m_screen->EndFrame();
  tools::gxframe::Rect(0, 0, 4, 4, {0, 255, 0, 255});
  ASSERT_TRUE(RenderContextExtensionBase::StopVisibilityTest(9));
  passed = submitted = 9;
  EXPECT_FALSE(RenderContextExtensionBase::GetVisibilityTestResult(9, passed, submitted)) << "pending";
  EXPECT_EQ(passed, 0);
  EXPECT_EQ(submitted, 0);
  // The retrace lets the held frame go, and GXDrawDone then waits until the processor has worked
  // through the queue, token included. Only after both is slot 9 ready, with 4 x 4 = 16 pixels.
  VIWaitForRetrace();
  GXDrawDone();
  EXPECT_TRUE(RenderContextExtensionBase::GetVisibilityTestResult(9, passed, submitted));
  EXPECT_EQ(submitted, 16);
}

}  // namespace
