// A squad walking a chain of objective points as the game runs it: a written navigation block and
// a level of written objective triggers, the global AI updated every frame with the level's timers,
// and the members walking to the spots their squad hands out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/globalai.h"
#include "ai/objectivecontroller_local.h"
#include "ai/objectivemanager_local.h"
#include "ai/objectivepoint_local.h"
#include "ai_script/bsobject.h"
#include "corelib/crc32.h"
#include "pointlevel_fixture.h"
#include "squad_fixture.h"
#include "statemachine/esmtimer.h"
#include "writers/objectivetrigger.h"
#include "writers/propertyblock.h"
#include "writers/squaddefinition.h"

namespace {

using squadtest::kFramesPerSecond;

uint32_t SqchId(const char* name) { return Qel::CRC32::CalcString(name); }

// The squad command that lays out formation 3, the line abreast one cell ahead.
constexpr int32_t kSqchLineAbreastCommand = 4;
constexpr float kSqchSquadRadius = 5.0f;
constexpr float kSqchCell = 0.4f * kSqchSquadRadius;
// Formation 3's first four cells, one per member in member order.
constexpr int kSqchLineCells[4][2] = {{0, 1}, {-1, 1}, {1, 1}, {-2, 1}};
// How fast the members walk to their spots, per second.
constexpr float kSqchWalkSpeed = 4.0f;
constexpr int kSqchNumPoints = 3;
constexpr float kSqchPointX[kSqchNumPoints] = {20.0f, 40.0f, 60.0f};

tools::ObjectiveTriggerDesc SqchPoint(const std::string& point, const std::string& next, float x, int32_t wait) {
  tools::ObjectiveTriggerDesc d;
  d.name = "Obj" + point;
  d.point = point;
  d.next = next;
  d.squad = "Chain";
  d.x = x;
  d.waitTime = wait;
  d.formation = kSqchLineAbreastCommand;
  d.squadRadius = kSqchSquadRadius;
  return d;
}

class SquadChainTest : public squadtest::SquadScene {
 protected:
  void SetUp() override {
    SquadScene::SetUp();
    AI::ObjectiveManager::Reset();
    ESM::Timer::Init();
  }
  void TearDown() override {
    m_level.Unload();
    SquadScene::TearDown();
    AI::ObjectiveManager::Reset();
    ESM::Timer::Shutdown();
  }
  // The squad's definition is record 0 and the points follow; every point is initialised as the
  // level's start does.
  void LoadChain() {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(tools::SquadDefinitionRecord({"ChainDef", "Chain", 0, "P1"}));
    w.AddFieldRecord(tools::ObjectiveTriggerRecord(SqchPoint("P1", "P2", kSqchPointX[0], 0)));
    w.AddFieldRecord(tools::ObjectiveTriggerRecord(SqchPoint("P2", "P3", kSqchPointX[1], 2)));
    w.AddFieldRecord(tools::ObjectiveTriggerRecord(SqchPoint("P3", "", kSqchPointX[2], 0)));
    ASSERT_TRUE(m_level.Load(w));
    for (int i = 0; i < kSqchNumPoints; ++i)
      BSObjectTriggerEvent(pointtest::PointLevel::Object(i + 1), int(AI::ObjectiveEvent::kInit), nullptr, nullptr);
  }
  static AI::ObjectivePoint* Point(int i) {
    BSObject* object = pointtest::PointLevel::Object(i + 1);
    if (!object || !object->m_pStateMachines) return nullptr;
    return dynamic_cast<AI::ObjectivePoint*>(object->m_pStateMachines->GetStateMachine(0));
  }
  static Gps* Squad() { return GpsManager::GetSquad(SqchId("Chain")); }
  static uint32_t CurrentId() {
    const AI::ObjectivePoint* p = Squad()->GetObjectiveController().GetCurrentObjPoint();
    return p ? p->GetId() : 0;
  }

