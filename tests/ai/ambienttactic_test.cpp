// The ambient-scene tactic over an interaction point loaded as the game loads one: what a soldier
// queues at the point at full and at low detail, looping points, and which soldiers a point admits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/aiaction.h"
#include "ai/ambientictactic_local.h"
#include "ai/icspoint.h"
#include "ai/runtimerigprivate.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "nav_fixture.h"
#include "pointlevel_fixture.h"
#include "statemachine/esmtimer.h"
#include "testing/resourcestream.h"
#include "writers/propertyblock.h"
#include "writers/runtimerigs.h"

namespace {

using AI::AmbientICSTactic;
using AI::RuntimeRig::IRigInstance;
namespace rr = AI::RuntimeRig;

// Names of rigs are hashed with CalcString and names of protocols with CalcIString, so the two
// helpers can't be swapped: the definition in SetUp is keyed by the first, and every GetProtocol
// check compares against the second.
uint32_t AmbtCrc(const char* text) { return Qel::CRC32::CalcString(text); }
uint32_t AmbtProtocol(const char* name) { return Qel::CRC32::CalcIString(name); }

// The defaults give a point that queues its scene followed by an exit and lists no groups, so a
// test sets only what it varies.
struct AmbtOptions {
  bool loop = false;
  bool waitForPlay = false;
  std::vector<uint32_t> groups;
};

// A soldier at (5, 5) whose squad holds (15, 5) with a radius of 10, on a row of three 10 m
// squares; record 0 is a scene point at (15, 5).
class AmbientTacticTest : public aitest::BrainTest {
 protected:
  // The rig definition is streamed in after InitClass and before Startup, and the brain fixture is
  // set up only once the rig manager has started. TearDown takes these layers down in the opposite
  // order.
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    Velmora::ResourceManager::Initialize();
    rr::RigManager::InitClass();
    tools::RigDefinitionDesc scene{AmbtCrc("AmbtScene"), rr::kRigTypeAmbientICS, 0x88, 0.5f, 0, 0, false, {0xa93c73d5}};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({tools::RigDefinitionResource(scene)})));
    rr::RigManager::Startup();
    BrainTest::SetUp();
    ESM::Timer::Init();
    // The soldier starts 10 m from the objective at (15, 5). The scene point stands exactly on
    // that objective, so it lies well inside the 10 m radius.
    m_soldier.SetPosition(CVector3(5, 5, 0));
    GpsMemberController& squad = *m_ai.GetSquadMemberController();
    squad.SetMicroObjective(CVector3(15, 5, 0));
    PlaceObjectivePoint(PointFacing(0.0f, 10.0f));
  }
  // A test may already have called Unload itself, so everything done there must bear being
  // repeated here.
  void TearDown() override {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    Unload();
    ESM::Timer::Shutdown();
    BrainTest::TearDown();
    rr::RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  // An ASSERT that fails in this helper leaves only the helper, not the test that called it. The
  // point starts active in every test, and it is sent kInit by hand once its level is loaded.
  void Load(const AmbtOptions& o) {
    tools::PropertyBlockWriter w;
    tools::PropFieldRecord point("AmbtSmoke", "ICSPoint");
    point.At(15.0f, 5.0f, 0.0f)
        .String(rr::ICSKey::kRuntimeRig, "AmbtScene")
        .Bool(rr::ICSKey::kLoop, o.loop)
        .Bool(rr::ICSKey::kWaitForPlay, o.waitForPlay)
        .Bool(rr::ICSKey::kStartActive, true)
        .List(rr::ICSKey::kGroups, o.groups);
    w.AddFieldRecord(point);
    ASSERT_TRUE(m_level.Load(w));
    BSObjectTriggerEvent(pointtest::PointLevel::Object(0), int(rr::ICSEvent::kInit), nullptr, nullptr);
  }
  // The queued actions and the soldier's hold on the rig go first, because the rig belongs to the
  // point and the point goes with the level.
  void Unload() {
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    m_level.Unload();
  }
  // Valid only between Load and Unload, since record 0 must exist and its first state machine must
  // be an ICSPoint. Fetch the rig again after each Load rather than keeping the pointer.
  IRigInstance* Rig() const {
    BSObject* object = pointtest::PointLevel::Object(0);
    return dynamic_cast<rr::ICSPoint*>(object->m_pStateMachines->GetStateMachine(0))->GetRig();
  }
  // The soldier stands in the point's rig.
  void AtThePoint() {
    m_ai.GetRigController()->ActionLockRig(Rig());
    m_ai.GetRigController()->ActionSetRig(Rig(), false);
  }
  // Gives null when the slot holds another kind of action, such as the walk that full detail
  // queues for a soldier away from the point.
  CStationaryAction* Queued(int slot) const {
    return dynamic_cast<CStationaryAction*>(m_ai.Actions()->GetAction(slot));
  }
  static AmbientICSTactic& Tactic() { return *AmbientICSTactic::GetInstance(); }

  pointtest::PointLevel m_level;
};

