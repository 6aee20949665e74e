// The death-from-above tactic over perches owned by a creative rig point: which perch a soldier
// takes, when it leaves one, its shooting rhythm by the shooting timer, its reload; and the small
// creative tactics beside it (staying on a mounted gun, the pursuit that never accepts) and the
// timer-reset action.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/creativerigpoint_local.h"
#include "ai/deathfromabovetactic_local.h"
#include "ai/fireaction_local.h"
#include "ai/icspoint.h"
#include "ai/mmgpoint.h"
#include "ai/mmgtactic_local.h"
#include "ai/persueplayertactic_local.h"
#include "ai/runtimerig.h"
#include "ai/stayonmmgtactic_local.h"
#include "brain_fixture.h"
#include "corelib/random.h"
#include "nav_fixture.h"
#include "statemachine/event.h"
#include "weapons/weapon.h"

namespace {

using AI::Creative::DeathFromAboveTactic;
using AI::Creative::ResetTimerAction;
using AI::RuntimeRig::IRigInstance;
namespace rr = AI::RuntimeRig;

// Checks the death-from-above tactic through one soldier, his rifle and hand-placed rigs. A test
// places perches, then calls the tactic either through Eval, which picks a perch and claims the
// timers, or directly through UseDeathFromAbove with the soldier already on a perch. What the
// tactic decided is read back from the agent's action list and timers, and a queued action plays
// only where a test calls Run on it. The list therefore has to be cleared between decisions. The
// gun tests reuse the same soldier and squad objective, and compare the stay-on-gun tactic with
// the core gun tactic.
constexpr float kDfaPi = 3.14159265f;

// A soldier at (5, 5) whose squad holds (15, 5) with a radius of 12 and expects its threat from
// +y, on a row of three 10 m squares; each perch is a hooked rig owned by one active creative rig
// point. The soldier carries a rifle with a full clip.
class DfaTacticTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    BrainTest::SetUp();
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    // The soldier stands 10 m from the objective at (15, 5), so distance to the soldier and
    // distance to the objective rank perches differently, and the tests can tell them apart.
    m_soldier.SetPosition(CVector3(5, 5, 0));
    m_soldier.m_team = SoldierAI::kAllied;
    m_ai.Targeting()->Init(SoldierAI::kAllied, 50.0f, static_cast<TargetableObject*>(m_soldier.GetTargetableObject()),
                           &m_ai);
    m_ai.GetSquadMemberController()->SetMicroObjective(CVector3(15, 5, 0));
    PlaceObjectivePoint(PointFacing(0.0f, 12.0f));
    m_point = std::make_unique<rr::CreativeRigPoint>(nullptr);
    // The perches built with a point name this one as their event receiver. The assertion on the
    // state name stops a test here if activation failed, since a perch refused later would
    // otherwise look like a fault of the tactic.
    SimpleEvent activate(rr::ICSEvent::kActivate);
    m_point->HandleEventOrMessage(activate);
    ASSERT_EQ(std::string(m_point->GetStateName()), "Active");
    m_rifleProperties.m_clipSize = 30;
    m_rifleProperties.m_maxAmmo = 90;
    CWeapon::InitStruct init;
    init.properties = &m_rifleProperties;
    m_rifle = std::make_unique<CWeapon>(init);
    // 30 rounds in the clip and 60 in reserve make up the 90 of m_maxAmmo. The clip starts full,
    // so the tactic reloads only in the test that empties it.
    m_rifle->SetAmmo(30, 60);
    m_soldier.m_weaponSlots[0] = m_rifle.get();
    m_ai.WeaponSystem()->Init(&m_ai);
    // ExpectShootQueued checks the bullet count against these same limits, 3 to 5; change both
    // together.
    m_ai.m_burstSizeMin = 3;
    m_ai.m_burstSizeMax = 5;
  }
  // The order matters: queued actions and the rig controller refer to rigs, so both let go before
  // m_rigs is cleared. The rigs in turn hold a plain pointer to m_point and go before it. The
  // weapon slot is emptied because the fixture, not the soldier, owns the rifle.
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    m_ai.Targeting()->Reset();
    m_soldier.m_weaponSlots[0] = nullptr;
    m_rigs.clear();
    m_point.reset();
    AI::Pathfinding::PathfinderManager::Shutdown();
    BrainTest::TearDown();
  }
  // A perch facing `heading` (radians about z, 0 facing +y); without a point nobody answers for it.
  IRigInstance* Perch(const CVector3& at, float heading, bool withPoint = true) {
    auto rig = std::make_unique<IRigInstance>(rr::kRigTypeDeathFromAbove, 0x40);
    CMatrix placement;
    placement.BuildRotZ(heading);
    placement.SetPos(at);
    rig->SetLocalToWorld(placement);
    rig->SetFlags(rr::kRigFlagHooked);
    if (withPoint) rig->SetEventReceiver(m_point.get());
    m_rigs.push_back(std::move(rig));
    // The plain pointer stays valid as more perches are added: a growing vector moves the
    // unique_ptrs, not the rigs they own.
    return m_rigs.back().get();
  }
  // Folds the tactic's yes-or-no answer and its output pointer into one value, null when no perch
  // was accepted.
  IRigInstance* Select() {
    IRigInstance* rig = nullptr;
    return Tactic().SelectRigLocation(&m_ai, &rig) ? rig : nullptr;
  }
  // Puts the soldier in place without any walking: lock the rig, make it the controller's current
  // one, then move the soldier to its position. The gun tests use it for guns too.
  void OnPerch(IRigInstance* rig) {
    m_ai.GetRigController()->ActionLockRig(rig);
    m_ai.GetRigController()->ActionSetRig(rig, false);
    m_soldier.SetPosition(rig->GetPosition());
  }
  void Clear() { m_ai.Actions()->ClearActionList(); }
  AI::TimerController& Timers() { return *m_ai.GetTimerController(); }
  AIAction* Action(int slot) { return m_ai.Actions()->GetAction(slot); }
  std::vector<unsigned> QueuedProtocols() {
    std::vector<unsigned> protocols;
    for (int i = 0; i < m_ai.Actions()->GetNumActions(); ++i) protocols.push_back(Action(i)->GetProtocol());
    return protocols;
  }
  // Lists queued actions only. An action linked to another, like the firing loop beside a burst,
  // does not show up here.
  std::vector<unsigned> QueuedTypes() {
    std::vector<unsigned> types;
    for (int i = 0; i < m_ai.Actions()->GetNumActions(); ++i) types.push_back(Action(i)->GetType());
    return types;
  }
  // A burst at the target: the aimed entry, then the burst with the aimed firing loop beside it.
  void ExpectShootQueued(const TargetableObject* target) {
    // Two, not three, because the firing loop hangs on the burst as a link and is not counted. A
    // failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
    auto* entry = dynamic_cast<CStationaryAction*>(Action(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetProtocol(), DeathFromAboveTactic::kProtocolShootEntry);
    EXPECT_EQ(entry->GetAimTarget(), target);
    auto* burst = dynamic_cast<CFireAction*>(Action(1));
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->GetSlot(), 0);
    EXPECT_GE(burst->GetBullets(), 3);
    EXPECT_LE(burst->GetBullets(), 5);
    auto* loop = dynamic_cast<CStationaryAction*>(burst->GetLink());
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->GetProtocol(), DeathFromAboveTactic::kProtocolFireLoop);
    EXPECT_TRUE(loop->IsRepeating());
    EXPECT_EQ(loop->GetAimTarget(), target);
  }
  static DeathFromAboveTactic& Tactic() { return *DeathFromAboveTactic::GetInstance(); }

  std::unique_ptr<rr::CreativeRigPoint> m_point;
  std::vector<std::unique_ptr<IRigInstance>> m_rigs;
  WeaponProperties m_rifleProperties;
  std::unique_ptr<CWeapon> m_rifle;
};

