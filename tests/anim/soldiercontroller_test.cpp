// The soldier animation controller over a four-joint soldier skeleton: the planner's override,
// cuts below full detail, anchors that wait for the animation leading into the rig, the ragdoll
// flag, the levels of detail; and its controllers: the jaw's steps, the anchor's policies, the
// aim and head targets in character space.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/soldierai.h"
#include "anim/control/ragdollcontrolinfo.h"
#include "anim/control/ragdollcontrolinforesourcehandler.h"
#include "anim/pose/choreographerimpl_local.h"
#include "anim/pose/playbacktask.h"
#include "anim/pose/transition.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/taskfactory.h"
#include "animworld.h"
#include "character/posebuffer.h"
#include "character/state.h"
#include "constanttask.h"
#include "object/soldierobject.h"
#include "testing/resourcestream.h"
#include "writers/animstate.h"
#include "writers/resourcestream/ragdolltypes.h"

namespace {

using animworld::ConstantTask;
using animworld::Crc;
using Dornal::Anim::Control::RagdollControlInfo;
using Dornal::Anim::Pose::Choreographer;
using Dornal::Character::PoseBuffer;
using TaskPointer = Dornal::Resource::Pointer<Dornal::Anim::Pose::Task>;

constexpr float kTick = 1.0f / 60.0f;
// Index of "JO_anchor" in the name list of SetUp; PlaceAnchorJoint writes that joint's record, so
// the two must change together.
constexpr int kAnchorJoint = 3;

// The soldier the controller asks for its place.
class Owner : public animworld::Client {
 public:
  // The controller reads place and heading through these getters, so a test moves the soldier by
  // assigning the public members before the next Update.
  void GetPosition(CVector3& out) const override { out = m_position; }
  float GetOrientation() const override { return m_heading; }
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_heading = 0.0f;
};

// Counts the cycle ends that the controller passes on, which tells a forwarded call from a
// swallowed one.
class ControllerCycleEnds : public Dornal::Reflex::IReflexObserver {
 public:
  void OnPlaybackCycleEnd() override { ++m_ends; }
  int m_ends = 0;
};

class SoldierController : public animworld::World {
 protected:
  void SetUp() override {
    World::SetUp();
    std::vector<tools::SkeletonJointDesc> joints(4);
    // The level-of-detail test refers to these joints by index: JO_loarm_L (2) is the first to go,
    // JO_pelvis (1) the next, while the root and the anchor stay at all the levels tested there.
    const char* names[] = {"character_root", "JO_pelvis", "JO_loarm_L", "JO_anchor"};
    for (int i = 0; i < 4; ++i) {
      joints[size_t(i)].name = names[i];
      joints[size_t(i)].skin.GetSlot(0);
      // -1 marks the root; the other three hang directly from it.
      joints[size_t(i)].parent = i == 0 ? -1 : 0;
    }
    auto block = tools::LowCopy(tools::WriteSkeleton(joints));
    m_data = Dornal::Character::SkeletonData::Load(block.data(), int(block.size()));
    ASSERT_NE(m_data, nullptr);
    m_controller.Init(*m_data);
    // The bytes are held in a member, not a local, so they stay in place until TearDown has
    // unloaded the state.
    m_stateBlock = tools::WriteAnimationState({{{"walk", tools::StateAnimation(animworld::kWalk)}}, {}, {}});
    m_state = Dornal::Character::State::Load(m_stateBlock.data(), int32_t(m_stateBlock.size()), "a");
    ASSERT_TRUE(m_state);
  }
  void TearDown() override {
    // The fixture's own handle goes before UnloadAll, and the base world, which was set up first,
    // is taken down last.
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    World::TearDown();
  }
  Choreographer& Choreo() { return m_controller.GetChoreographer(); }
  // The null argument picks the full-body context. The result is dereferenced unchecked, so a task
  // must have been added before this is called.
  Dornal::Anim::Pose::Task* Body() { return Choreo().FindContext(nullptr)->m_task.get(); }
  // A full-body task of the test's own, as the choreographer plays it.
  void Play(ConstantTask* task) {
    // Goes straight to the choreographer, past the controller's AddTask, which would also release
    // a requested anchor. Tests keep the raw task pointer to flip its flags or read its counters,
    // so the task must still be held when they do.
    Choreo().AddNullTask(nullptr, false);
    Choreo().AddTask(TaskPointer(task));
  }
  // Position and heading are outputs: the controller writes them here and the owner is not moved.
  // Two updates in a row therefore both start from the owner's place, and root motion does not add
  // up unless a test moves the owner itself.
  void Update(float dt = kTick) { m_controller.Update(dt, m_position, m_heading); }

