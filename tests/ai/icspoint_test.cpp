// Interaction points of a level written with the property block writer and loaded as the game
// loads one: their rigs made from the level's rig definitions, the soldiers entering and leaving
// through the rig events, the messages they send, re-arming, disabling and waiting for "Play".
#include "ai/icspoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/runtimerigprivate.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "nav_fixture.h"
#include "pointlevel_fixture.h"
#include "statemachine/esmtimer.h"
#include "testing/resourcestream.h"
#include "writers/propertyblock.h"
#include "writers/runtimerigs.h"

namespace {

using AI::RuntimeRig::ICSPoint;
using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::RigManager;
namespace rr = AI::RuntimeRig;

uint32_t IcspCrc(const char* text) { return Qel::CRC32::CalcString(text); }

const uint32_t kIcspScene = IcspCrc("IcspScene");
constexpr uint32_t kIcspListenerGroup = 700;
constexpr uint32_t kIcspSoldierGroup = 500;

// Hears the messages sent to the listener group.
class IcspListener : public IEventReceiver {
 public:
  IcspListener() { EventReceivers::Add(*this); }
  ~IcspListener() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& event) override { heard.push_back(event.GetUID()); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return kIcspListenerGroup; }
  std::vector<uint32_t> heard;
};

struct IcspOptions {
  std::string rig = "IcspScene";
  bool disableAfterUse = false;
  float delay = 0.0f;  // seconds
  bool waitForPlay = false;
  bool startActive = true;
  std::vector<uint32_t> groups;
};

// A soldier whose brain enters and leaves the point's rig through its rig controller, with a level
// running so that the rig's owner hears of it.
class IcspPointTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    Velmora::ResourceManager::Initialize();
    RigManager::InitClass();
    tools::RigDefinitionDesc scene{kIcspScene, rr::kRigTypeAmbientICS, 0x88, 0.5f, 0, 0, false, {0xa93c73d5}};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({tools::RigDefinitionResource(scene)})));
    RigManager::Startup();
    BrainTest::SetUp();
    ESM::Timer::Init();
    Game::s_Game.GetGameFlow().m_inLevel = 1;
  }
  void TearDown() override {
    Game::s_Game.GetGameFlow().m_inLevel = 0;
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    Unload();
    ESM::Timer::Shutdown();
    BrainTest::TearDown();
    RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  // Record 0 the point at (15, 5), with messages to the listener group as soldiers come and go.
  void Load(const IcspOptions& o) {
    tools::PropertyBlockWriter w;
    tools::PropFieldRecord point("Smoke", "ICSPoint");
    point.At(15.0f, 5.0f, 0.0f)
        .String(rr::ICSKey::kRuntimeRig, o.rig)
        .Bool(rr::ICSKey::kDisableAfterUse, o.disableAfterUse)
        .Float(rr::ICSKey::kReactivationDelay, o.delay)
        .Bool(rr::ICSKey::kWaitForPlay, o.waitForPlay)
        .Bool(rr::ICSKey::kStartActive, o.startActive)
        .List(rr::ICSKey::kGroups, o.groups)
        .Names(rr::kICSEnterKeys.messages, {"Entered"})
        .List(rr::kICSEnterKeys.groups, {kIcspListenerGroup})
        .Names(rr::kICSExitKeys.messages, {"Left"})
        .List(rr::kICSExitKeys.groups, {kIcspListenerGroup});
    w.AddFieldRecord(point);
    ASSERT_TRUE(m_level.Load(w));
    Send(rr::ICSEvent::kInit);
  }
  void Unload() { m_level.Unload(); }
  static BSObject* Object() { return pointtest::PointLevel::Object(0); }
  ICSPoint& Point() const { return *pointtest::StateMachineOf<ICSPoint>(Object()); }
  std::string State() const { return Point().GetStateName(); }
  void Send(uint32_t id) const { BSObjectTriggerEvent(Object(), int(id), nullptr, nullptr); }
  // The soldier takes the point's rig as its actions do, then leaves it for a walk.
  void Enter() {
    m_ai.GetRigController()->ActionLockRig(Point().GetRig());
    m_ai.GetRigController()->ActionSetRig(Point().GetRig(), false);
  }
  void Leave() { m_ai.GetRigController()->ActionSetRig(nullptr, false); }
  // The rigs of the scene's type hooked around the point.
  static int RigsFound() { return pointtest::RigsOfTypeNear(CVector3(15.0f, 5.0f, 0.0f), rr::kRigTypeAmbientICS); }

  pointtest::PointLevel m_level;
  IcspListener m_listener;
};