TEST_F(DfaTacticTest, APerchBearsOnHeadingsAndPositionsWithin60DegreesOfItsFacing) {
  // Both perches stand at the origin, so a position's bearing from the perch can be read straight
  // from its coordinates.
  IRigInstance* north = Perch(CVector3(0, 0, 0), 0.0f);
  IRigInstance* west = Perch(CVector3(0, 0, 0), kDfaPi / 2.0f);  // faces -x
  // The limit is pi/3, about 1.047, so 1.04 and 1.05 sit just either side of it. The last entry is
  // a full turn plus 0.5 and must count as 0.5, which fails if headings are compared without
  // wrapping.
  const struct {
    float heading;
    bool covered;
  } headings[] = {{0.0f, true},
                  {1.04f, true},
                  {-1.04f, true},
                  {1.05f, false},
                  {-1.05f, false},
                  {kDfaPi, false},
                  {2.0f * kDfaPi + 0.5f, true}};
  for (const auto& c : headings)
    EXPECT_EQ(DeathFromAboveTactic::CanAttackHorizontalAngle(north, c.heading), c.covered) << c.heading;
  const struct {
    IRigInstance* rig;
    CVector3 at;
    bool covered;
  } positions[] = {
      {north, {0, 10, 0}, true},  {north, {-5, 10, 30}, true},  // 27 degrees aside; height does not count
      {north, {10, 1, 0}, false}, {north, {0, -10, 0}, false}, {west, {-10, 0, 0}, true}, {west, {0, 10, 0}, false},
  };
  // For the perch facing +y, (10, 1) lies about 84 degrees aside and (0, -10) straight behind, so
  // both are refused.
  for (const auto& c : positions)
    EXPECT_EQ(DeathFromAboveTactic::CanAttackPosition(c.rig, c.at), c.covered) << c.at.x << " " << c.at.y;
}

