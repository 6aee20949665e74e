#pragma once
// A soldier with a brain for the brain and health suites: one archetype in the level, a soldier
// object whose level-of-detail controller and level-object carrier note what they are asked.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/aiaction.h"
#include "ai/archetypemanager.h"
#include "ai/calllog_local.h"
#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/squadbehaviors.h"
#include "ai/tacticmanager.h"
#include "ai/targetableobject.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "corelib/math_fun.h"
#include "object/lodmanager.h"
#include "object/soldierobject.h"
#include "testing/resourcestream.h"
#include "writers/airesources.h"
#include "writers/resourcestream.h"

namespace aitest {

// The level's archetypes and tactics lists, read from a stream as a level load reads them.
inline void LoadLevelAI(const std::vector<tools::StreamResource>& resources) {
  Velmora::ResourceManager::Initialize();
  AI::Archetype::CArchetypeManager::InitClass();
  TacticManager::InitClass();
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream(resources)));
}

// The level's end: no archetypes, no lists.
inline void UnloadLevelAI() {
  AI::Archetype::CArchetypeManager::Shutdown();
  TacticManager::Shutdown();
}

// A point whose direction makes the squad expect its threat from `heading` (radians about z,
// 0 facing +y), with the maximum distance to the micro-objective given.
inline AI::ObjectiveController::PointSettings PointFacing(float heading, float reach = 0.0f) {
  AI::ObjectiveController::PointSettings point;
  point.direction = CVector3(-std::sin(heading), std::cos(heading), 0.0f);
  point.microObjectiveThreshold = reach;
  return point;
}

// A squad with the full behaviour turns to face `direction`: its threat direction.
inline void FaceSquadAlong(Gps* squad, const CVector3& direction) {
  if (auto* behaviour = dynamic_cast<SquadBhv*>(squad->GetBehaviorOfType(kGpsSquadBhv)))
    behaviour->GetSquadPosition().SetFacingAngle(MathFunAtan2F(direction.x, direction.y));
}

class SpyLODController : public LODController {
 public:
  void GetPosition(CVector3& out) override { out = CVector3(0.0f, 0.0f, 0.0f); }
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD) override {}
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD) override {}
  void SelectAILOD(AI::IAIObject::AI_LOD) override {}
  void ForceCurrentLODToHigh() override { ++forced; }
  void Interrupt() override {}
  int forced = 0;
};

// Counts the delayed destructions it is given instead of joining the destructor queue.
class SpyCarrier : public BSGO_Basic {
 public:
  void MarkForDestruction(int /*frames*/) override { ++destructions; }
  int destructions = 0;
};

// The soldier's level object, made before the soldier that reads it.
struct SoldierLevelObject {
  BSObject m_script;
  SpyCarrier m_carrier;
};

class TestSoldier : public SoldierLevelObject, public CSoldierObject {
 public:
  TestSoldier() : CSoldierObject(&m_script) {
    m_script.m_pOwner = &m_carrier;
    m_carrier.m_pBSObject = &m_script;
  }
  LODController* GetLODController() override { return &m_lod; }
  int GetTeam() const override { return m_team; }

  SpyLODController m_lod;
  int m_team = SoldierAI::kAxis;
};

// An action that goes on until told otherwise, with a protocol a test chooses.
class TestAction : public AIAction {
 public:
  explicit TestAction(unsigned protocol = 0) : m_protocol(protocol) {}
  unsigned GetType() override { return 0; }
  unsigned GetProtocol() const override { return m_protocol; }
  int Run(float /*frames*/, AI::IAIObject* /*agent*/) override { return 1; }
  unsigned m_protocol;
};

inline constexpr int32_t kArchetypeHealth = 100;

class BrainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::ArchetypeDesc archetype;
    archetype.health = kArchetypeHealth;
    LoadLevelAI({tools::ArchetypeResource(archetype)});
    // The soldier's squad, without objective points: its distances are the defaults.
    GpsManager::Init();
    m_pSquad = GpsManager::CreateSquad(kSquadId, nullptr);
    m_ai.Init(m_soldier, kSquadId, 2);
    m_ai.m_team = SoldierAI::kAllied;
    m_soldier.m_pAI = &m_ai;
    AI::CallLog::Clear();
  }
  void TearDown() override {
    UnloadLevelAI();
    GpsManager::Reset();
    AI::CallLog::Clear();
  }
  AI::Life::Health& Health() { return *m_ai.GetHealthController(); }
  // The squad's current objective point, with the settings given; the squad stands facing the
  // point's direction, as it does once arrived.
  void PlaceObjectivePoint(const AI::ObjectiveController::PointSettings& point) {
    m_pSquad->GetObjectiveController().SetCurrentPoint(point);
    aitest::FaceSquadAlong(m_pSquad, point.direction);
  }
  static AI::ObjectiveController::PointSettings PointFacing(float heading, float reach = 0.0f) {
    return aitest::PointFacing(heading, reach);
  }

  static constexpr unsigned kSquadId = 1;
  Gps* m_pSquad = nullptr;

  TestSoldier m_soldier;
  SoldierAI m_ai;
};

// A listed target standing at a point, scored by distance as soldiers are; its health a test
// may change (at 0 or less no agent takes it, and one that holds it loses sight of it).
class ListedTarget : public TargetableFakeObject {
 public:
  ListedTarget(const CVector3& at, int team) {
    Init(at, team);
    ResetTarget();
  }
  float GetHealth() const override { return m_health; }
  float EvaluateScore(TargetableObject* evaluator) override { return ScoreByDistance(evaluator); }
  float m_health = 100.0f;
};

}  // namespace aitest
