// A view's projection from a half field of view: the 4:3 or wide-screen aspect, narrowed for
// the half-screen viewports; and a camera readied for a viewport keeps it with its HUD.
#include "display/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "testing/camerahooks.h"
#include "userinterface/headsupdisplay.h"

namespace load_test {
namespace {

// 35 degrees in radians. It is half of the view angle, so its tangent, 0.70021, is the 4:3 half
// width at unit distance.
constexpr float kHalf35 = 0.6108653f;

TEST(CameraPerspective, ExtentsByAspectAndViewport) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  // The 4:3 height is 0.70021 * 3 / 4 = 0.52516. Wide screen keeps that height and widens x to
  // 0.52516 * 16 / 9 = 0.93361. Viewports 1 and 2 halve y, 3 and 4 halve x, and the other indices
  // tested leave both whole.
  struct Case {
    bool wide;
    int viewport;
    float extentX, extentY;
  } const cases[] = {
      {false, 0, 0.70021f, 0.52516f},  {false, 1, 0.70021f, 0.26258f},  {false, 2, 0.70021f, 0.26258f},
      {false, 3, 0.35010f, 0.52516f},  {false, 4, 0.35010f, 0.52516f},  {false, 5, 0.70021f, 0.52516f},
      {false, 11, 0.70021f, 0.52516f}, {false, 42, 0.70021f, 0.52516f}, {true, 0, 0.93361f, 0.52516f},
      {true, 1, 0.93361f, 0.26258f},   {true, 3, 0.46681f, 0.52516f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "wide " << c.wide << " viewport " << c.viewport);
    g_GameSettings.Core()->m_wideScreen = c.wide ? 1 : 0;
    CCamera camera;
    camera.m_viewportIndex = c.viewport;
    camera.CalculateAndSetPerspective(kHalf35);
    EXPECT_NEAR(camera.m_extentX, c.extentX, 1e-4f);
    EXPECT_NEAR(camera.m_extentY, c.extentY, 1e-4f);
    // The extents are tangents of half angles, so the full angle is twice the arctangent.
    EXPECT_NEAR(camera.m_fovX, 2.0f * std::atan(c.extentX), 1e-4f);
    EXPECT_NEAR(camera.m_fovY, 2.0f * std::atan(c.extentY), 1e-4f);
  }
  // The setting is global and outlives the camera, so it goes back to 4:3.
  g_GameSettings.Core()->m_wideScreen = 0;
}

TEST(CameraPerspective, InitializeKeepsTheViewportForTheHudAndTheProjection) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  g_GameSettings.Core()->m_wideScreen = 0;
  CCamera camera;
  camera.Initialize(2);
  EXPECT_EQ(camera.m_viewportIndex, 2);
  EXPECT_EQ(camera.GetHUD()->GetViewIndex(), 2);
  camera.CalculateAndSetPerspective(kHalf35);
  // Half of 0.52516, which shows that the projection used the index given to Initialize.
  EXPECT_NEAR(camera.m_extentY, 0.26258f, 1e-4f);
}

}  // namespace
}  // namespace load_test