TEST_F(IcspPointTest, AnActivePointOwnsAPlacedHookedRigAndAnswersTheQueryForItself) {
  Load({});
  EXPECT_EQ(State(), "Active");
  IRigInstance* rig = Point().GetRig();
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->GetEventReceiver(), &Point());
  EXPECT_EQ(rig->GetPosition().x, 15.0f);
  EXPECT_EQ(RigsFound(), 1);
  EXPECT_TRUE(Point().IsTracking());
  rr::QueryICSEvent query;
  rig->GetEventReceiver()->HandleEventOrMessage(query);
  EXPECT_EQ(query.GetPoint(), &Point());

  Enter();
  EXPECT_EQ(Point().GetSoldier(), &m_soldier);
  Send(rr::ICSEvent::kDeactivate);
  EXPECT_EQ(State(), "Inactive");
  EXPECT_EQ(Point().GetRig(), nullptr);
  EXPECT_EQ(RigsFound(), 0);
  EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr) << "the soldier is out of the rig that went";
  EXPECT_EQ(Point().GetSoldier(), nullptr);
  rr::QueryICSEvent unanswered;
  Point().HandleEventOrMessage(unanswered);
  EXPECT_EQ(unanswered.GetPoint(), nullptr) << "only an active point answers";

  // Activated again, it makes a new rig.
  Send(rr::ICSEvent::kActivate);
  EXPECT_NE(Point().GetRig(), nullptr);
  EXPECT_EQ(RigsFound(), 1);

  // A point naming no loaded definition holds no rig, and no query finds it.
  Unload();
  IcspOptions unknown;
  unknown.rig = "IcspNone";
  Load(unknown);
  EXPECT_EQ(State(), "Active");
  EXPECT_EQ(Point().GetRig(), nullptr);
  EXPECT_EQ(RigsFound(), 0);
}

TEST_F(IcspPointTest, AfterAUseThePointDisablesRearmsOrStaysActiveAsItsPropertiesSay) {
  const struct {
    bool disableAfterUse;
    float delay;
    const char* stateAfterLeave;
    const char* stateAfterDelay;
  } cases[] = {
      {true, 2.0f, "Disabled", "Disabled"},
      {true, 0.0f, "Disabled", "Disabled"},
      {false, 0.0f, "Active", "Active"},
      {false, 1.0f, "Inactive", "Active"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.disableAfterUse << " " << c.delay);
    IcspOptions o;
    o.disableAfterUse = c.disableAfterUse;
    o.delay = c.delay;
    Load(o);
    m_listener.heard.clear();
    IRigInstance* rig = Point().GetRig();
    ASSERT_NE(rig, nullptr);
    Enter();
    Leave();
    EXPECT_EQ(m_listener.heard, (std::vector<uint32_t>{IcspCrc("Entered"), IcspCrc("Left")}));
    EXPECT_EQ(State(), c.stateAfterLeave);
    EXPECT_EQ(Point().GetRig() != nullptr, std::string(c.stateAfterLeave) == "Active");
    if (std::string(c.stateAfterLeave) == "Active") {
      EXPECT_EQ(Point().GetRig(), rig) << "used again at once";
    }
    ESM::Timer::UpdateTimers(60.0f);
    EXPECT_EQ(State(), c.stateAfterDelay);
    EXPECT_EQ(RigsFound(), std::string(c.stateAfterDelay) == "Active" ? 1 : 0);
    Unload();
  }
}

TEST_F(IcspPointTest, ALeaveAfterWhichThePointDestroysItsRigKeepsTheSoldiersQueuedActions) {
  const struct {
    bool disableAfterUse;
    float delay;
  } cases[] = {{true, 0.0f}, {true, 2.0f}, {false, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.disableAfterUse << " " << c.delay);
    IcspOptions o;
    o.disableAfterUse = c.disableAfterUse;
    o.delay = c.delay;
    Load(o);
    Enter();
    // The walk that takes the soldier away is queued as it leaves; the rig going under the
    // leave must not drop it.
    m_ai.Actions()->AddAction(new aitest::TestAction);
    Leave();
    EXPECT_EQ(Point().GetRig(), nullptr);
    EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);
    EXPECT_EQ(m_ai.Actions()->GetNumActions(), 1);
    m_ai.Actions()->ClearActionList();
    Unload();
  }
}

