// Viewports on the screen context: shape and visible extents, scissor, nesting, the clear and
// its screen-clear short cut, sphere culling, point projection and the published matrices.
#include "gfxlib/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/rendercontext.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_mtx.h"
#include "platform/vi/vi_host.h"
#include "sizecheckinghooks.h"

namespace {

using QelGL::ViewPort;
using VP = QelGLInternal::ViewPortPrivate;

// Drives viewports on a 640 x 448 screen context and checks their computed values, the logged gx
// calls, the published matrices and, for clears, the frame buffer itself. A viewport gets a shape
// and a projection; BeginView makes it current and loads its state, and EndView resumes the one it
// suspended. The first-viewport pointer, the record of the render state and the screen clear's
// colour are static, so the fixtures reset them before a test. Tests often clear the log in
// mid-course, so that a later check sees just the calls made after that point.
int ViewportCountCalls(const std::string& name) {
  int n = 0;
  for (const std::string& line : GXHostCallLog()) n += line.rfind(name + "(", 0) == 0 ? 1 : 0;
  return n;
}

bool ViewportLogged(const std::string& line) {
  for (const std::string& l : GXHostCallLog())
    if (l == line) return true;
  return false;
}

class ViewPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VIHostSetTvFormat(VI_NTSC);
    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
    m_screen->SetSize(640, 448);
    // The pointer is static and would otherwise still name a viewport from an earlier test.
    QelGL::ViewPortExtension::gpFirstViewPort = nullptr;
    // Setting up the frame buffers re-initialises the graphics processor, which forgets the
    // vertex descriptor an earlier test left: the render state must forget it too.
    QelGL::GeoPrimStateExtension::gVertexFormat = 0;
    QelGL::GeoPrimStateExtension::gVertexDataType = 0;
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    // Starts the log only now, so calls made while the device and contexts are set up don't count
    // in a test.
    GXHostClearCallLog();
    GXHostSetCallLog(true);
  }
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    // The device must be gone before the last check, which expects no allocation seen by the hooks
    // to be left.
    delete m_device;
    QelGL::RenderContextExtension::SetScreenClearOptimization(true);
    EXPECT_TRUE(SizeCheckingHooks::Live().empty());
  }

  // 90 degrees across with an aspect of 1 makes the frustum as wide and as high to each side as it
  // is deep: at z = -10 it reaches from -10 to 10 in x and y. Near is 1 and far is 100. Tests work
  // out their expected values from these numbers.
  ViewPort* NewPerspective(float x, float y, float w, float h) {
    ViewPort* v = m_screen->NewViewPort();
    v->SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    v->SetShape(x, y, w, h, 0.0f, 1.0f);
    return v;
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the whole
  // life of the device.
  SizeCheckingHooks::Scope m_hooks;
  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_screen = nullptr;
};

TEST_F(ViewPortTest, NewViewPortHasTheUnsetShape) {
  ViewPort* v = m_screen->NewViewPort();
  float x, y, w, h, n, f;
  v->GetShape(x, y, w, h, n, f);
  // -1 marks a shape that was never set.
  EXPECT_EQ(x, -1.0f);
  EXPECT_EQ(h, -1.0f);
  EXPECT_EQ(f, -1.0f);
  EXPECT_EQ(v->GetProjectionType(), QelGL::kOrthographic);
  // Null means that the view has not begun; an active outermost view has kNoPreviousView instead.
  EXPECT_EQ(v->GetPrevious(), nullptr);
  EXPECT_FALSE(v->GetPrivate().coversFrameBuffer);
}

