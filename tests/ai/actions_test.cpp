// The actions that animate a soldier: its death and ragdoll hand-over, rig animations, planned
// walking, the mounted gun's tracking, weapon steps and throws; and the soldier's talk partner.
#include <gtest/gtest.h>

#include <memory>

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/firecontroller_local.h"
#include "ai/icspoint.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "anim/control/ragdollcontrolinfo.h"
#include "anim/control/ragdollcontrolinforesourcehandler.h"
#include "anim/control/util.h"
#include "anim/locomotionbank.h"
#include "anim/pose/transition.h"
#include "anim/taskfactory.h"
#include "character/animation.h"
#include "character/animationbank.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "sound/dialoguetriggers.h"
#include "sound/soundaliasevent.h"
#include "testing/locomotionclips.h"
#include "testing/low_memory.h"
#include "testing/resourcestream.h"
#include "weapons/weapon.h"
#include "writers/animstate.h"
#include "writers/locomotionpackage.h"
#include "writers/resourcestream/ragdolltypes.h"
#include "writers/skeleton.h"

namespace {

using AI::RuntimeRig::IRigInstance;

// A target standing at a point.
class PointTarget : public TargetableFakeObject {
 public:
  explicit PointTarget(const CVector3& at) { Init(at, kTeamAxis); }
};

class SoldierActionTest : public ::testing::Test {
 protected:
  // Builds a soldier with a brain of its own, then the animation state and ragdoll types the
  // actions need. The state must be loaded before its sub-state can be registered, and the ragdoll
  // types registered before the stream that uses them is read.
  SoldierActionTest() {
    m_ai.Init(m_soldier, 1, 2);
    m_soldier.m_pAI = &m_ai;
    // Without an archetype the brain's set-up stops early; its actions aim through the weapons.
    m_ai.WeaponSystem()->Init(&m_ai);
    // Every pair the actions start plays one message sub-state.
    m_stateBlock = tools::WriteAnimationState({{{"any", tools::StateMessage()}}, {}, {}});
    m_state = Dornal::Character::State::Load(m_stateBlock.data(), int32_t(m_stateBlock.size()), "soldier");
    // 0x77 is the package of the rigs that play 0x1234 and 0x99 the one passed in its place;
    // 0xbad5a7e is left out on purpose, for the test of an animation that cannot play. All four
    // pairs share sub-state 0, so tests tell them apart by the recorded numbers.
    const std::pair<unsigned, unsigned> pairs[] = {{0x51, 0xcf2f2659}, {1, 2}, {0x77, 0x1234}, {0x99, 0x1234}};
    for (const auto& [state, substate] : pairs)
      Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(state, substate, m_state->GetSubstate(0));
    // The level's ragdoll prototypes, without which a dying body keeps its animation.
    Velmora::ResourceManager::Initialize();
    Dornal::Anim::Control::RagdollControlInfo::InitClass();
    Dornal::Anim::Control::RagdollControlInfo::GetHandler()->RegisterTypes();
    tools::ReadWholeStream(tools::WriteResourceStream(tools::SoldierRagdollResources()));
  }
  // The task factory goes first because the state's sub-state is registered with it; then the
  // handle is dropped, and only then are the loaded states unloaded. m_stateBlock outlives all of
  // this, as members are destroyed after the destructor body.
  ~SoldierActionTest() override {
    Dornal::Anim::Control::RagdollControlInfo::Shutdown();
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
  }
  SoldierAnimationController& Controller() { return m_soldier.GetAnimationController(); }
  // The soldier's full-body animation, as the choreographer plays it; null before any.
  const Dornal::Anim::Pose::Choreographer::Context* Body() {
    return m_soldier.GetChoreographer()->FindContext(nullptr);
  }
  const AnchorController& Anchor() { return Controller().GetAnchorController(); }
  float AnchorHeading() {
    float x, y, z;
    Anchor().GetAnchor().ToEulerXYZ(x, y, z);
    return z;
  }
  // As the action queue runs an action: the call, then the has-run mark.
  static int RunOnce(AIAction& action, AI::IAIObject& agent, float frames = 1.0f) {
    // The mark must follow the call: actions do their starting work in the run that finds it
    // unset, and a test that called Run alone could start them again each time.
    const int result = action.Run(frames, &agent);
    action.SetHasRun();
    return result;
  }

