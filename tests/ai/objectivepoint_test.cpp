// Objective points of a level written with the objective-trigger and squad-definition writers and
// loaded as the game loads one: the squad's first point, the hand-over along the chain at once or
// after the wait in game ticks, deactivation, the player-position point, the settings the squad
// reads, the target-group match, and the limits of the controllers and the manager.
#include "ai/objectivepoint_local.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ai/gpsmanager.h"
#include "ai/objectivecontroller_local.h"
#include "ai/objectivemanager_local.h"
#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "pointlevel_fixture.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "statemachine/esmtimer.h"
#include "statemachine/eventreceiver.h"
#include "writers/objectivetrigger.h"
#include "writers/propertyblock.h"
#include "writers/squaddefinition.h"

namespace {

using AI::ObjectiveController;
using AI::ObjectiveManager;
using AI::ObjectivePoint;
namespace ev = AI::ObjectiveEvent;

uint32_t ObjtId(const char* name) { return Qel::CRC32::CalcString(name); }

constexpr uint32_t kObjtListenerGroup = 910;

// Hears the messages sent to the listener group.
class ObjtListener : public IEventReceiver {
 public:
  ObjtListener() { EventReceivers::Add(*this); }
  ~ObjtListener() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& event) override { heard.push_back(event.GetUID()); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return kObjtListenerGroup; }
  std::vector<uint32_t> heard;
};

// The local player, standing where a test puts it.
class ObjtPlayerNode : public SceneNode {
 public:
  explicit ObjtPlayerNode(const CVector3& at) { SetPosition(at); }
};

// A point of squad "SquadA" at x along the x axis, a sphere of radius 2, naming the next one.
tools::ObjectiveTriggerDesc ObjtPoint(const std::string& point, const std::string& next, float x, int32_t wait = 0) {
  tools::ObjectiveTriggerDesc d;
  d.name = "Obj" + point;
  d.point = point;
  d.next = next;
  d.squad = "SquadA";
  d.x = x;
  d.waitTime = wait;
  d.reachedGroups = {kObjtListenerGroup};
  return d;
}

class ObjectivePointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GpsManager::Init();
    ObjectiveManager::Reset();
    ESM::Timer::Init();
  }
  void TearDown() override {
    m_level.Unload();
    GpsManager::Reset();
    ObjectiveManager::Reset();
    ESM::Timer::Shutdown();
  }
  // Squad "SquadA" (first point given) is record 0, the points follow in order; every point is
  // initialised as the level's start does.
  void Load(const std::vector<tools::ObjectiveTriggerDesc>& points, const std::string& first = "P1") {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(tools::SquadDefinitionRecord({"AlphaDef", "SquadA", 0, first}));
    for (const tools::ObjectiveTriggerDesc& p : points) w.AddFieldRecord(tools::ObjectiveTriggerRecord(p));
    ASSERT_TRUE(m_level.Load(w));
    m_numPoints = int(points.size());
    for (int i = 0; i < m_numPoints; ++i) Send(i, ev::kInit);
  }
  // Point i of the level (record i + 1).
  static ObjectivePoint* Point(int i) {
    BSObject* object = pointtest::PointLevel::Object(i + 1);
    if (!object || !object->m_pStateMachines) return nullptr;
    return dynamic_cast<ObjectivePoint*>(object->m_pStateMachines->GetStateMachine(0));
  }
  static std::string State(int i) { return Point(i)->GetStateName(); }
  static void Send(int i, uint32_t id) {
    BSObjectTriggerEvent(pointtest::PointLevel::Object(i + 1), int(id), nullptr, nullptr);
  }
  static Gps* Squad() { return GpsManager::GetSquad(ObjtId("SquadA")); }
  static ObjectiveController& Controller() { return Squad()->GetObjectiveController(); }
  static uint32_t CurrentId() {
    const ObjectivePoint* p = Controller().GetCurrentObjPoint();
    return p ? p->GetId() : 0;
  }
  // The squad reports where it stands, as its update does every frame.
  static void SquadAt(float x) { Controller().Update(CVector3(x, 0.0f, 0.0f)); }

  pointtest::PointLevel m_level;
  int m_numPoints = 0;
};

