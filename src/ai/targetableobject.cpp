/*
 * Keeps the global list of objects that can be targeted, and adapts players, soldiers and vehicles
 * to the questions asked of a target. An object enters the list through its constructor or
 * ResetTarget; DisableTarget takes it out, clears it from the listed targets' targeting systems
 * and tells its observers. The adapters hold an owner that may be null, and then answer with the
 * origin, zero, neutral or null. Soldier and vehicle adapters ask the owner's brain for team,
 * detail level and targeting system.
 */
#include "ai/targetableobject.h"

#include <algorithm>

#include "ai/damageevent.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"
#include "object/soldierobject.h"
#include "object/vehicle.h"
#include "player/player.h"
#include "player/playerarms.h"

namespace {

// The global target list: insertion order, removal keeps the order of the others.
TargetableObject* s_GlobalTargets[TargetableObject::kMaxTargets];
// Only entries below this count are valid. The class-wide calls just set it to 0: the objects are
// not told, and old pointers stay in the array above it.
int s_numTargets = 0;

constexpr float kMaxScore = 100.0f;
constexpr const char* kChestJoint = "JO_thoracic";

// The level object's broadcast groups; null without a level object or groups.
const FlexPropList* BroadcastGroupsOf(const SceneNode* node) {
  const BSObject* object = node ? node->GetScriptObject() : nullptr;
  return object && object->m_pTrigger ? object->m_pTrigger->GetList(kBroadcastGroupsKey) : nullptr;
}

}  // namespace

// ---- the list ----

TargetableObject::TargetableObject(bool addToList) {
  if (addToList) AddToList();
}

// The list holds bare pointers, so an object must take itself out before its memory goes.
TargetableObject::~TargetableObject() { DisableTarget(); }

void TargetableObject::InitClass() {
  AI::CallLog::Record("TargetableObject::InitClass");
  s_numTargets = 0;
}

// Objects that live on past this are no longer found until ResetTarget lists them again.
void TargetableObject::Reset() {
  AI::CallLog::Record("TargetableObject::Reset");
  s_numTargets = 0;
}

void TargetableObject::ShutdownClass() {
  AI::CallLog::Record("TargetableObject::ShutdownClass");
  s_numTargets = 0;
}

TargetableObject* TargetableObject::GetTarget(int i) {
  return i >= 0 && i < s_numTargets ? s_GlobalTargets[i] : nullptr;
}

int TargetableObject::GetTargetIndex(const TargetableObject* t) {
  if (!t) return -1;
  const auto end = s_GlobalTargets + s_numTargets;
  const auto at = std::find(s_GlobalTargets, end, t);
  return at == end ? -1 : int(at - s_GlobalTargets);
}

// Does not look for duplicates; ResetTarget tests for that first. An object listed twice would
// keep one entry after DisableTarget, which removes a single one.
bool TargetableObject::AddToList() {
  if (s_numTargets >= kMaxTargets) {
    SysPrintMsg("TargetableObject: the target list is full (%d); this object is not targetable\n", kMaxTargets);
    return false;
  }
  s_GlobalTargets[s_numTargets++] = this;
  return true;
}

void TargetableObject::ResetTarget() {
  if (!IsInTargetList()) AddToList();
}

void TargetableObject::DisableTarget() {
  // GetTarget returns null past the last index, which ends the loop. Targets without a targeting
  // system are passed over.
  for (int i = 0; TargetableObject* t = GetTarget(i); ++i)
    if (TargetingSystem* targeting = t->GetTargetingSystem()) targeting->RemoveTarget(this);
  const int k = GetTargetIndex(this);
  if (k >= 0) {
    // Closes the gap while keeping the order: removing index 2 of 5 moves entries 3 and 4 down to
    // 2 and 3, and the count becomes 4. Copying forwards is right here because the destination
    // lies before the source.
    std::copy(s_GlobalTargets + k + 1, s_GlobalTargets + s_numTargets, s_GlobalTargets + k);
    --s_numTargets;
  }
  // Sent even when the object was not in the list, so observers hear of it on each call, the
  // destructor's included.
  NotifyObservers(SUBJECT_DESTROYED);
}

float TargetableObject::GetDistance(const TargetableObject& other) const {
  CVector3 a, b;
  // Measured between the points where the two stand, not between their aim points.
  GetGroundLocation(a);
  other.GetGroundLocation(b);
  return a.Distance(b);
}