  std::vector<uint8_t> m_stateBlock;
  Dornal::Character::StateHandle m_state;
  CSoldierObject m_soldier{nullptr};
  SoldierAI m_ai;
};

// ---- Death ----

TEST_F(SoldierActionTest, DeathPlaysItsAnimationAtTheRigAndHandsTheBodyToTheRagdollOnce) {
  IRigInstance rig(AI::RuntimeRig::kRigTypeHitReaction, 0x51);
  rig.SetPosition(CVector3(1.0f, 2.0f, 0.0f));
  // The point (5, 6, 7) differs from the rig's (1, 2, 0), so the anchor check below shows which of
  // the two places the animation.
  DeathAction death(&rig, 0x51, 0xcf2f2659, CVector3(5.0f, 6.0f, 7.0f), true);

  EXPECT_EQ(RunOnce(death, m_ai), 1);
  ASSERT_NE(Body(), nullptr);
  EXPECT_EQ(Body()->m_state, 0x51u);
  EXPECT_EQ(Body()->m_substate, 0xcf2f2659u);
  EXPECT_EQ(Controller().GetReflexObserver(), &death);
  EXPECT_TRUE(Controller().IsAnchorRequested());
  EXPECT_EQ(Anchor().GetPolicy(), AnchorController::kConstrainNothing);
  EXPECT_EQ(Anchor().GetAnchor().m[3][1], 2.0f);
  EXPECT_FALSE(Controller().IsRagdoll());
  EXPECT_FALSE(m_soldier.GetChoreographer()->IsRagdoll());
  EXPECT_FALSE(m_soldier.IsRagdollEnabled());

  // The death animation's opcode lets the body go limp (at full detail); the action hands it over.
  m_soldier.EnableRagDoll();
  ASSERT_TRUE(m_soldier.IsRagdollEnabled());
  // This run finds the soldier's ragdoll enabled and passes it on to the controller and
  // choreographer; before it, the same checks were false.
  EXPECT_EQ(RunOnce(death, m_ai), 1);
  // A second enable would now find the brain below full detail and turn the ragdoll off.
  m_ai.SetAILOD(AI::IAIObject::AI_LOD_1);
  EXPECT_EQ(RunOnce(death, m_ai), 1);
  EXPECT_TRUE(m_soldier.IsRagdollEnabled()) << "the action enabled the ragdoll only once";
  EXPECT_TRUE(death.IsRagdollStarted());
  EXPECT_TRUE(Controller().IsRagdoll());
  EXPECT_TRUE(m_soldier.GetChoreographer()->IsRagdoll());
  EXPECT_EQ(Controller().GetReflexObserver(), &death);
  EXPECT_EQ(Body()->m_reflexObserver.Get(), &death) << "the ragdoll reports to the action, and no task followed";

  // The animation's cycle ends: so do the action and the ragdoll flag.
  Controller().OnPlaybackCycleEnd();
  // The controller tells its reflex observer, the action, that the cycle is over; that is what
  // makes the next run give 0.
  EXPECT_FALSE(Controller().IsRagdoll());
  EXPECT_EQ(RunOnce(death, m_ai), 0);
}

TEST_F(SoldierActionTest, OnlyAFullDetailDeathGetsARagdoll) {
  struct Case {
    AI::IAIObject::AI_LOD lodWhenTheBodyGoesLimp;
    bool diedAtFullDetail;
    bool ragdoll;
  };
  // A ragdoll needs both conditions. The second row fails when EnableRagDoll asks the brain, the
  // third inside the action, which was told at construction that the death was not at full detail.
  const Case cases[] = {
      {AI::IAIObject::AI_LOD_FULL, true, true},
      {AI::IAIObject::AI_LOD_1, true, false},
      {AI::IAIObject::AI_LOD_FULL, false, false},
  };
  for (const Case& c : cases) {
    // A fresh soldier and brain for each row, because an enabled ragdoll would carry over into the
    // next.
    CSoldierObject soldier(nullptr);
    SoldierAI ai;
    ai.Init(soldier, 1, 2);
    soldier.m_pAI = &ai;
    DeathAction death(nullptr, 1, 2, CVector3(0.0f, 0.0f, 0.0f), c.diedAtFullDetail);
    RunOnce(death, ai);
    ai.SetAILOD(c.lodWhenTheBodyGoesLimp);
    soldier.EnableRagDoll();
    RunOnce(death, ai);
    EXPECT_EQ(soldier.GetAnimationController().IsRagdoll(), c.ragdoll)
        << "lod " << c.lodWhenTheBodyGoesLimp << " full " << c.diedAtFullDetail;
    EXPECT_EQ(death.IsRagdollActive(soldier), c.ragdoll);
  }
  // Without a brain there is no level of detail to ask for, and the answer must be no rather than
  // a null access.
  CSoldierObject withoutBrain(nullptr);
  withoutBrain.EnableRagDoll();
  EXPECT_FALSE(withoutBrain.IsRagdollEnabled());
}

TEST_F(SoldierActionTest, AControllerForgetsADeathActionThatIsGone) {
  {
    // The action dies at the end of this block while the controller still has it as observer, so
    // the controller's reference has to clear itself.
    DeathAction death(nullptr, 1, 2, CVector3(0.0f, 0.0f, 0.0f), true);
    RunOnce(death, m_ai);
    EXPECT_EQ(Controller().GetReflexObserver(), &death);
  }
  EXPECT_EQ(Controller().GetReflexObserver(), nullptr);
  Controller().OnPlaybackCycleEnd();  // reaches nothing
}

// ---- Rig animations ----

TEST_F(SoldierActionTest, ARigAnimationAnchorsTheSoldierByTheRigsType) {
  struct Case {
    uint32_t type;
    AnchorController::ConstraintPolicy policy;
  };
  const Case cases[] = {
      {AI::RuntimeRig::kRigTypeCover, AnchorController::kConstrainPositionAndHeading},
      {AI::RuntimeRig::kRigTypeFixedFire, AnchorController::kConstrainPosition},
      {AI::RuntimeRig::kRigTypeHitReaction, AnchorController::kConstrainNothing},
      {AI::RuntimeRig::kRigTypeMelee, AnchorController::kConstrainPositionAndHeading},
  };
  for (const Case& c : cases) {
    IRigInstance rig(c.type, 0x77);
    CMatrix placement;
    placement.BuildRotZ(0.5f);
    placement.SetPos(CVector3(3.0f, 4.0f, 0.0f));
    rig.SetLocalToWorld(placement);
    CStationaryAction action;
    // A package of 0 means the rig's own, 0x77; a nonzero one, as 0x99 in the next test, replaces
    // it.
    action.SetAction(&m_ai, &rig, 0x1234, 0);
    EXPECT_EQ(action.VerifyAction(), 1);
    RunOnce(action, m_ai);
    ASSERT_NE(Body(), nullptr);
    EXPECT_EQ(Body()->m_state, 0x77u) << "the rig's own package";
    EXPECT_EQ(Body()->m_substate, 0x1234u);
    EXPECT_EQ(Anchor().GetPolicy(), c.policy) << std::hex << c.type;
    // The placement was turned 0.5 about z and moved to x = 3; both must reach the anchor whatever
    // the policy, even when it constrains nothing.
    EXPECT_NEAR(AnchorHeading(), 0.5f, 1e-3f);
    EXPECT_NEAR(Anchor().GetAnchor().m[3][0], 3.0f, 1e-6f);
  }
}

TEST_F(SoldierActionTest, ARigAnimationLastsItsCycleOrItsTime) {
  IRigInstance rig(AI::RuntimeRig::kRigTypeCover, 0x77);
  CStationaryAction untimed;
  untimed.SetAction(&m_ai, &rig, 0x1234, 0x99);
  LocomotionPersistantInfo& walk = Controller().GetLocomotionPersistantInfo();
  // Seeded with values that starting an animation must treat differently: the heading 1.5 is
  // replaced by the soldier's, the aim is cleared, and the core pose 7 stays.
  walk.SetInfo(1.5f, 7, LOCOMOTION::AIM_DIRECTION_LEFT);
  EXPECT_EQ(RunOnce(untimed, m_ai), 1);
  float heading;
  unsigned corePose;
  LOCOMOTION::AIM_DIRECTION aim;
  walk.GetInfo(heading, corePose, aim);
  EXPECT_EQ(heading, Controller().GetOrientation()) << "the soldier's heading";
  EXPECT_EQ(corePose, 7u) << "the core pose the last walk left";
  EXPECT_EQ(aim, LOCOMOTION::AIM_DIRECTION_NONE);
  ASSERT_NE(Body(), nullptr);
  EXPECT_EQ(Body()->m_state, 0x99u);
  const Dornal::Anim::Pose::Task* played = Body()->m_task.get();
  untimed.OnPlaybackCycleEnd();
  // A run after the cycle's end gives 0 without touching the body, since neither repeat nor time
  // is set.
  EXPECT_EQ(RunOnce(untimed, m_ai), 0);
  EXPECT_EQ(Body()->m_task.get(), played) << "not started again";

  CStationaryAction repeating;
  repeating.SetAction(&m_ai, &rig, 0x1234, 0x99);
  repeating.SetRepeat(true);
  RunOnce(repeating, m_ai);
  played = Body()->m_task.get();
  // The end of a cycle does not finish a repeating action; its next run adds a new task instead.
  repeating.OnPlaybackCycleEnd();
  EXPECT_EQ(RunOnce(repeating, m_ai), 1);
  EXPECT_NE(Body()->m_task.get(), played) << "a repeating animation starts again";

  CStationaryAction timed;
  timed.SetAction(&m_ai, &rig, 0x1234, 0x99);
  // 2 frames: the first run leaves 0.5, the second takes it below zero and ends the action.
  timed.SetTimed(2.0f);
  EXPECT_EQ(RunOnce(timed, m_ai, 1.5f), 1);
  EXPECT_EQ(RunOnce(timed, m_ai, 1.5f), 0);
}

TEST_F(SoldierActionTest, ARigAnimationThatThePackageCannotPlayEndsAtOnceInsteadOfHoldingTheSoldier) {
  struct Case {
    const char* name;
    bool repeat;
    float timedFrames;  // 0: untimed
  };
  // Repeat and the 600 frames would each keep an action going for long, so a failed start has to
  // win over both.
  const Case cases[] = {{"untimed", false, 0.0f}, {"repeating", true, 0.0f}, {"timed and repeating", true, 600.0f}};
  IRigInstance rig(AI::RuntimeRig::kRigTypeCover, 0x77);
  rig.SetPosition(CVector3(3.0f, 4.0f, 0.0f));
  for (const Case& c : cases) {
    // The soldier plays something the package does have; the missing state must not replace it.
    ASSERT_TRUE(Controller().AddTask(0x77, 0x1234, nullptr, 0.0f));
    const Dornal::Anim::Pose::Task* before = Body()->m_task.get();
    // Clears any request left by the task above or an earlier row, so the last check of the loop
    // sees this action alone.
    Controller().ResetRigIsRequested();
    AIActionList queue;
    auto* action = new CStationaryAction;
    action->SetAction(&m_ai, &rig, 0xbad5a7e, 0);  // no such state in the package 0x77
    action->SetRepeat(c.repeat);
    if (c.timedFrames > 0.0f) action->SetTimed(c.timedFrames);
    queue.AddAction(action);
    // The queue deletes the action in this call; the pointer must not be used afterwards.
    queue.RunAction(1.0f, &m_ai);
    EXPECT_TRUE(queue.IsEmpty()) << c.name << ": the action ended in its first frame";
    EXPECT_EQ(Body()->m_task.get(), before) << c.name;
    EXPECT_FALSE(Controller().IsAnchorRequested()) << c.name << ": not anchored at a rig it cannot play at";
  }
  // Queued for a busy check only, it is not busy once it has found it cannot play.
  CStationaryAction repeating;
  repeating.SetAction(&m_ai, &rig, 0xbad5a7e, 0);
  repeating.SetRepeat(true);
  // The failed start outweighs repeat here too, and it is remembered, so the last run below gives
  // 0 as well.
  EXPECT_EQ(RunOnce(repeating, m_ai), 0);
  EXPECT_EQ(repeating.IsBusy(), 0);
  EXPECT_EQ(RunOnce(repeating, m_ai), 0) << "no second attempt";
}

TEST_F(SoldierActionTest, ARigAnimationAimsWhileTheAnimationAllowsAndFollowsTheSoldiersHead) {
  IRigInstance rig(AI::RuntimeRig::kRigTypeCover, 0x77);
  PointTarget target(CVector3(10.0f, 0.0f, 1.0f));
  AimingControl& aiming = Controller().GetAimingControl();

  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);  // aimed at through the fire controller
  CStationaryAction action;
  action.SetAction(&m_ai, &rig, 0x1234, 0);
  action.SetAimTarget(&target);
  RunOnce(action, m_ai);
  // Having a target is not enough: aiming also waits for m_stationaryAim, which is still 0.
  EXPECT_FALSE(aiming.IsActive()) << "the animation does not allow aiming yet";