TEST_F(ObjectivePointTest, TheFirstPointIsCurrentOnceItRegisters) {
  Load({ObjtPoint("P2", "", 20.0f), ObjtPoint("P1", "P2", 0.0f)});
  ASSERT_NE(Point(0), nullptr) << "the class is created for the trigger";
  EXPECT_EQ(Controller().GetNumObjPoints(), 2);
  EXPECT_EQ(Controller().GetCurrentObjPoint(), Point(1));
  EXPECT_EQ(State(1), "Active");
  EXPECT_EQ(State(0), "Inactive");
  EXPECT_TRUE(Controller().HasObjectiveChanged());
  EXPECT_EQ(Point(1)->GetController(), &Controller());
}

// A wait of 0 hands over while the squad's report is handled; a wait of 2 s after 2 × 59.94
// ticks, and the last point keeps the squad.
TEST_F(ObjectivePointTest, ReachedPointsHandOverAtOnceOrAfterTheirWait) {
  ObjtListener listener;
  Load({ObjtPoint("P1", "P2", 0.0f), ObjtPoint("P2", "P3", 20.0f, 2), ObjtPoint("P3", "", 40.0f)});
  Controller().ClearObjectiveChanged();
  SquadAt(5.0f);
  EXPECT_EQ(CurrentId(), ObjtId("P1")) << "outside the volume";
  SquadAt(1.5f);
  EXPECT_EQ(CurrentId(), ObjtId("P2")) << "wait 0: in the same frame";
  EXPECT_TRUE(Controller().HasObjectiveChanged());
  EXPECT_EQ(State(0), "Inactive");
  EXPECT_EQ(State(1), "Active");
  EXPECT_EQ(listener.heard, std::vector<uint32_t>{ev::kReachedMessage});

  SquadAt(20.0f);
  EXPECT_EQ(State(1), "ObjectiveReached");
  EXPECT_TRUE(Point(1)->IsWaiting());
  ESM::Timer::UpdateTimers(119.0f);
  SquadAt(20.0f);
  EXPECT_EQ(CurrentId(), ObjtId("P2")) << "119 of 119.88 ticks";
  ESM::Timer::UpdateTimers(1.0f);
  EXPECT_EQ(CurrentId(), ObjtId("P3"));
  EXPECT_EQ(State(1), "Inactive");
  EXPECT_EQ(listener.heard.size(), 2u) << "a point waiting is not reached again";

  SquadAt(40.0f);
  EXPECT_EQ(CurrentId(), ObjtId("P3"));
  EXPECT_EQ(State(2), "ObjectiveReached");
  EXPECT_FALSE(Point(2)->IsWaiting());
  EXPECT_EQ(listener.heard.size(), 3u);
}

TEST_F(ObjectivePointTest, DeactivatingAPointCancelsItsWait) {
  Load({ObjtPoint("P1", "P2", 0.0f, 2), ObjtPoint("P2", "", 20.0f)});
  SquadAt(0.0f);
  ASSERT_TRUE(Point(0)->IsWaiting());
  Send(0, ev::kDeactivate);
  EXPECT_EQ(State(0), "Inactive");
  EXPECT_FALSE(Point(0)->IsWaiting());
  ESM::Timer::UpdateTimers(600.0f);
  EXPECT_EQ(CurrentId(), ObjtId("P1"));
}

// The script event "Activate" makes any point current; the one before is deactivated.
TEST_F(ObjectivePointTest, AnActivatedPointTakesOverFromTheCurrentOne) {
  Load({ObjtPoint("P1", "P2", 0.0f, 2), ObjtPoint("P2", "", 20.0f), ObjtPoint("P3", "", 40.0f)});
  SquadAt(0.0f);
  Send(2, ev::kActivate);
  EXPECT_EQ(CurrentId(), ObjtId("P3"));
  EXPECT_EQ(State(0), "Inactive");
  EXPECT_FALSE(Point(0)->IsWaiting()) << "the wait goes with the deactivation";
  Controller().SetCurrentObjPointByID(ObjtId("Nowhere"));
  EXPECT_EQ(CurrentId(), ObjtId("P3")) << "an id no point has leaves the current one";
}

