// The cover point tactic: finding and entering cover, the one choice made at the cover each time the
// actions run out, where a soldier looks and shoots out from, and the walk along a chain of covers.
#include <gtest/gtest.h>

#include <memory>

#include "ai/aiaction.h"
#include "ai/coverpointtactic_local.h"
#include "ai/runtimerig.h"
#include "ai/tacticslist.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "nav_fixture.h"
#include "weapons/weapon.h"

namespace {

using AI::RuntimeRig::IRigInstance;

constexpr unsigned kCoverHooked = AI::RuntimeRig::kRigFlagHooked | AI::RuntimeRig::kProtocolFlagCover;
constexpr uint32_t kCoverAutomaticKind = 0x985ED31Cu;

uint32_t CoverProtocolNamed(const char* name) { return Qel::CRC32::CalcIString(name); }

// A tactic that is always ready to take over.
class CoverFallbackTactic : public ITactic {
 public:
  CoverFallbackTactic() : ITactic("Tactic:Fallback") {}
  int Eval(AI::IAIObject* /*agent*/) override { return 1; }
};

// A target that stays where the test puts it; listed targets are the ones a soldier can pick.
class CoverTarget : public TargetableFakeObject {
 public:
  CoverTarget(const CVector3& at, bool listed) {
    Init(at, kTeamAxis);
    if (listed) ResetTarget();
  }
};

// A cover rig facing `heading` (radians about z, 0 facing +y) at a point.
std::unique_ptr<IRigInstance> CoverRig(const CVector3& at, unsigned flags, float heading = 0.0f) {
  auto rig = std::make_unique<IRigInstance>(AI::RuntimeRig::kRigTypeCover, 0x40);
  CMatrix placement;
  placement.BuildRotZ(heading);
  placement.SetPos(at);
  rig->SetLocalToWorld(placement);
  rig->SetFlags(flags);
  return rig;
}

// A soldier at the origin whose squad holds the origin with a radius of 20 and clips walks at 5, on
// a floor of four squares from -40 to 40 in which hooked covers are found.
class CoverTacticTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    BrainTest::SetUp();
    AI::Pathfinding::PathfinderManager::Init();
    tools::NavBlockWriter floor;
    for (float x : {-40.0f, 0.0f})
      for (float y : {-40.0f, 0.0f}) floor.AddSquare(x, y, 40.0f);
    ASSERT_TRUE(navtest::Import(floor));
    PlaceObjectivePoint(PointFacing(0.0f, 20.0f));
  }
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    AI::Pathfinding::PathfinderManager::Shutdown();
    m_soldier.m_weaponSlots[0] = nullptr;
    BrainTest::TearDown();
  }
  // A rig whose flags hook it into the floor, where queries find it.
  IRigInstance* Place(std::unique_ptr<IRigInstance> rig) {
    EXPECT_TRUE(rig->GetFlags() & AI::RuntimeRig::kRigFlagHooked);
    m_rigs.push_back(std::move(rig));
    return m_rigs.back().get();
  }
  // As the brain searches: the rig queries start afresh.
  ITactic* Search(TacticsList& list) {
    AI::RuntimeRig::RigManager::GetSingleton().ClearQueryCache();
    return list.SearchTactic(&m_ai);
  }
  IRigInstance* Keep(std::unique_ptr<IRigInstance> rig) {
    m_rigs.push_back(std::move(rig));
    return m_rigs.back().get();
  }
  void TakeCoverTimers(float firing) {
    AI::TimerController& timers = *m_ai.GetTimerController();
    timers.TrackTimers(CoverPointTactic::kTimerOwner, CoverPointTactic::kNumTimers);
    timers.SetTimer(CoverPointTactic::kTimerFiring, firing);
  }
  unsigned Protocol(int slot) { return m_ai.Actions()->GetAction(slot)->GetProtocol(); }
  static CoverPointTactic& Tactic() { return *CoverPointTactic::GetInstance(); }

  // Before the rigs, which tell the comrade when they go.
  AI::RuntimeRig::RigController m_comrade;
  std::vector<std::unique_ptr<IRigInstance>> m_rigs;
};