TEST_F(DfaTacticTest, TheNearestUsefulPerchAPointAdmitsTheSoldierToIsChosenAndWalkedTo) {
  // The right answer is 9 m from the soldier, while three of the wrong ones are only 3, 4 and 5 m
  // away. Each of those has a single disqualifying trait, so dropping any one check changes the
  // result.
  IRigInstance* chosen = Perch(CVector3(14, 5, 0), 0.0f);
  Perch(CVector3(8, 5, 0), kDfaPi);                      // faces away from the threat
  IRigInstance* taken = Perch(CVector3(9, 5, 0), 0.0f);  // another soldier holds it
  Perch(CVector3(10, 5, 0), 0.0f, false);                // no point owns it
  // 13.5 m from the objective at (15, 5), against a radius of 12.
  Perch(CVector3(28.5f, 5, 0), 0.0f);                    // beyond the squad's reach
  rr::RigController comrade;
  comrade.LockRig(taken);
  EXPECT_EQ(Select(), chosen);
  // At 7 m this is nearer than the earlier choice at 9 m, so it wins as long as the soldier's own
  // lock is not taken for someone else's.
  IRigInstance* ownLock = Perch(CVector3(12, 5, 0), 0.0f);
  m_ai.GetRigController()->ActionLockRig(ownLock);
  EXPECT_EQ(Select(), ownLock) << "a perch the soldier itself holds is still its to choose";
  m_ai.GetRigController()->UnLockRig(ownLock);

  // The lock has just been released, and the perch at (12, 5) is still the nearest that qualifies,
  // so Eval settles on it again.
  ASSERT_EQ(Tactic().Eval(&m_ai), 1);
  EXPECT_EQ(Timers().GetOwner(), DeathFromAboveTactic::kTimerOwner);
  EXPECT_EQ(Timers().GetCount(), DeathFromAboveTactic::kNumTimers);
  // The order is the plan itself: walk to the perch, idle on it, then reset the timer once both
  // are over.
  const std::vector<unsigned> types = QueuedTypes();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0], CLocomotionAction::kType);
  EXPECT_EQ(Action(1)->GetProtocol(), DeathFromAboveTactic::kProtocolIdle);
  EXPECT_EQ(static_cast<CStationaryAction*>(Action(1))->GetRig(), ownLock);
  EXPECT_EQ(types[2], ResetTimerAction::kType);
  EXPECT_EQ(static_cast<ResetTimerAction*>(Action(2))->GetTimerIndex(), 0);
  Clear();
  comrade.UnLockRig(taken);

  // No perch bears on the threat: the tactic declines.
  PlaceObjectivePoint(PointFacing(kDfaPi / 2.0f, 12.0f));
  // The threat now comes from -x. The perches face +y or -y, each 90 degrees away from it and so
  // outside the 60 degree limit.
  EXPECT_EQ(Select(), nullptr);
  EXPECT_EQ(Tactic().Eval(&m_ai), 0);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