  m_soldier.m_stationaryAim = 1;
  RunOnce(action, m_ai);
  EXPECT_TRUE(aiming.IsActive());
  EXPECT_TRUE(m_soldier.GetChoreographer()->IsAiming());
  EXPECT_NEAR(aiming.GetTargetPosition().x, 10.0f, 1e-5f);

  // Withdrawing the permission does not stop aiming that has begun; taking the target away does,
  // in the next step.
  m_soldier.m_stationaryAim = 0;
  RunOnce(action, m_ai);
  EXPECT_TRUE(aiming.IsActive()) << "left as it is";

  action.SetAimTarget(nullptr);
  RunOnce(action, m_ai);
  EXPECT_FALSE(aiming.IsActive());

  // A head-tracking request reaches the soldier, and the controller follows the soldier's head.
  m_soldier.m_lookAt = CVector3(0.0f, 5.0f, 0.0f);
  // Each request is followed by a run before it is checked, and turning it off has to clear both
  // flags, the soldier's and the controller's.
  action.RequestHeadTracking(true);
  RunOnce(action, m_ai);
  EXPECT_TRUE(m_soldier.IsHeadTracking());
  EXPECT_TRUE(Controller().IsHeadTrackingEnabled());
  EXPECT_EQ(Controller().GetLookAtPosition().y, 5.0f) << "no avatar: the last look-at position";
  action.RequestHeadTracking(false);
  RunOnce(action, m_ai);
  EXPECT_FALSE(m_soldier.IsHeadTracking());
  EXPECT_FALSE(Controller().IsHeadTrackingEnabled());
}

