// Pose modifiers on a five-joint chain: the aim solve's turn speed, sharing and limit, its fade
// when switched off, set-ups that leave it inert, and the single-joint turn of the jaw.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "anim/pose/aimmodifier_local.h"
#include "anim/pose/rotationmodifier_local.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "testing/low_memory.h"
#include "writers/skeleton.h"

namespace {

using Dornal::Anim::Pose::AimModifier;
using Dornal::Anim::Pose::RotationModifier;
using Dornal::Character::PoseBuffer;

constexpr int kLumbar = 1, kThoracic = 3, kAim = 4;
constexpr float kTurnSpeed = 4.0f;
constexpr float kLimit = 0.43633235f;
constexpr float kFrame = 1.0f / 60.0f;
// What is left of a correction after one frame's decay.
constexpr float kDecay = 1.0f - kFrame * kTurnSpeed / kLimit;

float AngleOf(const CQuaternion& q) { return 2.0f * std::acos(std::fmin(std::fabs(q.w), 1.0f)); }

class PoseModifiers : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<tools::SkeletonJointDesc> joints(5);
    const char* names[] = {"root", "JO_lumbar1", "JO_lumbar2", "JO_thoracic", "JO_aim"};
    for (int i = 0; i < 5; ++i) {
      joints[size_t(i)].name = names[i];
      joints[size_t(i)].skin.GetSlot(0);
      joints[size_t(i)].parent = i - 1;
    }
    m_block = tools::LowCopy(tools::WriteSkeleton(joints));
    m_skeleton.Bind(Dornal::Character::SkeletonData::Load(m_block.data(), int(m_block.size())));
    ASSERT_EQ(m_skeleton.GetNumJoints(), 5);
    StillPose();
  }
  void TearDown() override { Dornal::Character::SkeletonData::Reset(); }

  // Identity rotations and no offsets: every joint's axes are the character's.
  void StillPose() {
    for (int joint = 0; joint < PoseBuffer::kMaxJoints; ++joint) {
      float* record = Joint(joint);
      for (int i = 0; i < 12; ++i) record[i] = i < 4 || i == 7 ? 1.0f : 0.0f;
    }
  }
  float* Joint(int joint) { return m_pose.data() + joint * PoseBuffer::kFloatsPerJoint; }
  CQuaternion Rotation(int joint) {
    const float* r = Joint(joint) + 4;
    return CQuaternion(r[3], r[0], r[1], r[2]);
  }
  // The aim modifier as the choreographer sets it up, over the chain lumbar1 .. thoracic.
  void InitAim(AimModifier& aim) {
    aim.Init(&m_skeleton, kTurnSpeed, kLimit, kLumbar, kThoracic, kAim, 100, true);
    ASSERT_EQ(aim.GetChainLength(), 3);
  }
  // One frame from the still pose, as the choreographer runs the modifiers on a fresh pose.
  void Frame(AimModifier& aim, float dt = kFrame) {
    StillPose();
    aim.ModifyPose(dt, m_pose.data());
  }

  std::span<u8> m_block;
  Dornal::Character::Skeleton m_skeleton;
  std::array<float, PoseBuffer::kFloats> m_pose{};
};

TEST_F(PoseModifiers, TheChainRunsFromItsEndUpAndThePathFromTheRoot) {
  AimModifier aim;
  InitAim(aim);
  EXPECT_EQ(aim.GetChainJoint(0), kThoracic);
  EXPECT_EQ(aim.GetChainJoint(1), 2);
  EXPECT_EQ(aim.GetChainJoint(2), kLumbar);
  EXPECT_EQ(aim.Priority(), 100u);
  EXPECT_FALSE(aim.IsNull());
}

TEST_F(PoseModifiers, ATargetAlongTheAimAxisLeavesThePoseAlone) {
  AimModifier aim;
  InitAim(aim);
  aim.SetTargetPositionLocalSpace(CVector3(0.0f, 10.0f, 0.0f));
  for (int frame = 0; frame < 10; ++frame) Frame(aim);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(aim.GetCorrection(k).w, 1.0f) << k;
  for (int joint = 0; joint < 5; ++joint) EXPECT_EQ(Rotation(joint).w, 1.0f) << joint;
}

TEST_F(PoseModifiers, ATargetBehindTurnsAtTheTurnSpeedAndTheLimitSharesTheRest) {
  AimModifier aim;
  InitAim(aim);
  aim.SetTargetPositionLocalSpace(CVector3(1.0f, -10.0f, 0.0f));
  Frame(aim);
  EXPECT_NEAR(AngleOf(aim.GetCorrection(0)), kTurnSpeed * kFrame, 1e-4f) << "the chain end turns at full speed";
  for (int k = 1; k < 3; ++k) {
    EXPECT_GT(AngleOf(aim.GetCorrection(k)), 0.0f) << k;
    EXPECT_LE(AngleOf(aim.GetCorrection(k)), kTurnSpeed * kFrame * 0.75f) << "at most a share of the turn " << k;
  }
  EXPECT_NEAR(AngleOf(Rotation(kThoracic)), kTurnSpeed * kFrame, 1e-4f) << "the pose carries the correction";
  // Each later frame first shrinks the chain end's correction by the decay, then turns it by the
  // full turn again while the limit is far.
  for (int frame = 2; frame <= 4; ++frame) {
    const float before = AngleOf(aim.GetCorrection(0));
    Frame(aim);
    EXPECT_NEAR(AngleOf(aim.GetCorrection(0)), before * kDecay + kTurnSpeed * kFrame, 1e-4f) << frame;
  }

  // Held for seconds: the corrections settle near the limit, never far past it.
  std::array<float, 3> last{};
  for (int frame = 0; frame < 300; ++frame) {
    Frame(aim);
    for (int k = 0; k < 3; ++k) {
      EXPECT_LE(AngleOf(aim.GetCorrection(k)), kLimit + kTurnSpeed * kFrame) << frame << " " << k;
      last[size_t(k)] = AngleOf(aim.GetCorrection(k));
    }
  }
  EXPECT_GT(last[0], kLimit * 0.8f);
  EXPECT_GT(last[2], 0.0f);
}

