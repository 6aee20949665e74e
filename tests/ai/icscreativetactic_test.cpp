// The creative tactics that send soldiers to scene spots on their way, or use a rig in a fixed way,
// over scene points loaded as the game loads them: which spot each choice takes, what a soldier
// queues at its spot, and the idle on the soldier's own fixed-fire rig.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ai/aiaction.h"
#include "ai/ambientictactic_local.h"
#include "ai/creativemanager_local.h"
#include "ai/fireaction_local.h"
#include "ai/fixedfireidletactic_local.h"
#include "ai/icspoint.h"
#include "ai/locomotionicstactic_local.h"
#include "ai/lowresambientics_local.h"
#include "ai/runtimerigprivate.h"
#include "ai/standandfireicstactic_local.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "nav_fixture.h"
#include "pointlevel_fixture.h"
#include "testing/resourcestream.h"
#include "weapons/weapon.h"
#include "writers/propertyblock.h"
#include "writers/runtimerigs.h"

namespace {

using AI::Creative::DistanceBasedLocomotionICSTactic;
using AI::Creative::LocomotionICSTactic;
using AI::Creative::StandAndFireICSTactic;
using AI::RuntimeRig::IRigInstance;
namespace rr = AI::RuntimeRig;

// Definitions are filed under the checksum of their name, while a scene point names its rig as
// text. The strings here and in Load must be spelt alike, or the point gets no rig.
uint32_t IcscCrc(const char* text) { return Qel::CRC32::CalcString(text); }

constexpr uint32_t kIcscLocomotionProtocol = 0xa93c73d5;  // gives the locomotion scene flag
constexpr uint32_t kIcscStationaryProtocol = 0xf36a3367;

// A spot lies on the ground at height 0, and the flag picks which of the two rig definitions its
// point asks for.
struct IcscSpot {
  float x, y;
  bool standAndFire = false;
};

// A soldier at (5, 5) on a row of three 10 m squares; each spot is a scene point of the level.
class IcscTacticTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    // Floor is virtual so that a derived fixture can change the ground while the rest of this
    // order stays the same.
    ASSERT_TRUE(navtest::Import(Floor()));
    Velmora::ResourceManager::Initialize();
    rr::RigManager::InitClass();
    std::vector<tools::StreamResource> definitions = {
        tools::RigDefinitionResource(
            {IcscCrc("IcscScene"), rr::kRigTypeAmbientICS, 0x88, 0.5f, 0, 0, false, {kIcscLocomotionProtocol}}),
        tools::RigDefinitionResource(
            {IcscCrc("IcscSaf"), rr::kRigTypeStandAndFireICS, 0x8a, 0.5f, 0, 0, false, {kIcscStationaryProtocol}})};
    // This flag is read once, here, so a derived fixture must set it before calling this SetUp.
    if (m_withFixedFireRigs)
      definitions.push_back(tools::RigDefinitionResource({rr::RigControllerNPC::kFixedFireRigDefinition,
                                                          rr::kRigTypeFixedFire,
                                                          0x8b,
                                                          0.5f,
                                                          0,
                                                          0,
                                                          false,
                                                          {kIcscStationaryProtocol}}));
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(definitions)));
    rr::RigManager::Startup();
    // The brain is made after the definitions are loaded, since the soldier's own fixed-fire rig
    // comes from one of them.
    BrainTest::SetUp();
    m_soldier.SetPosition(CVector3(5, 5, 0));
    // The objective is straight along x from the soldier. Alignment in the tests is the cosine
    // between this direction and the one to the spot.
    ObjectiveAt(CVector3(15, 5, 0));
  }
  void TearDown() override {
    // A test's weapon is a local that is already gone by now. If the test stopped early, the slot
    // would still point at it while the soldier is taken down.
    m_soldier.m_weaponSlots[0] = nullptr;
    Unload();
    BrainTest::TearDown();
    rr::RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  virtual tools::NavBlockWriter Floor() const { return navtest::Row(3); }
  void ObjectiveAt(const CVector3& at) { m_ai.GetSquadMemberController()->SetMicroObjective(at); }
  // Record i is spot i.
  void Load(const std::vector<IcscSpot>& spots) {
    tools::PropertyBlockWriter w;
    for (const IcscSpot& spot : spots) {
      tools::PropFieldRecord point("IcscSpot", "ICSPoint");
      point.At(spot.x, spot.y, 0.0f)
          .String(rr::ICSKey::kRuntimeRig, spot.standAndFire ? "IcscSaf" : "IcscScene")
          .Bool(rr::ICSKey::kStartActive, true);
      w.AddFieldRecord(point);
    }
    ASSERT_TRUE(m_level.Load(w));
    // Loading only creates the objects; this event starts the points, which then make the rigs
    // that Rig returns.
    for (size_t i = 0; i < spots.size(); ++i)
      BSObjectTriggerEvent(pointtest::PointLevel::Object(int(i)), int(rr::ICSEvent::kInit), nullptr, nullptr);
    m_count = int(spots.size());
  }
  void Unload() {
    // The soldier drops its actions and leaves its rig first, because unloading the level destroys
    // the points and the rigs with them.
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    m_level.Unload();
    m_count = 0;
  }
  // The rig belongs to the scene point, so the pointer is good only until Unload.
  static IRigInstance* Rig(int record) {
    BSObject* object = pointtest::PointLevel::Object(record);
    return dynamic_cast<rr::ICSPoint*>(object->m_pStateMachines->GetStateMachine(0))->GetRig();
  }
  // The record whose spot the tactic chooses; -1 for none.
  int Chosen(LocomotionICSTactic& tactic) {
    IRigInstance* rig = nullptr;
    if (!tactic.SelectRig(&m_ai, &rig)) return -1;
    for (int i = 0; i < m_count; ++i)
      if (Rig(i) == rig) return i;
    // A rig that belongs to none of the records gives a value of its own, so a wrong choice can't
    // pass for no choice.
    return -2;
  }
  // Puts the soldier in the rig without the walk: the rig is locked for it first and then taken.
  void AtSpot(int record) {
    m_ai.GetRigController()->ActionLockRig(Rig(record));
    m_ai.GetRigController()->ActionSetRig(Rig(record), false);
  }
  CStationaryAction* Queued(int slot) const {
    // Gives null when the action is of another kind, so a test can tell a walk from a scene.
    return dynamic_cast<CStationaryAction*>(m_ai.Actions()->GetAction(slot));
  }
  // Looks through the whole list, because the walk need not be the first action queued.
  bool QueuedAWalk() const {
    for (int i = 0; i < m_ai.Actions()->GetNumActions(); ++i)
      if (m_ai.Actions()->GetAction(i)->GetType() == CLocomotionAction::kType) return true;
    return false;
  }

  bool m_withFixedFireRigs = false;
  int m_count = 0;
  pointtest::PointLevel m_level;
};

