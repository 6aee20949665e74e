// Holds only what object creation, explosions, the AI's actions and brain, dialogue and the sound events need so
// far.
#include "object/soldierobject.h"

#include <algorithm>
#include <new>

#include "ai/health.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gfxlib/profile.h"
#include "object/characterobject.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "physics/characterproxy.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "sound/dialoguetriggers.h"
#include "sound/speakerhooks.h"
#include "statemachine/event.h"
#include "userinterface/shippingcheats.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace {

CSoldierObject* SoldierOf(SceneNode* node) { return node ? node->AsSoldierObject() : nullptr; }

void SpeakerStartTalk(SceneNode* node, Sound::SoundDialogTrigger* trigger) {
  if (CSoldierObject* soldier = SoldierOf(node)) soldier->SetTalkPartner(trigger);
}

void SpeakerEndTalk(SceneNode* node) {
  if (CSoldierObject* soldier = SoldierOf(node)) soldier->EndTalk();
}

}  // namespace

void SoldierLODController::GetPosition(CVector3& out) { m_soldier.GetPosition(out); }
void SoldierLODController::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) { m_soldier.SelectSkinLOD(level); }
void SoldierLODController::SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) { m_soldier.SelectSkeletonLOD(level); }
void SoldierLODController::SelectAILOD(AI::IAIObject::AI_LOD level) { m_soldier.SelectAILOD(level); }

void SoldierLODController::ForceCurrentLODToHigh() {
  m_soldier.SelectAILOD(AI::IAIObject::AI_LOD_FULL);
  m_soldier.SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD_0);
  m_soldier.SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD_0);
}

void SoldierLODController::Interrupt() {
  AI::IAIObject* ai = m_soldier.GetAIObject();
  if (IsProcedural() && ai && GetAILevel() < ai->GetAILOD()) ai->InterruptAI();
}

AI::IAIObject* CSoldierObject::GetAIObject() const { return m_pAI; }

CSoldierObject::~CSoldierObject() {
  DeInitCollision();
  if (!m_pLODController) return;
  // The manager may have gone with the level before the soldier.
  if (LODManager* manager = LODManager::GetInstance()) manager->Unregister(m_pLODController.get());
}

void CSoldierObject::InitLOD() {
  if (m_pLODController || !m_pSkinnedRenderNode || !m_pSkinnedRenderNode->IsComplete()) return;
  LODManager* manager = LODManager::GetInstance();
  if (!manager) return;
  m_pLODController.reset(new (std::nothrow) SoldierLODController(*this));
  if (m_pLODController && !manager->Register(m_pLODController.get())) m_pLODController.reset();
}

void CSoldierObject::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) {
  m_visualLOD = level;
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->SelectMeshLOD(level);
}

void CSoldierObject::SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) { m_animController.SetLodLevel(level); }

void CSoldierObject::SelectAILOD(AI::IAIObject::AI_LOD level) {
  if (m_pAI) m_pAI->SetAILOD(level);
  for (CWeapon* weapon : m_weaponSlots) {
    if (weapon) weapon->SetLowDetailFiring(level != AI::IAIObject::AI_LOD_FULL);
  }
}

CSoldierObject::CSoldierObject(BSObject* script) : m_pScript(script) {
  Sound::SpeakerHooks hooks;
  hooks.startTalk = &SpeakerStartTalk;
  hooks.endTalk = &SpeakerEndTalk;
  Sound::SetSpeakerHooks(hooks);
  m_targetable.SetOwner(this);
  m_headLip.InitFilterData(this);
}

void CSoldierObject::HandleEventOrMessage(IEvent& event) {
  ++m_numEventsHandled;
  m_lastEventUID = event.GetUID();
}

void CSoldierObject::SetWeaponSlot(int slot, int weaponKey) {
  if (slot < 0 || slot >= 3) return;
  if (slot < 2) m_weapons[slot] = weaponKey;
  if (CWeapon* weapon = CWeaponFactory::CreateWeapon(weaponKey, this, 999)) m_weaponSlots[slot] = weapon;
}

