// The screen: its start-up over the graphics library, the title-safe mapping, the view-to-screen
// matrix and the frame pacing against the retraces, run headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "display/screenqelgl.h"
#include "gfx/fog.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "loader/qrvloader.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"
#include "testing/picture.h"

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
    // The graphics library's memory from the C heap for the length of a test; what earlier tests
    // left in the symbol pool goes first, to the allocator that made it.
    QelGL::DynamicLoader::gSymbolPool.FreeMemory();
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

// A flat quad in world space facing an unmoved camera (which looks along +y with z up): x across,
// z up and `depth` along the view.
struct FlatQuad {
  float x0, z0, x1, z1, depth;
  GXColor colour;
};

// A producer's draw: the quad through the view matrix the draw context gave the library viewport
// (as the world blocks read it) and the view's projection.
void DrawFlatQuad(CDrawContext& /*context*/, void** data) {
  const auto& quad = *static_cast<const FlatQuad*>(data[0]);
  const auto& view = QelGLInternal::gGlobalViewMatrix;
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetCullMode(GX_CULL_NONE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  const float corners[4][2] = {{quad.x0, quad.z0}, {quad.x1, quad.z0}, {quad.x1, quad.z1}, {quad.x0, quad.z1}};
  GXBegin(GX_QUADS, GX_VTXFMT7, 4);
  for (const auto& corner : corners) {
    float eye[3];
    const float world[3] = {corner[0], quad.depth, corner[1]};
    MATRIX4_vect3mult3(world, view, eye);
    GXPosition3f32(eye[0], eye[1], eye[2]);
    GXColor4u8(quad.colour.r, quad.colour.g, quad.colour.b, quad.colour.a);
  }
  GXEnd();
}

void ClearDepth(CDrawContext& context, void** /*data*/) { context.ClearZBuffer(); }

tools::Picture FrameBuffer(u32 width, u32 height) {
  GXDrawDone();
  tools::Picture picture{width, height, std::vector<u8>(size_t{width} * height * 4)};
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x) GXHostReadEfb(x, y, &picture.rgba[(size_t{y} * width + x) * 4], nullptr);
  return picture;
}