TEST_F(IcscTacticTest, TheDirectionalChoiceNeedsAlignmentAboveItsThresholdAndTheDistanceBasedOneTakesTheNearestAhead) {
  // From (5, 5) the spot (5, 9) is at right angles, cosine 0, and (9, 8) has the offset (4, 3) of
  // length 5, cosine 0.8. (12, 6) reaches 0.99 but is 7.07 away against 4 for (5, 9), so the two
  // tactics part. The spot behind has cosine -1, which neither takes. With the objective underfoot
  // there is no direction: the directional choice finds nothing, and the other takes the spot 3.2
  // away before the one at 7.
  const struct {
    const char* what;
    CVector3 objective;
    std::vector<IcscSpot> spots;
    int locomotion, distanceBased;
  } cases[] = {
      {"at right angles (alignment 0)", {15, 5, 0}, {{5, 9}}, -1, 0},
      {"in line beats nearer at right angles", {15, 5, 0}, {{5, 9}, {12, 6}}, 1, 0},
      {"the better aligned of two", {15, 5, 0}, {{9, 8}, {12, 5.5f}}, 1, 0},
      {"alignment 0.8 passes 0.45", {15, 5, 0}, {{9, 8}}, 0, 0},
      {"behind", {15, 5, 0}, {{2, 5}}, -1, -1},
      {"objective where the soldier stands", {5, 5, 0}, {{12, 5}, {8, 6}}, -1, 1},
      {"farther than 10 in the ground plane", {15, 5, 0}, {{16, 5}, {13, 5}}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.spots);
    ObjectiveAt(c.objective);
    EXPECT_EQ(Chosen(*LocomotionICSTactic::GetInstance()), c.locomotion);
    EXPECT_EQ(Chosen(*DistanceBasedLocomotionICSTactic::GetInstance()), c.distanceBased);
    Unload();
  }
}

