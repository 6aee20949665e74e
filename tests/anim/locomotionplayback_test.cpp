// The clip player of planned walks: the plain clip's root motion, the aiming variant's body, the
// blend between variants while the aim changes and from a snapshot at the start of a walk.
#include "anim/locomotionplayback_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/control/aimanimcontroller_local.h"
#include "anim/locomotionbank.h"
#include "anim/pose/posequat_local.h"
#include "anim/pose/staticpose.h"
#include "character/posebuffer.h"
#include "locoworld.h"

namespace {

// Row 2 of the bank (the run's single step) and its forward, left and right aiming variants.
constexpr unsigned kPlayStep = 0x6E0AB2BA;
constexpr unsigned kPlayForward = 0xBC8D5EB7;
constexpr unsigned kPlayLeft = 0xC4625605;
constexpr unsigned kPlayRight = 0xBC194D88;
// What each clip turns the aim joint by, so the pose says which clip wrote it.
constexpr float kPlayPlainTwist = 0.1f;
// The four twists lie at least 0.2 apart, far beyond the widest tolerance used below (0.01), so a
// pose can match only one clip.
constexpr float kPlayForwardTwist = 0.3f;
constexpr float kPlayLeftTwist = 0.6f;
constexpr float kPlayRightTwist = -0.4f;
constexpr int kPlayAimJoint = 6;  // JO_aim in the test skeleton

// Every clip made here lasts 0.5 s and moves 2 units along +Y; only the name, its checksum and the
// twist differ.
tools::LocomotionClipDesc PlayClip(const char* name, float twist) {
  tools::LocomotionClipDesc clip;
  clip.name = name;
  clip.animation = animworld::Crc(name);
  clip.duration = 0.5f;
  clip.to = CVector3(0.0f, 2.0f, 0.0f);
  clip.aimTwist = twist;
  return clip;
}

// Recovers the angle as twice atan2(z, w), which holds only for a turn purely about Z: a twist of
// 0.6 is stored as w = cos 0.3, z = sin 0.3 and reads back as 0.6. The const_cast only satisfies
// Record's signature; nothing is written.
float PlayTwistOf(const float* pose) {
  const float* record = Dornal::Anim::Pose::PoseQuat::Record(const_cast<float*>(pose), kPlayAimJoint);
  const CQuaternion q = Dornal::Anim::Pose::PoseQuat::Load(record);
  return 2.0f * std::atan2(q.z, q.w);
}

class LocomotionPlayWorld : public locoworld::LocoWorld {
 protected:
  void SetUp() override {
    LocoWorld::SetUp();
    // The numbers paired with the row keys follow the order of the clips, counting from 2, so a
    // clip added or moved here must keep both lists in step.
    Load({PlayClip("step", kPlayPlainTwist), PlayClip("aimfwd", kPlayForwardTwist), PlayClip("aimleft", kPlayLeftTwist),
          PlayClip("aimright", kPlayRightTwist)},
         {{kPlayStep, 2}, {kPlayForward, 3}, {kPlayLeft, 4}, {kPlayRight, 5}});
    // A fatal failure in SetUp skips the test body, so no test goes on to build a player from null
    // data.
    ASSERT_NE(Data(), nullptr);
    // Playing() looks its context up under the same null key and dereferences the result
    // unchecked.
    Sac().GetChoreographer().AddNullTask(nullptr, true);
  }
  // Made while the soldier's choreographer is current, so its tasks bind to the soldier's skeleton.
  std::unique_ptr<LocomotionPlayBack> Make() {
    const Dornal::Anim::Pose::Choreographer::Scope scope(&Sac().GetChoreographer());
    return std::make_unique<LocomotionPlayBack>(Data());
  }
  LocomotionData* Data() { return Bank().SearchForwardMotionPhaseAdjustData(LOCOMOTION::Run); }
  // The clip at t into the shared output pose; the twist of the aim joint it wrote.
  float Eval(LocomotionPlayBack& playback, float t, float weight = 0.0f) {
    // Each call overwrites the same output buffer, and leaves the root motion in m_root for the
    // test to read afterwards.
    float* pose = Dornal::Character::PoseBuffer::Output();
    playback.EvalAnimationAbs(Sac(), t, Sac().GetSkeleton(), pose, m_root, m_rotation, m_aim, weight, m_blendPose);
    return PlayTwistOf(pose);
  }
  const Dornal::Anim::Pose::Task* Playing() { return Sac().GetChoreographer().FindContext(nullptr)->m_task.get(); }