  // One frame of the game: the AI, the level's timers, then the members' feet.
  void Frame() {
    AI::GlobalAI::Update(1.0f);
    ESM::Timer::UpdateTimers(1.0f);
    for (auto& s : m_soldiers) WalkToSpot(*s, kSqchWalkSpeed / kFramesPerSecond);
  }
  static void WalkToSpot(squadtest::Soldier& s, float step) {
    if (!s.Member().HasMicroObjective()) return;
    const CVector3 spot = s.Member().GetMicroObjective();
    CVector3 at;
    s.brain.GetStablePosition(at);
    CVector3 way;
    way.Sub(spot, at);
    if (way.Length() > step) way.SetLength(step);
    CVector3 next;
    next.Add(at, way);
    s.Stand(next);
  }
  // Where member i stands.
  CVector3 MemberAt(int i) const {
    CVector3 at;
    m_soldiers[size_t(i)]->brain.GetStablePosition(at);
    return at;
  }
  // Which point the squad stands on, or -1.
  static int PointUnderSquad() {
    const CVector3 at = Squad()->GetCurrentPosition();
    for (int k = 0; k < kSqchNumPoints; ++k)
      if (std::fabs(at.x - kSqchPointX[k]) < 1e-3f && std::fabs(at.y) < 1e-3f) return k;
    return -1;
  }

  pointtest::PointLevel m_level;
};

// Points at x = 20, 40 and 60 facing +y; the second waits 2 s, the third names no next point. The
// squad steps at most 8 at a time, its members line up abreast one cell ahead of each point, the
// second point hands over 2 s after it is reached, and the squad stays at the third.
TEST_F(SquadChainTest, AFourManSquadWalksAChainOfThreePointsInALineAbreast) {
  Ground(-20.0f, -20.0f, 120.0f);
  LoadChain();
  ASSERT_NE(Squad(), nullptr);
  ASSERT_EQ(Squad()->GetObjectiveController().GetNumObjPoints(), kSqchNumPoints);
  for (int i = 0; i < 4; ++i) Join(SqchId("Chain"), CVector3(float(i % 2), float(i / 2), 0.0f));

  std::vector<CVector3> lineAt[kSqchNumPoints];  // the members, the last frame the squad stood on point k
  int framesOnPoint[kSqchNumPoints] = {};
  int reachedSecondAt = -1, handedOverAt = -1;
  float longestStep = 0.0f;
  CVector3 squadWas = Squad()->GetCurrentPosition();
  const int frames = int(120.0f * kFramesPerSecond);
  for (int frame = 0; frame < frames; ++frame) {
    Frame();
    const CVector3 squadAt = Squad()->GetCurrentPosition();
    if (frame > 0) longestStep = std::fmax(longestStep, std::sqrt(squadAt.DistanceSquaredXY(squadWas)));
    squadWas = squadAt;
    if (reachedSecondAt < 0 && Point(1)->IsWaiting()) reachedSecondAt = frame;
    if (handedOverAt < 0 && CurrentId() == SqchId("P3")) handedOverAt = frame;
    const int k = PointUnderSquad();
    if (k < 0) continue;
    ++framesOnPoint[k];
    lineAt[k].clear();
    for (int i = 0; i < 4; ++i) lineAt[k].push_back(MemberAt(i));
  }

  EXPECT_LE(longestStep, 8.0f + 1e-3f) << "a step of the squad is at most one stride";
  for (int k = 0; k < kSqchNumPoints; ++k) {
    SCOPED_TRACE(testing::Message() << "point " << k + 1);
    ASSERT_GT(framesOnPoint[k], 0) << "the squad never stood on the point";
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(lineAt[k][size_t(i)].x, kSqchPointX[k] + kSqchCell * float(kSqchLineCells[i][0]), 1e-3f) << i;
      EXPECT_NEAR(lineAt[k][size_t(i)].y, kSqchCell * float(kSqchLineCells[i][1]), 1e-3f) << i;
    }
  }

  ASSERT_GE(reachedSecondAt, 0);
  ASSERT_GE(handedOverAt, 0);
  // 2 s are 119.88 ticks; the hand-over comes within the frame that passes them.
  EXPECT_NEAR(float(handedOverAt - reachedSecondAt), 2.0f * kFramesPerSecond, 1.0f);

  EXPECT_EQ(CurrentId(), SqchId("P3")) << "the last point keeps the squad";
  EXPECT_EQ(std::string(Point(2)->GetStateName()), "ObjectiveReached");
  EXPECT_EQ(PointUnderSquad(), 2) << "the squad stopped at the third point";
  EXPECT_GT(framesOnPoint[2], int(20.0f * kFramesPerSecond)) << "and stayed there";
}

}  // namespace