// The soldier's square (0, 0) has a square above it across a gap of 2, reached only the long way
// round through the squares to its right: about 17 of path to a spot 9 away in the ground plane.
class IcscDetourTest : public IcscTacticTest {
 protected:
  tools::NavBlockWriter Floor() const override {
    tools::NavBlockWriter w;
    w.AddSquare(0.0f, 0.0f, 10.0f);
    w.AddSquare(10.0f, 0.0f, 10.0f);
    // The fifth corner, at (10, 12), splits the left side of this area so that its upper part
    // matches the right side of the next one exactly. The part below it borders the gap.
    w.AddArea({{{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}, {10, 12, 0}}});
    w.AddArea({{{0, 12, 0}, {10, 12, 0}, {10, 20, 0}, {0, 20, 0}}});
    return w;
  }
};

TEST_F(IcscDetourTest, ASpotFartherThan10AlongThePathIsNotConsidered) {
  Load({{5, 14}});
  // The objective is straight up past the spot, so the alignment is perfect and only the length of
  // the path can rule the spot out.
  ObjectiveAt(CVector3(5, 15, 0));
  EXPECT_EQ(Chosen(*DistanceBasedLocomotionICSTactic::GetInstance()), -1);
  EXPECT_EQ(Chosen(*LocomotionICSTactic::GetInstance()), -1);
  // The spot is there for a search that walks farther.
  rr::RigQuery far;
  // This asks from the same place with a radius of 10, which covers the 9 to the spot, and differs
  // in allowing 100 of path. Finding the spot proves that it is hooked and that the floor is
  // connected.
  far.position = CVector3(5, 5, 0);
  far.radius = 10.0f;
  far.maximumPathDistance = 100.0f;
  far.type = rr::kRigTypeAmbientICS;
  rr::RigManager::GetSingleton().RunQuery(far);
  EXPECT_EQ(far.count, 1u);
}

TEST_F(IcscTacticTest, StandAndFireTakesOnlyItsOwnSpotsInLineAbove085) {
  // The first spot is of the right kind but its cosine is 0.8, the second has 0.99 but is a scene
  // spot, and the third has 0.997 and the right kind. Each tactic is left with just one candidate.
  Load({{9, 8, true}, {12, 6}, {12, 5.5f, true}});
  EXPECT_EQ(Chosen(*StandAndFireICSTactic::GetInstance()), 2) << "0.8 is too little; scene spots are not its";
  EXPECT_EQ(Chosen(*LocomotionICSTactic::GetInstance()), 1) << "nor are its spots the scene tactic's";
  EXPECT_FALSE(StandAndFireICSTactic::GetInstance()->IsDistanceBased());
  EXPECT_TRUE(DistanceBasedLocomotionICSTactic::GetInstance()->IsDistanceBased());
}

