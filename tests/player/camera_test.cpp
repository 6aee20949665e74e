// The avatar's camera: the head hook over arms whose joints the tests pose, peeking and leaning
// (against a wall built with the kit), field-of-view transitions and static cameras.
#include "display/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numbers>

#include "../physics/testworld.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "scene/cameraattachnode.h"
#include "scene/freeflycamera.h"
#include "testing/playerarms.h"
#include "testing/testplayer.h"
#include "tools/testing/records/levelobjects.h"
#include "userinterface/headsupdisplay.h"

namespace camera_test {
namespace {

constexpr EClsnId kPlayerId = EClsnId(2);

// Where p lies in the frame of m's rows (m orthonormal), relative to m's position.
CVector3 InOwnFrame(const CMatrix& m, const CVector3& p) {
  CVector3 d;
  d.Sub(p, m.GetRow(3));
  return CVector3(d.Dot(m.GetRow(0)), d.Dot(m.GetRow(1)), d.Dot(m.GetRow(2)));
}

CMatrix At(const CVector3& p) {
  CMatrix m = CMatrix().GetSlot(0);
  m.SetPos(p);
  return m;
}

// A player at `at` whose arms have their head joint at `head` and their root at the origin, seen
// through a camera hanging from it.
class HeadHook : public ::testing::Test {
 protected:
  // The camera's projection reads the settings in the persistent block.
  void SetUp() override { ASSERT_TRUE(OSHostMapPersistent(nullptr)); }
  void TearDown() override { OSHostUnmapPersistent(); }
  void Pose(const CVector3& at, const CVector3& head) {
    m_player.SetPosition(at);
    ASSERT_NE(testing_support::ArmsWorld::Give(m_player, {{"character_root"}, {"JO_meatShieldCam", head}}), nullptr);
    m_player.SetCamera(&m_camera);
    m_player.AttachCamera(m_camera);
  }
  testing_support::ArmsWorld m_world;
  // The camera hangs from the player: it goes after it.
  CCamera m_camera;
  tools::TestPlayer m_player;
};

TEST_F(HeadHook, WithoutLeanTheCameraSitsAtTheHeadJointPitchedByTheView) {
  Pose(CVector3(5.0f, 6.0f, 0.0f), CVector3(0.1f, 0.2f, 1.6f));
  m_player.Look(0.3f / Player::kSecondsPerFrame);
  ASSERT_FLOAT_EQ(m_player.GetPitch(), 0.3f);
  m_player.AnimateHeadHook(1.0f);
  const CMatrix& view = m_camera.GetTMLocalToWorld();
  EXPECT_NEAR(view.m[3][0], 5.1f, 1e-5f);
  EXPECT_NEAR(view.m[3][1], 6.2f, 1e-5f);
  EXPECT_NEAR(view.m[3][2], 1.6f, 1e-5f);
  EXPECT_NEAR(view.m[1][1], std::cos(0.3f), 1e-3f);
  EXPECT_NEAR(view.m[1][2], std::sin(0.3f), 1e-3f);
  EXPECT_NEAR(m_player.GetHeadHook().m[3][2], 1.6f, 1e-5f);
  // The arms hang so that their head joint is at the camera.
  const CVector3 armsHead = TransformPoint(CVector3(0.1f, 0.2f, 1.6f), m_player.GetArms()->GetTMLocalToParent());
  EXPECT_NEAR(armsHead.x, 0.1f, 1e-5f);
  EXPECT_NEAR(armsHead.y, 0.2f, 1e-5f);
  EXPECT_NEAR(armsHead.z, 1.6f, 1e-5f);
}

TEST_F(HeadHook, WithoutTheHeadOrRootJointThePreviousMatricesStay) {
  m_player.SetCamera(&m_camera);
  m_player.AttachCamera(m_camera);
  const CMatrix before = At(CVector3(0.0f, 0.0f, 1.2f));
  m_player.SetHeadHook(before);
  m_player.AnimateHeadHook(1.0f);
  EXPECT_FLOAT_EQ(m_camera.GetTMLocalToParent().m[3][2], 1.2f) << "no arms";
  ASSERT_NE(testing_support::ArmsWorld::Give(m_player, {{"JO_meatShieldCam", CVector3(0.0f, 0.0f, 1.6f)}}), nullptr);
  m_player.SetHeadHook(before);
  m_player.AnimateHeadHook(1.0f);
  EXPECT_FLOAT_EQ(m_camera.GetTMLocalToParent().m[3][2], 1.2f) << "no root joint";
}

// The camera's shift in its own frame and its roll for a smoothed lean and peek by stance.
TEST(PeekAndLean, ShiftAndRollTheCameraByStance) {
  struct Case {
    const char* what;
    Player::EStance stance;
    float lean, peek;
    CVector3 shift;  // right, front, up in the camera's own frame
    float roll;
  } const cases[] = {
      {"crouched leaning right", Player::STANCE_CROUCHED, 1.0f, 0.0f, {0.5f, 0.0f, -0.1f}, 0.1f},
      {"crouched leaning left", Player::STANCE_CROUCHED, -1.0f, 0.0f, {-0.5f, 0.0f, -0.1f}, -0.1f},
      {"prone leaning right: half as far", Player::STANCE_PRONE, 1.0f, 0.0f, {0.25f, 0.0f, -0.05f}, 0.1f},
      {"standing peeking forward: never up", Player::STANCE_STANDING, 0.0f, 1.0f, {0.0f, 0.0f, 0.0f}, 0.0f},
      {"standing peeking back: down", Player::STANCE_STANDING, 0.0f, -1.0f, {0.0f, 0.0f, -0.6f}, 0.0f},
      {"crouched peeking forward", Player::STANCE_CROUCHED, 0.0f, 1.0f, {0.0f, 0.0f, 0.5f}, 0.0f},
      {"prone peeking back: never down", Player::STANCE_PRONE, 0.0f, -1.0f, {0.0f, 0.0f, 0.0f}, 0.0f},
      {"prone peeking forward", Player::STANCE_PRONE, 0.0f, 1.0f, {0.0f, 0.0f, 0.25f}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::TestPlayer player;
    player.ChangeStance(c.stance, Player::STANCE_COLL_FORCE);
    player.SetLeanAndPeekInput(c.lean, c.peek);
    CMatrix k = At(CVector3(0.0f, 0.0f, 1.0f));
    player.ApplyPeekAndLean(k);
    const CVector3 shift = InOwnFrame(k, CVector3(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(-shift.x, c.shift.x, 1e-4f);
    EXPECT_NEAR(-shift.y, c.shift.y, 1e-4f);
    EXPECT_NEAR(-shift.z, c.shift.z, 1e-4f);
    EXPECT_NEAR(std::atan2(-k.m[0][2], k.m[0][0]), c.roll, 1e-3f);
  }
}

// Leaning right, standing, with the aim held: in the open the smoothed lean reaches the full
// lean; with a wall 0.7 to the right the leaned capsule meets it and the lean stays at the last
// value whose capsule fitted.
TEST(PeekAndLean, LeaningIntoAWallKeepsTheLastFramesLean) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "wall" : "open");
    PhysicsTestWorld world;
    world.AddFixedBox(hkVector4(10.0f, 10.0f, 0.5f), hkVector4(0.0f, 0.0f, -0.5f), 0);
    if (wall) world.AddFixedBox(hkVector4(0.5f, 5.0f, 3.0f), hkVector4(1.2f, 0.0f, 3.0f), 0);
    testing_support::ArmsWorld arms;
    tools::TestPlayer player;
    player.InitCollision(kPlayerId);
    player.SetPosition(CVector3(0.0f, 0.0f, 0.05f));
    player.PlayerTeleported();
    ASSERT_NE(testing_support::ArmsWorld::Give(player,
                                               {{"character_root"}, {"JO_meatShieldCam", CVector3(0.0f, 0.0f, 1.5f)}}),
              nullptr);
    player.Enable(Player::AVATAR_PEEK_LEAN);
    float previous = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
      previous = player.GetLeanInput();
      player.SetLeanAndPeekInput(1.0f, 0.0f);
      player.AnimateHeadHook(1.0f);
    }
    const float lean = player.GetLeanInput();
    if (!wall) {
      EXPECT_GT(lean, 0.99f);
    } else {
      EXPECT_GT(lean, 0.3f);
      EXPECT_LT(lean, 0.7f);
      EXPECT_EQ(lean, previous);
      // Half a unit right per unit of lean, a little less as the roll turns it.
      EXPECT_NEAR(player.GetHeadHookPosition().x, 0.5f * lean, 0.01f);
    }
  }
}

TEST(FieldOfView, ATransitionEndsExactlyAtItsTargetAndNoneStartsToTheCurrentValue) {
  tools::TestPlayer player;
  player.SetFOV(70.0f);
  player.TransitionFOV(70.0f, 45.0f);
  EXPECT_EQ(player.GetFOVRate(), 0.0f) << "to the current value";
  player.TransitionFOV(35.0f, 45.0f);
  EXPECT_EQ(player.GetFOVRate(), -45.0f);
  int frames = 0;
  while (player.GetFOVRate() != 0.0f && frames < 1000) {
    EXPECT_GT(player.GetFOV(), 35.0f) << frames;
    player.UpdateFOV(1.0f);
    ++frames;
  }
  EXPECT_NEAR(frames * Player::kSecondsPerFrame, 0.78f, 0.01f);
  EXPECT_EQ(player.GetFOV(), 35.0f);
  player.TransitionFOV(50.0f, 45.0f);
  EXPECT_EQ(player.GetFOVRate(), 45.0f) << "widening";
}

// The free-fly camera takes the view away; when it is off again the avatar stands where the
// camera was left, its head at the camera, facing the camera's way, and the view hangs from it.
TEST_F(HeadHook, AfterTheFreeFlyCameraTheAvatarStandsWhereTheViewWasLeft) {
  Pose(CVector3(5.0f, 6.0f, 0.0f), CVector3(0.0f, 0.0f, 1.6f));
  SetFreeFlyCamera(true);
  m_player.PostUpdate(1.0f);
  EXPECT_NE(m_camera.GetParent(), &m_player);
  CMatrix flown;
  flown.BuildRotZ(1.0f);
  flown.SetPos(CVector3(20.0f, 30.0f, 1.6f));
  m_camera.SetTMLocalToWorld(flown);
  SetFreeFlyCamera(false);
  m_player.PostUpdate(1.0f);
  EXPECT_EQ(m_camera.GetParent(), &m_player);
  const CMatrix& avatar = m_player.GetTMLocalToWorld();
  EXPECT_NEAR(avatar.m[3][0], 20.0f, 1e-4f);
  EXPECT_NEAR(avatar.m[3][1], 30.0f, 1e-4f);
  EXPECT_NEAR(avatar.m[3][2], 0.0f, 1e-4f);
  EXPECT_NEAR(m_player.GetYaw(), 1.0f, 1e-3f);
  EXPECT_NEAR(m_camera.GetTMLocalToWorld().m[3][0], 20.0f, 1e-4f) << "the view stays where it was";
}

// A static camera takes the node's placement every frame, hides the arms and weapons and holds
// the input; a node the level does not have leaves the camera where it is.
TEST_F(HeadHook, AStaticCameraTakesItsNodesPlacementUntilItIsLeft) {
  using records::levelobjects::Placed;
  CameraAttachNode::Reset();
  const Placed placed[] = {{4, CVector3(1.0f, 2.0f, 3.0f), CVector3(1.0f, 0.0f, 0.0f)}};
  std::deque<TriggerObject> nodes = records::levelobjects::Make(CameraAttachNode::kNodeIdKey, placed);
  CameraAttachNode::LoadCameraAttachNodePropertiesTrigger(&nodes[0]);
  Pose(CVector3(5.0f, 6.0f, 0.0f), CVector3(0.0f, 0.0f, 1.6f));
  // A game of several views also tells the display they share.
  CHeadsUpDisplay shared;
  CHeadsUpDisplay::ms_pMPGlobalHUD = &shared;

  m_player.SetStaticCameraInUse(true, 4);
  EXPECT_TRUE(m_camera.m_staticCamera);
  EXPECT_TRUE(shared.IsStaticCamera());
  EXPECT_NE(m_camera.GetParent(), &m_player);
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_WEAPONS_HIDDEN));
  m_player.PostUpdate(1.0f);
  const CMatrix& view = m_camera.GetTMLocalToWorld();
  EXPECT_FLOAT_EQ(view.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(view.m[3][2], 3.0f);
  EXPECT_FLOAT_EQ(view.m[1][0], 1.0f) << "facing +x";

  m_player.SetStaticCameraInUse(true, 5);
  m_player.PostUpdate(1.0f);
  EXPECT_FLOAT_EQ(m_camera.GetTMLocalToWorld().m[3][0], 1.0f) << "an unknown node";

  m_player.SetStaticCameraInUse(false, -1);
  EXPECT_FALSE(m_camera.m_staticCamera);
  EXPECT_FALSE(shared.IsStaticCamera());
  CHeadsUpDisplay::ms_pMPGlobalHUD = nullptr;
  EXPECT_EQ(m_camera.GetParent(), &m_player);
  EXPECT_FALSE(m_player.IsEnabled(Player::AVATAR_WEAPONS_HIDDEN));
  m_player.PostUpdate(1.0f);
  EXPECT_NEAR(m_camera.GetTMLocalToWorld().m[3][0], 5.0f, 1e-5f) << "back at the head";
  CameraAttachNode::Reset();
}

