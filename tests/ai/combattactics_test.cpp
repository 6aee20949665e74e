// The tactics that fight and move in the open: the walk to the squad's micro objective, fixed fire,
// close combat and the turn on the spot, over a navigation network written by the navigation writer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/aiaction.h"
#include "ai/closecombattactic_local.h"
#include "ai/coverpointtactic_local.h"
#include "ai/fixedfiretactic_local.h"
#include "ai/hitreactiontactic.h"
#include "ai/pathfindertactic_local.h"
#include "ai/runtimerig.h"
#include "ai/tacticmanager.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "nav_fixture.h"
#include "weapons/weapon.h"

namespace {

using AI::RuntimeRig::IRigInstance;

// Actions carry a protocol as a 32-bit number, the CRC32 of its name, so the tables below can
// spell the name out.
uint32_t CombatProtocolNamed(const char* name) { return Qel::CRC32::CalcIString(name); }

// Heading 0 faces +y, the direction from which the turn angles below are measured.
CMatrix CombatPlacedAt(const CVector3& at) {
  CMatrix m;
  m.BuildRotZ(0.0f);
  m.SetPos(at);
  return m;
}

// A soldier of its own, with a melee-capable rifle, standing at a point of the network.
class CombatFighter {
 public:
  // The weapon is built from m_rifle's settings and put in slot 0 as a bare pointer: m_weapon
  // keeps the ownership, the soldier only refers to it.
  explicit CombatFighter(const CVector3& at) {
    m_soldier.SetTMLocalToWorld(CombatPlacedAt(at));
    m_ai.Init(m_soldier, 1, 2);
    m_soldier.m_pAI = &m_ai;
    m_rifle.m_clipSize = 30;
    m_rifle.m_maxAmmo = 120;
    m_rifle.m_melee = 1;
    CWeapon::InitStruct init;
    init.properties = &m_rifle;
    init.ammo = 90;
    m_weapon = std::make_unique<CWeapon>(init);
    m_soldier.m_weaponSlots[0] = m_weapon.get();
  }
  // Members are destroyed in reverse order, so the weapon and the brain go before the soldier that
  // points at them. The actions and the rig are let go first, while everything they may refer to
  // still exists, and then the soldier's two pointers are cleared.
  ~CombatFighter() {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    m_soldier.m_weaponSlots[0] = nullptr;
    m_soldier.m_pAI = nullptr;
  }
  // The downcast is unchecked: it relies on the soldier's targetable object really being a
  // TargetableObject.
  TargetableObject* AsTarget() { return static_cast<TargetableObject*>(m_soldier.GetTargetableObject()); }

  aitest::TestSoldier m_soldier;
  SoldierAI m_ai;
  WeaponProperties m_rifle;
  std::unique_ptr<CWeapon> m_weapon;
};

// The level's AI and a row of three 10 m squares along x: (0..30, 0..10).
class CombatTacticsTest : public aitest::BrainTest {
 protected:
  // The base set-up comes first because it initialises the brain that the later lines place and
  // configure. If the import fails, the test body is skipped but TearDown still runs.
  void SetUp() override {
    BrainTest::SetUp();
    navtest::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    m_soldier.SetPosition(CVector3(5, 5, 0));
    // The soldier is of its brain's side, so that it is no target of its own.
    m_soldier.m_team = SoldierAI::kAllied;
    m_ai.Targeting()->Init(SoldierAI::kAllied, 50.0f, static_cast<TargetableObject*>(m_soldier.GetTargetableObject()),
                           &m_ai);
    m_fixedFireRig.SetFlags(AI::RuntimeRig::kRigFlagSpecial | AI::RuntimeRig::kProtocolFlagStationary);
    // The squad expects its threat along +y, the way the soldier faces.
    PlaceObjectivePoint(PointFacing(0.0f));
  }
  // m_fixedFireRig belongs to this class and is destroyed before the base's m_ai, so the brain
  // must drop its actions and its rig here. The network is shut down before the base unloads the
  // level.
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    navtest::PathfinderManager::Shutdown();
    BrainTest::TearDown();
  }
  GpsMemberController& Squad() { return *m_ai.GetSquadMemberController(); }

  // Not given to the brain by SetUp: a test that wants fixed fire assigns it to m_pFixedFireRigA
  // itself.
  IRigInstance m_fixedFireRig{AI::RuntimeRig::kRigTypeFixedFire, 0x61};
};

