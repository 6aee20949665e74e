/*
 * Decides at time-out which team wins from the bombs planted at the two sites. The sites are
 * reached through static pointers that they fill themselves, so the objective only reads their
 * state and starts the winning site's explosion. Its own state tables and frame updates carry no
 * game rules. The second class, ObjectiveBES, borrows those tables and otherwise only registers
 * itself under its own key and type.
 */
#include "gamescripts/objectiveface2face_local.h"

#include <new>

#include "gamescripts/bombsitestatemachine.h"
#include "gamescripts/scriptids.h"

ObjectiveFace2Face* ObjectiveFace2Face::m_pInstance = nullptr;
BombSiteStateMachine* ObjectiveFace2Face::m_pAlliedBombSite = nullptr;
BombSiteStateMachine* ObjectiveFace2Face::m_pAxisBombSite = nullptr;

namespace {

IEventReceiver* MakeFace2Face(BSObject* object) { return new (std::nothrow) ObjectiveFace2Face(object); }
IEventReceiver* MakeBES(BSObject* object) { return new (std::nothrow) ObjectiveBES(object); }

const BSObjectClassInfo s_face2FaceClass(ObjectiveFace2Face::kClassKey, CreateObjectiveFace2Face,
                                         BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_besClass(ObjectiveBES::kClassKey, CreateObjectiveBES, BSObject::TYPE_STATE_MACHINES);

// A site that never filed itself counts as one without a bomb.
bool IsPlanted(const BombSiteStateMachine* site) { return site && site->IsBombInPlantedState(); }

// Pairs the explosion with the result, so naming a winner always starts the particles at that
// team's target. The site must not be null.
ETeam ExplodeAndWin(BombSiteStateMachine* site, ETeam team) {
  site->StartExplosionParticles();
  return team;
}

}  // namespace

// The tables only keep the objects in step with the level flow.
const ObjectiveBaseClass::Transition ObjectiveFace2Face::s_transitions_Inactive[] = {
    {ScriptEvent::kLevelStart, nullptr, &s_state_Ready, Action_Initialize, nullptr},
    {ScriptEvent::kLevelStartMessage, nullptr, &s_state_Ready, Action_LevelStart, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveBaseClass::Transition ObjectiveFace2Face::s_transitions_Ready[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Ready, Action_OnPlayerEnter, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const ObjectiveBaseClass::State ObjectiveFace2Face::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                        nullptr,    nullptr, nullptr};
const ObjectiveBaseClass::State ObjectiveFace2Face::s_state_Ready = {"Ready", nullptr, s_transitions_Ready,
                                                                     nullptr, nullptr, nullptr};

// The site pointers are left alone here, so sites that filed themselves before the objective was
// made stay known.
ObjectiveFace2Face::ObjectiveFace2Face(BSObject* object) : ObjectiveBaseClass(object, &s_state_Inactive) {
  m_pInstance = this;
}

ObjectiveFace2Face::~ObjectiveFace2Face() {
  if (m_pInstance == this) m_pInstance = nullptr;
  // With both pointers cleared, GetWinningTeam gives TEAM_NONE until new sites file themselves.
  m_pAlliedBombSite = nullptr;
  m_pAxisBombSite = nullptr;
}

void ObjectiveFace2Face::BeginUpdate(float dt) { SceneNode::BeginUpdate(dt); }

// Not a plain query: each call that finds a planted bomb starts an explosion, so it belongs at the
// end of the round only.
ETeam ObjectiveFace2Face::GetWinningTeam() {
  const bool allied = IsPlanted(m_pAlliedBombSite);
  const bool axis = IsPlanted(m_pAxisBombSite);
  if (!allied && !axis) return TEAM_NONE;
  if (allied && !axis) return ExplodeAndWin(m_pAlliedBombSite, TEAM_1);
  if (axis && !allied) return ExplodeAndWin(m_pAxisBombSite, TEAM_2);
  // Both bombs are planted here, so neither pointer is null. With 12 seconds left at the allied
  // site and 8 at the axis site, team 2 wins; the strict comparison gives equal times to team 2 as
  // well.
  if (m_pAlliedBombSite->GetBombRemainingTime() < m_pAxisBombSite->GetBombRemainingTime())
    return ExplodeAndWin(m_pAlliedBombSite, TEAM_1);
  return ExplodeAndWin(m_pAxisBombSite, TEAM_2);
}

// Starting in the other class's state is possible because those actions are empty and never touch
// the context.
ObjectiveBES::ObjectiveBES(BSObject* object) : ObjectiveBaseClass(object, &ObjectiveFace2Face::s_state_Inactive) {}

void ObjectiveBES::BeginUpdate(float dt) { SceneNode::BeginUpdate(dt); }

bool CreateObjectiveFace2Face(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeFace2Face, ObjectiveFace2Face::kObjectiveType);
}

bool CreateObjectiveBES(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* /*data*/) {
  return ObjectiveLifeManager(object, classKey, msg, MakeBES, ObjectiveBES::kObjectiveType);
}

// Each record adds 1 when it holds its class key, so 2 means that both are present.
int ObjectiveFace2Face_ReferenceClasses() {
  return (s_face2FaceClass.m_crc == ObjectiveFace2Face::kClassKey ? 1 : 0) +
         (s_besClass.m_crc == ObjectiveBES::kClassKey ? 1 : 0);
}