  Dornal::Character::SkeletonData* m_data = nullptr;
  std::vector<uint8_t> m_stateBlock;
  Dornal::Character::StateHandle m_state;
  // Declared before the controller that takes its address, so it is built first and destroyed
  // last.
  Owner m_owner;
  SoldierAnimationController m_controller{&m_owner};
  // The nines match no place that the tests expect, so an Update that writes nothing is noticed.
  CVector3 m_position{9.0f, 9.0f, 9.0f};
  float m_heading = 9.0f;
};

TEST_F(SoldierController, AnOverriddenSoldierGoesWhereThePlannerSaysAndEvaluatesNothing) {
  auto* walk = new ConstantTask(0.5f);
  Play(walk);
  CSoldierObject soldier(nullptr);
  SoldierAI ai;
  ai.Init(soldier, 1, 2);
  CMatrix at;
  // The object stands at height 3 while the planner asks for 99. The result takes x and y from the
  // planner and z from the object, so (1, 2, 3) can come from neither source alone.
  at.BuildTrans(CVector3(7.0f, 7.0f, 3.0f));
  soldier.SetTMLocalToWorld(at);
  m_controller.SetLocomotionOverride(true);
  m_controller.SetNpcPositionOrientation(&ai, CVector3(1.0f, 2.0f, 99.0f), 0.5f);
  EXPECT_EQ(m_controller.GetPlannerPosition().z, 3.0f) << "the soldier's own height";
  Update();
  EXPECT_EQ(m_position.x, 1.0f);
  EXPECT_EQ(m_position.y, 2.0f);
  EXPECT_EQ(m_position.z, 3.0f);
  EXPECT_EQ(m_heading, 0.5f);
  // The override skips the choreographer altogether; the first evaluation comes with the frame
  // after it is lifted, and the skipped frame is not made up for.
  EXPECT_EQ(walk->m_evaluations, 0);

  m_controller.SetLocomotionOverride(false);
  // The owner faces a quarter turn left, so the root's step of (0.5, 0) in character space becomes
  // (0, 0.5) in the world and the place is (10, 0.5, 1).
  m_owner.m_position = CVector3(10.0f, 0.0f, 1.0f);
  m_owner.m_heading = 1.5707964f;
  Update();
  EXPECT_EQ(walk->m_evaluations, 1);
  EXPECT_NEAR(m_position.x, 10.0f, 1e-3f) << "the root's 0.5 along x, turned a quarter left";
  EXPECT_NEAR(m_position.y, 0.5f, 1e-3f);
  EXPECT_EQ(m_position.z, 1.0f);
  EXPECT_NEAR(m_heading, 1.5707964f, 1e-6f);
}

TEST_F(SoldierController, BelowFullDetailABlendIsACut) {
  // The second pass starts with the cross fade of the first still in the context, so the cut has
  // to replace a running blend too.
  for (const auto lod : {CSkinnedRenderNode::SKIN_LOD_0, CSkinnedRenderNode::SKIN_LOD_2}) {
    m_controller.SetLodLevel(lod);
    m_controller.AddTask(Crc("a"), Crc("walk"), nullptr, 0.3f);
    // The same task is added twice, since a blend needs something to blend from. Both calls ask
    // for 0.3 seconds, and the level of detail decides whether that time is used.
    m_controller.AddTask(Crc("a"), Crc("walk"), nullptr, 0.3f);
    auto* blend = dynamic_cast<Dornal::Anim::Pose::CrossFadeTransition*>(Body());
    EXPECT_EQ(blend != nullptr, lod == CSkinnedRenderNode::SKIN_LOD_0) << lod;
    if (blend) {
      EXPECT_EQ(blend->GetDuration(), 0.3f);
    } else {
      EXPECT_NE(dynamic_cast<Dornal::Anim::Pose::PlaybackTask*>(Body()), nullptr) << lod;
    }
  }
}

TEST_F(SoldierController, LevelsOfDetailKeepTheirJoints) {
  // SKIN_LOD_0 comes last so that it has to undo the partition left by SKIN_LOD_4. SKIN_LOD_1
  // keeps all four joints but still runs through an active partition, unlike SKIN_LOD_0, which has
  // none.
  const struct {
    CSkinnedRenderNode::SKIN_LOD lod;
    std::vector<int> joints;  // empty: all, no partition
  } cases[] = {
      {CSkinnedRenderNode::SKIN_LOD_1, {0, 1, 2, 3}}, {CSkinnedRenderNode::SKIN_LOD_2, {0, 1, 3}},
      {CSkinnedRenderNode::SKIN_LOD_3, {0, 3}},       {CSkinnedRenderNode::SKIN_LOD_4, {0, 3}},
      {CSkinnedRenderNode::SKIN_LOD_0, {}},
  };
  Dornal::Character::Skeleton& skeleton = *m_controller.GetSkeleton();
  for (const auto& c : cases) {
    m_controller.SetLodLevel(c.lod);
    EXPECT_EQ(m_controller.GetLodLevel(), c.lod);
    const Dornal::Character::Skeleton::Partition* active = skeleton.GetActivePartition();
    if (c.joints.empty()) {
      EXPECT_EQ(active, nullptr);
      // Dropping the active pointer is not enough: the partition itself must be back in its
      // uninitialised state.
      EXPECT_FALSE(skeleton.GetLODPartition().Initialized());
      continue;
    }
    // Fatal, because the lines after it dereference the pointer.
    ASSERT_EQ(active, &skeleton.GetLODPartition());
    std::vector<int> kept;
    for (int joint : active->GetMask()) kept.push_back(joint);
    EXPECT_EQ(kept, c.joints) << c.lod;
    EXPECT_TRUE(active->IsBlended());
    EXPECT_EQ(active->GetId(), 1);
  }
  m_controller.SetLodLevel(CSkinnedRenderNode::SKIN_LOD_2);
  // A level without a joint list of its own is stored as the current level, but the partition
  // built for SKIN_LOD_2 stays active.
  m_controller.SetLodLevel(CSkinnedRenderNode::SKIN_LOD(7));
  EXPECT_EQ(m_controller.GetLodLevel(), 7);
  EXPECT_EQ(skeleton.GetActivePartition(), &skeleton.GetLODPartition()) << "kept as it was";
  EXPECT_FLOAT_EQ(SoldierAnimationController::GetSoldierSkeletonScale(), 1.092f);
}

TEST_F(SoldierController, AnAnchorWaitsForTheAnimationLeadingIntoTheRig) {
  auto* lead = new ConstantTask(0.5f);
  Play(lead);
  // The task still counts as busy here, so the request is noted and the first Update leaves the
  // root motion alone: x is 0.5 and the height stays 0.
  m_controller.RequestAnchor(CVector3(0.0f, 0.0f, 1.0f), 0.0f, AnchorController::kConstrainPositionAndHeading);
  Update();
  EXPECT_FLOAT_EQ(m_position.x, 0.5f) << "the root moves as the animation says while it plays";
  EXPECT_FLOAT_EQ(m_position.z, 0.0f);

  // With the lead finished, the next Update activates the anchor. The owner has not moved, so the
  // animation alone would again give x = 0.5, and the slide is measured from there: at most 4 /
  // 60, about 0.067.
  lead->m_busy = false;
  Update();
  EXPECT_FLOAT_EQ(m_position.z, 1.0f) << "the anchor's height at once";
  const float slid = std::hypot(m_position.x - 0.5f, m_position.y);
  EXPECT_GT(slid, 0.0f) << "sliding back";
  EXPECT_LE(slid, 4.0f * kTick);

  m_controller.AddTask(Crc("a"), Crc("walk"), nullptr, 0.0f);
  EXPECT_FALSE(m_controller.IsAnchorRequested()) << "a new task releases the anchor";
  m_controller.RequestAnchor(CVector3(0.0f, 0.0f, 1.0f), 0.0f, AnchorController::kConstrainPositionAndHeading);
  // Skips the wait for the running task, so the height is already the anchor's after a single
  // Update.
  m_controller.ActivateAnchor();
  Update();
  EXPECT_FLOAT_EQ(m_position.z, 1.0f) << "activated: at once, busy or not";
  m_controller.ResetRigIsRequested();
  EXPECT_FALSE(m_controller.IsAnchorRequested());
  EXPECT_FALSE(m_controller.IsAnchorActive());
}

// Without the level's ragdoll prototypes the controller keeps the owner's place: the death
// animation plays on and its root motion stays a motion.
TEST_F(SoldierController, TheRagdollFlagEndsWithTheObservedCycleOnly) {
  // SetUp of this fixture does not touch the ragdoll store, so the test brings it up itself and
  // shuts it down at its end. The handler is registered but has read nothing yet, which is the
  // state without prototypes.
  Velmora::ResourceManager::Initialize();
  RagdollControlInfo::InitClass();
  RagdollControlInfo::GetHandler()->RegisterTypes();
  Play(new ConstantTask(0.25f));
  m_owner.m_position = CVector3(5.0f, 5.0f, 5.0f);
  // The request is refused and the flag stays false, so the place is the owner's 5 plus the root's
  // 0.25.
  m_controller.SetRagdoll(CVector3(0.0f, 0.0f, 0.0f), nullptr, false, 0.0f, 0, 0.0f, nullptr);
  EXPECT_FALSE(m_controller.IsRagdoll());
  Update();
  EXPECT_FLOAT_EQ(m_position.x, 5.25f) << "no prototypes: the motion moves the owner, it is not the place";
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(tools::SoldierRagdollResources())));

  m_controller.SetRagdoll(CVector3(0.0f, 0.0f, 0.0f), nullptr, false, 0.0f, 0, 0.0f, nullptr);
  EXPECT_TRUE(m_controller.IsRagdoll());
  // Called directly, as if the animation had reported its end. The second argument of SetRagdoll
  // was null, so there is no one to tell and the flag must survive.
  m_controller.OnPlaybackCycleEnd();
  EXPECT_TRUE(m_controller.IsRagdoll()) << "no observer: nothing happens";

  ControllerCycleEnds observer;
  m_controller.SetRagdoll(CVector3(0.0f, 0.0f, 0.0f), &observer, false, 0.0f, 0, 0.0f, nullptr);
  EXPECT_EQ(m_controller.GetReflexObserver(), &observer);
  EXPECT_TRUE(Choreo().IsRagdoll());
  // With an observer set, one call does two things: it clears the ragdoll flag and passes the
  // event on once.
  m_controller.OnPlaybackCycleEnd();
  EXPECT_FALSE(m_controller.IsRagdoll());
  EXPECT_EQ(observer.m_ends, 1);

  // While the body is a ragdoll the place is what the choreographer reports, not the owner's.
  m_controller.SetRagdoll(CVector3(0.0f, 0.0f, 0.0f), nullptr, false, 0.0f, 0, 0.0f, nullptr);
  Play(new ConstantTask(0.25f));
  // The owner stands at 5 to tell the two sources apart: taken as a motion the root would give
  // 5.25, taken as the place it gives 0.25, with a height of 0.
  m_owner.m_position = CVector3(5.0f, 5.0f, 5.0f);
  Update();
  EXPECT_FLOAT_EQ(m_position.x, 0.25f);
  EXPECT_EQ(m_position.z, 0.0f);
  RagdollControlInfo::Shutdown();
}