void CSoldierObject::SetJointHidden(const char* joint, bool hide) {
  const int index = GetAttachPoint(joint);
  if (index < 0) return;
  if (hide)
    m_slots[index].m_flags |= AttachmentSlot::kFlagHidden;
  else
    m_slots[index].m_flags &= ~AttachmentSlot::kFlagHidden;
}

void CSoldierObject::HideThrowWeapon(bool hide) {
  m_throwWeaponHidden = hide;
  SetJointHidden("JO_object_L", hide);
}

void CSoldierObject::HideWeapon(bool hide) {
  m_weaponHidden = hide;
  SetJointHidden("rt_hand", hide);
}

void CSoldierObject::InitAI(unsigned squadKey, unsigned archetypeKey) {
  m_squadKey = squadKey;
  m_archetypeKey = archetypeKey;
}

void CSoldierObject::GetLookMatrix(CMatrix& out) const {
  out = GetTMLocalToWorld();
  out.m[3][2] += m_eyeHeight;
}

int CSoldierObject::EjectHelmet(const CVector3& impactVelocity) {
  ++m_helmetEjections;
  m_lastHelmetImpact = impactVelocity;
  return 0;
}

void CSoldierObject::EnableRagDoll() {
  ++m_numRagdollEnables;
  m_ragdollEnabled = (m_pAI && m_pAI->GetAILOD() == AI::IAIObject::AI_LOD_FULL) ? 1 : 0;
}

CWeapon* CSoldierObject::GetWeaponSlot(int slot) const {
  if (slot < 0 || slot >= 3) return nullptr;
  return m_weaponSlots[slot];
}

void CSoldierObject::ReadyActionHeadTracking(bool on) {
  m_headTracking = on;
  if (on) return;
  m_pTalkPartner = nullptr;
  m_talkPartnerKind = kTalkPartnerNone;
}

void CSoldierObject::GetLookAtPosition(CVector3& out) {
  SceneNode* avatar = CScene::GetAvatarNode(0);
  const auto* target = avatar ? dynamic_cast<const TargetableObject*>(avatar->GetTargetableObject()) : nullptr;
  if (target) m_lookAt = target->GetVisualAimLocation(m_pAI);
  out = m_lookAt;
}

void CSoldierObject::SetTalkPartner(Sound::SoundDialogTrigger* trigger) {
  m_pTalkPartner = trigger;
  m_talkPartnerKind = trigger ? kTalkPartnerDialogue : kTalkPartnerNone;
}

void CSoldierObject::SetTalkPartner(AI::RuntimeRig::ICSPoint* point) {
  m_pTalkPartner = point;
  m_talkPartnerKind = point ? kTalkPartnerICSPoint : kTalkPartnerNone;
}

void CSoldierObject::EndTalk() { m_headTracking = false; }

void CSoldierObject::UpdateTalkPartnerTracking() {
  if (!m_headTracking || !m_pTalkPartner) return;
  switch (m_talkPartnerKind) {
    case kTalkPartnerDialogue:
      static_cast<const Sound::SoundDialogTrigger*>(m_pTalkPartner)->GetTrackingTargetPosition(m_headTarget);
      break;
    case kTalkPartnerICSPoint:
      static_cast<const AI::RuntimeRig::ICSPoint*>(m_pTalkPartner)->GetTrackingTargetPosition(m_headTarget);
      break;
    default:
      m_headTracking = false;
      break;
  }
}