TEST_F(CoverTacticTest, ASoldierOutOfCoverHeadsForTheNearestFreeUsefulCoverOrTheNextTacticIsAsked) {
  CoverFallbackTactic fallback;
  TacticsList list;
  list.AddTactic(CoverPointTactic::GetInstance());
  list.AddTactic(&fallback);
  IRigInstance* plain = Keep(std::make_unique<IRigInstance>(AI::RuntimeRig::kRigTypeFixedFire, 1));
  for (IRigInstance* held : {static_cast<IRigInstance*>(nullptr), plain}) {
    m_ai.GetRigController()->ActionSetRig(held, true);
    EXPECT_EQ(Search(list), &fallback) << "no cover in the level";
  }

  IRigInstance* taken = Place(CoverRig(CVector3(1, 0, 0), kCoverHooked));
  taken->SetLockedBy(&m_comrade);
  Place(CoverRig(CVector3(0, 2, 0), kCoverHooked, 3.1f));  // faces away from the threat
  Place(CoverRig(CVector3(0, 30, 0), kCoverHooked));       // beyond the squad's radius
  EXPECT_EQ(Search(list), &fallback) << "taken, useless or too far: none qualifies";

  IRigInstance* far = Place(CoverRig(CVector3(8, 8, 0), kCoverHooked));
  IRigInstance* near = Place(CoverRig(CVector3(-4, 3, 0), kCoverHooked));
  AI::CoverPoint best;
  AI::RuntimeRig::RigManager::GetSingleton().ClearQueryCache();
  ASSERT_TRUE(Tactic().FindBestCoverPoint(&m_ai, best, CVector3(0, 0, 0), 20.0f, m_ai.GetSquadMemberController(), 1));
  EXPECT_EQ(best.GetRig(), near);
  EXPECT_NE(best.GetRig(), far);
  for (IRigInstance* held : {static_cast<IRigInstance*>(nullptr), plain}) {
    m_ai.GetRigController()->ActionSetRig(held, true);
    EXPECT_EQ(Search(list), CoverPointTactic::GetInstance());
    const AI::TimerController& timers = *m_ai.GetTimerController();
    EXPECT_EQ(timers.GetOwner(), CoverPointTactic::kTimerOwner);
    EXPECT_EQ(timers.GetTimer(CoverPointTactic::kTimerSinceSearch), 16.0f);
    EXPECT_EQ(timers.GetTimer(CoverPointTactic::kTimerFiring), 0.0f);
  }
}

TEST_F(CoverTacticTest, ALowCoverOnlyLooksOverTheTopForTwoSecondsAfterArriving) {
  IRigInstance* rig = Keep(
      CoverRig(CVector3(0, 0, 0), kCoverHooked | CoverPointTactic::kFlagLowCover | CoverPointTactic::kFlagCrouchLeft));
  const struct {
    float firing;
    const char* peek;
  } cases[] = {{0.0f, "CROUCH-PEEK-OVER"}, {1.9f, "CROUCH-PEEK-OVER"}, {2.0f, "CROUCH-PEEK-LEFT"}};
  for (const auto& c : cases) {
    TakeCoverTimers(c.firing);
    ASSERT_TRUE(Tactic().ContextSensitiveAction(&m_ai, CoverPointTactic::kPeek, rig, nullptr));
    ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
    EXPECT_EQ(Protocol(0), CoverProtocolNamed(c.peek)) << c.firing;
    EXPECT_EQ(m_ai.Actions()->GetAction(1)->GetType(), CheckVisibilityTargetAction::kType);
    m_ai.Actions()->ClearActionList();
  }
  // A cover with no opening offers nothing to look out from.
  IRigInstance* wall = Keep(CoverRig(CVector3(0, 0, 0), kCoverHooked));
  EXPECT_FALSE(Tactic().ContextSensitiveAction(&m_ai, CoverPointTactic::kPeek, wall, nullptr));
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

TEST_F(CoverTacticTest, ACoverOpenOnBothSidesShootsFromTheSideNearerTheTarget) {
  const unsigned open = kCoverHooked | CoverPointTactic::kFlagStandLeft | CoverPointTactic::kFlagStandRight;
  const struct {
    float heading;
    CVector3 target;
    int useContext;  // 5 standing left, 6 standing right
  } cases[] = {
      {0.0f, {-10, 5, 0}, 5},
      {0.0f, {10, 5, 0}, 6},
      {1.5707964f, {0, -10, 0}, 5},  // facing -x, the left side is towards -y
      {1.5707964f, {0, 10, 0}, 6},
  };
  for (const auto& c : cases) {
    IRigInstance* rig = Keep(CoverRig(CVector3(0, 0, 0), open, c.heading));
    CoverTarget target(c.target, false);
    TakeCoverTimers(3.0f);
    ASSERT_TRUE(Tactic().ContextSensitiveAction(&m_ai, CoverPointTactic::kFire, rig, &target));
    EXPECT_EQ(Protocol(0), WeaponController::GetUseContextProtocols(c.useContext).fireFirst)
        << c.heading << " " << c.target.x << "," << c.target.y;
    m_ai.Actions()->ClearActionList();
  }
}

TEST_F(CoverTacticTest, AChainWalkStopsAtTheFirstLockedCoverAndMovesOneCoverAtATime) {
  IRigInstance* here = Keep(CoverRig(CVector3(0, 0, 0), kCoverHooked));
  IRigInstance* next = Keep(CoverRig(CVector3(2, 0, 0), kCoverHooked));
  IRigInstance* beyond = Keep(CoverRig(CVector3(4, 0, 0), kCoverHooked | CoverPointTactic::kFlagStandRight));
  here->SetNeighbor(IRigInstance::kNeighborRight, next);
  next->SetNeighbor(IRigInstance::kNeighborLeft, here);
  next->SetNeighbor(IRigInstance::kNeighborRight, beyond);
  beyond->SetNeighbor(IRigInstance::kNeighborLeft, next);
  m_ai.GetRigController()->ActionSetRig(here, true);
  TakeCoverTimers(0.0f);

  next->SetLockedBy(&m_comrade);
  EXPECT_EQ(Tactic().SearchTarget(&m_ai, nullptr, next, false), nullptr) << "a comrade's cover ends the walk";
  EXPECT_FALSE(Tactic().SearchTarget(&m_ai, nullptr));
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());

  next->SetLockedBy(nullptr);
  EXPECT_EQ(Tactic().SearchTarget(&m_ai, nullptr, next, false), beyond);
  ASSERT_TRUE(Tactic().SearchTarget(&m_ai, nullptr));
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
  auto* move = static_cast<CStationaryAction*>(m_ai.Actions()->GetAction(0));
  EXPECT_EQ(move->GetRig(), next) << "one cover at a time";
  EXPECT_EQ(move->GetProtocol(), CoverProtocolNamed("STAND-MOVE-RIGHT"));
  m_ai.Actions()->ClearActionList();

  // Covers chained into a ring with no opening: the walk ends.
  beyond->RemoveFlags(CoverPointTactic::kFlagStandRight);
  beyond->SetNeighbor(IRigInstance::kNeighborRight, here);
  EXPECT_EQ(Tactic().SearchTarget(&m_ai, nullptr, next, false), nullptr);
}

