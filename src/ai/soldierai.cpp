/*
 * Runs one soldier's brain from placement to removal. Init fills it from the archetype and the
 * placement trigger, and Update then passes each frame to the controllers, searching for a tactic
 * once the action list is empty. A hit flows from the health controller through SetHasBeenHit,
 * which may change the target and clear the actions. Death goes through SetIsDying, which
 * announces it, and ends in EndDeathFadeOut, which hides the body and queues the level object's
 * destruction. The dying flag ties these together: it blocks interruption and new tactics.
 */
#include "ai/soldierai.h"

#include "ai/dialoguemanager.h"
#include "ai/icspoint.h"
#include "ai/npcdiedevent.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gfxlib/profile.h"
#include "object/soldierobject.h"
#include "scene/skinnedrendernode.h"

namespace {

constexpr int kNumDifficulties = 4;

// A null node and a node without a targetable object both give null, so callers need one test.
TargetableObject* TargetableOf(SceneNode* node) {
  return node ? dynamic_cast<TargetableObject*>(node->GetTargetableObject()) : nullptr;
}

// -1 while the settings are not there to ask.
int CurrentDifficulty() { return g_GameSettings.Core() ? g_GameSettings.GetDifficulty() : -1; }

}  // namespace

void SoldierAI::Init(SceneNode& object, unsigned int squadId, unsigned int archetypeKey) {
  m_pGameObject = &object;
  m_pScriptObject = object.GetScriptObject();
  const TriggerObject* trigger = m_pScriptObject ? m_pScriptObject->m_pTrigger : nullptr;
  AI::Archetype::CArchetypeManager* archetypes = AI::Archetype::CArchetypeManager::GetSingleton();
  m_pArchetype =
      archetypes ? archetypes->GetArchetype(trigger ? trigger->GetCRC(archetypeKey) : 0u, GetName()) : nullptr;
  // Read before the archetype test, so an inert brain still has its team, and before the
  // targeting's Init, which is given it.
  if (trigger) m_team = trigger->GetFlexProp().GetInt("Team");
  // Returning here leaves the controllers without their Init calls. Update tests the same pointer
  // and so never runs them.
  if (!m_pArchetype) {
    SysPrintMsg("SoldierAI: the level carries no archetype; the soldier's brain stays inert\n");
    return;
  }
  const float health = float(m_pArchetype->m_health);
  m_health.Initialize(*this, health, health);
  if (m_pArchetype->m_bSupportsAgony) m_health.SetFlags(AI::Life::Health::kFlagSupportsAgony);
  const int difficulty = CurrentDifficulty();
  // Guards the index into the accuracy table. A difficulty of -1 fails the test and the angle
  // stays 0; a table value of 2 degrees becomes about 0.035 radians.
  if (difficulty >= 0 && difficulty < kNumDifficulties) {
    m_fAccuracyAngle = m_pArchetype->m_accuracy[difficulty] * kDegreesToRadians;
  }
  m_burstSizeMin = m_pArchetype->m_burstSizeMin;
  m_burstSizeMax = m_pArchetype->m_burstSizeMax;
  m_fWeaponWaitMin = m_pArchetype->m_weaponWaitMin;
  m_fWeaponWaitMax = m_pArchetype->m_weaponWaitMax;
  if (trigger && trigger->GetFlexProp().GetBool(int(kPropertyOnlyPlayersHurt))) {
    m_health.SetFlags(AI::Life::Health::kFlagOnlyPlayersHurt);
  }
  JoinSquad(squadId);
  // A level without tactics lists leaves the brain none: it searches nothing.
  TacticManager* tactics = TacticManager::GetInstance();
  m_pTactics = tactics ? tactics->GetTacticList(m_pArchetype->m_tacticsListId, GetName()) : nullptr;
  m_targeting.Init(GetTeam(), m_pArchetype->m_targetingRange, TargetableOf(&object), this);
  m_timers.Init();
  m_rigController.Init(this);
  m_pathfinder.Init();
  m_weaponController.Init(this);
}

