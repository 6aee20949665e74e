// Cameras: projections per split-screen slot, the lazy matrices, the published variables, the
// frustum's guard band and the camera shakes.
#include "display/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display/frustum.h"
#include "display/globalcolormodifier.h"
#include "display/screen.h"
#include "display/screenqelgl.h"
#include "display/viewport.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"

namespace {

// The tangent of this angle is 0.70021, the full-screen horizontal extent in the table below, so
// it is measured from the view axis to the edge.
constexpr float k35Degrees = 0.6108653f;

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(OSHostMapPersistent(nullptr)); }  // the settings block
  void TearDown() override { OSHostUnmapPersistent(); }
};

TEST_F(CameraTest, PerspectiveExtentsBySlotAndWideScreen) {
  struct Case {
    int slot;
    bool wide;
    float extentX, extentY;
  } cases[] = {
      {0, false, 0.70021f, 0.52516f}, {1, false, 0.70021f, 0.26258f}, {3, false, 0.35010f, 0.52516f},
      {9, false, 0.70021f, 0.52516f}, {0, true, 0.93361f, 0.52516f},  {42, false, 0.70021f, 0.52516f},
  };
  for (const Case& c : cases) {
    g_GameSettings.Core()->m_wideScreen = c.wide ? 1 : 0;
    CCamera camera;
    camera.m_viewportIndex = c.slot;
    // Cleared by hand so that the check after the call proves the call itself raised it.
    camera.m_projectionChanged = false;
    camera.CalculateAndSetPerspective(k35Degrees);
    EXPECT_NEAR(camera.m_extentX, c.extentX, 1e-5f) << c.slot << (c.wide ? " wide" : "");
    EXPECT_NEAR(camera.m_extentY, c.extentY, 1e-5f) << c.slot;
    EXPECT_TRUE(camera.m_perspective);
    EXPECT_TRUE(camera.m_projectionChanged);
  }
  g_GameSettings.Core()->m_wideScreen = 0;
}

TEST_F(CameraTest, ConstructionAndLazyMatrices) {
  CCamera camera;
  EXPECT_EQ(camera.m_near, 0.001f);
  EXPECT_EQ(camera.m_far, 1000.0f);
  EXPECT_TRUE(camera.m_worldToCameraValid);
  EXPECT_FALSE(camera.m_cameraToClipValid);

  CMatrix world;
  world.GetSlot(0);
  // A quarter turn about z, so x and y change places between world and camera. An inverse that
  // merely negated the position would miss the origin.
  world.SetRight(CVector3(0, -1, 0));
  world.SetFront(CVector3(1, 0, 0));
  world.SetPos(CVector3(10, 20, 30));
  camera.SetTMLocalToWorld(world);
  EXPECT_FALSE(camera.m_worldToCameraValid) << "every transform marks it stale";
  // The world position lands at the camera's origin.
  const CMatrix& w2c = camera.GetTMWorldToCamera();
  float p[3];
  MATRIX4_vect3mult3(world.m[3], w2c.m, p);
  for (float v : p) EXPECT_NEAR(v, 0.0f, 1e-5f);

  camera.SetPerspective(0.5f, 0.5f);
  // Written straight into the field while the clip matrix is still stale; it is built on the first
  // request below, with a far plane of 10 * 100 = 1000.
  camera.m_far = 10.0f;
  // The camera's own clip matrix reaches 100 times its far plane.
  CMatrix expected;
  expected.Perspective(camera.m_extentX, camera.m_extentY, camera.m_near, 1000.0f);
  EXPECT_FLOAT_EQ(camera.GetTMCameraToClip().m[3][2], expected.m[3][2]);

  camera.UpdateRendermethodGlobals();
  // Matrices keep their translation in row 3, so this is the x of the camera's position.
  EXPECT_EQ(CCamera::g_CameraToWorld[3][0], 10.0f);
  EXPECT_EQ(CCamera::g_WorldToCamera[3][0], w2c.m[3][0]);
}

TEST_F(CameraTest, PitchThenItsOppositeRestoresTheOrientation) {
  CCamera camera;
  CMatrix world;
  world.BuildRotZ(0.3f);
  world.SetPos(CVector3(1, 2, 3));
  camera.SetTMLocalToWorld(world);
  camera.Pitch(0.4f);
  EXPECT_FALSE(camera.m_worldToClipValid);
  camera.Pitch(-0.4f);
  // The comparison covers the position row too, which has to survive both turns. The tolerance
  // leaves room for the rounding of two rotations.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(camera.GetTMLocalToWorld().m[r][c], world.m[r][c], 1e-4f) << r << c;
}

