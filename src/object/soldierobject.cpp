// Holds only what object creation, explosions, the AI's actions and brain, dialogue and the sound events need so
// far.
#include "object/soldierobject.h"

#include <new>

#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "sound/dialoguetriggers.h"
#include "sound/speakerhooks.h"
#include "statemachine/event.h"
#include "weapons/weapon.h"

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
  if (slot >= 0 && slot < 2) m_weapons[slot] = weaponKey;
}

void CSoldierObject::AttachObject(int objectKey, const char* /*attachPoint*/, int) { m_attachedObject = objectKey; }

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