TEST_F(SoldierController, TheJawStepsAQuarterAFrame) {
  Dornal::Anim::Control::LipSyncController& lips = *m_controller.GetLipSyncController();
  Dornal::Anim::Pose::RotationModifier& jaw = Choreo().GetImpl().m_jaw;
  EXPECT_TRUE(jaw.IsEnabled()) << "the jaw modifier is set up with the controller";
  // The request itself takes the first step, from 0 to 0.25, and the Update of that same frame
  // must not take another. The later calls to lips.Update() then step once each until the value
  // stops at the requested 1.
  m_controller.SetJawValue(1.0f);
  EXPECT_EQ(lips.GetCurrentJawValue(), 0.25f);
  m_controller.Update(kTick, m_position, m_heading);
  EXPECT_EQ(lips.GetCurrentJawValue(), 0.25f) << "one step in the frame of the request";
  std::vector<float> steps;
  for (int frame = 0; frame < 4; ++frame) {
    lips.Update();
    steps.push_back(lips.GetCurrentJawValue());
  }
  // Exact comparison works because quarters have no rounding error in binary.
  EXPECT_EQ(steps, (std::vector<float>{0.5f, 0.75f, 1.0f, 1.0f}));
  // That is -20 degrees in radians, the jaw's angle at value 1.
  EXPECT_FLOAT_EQ(jaw.GetAngle(), -0.34906587f) << "wide open";
  // Closing is limited to a quarter as well: from 1 the jaw goes to 0.75, not to 0.1. GetJawValue
  // returns the requested value, while the lip sync controller holds the current one.
  m_controller.SetJawValue(0.1f);
  EXPECT_FLOAT_EQ(lips.GetCurrentJawValue(), 0.75f);
  EXPECT_EQ(m_controller.GetJawValue(), 0.1f);

  SoldierAnimationController bare;
  bare.SetJawValue(1.0f);
  EXPECT_EQ(bare.GetJawValue(), 0.0f) << "no jaw before Init";
}