// ---- Planned walking ----

class FakePlanner : public MotionPlanning {
 public:
  // Calls the base Init so that the agent is kept for GetAI, and counts calls because the walk
  // must set its planner up once, not on every run.
  void Init(AI::IAIObject* ai, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
            const EndWayPoint& end, SoldierAnimationController& controller) override {
    MotionPlanning::Init(ai, start, middles, end, controller);
    ++m_inits;
    m_middles = int(middles.size());
  }
  bool Execute(float dt, SoldierAnimationController& controller) override {
    m_lastDt = dt;
    // Sampled inside the call, since the override has to be on while the planner moves the soldier
    // and not just afterwards.
    m_overrideWhileMoving = controller.IsLocomotionOverride();
    // True means done. With m_finishAfter at 2 the first call goes on and the second finishes.
    return ++m_executes >= m_finishAfter;
  }
  void SetHaveATarget(bool on) override { m_hasTarget = on; }
  void SetTargetLocation(const CVector3& target) override { m_target = target; }
  AI::IAIObject* GetAI() const { return m_pAI; }

  int m_inits = 0, m_middles = 0, m_executes = 0, m_finishAfter = 2;
  float m_lastDt = 0.0f;
  bool m_overrideWhileMoving = false, m_hasTarget = false;
  CVector3 m_target{0.0f, 0.0f, 0.0f};
};

class PlannedWalk : public CLocomotionAction {
 public:
  using CLocomotionAction::CLocomotionAction;
  // Puts the test's planner where Init would choose one, so the test that uses it does not call
  // Init.
  void UsePlanner(MotionPlanning* planner) { m_pSolver = planner; }
};

TEST_F(SoldierActionTest, AWalkHoldsTheLocomotionOverrideWhileItsPlannerMovesTheSoldier) {
  EndWayPoint end(CVector3(0.0f, 10.0f, 0.0f));
  // A negative heading is wrapped by a full turn: -1 becomes about 5.283.
  end.SetOrientationAndCorePose(-1.0f, 51);
  EXPECT_NEAR(end.GetOrientation(), 6.2831855f - 1.0f, 1e-5f);
  PlannedWalk walk(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), end, true);
  walk.AddMiddleWayPoint(MiddleWayPoint(CVector3(0.0f, 5.0f, 0.0f)));
  auto* planner = new FakePlanner;
  walk.UsePlanner(planner);
  PointTarget target(CVector3(3.0f, 3.0f, 3.0f));
  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);
  walk.SetAimTarget(&target);

  EXPECT_EQ(RunOnce(walk, m_ai, 2.0f), 1);
  EXPECT_EQ(planner->m_inits, 1);
  EXPECT_EQ(planner->GetAI(), &m_ai);
  EXPECT_EQ(planner->m_middles, 1);
  EXPECT_TRUE(planner->m_overrideWhileMoving);
  EXPECT_TRUE(planner->m_hasTarget);
  EXPECT_NEAR(planner->m_target.z, 3.0f, 1e-5f);
  // Frames become seconds: 2 x 0.016683351 is about 0.0334.
  EXPECT_NEAR(planner->m_lastDt, 2.0f * 0.016683351f, 1e-7f);

  walk.SetAimTarget(nullptr);
  // The second Execute reaches m_finishAfter, so the walk ends. Dropping the target before it also
  // has to reach the planner.
  EXPECT_EQ(RunOnce(walk, m_ai), 0) << "the planner is done";
  EXPECT_EQ(planner->m_inits, 1);
  EXPECT_FALSE(planner->m_hasTarget);
  EXPECT_EQ(m_soldier.GetChoreographer()->GetCurrentCorePose(), 51u) << "the end's core pose";
  EXPECT_TRUE(Controller().IsLocomotionOverride());
  // The override outlives the walk and is given up by this task. The second one then starts over
  // an ordinary animation; though it asks for a 0.3 blend, no Transition is made.
  Controller().AddTask(1, 2, nullptr, 0.3f);
  EXPECT_FALSE(Controller().IsLocomotionOverride()) << "the next animation takes over";
  Controller().AddTask(1, 2, nullptr, 0.3f);
  ASSERT_NE(Body(), nullptr);
  EXPECT_EQ(dynamic_cast<Dornal::Anim::Pose::Transition*>(Body()->m_task.get()), nullptr) << "cut below full detail";
}