TEST_F(ViewPortTest, FullScreenCoversTheBuffer) {
  ViewPort* v = NewPerspective(0, 0, 640, 448);
  const VP& p = v->GetPrivate();
  EXPECT_TRUE(p.coversFrameBuffer);
  // Measured from the viewport's centre: 1 means that the whole half on that side lies within the
  // buffer, 0 that none of it does.
  EXPECT_EQ(p.visibleLeft, 1.0f);
  EXPECT_EQ(p.visibleRight, 1.0f);
  EXPECT_EQ(p.visibleTop, 1.0f);
  EXPECT_EQ(p.visibleBottom, 1.0f);
  // 90 degrees across: the side planes at 45 degrees.
  EXPECT_NEAR(p.rightPlane.tangent, 1.0f, 1e-5f);
  EXPECT_NEAR(p.leftPlane.tangent, -1.0f, 1e-5f);
  EXPECT_NEAR(p.rightPlane.cosine, std::sqrt(0.5f), 1e-5f);
  v->BeginView();
  EXPECT_TRUE(ViewportLogged("GXSetViewport(0, 0, 640, 448, 0, 1)"));
  EXPECT_TRUE(ViewportLogged("GXSetScissor(0, 0, 640, 448)"));
  v->EndView();
}

TEST_F(ViewPortTest, HalfOffTheLeftEdge) {
  // Reaches from x = -320 to 320, so its centre lies on the buffer's left edge and just the right
  // half can be seen.
  ViewPort* v = NewPerspective(-320, 0, 640, 448);
  const VP& p = v->GetPrivate();
  EXPECT_FALSE(p.coversFrameBuffer);
  EXPECT_EQ(p.visibleLeft, 0.0f);
  EXPECT_EQ(p.visibleRight, 1.0f);
  EXPECT_EQ(p.visibleTop, 1.0f);
  // Culling follows the visible part: the tangent is scaled by the visible extent of 0, which
  // moves the left plane from 45 degrees to straight ahead.
  EXPECT_EQ(p.leftPlane.tangent, 0.0f) << "the left plane is the centre line";
  EXPECT_EQ(p.leftPlane.cosine, 1.0f);
  v->BeginView();
  // The scissor is cut to the buffer, leaving 320 of the 640 pixels from x = 0.
  EXPECT_TRUE(ViewportLogged("GXSetScissor(0, 0, 320, 448)"));
  v->EndView();
}

TEST_F(ViewPortTest, PerspectiveProjectionAndItsTranspose) {
  ViewPort* v = m_screen->NewViewPort();
  v->SetShape(0, 0, 640, 448, 0, 1);
  v->SetPerspective(60.0f, 1.5f, 2.0f, 10.0f);
  const VP& p = v->GetPrivate();
  // Half of 60 degrees gives 1 / tan(30) = 1.732, and the aspect of 1.5 makes the vertical factor
  // 2.598.
  const float c = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(p.gxProjection[0][0], c, 1e-5f) << "the field of view is horizontal";
  EXPECT_NEAR(p.gxProjection[1][1], c * 1.5f, 1e-5f) << "aspect scales the vertical axis";
  // The terms are near / (far - near) = 2 / 8 and far * near / (far - near) = 20 / 8, both
  // negated. After the division by w, z = -2 gives (0.5 - 2.5) / 2 = -1 and z = -10 gives (2.5 -
  // 2.5) / 10 = 0, so depth runs from -1 to 0.
  EXPECT_NEAR(p.gxProjection[2][2], -2.0f / 8.0f, 1e-6f);
  EXPECT_NEAR(p.gxProjection[2][3], -20.0f / 8.0f, 1e-6f);
  EXPECT_EQ(p.gxProjection[3][2], -1.0f);
  // The library multiplies row vectors and gx column vectors, so one matrix must be the transpose
  // of the other, exactly and not just nearly.
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p.projection.m[k][r], p.gxProjection[r][k]);
  EXPECT_EQ(v->GetProjectionType(), QelGL::kPerspective);
  EXPECT_EQ(ViewportCountCalls("GXSetProjectionv"), 1) << "loaded at once";
}