  AimAnimController m_aim;
  CVector3 m_root{0.0f, 0.0f, 0.0f};
  float m_rotation = 0.0f;
  // Stays empty unless a test fills it; Eval's default weight of 0 goes with that.
  LocomotionPlayBack::TaskPointer m_blendPose;
};

TEST_F(LocomotionPlayWorld, EachAimPlaysItsSlotsVariant) {
  const std::unique_ptr<LocomotionPlayBack> made = Make();
  LocomotionPlayBack& playback = *made;
  struct Case {
    LOCOMOTION::AIM_DIRECTION aim;
    int slot;
    float twist;
  };
  const Case cases[] = {
      {LOCOMOTION::AIM_DIRECTION_NONE, 0, kPlayPlainTwist},
      {LOCOMOTION::AIM_DIRECTION_FORWARD, 1, kPlayForwardTwist},
      {LOCOMOTION::AIM_DIRECTION_LEFT, 2, kPlayLeftTwist},
      {LOCOMOTION::AIM_DIRECTION_RIGHT, 3, kPlayRightTwist},
      {LOCOMOTION::AIM_DIRECTION_BACKWARD, 0, kPlayPlainTwist},
  };
  // One player serves all the cases, so each also shows that nothing of the previous variant
  // remains after a forced change.
  for (const Case& c : cases) {
    m_aim.ForceDesiredState(c.aim, true);
    EXPECT_NEAR(Eval(playback, 0.2f), c.twist, 1e-4f) << c.aim;
    EXPECT_EQ(Playing(), playback.GetSlotTask(c.slot).get()) << "the choreographer knows the clip playing";
  }
  // Forward-or-none maps to the plain slot 0, not to the forward variant's slot 1.
  EXPECT_EQ(LocomotionPlayBack::ConvertAimDirectionToSlot(LOCOMOTION::AIM_DIRECTION_FORWARD_OR_NONE), 0);
  EXPECT_EQ(LocomotionPlayBack::ConvertAimDirectionToSlot(LOCOMOTION::AIM_DIRECTION_BACKWARD), 0);
}

TEST_F(LocomotionPlayWorld, AnAimChangeBlendsFromTheOldVariantToTheNewOverAQuarterSecond) {
  const std::unique_ptr<LocomotionPlayBack> made = Make();
  LocomotionPlayBack& playback = *made;
  m_aim.ForceDesiredState(LOCOMOTION::AIM_DIRECTION_LEFT, true);
  // Setting the current aim back to forward after forcing left makes the two differ, which leaves
  // a blend at its very start.
  m_aim.SetCurrentAimDirection(LOCOMOTION::AIM_DIRECTION_FORWARD);
  EXPECT_NEAR(Eval(playback, 0.1f), kPlayForwardTwist, 1e-4f) << "ratio 1: still the forward variant";
  EXPECT_EQ(Playing(), playback.GetSlotTask(2).get()) << "the choreographer already has the left one";
  // Half of the 0.25 s blend: the ratio falls from 1 to 0.5, so the expected twist is 0.5 * (0.3 +
  // 0.6) = 0.45.
  m_aim.ProcessAimState(0.125f, nullptr);
  ASSERT_NEAR(m_aim.GetTransitionRatio(), 0.5f, 1e-6f);
  EXPECT_NEAR(Eval(playback, 0.2f), 0.5f * (kPlayForwardTwist + kPlayLeftTwist), 0.01f);
  // The ratio reaches 0 here. The current aim still reads forward, but that variant has no weight
  // left, so the pose is wholly the left one's 0.6.
  m_aim.ProcessAimState(0.125f, nullptr);
  ASSERT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD) << "not below 0 yet";
  EXPECT_NEAR(Eval(playback, 0.3f), kPlayLeftTwist, 1e-4f);
}

TEST_F(LocomotionPlayWorld, ABlendInPoseWeighsAgainstTheClip) {
  const std::unique_ptr<LocomotionPlayBack> made = Make();
  LocomotionPlayBack& playback = *made;
  // Make() dropped its own scope on returning, so this one keeps the soldier's choreographer
  // current while the static pose is created.
  const Dornal::Anim::Pose::Choreographer::Scope scope(&Sac().GetChoreographer());
  Dornal::Character::PoseBuffer snapshot;
  Sac().GetSkeleton()->GetStillPose(snapshot.Data(), nullptr);
  // The quaternion takes w first and half angles: 0.5 gives a twist of 1.0, which none of the
  // clips has.
  Dornal::Anim::Pose::PoseQuat::Store(Dornal::Anim::Pose::PoseQuat::Record(snapshot.Data(), kPlayAimJoint),
                                      CQuaternion(std::cos(0.5f), 0.0f, 0.0f, std::sin(0.5f)));
  m_blendPose = Dornal::Character::StaticPose::Create(Sac().GetSkeleton(), snapshot.Data());
  ASSERT_TRUE(m_blendPose);
  EXPECT_NEAR(Eval(playback, 0.1f, 1.0f), 1.0f, 1e-4f) << "weight 1: the snapshot";
  // The snapshot is still passed in; the weight alone takes it out of the result.
  EXPECT_NEAR(Eval(playback, 0.2f, 0.0f), kPlayPlainTwist, 1e-4f) << "weight 0: the clip";
  EXPECT_EQ(Playing(), playback.GetSlotTask(0).get());
}

TEST_F(LocomotionPlayWorld, TheRootComesFromThePlainClipClampedToItsDuration) {
  const std::unique_ptr<LocomotionPlayBack> made = Make();
  LocomotionPlayBack& playback = *made;
  struct Case {
    float t, y;
  };
  // The step covers 2 units in 0.5 s.
  for (const Case& c : {Case{0.25f, 1.0f}, Case{0.5f, 2.0f}, Case{3.0f, 2.0f}, Case{-1.0f, 0.0f}}) {
    m_aim.ForceDesiredState(LOCOMOTION::AIM_DIRECTION_LEFT, true);
    Eval(playback, c.t);
    // The table is in the clip's own units, so the skeleton's scale is applied to the expected
    // value. Times outside 0 to 0.5 s hold the nearest end: 3.0 gives 2 units, -1.0 gives 0.
    EXPECT_NEAR(m_root.y, c.y * Sac().GetSkeleton()->GetScale(), 1e-4f) << c.t;
    EXPECT_NEAR(m_root.x, 0.0f, 1e-5f);
  }
}

}  // namespace