void SoldierAI::JoinSquad(unsigned int squadId) {
  // The new member is registered before reset deletes the old controller, so for a moment both
  // exist.
  m_pSquadMember.reset(GpsManager::RegisterNPCSquadMember(squadId, this));
}

void SoldierAI::Update(float frames) {
  QPROFILE("SoldierAI");
  if (m_lod == AI_LOD_2 || !m_pArchetype) return;
  UpdateHealth(frames * AI::TimerController::kSecondsPerFrame);
  {
    QPROFILE("Timers");
    m_timers.UpdateTimers(frames);
  }
  {
    QPROFILE("Targeting");
    m_targeting.Update(frames * AI::TimerController::kSecondsPerFrame);
  }
  {
    QPROFILE("WeaponController");
    m_weaponController.Update(frames);
  }
  m_pathfinder.DebugDraw(0, 255, 0);
  // Finished actions go before the empty test, so a soldier whose last action has ended can pick a
  // tactic and run its actions in the same frame.
  m_actions.RemoveCompletedActions();
  if (!GetIsDying() && m_actions.IsEmpty()) {
    QPROFILE("Tactics");
    AI::RuntimeRig::RigManager& rigs = AI::RuntimeRig::RigManager::GetSingleton();
    rigs.ClearQueryCache();
    // The lock spans the whole search. An exit added between it and the unlock would leave rig
    // destruction locked.
    rigs.LockDestruction();
    m_pCurrentTactic = m_pTactics ? m_pTactics->SearchTactic(this) : nullptr;
    rigs.UnLockDestruction();
  }
  {
    QPROFILE("Actions");
    m_actions.RunAction(frames, this);
  }
}

void SoldierAI::UpdateHealth(float seconds) {
  // Read before the health update, so the flag reports hits that were waiting when it began, while
  // SetHasBeenHit afterwards judges the health that is left.
  const bool hit = m_health.m_hitCount != 0;
  m_health.Update(seconds, *this);
  SetHasBeenHit(hit);
}

void SoldierAI::SetAILOD(AI_LOD lod) {
  m_lod = lod;
  // Update returns early at this level, so no action could carry a fade to its end; the removal
  // has to happen here.
  if (lod == AI_LOD_2 && GetIsDying()) EndDeathFadeOut();
}

void SoldierAI::InterruptAI() {
  // A dying soldier keeps its queue, because Update searches no tactic that could refill it.
  if (!GetIsDying()) m_actions.ClearActionList();
}

void SoldierAI::SetHasBeenHit(bool hit) {
  if (!hit) {
    m_flags &= ~kFlagHasBeenHit;
    return;
  }
  m_flags |= kFlagHasBeenHit;
  RetargetAttacker();
  // With 40 health left, a running hit reaction plays on; at 0 health even that is cut short,
  // unless the soldier is already dying.
  if (m_health.m_fHealth <= 0.0f || m_actions.GetProtocolFromCurrentAction() != kHitReactionProtocol) InterruptAI();
}

// An attacker of another team whose group the targeting takes becomes the current target.
void SoldierAI::RetargetAttacker() {
  TargetableObject* attacker = TargetableOf(m_health.m_lastDamage.GetSource());
  if (!attacker || attacker->GetTargetTeam() == GetTeam() || !m_targeting.DoesTargetGroupMatch(attacker)) return;
  TargetableObject* self = TargetableOf(m_pGameObject);
  // The score is the attacker's as evaluated against this soldier, or 0 when this soldier is not
  // targetable itself.
  m_targeting.SetCurrentTarget(attacker, self ? attacker->EvaluateScore(self) : 0.0f, true);
}

void SoldierAI::SetIsDying(bool dying) {
  if (!dying) {
    m_flags &= ~kFlagIsDying;
    return;
  }
  if (GetIsDying()) return;
  // Set before the announcement, so a receiver that calls back in finds the soldier dying and
  // cannot announce it twice.
  m_flags |= kFlagIsDying;
  AnnounceDeath();
}