std::vector<u8> PixelAt(const tools::Picture& picture, u32 x, u32 y) {
  const u8* p = &picture.rgba[(size_t{y} * picture.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// Two players in the upper and lower halves, each view filing flat quads into bins 4, 15 and 34
// with a depth clear in bin 33: within a view the bins run in number order whatever order they
// were filed in, depth hides the farther bin-15 quad behind the bin-4 one, and the depth clear
// lets the farthest quad, in bin 34, draw over both.
void DrawTwoPlayersViews() {
  OpenScreen screen;
  screen.SetCurrent();
  // The screen comes up with the library's fog on; a level's settings switch it off first.
  CFog::Disable();
  screen.SetClearColor(CColor{40, 40, 90, 255});
  screen.SetClear(true);
  CViewport upper(0, 0, 640, 448 / 2 - 1, 1), lower(0, 448 / 2 + 1, 640, 448, 2);
  CCamera first, second;
  first.m_viewportIndex = 1;
  second.m_viewportIndex = 2;
  first.m_playerIndex = 0;
  second.m_playerIndex = 1;
  first.CalculateAndSetPerspective(0.6108653f);  // 35 degrees
  second.CalculateAndSetPerspective(0.6108653f);
  second.SetPosition(CVector3(0.5f, 0.0f, 0.0f));  // the second player stands to the right

  const FlatQuad red{-1.0f, -0.6f, 0.4f, 0.6f, 4.0f, {220, 30, 30, 255}};
  const FlatQuad green{0.0f, -0.9f, 1.6f, 0.3f, 5.0f, {30, 200, 60, 255}};
  const FlatQuad blue{-0.3f, 0.1f, 1.0f, 1.2f, 6.0f, {40, 80, 230, 255}};
  struct Filed {
    int bin;
    const FlatQuad* quad;
  };
  // Filed last bin first: the bins, not the filing, give the order.
  const Filed filed[] = {{RENDERBIN_PLAYER_WEAPON, &blue},
                         {RENDERBIN_WEAPON_ZCLEAR, nullptr},
                         {RENDERBIN_TRANSLUCENT, &green},
                         {RENDERBIN_OPAQUE_FULL_FADE, &red}};

  CDrawContext* context = screen.NewDrawContext(first, upper);
  ASSERT_NE(context, nullptr);
  const std::pair<CCamera*, CViewport*> views[] = {{&first, &upper}, {&second, &lower}};
  for (const auto& [camera, viewport] : views) {
    context->SetCamera(*camera);
    context->SetViewport(*viewport);
    context->BeginDraw(true);
    context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    for (const Filed& f : filed) {
      CDrawContext::DrawCommandElement* command = context->AllocateEmptyDrawCommand();
      ASSERT_NE(command, nullptr);
      command->m_execute = f.quad ? DrawFlatQuad : ClearDepth;
      command->m_data[0] = const_cast<FlatQuad*>(f.quad);
      context->AddPreAllocatedCommand(f.bin, command);
    }
    context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    context->EndDraw();
  }
  const tools::Picture frame = FrameBuffer(640, 448);
  screen.DeleteDrawContext(context);
  screen.Shutdown();

  // Each view's own picture lies in its half; the rows between the halves keep the start-up clear.
  struct Sample {
    u32 x, y;
    std::vector<u8> rgb;
    const char* what;
  };
  const std::vector<u8> kRed{220, 30, 30}, kGreen{30, 200, 60}, kBlue{40, 80, 230}, kClear{40, 40, 90};
  // The second player's camera stands to the right, so its quads lie further left.
  const Sample samples[2][5] = {{{250, 150, kRed, "red alone"},
                                 {340, 150, kRed, "red over the farther green"},
                                 {420, 150, kGreen, "green alone"},
                                 {330, 60, kBlue, "blue over red after the depth clear"},
                                 {20, 20, kClear, "the clear colour"}},
                                {{200, 375, kRed, "red alone"},
                                 {290, 375, kRed, "red over the farther green"},
                                 {380, 375, kGreen, "green alone"},
                                 {290, 285, kBlue, "blue over red after the depth clear"},
                                 {20, 245, kClear, "the clear colour"}}};
  for (const auto& view : samples)
    for (const Sample& sample : view) EXPECT_EQ(PixelAt(frame, sample.x, sample.y), sample.rgb) << sample.what;
  EXPECT_EQ(PixelAt(frame, 320, 223), (std::vector<u8>{0, 0, 0})) << "the gap between the views";
  tools::ExpectGolden("two_views", frame, {.tolerance = 2, .allowedPixels = 0, .shrink = 2});
}

TEST_F(ScreenTest, TwoPlayersViewsDrawTheirBinsIntoTheirHalves) { DrawTwoPlayersViews(); }

// The 2D pass draws in screen pixels: a quad at z = 1 lands where its corners say.
TEST_F(ScreenTest, TheOrthographicContextDrawsInScreenPixels) {
  OpenScreen screen;
  screen.SetCurrent();
  CFog::Disable();
  CDrawContext* ortho = screen.GetOrthographicDrawContext();
  ASSERT_NE(ortho, nullptr);
  ortho->BeginDraw(false);
  QelGL::DrawGouraudShared drawer;
  drawer.GetState().SetDepthTestMethod(QelGL::DTM_ALWAYS);
  drawer.GetState().SetCullEnable(false);
  drawer.SetPrimitiveType(GX_TRIANGLESTRIP);
  for (const auto& [x, y] : {std::pair{100.0f, 50.0f}, {300.0f, 50.0f}, {100.0f, 150.0f}, {300.0f, 150.0f}})
    drawer.AddVertex(x, y, 1.0f, 0xC83214FFu);
  drawer.End();
  ortho->EndDraw();
  const tools::Picture frame = FrameBuffer(640, 448);
  screen.Shutdown();
  EXPECT_EQ(PixelAt(frame, 110, 60), (std::vector<u8>{200, 50, 20}));
  EXPECT_EQ(PixelAt(frame, 290, 140), (std::vector<u8>{200, 50, 20}));
  EXPECT_NE(PixelAt(frame, 90, 60), (std::vector<u8>{200, 50, 20}));
  EXPECT_NE(PixelAt(frame, 110, 160), (std::vector<u8>{200, 50, 20}));
}

// A camera looks along its front row with its up row up on the screen: a point straight ahead lands
// in the middle of the view, one above it higher on the screen and one to its right further right,
// whichever way the camera faces.
TEST_F(ScreenTest, ACameraSeesAlongItsFrontWithItsUpUp) {
  OpenScreen screen;
  screen.SetCurrent();
  CViewport full(0, 0, 640, 448, 0);
  struct Case {
    CVector3 position, right, front, up;
    const char* what;
  };
  const Case cases[] = {
      {CVector3(2, -3, 1), CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1), "along +y"},
      {CVector3(-4, 5, 2), CVector3(0, -1, 0), CVector3(1, 0, 0), CVector3(0, 0, 1), "along +x"},
      {CVector3(0, 0, 3), CVector3(1, 0, 0), CVector3(0, 0, -1), CVector3(0, 1, 0), "straight down"},
  };
  CCamera camera;
  camera.CalculateAndSetPerspective(0.6108653f);  // 35 degrees
  camera.m_near = 0.05f;
  camera.m_far = 200.0f;
  CDrawContext* context = screen.NewDrawContext(camera, full);
  ASSERT_NE(context, nullptr);
  for (const Case& c : cases) {
    CMatrix world;
    world.GetSlot(0);
    world.SetRight(c.right);
    world.SetFront(c.front);
    world.SetUp(c.up);
    world.SetPos(c.position);
    camera.SetTMLocalToWorld(world);
    context->SetCamera(camera);
    context->SetViewport(full);
    context->BeginDraw(true);
    const auto at = [&](float across, float along, float above) {
      return COORD3{c.position.x + across * c.right.x + along * c.front.x + above * c.up.x,
                    c.position.y + across * c.right.y + along * c.front.y + above * c.up.y,
                    c.position.z + across * c.right.z + along * c.front.z + above * c.up.z};
    };
    COORD3 in[3] = {at(0, 10, 0), at(0, 10, 1), at(1, 10, 0)}, out[3];
    QelGL::ViewPortExtension(static_cast<CDrawContextQelGL*>(context)->GetViewPort()).TransformProject(3, in, out);
    context->EndDraw();
    EXPECT_NEAR(out[0].x, 320.0f, 0.5f) << c.what;
    EXPECT_NEAR(out[0].y, 224.0f, 0.5f) << c.what;
    EXPECT_GT(out[0].z, 0.0f) << c.what << ": in front of the near plane";
    EXPECT_LT(out[0].z, 1.0f) << c.what << ": short of the far plane";
    EXPECT_NEAR(out[1].x, 320.0f, 0.5f) << c.what;
    EXPECT_LT(out[1].y, 200.0f) << c.what << ": up is up on the screen";
    EXPECT_GT(out[2].x, 340.0f) << c.what << ": right is right on the screen";
    EXPECT_NEAR(out[2].y, 224.0f, 0.5f) << c.what;
  }
  screen.DeleteDrawContext(context);
  screen.Shutdown();
}

// A screen brought up again in the same run starts a fresh graphics processor: its first view's
// colour clear must not be skipped on the strength of what the earlier device was sent.
TEST_F(ScreenTest, AScreenStartedAgainClearsItsFirstView) {
  for (int start = 0; start < 2; ++start) {
    OpenScreen screen;
    screen.SetCurrent();
    CFog::Disable();  // as a level's settings do
    screen.SetClearColor(CColor{40, 40, 90, 255});
    screen.SetClear(true);
    CCamera camera;
    camera.CalculateAndSetPerspective(0.6108653f);
    CViewport upper(0, 0, 640, 448 / 2 - 1, 1);
    CDrawContext* context = screen.NewDrawContext(camera, upper);
    ASSERT_NE(context, nullptr);
    context->BeginDraw(true);
    context->EndDraw();
    const tools::Picture frame = FrameBuffer(640, 448);
    EXPECT_EQ(PixelAt(frame, 20, 20), (std::vector<u8>{40, 40, 90})) << "start " << start;
    screen.DeleteDrawContext(context);
    screen.Shutdown();
  }
}

}  // namespace