TEST_F(SoldierActionTest, AWalkWithoutAPlannerEndsAtOnceAndLeavesTheOverrideOff) {
  // Not initialised: no planner was chosen.
  CLocomotionAction walk(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(0.0f, 1.0f, 0.0f)), true);
  // Run must end the walk without leaving the override on, since without a planner nothing would
  // ever move the soldier on.
  EXPECT_EQ(RunOnce(walk, m_ai), 0);
  EXPECT_FALSE(Controller().IsLocomotionOverride());
}

TEST_F(SoldierActionTest, AWalkAtLowDetailTakesTheSoldierToItsEndAndHandsOverToTheNextAnimation) {
  // The soldier's skeleton and the written locomotion package, measured when the controller binds.
  std::vector<tools::SkeletonJointDesc> joints(2);
  joints[0].name = "character_root";
  joints[0].skin.GetSlot(0);
  joints[1].name = "JO_pelvis";
  joints[1].skin.GetSlot(0);
  joints[1].parent = 0;
  auto skeleton = tools::LowCopy(tools::WriteSkeleton(joints));
  auto* data = Dornal::Character::SkeletonData::Load(skeleton.data(), int(skeleton.size()));
  ASSERT_NE(data, nullptr);
  const tools::LocomotionPackage package = tools::WriteLocomotionPackage(tools::StandardLocomotionClips());
  auto bank = tools::LowCopy(package.bank);
  Dornal::Character::AnimationBank::g_pBank =
      Dornal::Character::AnimationBank::Load(bank.data(), uint32_t(bank.size()));
  Dornal::Character::StateHandle locomotion =
      Dornal::Character::State::Load(package.state.data(), int32_t(package.state.size()), "Locomotion");
  ASSERT_TRUE(locomotion);
  // Drops a bank that an earlier test may have left, so that Init below measures the package just
  // loaded.
  LocomotionBank::Shutdown();
  Controller().Init(*data);
  // A speed of 0 would leave the walk stuck until the frame cap, so the test stops here instead.
  ASSERT_GT(LocomotionBank::GetInstance().GetMotionSpeed(LOCOMOTION::Run), 0.0f);

  EndWayPoint end(CVector3(-2.0f, 3.0f, 0.0f));
  end.SetOrientationAndCorePose(0.5f, 722);
  // The last argument is the level of detail: false walks at low detail, true at full detail.
  CLocomotionAction walk(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), end, false);
  walk.AddMiddleWayPoint(MiddleWayPoint(CVector3(0.0f, 3.0f, 0.0f)));
  walk.Init();
  int frames = 0;
  // The cap of 600, about eight times the expected length, ends a walk that never arrives and
  // makes the frame check fail.
  while (RunOnce(walk, m_ai) != 0 && frames < 600) {
    EXPECT_TRUE(Controller().IsLocomotionOverride());
    m_soldier.UpdateAnimation(1.0f);
    ++frames;
  }
  // One more update after the walk has ended lets what its last run set reach the soldier before
  // the checks.
  m_soldier.UpdateAnimation(1.0f);
  // 5 units at the run speed of 4 a second: about 75 frames, and the turn to the end heading.
  EXPECT_GT(frames, 70);
  EXPECT_LT(frames, 90);
  CVector3 at;
  m_soldier.GetPosition(at);
  EXPECT_NEAR(at.x, -2.0f, 1e-4f);
  EXPECT_NEAR(at.y, 3.0f, 1e-4f);
  EXPECT_NEAR(m_soldier.GetOrientation(), 0.5f, 1e-6f);
  EXPECT_EQ(m_soldier.GetChoreographer()->GetCurrentCorePose(), 722u);
  EXPECT_TRUE(Controller().IsLocomotionOverride()) << "held until the next animation";
  Controller().AddTask(1, 2, nullptr, 0.3f);
  EXPECT_FALSE(Controller().IsLocomotionOverride());
  // The fixture does not shut these two down, so the test must do it itself.
  LocomotionBank::Shutdown();
  Dornal::Character::Animation::Shutdown();
}