TEST_F(CoverTacticTest, AFiringSpellEndsAfterFiveSecondsWithOneOtherChoice) {
  // A loaded rifle and a target in plain view ahead.
  WeaponProperties rifle;
  rifle.m_kindCrc = kCoverAutomaticKind;
  rifle.m_clipSize = 30;
  rifle.m_maxAmmo = 120;
  CWeapon::InitStruct init;
  init.properties = &rifle;
  init.ammo = 90;
  CWeapon weapon(init);
  weapon.SetAmmo(30, 60);
  m_soldier.m_weaponSlots[0] = &weapon;
  m_ai.Targeting()->Init(SoldierAI::kAllied, 100.0f, static_cast<TargetableObject*>(m_soldier.GetTargetableObject()),
                         &m_ai);
  CoverTarget target(CVector3(-3, 10, 0), true);
  IRigInstance* rig = Keep(CoverRig(CVector3(0, 0, 0), kCoverHooked | CoverPointTactic::kFlagStandLeft));
  m_ai.GetRigController()->ActionSetRig(rig, true);
  const uint32_t fire = WeaponController::GetUseContextProtocols(5).fireFirst;

  const struct {
    float firing;
    uint32_t protocol;
  } cases[] = {{4.9f, fire}, {5.0f, CoverProtocolNamed("STAND")}, {0.0f, fire}};
  for (const auto& c : cases) {
    TakeCoverTimers(c.firing);
    ASSERT_EQ(CoverPointTactic::GetInstance()->Eval(&m_ai), 1);
    ASSERT_GE(m_ai.Actions()->GetNumActions(), 1);
    EXPECT_EQ(Protocol(0), c.protocol) << c.firing;
    if (c.protocol != fire) {
      EXPECT_EQ(m_ai.Actions()->GetNumActions(), 1);
      EXPECT_EQ(m_ai.GetTimerController()->GetTimer(CoverPointTactic::kTimerFiring), 0.0f) << "the spell starts over";
    }
    m_ai.Actions()->ClearActionList();
  }

  // Back at the cover it holds after another tactic used the timers, the soldier keeps them:
  // only entering a cover takes them over.
  AI::TimerController& timers = *m_ai.GetTimerController();
  timers.TrackTimers(6, CoverPointTactic::kNumTimers);
  timers.SetTimer(CoverPointTactic::kTimerFiring, 4.0f);
  ASSERT_EQ(CoverPointTactic::GetInstance()->Eval(&m_ai), 1);
  EXPECT_EQ(timers.GetOwner(), 6u);
  EXPECT_EQ(timers.GetTimer(CoverPointTactic::kTimerFiring), 4.0f);
  m_ai.Actions()->ClearActionList();
  target.DisableTarget();
}

}  // namespace
