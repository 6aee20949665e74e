// The creative tactic manager's table, and creative rig points of a level written with the property
// block writer and loaded as the game loads one: their rigs, the creative query, the soldiers
// entering and leaving, and disabling after one use.
#include "ai/creativerigpoint_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/creativemanager_local.h"
#include "ai/icspoint.h"
#include "ai/tactic_local.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "nav_fixture.h"
#include "pointlevel_fixture.h"
#include "testing/resourcestream.h"
#include "writers/propertyblock.h"
#include "writers/runtimerigs.h"

namespace {

using AI::RuntimeRig::CreativeRigPoint;
using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::RigManager;
namespace rr = AI::RuntimeRig;

uint32_t CrpCrc(const char* text) { return Qel::CRC32::CalcString(text); }

TEST(CreativeManager, GivesEachCreativeTacticOnceByItsClassNameAndNullForOtherNames) {
  ASSERT_TRUE(AI::Creative::Manager::InitClass());
  AI::Creative::Manager* manager = AI::Creative::Manager::GetSingleton();
  ASSERT_NE(manager, nullptr);
  // A repeated InitClass must still report success and must leave the first singleton in place, so
  // pointers already taken from GetSingleton stay good.
  ASSERT_TRUE(AI::Creative::Manager::InitClass());
  EXPECT_EQ(AI::Creative::Manager::GetSingleton(), manager) << "made once";

  for (const char* name : {"StandAndFireICSTactic", "DistanceBasedLocomotionICSTactic", "LowResolutionAmbientICS",
                           "LocomotionICSTactic", "FixedFireIdleTactic", "GrenadeReactionsTactic", "StayOnMMGTactic",
                           "PersuePlayerTactic", "DeathFromAboveTactic"}) {
    SCOPED_TRACE(name);
    // The lookup key is the CRC of the bare class name, while the tactic's own name carries a
    // "Tactic:" prefix. Hashing GetName() would therefore miss, as the
    // "Tactic:LocomotionICSTactic" entry in the list below shows.
    ITactic* tactic = manager->GetTactic(CrpCrc(name));
    ASSERT_NE(tactic, nullptr);
    EXPECT_EQ(std::string(tactic->GetName()), std::string("Tactic:") + name);
    EXPECT_EQ(manager->GetTactic(CrpCrc(name)), tactic) << "a second request gives the same object";
  }
  // Core tactics, and names nobody knows.
  for (const char* name :
       {"CoverPointTactic", "AmbientICSTactic", "HotSpotTactic", "MMGTactic", "Tactic:LocomotionICSTactic", "Nobody"}) {
    EXPECT_EQ(manager->GetTactic(CrpCrc(name)), nullptr) << name;
  }
  // A manager built directly, not the one InitClass made, returns null even for a name the
  // singleton resolves. Lookups have to go through GetSingleton to find a tactic.
  AI::Creative::Manager base;
  EXPECT_EQ(base.GetTactic(CrpCrc("LocomotionICSTactic")), nullptr) << "the base knows no tactic";
}

// The same key is used on both sides: the rig definition is registered under this CRC, and the
// level record names "CrpPerch" as a string that the point must turn into the same value. If the
// two spellings part, the point finds no definition.
const uint32_t kCrpDefinition = CrpCrc("CrpPerch");
// Both the enter and the exit messages are sent to this group, so the one listener registered on
// it records them in the order they were sent.
constexpr uint32_t kCrpListenerGroup = 710;

// A soldier whose brain enters and leaves the point's rig through its rig controller, with a level
// running so that the rig's owner hears of it; record 0 is the point at (15, 5).
class CreativeRigPointTest : public aitest::BrainTest {
 protected:
  // The perch definition is read after the rig manager's InitClass and before its Startup. All of
  // that comes before the base fixture's SetUp, so the brain starts with the floor and the rig
  // definitions already in place.
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    Velmora::ResourceManager::Initialize();
    RigManager::InitClass();
    // The definition's type is the one RigsFound counts; with another type here every count in
    // these tests would be 0.
    tools::RigDefinitionDesc perch{kCrpDefinition, rr::kRigTypeDeathFromAbove, 0x89, 0.5f, 0, 0, false, {0xf36a3367}};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({tools::RigDefinitionResource(perch)})));
    RigManager::Startup();
    BrainTest::SetUp();
    Game::s_Game.GetGameFlow().m_inLevel = 1;
  }
  // The in-level flag is cleared first, so the forced leave that follows happens with no level
  // running. The soldier has to be out of the rig before the level unloads, because the point
  // takes its rig with it. The managers go last, in the reverse of the order SetUp started them.
  void TearDown() override {
    Game::s_Game.GetGameFlow().m_inLevel = 0;
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    m_level.Unload();
    BrainTest::TearDown();
    RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  // Writes a level with a single record, which is why Object(0) is the point. Loading alone does
  // not settle its state: the kInit event sent at the end does, leaving the point Active with a
  // rig when startActive is true, and Inactive with none when it is false.
  void Load(bool disableAfterUse, bool startActive = true) {
    tools::PropertyBlockWriter w;
    tools::PropFieldRecord point("CrpPerch", "CreativeRigPoint");
    point.At(15.0f, 5.0f, 0.0f)
        .String(rr::ICSKey::kRuntimeRig, "CrpPerch")
        .Bool(rr::ICSKey::kDisableAfterUse, disableAfterUse)
        .Bool(rr::ICSKey::kStartActive, startActive)
        .Names(rr::kICSEnterKeys.messages, {"CrpEntered"})
        .List(rr::kICSEnterKeys.groups, {kCrpListenerGroup})
        .Names(rr::kICSExitKeys.messages, {"CrpLeft"})
        .List(rr::kICSExitKeys.groups, {kCrpListenerGroup});
    w.AddFieldRecord(point);
    ASSERT_TRUE(m_level.Load(w));
    Send(rr::ICSEvent::kInit);
  }
  static BSObject* Object() { return pointtest::PointLevel::Object(0); }
  // Looked up afresh on each call, because tests unload and reload the level and a kept reference
  // would outlive its object.
  CreativeRigPoint& Point() const { return *pointtest::StateMachineOf<CreativeRigPoint>(Object()); }
  std::string State() const { return Point().GetStateName(); }
  void Send(uint32_t id) const { BSObjectTriggerEvent(Object(), int(id), nullptr, nullptr); }
  // The rig is locked for the soldier before it is set. The point must be active, since an
  // inactive or disabled one has no rig to give.
  void Enter() {
    m_ai.GetRigController()->ActionLockRig(Point().GetRig());
    m_ai.GetRigController()->ActionSetRig(Point().GetRig(), false);
  }
  void Leave() { m_ai.GetRigController()->ActionSetRig(nullptr, false); }
  // Counts by searching around the point's position instead of asking the point, so a rig left
  // behind after the point has dropped its pointer would still be noticed.
  static int RigsFound() { return pointtest::RigsOfTypeNear(CVector3(15.0f, 5.0f, 0.0f), rr::kRigTypeDeathFromAbove); }

  pointtest::PointLevel m_level;
  pointtest::GroupListener m_listener{kCrpListenerGroup};
};