// A chain that names an id no point has stops at the reached point, which is not reached again.
TEST_F(ObjectivePointTest, AnUnknownNextIdStopsTheChainAtTheReachedPoint) {
  ObjtListener listener;
  for (int32_t wait : {0, 1}) {
    SCOPED_TRACE(wait);
    listener.heard.clear();
    Load({ObjtPoint("P1", "Nowhere", 0.0f, wait), ObjtPoint("P2", "", 20.0f)});
    SquadAt(0.0f);
    ESM::Timer::UpdateTimers(120.0f);
    SquadAt(0.0f);
    EXPECT_EQ(CurrentId(), ObjtId("P1"));
    EXPECT_EQ(State(0), wait ? "WaitTimerExpired" : "ObjectiveReached");
    EXPECT_EQ(listener.heard.size(), 1u);
    m_level.Unload();
    GpsManager::Reset();
    ObjectiveManager::Reset();
  }
}

// The point follows the player, but the squad reaches it only in the trigger's own volume.
TEST_F(ObjectivePointTest, APlayerPositionPointMovesWithThePlayerButIsReachedAtItsTrigger) {
  tools::ObjectiveTriggerDesc p1 = ObjtPoint("P1", "P2", 0.0f);
  p1.flags = AI::kObjFlagPlayerPosition;
  Load({p1, ObjtPoint("P2", "", 20.0f)});
  EXPECT_EQ(Controller().GetPosition().x, 0.0f) << "without a player, the trigger's position";
  {
    ObjtPlayerNode player(CVector3(50.0f, 10.0f, 0.0f));
    CScene::AddAvatar(&player);
    EXPECT_EQ(Controller().GetPosition().x, 50.0f);
    player.SetPosition(CVector3(60.0f, 12.0f, 1.0f));
    EXPECT_EQ(Controller().GetPosition().y, 12.0f);
    Controller().Update(Controller().GetPosition());
    EXPECT_EQ(CurrentId(), ObjtId("P1")) << "at the player, away from the trigger";
    SquadAt(1.0f);
    EXPECT_EQ(CurrentId(), ObjtId("P2"));
  }
  CScene::Reset();
}

TEST_F(ObjectivePointTest, TheSquadReadsTheCurrentPointsSettings) {
  tools::ObjectiveTriggerDesc p1 = ObjtPoint("P1", "", 0.0f);
  p1.facing = 90.0f;
  p1.flags = AI::kObjFlagRush | AI::kObjFlagSprint;
  p1.squadRadius = 4.0f;
  p1.microObjectiveThreshold = 0.5f;
  p1.maintainDistance = 3.0f;
  p1.engagementDistance = 25.0f;
  p1.breakingDistance = 40.0f;
  p1.tactics = "Assault";
  p1.formation = 3;
  p1.aiLODSetting = 0x8AD5FE0C;
  Load({p1});
  const ObjectiveController& c = Controller();
  EXPECT_EQ(c.GetSquadRadius(), 4.0f);
  EXPECT_EQ(c.GetMicroObjectiveThreshold(), 0.5f);
  EXPECT_EQ(c.GetSquadMaintainDistance(), 3.0f);
  EXPECT_EQ(c.GetSquadEngagementDistance(), 25.0f);
  EXPECT_EQ(c.GetSquadBreakingDistance(), 40.0f);
  EXPECT_EQ(c.GetTacticList(), ObjtId("Assault"));
  EXPECT_EQ(c.GetFormation(), 3);
  EXPECT_EQ(c.GetAILODSetting(), 0x8AD5FE0Cu);
  EXPECT_TRUE(c.GetObjectiveProperty(AI::kObjFlagRush | AI::kObjFlagSprint));
  EXPECT_FALSE(c.GetObjectiveProperty(AI::kObjFlagRush | AI::kObjFlagInvincible)) << "every bit of the mask";
  const CVector3 front = c.GetDirectionVector();
  EXPECT_NEAR(front.x, -1.0f, 1e-6f) << "facing +y turned a quarter anticlockwise";
  EXPECT_NEAR(front.y, 0.0f, 1e-6f);
  EXPECT_EQ(Squad()->GetRadius(), 4.0f) << "the squad answers from the point";
}

