// Holds only what object creation, explosions, the AI's actions and brain, dialogue and the sound events need so
// far.
#include "object/soldierobject.h"

#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "scene/scene.h"
#include "sound/dialoguetriggers.h"
#include "sound/speakerhooks.h"
#include "statemachine/event.h"

namespace {

CSoldierObject* SoldierOf(SceneNode* node) { return node ? node->AsSoldierObject() : nullptr; }

void SpeakerStartTalk(SceneNode* node, Sound::SoundDialogTrigger* trigger) {
  if (CSoldierObject* soldier = SoldierOf(node)) soldier->SetTalkPartner(trigger);
}

void SpeakerEndTalk(SceneNode* node) {
  if (CSoldierObject* soldier = SoldierOf(node)) soldier->EndTalk();
}

}  // namespace

AI::IAIObject* CSoldierObject::GetAIObject() const { return m_pAI; }

CSoldierObject::CSoldierObject(BSObject* script) : m_pScript(script) {
  Sound::SpeakerHooks hooks;
  hooks.startTalk = &SpeakerStartTalk;
  hooks.endTalk = &SpeakerEndTalk;
  Sound::SetSpeakerHooks(hooks);
  m_targetable.SetOwner(this);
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