TEST_F(DfaTacticTest, ASoldierOnItsPerchWhoseTargetMovedMoreThan60DegreesOffDeclines) {
  IRigInstance* perch = Perch(CVector3(15, 5, 0), 0.0f);
  OnPerch(perch);
  // About 6 degrees off the perch's facing: 2 m aside over 20 m ahead. No current target is set by
  // hand, so Eval has to find this one through Targeting.
  aitest::ListedTarget target(CVector3(17, 25, 0), TargetableObject::kTeamAxis);
  ASSERT_EQ(Tactic().Eval(&m_ai), 1);
  ASSERT_EQ(m_ai.Targeting()->GetLastComputedTarget(), &target);
  ExpectShootQueued(&target);
  Clear();

  // Initialising the same object again moves the target while the soldier stays on the perch: 15 m
  // aside and 3 m ahead gives the 79 degrees.
  target.Init(CVector3(30, 8, 0), TargetableObject::kTeamAxis);  // 79 degrees off
  EXPECT_EQ(Tactic().Eval(&m_ai), 0);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

TEST_F(DfaTacticTest, TheShootingTimerFiresBelow3SecondsHoldsFireUntil6AndThenRestarts) {
  IRigInstance* perch = Perch(CVector3(15, 5, 0), 0.0f);
  OnPerch(perch);
  aitest::ListedTarget target(CVector3(15, 20, 0), TargetableObject::kTeamAxis);
  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);
  // UseDeathFromAbove is called directly here, bypassing the Eval that hands the timers to the
  // tactic, so the test claims them itself.
  Timers().TrackTimers(DeathFromAboveTactic::kTimerOwner, DeathFromAboveTactic::kNumTimers);
  // Both boundaries belong to the later phase: exactly 3.0 already holds fire, and exactly 6.0
  // already restarts. A restart sets the timer to 0 and shoots in the same call, so 7.5 ends as
  // 0.0 with a burst queued.
  const struct {
    float timer;
    bool shoots;
    float after;
  } cases[] = {
      {0.0f, true, 0.0f},    {2.99f, true, 2.99f}, {3.0f, false, 3.0f},
      {5.99f, false, 5.99f}, {6.0f, true, 0.0f},   {7.5f, true, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timer);
    bool sawHide = false, sawIdle = false;
    // Holding fire picks between hiding and idling at random, so 24 seeds are tried to see both.
    // The shooting cases need one seed, as ExpectShootQueued accepts any burst size within the
    // limits.
    for (uint32_t seed = 1; seed <= (c.shoots ? 1u : 24u); ++seed) {
      MathFunSRandom(seed);
      // Set again for every seed, because the call itself may restart the timer.
      Timers().SetTimer(DeathFromAboveTactic::kShootTimer, c.timer);
      EXPECT_EQ(Tactic().UseDeathFromAbove(&m_ai, perch), 1);
      EXPECT_EQ(Timers().GetTimer(DeathFromAboveTactic::kShootTimer), c.after);
      if (c.shoots) {
        ExpectShootQueued(&target);
      } else {
        ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
        const unsigned protocol = Action(0)->GetProtocol();
        sawHide |= protocol == DeathFromAboveTactic::kProtocolHide;
        sawIdle |= protocol == DeathFromAboveTactic::kProtocolIdle;
        EXPECT_TRUE(protocol == DeathFromAboveTactic::kProtocolHide || protocol == DeathFromAboveTactic::kProtocolIdle);
      }
      Clear();
    }
    if (!c.shoots) {
      // Checked after all the seeds, since one draw can show only one of the two.
      EXPECT_TRUE(sawHide);
      EXPECT_TRUE(sawIdle);
    }
  }
}

TEST_F(DfaTacticTest, WithAnEmptyClipTheSoldierHidesRefillsAndRestartsItsShootingTimer) {
  IRigInstance* perch = Perch(CVector3(15, 5, 0), 0.0f);
  OnPerch(perch);
  aitest::ListedTarget target(CVector3(15, 20, 0), TargetableObject::kTeamAxis);
  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);
  m_rifle->SetAmmo(0, 60);
  Timers().TrackTimers(DeathFromAboveTactic::kTimerOwner, DeathFromAboveTactic::kNumTimers);
  // 1.0 falls in the shooting phase and a target is set, so only the empty clip can keep the
  // soldier from firing.
  Timers().SetTimer(DeathFromAboveTactic::kShootTimer, 1.0f);
  ASSERT_EQ(Tactic().UseDeathFromAbove(&m_ai, perch), 1);
  EXPECT_EQ(QueuedTypes(),
            (std::vector<unsigned>{CStationaryAction::kType, CWeaponAction::kType, ResetTimerAction::kType}));
  EXPECT_EQ(Action(0)->GetProtocol(), DeathFromAboveTactic::kProtocolHide);
  EXPECT_EQ(Timers().GetTimer(DeathFromAboveTactic::kShootTimer), 1.0f) << "not before the sequence has played";

  // Runs the reload by hand without playing the hide action queued before it.
  Action(1)->Run(1.0f, &m_ai);
  EXPECT_EQ(m_rifle->m_roundsInClip, 30) << "refilled";
  // A fresh non-zero value shows that the zero read below comes from the reset action and not from
  // the reload. The 0 returned by Run means the action has ended.
  Timers().SetTimer(DeathFromAboveTactic::kShootTimer, 4.0f);
  EXPECT_EQ(Action(2)->Run(1.0f, &m_ai), 0);
  EXPECT_EQ(Timers().GetTimer(DeathFromAboveTactic::kShootTimer), 0.0f);
}