TEST_F(ViewPortTest, NearEqualToFarKeepsTheProjection) {
  ViewPort* v = NewPerspective(0, 0, 640, 448);
  const VP& p = v->GetPrivate();
  const float before = p.gxProjection[2][2];
  // far - near is 0 here and would be divided by. The call is refused as a whole, so the field of
  // view stays at 90 as well.
  v->SetPerspective(45.0f, 1.0f, 5.0f, 5.0f);
  EXPECT_EQ(p.gxProjection[2][2], before);
  EXPECT_FALSE(std::isnan(p.gxProjection[2][3]));
  EXPECT_EQ(p.fieldOfView, 90.0f);
}

TEST_F(ViewPortTest, SetShapeDoesNotRescaleAnOrthographicProjection) {
  ViewPort* v = m_screen->NewViewPort();
  v->SetShape(0, 0, 320, 240, 0, 1);
  v->SetOrthographicScreenSpace(0.0f, 1.0f);
  const VP& p = v->GetPrivate();
  EXPECT_NEAR(p.gxProjection[0][0], 2.0f / 320.0f, 1e-7f);
  EXPECT_NEAR(p.gxProjection[1][1], -2.0f / 240.0f, 1e-7f) << "y runs down from the top";
  // A projection made again for the new width would have 2 / 640; the old 2 / 320 shows that
  // callers must ask for a new one after a change of shape.
  v->SetShape(0, 0, 640, 448, 0, 1);
  EXPECT_NEAR(p.gxProjection[0][0], 2.0f / 320.0f, 1e-7f);
  EXPECT_EQ(v->GetProjectionType(), QelGL::kOrthographic);
}

TEST_F(ViewPortTest, NestedViewResumesTheOuterOne) {
  ViewPort* a = NewPerspective(0, 0, 640, 448);
  ViewPort* b = NewPerspective(100, 50, 200, 100);
  MATRIX4 viewA = {}, viewB = {};
  // The diagonals 1 and 2 let the [0][0] entry of the global matrix tell whose view is loaded.
  for (int i = 0; i < 4; ++i) viewA.m[i][i] = 1.0f, viewB.m[i][i] = 2.0f;
  a->SetViewMatrix(viewA);
  b->SetViewMatrix(viewB);

  a->BeginView();
  EXPECT_EQ(a->GetPrevious(), QelGL::kNoPreviousView);
  EXPECT_EQ(QelGL::ViewPortExtension::gpFirstViewPort, a);
  b->BeginView();
  EXPECT_EQ(m_screen->GetCurrentViewPort(), b);
  EXPECT_EQ(b->GetPrevious(), a);
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(a->GetPrevious(), QelGL::kNoPreviousView) << "the suspended viewport keeps its previous";
  EXPECT_EQ(QelGLInternal::gGlobalViewMatrix[0][0], 2.0f);

  // Without this clear, the lines logged by A's own BeginView would satisfy the checks on the
  // reload below.
  GXHostClearCallLog();
  b->EndView();
  EXPECT_TRUE(a->IsActive());
  EXPECT_EQ(m_screen->GetCurrentViewPort(), a);
  EXPECT_EQ(b->GetPrevious(), nullptr);
  EXPECT_EQ(QelGLInternal::gGlobalViewMatrix[0][0], 1.0f);
  EXPECT_TRUE(ViewportLogged("GXSetViewport(0, 0, 640, 448, 0, 1)")) << "A's state is reloaded";
  EXPECT_TRUE(ViewportLogged("GXSetScissor(0, 0, 640, 448)"));

  a->EndView();
  EXPECT_EQ(m_screen->GetCurrentViewPort(), nullptr);
  EXPECT_EQ(a->GetPrevious(), nullptr);
}

TEST_F(ViewPortTest, BeginningTheCurrentViewAgainDoesNotNestItInItself) {
  ViewPort* a = NewPerspective(0, 0, 640, 448);
  a->BeginView();
  // If the second call recorded the viewport as its own previous one, EndView would resume it and
  // it would stay active.
  a->BeginView();
  a->EndView();
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(m_screen->GetCurrentViewPort(), nullptr);
}