TEST_F(ObjectivePointTest, AnUnknownAILevelOfDetailReadsAsTheDefault) {
  const struct {
    uint32_t stored, read;
  } cases[] = {{0x4060CE4F, 0x4060CE4F},
               {0x6E5D84F9, 0x6E5D84F9},
               {0x8AD5FE0C, 0x8AD5FE0C},
               {0, 0x6E5D84F9},
               {0x12345678, 0x6E5D84F9}};
  std::vector<tools::ObjectiveTriggerDesc> points;
  for (const auto& c : cases) {
    points.push_back(ObjtPoint("P" + std::to_string(points.size()), "", 0.0f));
    points.back().aiLODSetting = c.stored;
  }
  Load(points, "");
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(Point(int(i))->GetSettings().aiLODSetting, cases[i].read) << std::hex << cases[i].stored;
}

TEST_F(ObjectivePointTest, WithoutAPointTheControllerGivesItsDefaults) {
  Load({ObjtPoint("P1", "", 0.0f)}, "");
  const ObjectiveController& c = Controller();
  EXPECT_EQ(c.GetCurrentObjPoint(), nullptr) << "no first objective: no point is current";
  EXPECT_FALSE(c.HasCurrentPoint());
  EXPECT_EQ(c.GetSquadRadius(), 0.0f);
  EXPECT_EQ(c.GetMicroObjectiveThreshold(), 0.0f);
  EXPECT_EQ(c.GetSquadMaintainDistance(), -1.0f);
  EXPECT_EQ(c.GetSquadEngagementDistance(), -1.0f);
  EXPECT_EQ(c.GetSquadBreakingDistance(), -1.0f);
  EXPECT_EQ(c.GetTacticList(), 0u);
  EXPECT_EQ(c.GetFormation(), 0);
  EXPECT_EQ(c.GetAILODSetting(), 0x6E5D84F9u);
  EXPECT_EQ(c.GetDirectionVector().y, 0.0f);
  EXPECT_FALSE(c.GetObjectiveProperty(0x2));
  EXPECT_TRUE(c.DoesTargetGroupMatch(nullptr));
}

// Groups A = 1, B = 2, C = 3. With both lists each group is judged on its own, whatever their
// order (a point whose later group passed once forgot an earlier one outside the target groups).
TEST_F(ObjectivePointTest, TargetGroupsMatchByTheirListsWhateverTheOrder) {
  const struct {
    std::vector<uint32_t> targets, excluded, groups;
    bool match;
  } cases[] = {
      {{}, {}, {1, 2}, true},        // no lists: every target
      {{}, {3}, {1, 2}, true},       // excluded only
      {{}, {3}, {1, 3}, false},      //   any excluded group fails
      {{}, {3}, {3, 1}, false},      //
      {{1, 2}, {}, {1, 2}, true},    // targets only: every group listed
      {{1, 2}, {}, {1, 3}, false},   //
      {{1}, {}, {}, true},           //   a target without groups
      {{2}, {3}, {1, 2}, false},     // both: 1 is no target group
      {{2}, {3}, {2, 1}, false},     //
      {{1, 2}, {3}, {1, 2}, true},   //
      {{1, 2}, {2}, {1, 2}, false},  //   excluded wins over listed
  };
  std::vector<tools::ObjectiveTriggerDesc> points;
  for (const auto& c : cases) {
    points.push_back(ObjtPoint("P" + std::to_string(points.size()), "", 0.0f));
    points.back().targetGroups = c.targets;
    points.back().excludedGroups = c.excluded;
  }
  Load(points, "P8");
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A target's groups as its level object carries them.
    std::vector<uint8_t> bytes(4 + 4 * cases[i].groups.size());
    corelib::StoreLE<int32_t>(bytes.data(), int32_t(cases[i].groups.size()));
    for (size_t g = 0; g < cases[i].groups.size(); ++g)
      corelib::StoreLE<uint32_t>(&bytes[4 + 4 * g], cases[i].groups[g]);
    const auto* groups = reinterpret_cast<const FlexPropList*>(bytes.data());
    EXPECT_EQ(Point(int(i))->DoesTargetGroupMatch(groups), cases[i].match) << "case " << i;
    if (i == 8) {
      EXPECT_EQ(Controller().DoesTargetGroupMatch(groups), cases[i].match) << "through the squad";
    }
  }
}