void CSoldierObject::GetPosition(CVector3& out) const {
  const CMatrix& m = GetTMLocalToWorld();
  out = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// ---- Per frame ----

namespace {

constexpr float kSecondsPerTick = 0.016683351f;
// Health icon colours (alpha 255, not passed).
struct IconColor {
  unsigned char r, g, b;
};
constexpr IconColor NemesisIconColor = {128, 32, 32};
constexpr IconColor GreenHealthColor = {32, 128, 32};
constexpr IconColor YellowHealthColor = {253, 204, 132};
constexpr IconColor RedHealthColor = {128, 32, 32};
constexpr float kGreenDownTo = 0.66f;
constexpr float kYellowDownTo = 0.33f;
constexpr int kCheatHideIcons = CCharacterObject::kCheatHideIcons;
// Team collision ids of a soldier's proxy, and the id of one without collision.
constexpr EClsnId kAlliedProxyId = EClsnId(6);
constexpr EClsnId kAxisProxyId = EClsnId(3);
constexpr EClsnId kOtherProxyId = EClsnId(0);
constexpr EClsnId kNoProxyCollision = EClsnId(255);

IconColor HealthColor(float ratio) {
  if (ratio >= kGreenDownTo) return GreenHealthColor;
  if (ratio >= kYellowDownTo) return YellowHealthColor;
  return RedHealthColor;
}

float Distance2(const CVector3& a, const CVector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

bool CSoldierObject::IsDead() const {
  const AI::Life::Health* health = m_pAI ? m_pAI->GetHealthController() : nullptr;
  return health && health->GetHealth() <= 0.0f;
}

int CSoldierObject::GetLevelTeam() const {
  const TriggerObject* levelObject = m_pScript ? m_pScript->m_pTrigger : nullptr;
  return levelObject ? levelObject->GetFlexProp().GetInt(int(kTeamKey)) : 0;
}

void CSoldierObject::InitCollision(bool on) {
  EClsnId id = kNoProxyCollision;
  if (on) {
    const int team = GetLevelTeam();
    id = team == 1 ? kAlliedProxyId : team == 2 ? kAxisProxyId : kOtherProxyId;
  }
  SetCollisionId(id);
  DeInitCollision();
  Physics::Character::ProxyCinfo info;
  info.m_pOwner = this;
  info.m_clsnId = id;
  m_pProxy = new (std::nothrow) Physics::Character::Proxy(info);
}

void CSoldierObject::DeInitCollision() {
  delete m_pProxy;
  m_pProxy = nullptr;
}

void CSoldierObject::SetWorldRegistrationPolicy() {
  if (!m_pAI || !m_pProxy) return;
  using Physics::Character::Proxy;
  const bool dead = IsDead();
  AI::RuntimeRig::RigController* rigs = m_pAI->GetRigController();
  const AI::RuntimeRig::IRigInstance* rig = rigs ? rigs->GetRig() : nullptr;
  if (!rig) {
    m_pProxy->SetState(Proxy::sm_stateSnapToTerrain, dead ? Proxy::COLLISION_NONE : Proxy::COLLISION_PLAYER_ONLY);
    return;
  }
  const bool melee = rig->GetType() == kMeleeRigType;
  const bool collides = !dead && (rig->GetFlags() & kRigCollidesFlag) != 0;
  m_pProxy->SetState(melee ? Proxy::sm_stateSnapToTerrain : Proxy::sm_stateKeyFramed,
                     collides ? Proxy::COLLISION_PLAYER_ONLY : Proxy::COLLISION_NONE);
}

void CSoldierObject::PhysKitUpdate(float ticks) {
  QPROFILE("SoldierPhysKitUpdate");
  if (m_ragdollEnabled || !m_pProxy) return;
  CVector3 position;
  GetPosition(position);
  m_pProxy->Update(ticks * kSecondsPerTick, position);
  if (m_pProxy->GetMotionState() == &Physics::Character::Proxy::sm_stateKeyFramed) return;
  m_pProxy->GetPosition(position);
  SetPosition(position);
}

void CSoldierObject::WeaponUpdate(float ticks) {
  QPROFILE("Weapon Update");
  if (CWeapon* primary = m_weaponSlots[0]) {
    primary->BeginUpdate(ticks);
    primary->GetPosition(m_weaponPosition);
  }
  if (CWeapon* third = m_weaponSlots[2]) third->BeginUpdate(ticks);
}

void CSoldierObject::BeginUpdate(float ticks) {
  QPROFILE("CSoldierObject");
  SetWorldRegistrationPolicy();
  SceneNode::BeginUpdate(ticks);
  if (m_pProxy) m_groundSurfaceType = m_pProxy->GetSurfaceSoundIndex();
  const float dt = ticks * kSecondsPerTick;
  WeaponUpdate(ticks);
  if (m_burstTimer > 0.0f) {
    m_burstTimer -= dt;
  } else if (m_burstTimer < 0.0f) {
    m_burstTimer = 0.0f;
    m_burstHits = 0;
  }
  if (m_pAI && m_pAI->GetIsNemesis()) {
    const int visual = GetCurrentVisualLOD();
    m_hudIconWanted = (visual != 3 && visual != 4 && !IsDead()) ? 1 : 0;
  }
  PhysKitUpdate(ticks);
  if (m_pAI) m_pAI->SetAccuracyFactor(1.0f);
}

void CSoldierObject::UpdateSeeThrough(float seconds) {
  SceneNode* avatar = CScene::GetAvatarNode(0);
  if (!avatar) return;
  const CMatrix& at = avatar->GetTMLocalToWorld();
  const CVector3 player(at.m[3][0], at.m[3][1], at.m[3][2]);
  CVector3 self;
  GetPosition(self);
  const float d2 = Distance2(player, self);
  if (m_seeThroughState != 0) {
    m_seeThroughFade += seconds * kSeeThroughRate;
    if (d2 < kSeeThroughNearSquared) m_seeThroughState = 0;
  } else {
    m_seeThroughFade -= seconds * kSeeThroughRate;
    if (d2 > kSeeThroughFarSquared) m_seeThroughState = 1;
  }
  m_seeThroughFade = std::clamp(m_seeThroughFade, kSeeThroughFloor, 1.0f);
  for (CWeapon* weapon : m_weaponSlots) {
    if (weapon) weapon->SetPenetrationFadeValue(m_seeThroughFade);
  }
  for (const AttachmentSlot& slot : m_slots) {
    if (slot.m_pObject && !slot.IsHidden()) slot.m_pObject->SetPenetrationFadeValue(m_seeThroughFade);
  }
}

void CSoldierObject::UpdateIcon() {
  const AI::Life::Health* health = m_pAI ? m_pAI->GetHealthController() : nullptr;
  if (g_cheats.m_switch[kCheatHideIcons] != 0 || m_hudIconWanted == 0 || !health) {
    m_icon.m_bDrawEnabled = 0;
    return;
  }
  const float maximum = health->GetMaxHealth();
  const float ratio = maximum > 0.0f ? health->GetHealth() / maximum : 0.0f;
  const IconColor color = m_pAI->GetIsNemesis() ? NemesisIconColor : HealthColor(ratio);
  m_icon.m_bDrawEnabled = 1;
  m_icon.SetHealthRelatedDrawInfo(ratio, color.r, color.g, color.b);
  m_icon.m_TM = GetTMLocalToWorld();
}

void CSoldierObject::PostUpdate(float ticks) {
  QPROFILE("CSoldierObject");
  SceneNode::PostUpdate(ticks);
  UpdateSeeThrough(ticks * kSecondsPerTick);
  m_lastUpdateTicks = ticks;
  UpdateIcon();
  for (const AttachmentSlot& slot : m_slots) slot.Place();
}

// ---- Props and weapons on joints ----

int CSoldierObject::GetAttachPoint(const char* joint) const { return FindAttachmentSlot(m_slots, joint); }

int CSoldierObject::GetFreeAttachedObjectsSlot() const {
  for (int i = 0; i < kNumAttachmentSlots; ++i) {
    if (m_slots[i].m_jointCrc == 0) return i;
  }
  return -1;
}

CStaticObject* CSoldierObject::GetAttachedObjectAt(const char* joint) const {
  const int index = GetAttachPoint(joint);
  return index >= 0 ? m_slots[index].m_pObject : nullptr;
}

bool CSoldierObject::AttachObject(CStaticObject* object, const char* joint, int attachPointCrc) {
  if (!object || !joint || !object->GetMesh() || GetAttachPoint(joint) >= 0) return false;
  const int index = GetFreeAttachedObjectsSlot();
  if (index < 0) return false;
  return HangOnJoint(m_slots[index], *this, *m_animController.GetSkeleton(), *object, joint, attachPointCrc);
}

bool CSoldierObject::AttachObject(int definitionCrc, const char* joint, int attachPointCrc) {
  CStaticObject* object = StaticObjectFactory::AllocateStaticObject(definitionCrc, 8, -1, nullptr, nullptr, -1);
  return AttachObject(object, joint, attachPointCrc);
}

CStaticObject* CSoldierObject::DetachObject(const char* joint) {
  const int index = GetAttachPoint(joint);
  if (index < 0) return nullptr;
  if (index == m_emitterSlot) m_emitterValid = 0;
  return TakeOffJoint(m_slots[index]);
}

void CSoldierObject::DestroyIfNotWeaponObject(CStaticObject* object) {
  if (!object) return;
  for (CWeapon* weapon : m_weaponSlots) {
    if (object == weapon) return;
  }
  object->MarkForDestruction(1);
}

void CSoldierObject::SetBulletEmitter(CWeapon* weapon, const char* joint) {
  const int index = GetAttachPoint(joint);
  if (!weapon || index < 0 || !m_slots[index].m_pObject) return;
  const uint32_t wanted = weapon->m_uWeaponKind == CWeapon::kKindGrenade ? kThrowAttachPoint : kMuzzleAttachPoint;
  CMatrix point;
  m_emitterSlot = 0;
  m_emitterValid = 0;
  if (!weapon->GetAttachPointMatrix(wanted, point)) return;
  m_emitterSlot = index;
  if (m_slots[index].HasOffset())
    m_emitterMatrix.Multiply(point, m_slots[index].m_offset);
  else
    m_emitterMatrix = point;
  m_emitterValid = 1;
}

void CSoldierObject::GetBulletEmitterMatrix(CMatrix& out) const {
  const AttachmentSlot& slot = m_slots[m_emitterSlot];
  if (!m_emitterValid || !slot.m_pObject || !slot.m_pJointMatrix) return;
  CMatrix inModel;
  inModel.Multiply(m_emitterMatrix, *slot.m_pJointMatrix);
  out.Multiply(inModel, GetTMLocalToWorld());
}

void CSoldierObject::SetupNpcWeapons() {
  CWeapon* primary = m_weaponSlots[0];
  if (!primary) {
    SysPrintMsg("CSoldierObject::SetupNpcWeapons: no primary weapon; the soldier stays unarmed\n");
    return;
  }
  const WeaponProperties* props = primary->GetProperties();
  const char* hand = props && (props->m_handFlags & 1) ? "rt_hand" : "lt_hand";
  DestroyIfNotWeaponObject(DetachObject(hand));
  AttachObject(primary, hand, int(kWeaponAttachPoint));
  SetBulletEmitter(primary, hand);
  if (CWeapon* thrown = m_weaponSlots[1]) {
    AttachObject(thrown, "JO_object_L", int(kThrowAttachPoint));
    SetBulletEmitter(thrown, "JO_object_L");
    HideThrowWeapon(true);
  }
  for (int i = 0; i < 3; ++i) {
    if (m_weaponSlots[i]) m_weaponSlots[i]->StaticObjectSetDrawEnabled(i == 0);
  }
}