TEST_F(IcscTacticTest, LockedSpotsAreSkippedEvenWhenTheSoldierHoldsTheLock) {
  Load({{12, 5}});
  auto& tactic = *DistanceBasedLocomotionICSTactic::GetInstance();
  ASSERT_EQ(Chosen(tactic), 0);
  // Holding the lock doesn't make a spot eligible again: the check asks whether the rig is locked,
  // not by whom.
  m_ai.GetRigController()->ActionLockRig(Rig(0));
  EXPECT_EQ(Chosen(tactic), -1) << "its own lock";
  EXPECT_FALSE(tactic.IsValid(&m_ai, Rig(0)));
  m_ai.GetRigController()->UnLockRig(Rig(0));
  // A bare controller with no soldier is enough to hold a lock for someone else.
  rr::RigController comrade;
  comrade.LockRig(Rig(0));
  EXPECT_EQ(Chosen(tactic), -1) << "another's lock";
  comrade.UnLockRig(Rig(0));
  // With both locks gone the spot is chosen again, so the locks alone had kept it out.
  EXPECT_EQ(Chosen(tactic), 0);
  // This rig was made by hand and has no scene point behind it, so validity needs more than a free
  // rig of the right type.
  IRigInstance orphan(rr::kRigTypeAmbientICS, 0x88);
  EXPECT_FALSE(tactic.IsValid(&m_ai, &orphan)) << "no scene point answers for it";
}

TEST_F(IcscTacticTest, AtItsSpotASoldierPlaysActionThenExitAndHoldsNoRigAfterwardsThenWalksToTheNext) {
  Load({{12, 5}, {14, 5}});
  auto& tactic = *LocomotionICSTactic::GetInstance();
  ASSERT_EQ(tactic.Eval(&m_ai), 1);
  EXPECT_TRUE(QueuedAWalk());
  m_ai.Actions()->ClearActionList();

  // The same Eval has two outcomes: away from a spot it queues the walk, and in a spot's rig it
  // queues the scene.
  AtSpot(0);
  ASSERT_EQ(tactic.Eval(&m_ai), 1);
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
  EXPECT_EQ(Queued(0)->GetProtocol(), LocomotionICSTactic::kProtocolAction);
  EXPECT_EQ(Queued(1)->GetProtocol(), LocomotionICSTactic::kProtocolExit);
  // Only the exit lets go of the rig, so the soldier still holds its spot between the two scenes.
  EXPECT_FALSE(Queued(0)->ReleasesRig());
  EXPECT_TRUE(Queued(1)->ReleasesRig());
  // Neither scene has run. Dropping the exit action gives up the rig all the same, so a soldier
  // that is interrupted doesn't stay tied to the spot.
  m_ai.Actions()->ClearActionList();
  EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);

  // Standing where the spot it used is, the soldier walks on to the next one ahead.
  m_soldier.SetPosition(CVector3(12, 5, 0));
  // The first spot is now underfoot and free again, and must not be played a second time; the one
  // at 14 still lies ahead on the way to 15.
  ASSERT_EQ(tactic.Eval(&m_ai), 1);
  EXPECT_TRUE(QueuedAWalk());
}

TEST_F(IcscTacticTest, NoSpotOrNoSquadDeclinesWithNothingQueued) {
  // The only spot is behind the soldier and is a scene spot, so one tactic turns it down for its
  // direction and the other for its kind.
  Load({{2, 5}});
  EXPECT_EQ(LocomotionICSTactic::GetInstance()->Eval(&m_ai), 0);
  EXPECT_EQ(StandAndFireICSTactic::GetInstance()->Eval(&m_ai), 0);
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 0);
  SoldierAI squadless;
  EXPECT_EQ(LocomotionICSTactic::GetInstance()->Eval(&squadless), 0);
  EXPECT_EQ(LocomotionICSTactic::GetInstance()->Eval(nullptr), 0);
}