float TargetableObject::ScoreByDistance(const TargetableObject* evaluator) const {
  // Falls by one point per unit of distance: 30 away scores 70, and 100 or more scores 0 rather
  // than going negative.
  return evaluator ? kMaxScore - std::min(GetDistance(*evaluator), kMaxScore) : 0.0f;
}

// ---- the player ----

void TargetablePlayerObject::SetOwner(Player* player) { SetOwnerAndGroups(player, BroadcastGroupsOf(player)); }

CVector3 TargetablePlayerObject::GetVisualAimLocation(const AI::IAIObject* /*viewer*/) const {
  return m_owner ? m_owner->GetHeadHookPosition() : CVector3(0.0f, 0.0f, 0.0f);
}

CVector3 TargetablePlayerObject::GetChestLocation() const {
  CVector3 bone;
  const PlayerArms* arms = m_owner ? m_owner->GetArms() : nullptr;
  if (!arms || !arms->GetBonePosition(kChestJoint, bone)) return GetVisualAimLocation(nullptr);
  return m_owner->GetLocation();
}

CVector3 TargetablePlayerObject::GetWeaponAimLocation(const AI::IAIObject* shooter) const {
  const CVector3 chest = GetChestLocation();
  const CVector3 head = GetVisualAimLocation(nullptr);
  const TargetingSystem* targeting = shooter ? shooter->Targeting() : nullptr;
  // The aim climbs from the chest point to the head as this fraction grows: with the chest at 1.2,
  // the head at 1.6 and a fraction of 0.25, the height is 1.3. A shooter without a targeting
  // system gets 1, the head itself.
  const float t = targeting ? targeting->PercentTimeOnTarget(this) : 1.0f;
  return CVector3(chest.x + (head.x - chest.x) * t, chest.y + (head.y - chest.y) * t, chest.z + (head.z - chest.z) * t);
}

void TargetablePlayerObject::GetGroundLocation(CVector3& out) const {
  if (m_owner)
    out = m_owner->GetTMLocalToWorld().GetRow(3);
  else
    out = CVector3(0.0f, 0.0f, 0.0f);
}

float TargetablePlayerObject::GetHealth() const { return m_owner ? m_owner->GetHealth() : 0.0f; }

void TargetablePlayerObject::HandleMeleeHit(SoldierAI* attacker, float damage) {
  IEventReceiver* receiver = m_owner ? m_owner->GetEventReceiver() : nullptr;
  if (!receiver) return;
  SceneNode* from = attacker ? attacker->GetGameObject() : nullptr;
  const CVector3 a = from ? from->GetTMLocalToWorld().GetRow(3) : CVector3(0.0f, 0.0f, 0.0f);
  CVector3 p;
  GetGroundLocation(p);
  CVector3 direction;
  // Points from the attacker to the player. Without an attacker the origin stands in for its
  // position, and the event carries a null source.
  direction.Sub(p, a);
  DamageEvent event;
  event.InitializeAsMeleeDamage(from, m_owner, damage, p, direction);
  receiver->HandleEventOrMessage(event);
}

float TargetablePlayerObject::EvaluateScore(TargetableObject* evaluator) {
  // Inside this distance the score stays at the full 100 instead of dropping with each unit;
  // beyond it the plain distance score applies, so the score steps down at the boundary. A null
  // evaluator scores 0.
  if (evaluator && GetDistance(*evaluator) < kFullScoreDistance) return kMaxScore;
  return ScoreByDistance(evaluator);
}

TargetingSystem* TargetablePlayerObject::GetTargetingSystem() { return m_owner ? &m_owner->GetTargeting() : nullptr; }

AI::RuntimeRig::RigController* TargetablePlayerObject::GetRigController() {
  return m_owner ? &m_owner->GetRigController() : nullptr;
}

// ---- a soldier ----

void TargetableSoldierObject::SetOwner(CSoldierObject* soldier) {
  SetOwnerAndGroups(soldier, BroadcastGroupsOf(soldier));
}

SoldierAI* TargetableSoldierObject::Brain() const { return m_owner ? m_owner->GetSoldierAI() : nullptr; }