TEST_F(ViewPortTest, SetViewMatrixOfAnActiveViewReachesTheGlobalsAtOnce) {
  ViewPort* v = NewPerspective(0, 0, 640, 448);
  v->BeginView();
  MATRIX4 view = {};
  for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0f;
  // Row 3 holds the translation, so this moves points by 5 in x.
  view.m[3][0] = 5.0f;
  v->SetViewMatrix(view);
  EXPECT_TRUE(v->IsActive());

  bool found = false;
  auto* byName =
      static_cast<float(*)[4]>(QelGL::DynamicLoader::GetRegisteredVar("QelGL::ViewPort::gpViewMatrix", found));
  ASSERT_TRUE(found);
  EXPECT_EQ(byName[3][0], 5.0f);
  auto* viewProjection = static_cast<float(*)[4]>(
      QelGL::DynamicLoader::GetRegisteredVar("QelGL::ViewPort::gpViewProjectionMatrix", found));
  ASSERT_TRUE(found);
  EXPECT_EQ(viewProjection[3][0], 5.0f) << "the projection is not part of it here";
  // The registered name must lead to the same storage as the static pointer, not to a copy.
  EXPECT_EQ(viewProjection, ViewPort::gpViewProjectionMatrix);
  auto* projection =
      static_cast<float(*)[4]>(QelGL::DynamicLoader::GetRegisteredVar("QelGL::ViewPort::gpProjectionMatrix", found));
  ASSERT_TRUE(found);
  EXPECT_EQ(projection, ViewPort::gpProjectionMatrix);
  // The published projection is the identity while a perspective is loaded, so it can't be used to
  // project points.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(projection[r][c], r == c ? 1.0f : 0.0f);
  // The viewport's private product does include the projection: the x translation of 5 is scaled
  // by the projection's x factor.
  EXPECT_EQ(v->GetPrivate().viewProjection.m[3][0], 5.0f * v->GetPrivate().projection.m[0][0]);
  v->EndView();
}

TEST_F(ViewPortTest, SpheresAgainstTheFrustum) {
  ViewPort* v = NewPerspective(0, 0, 640, 448);  // 90 degrees, near 1, far 100, identity view
  v->BeginView();
  struct Case {
    COORD3 centre;
    float radius;
    bool inside;
  } cases[] = {
      {{0, 0, -10}, 1, true},          {{0, 0, 5}, 1, false},  // behind the camera
      {{0, 0, 2}, 3.5f, true},    // behind the camera, larger than its distance to the near plane
      {{0, 0, -103}, 2, false},   // beyond the far plane
      {{0, 0, -101}, 2, true},    // across the far plane
      {{20, 0, -10}, 1, false},   // right of the frustum
      {{-20, 0, -10}, 1, false},  // left
      {{0, 20, -10}, 1, false},   // above
      {{0, -20, -10}, 1, false},  // below
      {{11, 0, -10}, 1, true},    // across the right plane (0.707 from it)
      {{-10.5f, 10.5f, -10}, 1, true},
  };
  // A sphere is out when its centre lies beyond a plane by more than its radius. The near plane is
  // at z = -1: centre z = 2 is 3 away and radius 3.5 reaches it, while z = 5 is 6 away. At z = -10
  // the right plane is at x = 10, so x = 20 is 10 * 0.707 = 7.07 outside. The case (-10.5, 10.5)
  // is 0.35 outside both the left and the top plane and still counts as in view.
  for (const Case& c : cases)
    EXPECT_EQ(v->IsSphereInView(c.centre, c.radius), c.inside)
        << c.centre.x << ", " << c.centre.y << ", " << c.centre.z << " r " << c.radius;
  v->EndView();

  ViewPort* ortho = m_screen->NewViewPort();
  ortho->SetShape(0, 0, 640, 448, 0, 1);
  ortho->SetOrthographicScreenSpace(0.0f, 10.0f);
  // Depth still culls: -5 lies within the range of 0 to 10, while -20 is 10 past its end.
  EXPECT_TRUE(ortho->IsSphereInView({1000, 0, -5}, 1)) << "no side planes when orthographic";
  EXPECT_FALSE(ortho->IsSphereInView({0, 0, -20}, 1));
}