TEST_F(SoldierActionTest, AWalkAtFullDetailEndsAtItsGoalWhileItsAimStaysOnATarget) {
  // The soldier's skeleton (with the aim chain) and the written locomotion package with a clip for
  // every row of the bank's table, measured when the controller binds.
  std::vector<tools::SkeletonJointDesc> joints;
  for (const char* name :
       {"character_root", "JO_pelvis", "JO_ball_L", "JO_ball_R", "JO_lumbar1", "JO_thoracic", "JO_aim"}) {
    tools::SkeletonJointDesc joint;
    joint.name = name;
    joint.skin.GetSlot(0);
    // Each joint hangs from the one before it, so the list is a single chain from character_root
    // (-1, no parent) to JO_aim.
    joint.parent = joints.empty() ? -1 : int(joints.size()) - 1;
    joints.push_back(joint);
  }
  auto skeleton = tools::LowCopy(tools::WriteSkeleton(joints));
  auto* data = Dornal::Character::SkeletonData::Load(skeleton.data(), int(skeleton.size()));
  ASSERT_NE(data, nullptr);
  const tools::LocomotionTableClips table = tools::TableLocomotionClips();
  std::vector<tools::LocomotionClipDesc> clips = tools::StandardLocomotionClips();
  clips.insert(clips.end(), table.clips.begin(), table.clips.end());
  const tools::LocomotionPackage package = tools::WriteLocomotionPackage(clips);
  auto bank = tools::LowCopy(package.bank);
  Dornal::Character::AnimationBank::g_pBank =
      Dornal::Character::AnimationBank::Load(bank.data(), uint32_t(bank.size()));
  Dornal::Character::StateHandle locomotion =
      Dornal::Character::State::Load(package.state.data(), int32_t(package.state.size()), "Locomotion");
  ASSERT_TRUE(locomotion);
  // Makes each table clip playable as a task under the bank's package and its row's id.
  for (const auto& [id, index] : table.registered)
    Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(LocomotionBank::GetPackageCRC(), id,
                                                                 locomotion->GetSubstate(unsigned(index)));
  LocomotionBank::Shutdown();
  Controller().Init(*data);
  Controller().AddTask(1, 2, nullptr, 0.0f);
  ASSERT_EQ(LocomotionBank::GetInstance().GetCount(), 56);

  // Up +Y, then left along -X, stopping alert and facing along the last leg; the target stands
  // ahead of the first leg.
  EndWayPoint end(CVector3(-6.0f, 6.0f, 0.0f));
  // Headings start at +Y and grow towards -X, so a quarter turn faces along the last leg.
  end.SetOrientationAndCorePose(1.5707964f, 51);
  CLocomotionAction walk(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), end, true);
  walk.AddMiddleWayPoint(MiddleWayPoint(CVector3(0.0f, 6.0f, 0.0f)));
  walk.Init();
  PointTarget target(CVector3(-3.0f, 30.0f, 1.0f));
  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);
  walk.SetAimTarget(&target);
  int frames = 0, aimed = 0;
  while (RunOnce(walk, m_ai) != 0 && frames < 1200) {
    EXPECT_TRUE(Controller().IsLocomotionOverride());
    aimed += Controller().GetAimingControl().IsLocomotionReadyToFire();
    m_soldier.UpdateAnimation(1.0f);
    ++frames;
  }
  m_soldier.UpdateAnimation(1.0f);
  // 12 units at the run speed of 4 a second: about 180 frames, a little more for the stop.
  EXPECT_GT(frames, 150);
  EXPECT_LT(frames, 300);
  EXPECT_GT(aimed, frames / 2) << "ready to fire on the target for much of the walk: " << aimed << " of " << frames;
  CVector3 at;
  m_soldier.GetPosition(at);
  EXPECT_NEAR(at.x, -6.0f, 0.05f);
  EXPECT_NEAR(at.y, 6.0f, 0.05f);
  float turn = 0.0f;
  // Compared as a signed turn, so that headings on either side of a full circle still count as
  // close.
  UTIL::GetDirectedChangeInOrientationRadians(1.5707964f, m_soldier.GetOrientation(), &turn);
  EXPECT_NEAR(turn, 0.0f, 0.02f);
  EXPECT_EQ(m_soldier.GetChoreographer()->GetCurrentCorePose(), 51u);
  LocomotionBank::Shutdown();
  Dornal::Character::Animation::Shutdown();
}

// ---- Mounted gun ----

TEST_F(SoldierActionTest, TheMountedGunTurnsTowardsItsTargetWithinItsLimits) {
  struct Case {
    float rigHeading;
    CVector3 target;
    float x, y;
  };
  // Sine and cosine of 30 degrees. The level line lies at a height of 0.3, which is why targets
  // straight ahead carry that z.
  const float up30 = 0.5f;
  const float along30 = 0.8660254f;
  // x is the turn and y the pitch, both held within 0.98 either way. 30 degrees gives 0.5 aside
  // but 0.75 up, so the pitch reaches its limit sooner. In the last row the rig faces -X, so a
  // target on +Y lies 90 degrees to its right and ends at the same limit as the fourth row.
  const Case cases[] = {
      {0.0f, CVector3(0.0f, 10.0f, 0.3f), 0.0f, 0.0f},            // straight ahead
      {0.0f, CVector3(0.0f, along30, 0.3f + up30), 0.0f, 0.75f},  // 30 degrees up
      {0.0f, CVector3(0.5f, along30, 0.3f), 0.5f, 0.0f},          // 30 degrees aside
      {0.0f, CVector3(10.0f, 0.0f, 0.3f), 0.98f, 0.0f},           // past the yaw limit
      {0.0f, CVector3(-10.0f, 0.0f, 0.3f), -0.98f, 0.0f},         // past it on the other side
      {0.0f, CVector3(0.0f, 1.0f, -9.7f), 0.0f, -0.98f},          // past the pitch limit
      {1.5707964f, CVector3(0.0f, 10.0f, 0.3f), 0.98f, 0.0f},     // the rig's heading counts
  };
  for (const Case& c : cases) {
    IRigInstance rig(0, 0);
    CMatrix placement;
    placement.BuildRotZ(c.rigHeading);
    rig.SetLocalToWorld(placement);
    PointTarget target(c.target);
    m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);
    m_ai.WeaponSystem()->Update(1.0f);  // a new frame: the aim is worked out afresh
    CMMGTrackingAction tracking(&rig, &target);
    // Switched on first so that the check shows the tracking run turning normal aiming off.
    Controller().GetAimingControl().SetActive(true);
    EXPECT_EQ(RunOnce(tracking, m_ai), 1);
    EXPECT_FALSE(Controller().GetAimingControl().IsActive());
    const auto& state = m_soldier.GetChoreographer()->GetCharacterState();
    EXPECT_NEAR(state.GetMMGBlendParamX(), c.x, 2e-3f) << c.target.x << " " << c.target.y << " " << c.target.z;
    EXPECT_NEAR(state.GetMMGBlendParamY(), c.y, 2e-3f) << c.target.x << " " << c.target.y << " " << c.target.z;
  }
  // Without a target the gun stays as it is.
  IRigInstance rig(0, 0);
  CMMGTrackingAction idle(&rig, nullptr);
  m_soldier.GetChoreographer()->GetCharacterState().SetMMGBlendParamX(0.25f);
  EXPECT_EQ(RunOnce(idle, m_ai), 1);
  EXPECT_EQ(m_soldier.GetChoreographer()->GetCharacterState().GetMMGBlendParamX(), 0.25f);
}