TEST_F(CameraTest, GuardBandPlanesUseTheScreenWidth) {
  // The screen size is static, so it is saved here and put back at the end. The checks between are
  // non-fatal, so a failing one still reaches the restore.
  const int width = CScreen::m_sWidth, height = CScreen::m_sHeight;
  CScreen::m_sWidth = 640;
  CScreen::m_sHeight = 448;
  CCamera camera;
  camera.SetPerspective(0.5f, 0.4f);
  CViewport viewport(0, 0, 640, 448, 0);
  CFrustum frustum;
  frustum.Set(camera, g_screen, viewport);
  const float g = 2.0f * 2047.9375f / 640.0f;
  EXPECT_NEAR(g, 6.3998f, 1e-4f);
  // Plane 6 is (-1, -gx, 0) made unit.
  const float gx = g * camera.m_extentX;
  // Dividing two components of one normal cancels its length: -gx / -1 = gx, here about 6.3998 *
  // tan(0.5) = 3.496.
  EXPECT_NEAR(frustum.m_planes[6].normal.y / frustum.m_planes[6].normal.x, gx, 1e-4f);
  EXPECT_NEAR(frustum.m_planes[0].distance, -camera.m_near, 1e-7f);
  // A sheared viewport tilts the top and bottom planes.
  viewport.m_shearY = 0.5f;
  CFrustum sheared;
  sheared.Set(camera, g_screen, viewport);
  // With the extent tan(0.4) = 0.4228, s is 0.2114. The two slopes become -0.6342 and -0.2114, so
  // the shear steepens one and flattens the other by the same amount.
  const float s = camera.m_extentY * 0.5f;
  EXPECT_NEAR(sheared.m_planes[4].normal.y / sheared.m_planes[4].normal.z, -camera.m_extentY - s, 1e-5f);
  EXPECT_NEAR(sheared.m_planes[5].normal.y / -sheared.m_planes[5].normal.z, -camera.m_extentY + s, 1e-5f);
  CScreen::m_sWidth = width;
  CScreen::m_sHeight = height;
}

TEST_F(CameraTest, ShakesReplaceOnlyLongerAndStrongerOnes) {
  CCamera camera;
  camera.Initialize(0);
  camera.StartCameraShake(CameraShakeType(3), nullptr);
  EXPECT_EQ(camera.m_shaker.m_timeLeft, 30.0f);
  camera.StartCameraShake(CameraShakeType(4), nullptr);
  EXPECT_EQ(camera.m_shaker.m_timeLeft, 55.0f) << "type 4 replaces type 3";
  EXPECT_EQ(camera.m_shaker.m_amplitude, 2.0f);
  camera.StartCameraShake(CameraShakeType(3), nullptr);
  EXPECT_EQ(camera.m_shaker.m_timeLeft, 55.0f) << "type 3 does not replace a longer type 4";

  CCamera still;
  still.Initialize(0);
  still.StartCameraShake(CameraShakeType(77), nullptr);
  CMatrix before = still.GetTMLocalToWorld();
  still.PostUpdate(1.0f);
  EXPECT_EQ(still.m_shaker.m_timeLeft, 0.0f) << "an unknown type shakes nothing";
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(still.GetTMLocalToWorld().m[r][c], before.m[r][c]);

  // A running shake moves the view and fades out over its frames.
  CMatrix world;
  world.GetSlot(0);
  camera.SetTMLocalToWorld(world);
  camera.PostUpdate(1.0f);
  // One frame of length 1 takes one off the 55 that type 4 started with.
  EXPECT_EQ(camera.m_shaker.m_timeLeft, 54.0f);
  EXPECT_NE(camera.GetTMLocalToWorld().m[0][0], 1.0f);
  // Sixty frames overrun the 54 left, so the count has to stop at 0 and not go on to -6.
  for (int i = 0; i < 60; ++i) camera.PostUpdate(1.0f);
  EXPECT_EQ(camera.m_shaker.m_timeLeft, 0.0f);
  EXPECT_NEAR(camera.m_shaker.m_amplitude, 0.0f, 1e-4f);
}

TEST_F(CameraTest, ADirectionalShakeRocksAboutOneAxis) {
  CCamera camera;
  camera.Initialize(0);
  CMatrix world;
  world.GetSlot(0);
  camera.SetTMLocalToWorld(world);
  const CVector3 fromTheRight(1, 0, 0);
  camera.StartCameraShake(CameraShakeType(19), &fromTheRight);
  EXPECT_TRUE(camera.m_shaker.m_directional);
  // up x (1, 0, 0) = (0, 1, 0): a hit from the right rolls about the front axis.
  EXPECT_NEAR(camera.m_shaker.m_axis.x, 0.0f, 1e-5f);
  EXPECT_NEAR(camera.m_shaker.m_axis.y, 1.0f, 1e-5f);
  EXPECT_NEAR(camera.m_shaker.m_phaseZ, 2.0f * 3.14159265f * 4.0f, 1e-4f);
}

TEST(GlobalColorModifierTest, DefaultsAndSetters) {
  // Moves the scale away from its default first, so that SetDefaults has something to undo.
  GlobalColorModifier::SetScale(CNormColor{0.5f, 0.5f, 0.5f, 0.5f});
  GlobalColorModifier::SetDefaults();
  EXPECT_EQ(GlobalColorModifier::scale.r, 1.0f);
  EXPECT_EQ(GlobalColorModifier::offset.a, 0.0f);
  GlobalColorModifier::SetOffset(CNormColor{0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_EQ(GlobalColorModifier::GetOffset().b, 0.3f);
  EXPECT_EQ(LocalLightDirection[0], 1.0f);
}

}  // namespace
