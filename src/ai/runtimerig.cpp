#include "ai/runtimerig.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ai/aiaction.h"
#include "ai/aiobject.h"
#include "ai/pathfindermanager.h"
#include "ai/pathfinderstrategy.h"
#include "ai/rigmanagerchoreographerclient_local.h"
#include "ai/runtimerigprivate.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "anim/locomotionbank.h"
#include "anim/pose/choreographer.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/taskfactory.h"
#include "character/posebuffer.h"
#include "corelib/crc32.h"
#include "corelib/math_fun.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "object/soldierobject.h"
#include "scene/scenenode.h"

namespace {

// Half-widths of a cover's protected arc, radians: [both neighbours][the threat is the player].
constexpr float kCoverHalfWidth[2][2] = {{1.0471977f, 0.6108653f}, {1.3962636f, 1.1344641f}};
// A low cover in front does not protect from a target closer than this (squared, ground plane).
constexpr float kLowCoverMinDistanceSquared = 25.0f;
// An alias this close to its rig in the ground plane stands at its centre (squared).
constexpr float kAliasCentreRadiusSquared = 0.25f;

CQuaternion RotationOf(const CMatrix& m) {
  CQuaternion q;
  q.SetFromMatrix(m);
  return q;
}

}  // namespace

namespace AI::RuntimeRig {

// ---------------------------------------------------------------------------------------------
// Rigs

IRigInstance::IRigInstance() = default;

IRigInstance::IRigInstance(Type type, unsigned animPackage) : m_pOwnDefinition(std::make_unique<RigDefinition>()) {
  m_pOwnDefinition->type = type;
  m_pOwnDefinition->animationPackage = animPackage;
  m_pDefinition = m_pOwnDefinition.get();
}

IRigInstance::~IRigInstance() {
  GetRigManagerPrivate().ForgetCachedQueries();
  if (m_flags & kRigFlagHooked) UnhookFromAStar();
  // Cleared before any controller is told: what they tell the rig's owner may bring the owner
  // back to destroy this rig again.
  if (m_pHandle) m_pHandle->m_pRig = nullptr;
  m_pHandle = nullptr;
  RigController* holder = m_pLockedBy;
  RigController* owner = m_pOwnedBy;
  m_pLockedBy = nullptr;
  m_pOwnedBy = nullptr;
  if (holder) holder->RigDestroyed(this);
  // Whoever still stands in it unlocked (the holder let go of it as its current rig just now).
  RigController* user = m_pUsedBy;
  m_pUsedBy = nullptr;
  if (user && user != holder) user->ForgetRig(this);
  if (owner && owner != holder && owner != user) owner->ForgetRig(this);
}

void RigHandle::Set(IRigInstance* rig) {
  if (rig == m_pRig) return;
  if (m_pRig && m_pRig->m_pHandle == this) m_pRig->m_pHandle = nullptr;
  m_pRig = rig;
  if (!rig) return;
  if (rig->m_pHandle) rig->m_pHandle->m_pRig = nullptr;
  rig->m_pHandle = this;
}

void IRigInstance::SetPosition(const CVector3& position) {
  const RigInstancePrivate* base = (m_flags & kRigFlagTemplate) ? nullptr : m_pTemplate;
  if (!base) {
    m_position = position;
    return;
  }
  CVector3 turned;
  base->GetRotation().Rotate(turned, position);
  m_position.Add(turned, base->GetPosition());
}

void IRigInstance::SetLocalToWorld(const CMatrix& m) {
  const RigInstancePrivate* base = (m_flags & kRigFlagTemplate) ? nullptr : m_pTemplate;
  if (!base) {
    m_position = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    m_rotation = RotationOf(m);
    return;
  }
  m_position = TransformPoint(base->GetPosition(), m);
  m_rotation.Multiply(base->GetRotation(), RotationOf(m));
}

unsigned IRigInstance::GetAnimPackage() const { return m_pDefinition ? m_pDefinition->animationPackage : 0; }

Type IRigInstance::GetType() const { return m_pDefinition ? m_pDefinition->type : 0; }

float IRigInstance::GetRadius() const { return m_pDefinition ? m_pDefinition->radius : 0.0f; }

float IRigInstance::GetOrientation() const {
  CMatrix m;
  m_rotation.GetMatrix(m);
  float x, y, z;
  m.ToEulerXYZ(x, y, z);
  return z;
}

void IRigInstance::GetAliases(const AliasDefinition* aliases, uint32_t count, RigAliasQuery& out) const {
  out.count = aliases ? std::min(count, kMaxAliases) : 0;
  CMatrix placement;
  m_rotation.GetMatrix(placement);
  placement.SetPos(m_position);
  for (uint32_t i = 0; i < out.count; ++i) {
    const AliasDefinition& alias = aliases[i];
    RigAlias& placed = out.aliases[i];
    placed.position = TransformPoint(alias.position, placement);
    // The alias's turn is relative to the rig: it comes first.
    placed.rotation.Multiply(alias.rotation, m_rotation);
    placed.flags = alias.flags;
    placed.animation = alias.animation;
    placed.corePose = alias.corePose;
  }
}

void IRigInstance::GetEntries(RigAliasQuery& out) const {
  if (!m_pDefinition) {
    out.count = 0;
    return;
  }
  GetAliases(m_pDefinition->entries, m_pDefinition->entryCount, out);
}

void IRigInstance::GetExits(RigAliasQuery& out) const {
  if (!m_pDefinition) {
    out.count = 0;
    return;
  }
  GetAliases(m_pDefinition->exits, m_pDefinition->exitCount, out);
}

void IRigInstance::SetFlags(unsigned flags) {
  m_flags |= flags;
  if (flags & kRigFlagHooked) HookIntoAStar();
}

void IRigInstance::RemoveFlags(unsigned flags) {
  if ((flags & kRigFlagHooked) && (m_flags & kRigFlagHooked)) UnhookFromAStar();
  m_flags &= ~flags;
}

RigController* IRigInstance::SetLockedBy(RigController* controller) {
  RigController* previous = m_pLockedBy;
  m_pLockedBy = controller;
  return previous;
}

IEventReceiver* IRigInstance::SetEventReceiver(IEventReceiver* receiver) {
  IEventReceiver* previous = m_pReceiver;
  m_pReceiver = receiver;
  return previous;
}

void IRigInstance::HookIntoAStar() {
  UnhookFromAStar();
  AI::Pathfinding::CAreaPathNode::AddAreaPathNodeObject(this);
}

void IRigInstance::UnhookFromAStar() {
  if (m_pAreaPrev || m_pAreaNext) AI::Pathfinding::CAreaPathNode::RemovedAreaPathNodeObject(this);
}

void RigInstancePrivate::SetDefinition(RigDefinition* definition) {
  m_pDefinition = definition;
  if (definition) m_flags |= definition->flags;
}

void RigInstancePrivate::SetTemplate(RigInstancePrivate* templateRig) {
  SetDefinition(templateRig->m_pDefinition);
  m_flags |= (templateRig->m_flags & ~(kRigFlagTemplate | kRigFlagHooked)) | kRigFlagDynamic;
  m_rotation = templateRig->m_rotation;
  m_position = templateRig->m_position;
  m_name = templateRig->m_name;
  m_pTemplate = templateRig;
  templateRig->m_pTemplate = this;
}

void RigInstancePrivate::FixupNeighbours() {
  for (int side = 0; side < 2; ++side) {
    const uint32_t name = m_neighbourNames[side];
    m_pNeighbors[side] = name && m_pCollection ? m_pCollection->GetRigByName(name) : nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Collections

void IRigCollection::SetLocalToWorld(const CMatrix& m) {
  m_position = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  m_rotation = RotationOf(m);
  for (RigInstancePrivate* rig = m_pFirstRig; rig; rig = rig->GetNext()) {
    const bool hooked = (rig->GetFlags() & kRigFlagHooked) != 0;
    if (hooked) rig->RemoveFlags(kRigFlagHooked);
    rig->SetLocalToWorld(m);
    if (hooked) rig->SetFlags(kRigFlagHooked);
  }
}

void IRigCollection::SetFlags(unsigned flags) {
  m_flags |= flags;
  for (RigInstancePrivate* rig = m_pFirstRig; rig; rig = rig->GetNext()) rig->SetFlags(flags);
}

void IRigCollection::RemoveFlags(unsigned flags) {
  m_flags &= ~flags;
  for (RigInstancePrivate* rig = m_pFirstRig; rig; rig = rig->GetNext()) rig->RemoveFlags(flags);
}

void IRigCollection::SetEventReceiver(IEventReceiver* receiver) {
  m_pReceiver = receiver;
  for (RigInstancePrivate* rig = m_pFirstRig; rig; rig = rig->GetNext()) rig->SetEventReceiver(receiver);
}

int IRigCollection::GetNumRigs() const {
  int n = 0;
  for (const RigInstancePrivate* rig = m_pFirstRig; rig; rig = rig->GetNext()) ++n;
  return n;
}

void RigCollectionPrivate::CopyHeaderFrom(const RigCollectionPrivate& from) {
  m_name = from.m_name;
  m_flags = from.m_flags;
  m_value = from.m_value;
  m_intValue = from.m_intValue;
  m_rotation = from.m_rotation;
  m_position = from.m_position;
  m_pFirstRig = nullptr;
}

void RigCollectionPrivate::PushRig(RigInstancePrivate* rig) {
  rig->SetNext(m_pFirstRig);
  rig->SetCollection(this);
  m_pFirstRig = rig;
}

RigInstancePrivate* RigCollectionPrivate::GetRigByName(uint32_t name) const {
  for (RigInstancePrivate* rig = m_pFirstRig; rig; rig = rig->GetNext()) {
    if (rig->GetName() == name) return rig;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Queries

IRigInstance* RigQuery::GetRigOfType(uint32_t& index, Type rigType, bool wrap, uint32_t start, bool first) const {
  const uint32_t n = std::min<uint32_t>(count, kTableSize);
  auto matches = [&](const IRigInstance* rig) { return rig && (rigType == kTypeAny || rig->GetType() == rigType); };
  if (!wrap) {
    while (index < n) {
      IRigInstance* rig = results[index++];
      if (matches(rig)) return rig;
    }
    return nullptr;
  }
  // Bounded by the count so that a start outside the table cannot walk for ever.
  for (uint32_t reads = 0; reads < n; ++reads) {
    if (index >= n) index = 0;
    if (!first && index == start) return nullptr;
    first = false;
    IRigInstance* rig = results[index++];
    if (matches(rig)) return rig;
  }
  return nullptr;
}

void RigQuery::ReferenceThisQuery(RigQuery& cached) {
  results = cached.ownResults;
  distances = cached.ownDistances;
  count = cached.count;
  maximum = cached.maximum;
}

void RigQuery::CopyFrom(const RigQuery& from) {
  position = from.position;
  radius = from.radius;
  maximumPathDistance = from.maximumPathDistance;
  type = from.type;
  maximum = from.maximum;
  cacheUse = from.cacheUse;
  count = std::min<uint32_t>(from.count, kTableSize);
  std::copy(from.results, from.results + count, ownResults);
  std::copy(from.distances, from.distances + count, ownDistances);
  results = ownResults;
  distances = ownDistances;
}

// ---------------------------------------------------------------------------------------------
// Controllers

namespace {

// Core pose kinds of an alias, as a walk into or out of it can take them.
int AliasPoseKind(uint32_t corePose) {
  const LocomotionBank& bank = LocomotionBank::GetInstance();
  if (bank.IsValidLocomotionCorePoseCRC(corePose, LOCOMOTION::CORE_POSE_1) ||
      bank.IsValidLocomotionCorePoseCRC(corePose, LOCOMOTION::CORE_POSE_0))
    return 1;
  if (bank.IsValidLocomotionCorePoseCRC(corePose, LOCOMOTION::CORE_POSE_2)) return 2;
  return 0;
}

bool SuitsLocomotion(int poseKind, RigAlias::LocomotionType locomotion) {
  if (locomotion == RigAlias::kLocomotionType0) return true;
  if (locomotion == RigAlias::kLocomotionType1 || locomotion == RigAlias::kLocomotionType2) return poseKind != 0;
  return false;
}

template <class Event>
void SendToReceiver(IRigInstance& rig, Event&& event) {
  if (IEventReceiver* receiver = rig.GetEventReceiver()) receiver->HandleEventOrMessage(event);
}

bool IsLevelRunning() { return Game::s_Game.GetGameFlow().m_inLevel == 1; }

}  // namespace

RigController::~RigController() {
  DestroyCurrentRig();
  ReleaseLockedChains();
}

void RigController::ReleaseLockedChains() {
  while (!m_lockedChains.empty()) {
    IRigInstance* first = m_lockedChains.back();
    m_lockedChains.pop_back();
    if (first->GetLockedBy() == this) UnLockRig(first);
  }
}

void RigController::SetRig(IRigInstance* rig) {
  StoreCurrentRig(rig);
  if (!rig) CurrentRigIsNull();
}

void RigController::StoreCurrentRig(IRigInstance* rig) {
  if (m_pRig && m_pRig->GetUsedBy() == this) m_pRig->SetUsedBy(nullptr);
  m_pRig = rig;
  if (rig) rig->SetUsedBy(this);
}

void RigController::PlaceAt(IRigInstance* rig, const SceneNode* node) {
  if (rig && node) rig->SetLocalToWorld(node->GetTMLocalToWorld());
}

IRigInstance* RigController::GetRigOfProtocol(unsigned mask, AI::IAIObject* /*agent*/) {
  return m_pRig && (m_pRig->GetFlags() & mask) == mask ? m_pRig : nullptr;
}

void RigController::LockRig(IRigInstance* rig) {
  if (!rig || rig->GetLockedBy()) return;
  rig->SetLockedBy(this);
  SendToReceiver(*rig, RigLockEvent(this));
  m_lockedChains.push_back(rig);
  LockOverlappingRigs(rig);
}

void RigController::LockOverlappingRigs(IRigInstance* rig) {
  if (!rig) return;
  RigQuery query;
  query.position = rig->GetPosition();
  query.radius = rig->GetRadius();
  query.maximumPathDistance = 1.5f * rig->GetRadius();
  query.type = RigQuery::kTypeAny;
  query.maximum = 256;
  query.cacheUse = 0;
  RigManager::GetSingleton().RunQuery(query);
  IRigInstance* last = rig;
  const uint32_t count = std::min<uint32_t>(query.count, RigQuery::kTableSize);
  for (uint32_t i = 0; i < count; ++i) {
    IRigInstance* overlapping = query.results[i];
    if (!overlapping || overlapping->GetLockedBy()) continue;
    overlapping->SetLockedBy(this);
    SendToReceiver(*overlapping, RigLockEvent(this));
    overlapping->ClearLinkLockedRig();
    last->LinkLockedRig(overlapping);
    last = overlapping;
  }
}

void RigController::UnLockRig(IRigInstance* rig) {
  if (!rig) return;
  if (RigController* holder = rig->GetLockedBy()) holder->ForgetLockedRig(rig, kDetachFromChain);
  while (rig) {
    IRigInstance* next = rig->GetLinkLockedRig();
    rig->SetLockedBy(nullptr);
    SendToReceiver(*rig, RigUnlockEvent(this));
    rig->ClearLinkLockedRig();
    rig = next;
  }
}

bool RigController::ForgetLockedRig(IRigInstance* rig, ForgetMode mode) {
  for (auto it = m_lockedChains.begin(); it != m_lockedChains.end(); ++it) {
    if (*it == rig) {
      m_lockedChains.erase(it);
      return true;
    }
    for (IRigInstance* before = *it; before; before = before->GetLinkLockedRig()) {
      if (before->GetLinkLockedRig() != rig) continue;
      if (mode == kCutOutOfChain) {
        before->LinkLockedRig(rig->GetLinkLockedRig());
        rig->ClearLinkLockedRig();
      } else {
        before->ClearLinkLockedRig();
      }
      return false;
    }
  }
  return false;
}

void RigController::DestroyCurrentRig() {
  if (!m_pRig) return;
  if (m_pRig->GetLockedBy()) UnLockRig(m_pRig);
  SetRig(nullptr);
}

void RigController::RigDestroyed(IRigInstance* rig) {
  if (!rig) return;
  const bool beganChain = ForgetLockedRig(rig, kCutOutOfChain);
  const bool current = rig == m_pRig;
  if (beganChain || current) UnLockRig(rig);
  if (current) SetRig(nullptr);
}

void RigController::ForgetRig(IRigInstance* rig) {
  if (rig && rig == m_pRig) m_pRig = nullptr;
}

void RigController::ActionUnLockRig(IRigInstance* rig) {
  if (rig != m_pRig) UnLockRig(rig);
}

void RigController::ActionSetRig(IRigInstance* rig, bool force) {
  if (!force && rig == m_pRig) return;
  if (m_pRig) UnLockRig(m_pRig);
  SetRig(rig);
}

bool RigController::GetBestAlias(bool entries, const CVector3& from, RigAlias::LocomotionType locomotion,
                                 const IRigInstance* rig, RigAlias& out) const {
  if (!rig) return false;
  RigAliasQuery aliases;
  if (entries)
    rig->GetEntries(aliases);
  else
    rig->GetExits(aliases);
  if (aliases.count == 0) return false;
  const RigAlias* best = nullptr;
  float bestDistance = 0.0f;
  for (uint32_t i = 0; i < aliases.count; ++i) {
    const RigAlias& alias = aliases.aliases[i];
    if (!IsAliasUsable(rig, alias) || !SuitsLocomotion(AliasPoseKind(alias.corePose), locomotion)) continue;
    const float distance = alias.position.DistanceSquaredXY(from);
    if (best && !(distance < bestDistance)) continue;
    best = &alias;
    bestDistance = distance;
  }
  out = best ? *best : aliases.aliases[0];
  return true;
}

bool RigController::IsAliasUsable(const IRigInstance* rig, const RigAlias& alias) const {
  if (!rig) return false;
  const unsigned rigFlags = rig->GetFlags();
  if (!(rigFlags & kProtocolFlagCover)) return true;
  auto sideIsOurs = [&](IRigInstance::Neighbor side) {
    const IRigInstance* neighbour = rig->GetNeighbor(side);
    return !neighbour || !neighbour->GetLockedBy() || neighbour->GetLockedBy() == this;
  };
  if (alias.flags & kAliasFlagLeft) return (rigFlags & kRigFlagLeft) && sideIsOurs(IRigInstance::kNeighborLeft);
  if (alias.flags & kAliasFlagRight) return (rigFlags & kRigFlagRight) && sideIsOurs(IRigInstance::kNeighborRight);
  if (alias.flags & kAliasFlagBack) return (rigFlags & kRigFlagBack) != 0;
  return true;
}

// ---- A soldier's controller

RigControllerNPC::~RigControllerNPC() {
  m_pAI = nullptr;
  DestroyCurrentRig();
  // Chains still locked go before the special rigs, so that destroying those calls nobody back.
  ReleaseLockedChains();
  DestroySpecialRigs();
}

void RigControllerNPC::Init(AI::IAIObject* ai) {
  CallLog::Record("RigControllerNPC::Init");
  m_pAI = ai;
  CreateSpecialRigs();
}

SoldierAI* RigControllerNPC::Soldier() const { return m_pAI ? m_pAI->AsSoldierAI() : nullptr; }

void RigControllerNPC::SetRig(IRigInstance* rig) {
  const bool running = IsLevelRunning();
  if (IRigInstance* left = GetRig(); left && running) SendToReceiver(*left, RigExitEvent(Soldier()));
  StoreCurrentRig(rig);
  if (rig && running) {
    SendToReceiver(*rig, RigEnterEvent(Soldier()));
  } else if (m_pAI) {
    CurrentRigIsNull();
  }
}

void RigControllerNPC::CurrentRigIsNull() {
  SceneNode* object = m_pAI ? m_pAI->GetGameObject() : nullptr;
  if (CSoldierObject* soldier = object ? object->AsSoldierObject() : nullptr)
    soldier->GetAnimationController().ResetRigIsRequested();
}

bool RigControllerNPC::LetRunningActionOutlive(IRigInstance* rig) {
  SoldierAI* soldier = Soldier();
  AIActionList* actions = soldier ? soldier->Actions() : nullptr;
  AIAction* running = actions ? actions->GetAction(0) : nullptr;
  if (!running || !running->OutliveRig(rig)) return false;
  actions->ClearActionsBehindTop();
  return true;
}

void RigControllerNPC::RigDestroyed(IRigInstance* rig) {
  if (m_pAI && !LetRunningActionOutlive(rig)) m_pAI->InterruptAI();
  ForgetSpecialRig(rig);
  RigController::RigDestroyed(rig);
}

void RigControllerNPC::ForgetRig(IRigInstance* rig) {
  ForgetSpecialRig(rig);
  RigController::ForgetRig(rig);
}

void RigControllerNPC::ForgetSpecialRig(const IRigInstance* rig) {
  for (IRigInstance** special : {&m_pFixedFireRigA, &m_pFixedFireRigB, &m_pSpecialRig, &m_pMeleeRig}) {
    if (*special == rig) *special = nullptr;
  }
}

void RigControllerNPC::CreateSpecialRigs() {
  RigManager& manager = RigManager::GetSingleton();
  const std::pair<IRigInstance**, uint32_t> specials[] = {{&m_pFixedFireRigA, kFixedFireRigDefinition},
                                                          {&m_pFixedFireRigB, kFixedFireRigDefinition},
                                                          {&m_pSpecialRig, kThirdRigDefinition},
                                                          {&m_pMeleeRig, kMeleeRigDefinition}};
  for (const auto& [slot, definition] : specials) {
    *slot = manager.CreateRig(definition);
    if (!*slot) continue;
    (*slot)->SetFlags(kRigFlagSpecial);
    (*slot)->SetOwnedBy(this);
  }
}

void RigControllerNPC::DestroySpecialRigs() {
  RigManager& manager = RigManager::GetSingleton();
  for (IRigInstance** special : {&m_pFixedFireRigA, &m_pFixedFireRigB, &m_pSpecialRig, &m_pMeleeRig}) {
    // Forgotten first, so that its going is news of nothing held.
    IRigInstance* rig = *special;
    *special = nullptr;
    manager.DestroyRig(rig);
  }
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
  PlaceAt(chosen, agent ? agent->GetGameObject() : nullptr);
  return chosen;
}

IRigInstance* RigControllerNPC::GetFixedFireRigAtDestination(const CMatrix& m) {
  IRigInstance* rig = m_pFixedFireRigA && m_pFixedFireRigA == GetRig() ? m_pFixedFireRigB : m_pFixedFireRigA;
  if (rig) rig->SetLocalToWorld(m);
  return rig;
}

// ---- The player's controller

RigControllerPlayer::~RigControllerPlayer() {
  DestroyCurrentRig();
  ReleaseLockedChains();
  DestroySpecialRigs();
}

void RigControllerPlayer::CreateSpecialRigs() {
  RigManager& manager = RigManager::GetSingleton();
  for (const auto& [slot, definition] :
       {std::pair{&m_pBodyRig, kBodyRigDefinition}, std::pair{&m_pMeleeRig, kMeleeRigDefinition}}) {
    *slot = manager.CreateRig(definition);
    if (!*slot) continue;
    (*slot)->SetFlags(kRigFlagSpecial);
    (*slot)->SetOwnedBy(this);
  }
}

void RigControllerPlayer::DestroySpecialRigs() {
  RigManager& manager = RigManager::GetSingleton();
  for (IRigInstance** special : {&m_pBodyRig, &m_pMeleeRig}) {
    // Forgotten first, so that its going is news of nothing held.
    IRigInstance* rig = *special;
    *special = nullptr;
    manager.DestroyRig(rig);
  }
}

void RigControllerPlayer::RigDestroyed(IRigInstance* rig) {
  ForgetSpecialRig(rig);
  RigController::RigDestroyed(rig);
}

void RigControllerPlayer::ForgetRig(IRigInstance* rig) {
  ForgetSpecialRig(rig);
  RigController::ForgetRig(rig);
}

void RigControllerPlayer::ForgetSpecialRig(const IRigInstance* rig) {
  for (IRigInstance** special : {&m_pBodyRig, &m_pMeleeRig}) {
    if (*special == rig) *special = nullptr;
  }
}

void RigControllerPlayer::Start(SceneNode* avatar) {
  // A second start replaces the rigs of the first rather than leaving them locked behind.
  DestroySpecialRigs();
  CreateSpecialRigs();
  if (!m_pBodyRig) return;
  PlaceAt(m_pBodyRig, avatar);
  LockRig(m_pBodyRig);
  SetRig(m_pBodyRig);
}

void RigControllerPlayer::Reset() {
  if (IRigInstance* current = GetRig()) UnLockRig(current);
}

void RigControllerPlayer::Update(SceneNode* avatar) {
  IRigInstance* current = GetRig();
  if (!current || !avatar) return;
  const CMatrix& placement = avatar->GetTMLocalToWorld();
  const CVector3 at(placement.m[3][0], placement.m[3][1], placement.m[3][2]);
  if (!(current->GetPosition().DistanceSquaredXY(at) > kBodyRigMoveSquared)) return;
  UnLockRig(current);
  current->SetLocalToWorld(placement);
  LockRig(current);
}

// ---------------------------------------------------------------------------------------------
// The manager

RigManagerPrivate& GetRigManagerPrivate() {
  // Never destroyed: rigs may still go after the program's statics.
  static RigManagerPrivate* manager = new RigManagerPrivate;
  return *manager;
}

RigManager& RigManager::GetSingleton() { return GetRigManagerPrivate(); }

bool RigManager::InitClass() {
  CallLog::Record("RigManager::InitClass");
  GetRigManagerPrivate().RegisterTypes();
  return true;
}

void RigManager::Startup() {
  CallLog::Record("RigManager::Startup");
  GetRigManagerPrivate().FixupLoaded();
}

void RigManager::Reset() {
  CallLog::Record("RigManager::Reset");
  GetRigManagerPrivate().DestroyDynamic();
}

void RigManager::Shutdown() {
  CallLog::Record("RigManager::Shutdown");
  RigManagerPrivate& manager = GetRigManagerPrivate();
  manager.DestroyDynamic();
  manager.FreeLoaded();
}

void RigManager::CalculateAliasDefinitionFlags(AliasDefinition& alias) {
  const float x = alias.position.x, y = alias.position.y;
  if (x * x + y * y < kAliasCentreRadiusSquared)
    alias.flags |= kAliasFlagCentre;
  else if (std::fabs(y) > std::fabs(x))
    alias.flags |= y > 0.0f ? kAliasFlagFront : kAliasFlagBack;
  else
    alias.flags |= x >= 0.0f ? kAliasFlagRight : kAliasFlagLeft;
}

RigManagerPrivate::~RigManagerPrivate() {
  DestroyDynamic();
  FreeLoaded();
}

void RigManagerPrivate::RegisterTypes() {
  for (const char* type : {"RuntimeRigDefinitionType", "RuntimeRigEntryDefinitionType", "RuntimeRigExitDefinitionType",
                           "RuntimeRigTemplateType", "RuntimeRigCollectionType", "RuntimeRigInstanceType"})
    Velmora::ResourceManager::Register(*this, Id(type));
}

IRigCollection* RigManagerPrivate::CreateCollection(uint32_t name) {
  const RigCollectionPrivate* source = GetCollectionByName(name);
  if (!source) {
    SysPrintMsg(
        "Warning! AI::RuntimeRig::RigManagerPrivate::CreateCollection() - Unable to find CollisionTemplate 0x%X!\n",
        name);
    return nullptr;
  }
  auto* copy = new (std::nothrow) RigCollectionPrivate;
  if (!copy) {
    SysPrintMsg("Warning! AI::RuntimeRig::RigManagerPrivate::CreateCollection() - Out Of Collection Instances!\n");
    return nullptr;
  }
  copy->CopyHeaderFrom(*source);
  copy->SetNextDynamic(m_pDynamicCollections);
  m_pDynamicCollections = copy;
  for (RigInstancePrivate* templateRig = source->GetFirstRig(); templateRig; templateRig = templateRig->GetNext()) {
    RigInstancePrivate* rig = PopDynamicRig();
    if (!rig) {
      SysPrintMsg("Warning! AI::RuntimeRig::RigManagerPrivate::CreateCollection() - Out Of Rig Instances!\n");
      DestroyCollection(copy);
      return nullptr;
    }
    rig->SetTemplate(templateRig);
    copy->PushRig(rig);
  }
  // The copies' neighbours are the copies of the templates' neighbours, made just now.
  for (RigInstancePrivate* rig = copy->GetFirstRig(); rig; rig = rig->GetNext()) {
    for (auto side : {IRigInstance::kNeighborLeft, IRigInstance::kNeighborRight}) {
      auto* neighbour = static_cast<RigInstancePrivate*>(rig->GetTemplate()->GetNeighbor(side));
      rig->SetNeighbor(side, neighbour ? neighbour->GetLatestCopy() : nullptr);
    }
  }
  return copy;
}

void RigManagerPrivate::DestroyCollection(IRigCollection* collection) {
  if (!collection) return;
  RigCollectionPrivate** link = &m_pDynamicCollections;
  while (*link && *link != collection) link = &(*link)->NextDynamicLink();
  if (!*link) return;
  RigCollectionPrivate* found = *link;
  *link = found->GetNextDynamic();
  RigInstancePrivate* rig = found->GetFirstRig();
  found->ClearRigs();
  while (rig) {
    RigInstancePrivate* next = rig->GetNext();
    PushDynamicRig(rig);
    rig = next;
  }
  delete found;
}

IRigInstance* RigManagerPrivate::CreateRig(uint32_t definition) {
  RigDefinition* found = GetRigDefinitionByName(definition);
  if (!found) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate::CreateRig() - no rig definition 0x%X\n", definition);
    return nullptr;
  }
  RigInstancePrivate* rig = PopDynamicRig();
  if (!rig) return nullptr;
  rig->SetDefinition(found);
  rig->SetNext(m_pDynamicRigs);
  m_pDynamicRigs = rig;
  return rig;
}

void RigManagerPrivate::DestroyRig(IRigInstance* rig) {
  if (!rig) return;
  for (RigInstancePrivate** link = &m_pDynamicRigs; *link; link = &(*link)->NextLink()) {
    if (*link != rig) continue;
    RigInstancePrivate* found = *link;
    *link = found->GetNext();
    PushDynamicRig(found);
    return;
  }
}

RigInstancePrivate* RigManagerPrivate::PopDynamicRig() {
  auto* rig = new (std::nothrow) RigInstancePrivate;
  if (rig) rig->SetFlagBits(kRigFlagDynamic);
  return rig;
}

void RigManagerPrivate::PushDynamicRig(RigInstancePrivate* rig) {
  rig->RemoveFlags(kRigFlagHooked);
  delete rig;
}

void RigManagerPrivate::RunQuery(RigQuery& query) {
  const bool cacheable = query.cacheUse == 1;
  if (cacheable) {
    query.type = RigQuery::kTypeAny;
    for (CacheEntry& entry : m_cache) {
      const RigQuery& cached = entry.query;
      if (entry.inUse && cached.position.x == query.position.x && cached.position.y == query.position.y &&
          cached.position.z == query.position.z && cached.radius == query.radius &&
          cached.maximumPathDistance == query.maximumPathDistance) {
        query.ReferenceThisQuery(entry.query);
        return;
      }
    }
  }
  // The search may move the centre onto the network; the cache keys on the centre asked for.
  const CVector3 asked = query.position;
  AI::Pathfinding::RuntimeRigSearchPathfinderStrategy search(&query);
  AI::Pathfinding::PathfinderManager::Instance().ExecuteStrategy(nullptr, search, 1);
  query.position = asked;
  if (!cacheable) return;
  for (CacheEntry& entry : m_cache) {
    if (entry.inUse) continue;
    entry.query.CopyFrom(query);
    entry.inUse = true;
    return;
  }
}

void RigManagerPrivate::ClearQueryCache() {
  CallLog::Record("RigManager::ClearQueryCache");
  ForgetCachedQueries();
}

void RigManagerPrivate::ForgetCachedQueries() {
  for (CacheEntry& entry : m_cache) entry.inUse = false;
}

void RigManagerPrivate::LockDestruction() {
  CallLog::Record("RigManager::LockDestruction");
  m_canDestroy = false;
}

void RigManagerPrivate::UnLockDestruction() {
  CallLog::Record("RigManager::UnLockDestruction");
  m_canDestroy = true;
}

uint32_t RigManagerPrivate::GetAssociatedAnimationPackage(uint32_t definition) const {
  const RigDefinition* found = GetRigDefinitionByName(definition);
  return found ? found->animationPackage : 0;
}

RigDefinition* RigManagerPrivate::GetRigDefinitionByName(uint32_t name) const {
  for (int i = 0; i < m_numDefinitionsAdded; ++i) {
    if (m_definitions[i].name == name) return &m_definitions[i];
  }
  return nullptr;
}

RigCollectionPrivate* RigManagerPrivate::GetCollectionByName(uint32_t name) const {
  for (int i = 0; i < m_numCollectionsAdded; ++i) {
    if (m_collections[i].GetId() == name) return &m_collections[i];
  }
  return nullptr;
}

void RigManagerPrivate::DestroyDynamic() {
  while (m_pDynamicCollections) DestroyCollection(m_pDynamicCollections);
  while (RigInstancePrivate* rig = m_pDynamicRigs) {
    m_pDynamicRigs = rig->GetNext();
    PushDynamicRig(rig);
  }
}

void RigManagerPrivate::FreeLoaded() {
  m_rigs.reset();
  m_collections.reset();
  m_entries.reset();
  m_exits.reset();
  m_definitions.reset();
  m_pSkeleton.reset();
  std::fill(std::begin(m_counts), std::end(m_counts), 0);
  m_numDefinitionsAdded = m_numEntriesAdded = m_numExitsAdded = 0;
  m_numEntriesGiven = m_numExitsGiven = 0;
  m_numCollectionsAdded = m_numRigsAdded = 0;
  m_allocated = false;
  ForgetCachedQueries();
}

void RigManagerPrivate::FixupLoaded() {
  MeasureAliases();
  // The skeleton served the measuring alone; its data stays with the level's assets.
  m_pSkeleton.reset();
  for (int i = 0; i < m_numCollectionsAdded; ++i) {
    for (RigInstancePrivate* rig = m_collections[i].GetFirstRig(); rig; rig = rig->GetNext()) {
      rig->NormaliseRotation();
      rig->FixupNeighbours();
    }
  }
  if (RigCollectionPrivate* hooked = GetCollectionByName(kHookedCollection)) hooked->SetFlags(kRigFlagHooked);
  if (m_allocated)
    SysPrintMsg("RigManager: %d rig definitions, %d entry and %d exit aliases, %d collections, %d rigs in the level\n",
                m_numDefinitionsAdded, m_numEntriesAdded, m_numExitsAdded, m_numCollectionsAdded, m_numRigsAdded);
}

void RigManagerPrivate::MeasureAliases() {
  for (int i = 0; i < m_numDefinitionsAdded; ++i) {
    RigDefinition& definition = m_definitions[i];
    for (uint32_t e = 0; e < definition.entriesFilled; ++e) MeasureAlias(definition, definition.entries[e], false);
    // A scene's exits are placed by hand.
    if (definition.type == kRigTypeAmbientICS) continue;
    for (uint32_t e = 0; e < definition.exitsFilled; ++e) MeasureAlias(definition, definition.exits[e], true);
  }
}

void RigManagerPrivate::MeasureAlias(const RigDefinition& definition, AliasDefinition& alias, bool isExit) {
  if (!Dornal::Anim::Pose::TaskFactory::Instance()->ControlExists(definition.animationPackage, alias.animation)) return;
  // Without a skeleton there is nothing to play the animation over: the resource's pose stays.
  if (!m_pSkeleton) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: no rig skeleton to measure alias 0x%X of definition 0x%X by\n",
                alias.animation, definition.name);
    return;
  }
  QueryAnimationInfo(definition.animationPackage, alias.animation, isExit, alias);
  RigManager::CalculateAliasDefinitionFlags(alias);
}

void RigManagerPrivate::QueryAnimationInfo(uint32_t package, uint32_t animation, bool isExit, AliasDefinition& alias) {
  using Dornal::Anim::Pose::Choreographer;
  if (!m_pSkeleton || !m_pSkeleton->GetData()) return;
  RigManagerChoreographerClient client(m_pSkeleton.get());
  Choreographer choreographer(&client);
  choreographer.SetSkeleton(m_pSkeleton.get());
  // In use while the task plays; a scope, so that a refused push pops nobody else's.
  const Choreographer::Scope inUse(&choreographer);
  if (!inUse.Pushed()) return;
  Dornal::Resource::Pointer<Dornal::Anim::Pose::Task> task =
      Dornal::Anim::Pose::TaskFactory::Instance()->CreateTask(package, animation);
  if (task) {
    float* pose = Dornal::Character::PoseBuffer::Output();
    // Joints the animation leaves alone stand still rather than where the last user left them.
    m_pSkeleton->GetData()->GetStillPose(pose, nullptr);
    constexpr float kStepSeconds = 0.016666668f;
    constexpr float kMostSteps = 36000.0f;
    const float duration = isExit ? task->GetAnimDuration() : 0.0f;
    // A duration the data makes huge or not a number plays at most ten minutes.
    const float wanted = duration > 0.0f ? duration * 60.0f + 0.5f : 0.0f;
    const int steps = wanted < kMostSteps ? int(wanted) : int(kMostSteps);
    if (steps == 0) {
      task->Evaluate(0.0f, pose);
    } else {
      for (int i = 0; i < steps; ++i) {
        task->Evaluate(kStepSeconds, pose);
        if (!task->Busy()) break;
      }
    }
    m_pSkeleton->StorePose(pose, nullptr);
    CMatrix anchor;
    choreographer.GetAnchorBoneTransform(anchor);
    CMatrix fromAnchor;
    fromAnchor.FastInverse(anchor);
    alias.position = CVector3(fromAnchor.m[3][0], fromAnchor.m[3][1], fromAnchor.m[3][2]);
    alias.rotation = RotationOf(fromAnchor);
    alias.corePose = isExit ? task->GetFinalCorePose() : task->GetInitialCorePose();
  }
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
