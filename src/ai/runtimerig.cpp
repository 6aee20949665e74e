// Holds only what the smart objects, the soldiers and the combat tactics need so far.
#include "ai/runtimerig.h"

#include <algorithm>
#include <cmath>

#include "ai/aiobject.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "corelib/math_fun.h"
#include "scene/scenenode.h"

namespace {

// Half-widths of a cover's protected arc, radians: [both neighbours][the threat is the player].
constexpr float kCoverHalfWidth[2][2] = {{1.0471977f, 0.6108653f}, {1.3962636f, 1.1344641f}};
// A low cover in front does not protect from a target closer than this (squared, ground plane).
constexpr float kLowCoverMinDistanceSquared = 25.0f;

}  // namespace

namespace AI::RuntimeRig {

void RigController::ActionLockRig(IRigInstance* rig) {
  if (rig && !rig->GetLockedBy()) rig->SetLockedBy(this);
}

void RigController::ActionUnLockRig(IRigInstance* rig) {
  if (rig && rig != m_pRig) rig->SetLockedBy(nullptr);
}

void RigController::ActionSetRig(IRigInstance* rig, bool force) {
  if (!force && rig == m_pRig) return;
  if (m_pRig) m_pRig->SetLockedBy(nullptr);
  m_pRig = rig;
}

IRigInstance* RigController::GetRigOfProtocol(unsigned mask, AI::IAIObject* /*agent*/) {
  return m_pRig && (m_pRig->GetFlags() & mask) == mask ? m_pRig : nullptr;
}

IRigInstance* RigControllerNPC::GetRigOfProtocol(unsigned mask, AI::IAIObject* agent) {
  IRigInstance* chosen = nullptr;
  for (IRigInstance* rig : {GetRig(), m_pFixedFireRigA, m_pSpecialRig}) {
    if (rig && (rig->GetFlags() & mask) == mask) {
      chosen = rig;
      break;
    }
  }
  if (!chosen || !(chosen->GetFlags() & kRigFlagSpecial) || chosen->GetLockedBy()) return chosen;
  if (SceneNode* object = agent ? agent->GetGameObject() : nullptr)
    chosen->SetLocalToWorld(object->GetTMLocalToWorld());
  return chosen;
}

IRigInstance* RigControllerNPC::GetFixedFireRigAtDestination(const CMatrix& m) {
  IRigInstance* rig = m_pFixedFireRigA && m_pFixedFireRigA == GetRig() ? m_pFixedFireRigB : m_pFixedFireRigA;
  if (rig) rig->SetLocalToWorld(m);
  return rig;
}

bool RigController::GetBestAlias(bool /*entry*/, const CVector3& /*toward*/, RigAlias::LocomotionType /*locomotion*/,
                                 IRigInstance* /*rig*/, RigAlias& /*out*/) const {
  return false;
}

RigManager& RigManager::GetSingleton() {
  static RigManager manager;
  return manager;
}

IRigCollection* RigManager::CreateCollection(uint32_t id) {
  m_collections.push_back(std::make_unique<IRigCollection>(id));
  return m_collections.back().get();
}

void RigManager::DestroyCollection(IRigCollection* collection) {
  for (auto it = m_collections.begin(); it != m_collections.end(); ++it) {
    if (it->get() == collection) {
      m_collections.erase(it);
      return;
    }
  }
}

void RigManager::PlaceRig(IRigInstance* rig) {
  if (rig && std::find(m_placedRigs.begin(), m_placedRigs.end(), rig) == m_placedRigs.end())
    m_placedRigs.push_back(rig);
}

void RigManager::RemoveRig(IRigInstance* rig) { std::erase(m_placedRigs, rig); }

void RigManager::RunQuery(RigQuery& query) const {
  if (query.cacheUse == 1) query.type = RigQuery::kTypeAny;
  std::vector<std::pair<float, IRigInstance*>> found;
  for (IRigInstance* rig : m_placedRigs) {
    if (query.type != RigQuery::kTypeAny && rig->GetType() != query.type) continue;
    const float distance = rig->GetPosition().DistanceXY(query.position);
    if (distance <= query.radius) found.emplace_back(distance, rig);
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const size_t limit = std::min<size_t>(std::min<size_t>(query.maximum, RigQuery::kTableSize), found.size());
  for (size_t i = 0; i < limit; ++i) {
    query.results[i] = found[i].second;
    query.distances[i] = found[i].first;
  }
  query.count = uint32_t(limit);
}

}  // namespace AI::RuntimeRig

namespace AI {

bool CoverPoint::IsUseful(SoldierAI* soldier) const {
  if (!m_pRig || !soldier) return false;
  const TargetableObject* target = soldier->Targeting()->GetLastComputedTarget();
  const CoverTest test = dynamic_cast<const TargetablePlayerObject*>(target) ? 1 : 0;
  if (target) {
    const CVector3 threat = target->GetVisualAimLocation(soldier);
    if ((m_pRig->GetFlags() & AI::RuntimeRig::kRigFlagLowCover) &&
        threat.DistanceSquaredXY(m_pRig->GetPosition()) < kLowCoverMinDistanceSquared)
      return false;
    return WillProtectFromPosition(threat, test);
  }
  const GpsMemberController* squad = soldier->GetSquadMemberController();
  return WillProtectFromAngle(squad ? squad->GetThreatDirection() : 0.0f, test);
}

bool CoverPoint::WillProtectFromAngle(float heading, CoverTest test) const {
  if (!m_pRig) return false;
  using RuntimeRig::IRigInstance;
  const bool chained =
      m_pRig->GetNeighbor(IRigInstance::kNeighborLeft) && m_pRig->GetNeighbor(IRigInstance::kNeighborRight);
  const float halfWidth = kCoverHalfWidth[chained ? 1 : 0][test == 1 ? 1 : 0];
  return std::fabs(MathFunNormalizeAngleNegativePiToPi(heading - m_pRig->GetOrientation())) < halfWidth;
}

bool CoverPoint::WillProtectFromPosition(const CVector3& threat, CoverTest test) const {
  if (!m_pRig) return false;
  const CVector3 at = m_pRig->GetPosition();
  return WillProtectFromAngle(MathFunAtan2F(threat.x - at.x, threat.y - at.y), test);
}

}  // namespace AI