TEST_F(CreativeRigPointTest, AnActivePointOwnsAPlacedHookedRigAndOnlyThenAnswersTheCreativeQuery) {
  Load(false, false);
  EXPECT_EQ(State(), "Inactive");
  EXPECT_EQ(Point().GetRig(), nullptr);
  EXPECT_EQ(rr::PointAnswering<rr::QueryCreativeRigEvent>(&Point()), nullptr) << "only an active point answers";

  Send(rr::ICSEvent::kActivate);
  EXPECT_EQ(State(), "Active");
  IRigInstance* rig = Point().GetRig();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(Point().GetRigDefinition(), kCrpDefinition);
  // The rig's event receiver is its way back to the point. The queries below start from the rig
  // alone and reach the point through it.
  EXPECT_EQ(rig->GetEventReceiver(), &Point());
  EXPECT_EQ(rig->GetPosition().x, 15.0f);
  EXPECT_EQ(RigsFound(), 1);
  EXPECT_EQ(rr::PointAnswering<rr::QueryCreativeRigEvent>(rig->GetEventReceiver()), &Point());
  EXPECT_EQ(rr::PointAnswering<rr::QueryICSEvent>(rig->GetEventReceiver()), nullptr) << "not a scene point";
  Send(rr::ICSEvent::kActivate);
  EXPECT_EQ(Point().GetRig(), rig) << "a second activation keeps the rig";

  // Deactivated, it stays inactive without a rig until it is activated again.
  Send(rr::ICSEvent::kDeactivate);
  EXPECT_EQ(State(), "Inactive");
  EXPECT_EQ(Point().GetRig(), nullptr);
  EXPECT_EQ(RigsFound(), 0);
  Send(rr::ICSEvent::kActivate);
  EXPECT_NE(Point().GetRig(), nullptr);
  // Disabling removes the rig just as deactivating does, but the state is final: a later kActivate
  // revives an Inactive point and is ignored by a Disabled one.
  Send(rr::ICSEvent::kDisable);
  EXPECT_EQ(State(), "Disabled");
  EXPECT_EQ(RigsFound(), 0);
  Send(rr::ICSEvent::kActivate);
  EXPECT_EQ(State(), "Disabled") << "for good";
}