void SoldierAI::AnnounceDeath() {
  if (TargetableObject* self = TargetableOf(m_pGameObject)) self->DisableTarget();
  m_targeting.RemoveTarget(m_targeting.GetLastComputedTarget());
  CSoldierObject* soldier = GetSoldierObject();
  // The event lives on the stack and points at this brain's health, so it is valid only during the
  // calls below.
  AI::NpcDiedEvent died(this, &m_health);
  if (soldier) {
    soldier->HandleEventOrMessage(died);
    if (IEventReceiver* second = soldier->GetSecondEventReceiver()) second->HandleEventOrMessage(died);
    soldier->SetCollisionId(EClsnId(kDyingCollisionId));
  }
  if (m_pScriptObject) BSSendMessageToList(kMessageIDied, *m_pScriptObject, nullptr, soldier, kBroadcastGroupsKey);
}

// The body fades, the soldier that dealt the last damage calls out, then the death is announced.
void SoldierAI::StartDeathFadeOut(float time) {
  CSoldierObject* soldier = GetSoldierObject();
  if (!soldier) return;
  soldier->FadeOut(time);
  SceneNode* source = m_health.m_lastDamage.GetSource();
  if (CSoldierObject* killer = source ? source->AsSoldierObject() : nullptr) {
    AI::DialogueManager::PlayAID(kVoiceCallKill, killer);
  }
  soldier->DisplayDeathMessage();
}

void SoldierAI::EndDeathFadeOut() {
  if (m_bRemoved) return;
  // Set before the work, so a repeated call returns at the test above. The first call counts even
  // when there is no soldier object to hide.
  m_bRemoved = true;
  if (CSoldierObject* soldier = GetSoldierObject()) {
    if (CSkinnedRenderNode* body = soldier->GetSkinnedRenderNode()) body->m_bDrawEnabled = 0;
  }
  if (m_pScriptObject && m_pScriptObject->m_pOwner) DelayDestroyObject(m_pScriptObject->m_pOwner);
}

CSoldierObject* SoldierAI::GetSoldierObject() const {
  return m_pGameObject ? m_pGameObject->AsSoldierObject() : nullptr;
}

const FlexPropList* SoldierAI::GetSoldierGroups() const {
  const BSObject* script = GetScriptObject();
  const TriggerObject* trigger = script ? script->m_pTrigger : nullptr;
  return trigger ? trigger->GetList(AI::RuntimeRig::ICSKey::kSoldierGroups) : nullptr;
}

const CVector3& SoldierAI::GetPosition() const {
  // Refreshes the cache and returns a reference to it, so a later call changes what an earlier
  // caller holds. Without a soldier object the last position stands.
  if (const CSoldierObject* soldier = GetSoldierObject()) soldier->GetPosition(m_position);
  return m_position;
}

void SoldierAI::GetStablePosition(CVector3& out) {
  const AI::RuntimeRig::IRigInstance* rig = m_rigController.GetRig();
  out = rig ? rig->GetPosition() : GetPosition();
}

float SoldierAI::GetDistanceToMicroObjectiveSquared() {
  if (!m_pSquadMember) return 0.0f;
  CVector3 at;
  GetStablePosition(at);
  const CVector3 objective = m_pSquadMember->GetMicroObjective();
  // Height is left out: offsets of 3 and 4 give 25 whatever the difference in z. Compare the
  // result with a squared range.
  const float dx = at.x - objective.x, dy = at.y - objective.y;
  return dx * dx + dy * dy;
}

CVector3 SoldierAI::GetVisionPoint() {
  const CSoldierObject* soldier = GetSoldierObject();
  if (!soldier) return CVector3(0.0f, 0.0f, 0.0f);
  CMatrix look;
  soldier->GetLookMatrix(look);
  // The fourth row of the look matrix holds its translation, which is the point the soldier sees
  // from.
  return CVector3(look.m[3][0], look.m[3][1], look.m[3][2]);
}

Dornal::Anim::Pose::CharacterState* SoldierAI::GetCharacterState() {
  CSoldierObject* soldier = GetSoldierObject();
  return soldier ? &soldier->GetAnimationController().GetChoreographer().GetCharacterState() : nullptr;
}