// Points beyond 40 for one squad, and controllers beyond 128, are not registered.
TEST_F(ObjectivePointTest, ExtraPointsAndSquadsAreNotRegistered) {
  std::vector<tools::ObjectiveTriggerDesc> points;
  for (int i = 0; i < 41; ++i) points.push_back(ObjtPoint("P" + std::to_string(i), "", float(10 * i)));
  Load(points, "P40");
  EXPECT_EQ(Controller().GetNumObjPoints(), ObjectiveController::kMaxPoints);
  EXPECT_EQ(Point(40)->GetController(), nullptr);
  EXPECT_EQ(Controller().GetCurrentObjPoint(), nullptr) << "the 41st point was the first objective";

  EXPECT_EQ(ObjectiveManager::Instance().GetNumControllers(), 1);
  std::vector<std::unique_ptr<ObjectiveController>> controllers;
  for (unsigned id = 100; id < 100 + ObjectiveManager::kMaxControllers; ++id) {
    controllers.push_back(std::make_unique<ObjectiveController>());
    controllers.back()->Init(0, id, nullptr);
  }
  ObjectiveManager& m = ObjectiveManager::Instance();
  EXPECT_EQ(m.GetNumControllers(), ObjectiveManager::kMaxControllers);
  EXPECT_EQ(m.GetObjectiveController(226), controllers[126].get());
  EXPECT_EQ(m.GetObjectiveController(227), nullptr) << "the 129th";
  EXPECT_EQ(m.GetObjectiveControllerIndex(227), ObjectiveManager::kNoIndex);
  controllers.clear();
  EXPECT_EQ(m.GetNumControllers(), 1) << "a controller that goes leaves the table";
  EXPECT_EQ(m.GetObjectiveController(ObjtId("SquadA")), &Controller());
}

// A point whose squad no controller has stays unregistered; the level's squads going before its
// points, or its points before its squads, leaves no link to either.
TEST_F(ObjectivePointTest, PointsAndSquadsThatGoLeaveNoLinkBehind) {
  tools::ObjectiveTriggerDesc stray = ObjtPoint("Stray", "", 0.0f);
  stray.squad = "SquadB";
  Load({ObjtPoint("P1", "P2", 0.0f, 1), ObjtPoint("P2", "", 20.0f), stray});
  EXPECT_EQ(Point(2)->GetController(), nullptr);
  EXPECT_EQ(Controller().GetNumObjPoints(), 2);
  SquadAt(0.0f);
  GpsManager::Reset();
  EXPECT_EQ(Point(0)->GetController(), nullptr);
  EXPECT_EQ(ObjectiveManager::Instance().GetNumControllers(), 0);
  ESM::Timer::UpdateTimers(60.0f);  // the wait runs out with no squad to hand over
  m_level.Unload();

  Load({ObjtPoint("P1", "", 0.0f)});
  Controller().ClearObjectiveChanged();
  m_level.Unload();
  EXPECT_EQ(Controller().GetNumObjPoints(), 0);
  EXPECT_FALSE(Controller().HasCurrentPoint());
  EXPECT_TRUE(Controller().HasObjectiveChanged());
  SquadAt(0.0f);
}

// A negative wait counts as none.
TEST_F(ObjectivePointTest, ANegativeWaitHandsOverAtOnce) {
  Load({ObjtPoint("P1", "P2", 0.0f, -3), ObjtPoint("P2", "", 20.0f)});
  EXPECT_EQ(Point(0)->GetWaitTime(), 0u);
  SquadAt(0.0f);
  EXPECT_EQ(CurrentId(), ObjtId("P2"));
}

}  // namespace
