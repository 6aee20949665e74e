/*
 * Chooses what a soldier plays when hit, dying or in agony, going by the state its Health keeps.
 * TacticHitReaction settles death before flinching and queues actions at a rig suited to each.
 * AgonyTactic follows kFlagEnteredAgony, which Health sets on entering agony and which outlives
 * the state itself, so the tactic can still see how the agony ended. Each Eval returns 0 to
 * decline and 1 once it has acted.
 */
#include "ai/hitreactiontactic.h"

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/soldierai.h"
#include "gfxlib/profile.h"
#include "object/soldierobject.h"
#include "scene/scenenode.h"
#include "statemachine/eventreceiver.h"

namespace {

// Agony plays at the soldier's stationary rig; without one the animation is skipped and the tactic
// declines.
int PlayAgonyProtocol(SoldierAI* soldier, unsigned protocol) {
  ITactic::IRigInstance* rig = ITactic::SpecialRig(soldier, AI::RuntimeRig::kProtocolFlagStationary);
  return rig && ITactic::AddStationaryAction(soldier, rig, protocol, nullptr, ITactic::kNoVoiceCall) ? 1 : 0;
}

}  // namespace

TacticHitReaction* TacticHitReaction::GetInstance() {
  static TacticHitReaction* s_pInstance = new TacticHitReaction;
  return s_pInstance;
}

int TacticHitReaction::Eval(AI::IAIObject* agent) {
  QPROFILE("HitReaction");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  // Death is tested first, so a soldier at 0 health never gets a mere flinch.
  if (soldier->GetHealthController()->GetHealth() <= 0.0f) return EvalDeath(soldier);
  if (!soldier->GetHasBeenHit()) return 0;
  // Cleared before a rig is looked for: if none is found the hit is dropped, not replayed later.
  soldier->SetHasBeenHit(false);
  return EvalHit(soldier);
}

int TacticHitReaction::EvalHit(SoldierAI* soldier) {
  IRigInstance* rig = SpecialRig(soldier, AI::RuntimeRig::kProtocolFlagHitReaction);
  if (!rig) return 0;
  CStationaryAction* reaction = AddStationaryAction(soldier, rig, kProtocolHitReaction, nullptr, kNoVoiceCall);
  if (!reaction) return 0;
  // The reaction starts at once, without the usual blend.
  reaction->SetBlendTime(0.0f);
  return 1;
}

// An explosion is tested before the kind, so it wins when both would match. Only vehicle
// collisions look at the hit direction.
unsigned TacticHitReaction::DeathProtocolFor(const DamageEvent& damage) {
  if (damage.IsExplosion()) return kProtocolDeathByExplosion;
  if (damage.GetKind() == DamageEvent::kVehicleCollision)
    return damage.m_hitDirection == HIT_DIRECTION_FRONT ? kProtocolDeathByVehicleFromFront : kProtocolDeathByVehicle;
  return kProtocolDeath;
}

// The animation needs a death rig, but DieAction is queued either way, so a soldier without one
// still dies. The protocol follows the last recorded damage, which may be older than the fatal hit
// while hit saturation keeps hits from being recorded.
int TacticHitReaction::EvalDeath(SoldierAI* soldier) {
  soldier->SetIsDying(true);
  const DamageEvent& lastDamage = soldier->GetHealthController()->GetLastDamageEvent();
  AIActionList& actions = *soldier->Actions();
  if (IRigInstance* rig = SpecialRig(soldier, AI::RuntimeRig::kProtocolFlagDeath)) {
    actions.AddAction(new DeathAction(rig, rig->GetAnimPackage(), DeathProtocolFor(lastDamage), lastDamage.m_vPosition,
                                      soldier->GetAILOD() == AI::IAIObject::AI_LOD_FULL));
  }
  actions.AddAction(new DieAction(g_kFadeOutDurationInSeconds));
  return 1;
}

AgonyTactic* AgonyTactic::GetInstance() {
  static AgonyTactic* s_pInstance = new AgonyTactic;
  return s_pInstance;
}

int AgonyTactic::Eval(AI::IAIObject* agent) {
  QPROFILE("Agony");
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return 0;
  AI::Life::Health& health = *soldier->GetHealthController();
  if (health.GetState() == AI::Life::Health::kAgony) return PlayAgonyProtocol(soldier, kProtocolAgonyLoop);
  if (!(health.GetFlags() & AI::Life::Health::kFlagEnteredAgony)) return 0;
  if (health.GetState() == AI::Life::Health::kDead) {
    DamageEvent bleedOut;
    // An amount of 0 costs nothing, yet Health records it at full detail: 0 is not less than the 0
    // health left, so blood loss becomes the last damage that EvalDeath reads.
    bleedOut.InitializeAsBloodLossDamage(0.0f);
    SceneNode* object = soldier->GetGameObject();
    if (IEventReceiver* receiver = object ? object->GetEventReceiver() : nullptr)
      receiver->HandleEventOrMessage(bleedOut);
    else if (CSoldierObject* body = soldier->GetSoldierObject())
      body->HandleEventOrMessage(bleedOut);
    return 1;
  }
  // Healed out of agony: the recovery plays once, when there is a rig to play it at.
  health.ClearFlags(AI::Life::Health::kFlagEnteredAgony);
  // The flag is already cleared here, so without a stationary rig the recovery is skipped for good
  // and the tactic declines.
  return PlayAgonyProtocol(soldier, kProtocolRecovery);
}
