// The free-fly development camera driven through its hooks, which stand in for the pad and the
// pause screen: the key maps it asks for, the pause screen, the reset, holding, yaw in place,
// pitch and its inverted-look option, moving in the camera's frame, the global camera and the
// exit.
#include "scene/freeflycamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "corelib/math_matrix.h"
#include "display/camera.h"
#include "game_logic/frameloop.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "scene_fixture.h"

namespace {

// Event codes the camera asks the pad hook for. In the tests below, 128 on a move event is one
// unit per frame and 1024 on pitch or yaw is one radian; a negative kMoveBack goes forward, and
// the two up events add up.
enum : int {
  kMoveRight = 0x29,
  kMoveBack = 0x2A,
  kMoveUp = 0x2B,
  kPitch = 0x2C,
  kMoveUpToo = 0x2D,
  kYaw = 0x2E,
  kHold = 0x2F,
  kReset = 0x4D,
  kExit = 0xEC,
};
constexpr float kNear = 2e-3f;

void ExpectNear(const CVector3& actual, const CVector3& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, kNear) << what;
  EXPECT_NEAR(actual.y, expected.y, kNear) << what;
  EXPECT_NEAR(actual.z, expected.z, kNear) << what;
}

float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// What the hooks answer and what they were asked: pad 0's held events, the pause screen, and the
// key maps installed (true: the fly map).
std::map<int, int> s_flyPad;
bool s_flyPaused = false;
std::vector<bool> s_flyKeymaps;

int FlyPadValue(int event) {
  const auto found = s_flyPad.find(event);
  return found == s_flyPad.end() ? 0 : found->second;
}
void FlyInstallKeymap(bool fly) { s_flyKeymaps.push_back(fly); }
bool FlyIsPaused() { return s_flyPaused; }

class FreeFlyCameraTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    CMatrix::InitClass();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    m_savedHooks = GetFreeFlyCameraHooks();
    SFreeFlyCameraHooks hooks;
    hooks.m_pfnPadValue = FlyPadValue;
    hooks.m_pfnInstallKeymap = FlyInstallKeymap;
    hooks.m_pfnIsPaused = FlyIsPaused;
    // The hooks go in before fly mode is switched on, because switching installs a key map through
    // them.
    SetFreeFlyCameraHooks(hooks);
    s_flyPad.clear();
    s_flyPaused = false;
    CScene::AddCamera(&m_camera);
    ASSERT_EQ(CScene::GetCamera(0), &m_camera);
    g_pCamera = &m_global;
    // Not a multiple of 30, so the periodic orthonormalising stays out of tests that do not ask
    // for it.
    g_logicalFrameNum = 1;
    SetFreeFlyCamera(true);
    // Drops the entry that switching on has just logged, so a test sees the key maps from its own
    // actions alone.
    s_flyKeymaps.clear();
  }
  void TearDown() override {
    // Runs while the test's hooks are still in place, so that a key map it installs goes to the
    // log and not to the restored hooks.
    SetFreeFlyCamera(false);
    SetFreeFlyCameraHooks(m_savedHooks);
    // m_global dies with the fixture, so the global pointer must not outlive it.
    g_pCamera = nullptr;
    OSHostUnmapPersistent();
    SceneTest::TearDown();
  }

  // One frame with these events held; every other event is 0.
  void Update(std::initializer_list<std::pair<int, int>> events) {
    s_flyPad.clear();
    for (const auto& [event, value] : events) s_flyPad[event] = value;
    FreeFlyCameraUpdate();
  }
  void Place(const CMatrix& world) { m_camera.SetTMLocalToWorld(world); }
  const CMatrix& World() const { return m_camera.GetTMLocalToWorld(); }

  SFreeFlyCameraHooks m_savedHooks;
  CCamera m_camera;
  CCamera m_global;
};

CMatrix At(float x, float y, float z) {
  CMatrix m;
  m.BuildTrans(CVector3(x, y, z));
  return m;
}

TEST_F(FreeFlyCameraTest, SwitchingOnAndOffInstallsTheFlyAndTheNormalKeyMap) {
  SetFreeFlyCamera(false);
  EXPECT_FALSE(IsFreeFlyCameraOn());
  SetFreeFlyCamera(true);
  EXPECT_TRUE(IsFreeFlyCameraOn());
  EXPECT_EQ(s_flyKeymaps, (std::vector<bool>{false, true}));
}

