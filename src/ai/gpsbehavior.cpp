/*
 * Gives the default answers of a squad's behaviour, worked out from the squad's objective
 * controller and member list. They tolerate a missing squad, so they can be asked before Init has
 * set one. The member settings are only passed on here; the squad applies them itself.
 */
#include "ai/gpsbehavior_local.h"

#include "ai/aiobject.h"
#include "ai/gpsmanager.h"
#include "ai/objectivecontroller_local.h"
#include "corelib/math_fun.h"
#include "scene/scene.h"
#include "scene/scenenode.h"

namespace {

CVector3 GpsbNodePosition(const SceneNode& node) {
  // The fourth row of the local-to-world matrix holds the translation.
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

}  // namespace

void GpsBehavior::Init(Gps* squad, GpsBehaviorEnum kind) {
  m_pSquad = squad;
  m_kind = kind;
}

float GpsBehavior::GetThreatDirection() const {
  const CVector3 v = m_pSquad ? m_pSquad->GetObjectiveController().GetDirectionVector() : CVector3(0.0f, 0.0f, 0.0f);
  // x is passed before y so that the angle is measured from +y: direction (0, 1) gives 0 and (1,
  // 0) gives a quarter turn.
  return MathFunAtan2F(v.x, v.y);
}

bool GpsBehavior::IsEmpty() const { return !m_pSquad || m_pSquad->GetNumMembers() == 0; }

int GpsBehavior::GetSide() const {
  const int n = m_pSquad ? m_pSquad->GetNumMembers() : 0;
  AI::IAIObject* last = n > 0 ? m_pSquad->GetMember(n - 1)->GetMember() : nullptr;
  return last ? last->GetTeam() : 0;
}

CVector3 GpsBehavior::ComputeSquadPosition() const {
  if (IsPlayerSquad()) {
    const SceneNode* player = CScene::GetAvatarNode(0);
    return player ? GpsbNodePosition(*player) : CVector3(0.0f, 0.0f, 0.0f);
  }
  return FirstMemberPosition();
}

CVector3 GpsBehavior::FirstMemberPosition() const {
  AI::IAIObject* first = m_pSquad && m_pSquad->GetNumMembers() > 0 ? m_pSquad->GetMember(0)->GetMember() : nullptr;
  const SceneNode* node = first ? first->GetGameObject() : nullptr;
  return node ? GpsbNodePosition(*node) : CVector3(0.0f, 0.0f, 0.0f);
}

void GpsBehavior::UpdateMemberProperties() {
  if (!m_pSquad) return;
  m_pSquad->UpdateMembersArchetype();
  m_pSquad->UpdateMembersHeathController();
  m_pSquad->UpdateMembersLOD();
}
