/*
 * Answers the targeting system's questions about a smart object by asking its owning instance and
 * that instance's state afresh on each call, while the group list is fetched only in SetOwner.
 */
#include "smart_object/targetable_local.h"

#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "smart_object/instance.h"

namespace SmartObject {

namespace {
// Beyond this distance a smart object is of no interest as a target.
constexpr float kScoreRange = 40.0f;
}  // namespace

void Targetable::SetOwner(Instance* owner) {
  m_pOwner = owner;
  // Cleared first, so that an owner without a script object or trigger does not keep the previous
  // owner's list.
  m_pGroupList = nullptr;
  BSObject* object = owner ? owner->GetScriptObject() : nullptr;
  if (object && object->m_pTrigger) m_pGroupList = object->m_pTrigger->GetList(kBroadcastGroupsKey);
}

void Targetable::GetGroundLocation(CVector3& out) const {
  if (m_pOwner)
    m_pOwner->GetPosition(out);
  else
    out = CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 Targetable::GetVisualAimLocation(const AI::IAIObject* /*ai*/) const {
  CVector3 p;
  GetGroundLocation(p);
  return p;
}

bool Targetable::IsOwnerTargetable() const {
  const State* state = m_pOwner ? m_pOwner->GetState() : nullptr;
  return state && state->GetProperties().IsTargetable();
}

// The team is reported even while the state is not targetable; a missing owner or state counts as
// 0.
int Targetable::GetTargetTeam() const {
  const State* state = m_pOwner ? m_pOwner->GetState() : nullptr;
  return state ? state->GetProperties().GetTeam() : 0;
}

// IsOwnerTargetable is true only when there is an owner, so the pointer needs no test of its own.
float Targetable::GetHealth() const { return IsOwnerTargetable() ? m_pOwner->GetHitPoints() : 0.0f; }

float Targetable::EvaluateScore(TargetableObject* other) {
  if (!IsOwnerTargetable() || !other) return 0.0f;
  float d = GetDistance(*other);
  // At a distance of 15 the score is 25; from 40 on it is 0.
  return d < kScoreRange ? kScoreRange - d : 0.0f;
}

}  // namespace SmartObject
