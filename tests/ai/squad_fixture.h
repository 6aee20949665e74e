#pragma once
// Squads of soldiers standing where a test puts them, over a written navigation network, for
// the suites of the squad behaviours and squad positioning. The squads, the network and the
// scene's avatars are gone after each test.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/squadbehaviors.h"
#include "nav_fixture.h"
#include "object/soldierobject.h"
#include "scene/scene.h"

namespace squadtest {

inline constexpr float kFramesPerSecond = 1.0f / 0.016683351f;

// A soldier with its brain, standing at a place the test chooses.
struct Soldier {
  Soldier() {
    body.m_TMLocalToWorld.GetSlot(0);
    brain.m_pGameObject = &body;
    body.m_pAI = &brain;
  }
  void Stand(const CVector3& at) { body.m_TMLocalToWorld.SetPos(at); }
  GpsMemberController& Member() { return *brain.GetSquadMemberController(); }
  SoldierAI brain;
  CSoldierObject body{nullptr};
};

class SquadScene : public navtest::Navigation {
 protected:
  void SetUp() override {
    navtest::Navigation::SetUp();
    GpsManager::Init();
  }
  void TearDown() override {
    m_soldiers.clear();
    GpsManager::Reset();
    CScene::Reset();
    navtest::Navigation::TearDown();
  }
  // A square of ground of side `size` from (x, y).
  static void Ground(float x, float y, float size) {
    tools::NavBlockWriter w;
    w.AddSquare(x, y, size);
    ASSERT_TRUE(navtest::Import(w));
  }
  Gps* MakeSquad(unsigned id, GpsBehaviorEnum kind = kGpsSquadBhv) {
    Gps* squad = GpsManager::CreateSquad(id, nullptr);
    EXPECT_NE(squad, nullptr);
    if (squad) squad->SetBehavior(kind);
    return squad;
  }
  Soldier& Join(unsigned id, const CVector3& at, int team = SoldierAI::kAxis) {
    m_soldiers.push_back(std::make_unique<Soldier>());
    Soldier& s = *m_soldiers.back();
    s.Stand(at);
    s.brain.m_team = team;
    s.brain.JoinSquad(id);
    return s;
  }
  static SquadBhv& Bhv(Gps* squad) { return dynamic_cast<SquadBhv&>(*squad->GetBehavior()); }
  static void SetPoint(Gps* squad, const AI::ObjectiveController::PointSettings& point) {
    squad->GetObjectiveController().SetCurrentPoint(point);
    squad->GetObjectiveController().ClearObjectiveChanged();
  }
  static AI::ObjectiveController::PointSettings Point(const CVector3& at, uint32_t flags = 0) {
    AI::ObjectiveController::PointSettings point;
    point.position = at;
    point.direction = CVector3(0.0f, 1.0f, 0.0f);
    point.flags = flags;
    return point;
  }

  std::vector<std::unique_ptr<Soldier>> m_soldiers;
};

}  // namespace squadtest