TEST_F(DfaTacticTest, WithoutATargetTheSoldierPeeksOrHidesAndRestartsItsTimerAfterwards) {
  IRigInstance* perch = Perch(CVector3(15, 5, 0), 0.0f);
  OnPerch(perch);
  int peeks = 0, hides = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    MathFunSRandom(seed);
    // No target exists in this test, so Eval accepts on the squad's expected threat direction
    // alone, +y, which is where the perch faces.
    ASSERT_EQ(Tactic().Eval(&m_ai), 1) << "the threat lies ahead of the perch";
    EXPECT_EQ(Timers().GetOwner(), DeathFromAboveTactic::kTimerOwner);
    ASSERT_EQ(QueuedTypes(), (std::vector<unsigned>{CStationaryAction::kType, ResetTimerAction::kType}));
    const unsigned protocol = Action(0)->GetProtocol();
    peeks += protocol == DeathFromAboveTactic::kProtocolPeek;
    hides += protocol == DeathFromAboveTactic::kProtocolHide;
    Clear();
  }
  // A sum of 40 means no third behaviour turned up. With the last check it also caps peeks at 19.
  EXPECT_EQ(peeks + hides, 40);
  EXPECT_GT(peeks, 0);
  EXPECT_GT(hides, peeks) << "peeking is the rarer";
}