// ---- Weapons ----

class SoldierWeaponTest : public SoldierActionTest {
 protected:
  // The weapons are the test's, not the soldier's to give back.
  ~SoldierWeaponTest() override {
    // This body runs before m_weapons frees the weapons and before the base destroys the soldier;
    // without it the soldier would go with slots that point at freed weapons.
    for (CWeapon*& weapon : m_soldier.m_weaponSlots) weapon = nullptr;
  }
  // Puts a weapon straight into a slot of the soldier, without the factory. A second call for the
  // same slot frees the first weapon, so earlier references to it end there. It starts with 40
  // rounds and a clip size of 8.
  CWeapon& Weapon(int slot, int32_t projectile, uint32_t kind) {
    m_properties[slot].m_projectile = projectile;
    m_properties[slot].m_kindCrc = kind;
    m_properties[slot].m_clipSize = 8;
    m_properties[slot].m_maxAmmo = 40;
    CWeapon::InitStruct init;
    init.properties = &m_properties[slot];
    init.ammo = 40;
    m_weapons[slot] = std::make_unique<CWeapon>(init);
    m_soldier.m_weaponSlots[slot] = m_weapons[slot].get();
    return *m_weapons[slot];
  }

  // Declared before the weapons, which point into it, so that it is destroyed after them.
  WeaponProperties m_properties[3];
  std::unique_ptr<CWeapon> m_weapons[3];
};

TEST_F(SoldierWeaponTest, WeaponStepsActOnTheirFirstRunOnly) {
  m_soldier.HideThrowWeapon(true);
  CWeaponAction show(CWeaponAction::kShowThrowWeapon);
  EXPECT_EQ(RunOnce(show, m_ai), 0);
  EXPECT_FALSE(m_soldier.IsThrowWeaponHidden());
  m_soldier.HideThrowWeapon(true);
  // The same action again: the has-run mark from the first run makes it do nothing, so the weapon
  // hidden just before stays hidden.
  EXPECT_EQ(RunOnce(show, m_ai), 0);
  EXPECT_TRUE(m_soldier.IsThrowWeaponHidden());

  CWeapon& rifle = Weapon(0, 1, 0);
  rifle.m_roundsInClip = 1;
  CWeaponAction refill(CWeaponAction::kRefillPrimary);
  RunOnce(refill, m_ai);
  // From 1 round to a full clip of 8 in one step, without passing through a reload.
  EXPECT_EQ(rifle.m_roundsInClip, 8);
  EXPECT_FALSE(rifle.IsReloading());
}