TEST_F(FreeFlyCameraTest, WithoutHooksThePadReadsNothingAndNothingPauses) {
  SetFreeFlyCameraHooks(SFreeFlyCameraHooks());
  Place(At(3, 4, 5));
  s_flyPaused = true;
  // Exit and the pause flag are both set here, yet without hooks neither is seen. A stick read
  // would have moved x from 3 to 4.
  Update({{kExit, 1}, {kMoveRight, 128}});
  EXPECT_TRUE(IsFreeFlyCameraOn());
  ExpectNear(m_camera.GetPosition(), CVector3(3, 4, 5), "no stick read");
  EXPECT_TRUE(s_flyKeymaps.empty());
}

TEST_F(FreeFlyCameraTest, ExitTurnsFlyModeOffAndRestoresTheNormalKeyMap) {
  Place(At(3, 4, 5));
  // Exit is dealt with before movement: the stick held in the same frame would otherwise give x =
  // 4.
  Update({{kExit, 1}, {kMoveRight, 128}});
  EXPECT_FALSE(IsFreeFlyCameraOn());
  EXPECT_EQ(s_flyKeymaps, std::vector<bool>{false});
  ExpectNear(m_camera.GetPosition(), CVector3(3, 4, 5), "not moved");
  Update({{kMoveRight, 128}});
  ExpectNear(m_camera.GetPosition(), CVector3(3, 4, 5), "off: nothing");
}

TEST_F(FreeFlyCameraTest, PauseRestoresTheNormalMapOnceAndUnpausingSkipsAFrame) {
  Place(At(0, 0, 0));
  s_flyPaused = true;
  Update({{kMoveRight, 128}});
  EXPECT_EQ(s_flyKeymaps, std::vector<bool>{false});
  Update({{kMoveRight, 128}});
  EXPECT_EQ(s_flyKeymaps, std::vector<bool>{false}) << "installed once only";
  ExpectNear(m_camera.GetPosition(), CVector3(0, 0, 0), "paused");

  s_flyPaused = false;
  // This frame puts the fly map back and does not move the camera. The stick counts from the next
  // one, where 128 moves it by 1.
  Update({{kMoveRight, 128}});
  EXPECT_EQ(s_flyKeymaps, (std::vector<bool>{false, true}));
  ExpectNear(m_camera.GetPosition(), CVector3(0, 0, 0), "the frame the pause ended");
  Update({{kMoveRight, 128}});
  ExpectNear(m_camera.GetPosition(), CVector3(1, 0, 0), "flying again");
}

TEST_F(FreeFlyCameraTest, ResetPlacesTheCameraLookingAlongYWithZUp) {
  CMatrix tilted;
  tilted.BuildRot(CVector3(0.6f, 0.0f, 0.8f), 1.0f);
  tilted.SetPos(CVector3(7, 8, 9));
  Place(tilted);
  // Reset wins over the stick and the yaw of the same frame: with the move added, x would be 1 and
  // not 0.
  Update({{kReset, 1}, {kMoveRight, 128}, {kYaw, 300}});
  ExpectNear(World().GetRow(0), CVector3(1, 0, 0), "right");
  ExpectNear(World().GetRow(1), CVector3(0, 1, 0), "front");
  ExpectNear(World().GetRow(2), CVector3(0, 0, 1), "up");
  ExpectNear(m_camera.GetPosition(), CVector3(0, -20, 1), "position");
}

TEST_F(FreeFlyCameraTest, HoldFreezesTheCameraButStillOrthonormalisesEvery30thFrame) {
  CMatrix skewed = At(1, 2, 3);
  // Right gains a y part and front is stretched to length 1.5, so the axes are neither unit nor
  // perpendicular and the repair has something to show.
  skewed.m[0][1] = 0.3f;
  skewed.m[1][1] = 1.5f;
  Place(skewed);
  // 31 is not divisible by 30, so the skewed matrix must come back unchanged, which is why the
  // comparison below is exact.
  g_logicalFrameNum = 31;
  Update({{kHold, 1}, {kMoveRight, 128}, {kPitch, 200}, {kYaw, 200}});
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(World().m[r][c], skewed.m[r][c]) << r << ", " << c;

  // Divisible by 30: the axes are put right, although hold still keeps the position and ignores
  // the stick.
  g_logicalFrameNum = 60;
  Update({{kHold, 1}, {kMoveRight, 128}});
  const CVector3 right = World().GetRow(0), front = World().GetRow(1), up = World().GetRow(2);
  EXPECT_NEAR(Dot(right, right), 1.0f, kNear);
  EXPECT_NEAR(Dot(front, front), 1.0f, kNear);
  EXPECT_NEAR(Dot(up, up), 1.0f, kNear);
  EXPECT_NEAR(Dot(right, front), 0.0f, kNear);
  EXPECT_NEAR(Dot(front, up), 0.0f, kNear);
  ExpectNear(m_camera.GetPosition(), CVector3(1, 2, 3), "still in place");
}