TEST_F(DfaTacticTest, TheTimerResetActsOnlyOnATimerTheAgentHasAndAlwaysEnds) {
  Timers().TrackTimers(DeathFromAboveTactic::kTimerOwner, DeathFromAboveTactic::kNumTimers);
  const struct {
    // The indexes -1, -7 and 99 name no timer and must leave both values alone; 0 and 1 must clear
    // their own timer and not the neighbour's.
    int32_t index;
    float timer0, timer1;
  } cases[] = {{-1, 2.0f, 3.0f}, {-7, 2.0f, 3.0f}, {1, 2.0f, 0.0f}, {0, 0.0f, 3.0f}, {99, 2.0f, 3.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Both timers are refilled for each case, otherwise a zero left by one case could pass for the
    // next one's result.
    Timers().SetTimer(0, 2.0f);
    Timers().SetTimer(1, 3.0f);
    ResetTimerAction reset(c.index);
    EXPECT_EQ(reset.Run(1.0f, &m_ai), 0);
    EXPECT_EQ(Timers().GetTimer(0), c.timer0);
    EXPECT_EQ(Timers().GetTimer(1), c.timer1);
  }
  // A default-built reset carries -1, which the first case above shows to change nothing.
  EXPECT_EQ(ResetTimerAction().GetTimerIndex(), -1);
  EXPECT_EQ(ResetTimerAction(0).Run(1.0f, nullptr), 0);
}

TEST_F(DfaTacticTest, ThePursuitNeverAccepts) {
  auto& pursuit = *AI::Creative::PersuePlayerTactic::GetInstance();
  // A current target is supplied so that the refusal cannot be put down to having nobody to
  // pursue.
  aitest::ListedTarget target(CVector3(15, 20, 0), TargetableObject::kTeamAxis);
  m_ai.Targeting()->SetCurrentTarget(&target, 0.0f, true);
  EXPECT_EQ(pursuit.Eval(&m_ai), 0);
  EXPECT_EQ(pursuit.Eval(nullptr), 0);
  EXPECT_EQ(pursuit.EvalLowResolution(&m_ai), 0);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

// Guns with the default traverse (60 degrees either way) owned by one active gun point.
class StayOnMmgTest : public DfaTacticTest {
 protected:
  void SetUp() override {
    // The base set-up comes first and also creates the perch point. Guns answer to a separate
    // point, which is activated by its own event type.
    DfaTacticTest::SetUp();
    m_gunPoint = std::make_unique<rr::MMGPoint>(nullptr);
    SimpleEvent activate(rr::MMGEvent::kActivate);
    m_gunPoint->HandleEventOrMessage(activate);
  }
  void TearDown() override {
    // The base tear-down comes first because it clears the actions and releases the rig, which may
    // be one of these guns. Then the guns go before the point they refer to.
    DfaTacticTest::TearDown();
    m_guns.clear();
    m_gunPoint.reset();
  }
  IRigInstance* Gun(const CVector3& at, float heading) {
    auto rig = std::make_unique<IRigInstance>(rr::kRigTypeMMG, 0x40);
    CMatrix placement;
    placement.BuildRotZ(heading);
    placement.SetPos(at);
    rig->SetLocalToWorld(placement);
    rig->SetFlags(rr::kRigFlagHooked | rr::kProtocolFlagMMG);
    rig->SetEventReceiver(m_gunPoint.get());
    m_guns.push_back(std::move(rig));
    return m_guns.back().get();
  }
  // Stay and Core give the two tactics under comparison, so a test can put the same question about
  // the same gun to both.
  static AI::Creative::StayOnMMGTactic& Stay() { return *AI::Creative::StayOnMMGTactic::GetInstance(); }
  static AI::MMGTactic& Core() { return *AI::MMGTactic::GetInstance(); }

  std::unique_ptr<rr::MMGPoint> m_gunPoint;
  std::vector<std::unique_ptr<IRigInstance>> m_guns;
};

TEST_F(StayOnMmgTest, AGunNearTheObjectiveStaysUsefulWhateverTheThreatsDirection) {
  // 5 m from the objective and so within the radius of 12, but turned 180 degrees from the threat.
  // Only the facing can explain why the two tactics disagree.
  IRigInstance* away = Gun(CVector3(20, 5, 0), kDfaPi);  // faces away from the threat (+y)
  // Faces the threat squarely yet lies past the radius of 12, so a good direction does not make up
  // for distance.
  IRigInstance* far = Gun(CVector3(27.5f, 5, 0), 0.0f);  // 12.5 from the objective
  EXPECT_FALSE(Core().IsMMGUseful(&m_ai, away));
  EXPECT_TRUE(Stay().IsMMGUseful(&m_ai, away));
  EXPECT_FALSE(Stay().IsMMGUseful(&m_ai, far));
  EXPECT_FALSE(Stay().IsMMGUseful(&m_ai, nullptr));
  EXPECT_STREQ(Stay().GetName(), "Tactic:StayOnMMGTactic");
}

TEST_F(StayOnMmgTest, TheSoldierFiresOnlyAtATargetTheGunCanBearOn) {
  IRigInstance* gun = Gun(CVector3(15, 5, 0), 0.0f);
  OnPerch(gun);
  Timers().TrackTimers(AI::MMGTactic::kTimerOwner, AI::MMGTactic::kNumTimers);
  EXPECT_FALSE(Stay().HasFiredWeapon(&m_ai, nullptr, gun));

  // Directly behind the gun, 180 degrees off and well outside its 60 degree traverse.
  aitest::ListedTarget behind(CVector3(15, -10, 0), TargetableObject::kTeamAxis);
  m_ai.Targeting()->SetCurrentTarget(&behind, 0.0f, true);
  // Put back to the no-burst value before each attempt with a target, so a burst begun by an
  // earlier call, such as the core tactic's below, cannot decide the next answer.
  Timers().SetTimer(AI::MMGTactic::kTimerBurst, AI::MMGTactic::kNoBurst);
  EXPECT_FALSE(Stay().HasFiredWeapon(&m_ai, &behind, gun));
  // A refusal must leave nothing queued. The core call that follows does fire, so the list is
  // cleared again before the target ahead is tried.
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
  EXPECT_TRUE(Core().HasFiredWeapon(&m_ai, &behind, gun)) << "the core tactic fires regardless";
  Clear();

  aitest::ListedTarget ahead(CVector3(15, 20, 0), TargetableObject::kTeamAxis);
  m_ai.Targeting()->SetCurrentTarget(&ahead, 0.0f, true);
  Timers().SetTimer(AI::MMGTactic::kTimerBurst, AI::MMGTactic::kNoBurst);
  EXPECT_TRUE(Stay().HasFiredWeapon(&m_ai, &ahead, gun));
  EXPECT_FALSE(m_ai.Actions()->IsEmpty());
}

}  // namespace