TEST_F(IcscTacticTest, StandAndFireFillsTheClipTo30AndFiresA30ShotBurstBesideItsSceneThenLeaves) {
  WeaponProperties rifle;
  // The clip holds 40, so the 30 found below is the tactic's own number and not simply a full
  // clip.
  rifle.m_clipSize = 40;
  rifle.m_maxAmmo = 120;
  CWeapon::InitStruct init;
  init.properties = &rifle;
  CWeapon weapon(init);
  m_soldier.m_weaponSlots[0] = &weapon;
  Load({{12, 5.5f, true}});
  // One clip starts above 30 and one below, and both must end at exactly 30. The reserve stays at
  // 60, so the rounds are set and not moved over from it.
  for (int clip : {45, 3}) {
    SCOPED_TRACE(clip);
    weapon.SetAmmo(unsigned(clip), 60);
    AtSpot(0);
    ASSERT_EQ(StandAndFireICSTactic::GetInstance()->Eval(&m_ai), 1);
    EXPECT_EQ(weapon.m_roundsInClip, 30);
    EXPECT_EQ(weapon.m_reserveAmmo, 60);
    ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
    EXPECT_EQ(Queued(0)->GetProtocol(), LocomotionICSTactic::kProtocolAction);
    const auto* burst = dynamic_cast<const CFireAction*>(Queued(0)->GetLink());
    ASSERT_NE(burst, nullptr) << "the burst runs beside the scene";
    EXPECT_EQ(burst->GetBullets(), 30);
    EXPECT_EQ(burst->GetSlot(), 0);
    EXPECT_EQ(Queued(1)->GetProtocol(), LocomotionICSTactic::kProtocolExit);
    EXPECT_TRUE(Queued(1)->ReleasesRig());
    m_ai.Actions()->ClearActionList();
  }
  // Unarmed, it still plays the spot.
  m_soldier.m_weaponSlots[0] = nullptr;
  // The soldier has to be put back in the rig, since clearing the last round's actions took it
  // out.
  AtSpot(0);
  EXPECT_EQ(StandAndFireICSTactic::GetInstance()->Eval(&m_ai), 1);
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 2);
}

TEST_F(IcscTacticTest, AtLowDetailTheLowResolutionFormStillWalksToAScene) {
  PlaceObjectivePoint(PointFacing(0.0f, 10.0f));
  Load({{15, 5}});
  // The ordinary tactic declines at low detail even with a spot in reach; the separate
  // low-resolution tactic is the one that answers there.
  EXPECT_EQ(AI::AmbientICSTactic::GetInstance()->EvalLowResolution(&m_ai), 0);
  auto* lowRes = AI::Creative::LowResolutionAmbientICS::GetInstance();
  ASSERT_EQ(lowRes->EvalLowResolution(&m_ai), 1);
  EXPECT_TRUE(QueuedAWalk());
}

TEST_F(IcscTacticTest, WithoutAFixedFireRigTheIdleTacticDeclines) {
  // The fixture loads no fixed-fire definition unless asked to, so this soldier has no such rig to
  // idle on.
  EXPECT_EQ(AI::Creative::FixedFireIdleTactic::GetInstance()->Eval(&m_ai), 0);
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 0);
}

class IcscFixedFireIdleTest : public IcscTacticTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which builds its list of definitions from it.
    m_withFixedFireRigs = true;
    IcscTacticTest::SetUp();
  }
};

TEST_F(IcscFixedFireIdleTest, TheSoldierIdlesOnItsFixedFireRigWithTheIdleARandomBitChooses) {
  auto& tactic = *AI::Creative::FixedFireIdleTactic::GetInstance();
  std::vector<unsigned> seen;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    // The seed is set twice: the first draw predicts the choice, and the second seeding makes Eval
    // draw the same number. This holds only while the tactic's choice is the first number it takes
    // from rand.
    std::srand(seed);
    const unsigned expected = (std::rand() & 1) ? AI::Creative::FixedFireIdleTactic::kProtocolIdle
                                                : AI::Creative::FixedFireIdleTactic::kProtocolOtherIdle;
    std::srand(seed);
    ASSERT_EQ(tactic.Eval(&m_ai), 1);
    ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
    EXPECT_EQ(Queued(0)->GetProtocol(), expected) << seed;
    EXPECT_EQ(Queued(0)->GetRig(), m_ai.m_rigController.m_pFixedFireRigA);
    seen.push_back(expected);
    m_ai.Actions()->ClearActionList();
  }
  // Both idles must have come up among the eight seeds, or the loop would have tested only one
  // side of the choice.
  EXPECT_NE(std::count(seen.begin(), seen.end(), AI::Creative::FixedFireIdleTactic::kProtocolIdle), 0);
  EXPECT_NE(std::count(seen.begin(), seen.end(), AI::Creative::FixedFireIdleTactic::kProtocolOtherIdle), 0);
}

}  // namespace
