// The mounted-gun tactic over guns placed on a floor: which gun a soldier takes, when it leaves
// one, its bursts and its aiming pauses (with a seeded generator).
#include "ai/mmgtactic_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/aiaction.h"
#include "ai/fireaction_local.h"
#include "ai/mmgpoint.h"
#include "ai/runtimerig.h"
#include "brain_fixture.h"
#include "corelib/random.h"
#include "nav_fixture.h"

namespace {

using AI::MMGTactic;
using AI::RuntimeRig::IRigInstance;
namespace rr = AI::RuntimeRig;

constexpr float kMmgtPi = 3.14159265f;

// A target that stays where the test puts it.
class MmgtTarget : public TargetableFakeObject {
 public:
  explicit MmgtTarget(const CVector3& at) { Init(at, kTeamAxis); }
};

// A soldier at (5, 5) whose squad holds (15, 5) with a radius of 12, on a row of three 10 m squares
// along x (0..30, 0..10); the guns are hooked rigs whose owner is one active gun point with the default traverse
// (60 degrees either way, 40 up and down).
class MmgTacticTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    BrainTest::SetUp();
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    m_soldier.SetPosition(CVector3(5, 5, 0));
    // The soldier is of its brain's side, so that it is no target of its own.
    m_soldier.m_team = SoldierAI::kAllied;
    m_ai.Targeting()->Init(SoldierAI::kAllied, 50.0f, static_cast<TargetableObject*>(m_soldier.GetTargetableObject()),
                           &m_ai);
    GpsMemberController& squad = *m_ai.GetSquadMemberController();
    squad.SetMicroObjective(CVector3(15, 5, 0));
    PlaceObjectivePoint(PointFacing(0.0f, 12.0f));
    m_point = std::make_unique<rr::MMGPoint>(nullptr);
    SimpleEvent activate(rr::MMGEvent::kActivate);
    m_point->HandleEventOrMessage(activate);
    ASSERT_EQ(std::string(m_point->GetStateName()), "Active");
  }
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    m_ai.Targeting()->Reset();
    m_rigs.clear();
    m_point.reset();
    AI::Pathfinding::PathfinderManager::Shutdown();
    BrainTest::TearDown();
  }
  // A gun facing `heading` (radians about z, 0 facing +y).
  IRigInstance* Gun(const CVector3& at, float heading) {
    auto rig = std::make_unique<IRigInstance>(rr::kRigTypeMMG, 0x40);
    CMatrix placement;
    placement.BuildRotZ(heading);
    placement.SetPos(at);
    rig->SetLocalToWorld(placement);
    rig->SetFlags(rr::kRigFlagHooked | rr::kProtocolFlagMMG);
    rig->SetEventReceiver(m_point.get());
    m_rigs.push_back(std::move(rig));
    return m_rigs.back().get();
  }
  IRigInstance* Select() {
    rr::RigManager::GetSingleton().ClearQueryCache();
    IRigInstance* rig = nullptr;
    return Tactic().SelectRig(&m_ai, &rig) ? rig : nullptr;
  }
  AI::TimerController& Timers() { return *m_ai.GetTimerController(); }
  AIAction* Action(int slot) { return m_ai.Actions()->GetAction(slot); }
  static MMGTactic& Tactic() { return *MMGTactic::GetInstance(); }

  rr::RigController m_comrade;
  std::unique_ptr<rr::MMGPoint> m_point;
  std::vector<std::unique_ptr<IRigInstance>> m_rigs;
};

TEST_F(MmgTacticTest, TheTraverseCoversPositionsWithinTheLimitsAboutTheGunsFacing) {
  IRigInstance* gun = Gun(CVector3(0, 0, 0), 0.0f);
  IRigInstance* turned = Gun(CVector3(0, 0, 0), kMmgtPi / 2.0f);  // faces -x
  const struct {
    IRigInstance* rig;
    CVector3 at;
    bool covered;
  } cases[] = {
      {gun, {0, 10, 0}, true},      // ahead
      {gun, {8, 10, 0}, true},      // 39 degrees aside
      {gun, {-10, 8, 0}, true},     // 51 degrees to the other side
      {gun, {10, 4, 0}, false},     // 68 degrees aside
      {gun, {0, -10, 0}, false},    // behind
      {gun, {0, 10, 7}, true},      // 35 degrees up
      {gun, {0, 10, 9}, false},     // 42 degrees up
      {gun, {0, 10, -8}, true},     // 39 degrees down
      {turned, {-10, 0, 0}, true},  // ahead of the turned gun
      {turned, {0, 10, 0}, false},  // 90 degrees from it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MMGTactic::CanAttackPosition(c.rig, c.at), c.covered) << c.at.x << " " << c.at.y << " " << c.at.z;
  }
  IRigInstance orphan(rr::kRigTypeMMG, 0x40);
  EXPECT_FALSE(MMGTactic::CanAttackPosition(&orphan, CVector3(0, 10, 0))) << "no gun point answers";
}