// The anchor joint's record in the output pose: where the animation puts it in the character.
void PlaceAnchorJoint(const CVector3& at, float heading = 0.0f) {
  // Writes into the shared output buffer directly, so an AnchorController can be tested without
  // evaluating an animation. An Update in between could overwrite the record.
  float* record = PoseBuffer::Output() + kAnchorJoint * PoseBuffer::kFloatsPerJoint;
  // After four ones come a quaternion about z, which takes half the heading, and then the
  // translation. Heading 0 gives (0, 0, 0, 1), no rotation.
  const float values[12] = {1, 1, 1, 1, 0, 0, std::sin(heading / 2), std::cos(heading / 2), at.x, at.y, at.z, 0};
  for (int i = 0; i < 12; ++i) record[i] = values[i];
}

TEST_F(SoldierController, APositionAnchorPullsBackAtMostFourUnitsASecond) {
  PlaceAnchorJoint(CVector3(1.0f, 0.0f, 0.0f));  // the animation walks the anchor joint away
  AnchorController anchor;
  // To bring the joint from (1, 0, 0) to (0, 0, 0.5) the character has to stand at (-1, 0, 0.5), a
  // way of sqrt(1.25) = 1.118. One frame allows 0.0667 of it, whose share in the plane is 0.0667 /
  // 1.118 = 0.0596. The height skips that limit.
  anchor.RequestAnchor(CVector3(0.0f, 0.0f, 0.5f), 0.0f, AnchorController::kConstrainPositionAndHeading);
  CVector3 position;
  float heading;
  anchor.DetermineConstrainedPositionAndOrientation(kTick, Choreo(), CVector3(0.0f, 0.0f, 0.0f), 0.0f, position,
                                                    heading);
  // The slide of 4 x dt runs towards the anchor in all three axes; x and y take their part of it.
  EXPECT_NEAR(std::hypot(position.x, position.y), 4.0f * kTick / std::sqrt(1.25f), 1e-5f);
  EXPECT_LT(position.x, 0.0f) << "back towards the anchor";
  EXPECT_FLOAT_EQ(position.z, 0.5f) << "the height at once";
  EXPECT_NEAR(heading, 0.0f, 1e-6f);

  // A whole second allows 4 units, more than the 1.118 needed, so the slide must stop at the goal
  // and not overshoot. It starts from the origin again, since the place is passed in and not
  // remembered.
  anchor.DetermineConstrainedPositionAndOrientation(1.0f, Choreo(), CVector3(0.0f, 0.0f, 0.0f), 0.0f, position,
                                                    heading);
  EXPECT_NEAR(position.x, -1.0f, 1e-5f) << "within reach: the anchor joint lands on the anchor";
  EXPECT_NEAR(position.y, 0.0f, 1e-5f);
}

