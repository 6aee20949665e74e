/*
 * Drives a soldier's FireController from queued actions. CFireAction starts one burst and waits it
 * out, while CLocomotionFireAction starts burst after burst for as long as it is run. Both
 * remember the agent of their first run, so that the destructor reaches the controller the burst
 * was started on. Run answers 1 to go on and 0 when done.
 */
#include "ai/fireaction_local.h"

#include "ai/soldierai.h"
#include "ai/timercontroller_local.h"
#include "ai/weaponcontroller.h"
#include "gfxlib/profile.h"
#include "object/soldierobject.h"
#include "weapons/weapon.h"

namespace {

WeaponController* WeaponsOf(AI::IAIObject* agent) {
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  return soldier ? soldier->WeaponSystem() : nullptr;
}

// An action that started a burst stops it when it goes first.
void StopBurstOf(AI::IAIObject* agent) {
  WeaponController* weapons = WeaponsOf(agent);
  if (weapons && weapons->GetFireController().IsFiring()) weapons->GetFireController().StopFiring();
}

}  // namespace

// ---- CFireAction ----

CFireAction::~CFireAction() {
  // An action deleted before its first run started no burst, so it must leave the controller
  // alone.
  if (HasRun()) StopBurstOf(m_pAgent);
}

int CFireAction::Run(float /*frames*/, AI::IAIObject* agent) {
  QPROFILE("Fire");
  if (!HasRun()) {
    m_pAgent = agent;
    if (WeaponController* weapons = WeaponsOf(agent))
      weapons->GetFireController().StartFiring(m_bullets, m_slot, m_fireDirectionBase);
  }
  WeaponController* weapons = WeaponsOf(m_pAgent);
  if (!weapons) return 0;
  if (weapons->GetFireController().IsFiring()) return 1;
  // The burst is over, but a weapon still cooling down holds the action: a cooldown of 0.2 gives
  // 1, a cooldown of 0 gives 0. An empty slot ends the action in its first run.
  CSoldierObject* soldier = GetSoldierObject(m_pAgent);
  const CWeapon* weapon = soldier ? soldier->GetWeaponSlot(m_slot) : nullptr;
  return weapon && weapon->m_cooldown > 0.0f ? 1 : 0;
}

// ---- CLocomotionFireAction ----

CLocomotionFireAction::~CLocomotionFireAction() {
  if (HasRun()) StopBurstOf(m_pAgent);
}

int CLocomotionFireAction::Run(float frames, AI::IAIObject* agent) {
  QPROFILE("LocomotionFire");
  if (!HasRun()) m_pAgent = agent;
  WeaponController* weapons = WeaponsOf(m_pAgent);
  if (!weapons) return 1;
  FireController& fire = weapons->GetFireController();
  if (fire.IsFiring() && !weapons->WeaponQuery(WeaponController::QUERY_TARGET_IN_FRONT)) {
    fire.StopFiring();
    m_delay = 0.0f;
  }
  if (fire.IsFiring()) return 1;
  // The delay counts down only while the soldier does not fire.
  if (m_delay > 0.0f) {
    // Counting down and starting a burst are separate branches, so the run that uses up the delay
    // does not fire; a later one does.
    m_delay -= frames * AI::TimerController::kSecondsPerFrame;
  } else if (weapons->WeaponQuery(WeaponController::QUERY_TARGET_IN_FRONT) &&
             weapons->WeaponQuery(WeaponController::QUERY_CLIP_NOT_EMPTY) &&
             m_pAgent->Targeting()->IsCurrentTargetVisible()) {
    fire.StartFiring(weapons->GenerateNumBulletsForBurst(), FireController::kSlotPrimary,
                     AI::Weapon::FIRE_DIRECTION_BASE_TARGET);
    // Set as the burst starts but counted down only after it, so the pause is the same however
    // long the burst lasts.
    m_delay = LOCOMOTION_FIRE_DELAY_TIME;
  }
  return 1;
}