TEST_F(IcspPointTest, ARestartDestroysThePointsRigBeforeThePointAndThePointForgetsIt) {
  Load({});
  Enter();
  RigManager::Reset();
  EXPECT_EQ(Point().GetRig(), nullptr);
  EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);
  EXPECT_EQ(RigsFound(), 0);
  EXPECT_EQ(State(), "Active");

  // A point that outlives the reset makes a new rig when it is activated again.
  Send(rr::ICSEvent::kDeactivate);
  Send(rr::ICSEvent::kActivate);
  ASSERT_NE(Point().GetRig(), nullptr);
  EXPECT_EQ(RigsFound(), 1);

  // The restart's order: every rig made at run time goes, then the level objects; the point
  // touches no rig that went (the sanitizer would say).
  RigManager::Reset();
  BSFreeAllBSObject();
  EXPECT_EQ(RigsFound(), 0);
}

TEST_F(IcspPointTest, WaitForPlayMakesEveryUseWaitForItsOwnPlayMessage) {
  IcspOptions o;
  o.waitForPlay = true;
  Load(o);
  EXPECT_TRUE(Point().IsPlayPending());
  for (int use = 0; use < 2; ++use) {
    Send(rr::ICSEvent::kPlay);
    EXPECT_FALSE(Point().IsPlayPending());
    Enter();
    Leave();
    EXPECT_TRUE(Point().IsPlayPending()) << use;
  }
  // Without the property nothing waits.
  o.waitForPlay = false;
  Unload();
  Load(o);
  Enter();
  Leave();
  EXPECT_FALSE(Point().IsPlayPending());
}

TEST_F(IcspPointTest, AnEmptyGroupListAdmitsEveryoneAndAListAdmitsItsGroupsOnly) {
  const FlexPropList* soldierGroups = nullptr;
  Load({});
  EXPECT_TRUE(Point().DoesGroupMatch(soldierGroups));
  EXPECT_TRUE(Point().DoesGroupMatch(&g_EmptyFlexPropList));
  Unload();
  IcspOptions o;
  o.groups = {kIcspSoldierGroup, 501};
  Load(o);
  EXPECT_FALSE(Point().DoesGroupMatch(&g_EmptyFlexPropList));
  const FlexPropList* own = GetTrigger(0)->GetList(rr::ICSKey::kGroups);
  EXPECT_TRUE(Point().DoesGroupMatch(own));
}

TEST_F(IcspPointTest, ALeavingSoldierWhoseObjectWentIsNotTouchedAndADestroyedPointLeavesNoRig) {
  Load({});
  IRigInstance* rig = Point().GetRig();
  ASSERT_NE(rig, nullptr);
  {
    // The soldier object goes before its brain, which leaves the rig as it goes.
    SoldierAI brain;
    aitest::TestSoldier gone;
    brain.Init(gone, 1, 2);
    gone.m_pAI = &brain;
    brain.GetRigController()->ActionLockRig(rig);
    brain.GetRigController()->ActionSetRig(rig, false);
    EXPECT_EQ(Point().GetSoldier(), &gone);
    brain.Actions()->ClearActionList();
  }
  // The brain left the rig with no soldier to name; nothing of the soldier was touched (the
  // sanitizer would say).
  EXPECT_EQ(Point().GetSoldier(), nullptr);
  EXPECT_EQ(rig->GetLockedBy(), nullptr);
  EXPECT_EQ(m_listener.heard.back(), IcspCrc("Left"));

  // The head of a soldier that talks at the point follows the player; the leaving clears it.
  Enter();
  m_soldier.SetTalkPartner(&Point());
  m_soldier.SetHeadTracking(true);
  Leave();
  EXPECT_EQ(m_soldier.m_pTalkPartner, nullptr);
  EXPECT_FALSE(m_soldier.IsHeadTracking());

  // The soldier stands in the rig as the point's level object goes: the rig goes too, and the
  // soldier is out of it.
  Enter();
  ASSERT_EQ(RigsFound(), 1);
  BSFreeAllBSObject();
  EXPECT_EQ(RigsFound(), 0);
  EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);
}

}  // namespace