TEST_F(SoldierController, AHeadingAnchorTurnsTheCharacterAndLeavesItsPlace) {
  // With the joint at the character's own origin, turning about it cannot shift the character. The
  // far anchor at 50 would show at once if its position were used.
  PlaceAnchorJoint(CVector3(0.0f, 0.0f, 0.0f));
  AnchorController anchor;
  anchor.RequestAnchor(CVector3(50.0f, 50.0f, 50.0f), 0.5f, AnchorController::kConstrainHeading);
  CVector3 position;
  float heading;
  anchor.DetermineConstrainedPositionAndOrientation(kTick, Choreo(), CVector3(2.0f, 3.0f, 0.0f), 0.2f, position,
                                                    heading);
  EXPECT_NEAR(heading, 0.5f, 1e-3f);
  EXPECT_NEAR(position.x, 2.0f, 1e-5f);
  EXPECT_NEAR(position.y, 3.0f, 1e-5f);
  EXPECT_NEAR(position.z, 0.0f, 1e-5f);

  AnchorController free;
  free.RequestAnchor(CVector3(50.0f, 50.0f, 50.0f), 0.5f, AnchorController::kConstrainNothing);
  // With nothing constrained, place and heading come through as passed in, hence the exact
  // comparisons, unlike the tolerances of the heading policy above.
  free.DetermineConstrainedPositionAndOrientation(kTick, Choreo(), CVector3(2.0f, 3.0f, 4.0f), 0.2f, position, heading);
  EXPECT_EQ(position.z, 4.0f);
  EXPECT_EQ(heading, 0.2f);
}