TEST_F(PoseModifiers, ATargetExactlyBehindStillTurns) {
  AimModifier aim;
  InitAim(aim);
  aim.SetTargetPositionLocalSpace(CVector3(0.0f, -10.0f, 0.0f));
  Frame(aim);
  const CQuaternion q = aim.GetCorrection(0);
  EXPECT_TRUE(std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
  EXPECT_NEAR(AngleOf(q), kTurnSpeed * kFrame, 1e-4f);
}

TEST_F(PoseModifiers, SwitchingOffFadesTheCorrectionsOutOverAQuarterSecond) {
  AimModifier aim;
  InitAim(aim);
  aim.SetTargetPositionLocalSpace(CVector3(5.0f, 1.0f, 0.0f));
  for (int frame = 0; frame < 20; ++frame) Frame(aim);
  aim.SetEnabled(false);
  EXPECT_TRUE(aim.IsFadingOut());
  aim.SetEnabled(false);  // already off: the fade goes on from where it is
  constexpr float kStep = 0.0625f;
  for (int frame = 0; frame < 3; ++frame) {
    Frame(aim, kStep);
    EXPECT_GT(AngleOf(Rotation(kThoracic)), 0.0f) << frame;
    EXPECT_TRUE(aim.IsFadingOut());
  }
  Frame(aim, kStep);
  EXPECT_FALSE(aim.IsFadingOut());
  for (int k = 0; k < 3; ++k) EXPECT_EQ(aim.GetCorrection(k).w, 1.0f) << k;
  Frame(aim, kStep);
  EXPECT_EQ(Rotation(kThoracic).w, 1.0f) << "nothing is applied once faded";
}

TEST_F(PoseModifiers, SetUpsThatCannotChainLeaveThePoseAlone) {
  struct Case {
    int start, end, aimJoint;
  };
  const Case cases[] = {{-1, kThoracic, kAim}, {kLumbar, kThoracic, -1}, {kThoracic, kLumbar, kAim}, {1, 9, kAim}};
  for (const Case& c : cases) {
    AimModifier aim;
    aim.Init(&m_skeleton, kTurnSpeed, kLimit, c.start, c.end, c.aimJoint, 100, true);
    EXPECT_EQ(aim.GetChainLength(), 0) << c.start << " " << c.end << " " << c.aimJoint;
    aim.SetTargetPositionLocalSpace(CVector3(1.0f, -10.0f, 0.0f));
    Frame(aim);
    for (int joint = 0; joint < 5; ++joint) EXPECT_EQ(Rotation(joint).w, 1.0f);
  }
  AimModifier never;
  never.SetEnabled(true);
  Frame(never);
  EXPECT_EQ(Rotation(kThoracic).w, 1.0f);
}

TEST_F(PoseModifiers, TheRotationModifierTurnsItsJointAboutItsAxis) {
  RotationModifier jaw;
  jaw.Init(&m_skeleton, kThoracic, 75);
  jaw.SetAxis(0);
  const float half = std::sqrt(0.5f);
  Joint(kThoracic)[6] = half, Joint(kThoracic)[7] = half;  // a quarter turn about z already
  jaw.SetAngle(0.0f);
  jaw.ModifyPose(kFrame, m_pose.data());
  EXPECT_FLOAT_EQ(Joint(kThoracic)[6], half) << "a closed jaw leaves the joint as it is";
  EXPECT_FLOAT_EQ(Joint(kThoracic)[7], half);

  // The turn follows the joint's rotation: (z quarter) x (x half turn).
  jaw.SetAngle(3.14159265f);
  jaw.ModifyPose(kFrame, m_pose.data());
  const CQuaternion q = Rotation(kThoracic);
  EXPECT_NEAR(q.x, half, 1e-6f);
  EXPECT_NEAR(q.y, half, 1e-6f);
  EXPECT_NEAR(q.z, 0.0f, 1e-6f);
  EXPECT_NEAR(q.w, 0.0f, 1e-6f);

  RotationModifier missing;
  missing.Init(&m_skeleton, -1, 75);
  missing.SetAngle(1.0f);
  StillPose();
  missing.ModifyPose(kFrame, m_pose.data());
  for (int joint = 0; joint < 5; ++joint) EXPECT_EQ(Rotation(joint).w, 1.0f);
}

TEST(CreateQuaternion, TurnsAboutTheAxisByHalfAngles) {
  struct Case {
    COORD3 axis;
    float angle;
    float x, y, z, w;
  };
  const float half = std::sqrt(0.5f);
  const Case cases[] = {
      {{1, 0, 0}, 0.0f, 0, 0, 0, 1},
      {{0, 1, 0}, 1.5707964f, 0, half, 0, half},
      {{0, 0, 1}, -1.5707964f, 0, 0, -half, half},
  };
  for (const Case& c : cases) {
    const CQuaternion q = Dornal::Anim::Pose::CreateQuaternion(c.axis, c.angle);
    EXPECT_NEAR(q.x, c.x, 1e-6f);
    EXPECT_NEAR(q.y, c.y, 1e-6f);
    EXPECT_NEAR(q.z, c.z, 1e-6f);
    EXPECT_NEAR(q.w, c.w, 1e-6f);
  }
}

}  // namespace