TEST_F(MmgTacticTest, AGunWhoseTraverseDoesNotCoverTheTargetIsNeitherChosenNorKept) {
  IRigInstance* ahead = Gun(CVector3(25, 5, 0), 0.0f);
  IRigInstance* behind = Gun(CVector3(12, 5, 0), kMmgtPi);  // nearer the soldier, facing -y
  MmgtTarget north(CVector3(25, 25, 0));
  m_ai.Targeting()->SetCurrentTarget(&north, 0.0f, true);
  EXPECT_EQ(Select(), ahead);
  EXPECT_TRUE(Tactic().IsMMGUseful(&m_ai, ahead));

  // The target goes round behind: the gun the soldier holds no longer bears on it.
  m_ai.GetRigController()->ActionLockRig(ahead);
  m_ai.GetRigController()->ActionSetRig(ahead, false);
  m_soldier.SetPosition(CVector3(25, 5, 0));  // at the gun: the walk back is within the squad's 15 m
  MmgtTarget south(CVector3(25, -15, 0));
  m_ai.Targeting()->SetCurrentTarget(&south, 0.0f, true);
  EXPECT_FALSE(Tactic().IsMMGUseful(&m_ai, ahead));
  EXPECT_EQ(Select(), behind);
  behind->SetLockedBy(&m_comrade);
  EXPECT_EQ(Select(), nullptr) << "the held gun is the soldier's own; the other is taken";
  behind->SetLockedBy(nullptr);

  // Without a target the squad's threat direction decides; the soldier on a gun facing away
  // heads for the one that bears.
  m_ai.Targeting()->Reset();
  PlaceObjectivePoint(PointFacing(kMmgtPi, 12.0f));
  EXPECT_FALSE(Tactic().IsMMGUseful(&m_ai, ahead));
  rr::RigManager::GetSingleton().ClearQueryCache();
  EXPECT_EQ(Tactic().Eval(&m_ai), 1);
  EXPECT_EQ(Timers().GetOwner(), MMGTactic::kTimerOwner);
  EXPECT_EQ(Timers().GetTimer(MMGTactic::kTimerBurst), MMGTactic::kNoBurst);
  ASSERT_GT(m_ai.Actions()->GetNumActions(), 0);
  EXPECT_EQ(Action(0)->GetType(), CLocomotionAction::kType);
  m_ai.Actions()->ClearActionList();
  behind->SetLockedBy(&m_comrade);
  rr::RigManager::GetSingleton().ClearQueryCache();
  EXPECT_EQ(Tactic().Eval(&m_ai), 0) << "no gun bears on the threat: the tactic declines";
  behind->SetLockedBy(nullptr);
}

TEST_F(MmgTacticTest, BurstsLastTwoSecondsAndTheAimingPausesBetweenThemAQuarterToOneSecond) {
  IRigInstance* gun = Gun(CVector3(15, 5, 0), 0.0f);
  m_ai.GetRigController()->ActionLockRig(gun);
  m_ai.GetRigController()->ActionSetRig(gun, false);
  MmgtTarget target(CVector3(15, 15, 0));
  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);
  Timers().TrackTimers(MMGTactic::kTimerOwner, MMGTactic::kNumTimers);
  Timers().SetTimer(MMGTactic::kTimerBurst, MMGTactic::kNoBurst);

  // The first shot starts the burst's clock; shots go on while it is under 2 s.
  for (float timer : {MMGTactic::kNoBurst, 1.9f}) {
    Timers().SetTimer(MMGTactic::kTimerBurst, timer);
    EXPECT_EQ(Tactic().UseMMG(&m_ai, gun), 1);
    ASSERT_NE(Action(0), nullptr);
    EXPECT_EQ(Action(0)->GetType(), CFireAction::kType) << timer;
    EXPECT_EQ(Timers().GetTimer(MMGTactic::kTimerBurst), timer < 0.0f ? 0.0f : timer);
    m_ai.Actions()->ClearActionList();
  }

  // At 2 s the burst is over: an aiming pause with the gun following the target.
  float shortest = 100.0f, longest = 0.0f;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    MathFunSRandom(seed);
    Timers().SetTimer(MMGTactic::kTimerBurst, MMGTactic::kBurstSeconds);
    EXPECT_EQ(Tactic().UseMMG(&m_ai, gun), 1);
    EXPECT_EQ(Timers().GetTimer(MMGTactic::kTimerBurst), MMGTactic::kNoBurst);
    auto* pause = dynamic_cast<CStationaryAction*>(Action(0));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->GetProtocol(), MMGTactic::kAimingPauseProtocol);
    EXPECT_TRUE(pause->IsTimed());
    EXPECT_TRUE(pause->IsRepeating());
    EXPECT_EQ(pause->GetAimTarget(), &target);
    ASSERT_NE(pause->GetLink(), nullptr);
    EXPECT_EQ(pause->GetLink()->GetType(), CMMGTrackingAction::kType);
    const float seconds = pause->GetTimeLeft() / 59.94f;
    EXPECT_GE(seconds, 0.25f);
    EXPECT_LT(seconds, 1.0f);
    shortest = std::min(shortest, seconds);
    longest = std::max(longest, seconds);
    m_ai.Actions()->ClearActionList();
  }
  EXPECT_LT(shortest, 0.4f);
  EXPECT_GT(longest, 0.85f);

  // An unseen target is only aimed at; without one the soldier waits at the gun, untimed.
  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, false);
  Timers().SetTimer(MMGTactic::kTimerBurst, 0.5f);
  EXPECT_EQ(Tactic().UseMMG(&m_ai, gun), 1);
  ASSERT_NE(Action(0), nullptr);
  EXPECT_EQ(Action(0)->GetType(), CStationaryAction::kType);
  EXPECT_NE(Action(0)->GetLink(), nullptr);
  m_ai.Actions()->ClearActionList();
  m_ai.Targeting()->Reset();
  EXPECT_EQ(Tactic().UseMMG(&m_ai, gun), 1);
  auto* wait = dynamic_cast<CStationaryAction*>(Action(0));
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->GetProtocol(), MMGTactic::kAimingPauseProtocol);
  EXPECT_FALSE(wait->IsTimed());
  EXPECT_EQ(wait->GetLink(), nullptr);
}

}  // namespace