TEST_F(SoldierController, TargetsReachTheModifiersInCharacterSpaceOnlyWhileActive) {
  Dornal::Anim::Pose::ChoreographerImpl& impl = Choreo().GetImpl();
  // The owner stands at x = 1 with heading 0, so going to character space just subtracts 1 from x:
  // the aim target 3 becomes 2, and the look-at point (0, 4) becomes (-1, 4).
  m_owner.m_position = CVector3(1.0f, 0.0f, 0.0f);
  AimingControl& aiming = m_controller.GetAimingControl();
  aiming.SetTargetPosition(CVector3(3.0f, 0.0f, 0.0f));
  m_controller.SetLookAtPosition(CVector3(0.0f, 4.0f, 0.0f));
  Update();
  EXPECT_EQ(impl.m_aim.GetTargetPositionLocalSpace().x, 0.0f) << "inactive aiming passes nothing";
  EXPECT_EQ(impl.m_headTracking.GetTargetPositionLocalSpace().y, 0.0f);

  // The targets are not set again after this: both were kept while inactive and reach the
  // modifiers with the next Update. The choreographer's aiming flag is already on before it.
  aiming.SetActive(true);
  m_controller.EnableHeadTracking();
  EXPECT_TRUE(Choreo().IsAiming());
  EXPECT_TRUE(m_controller.IsHeadTrackingEnabled());
  Update();
  EXPECT_NEAR(impl.m_aim.GetTargetPositionLocalSpace().x, 2.0f, 1e-6f);
  EXPECT_NEAR(impl.m_headTracking.GetTargetPositionLocalSpace().x, -1.0f, 1e-6f);
  EXPECT_NEAR(impl.m_headTracking.GetTargetPositionLocalSpace().y, 4.0f, 1e-6f);
  EXPECT_TRUE(aiming.IsLocomotionReadyToFire());
  m_controller.DisableHeadTracking();
  EXPECT_FALSE(m_controller.IsHeadTrackingEnabled());
}

}  // namespace