TEST_F(CreativeRigPointTest, AfterItsFirstUserLeavesAPointThatDisablesAfterUseIsDisabledWithoutItsRig) {
  for (bool disableAfterUse : {true, false}) {
    SCOPED_TRACE(disableAfterUse);
    Load(disableAfterUse);
    // The listener outlives both passes of the loop, so without this the second pass would find
    // four messages instead of two.
    m_listener.heard.clear();
    IRigInstance* rig = Point().GetRig();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(Point().IsDisabledAfterUse(), disableAfterUse);
    Enter();
    EXPECT_EQ(Point().GetSoldier(), &m_soldier);
    m_ai.Actions()->AddAction(new aitest::TestAction);  // the walk away, queued as it leaves
    Leave();
    // The whole list is compared, so the order counts and a message sent twice would fail.
    EXPECT_EQ(m_listener.heard, (std::vector<uint32_t>{CrpCrc("CrpEntered"), CrpCrc("CrpLeft")}));
    EXPECT_EQ(Point().GetSoldier(), nullptr);
    EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);
    EXPECT_EQ(m_ai.Actions()->GetNumActions(), 1) << "the rig going under the leave drops nothing";
    if (disableAfterUse) {
      EXPECT_EQ(State(), "Disabled");
      EXPECT_EQ(Point().GetRig(), nullptr);
      EXPECT_EQ(RigsFound(), 0);
    } else {
      EXPECT_EQ(State(), "Active");
      EXPECT_EQ(Point().GetRig(), rig) << "used again at once";
    }
    m_ai.Actions()->ClearActionList();
    m_level.Unload();
  }
}

TEST_F(CreativeRigPointTest, APointDestroyedWhileItsRigExistsTakesTheRigWithIt) {
  Load(false);
  // The soldier is put in the rig first, so that destroying the point has to release a rig in use
  // and not only an idle one.
  Enter();
  ASSERT_EQ(RigsFound(), 1);
  // The level object goes while the soldier stands in its rig: no rig is left pointing at the point
  // that went (the sanitizer would say), and the soldier is out of it.
  BSFreeAllBSObject();
  EXPECT_EQ(RigsFound(), 0);
  EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);

  // The restart's order: every rig made at run time goes, then the level objects.
  m_level.Unload();
  Load(false);
  ASSERT_NE(Point().GetRig(), nullptr);
  // Reset takes the rig while its point is still alive. The point has to forget the pointer at
  // that moment, or its own destruction just after would act on a rig that is already gone.
  RigManager::Reset();
  EXPECT_EQ(Point().GetRig(), nullptr);
  BSFreeAllBSObject();
  EXPECT_EQ(RigsFound(), 0);
}

}  // namespace