// The soldier stands in the first square and the objective lies in the third, so the middle square
// is the only link. The list is emptied between the two halves, so the final check speaks of the
// second Eval alone.
TEST_F(CombatTacticsTest, ThePathFinderWalksToTheMicroObjectiveOrDeclines) {
  Squad().SetMicroObjective(CVector3(25, 5, 0));
  ASSERT_EQ(TacticPathFinder::GetInstance()->Eval(&m_ai), 1);
  EXPECT_EQ(m_ai.GetTimerController()->GetOwner(), TacticPathFinder::kTimerOwner);
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
  EXPECT_EQ(m_ai.Actions()->GetAction(0)->GetType(), CLocomotionAction::kType);
  m_ai.Actions()->ClearActionList();

  navtest::Area(1)->MarkAsOutOfArea();  // the middle square is closed: no way through
  EXPECT_EQ(TacticPathFinder::GetInstance()->Eval(&m_ai), 0);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

// The soldier stands at x = 5. An objective at 25 is 20 m off, beyond the quarter metre, so it
// walks; one at 5.2 is 0.2 m off, so it stays and fires from the spot. Without a rig both
// distances are declined.
TEST_F(CombatTacticsTest, AFixedFireSoldierTooFarFromItsObjectiveWalksFirst) {
  // Squad property 1 allows a quarter metre about the objective.
  const struct {
    float objectiveX;
    bool rig;
    int accepts;
    unsigned firstAction;
  } cases[] = {
      {25.0f, true, 1, CLocomotionAction::kType},
      {5.2f, true, 1, CStationaryAction::kType},
      {25.0f, false, 0, 0},  // nowhere to walk into
      {5.2f, false, 0, 0},   // nowhere to stand: the next tactic is asked
  };
  for (const auto& c : cases) {
    Squad().SetMicroObjective(CVector3(c.objectiveX, 5, 0));
    m_ai.m_rigController.m_pFixedFireRigA = c.rig ? &m_fixedFireRig : nullptr;
    EXPECT_EQ(FixedFireTactic::GetInstance()->Eval(&m_ai), c.accepts) << c.objectiveX << " " << c.rig;
    // Holds for the declining rows too: the tactic takes over the timers whether or not it
    // accepts.
    EXPECT_EQ(m_ai.GetTimerController()->GetOwner(), FixedFireTactic::kTimerOwner);
    // A declined row leaves no action, which is read as type 0 to match the table.
    AIAction* first = m_ai.Actions()->GetAction(0);
    EXPECT_EQ(first ? first->GetType() : 0u, c.firstAction) << c.objectiveX << " " << c.rig;
    if (first && c.firstAction == CStationaryAction::kType) {
      EXPECT_EQ(first->GetProtocol(), CombatProtocolNamed("NONCOVER-STAND-IDLE")) << "nothing to fight: idle";
    }
    if (c.firstAction == CLocomotionAction::kType) {
      EXPECT_FLOAT_EQ(m_fixedFireRig.GetPosition().x, 25.0f) << "the rig waits at the objective";
      EXPECT_EQ(m_ai.GetTimerController()->GetTimer(FixedFireTactic::kTimerSinceMove), 0.0f);
    }
    // Without this, the row's action would still be action 0 in the next row, and the brain would
    // still hold the rig.
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
  }
}

// Until its squad gives it a spot, a soldier's micro objective is where it stands: with no room
// at all around it (squad property 1 is 0) a fixed-fire soldier idles there instead of walking.
TEST_F(CombatTacticsTest, ASoldierGivenNoSpotHoldsTheOneItStandsOn) {
  // Read before any SetMicroObjective, so it has to come from the soldier's own position, (5, 5),
  // and the squared distance is exactly 0.
  const CVector3 objective = Squad().GetMicroObjective();
  EXPECT_FLOAT_EQ(objective.x, 5.0f);
  EXPECT_FLOAT_EQ(objective.y, 5.0f);
  EXPECT_EQ(m_ai.GetDistanceToMicroObjectiveSquared(), 0.0f);
  m_ai.m_rigController.m_pFixedFireRigA = &m_fixedFireRig;
  ASSERT_EQ(FixedFireTactic::GetInstance()->Eval(&m_ai), 1);
  AIAction* first = m_ai.Actions()->GetAction(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetType(), CStationaryAction::kType);
  EXPECT_EQ(first->GetProtocol(), CombatProtocolNamed("NONCOVER-STAND-IDLE"));

  // A spot given by the squad replaces the standing position. From x = 5 to 25 is 20 m, hence 400
  // squared.
  Squad().SetMicroObjective(CVector3(25, 5, 0));
  EXPECT_FLOAT_EQ(Squad().GetMicroObjective().x, 25.0f) << "the spot the squad gave";
  EXPECT_FLOAT_EQ(m_ai.GetDistanceToMicroObjectiveSquared(), 400.0f);
}

// From the soldier at (5, 5, 0), the height limit includes its bound and works in both directions:
// 1.0 above and 1.0 below are both close. The distance limit excludes its bound: x = 10 is 5 m
// away and too far, x = 9.9 is 4.9 m and close.
TEST_F(CombatTacticsTest, CloseMeansWithinAMetreOfHeightAndUnderFiveMetresAcross) {
  const struct {
    CVector3 target;
    bool close;
  } cases[] = {
      {{9, 5, 1.5f}, false},  // 4 m away, 1.5 m higher
      {{9, 5, 1.0f}, true},  {{5, 1, -1.0f}, true}, {{10, 5, 0}, false}, {{9.9f, 5, 0}, true},
  };
  for (const auto& c : cases) {
    TargetableFakeObject target;
    target.Init(c.target, TargetableObject::kTeamAxis);
    EXPECT_EQ(CloseCombatTactic::TargetIsClose(&m_ai, &target), c.close) << c.target.x << " " << c.target.z;
  }
}

// The victim's melee rig serves as the claim on the victim. A successful HasMeleeAttacked locks it
// for the attacker's rig controller, and others are refused until the attacker's actions are
// cleared.
TEST_F(CombatTacticsTest, TwoSoldiersNeverMeleeOneTargetAtOnce) {
  // The rig outlives the actions that hold it.
  IRigInstance meleeRig(AI::RuntimeRig::kRigTypeMelee, 0x77);
  // The attackers stand one metre to either side of the victim, so distance cannot explain why the
  // second is refused. Being declared after the rig, all three fighters are destroyed before it.
  CombatFighter victim(CVector3(15, 5, 0)), first(CVector3(16, 5, 0)), second(CVector3(14, 5, 0));
  victim.m_ai.m_rigController.m_pMeleeRig = &meleeRig;
  CloseCombatTactic& tactic = *CloseCombatTactic::GetInstance();

  ASSERT_TRUE(tactic.HasMeleeAttacked(&first.m_ai, victim.AsTarget()));
  EXPECT_EQ(meleeRig.GetLockedBy(), first.m_ai.GetRigController());
  EXPECT_FLOAT_EQ(meleeRig.GetPosition().x, 15.0f) << "the rig waits at the target";
  EXPECT_EQ(first.m_ai.m_melee.m_meleeAttackCount, 1);
  const AIActionList& queued = *first.m_ai.Actions();
  // The walk to the rig must come before the strike. The count is asserted because both entries
  // are then read by index.
  ASSERT_GE(queued.GetNumActions(), 2);
  EXPECT_EQ(queued.GetAction(0)->GetType(), CLocomotionAction::kType);
  EXPECT_EQ(queued.GetAction(1)->GetProtocol(), WeaponController::kProtocolMeleeStrike);

  EXPECT_FALSE(tactic.HasMeleeAttacked(&second.m_ai, victim.AsTarget())) << "the target is taken";
  EXPECT_TRUE(second.m_ai.Actions()->IsEmpty());

  // Clearing the list is the only step between the refusal and the success, so it alone gives up
  // the lock.
  first.m_ai.Actions()->ClearActionList();
  EXPECT_EQ(meleeRig.GetLockedBy(), nullptr);
  EXPECT_TRUE(tactic.HasMeleeAttacked(&second.m_ai, victim.AsTarget())) << "free again";

  // A target without a melee rig cannot be fought hand to hand.
  victim.m_ai.m_rigController.m_pMeleeRig = nullptr;
  first.m_ai.Actions()->ClearActionList();
  EXPECT_FALSE(tactic.HasMeleeAttacked(&first.m_ai, victim.AsTarget()));
}

// Positive degrees turn left, negative right. The limits 30, 60 and 120 each belong to the smaller
// row: 60 still takes the 45 turn and 61 the 90, while 121 takes the 180. Crouching has protocols
// of its own.
TEST(CombatTurns, TurnsBeyondThirtyDegreesPickTheirRowStrictly) {
  const struct {
    float degrees;
    bool crouched;
    // 0 means no turn is needed.
    uint32_t protocol;
  } cases[] = {
      {30.0f, false, 0},
      {-30.0f, false, 0},
      {31.0f, false, CombatProtocolNamed("NONCOVER-STAND-TURN-LEFT-45-AIM")},
      {-31.0f, false, CombatProtocolNamed("NONCOVER-STAND-TURN-RIGHT-45-AIM")},
      {60.0f, false, CombatProtocolNamed("NONCOVER-STAND-TURN-LEFT-45-AIM")},
      {61.0f, false, CombatProtocolNamed("NONCOVER-STAND-TURN-LEFT-90-AIM")},
      {120.0f, false, CombatProtocolNamed("NONCOVER-STAND-TURN-LEFT-90-AIM")},
      {-121.0f, false, CombatProtocolNamed("NONCOVER-STAND-TURN-RIGHT-180-AIM")},
      {31.0f, true, 0xe166ed08},
      {-61.0f, true, 0xfc92dabf},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CombatTactic::TurnProtocol(c.degrees, c.crouched), c.protocol) << c.degrees << " " << c.crouched;
}

// The two angles lie either side of the thirty-degree limit, so only the second queues a turn.
TEST_F(CombatTacticsTest, ASoldierTurnsOnTheSpotTowardsItsTarget) {
  m_ai.m_rigController.m_pFixedFireRigA = &m_fixedFireRig;
  IRigInstance* rig = CombatTactic::SpecialRig(&m_ai, CombatTactic::kProtocolFlagStationary);
  ASSERT_EQ(rig, &m_fixedFireRig);
  const float toRadians = 3.14159265f / 180.0f;
  const struct {
    float degrees;  // of the target off the soldier's facing (+y), to the left
    bool turns;
  } cases[] = {{29.0f, false}, {31.0f, true}};
  for (const auto& c : cases) {
    TargetableFakeObject target;
    // Ten metres from the soldier, swung left of +y: at 31 degrees that is about (-0.15, 13.57).
    target.Init(CVector3(5 - 10 * std::sin(c.degrees * toRadians), 5 + 10 * std::cos(c.degrees * toRadians), 0),
                TargetableObject::kTeamAxis);
    EXPECT_EQ(CombatTactic::HasChangedPosition(&m_ai, &target, rig), c.turns) << c.degrees;
    if (c.turns) {
      ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
      auto* turn = static_cast<CStationaryAction*>(m_ai.Actions()->GetAction(0));
      EXPECT_EQ(turn->GetProtocol(), CombatProtocolNamed("NONCOVER-STAND-TURN-LEFT-45-AIM"));
      EXPECT_EQ(turn->GetAimTarget(), &target) << "the turn keeps aiming at the target";
    }
    // The queued turn points at target, which goes out of scope at the end of this pass, so the
    // list is emptied first.
    m_ai.Actions()->ClearActionList();
  }
  EXPECT_FALSE(CombatTactic::HasChangedPosition(&m_ai, nullptr, nullptr)) << "no rig to turn at";
}

// The names written to the stream and the expected singletons come from one table, so entry i of
// the loaded list must be the tactic in row i. This checks the order as well as the lookup.
TEST(CombatTacticTable, AListWrittenForTheLevelNamesTheBuiltTacticsByClassName) {
  const struct {
    const char* className;
    ITactic* tactic;
  } cases[] = {
      {"CloseCombatTactic", CloseCombatTactic::GetInstance()},
      {"CoverPointTactic", CoverPointTactic::GetInstance()},
      {"TacticHitReaction", TacticHitReaction::GetInstance()},
      {"AgonyTactic", AgonyTactic::GetInstance()},
      {"FixedFireTactic", FixedFireTactic::GetInstance()},
      {"TacticPathFinder", TacticPathFinder::GetInstance()},
      {"TacticVehiclePathFinder", TacticVehiclePathFinder::GetInstance()},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.className);
  aitest::LoadLevelAI({tools::TacticsListResource(0x30, names)});
  const TacticsList* list = TacticManager::GetInstance()->GetTacticList(0x30, nullptr);
  ASSERT_NE(list, nullptr);
  // Asserted, as the loop below indexes the table by the list's count.
  ASSERT_EQ(list->GetNumTactics(), int(std::size(cases)));
  for (int i = 0; i < list->GetNumTactics(); ++i) EXPECT_EQ(list->GetTactic(i), cases[i].tactic) << cases[i].className;
  // The display name differs from the class name, so it cannot be used to name a tactic in a list.
  EXPECT_STREQ(CloseCombatTactic::GetInstance()->GetName(), "Tactic:CloseCombat");
  // A plain TEST has no fixture to unload the level, so it is done here.
  aitest::UnloadLevelAI();
}

}  // namespace