TEST_F(SoldierWeaponTest, AThrowIsAsFastAsItsTargetIsFarUpToALimit) {
  struct Case {
    int32_t projectile;
    bool target;
    float distance;
    float speedFactor;
  };
  // The factor is 0.35 times the root of the distance, at most 2. It stays 1 without a target and
  // for a weapon whose m_projectile is 1, even at the distance that gives 1.4 to a throw.
  const Case cases[] = {
      {0, true, 16.0f, 1.4f},                            // 0.35 x 4
      {0, true, 25.0f, 1.75f},                           // 0.35 x 5
      {0, true, 32.7f, 2.0f},                            // (2 / 0.35)^2 is about 32.65: the limit
      {0, true, 100.0f, 2.0f}, {0, false, 16.0f, 1.0f},  // nothing to throw at
      {1, true, 16.0f, 1.0f},                            // a gun fires bullets
  };
  for (const Case& c : cases) {
    CWeapon& weapon = Weapon(1, c.projectile, CWeapon::kKindGrenade);
    PointTarget target(CVector3(0.0f, c.distance, 0.0f));
    // The target is local to the loop, so each one is gone before the next row; the check after
    // the loop relies on that.
    m_ai.Targeting()->SetCurrentTarget(c.target ? &target : nullptr, 0.0f, true);
    FireController fire;
    fire.Init(&m_ai);
    fire.StartFiring(1, 1, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
    EXPECT_TRUE(fire.IsFiring());
    EXPECT_NEAR(weapon.m_speedFactor, c.speedFactor, 1e-5f) << c.distance << " " << c.projectile;
    EXPECT_EQ(weapon.m_shootMode, WEAPON_SHOOT_LOOP);
  }
  EXPECT_EQ(m_ai.Targeting()->GetLastComputedTarget(), nullptr) << "a target that is gone is forgotten";
}

TEST_F(SoldierWeaponTest, StoppingAGrenadeThrowHidesTheThrowWeaponAgain) {
  // Both weapons have projectile 0 and are fired alike; only the kind decides whether the throw
  // weapon is hidden on stopping.
  for (const uint32_t kind : {CWeapon::kKindGrenade, 0u}) {
    CWeapon& weapon = Weapon(1, 0, kind);
    m_soldier.HideThrowWeapon(false);
    FireController fire;
    fire.Init(&m_ai);
    fire.StartFiring(3, 1, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
    fire.StopFiring();
    EXPECT_FALSE(fire.IsFiring());
    EXPECT_EQ(fire.GetBulletsToFire(), 0);
    EXPECT_EQ(weapon.m_shootMode, WEAPON_SHOOT_IDLE);
    EXPECT_EQ(m_soldier.IsThrowWeaponHidden(), kind == CWeapon::kKindGrenade) << std::hex << kind;
  }
  FireController empty;
  empty.Init(&m_ai);
  // Slot 2 is empty, so starting and stopping both have to cope with a missing weapon.
  empty.StartFiring(1, 2, AI::Weapon::FIRE_DIRECTION_BASE_TARGET);  // no mounted gun
  empty.StopFiring();
  EXPECT_FALSE(empty.IsFiring());
}

// ---- Talking ----

// The first avatar, heard by dialogue lines: a node whose target stands at a point the test moves.
class ListeningAvatar : public SceneNode {
 public:
  class Target : public TargetableFakeObject {
   public:
    // Both queries give m_at, so the test need not know which of them the soldier asks.
    CVector3 GetVisualAimLocation(const AI::IAIObject* /*viewer*/) const override { return m_at; }
    void GetGroundLocation(CVector3& out) const override { out = m_at; }
    CVector3 m_at{0.0f, 0.0f, 0.0f};
  };
  ListeningAvatar() { CScene::AddAvatar(this); }
  // Takes the avatar out of the scene before it is gone; otherwise the scene would keep a pointer
  // to it for later tests.
  ~ListeningAvatar() override { CScene::Reset(); }
  ITargetableObject* GetTargetableObject() override { return &m_target; }
  const ITargetableObject* GetTargetableObject() const override { return &m_target; }
  Target m_target;
};

TEST_F(SoldierActionTest, ATalkingSoldierFollowsItsPartnerUntilTheTalkEnds) {
  ListeningAvatar avatar;
  Sound::SoundDialogTrigger trigger(nullptr);
  avatar.m_target.m_at = CVector3(1.0f, 2.0f, 3.0f);
  m_soldier.SetTalkPartner(&trigger);
  // Partner and tracking are separate: the head target follows the avatar only while both are set.
  m_soldier.SetHeadTracking(true);
  EXPECT_EQ(m_soldier.m_talkPartnerKind, CSoldierObject::kTalkPartnerDialogue);
  m_soldier.UpdateTalkPartnerTracking();
  EXPECT_EQ(m_soldier.m_headTarget.z, 3.0f);
  avatar.m_target.m_at = CVector3(4.0f, 5.0f, 6.0f);
  m_soldier.UpdateTalkPartnerTracking();
  EXPECT_EQ(m_soldier.m_headTarget.x, 4.0f) << "followed every frame";

  m_soldier.EndTalk();
  EXPECT_FALSE(m_soldier.IsHeadTracking());
  EXPECT_EQ(m_soldier.m_talkPartnerKind, CSoldierObject::kTalkPartnerDialogue) << "only the tracking stops";
  EXPECT_EQ(m_soldier.m_pTalkPartner, &trigger);
  avatar.m_target.m_at = CVector3(7.0f, 8.0f, 9.0f);
  m_soldier.UpdateTalkPartnerTracking();
  EXPECT_EQ(m_soldier.m_headTarget.x, 4.0f) << "no longer followed";

  // A line's start names its trigger as the partner; its end stops the tracking only.
  Sound::SoundDialogTrigger line(nullptr);
  avatar.m_target.m_at = CVector3(0.0f, 0.0f, -2.0f);
  line.LineStarted(&m_soldier);
  EXPECT_EQ(m_soldier.m_pTalkPartner, &line);
  EXPECT_EQ(m_soldier.m_talkPartnerKind, CSoldierObject::kTalkPartnerDialogue);
  // Starting a line names the partner, but the test turns tracking on itself, as EndTalk above
  // switched it off.
  m_soldier.SetHeadTracking(true);
  m_soldier.UpdateTalkPartnerTracking();
  EXPECT_EQ(m_soldier.m_headTarget.z, -2.0f);
  line.LineEnded(&m_soldier);
  EXPECT_FALSE(m_soldier.IsHeadTracking());
  EXPECT_EQ(m_soldier.m_pTalkPartner, &line);

  // An interaction point's partner looks at the player.
  AI::RuntimeRig::ICSPoint point(nullptr);
  avatar.m_target.m_at = CVector3(-1.0f, 0.0f, 0.0f);
  m_soldier.SetTalkPartner(&point);
  m_soldier.ReadyActionHeadTracking(true);
  m_soldier.UpdateAnimation(1.0f);  // the animation's update follows the partner first
  EXPECT_EQ(m_soldier.m_talkPartnerKind, CSoldierObject::kTalkPartnerICSPoint);
  EXPECT_EQ(m_soldier.m_headTarget.x, -1.0f);
  // Unlike the end of a talk or a line, this also clears the partner and its kind.
  m_soldier.ReadyActionHeadTracking(false);
  EXPECT_FALSE(m_soldier.IsHeadTracking());
  EXPECT_EQ(m_soldier.m_pTalkPartner, nullptr);
  EXPECT_EQ(m_soldier.m_talkPartnerKind, CSoldierObject::kTalkPartnerNone);
}

TEST_F(SoldierActionTest, ASoldiersDialogueEmitterCarriesItsLipSyncFilter) {
  const SNDFILTERDEF* filter = m_soldier.GetLipSyncFilterDef();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->statesize, int(sizeof(HeadLip::FilterState)));  // the chain node, then the slot
  EXPECT_EQ(filter->priority, 181);
  SceneNodeSoundEmitter voice;
  // The emitter's filter follows the node it is given: it changes with the soldier and is null for
  // a plain node, without keeping the last one.
  voice.SetSceneNode(&m_soldier);
  EXPECT_EQ(voice.GetFilterDef(), filter);

  CSoldierObject other(nullptr);
  voice.SetSceneNode(&other);
  EXPECT_EQ(voice.GetFilterDef(), other.GetLipSyncFilterDef()) << "each soldier its own";
  EXPECT_NE(other.GetLipSyncFilterDef(), filter);
  SceneNode crate;
  voice.SetSceneNode(&crate);
  EXPECT_EQ(voice.GetFilterDef(), nullptr);
}

}  // namespace