// Yaw turns about world up around the camera's own position, whatever its pitch; the global
// camera is left at the position before the frame's movement.
TEST_F(FreeFlyCameraTest, YawTurnsAboutWorldUpInPlace) {
  CMatrix pitched;
  pitched.BuildRotX(0.4f);
  pitched.SetPos(CVector3(5, 6, 7));
  Place(pitched);
  const CVector3 front = pitched.GetRow(1), up = pitched.GetRow(2);
  // The stick's sign is turned round: -402 gives +402 / 1024, about 0.393 radians or 22.5 degrees.
  const float yaw = -(-402.0f / 1024.0f);
  Update({{kYaw, -402}});
  ExpectNear(m_camera.GetPosition(), CVector3(5, 6, 7), "in place");
  const CVector3 turned = World().GetRow(1);
  EXPECT_NEAR(turned.z, front.z, kNear) << "height of the view kept";
  EXPECT_NEAR(World().GetRow(2).z, up.z, kNear);
  const float c = std::cos(yaw), s = std::sin(yaw);
  // The rotation about z worked out by hand: front starts with x 0 and y 0.921 and ends near x
  // -0.352 and y 0.851, its z kept.
  ExpectNear(turned, CVector3(front.x * c - front.y * s, front.x * s + front.y * c, front.z), "front turned");
  ExpectNear(m_global.GetPosition(), CVector3(5, 6, 7), "global camera");
}

TEST_F(FreeFlyCameraTest, MovesInTheCamerasFrameAndLeavesTheGlobalCameraBehind) {
  CMatrix turned;
  turned.BuildRotZ(1.5707964f);  // front along -X
  turned.SetPos(CVector3(1, 1, 1));
  Place(turned);
  // -256 on back is 2 forward, and 64 + 64 on the two up events is 1 up. With front at (-1, 0, 0)
  // the camera goes from (1, 1, 1) to (-1, 1, 2).
  Update({{kMoveBack, -256}, {kMoveUp, 64}, {kMoveUpToo, 64}});
  const CVector3 front = turned.GetRow(1), up = turned.GetRow(2);
  const CVector3 expected(1 + 2 * front.x + up.x, 1 + 2 * front.y + up.y, 1 + 2 * front.z + up.z);
  ExpectNear(m_camera.GetPosition(), expected, "forward 2, up 1");
  ExpectNear(m_global.GetPosition(), CVector3(1, 1, 1), "global camera at the old position");
}

TEST_F(FreeFlyCameraTest, InvertedLookNegatesThePitch) {
  SControllerOptions& options = g_GameSettings.GetProfile()->m_options;
  float lookZ[2] = {};
  for (int inverted = 0; inverted < 2; ++inverted) {
    options.m_invertLook = uint8_t(inverted);
    Place(At(0, 0, 0));
    Update({{kPitch, 256}});
    const CVector3 front = World().GetRow(1);
    EXPECT_NEAR(Dot(front, front), 1.0f, kNear);
    EXPECT_NEAR(front.x, 0.0f, kNear) << "pitch stays in the camera's own vertical plane";
    lookZ[inverted] = front.z;
  }
  // 256 / 1024 is 0.25 radians, so the view rises or falls by sin 0.25, about 0.247. The test
  // fixes that size and that the option flips the sign, not which way is up.
  EXPECT_NEAR(std::fabs(lookZ[0]), std::sin(0.25f), kNear);
  EXPECT_NEAR(lookZ[1], -lookZ[0], kNear);
  // The profile is global and outlives this test, so the option goes back to 0.
  options.m_invertLook = 0;
}

}  // namespace