CVector3 TargetableSoldierObject::GetVisualAimLocation(const AI::IAIObject* /*viewer*/) const {
  if (!m_owner) return CVector3(0.0f, 0.0f, 0.0f);
  Dornal::Character::Skeleton* skeleton = m_owner->GetAnimationController().GetSkeleton();
  const int joint = skeleton ? skeleton->FindJoint(kChestJoint) : -1;
  const CMatrix* chest = joint >= 0 ? skeleton->GetMatrix(joint) : nullptr;
  // The joint's matrix is relative to the soldier, so its position has to go through the soldier's
  // own transform to reach the world. Without a skeleton or that joint, the position of the look
  // matrix is used instead.
  if (chest) return TransformPoint(chest->GetRow(3), m_owner->GetTMLocalToWorld());
  CMatrix look;
  m_owner->GetLookMatrix(look);
  return look.GetRow(3);
}

void TargetableSoldierObject::GetGroundLocation(CVector3& out) const {
  if (m_owner)
    m_owner->GetPosition(out);
  else
    out = CVector3(0.0f, 0.0f, 0.0f);
}

int TargetableSoldierObject::GetTargetTeam() const {
  const SoldierAI* brain = Brain();
  // Only the low byte of the brain's team is kept. A soldier without a brain counts as neutral.
  return brain ? brain->GetTeam() & 0xff : kTeamNeutral;
}

float TargetableSoldierObject::GetHealth() const {
  const SoldierAI* brain = Brain();
  // Health is kept by the brain, so a soldier without one reads as having none left.
  return brain ? brain->GetHealthController()->GetHealth() : 0.0f;
}

void TargetableSoldierObject::HandleMeleeHit(SoldierAI* attacker, float damage) {
  if (!m_owner) return;
  // Stays at the origin when there is no attacker; the event then has no source object either.
  CVector3 at(0.0f, 0.0f, 0.0f);
  if (attacker) attacker->GetStablePosition(at);
  DamageEvent event;
  event.InitializeAsMeleeDamage(attacker ? attacker->GetGameObject() : nullptr, m_owner, damage, at,
                                CVector3(0.0f, 1.0f, 0.0f));
  m_owner->HandleEventOrMessage(event);
}

TargetingSystem* TargetableSoldierObject::GetTargetingSystem() {
  SoldierAI* brain = Brain();
  // Null is a valid answer here: DisableTarget skips such a target.
  return brain ? brain->Targeting() : nullptr;
}

int TargetableSoldierObject::GetAILOD() const {
  const SoldierAI* brain = Brain();
  return brain ? brain->GetAILOD() : 0;
}

AI::RuntimeRig::RigController* TargetableSoldierObject::GetRigController() {
  SoldierAI* brain = Brain();
  return brain ? brain->GetRigController() : nullptr;
}

// ---- a vehicle ----

void TargetableVehicleObject::SetOwner(CVehicle& vehicle) {
  SetOwnerAndGroups(&vehicle, BroadcastGroupsOf(dynamic_cast<const SceneNode*>(&vehicle)));
}

// The vehicle's scene node gives its position and brain; a vehicle without one has neither.
AI::IAIObject* TargetableVehicleObject::Brain() const {
  // CVehicle is not used as a scene node directly, so the cast is made at run time. It gives null
  // both for a null owner and for a vehicle that is no scene node, so one test covers the two
  // cases.
  const auto* node = dynamic_cast<const SceneNode*>(m_owner);
  return node ? node->GetAIObject() : nullptr;
}

CVector3 TargetableVehicleObject::GetVisualAimLocation(const AI::IAIObject* /*viewer*/) const {
  const auto* node = dynamic_cast<const SceneNode*>(m_owner);
  // A vehicle is aimed at by the origin of its node; no joint is looked up as for a soldier.
  return node ? node->GetTMLocalToWorld().GetRow(3) : CVector3(0.0f, 0.0f, 0.0f);
}

int TargetableVehicleObject::GetTargetTeam() const {
  const AI::IAIObject* brain = Brain();
  return brain ? brain->GetTeam() & 0xff : kTeamNeutral;
}

TargetingSystem* TargetableVehicleObject::GetTargetingSystem() {
  // The brain here is any AI object, not necessarily a soldier's, so only the general interface is
  // used.
  AI::IAIObject* brain = Brain();
  return brain ? brain->Targeting() : nullptr;
}

int TargetableVehicleObject::GetAILOD() const {
  const AI::IAIObject* brain = Brain();
  return brain ? brain->GetAILOD() : 0;
}