TEST_F(ViewPortTest, TransformProjectAgreesWithTheProcessor) {
  ViewPort* v = NewPerspective(0, 0, 640, 448);
  QelGL::Transform view;
  view.BuildQT(0, 0.3826834f, 0, 0.9238795f, 1, -2, -3);  // 45 degrees about y, then moved
  v->SetViewMatrix(view);
  const COORD3 in[3] = {{0, 0, -10}, {3, 1, -7}, {-2, 4, -20}};
  COORD3 out[3];
  // Begins and ends the view itself, so the caller doesn't need an active one.
  v->GetExtension().TransformProject(3, in, out);
  EXPECT_FALSE(v->IsActive()) << "ended again";

  // The projection and viewport are read back from what is loaded, so the view has to be active
  // for the two gets.
  v->BeginView();
  f32 projection[7], viewport[6];
  GXGetProjectionv(projection);
  GXGetViewportv(viewport);
  v->EndView();
  Mtx columnView;  // the view in the processor's column form
  // Swaps rows and columns, which brings the library's translation from row 3 into column 3; Mtx
  // has just three rows, so the library's fourth column is dropped.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) columnView[r][c] = view.m[c][r];
  for (int i = 0; i < 3; ++i) {
    f32 sx, sy, sz;
    GXProject(in[i].x, in[i].y, in[i].z, columnView, projection, viewport, &sx, &sy, &sz);
    EXPECT_NEAR(out[i].x, sx, 1e-3f);
    EXPECT_NEAR(out[i].y, sy, 1e-3f);
    EXPECT_NEAR(out[i].z, sz, 1e-6f);
  }
  // The screen centre for a point straight ahead of the eye.
  const COORD3 ahead = {0, 0, -10};
  COORD3 centre;
  QelGL::Transform identity;
  identity.BuildIdentity();
  v->SetViewMatrix(identity);
  v->GetExtension().TransformProject(1, &ahead, &centre);
  // A point on the axis lands in the middle of the 640 x 448 shape: (320, 224).
  EXPECT_NEAR(centre.x, 320.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 224.0f, 1e-3f);
}

// Adds real frame buffers and a known start for the static clear state, since these tests read
// pixels back.
class ViewPortClearTest : public ViewPortTest {
 protected:
  void SetUp() override {
    ViewPortTest::SetUp();
    ASSERT_TRUE(m_screen->SetupFrameBuffers());
    QelGL::RenderContextExtension::SetScreenClearOptimization(true);
    // Unlike the backgrounds used below, so the first full-screen clear finds a changed colour.
    VP::gScreenColour = 0x12345678;
  }
  // Packs the pixel as 0xRRGGBB and drops alpha, so pure blue reads 0x0000FF. The depth is handed
  // out only when asked for.
  static u32 EfbColour(u32 x, u32 y, u32* z = nullptr) {
    u8 rgba[4];
    u32 depth = 0;
    EXPECT_TRUE(GXHostReadEfb(x, y, rgba, &depth));
    if (z) *z = depth;
    return (u32{rgba[0]} << 16) | (u32{rgba[1]} << 8) | rgba[2];
  }
};