// The aiming point is where the view's forward line, cut at the range, first meets the world.
TEST(AimingPoint, TheViewsForwardLineStopsAtTheFirstWall) {
  struct Case {
    const char* name;
    bool wall;
    float yaw;
    CVector3 expected;
  };
  const Case cases[] = {
      {"open, facing +y", false, 0.0f, CVector3(0.0f, 50.0f, 1.5f)},
      {"a wall 10 ahead", true, 0.0f, CVector3(0.0f, 9.5f, 1.5f)},
      // Turned a quarter away from the wall (to one side; the line misses it either way).
      {"the wall beside", true, std::numbers::pi_v<float> / 2.0f, CVector3(50.0f, 0.0f, 1.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsTestWorld world;
    if (c.wall) world.AddFixedBox(hkVector4(5.0f, 0.5f, 3.0f), hkVector4(0.0f, 10.0f, 1.5f), 0);
    CCamera camera;
    tools::TestPlayer player;
    player.SetCamera(&camera);
    CMatrix view;
    view.BuildRotZ(c.yaw);
    view.SetPos(CVector3(0.0f, 0.0f, 1.5f));
    camera.SetTMLocalToWorld(view);
    const CVector3 point = player.ComputeAimingPoint(50.0f);
    EXPECT_NEAR(std::fabs(point.x), c.expected.x, 1e-3f);
    EXPECT_NEAR(point.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(point.z, c.expected.z, 1e-3f);
    player.SetCamera(nullptr);
  }
}

}  // namespace
}  // namespace camera_test