TEST_F(AmbientTacticTest, AtLowDetailASoldierAtAPointPlaysOnWithoutLookingAndOneElsewhereStaysWhereItIs) {
  Load({});
  ASSERT_NE(Rig(), nullptr);
  EXPECT_EQ(Tactic().EvalLowResolution(&m_ai), 0) << "not at a point: no walk at low detail";
  EXPECT_EQ(m_ai.Actions()->GetNumActions(), 0);
  // Cleared so that the search made by the next Eval does not rest on an earlier query.
  rr::RigManager::GetSingleton().ClearQueryCache();
  ASSERT_EQ(Tactic().Eval(&m_ai), 1) << "at full detail it walks to the point";
  EXPECT_EQ(m_ai.Actions()->GetAction(0)->GetType(), CLocomotionAction::kType);
  EXPECT_EQ(m_ai.GetTimerController()->GetOwner(), AmbientICSTactic::kTimerOwner);
  m_ai.Actions()->ClearActionList();

  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    AtThePoint();  // again: the exit that was dropped let go of the point
    ASSERT_EQ(full ? Tactic().Eval(&m_ai) : Tactic().EvalLowResolution(&m_ai), 1);
    CStationaryAction* scene = Queued(0);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetProtocol(), AmbtProtocol("Action"));
    // Pending and value are checked apart because a request to stop tracking is still a request:
    // at low detail it is pending with the value false.
    EXPECT_TRUE(scene->IsHeadTrackingRequestPending());
    EXPECT_EQ(scene->GetHeadTrackingRequest(), full) << "the head follows the player at full detail only";
    m_ai.Actions()->ClearActionList();
  }
}

TEST_F(AmbientTacticTest, ALoopingPointGetsNoExitAndAWaitingPointOnlyTheIdle) {
  const struct {
    bool loop, waitForPlay;
    std::vector<const char*> protocols;
  } cases[] = {
      {false, false, {"Action", "Exit"}},
      {true, false, {"Action"}},
      {false, true, {"Idle"}},
  };
  // The flags are written into the point's record, so each case needs a level of its own, unloaded
  // before the next is loaded.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.loop << " " << c.waitForPlay);
    AmbtOptions o;
    o.loop = c.loop;
    o.waitForPlay = c.waitForPlay;
    Load(o);
    AtThePoint();
    ASSERT_EQ(Tactic().Eval(&m_ai), 1);
    // This must stop the test on a mismatch, because the loop below dereferences one queued action
    // for each expected protocol.
    ASSERT_EQ(m_ai.Actions()->GetNumActions(), int(c.protocols.size()));
    for (size_t i = 0; i < c.protocols.size(); ++i)
      EXPECT_EQ(Queued(int(i))->GetProtocol(), AmbtProtocol(c.protocols[i]));
    // Building a std::string makes this compare text instead of pointers. With "Action" in slot 0,
    // the exit is in slot 1.
    if (c.protocols.back() == std::string("Exit")) {
      EXPECT_TRUE(Queued(1)->ReleasesRig());
      EXPECT_FALSE(Queued(1)->GetHeadTrackingRequest());
    }
    Unload();
  }
}

TEST_F(AmbientTacticTest, AnEmptyGroupListAdmitsEverySoldierAndAHeldPointNone) {
  Load({});
  EXPECT_TRUE(Tactic().IsRigGoodForICS(&m_ai, Rig())) << "a soldier of no group";
  rr::RigController comrade;
  // A lock held by a second controller is enough to refuse the soldier, both when the rig is asked
  // about directly and when SelectRig searches for one.
  comrade.LockRig(Rig());
  EXPECT_FALSE(Tactic().IsRigGoodForICS(&m_ai, Rig()));
  rr::RigManager::GetSingleton().ClearQueryCache();
  IRigInstance* found = nullptr;
  EXPECT_FALSE(Tactic().SelectRig(&m_ai, &found));
  // Released before Unload, while the rig it refers to still exists.
  comrade.UnLockRig(Rig());
  Unload();

  AmbtOptions o;
  o.groups = {500};
  Load(o);
  EXPECT_FALSE(Tactic().IsRigGoodForICS(&m_ai, Rig())) << "listed groups keep out a soldier of none";
  // Same type and package as the scene's rig, but built on its own, with no ICSPoint behind it.
  IRigInstance orphan(rr::kRigTypeAmbientICS, 0x88);
  EXPECT_FALSE(Tactic().IsRigGoodForICS(&m_ai, &orphan)) << "no point answers for it";
}

}  // namespace