TEST_F(ViewPortClearTest, ScreenClearShortCutOverTwoFrames) {
  ViewPort* v = NewPerspective(0, 0, 640, 448);
  v->SetBackgroundColour({0, 0, 255, 255});

  m_screen->BeginFrame();
  v->BeginView();
  GXHostClearCallLog();
  v->ClearViewPort(QelGL::kClearColour | QelGL::kClearDepth);
  // The first frame does both: it sets the colour with which the display copy will clear the
  // buffer, and it draws a clear, since no earlier copy has used that colour.
  EXPECT_EQ(ViewportCountCalls("GXSetCopyClear"), 1);
  EXPECT_EQ(ViewportCountCalls("GXBegin"), 1) << "this frame is still cleared by drawing";
  // Packed as red, green, blue, alpha from the top byte down, so opaque blue is 0x0000FFFF.
  EXPECT_EQ(VP::gScreenColour, 0x0000FFFFu);
  EXPECT_EQ(EfbColour(5, 5), 0x0000FFu);
  uint32_t mask = 0, type = 0;
  // The clear draws its own vertices, and the render state's record must match them, or the next
  // draw could skip a descriptor change that it needs.
  QelGL::GeoPrimStateExtension::GetCurrentVertex(mask, type);
  EXPECT_EQ(mask, 0x1200u) << "position and colour 0";
  EXPECT_EQ(type, uint32_t{GX_DIRECT});
  v->EndView();
  m_screen->EndFrame();

  m_screen->BeginFrame();
  v->BeginView();
  GXHostClearCallLog();
  // The colour is unchanged and the buffer was cleared by the copy at the end of the last frame,
  // so neither a draw nor a new clear colour is needed.
  v->ClearViewPort(QelGL::kClearColour | QelGL::kClearDepth);
  EXPECT_EQ(ViewportCountCalls("GXBegin"), 0) << "the display copy cleared it already";
  EXPECT_EQ(ViewportCountCalls("GXSetCopyClear"), 0);
  v->EndView();
  m_screen->EndFrame();
}

TEST_F(ViewPortClearTest, ShortCutOnlyForTheFirstFullScreenView) {
  ViewPort* first = NewPerspective(0, 0, 320, 448);
  ViewPort* second = NewPerspective(0, 0, 640, 448);
  m_screen->BeginFrame();
  // Beginning and ending this half-width view is enough to make it the frame's first, although it
  // draws nothing.
  first->BeginView();
  first->EndView();
  second->BeginView();
  GXHostClearCallLog();
  second->ClearViewPort(QelGL::kClearColour | QelGL::kClearDepth);
  // The second view covers the buffer but isn't the first, so it is cleared by drawing and the
  // copy's clear colour stays as it was.
  EXPECT_EQ(ViewportCountCalls("GXSetCopyClear"), 0);
  EXPECT_EQ(ViewportCountCalls("GXBegin"), 1);
  second->EndView();
  m_screen->EndFrame();
}

TEST_F(ViewPortClearTest, DepthOnlyClearLeavesTheColours) {
  ViewPort* v = NewPerspective(0, 0, 640, 448);
  m_screen->BeginFrame();
  v->BeginView();
  v->SetBackgroundColour({255, 0, 0, 255});
  v->ClearViewPort(QelGL::kClearColour);
  u32 depthBefore = 0;
  EXPECT_EQ(EfbColour(100, 100, &depthBefore), 0xFF0000u);

  // Green replaces red as the background, so a clear that also wrote colour would turn the pixel
  // green.
  v->SetBackgroundColour({0, 255, 0, 255});
  GXHostClearCallLog();
  // Set by hand so that false afterwards can only come from the clear.
  QelGL::GeoPrimStateExtension::gStateInitialized = true;
  v->ClearViewPort(QelGL::kClearDepth);
  EXPECT_FALSE(QelGL::GeoPrimStateExtension::gStateInitialized) << "the next render state sends everything";
  u32 depthAfter = 0;
  EXPECT_EQ(EfbColour(100, 100, &depthAfter), 0xFF0000u) << "colour untouched";
  // Colour writes are off, while the depth test is on with the comparison that always passes and
  // with writing enabled, so the quad replaces every depth it covers.
  EXPECT_TRUE(ViewportLogged("GXSetColorUpdate(0)"));
  EXPECT_TRUE(ViewportLogged("GXSetZMode(1, 7, 1)"));
  EXPECT_EQ(ViewportCountCalls("GXBegin"), 1);
  v->EndView();
  m_screen->EndFrame();
}

}  // namespace
