/*
 * Runs the grenade in a player's hands as a table-driven state machine. Input, animation cues and
 * timers arrive as events; a row's guard may refuse one, and the actions play animations on the
 * weapon and arms and set the weapon's switch flag. A normal throw goes from Idle through Primed
 * and Throwing to GetGrenade and back, with an optional detour through Cooking that lights the
 * fuse. The m_cooking flag links these steps: it picks the primed poses, blocks switching in Idle
 * and decides whether an expired fuse still matters. SetOwners supplies the weapon, the arms and
 * the fuse time that cooking depends on.
 */
#include "gamescripts/grenadescript.h"

#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/firstpersonrig_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/weaponscript.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/weakptr.h"
#include "statemachine/event.h"
#include "weapons/bulletfactory.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"

namespace {

const BSObjectClassInfo s_grenadeScriptClass(GrenadeScript::kClassKey, GrenadeScriptLifeManager,
                                             BSObject::TYPE_STATE_MACHINES);

using namespace GrenadeScriptEvent;
using WeaponScriptEvent::kAnimationDone;
using WeaponScriptEvent::kFire;
using WeaponScriptEvent::kLowerForDemoCharge;
using WeaponScriptEvent::kMelee;
using WeaponScriptEvent::kMovementChange;
using WeaponScriptEvent::kRaiseAfterDemoCharge;
using WeaponScriptEvent::kReload;
using WeaponScriptEvent::kRevive;
using WeaponScriptEvent::kRevivePoseDone;
using WeaponScriptEvent::kShootCue;
using WeaponScriptEvent::kStart;
using WeaponScriptEvent::kStopFire;
using WeaponScriptEvent::kSwitchIn;
using WeaponScriptEvent::kSwitchOut;
using G = GrenadeScript;

constexpr float kIdleBlend = 0.01f;
constexpr float kMovementBlend = 0.15f;
constexpr float kRevivePoseBlend = 0.15f;
constexpr int kRevivePartition = 2;
constexpr int kAvatarEventThrow = 5;

// The burning fuse of the one grenade that has one: a single effect for the whole program. The
// level destroys every particle system at its restart and end; the pointer forgets it then, so
// no later grenade deactivates a system that is gone.
WeakPtr<IParticleSystem>& FuseEffect() {
  // Built on first use and never freed, so no static destructor touches the pointer at program
  // exit.
  static auto* s_effect = new WeakPtr<IParticleSystem>;
  return *s_effect;
}

}  // namespace

// ---- Tables ----

const GrenadeScript::Transition GrenadeScript::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Idle, nullptr, nullptr},
    {kStart, nullptr, &s_state_Idle, nullptr, nullptr},
    {kSwitchIn, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Reload means cook for a grenade, so kReload leads to Cooking. The idle and run animations
// started here end with kAnimationDone, which has no row in this table, so their end doesn't leave
// Idle.
const GrenadeScript::Transition GrenadeScript::s_transitions_Idle[] = {
    {kMovementChange, nullptr, &s_state_Idle, G::Action_OnMovementChange, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kLowerForDemoCharge, nullptr, &s_state_DemoCharge, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {kCookTimer, G::Guard_CheckCookingInHand, &s_state_Reloading, G::Action_ExplodeInHand, nullptr},
    {kHideCue, nullptr, &s_state_Idle, G::Action_HideGrenade, nullptr},
    {kFire, G::Guard_HasAmmo, &s_state_Primed, nullptr, nullptr},
    {kReload, G::Guard_CanCook, &s_state_Cooking, nullptr, nullptr},
    {kExplodedInHand, nullptr, &s_state_Idle, nullptr, nullptr},
    {kMelee, nullptr, &s_state_MeleeAttacking, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The end of the "Prep" animation has no row, so the arm stays drawn back until fire is released,
// the grenade is cooked, the fuse runs out or a revive starts.
const GrenadeScript::Transition GrenadeScript::s_transitions_Primed[] = {
    {kReload, G::Guard_CanCook, &s_state_Cooking, nullptr, nullptr},
    {kStopFire, nullptr, &s_state_Throwing, nullptr, nullptr},
    {kCookTimer, G::Guard_CheckCookingInHand, &s_state_Reloading, G::Action_ExplodeInHand, nullptr},
    {kExplodedInHand, nullptr, &s_state_Reloading, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// ReloadWeapon asks the player to switch when no grenade is in reserve; the kSwitchOut row lets
// this state be left for that without waiting for the arms animation.
const GrenadeScript::Transition GrenadeScript::s_transitions_Reloading[] = {
    {kAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kHideCue, nullptr, &s_state_Reloading, G::Action_HideGrenade, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The lowered grenade stays in this state when its animation ends; that event just tells the
// player that the hands are free. Leaving takes kRaiseAfterDemoCharge or a revive.
const GrenadeScript::Transition GrenadeScript::s_transitions_DemoCharge[] = {
    {kRaiseAfterDemoCharge, nullptr, &s_state_Idle, nullptr, nullptr},
    {kAnimationDone, nullptr, &s_state_DemoCharge, G::Action_SendOutEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The fuse timer starts when "Prime" ends, not when it begins, so no kCookTimer row is needed
// here. A revive that cuts the animation short leaves the timer unarmed, and the raise that
// follows the revive clears the cooking flag.
const GrenadeScript::Transition GrenadeScript::s_transitions_Cooking[] = {
    {kAnimationDone, nullptr, &s_state_Idle, G::Action_StartCookTimer, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {kFuseEffectCue, nullptr, &s_state_Cooking, G::Action_CreateParticles, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The grenade leaves the hand on the animation's shoot cue, not on entry. There is no kCookTimer
// row, so a fuse that runs out after fire is released doesn't start the in-hand explosion from
// this state.
const GrenadeScript::Transition GrenadeScript::s_transitions_Throwing[] = {
    {kAnimationDone, nullptr, &s_state_GetGrenade, nullptr, nullptr},
    {kShootCue, nullptr, &s_state_Throwing, G::Action_ThrowGrenade, nullptr},
    {kHideCue, nullptr, &s_state_Throwing, G::Action_HideGrenade, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const GrenadeScript::Transition GrenadeScript::s_transitions_SwappingIn[] = {
    {kAnimationDone, nullptr, &s_state_Idle, G::Action_SendInEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {kHideCue, nullptr, &s_state_SwappingIn, G::Action_HideGrenade, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The player is told about the switch only after the lowering animation has ended, and the script
// goes Inactive with the same row.
const GrenadeScript::Transition GrenadeScript::s_transitions_SwappingOut[] = {
    {kAnimationDone, nullptr, &s_state_Inactive, G::Action_SendOutEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Leads to SwappingIn rather than Idle, because the hands were hidden and the grenade has to be
// raised again, which also drops any cooking in progress.
const GrenadeScript::Transition GrenadeScript::s_transitions_Revive[] = {
    {kRevivePoseDone, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// A lit fuse keeps burning during a melee swing, so this table needs the same kCookTimer row as
// Idle and Primed.
const GrenadeScript::Transition GrenadeScript::s_transitions_MeleeAttacking[] = {
    {kAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kCookTimer, G::Guard_CheckCookingInHand, &s_state_Reloading, G::Action_ExplodeInHand, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Works in two steps: entry refills the hand and starts a short timer, and the timer's event then
// plays the raise. The end of that animation leads to Idle.
const GrenadeScript::Transition GrenadeScript::s_transitions_GetGrenade[] = {
    {kGetGrenadeTimer, G::Guard_IsPlayerLiving, &s_state_GetGrenade, G::Action_RaiseGrenade, nullptr},
    {kAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kHideCue, nullptr, &s_state_GetGrenade, G::Action_HideGrenade, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Tables and states refer to each other, but only by address, so the order of these definitions
// doesn't matter.
const GrenadeScript::State GrenadeScript::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                              nullptr,    nullptr, nullptr};
const GrenadeScript::State GrenadeScript::s_state_Idle = {
    "Idle", nullptr, s_transitions_Idle, G::Action_IdleEnter, G::Action_IdleExit, nullptr};
const GrenadeScript::State GrenadeScript::s_state_Primed = {
    "Primed", nullptr, s_transitions_Primed, G::Action_ReadyThrow, nullptr, nullptr};
const GrenadeScript::State GrenadeScript::s_state_Reloading = {
    "Reloading", nullptr, s_transitions_Reloading, G::Action_DoReloadAnim, nullptr, nullptr};
// Raising is the exit action rather than part of one row, so it also runs when a revive interrupts
// the demo charge.
const GrenadeScript::State GrenadeScript::s_state_DemoCharge = {
    "DemoCharge", nullptr, s_transitions_DemoCharge, G::Action_LowerGrenade, G::Action_RaiseGrenade, nullptr};
const GrenadeScript::State GrenadeScript::s_state_Cooking = {"Cooking",        nullptr, s_transitions_Cooking,
                                                             G::Action_OnCook, nullptr, nullptr};
const GrenadeScript::State GrenadeScript::s_state_Throwing = {
    "Throwing", nullptr, s_transitions_Throwing, G::Action_StartThrowing, nullptr, nullptr};
const GrenadeScript::State GrenadeScript::s_state_SwappingIn = {
    "SwappingIn", nullptr, s_transitions_SwappingIn, G::Action_RaiseGrenade, nullptr, nullptr};
const GrenadeScript::State GrenadeScript::s_state_SwappingOut = {
    "SwappingOut", nullptr, s_transitions_SwappingOut, G::Action_LowerGrenade, nullptr, nullptr};
const GrenadeScript::State GrenadeScript::s_state_Revive = {
    "Revive", nullptr, s_transitions_Revive, G::Action_ReviveOnEnter, G::Action_ReviveOnExit, nullptr};
const GrenadeScript::State GrenadeScript::s_state_MeleeAttacking = {
    "MeleeAttacking", nullptr, s_transitions_MeleeAttacking, G::Action_MeleeAttack, nullptr, nullptr};
const GrenadeScript::State GrenadeScript::s_state_GetGrenade = {
    "GetGrenade", nullptr, s_transitions_GetGrenade, G::Action_OnGetGrenade, nullptr, nullptr};

// ---- Members ----

GrenadeScript::GrenadeScript(BSObject* object)
    : LSMContextBase(object, &s_state_Inactive), m_pRig(&FirstPersonRig::Real()) {}

// Looks up the fuse time from the thrown bullet that the weapon fires. If the gun, its properties
// or the bullet record is missing, m_fuseTime keeps its earlier value. A fuse time of zero or less
// turns cooking off, since both CookGrenade and StartCookTimer test for it.
void GrenadeScript::SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) {
  m_pWeaponObject = weapon;
  m_pArms = arms;
  const CWeapon* gun = Gun();
  const WeaponProperties* props = gun ? gun->GetProperties() : nullptr;
  if (!props) return;
  if (const ThrownBulletProperties* thrown =
          g_BulletFactory.FindThrown(props->m_bulletCrc, CBulletFactory::BULLET_REQUEST_DEFAULT))
    m_fuseTime = thrown->m_fFuse;
}

IParticleSystem* GrenadeScript::GetFuseEffect() { return FuseEffect().Get(); }

Player* GrenadeScript::GetPlayerOwner() const { return FirstPersonPlayer(m_pWeaponObject); }

CWeapon* GrenadeScript::Gun() const { return FirstPersonGun(m_pWeaponObject); }
// A missing gun counts as an empty one, so the ammo tests in the guards and in ReloadWeapon need
// no null check of their own.
int16_t GrenadeScript::Clip() const { return Gun() ? Gun()->m_roundsInClip : 0; }
int16_t GrenadeScript::Reserve() const { return Gun() ? Gun()->m_reserveAmmo : 0; }

bool GrenadeScript::HasWeaponAnim(uint32_t nameCrc) const { return FirstPersonHasAnim(*m_pRig, m_pWeaponObject, false, nameCrc); }
bool GrenadeScript::HasArmAnim(uint32_t nameCrc) const { return FirstPersonHasAnim(*m_pRig, m_pWeaponObject, true, nameCrc); }

// Delivered at once through the script's own handler, so the local event only has to live for the
// length of this call.
void GrenadeScript::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

// Callers here pass -1 for the weapon and put kAnimationDone on the arms instead. A move that
// animates both therefore reports its end once, not twice.
void GrenadeScript::PlayWeapon(const char* name, int eventId, float blend) {
  if (m_pWeaponObject) m_pRig->PlayWeaponAnimation(*m_pWeaponObject, name, eventId, blend);
}

void GrenadeScript::PlayArms(const char* name, int eventId, float blend) {
  if (m_pArms && m_pWeaponObject) m_pRig->PlayArmsAnimation(*m_pArms, *m_pWeaponObject, name, 0, eventId, blend);
}

void GrenadeScript::SetSwitchable(int switchable) {
  if (m_pWeaponObject) m_pWeaponObject->m_switchReady = switchable;
}

bool GrenadeScript::PlayerIsMoving() const {
  const Player* player = GetPlayerOwner();
  return player && player->IsEnabled(kMovingFlags);
}

// Multiplayer ignores the profile option, so all players there can cook. Elsewhere a missing
// profile counts as the option being off.
bool GrenadeScript::CookingEnabled() {
  if (g_GameSettings.IsMultiplayer()) return true;
  const SPlayerProfile* profile = g_GameSettings.GetProfile();
  return profile && (profile->m_optionBits & kCookingOption) != 0;
}

// Starts the weapon and arms together without blending. Partition and event apply to the arms
// alone, and the rig is called directly because PlayArms fixes the partition at 0.
void GrenadeScript::PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId) {
  PlayWeapon(weaponName, -1, 0.0f);
  if (m_pArms && m_pWeaponObject)
    m_pRig->PlayArmsAnimation(*m_pArms, *m_pWeaponObject, armsName, partition, eventId, 0.0f);
}

// Falls back to "Idle" when the weapon has no primed animation, so a cooked grenade of such a
// weapon still gets a pose. PlayArmIdle makes the same choice for the arms separately.
void GrenadeScript::PlayWeaponIdle(int eventId, float blend) {
  PlayWeapon(m_cooking && HasWeaponAnim(kPrimed) ? "Primed" : "Idle", eventId, blend);
}

void GrenadeScript::PlayArmIdle() {
  PlayArms(m_cooking && HasArmAnim(kPrimed) ? "Primed" : "Idle", int(kAnimationDone), kIdleBlend);
}

void GrenadeScript::PlayFireAnimation(bool soft) {
  const char* name = soft ? "Fire Soft" : "Fire";
  PlayAnimation(name, name, 0, int(kAnimationDone));
}

void GrenadeScript::SendSwapEvent(uint32_t id) {
  if (Player* player = GetPlayerOwner()) player->TriggerScriptEvent(int(id), nullptr);
}

// A tuning without a charge time throws at full strength rather than dividing by nothing.
void GrenadeScript::CalculateThrowStrength() {
  // The flag makes the result count once per charge: a second call leaves the strength already
  // worked out untouched.
  if (!m_throwTimerRunning) return;
  m_throwTimerRunning = 0;
  const float full = g_playerTuning.m_grenadeThrowChargeTime;
  // The timer gives the time left, so the strength is the share already used up. With a charge
  // time of 60 and 45 left, it is (60 - 45) / 60 = 0.25; with nothing left it is 1.
  m_throwStrength = full > 0.0f ? (full - m_throwTimer.GetTime()) / full : 1.0f;
}

// None of the tables has a row for kThrowTimer, so its expiry changes no state: the player can go
// on holding a fully charged throw.
void GrenadeScript::StartThrowTimer() {
  m_throwTimerRunning = 1;
  m_throwTimer.Reset(g_playerTuning.m_grenadeThrowChargeTime, kThrowTimer, this);
}

// Only sets the flag; the clock starts later in StartCookTimer, which does nothing unless this has
// run first. In between, the grenade already counts as cooking for the poses and guards.
void GrenadeScript::CookGrenade() {
  if (!m_cooking && m_fuseTime > 0.0f) m_cooking = 1;
}

void GrenadeScript::StartCookTimer() {
  if (m_fuseTime > 0.0f && m_cooking) m_cookTimer.Reset(m_fuseTime, kCookTimer, this);
}

// Gives the fuse time left for a cooked grenade and the whole fuse for an uncooked one: with a
// fuse of 150 and 90 already burnt, the thrown grenade gets 60. Clearing the flag makes
// Guard_CheckCookingInHand refuse a later kCookTimer from the same timer. Call it once per
// grenade, as a second call returns the full fuse.
float GrenadeScript::CalculateDetonationTime() {
  if (!m_cooking) return m_fuseTime;
  m_cooking = 0;
  return m_cookTimer.GetTime();
}

// The constant is in seconds while the timer counts frames, hence the multiplication.
void GrenadeScript::StartGetGrenadeTimer() {
  m_getGrenadeTimer.Reset(kGetGrenadeSeconds * ESM::Timer::kFramesPerSecond, kGetGrenadeTimer, this);
}

// Returns false only when the reserve is empty, after asking the player, if there is one, to
// switch weapons. The weapon is marked switchable first, so that flag is already set when
// SwitchWeapon is called.
bool GrenadeScript::ReloadWeapon() {
  SetSwitchable(1);
  if (!m_pWeaponObject) return true;
  if (Reserve() > 0) {
    m_pRig->DoneReloading(*m_pWeaponObject);
    return true;
  }
  if (Player* player = GetPlayerOwner()) player->SwitchWeapon();
  return false;
}

void GrenadeScript::ShowParticleEffect(bool on) {
  if (!m_pWeaponObject || m_pWeaponObject->GetWeaponCRC() != kFuseGrenadeDefinition) return;
  WeakPtr<IParticleSystem>& effect = FuseEffect();
  // Any running effect is stopped even when turning it on, so a new fuse replaces the old one
  // instead of burning beside it.
  if (IParticleSystem* burning = effect.Get()) {
    burning->DeActivate();
    effect.Reset();
  }
  if (!on) return;
  IParticleSystem* system = CPSManager::Create(kFuseEffect, true);
  // If no system could be made, the shared pointer stays empty and a later call to turn the effect
  // off finds nothing to stop.
  if (!system) return;
  system->Attach(*m_pWeaponObject, InheritFromParent::POSITION_AND_ORIENTATION, kFuseAttachPoint);
  effect.Set(system);
}

void GrenadeScript::OnMovementChange() {
  // Arms without the blended movement animation switch between separate run and idle animations.
  // With it, a single animation covers standing, walking and running, and the weapon and arms each
  // pick their primed version only if they have it.
  if (!HasArmAnim(kIdleRunWalkBlend)) {
    PlayWeaponIdle(-1, kIdleBlend);
    if (PlayerIsMoving())
      PlayArms("Run", int(kAnimationDone), kMovementBlend);
    else
      PlayArmIdle();
    return;
  }
  PlayWeapon(m_cooking && HasWeaponAnim(kPrimed) ? "PrimedIdleRunWalkBlend" : "IdleRunWalkBlend", -1, kMovementBlend);
  PlayArms(m_cooking && HasArmAnim(kPrimed) ? "PrimedIdleRunWalkBlend" : "IdleRunWalkBlend", int(kAnimationDone),
           kMovementBlend);
}

// A full pool makes no grenade: the cooked one is still spent and the hand refilled, so the
// player is never left holding a grenade that already went off.
void GrenadeScript::ExplodeAtPlayer() {
  // Needs m_pWeaponObject to be set, which Action_ExplodeInHand checks before calling; the gun,
  // its properties and the player may be missing.
  CWeapon* gun = Gun();
  const WeaponProperties* props = gun ? gun->GetProperties() : nullptr;
  Player* player = GetPlayerOwner();
  if (props && player) {
    CVector3 position, forward;
    player->GetCentroid(position);
    player->GetForward(forward);
    CBullet* bullet = g_BulletFactory.CreateBullet(props->m_bulletCrc, props->m_kindCrc, false, position, forward, 0.0f,
                                                   m_pWeaponObject->GetCollisionId(), 0.0f, player, unsigned(-1));
    CThrownBullet* grenade = bullet ? bullet->AsThrown() : nullptr;
    if (grenade) {
      grenade->SetExplodedInHand();
      grenade->SetPosition(position);
      grenade->SetDetonationTime(kInHandDetonationFrames);
    } else {
      SysPrintMsg("GrenadeScript: no grenade could be made to go off in the hand\n");
    }
  }
  if (gun) gun->DecreaseAmmoCount();
  m_pRig->DoneReloading(*m_pWeaponObject);
  // Called for their side effects, with the returned time dropped: the first clears the cooking
  // flag, and the second ends a throw charge that was running if the explosion came while Primed.
  CalculateDetonationTime();
  CalculateThrowStrength();
}

// ---- Actions and guards ----

void GrenadeScript::Action_IdleEnter(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  if (self.m_pWeaponObject) self.m_pWeaponObject->m_ready = 0;
  // A cooking grenade can't be put away, so its fuse can't be escaped by switching weapons.
  self.SetSwitchable(self.m_cooking ? 0 : 1);
  self.OnMovementChange();
}

void GrenadeScript::Action_OnMovementChange(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  self.SetSwitchable(self.m_cooking ? 0 : 1);
  self.OnMovementChange();
}

void GrenadeScript::Action_IdleExit(Context& c, const IEvent&, const Transition&) {
  if (Player* player = Self(c).GetPlayerOwner()) player->SetPlaybackMultiplier(1.0f);
}

bool GrenadeScript::Guard_HasAmmo(Context& c, const IEvent&, const Transition&) {
  const GrenadeScript& self = Self(c);
  return self.m_pWeaponObject && self.Clip() > 0;
}

// Refusing while already cooking keeps a second press from replaying "Prime" and restarting the
// fuse at its full length. The ammo test is skipped when there is no weapon object.
bool GrenadeScript::Guard_CanCook(Context& c, const IEvent&, const Transition&) {
  const GrenadeScript& self = Self(c);
  if (self.m_cooking || !CookingEnabled()) return false;
  return !self.m_pWeaponObject || self.Clip() > 0;
}

// The throw charge is timed from here, when fire is pressed, until Action_StartThrowing reads it
// on release.
void GrenadeScript::Action_ReadyThrow(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  self.PlayAnimation("Prep", "Prep", 0, int(kAnimationDone));
  self.StartThrowTimer();
  self.SetSwitchable(0);
}

void GrenadeScript::Action_OnCook(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  self.SetSwitchable(0);
  self.PlayAnimation("Prime", "Prime", 0, int(kAnimationDone));
  self.CookGrenade();
}

void GrenadeScript::Action_StartCookTimer(Context& c, const IEvent&, const Transition&) { Self(c).StartCookTimer(); }
void GrenadeScript::Action_CreateParticles(Context& c, const IEvent&, const Transition&) {
  Self(c).ShowParticleEffect(true);
}

void GrenadeScript::Action_StartThrowing(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  self.SetSwitchable(0);
  // The strength has to be known before the animation is chosen: with a short-throw limit of 0.3,
  // a strength of 0.25 plays "Fire Soft" and 0.5 plays "Fire".
  self.CalculateThrowStrength();
  self.PlayFireAnimation(self.m_throwStrength < g_playerTuning.m_shortThrowStrength);
}

void GrenadeScript::Action_ThrowGrenade(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  self.SetSwitchable(0);
  CWeapon* gun = self.Gun();
  if (!gun || self.Clip() <= 0) return;
  // The remaining fuse is read at the throw cue rather than on release, so a cooked grenade goes
  // on burning during the arm's swing. Reading it also clears the cooking flag.
  self.m_pRig->Throw(*gun, self.m_throwStrength, self.CalculateDetonationTime());
  if (Player* player = self.GetPlayerOwner()) {
    player->SendAvatarEvent(kAvatarEventThrow);
    player->OnThrowGrenade();
  }
}

void GrenadeScript::Action_OnGetGrenade(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  // Without a reserve grenade no timer is started, so nothing is raised and the state waits for
  // the requested weapon switch.
  if (self.ReloadWeapon()) self.StartGetGrenadeTimer();
}

// Keeps a dead player from raising a new grenade when the timer runs out. A missing player doesn't
// block it.
bool GrenadeScript::Guard_IsPlayerLiving(Context& c, const IEvent&, const Transition&) {
  const Player* player = Self(c).GetPlayerOwner();
  return !player || !player->IsDead();
}

// The fuse timer isn't cancelled by a throw, so its event can still arrive afterwards; the cleared
// flag is what makes it harmless.
bool GrenadeScript::Guard_CheckCookingInHand(Context& c, const IEvent&, const Transition&) {
  return Self(c).m_cooking != 0;
}

void GrenadeScript::Action_DoReloadAnim(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  if (!self.m_pWeaponObject) return;
  // The exploded grenade must vanish from the hand. A later hide cue without data shows the weapon
  // again if ammunition remains.
  self.m_pWeaponObject->m_hidden = true;
  self.PlayArms(self.ReloadWeapon() ? "Reload" : "PrimedDeath", int(kAnimationDone), 0.0f);
}

void GrenadeScript::Action_ExplodeInHand(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  if (self.m_cooking) {
    self.SetSwitchable(0);
    if (self.m_pWeaponObject) self.ExplodeAtPlayer();
  }
  // This goes back into the script's own event handler while the current action is still running.
  // Idle and Primed have rows for the event.
  self.Post(kExplodedInHand);
  self.ShowParticleEffect(false);
}

void GrenadeScript::Action_HideGrenade(Context& c, const IEvent& e, const Transition&) {
  GrenadeScript& self = Self(c);
  if (!self.m_pWeaponObject) return;
  // The cue's data picks the direction: non-zero hides the grenade and puts out its fuse effect,
  // zero shows it. Showing requires ammunition in the clip or the reserve, so an empty hand stays
  // empty.
  if (e.GetData()) {
    self.m_pWeaponObject->m_hidden = true;
    self.ShowParticleEffect(false);
  } else if (self.Reserve() > 0 || self.Clip() > 0) {
    self.m_pWeaponObject->m_hidden = false;
  }
}

void GrenadeScript::Action_LowerGrenade(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  self.SetSwitchable(0);
  self.PlayWeaponIdle(-1, kIdleBlend);
  self.PlayArms("Lower", int(kAnimationDone), 0.0f);
}

void GrenadeScript::Action_RaiseGrenade(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  self.SetSwitchable(0);
  self.PlayWeaponIdle(-1, kIdleBlend);
  self.PlayArms("Raise", int(kAnimationDone), 0.0f);
  // A freshly raised grenade is never lit. A fuse timer left over from the previous one then fails
  // the cooking guard.
  self.m_cooking = 0;
}

void GrenadeScript::Action_SendOutEvent(Context& c, const IEvent&, const Transition&) {
  Self(c).SendSwapEvent(kSwitchOut);
}
void GrenadeScript::Action_SendInEvent(Context& c, const IEvent&, const Transition&) {
  Self(c).SendSwapEvent(kSwitchIn);
}

void GrenadeScript::Action_MeleeAttack(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  if (!self.m_pWeaponObject) return;
  self.m_pWeaponObject->m_ready = 0;
  self.SetSwitchable(0);
  const CWeapon* gun = self.Gun();
  if (gun && gun->GetProperties() && gun->GetProperties()->m_melee) {
    self.PlayWeapon(self.m_cooking && self.HasWeaponAnim(kPrimed) ? "PrimedMelee" : "Idle", -1, 0.0f);
    self.PlayArms("Melee", int(kAnimationDone), 0.0f);
    if (const Player* player = self.GetPlayerOwner()) self.m_pRig->MeleeRumble(player->GetPlayerIndex());
  } else {
    // Without a melee attack no swing plays, so nothing would report its end. The event is sent by
    // hand through the weapon object so that MeleeAttacking can return to Idle.
    self.m_pWeaponObject->TriggerScriptEvent(int(kAnimationDone), nullptr);
  }
}

// Hides the arms and weapon, yet still plays the pose on the hidden arms, because the pose's end
// event is what leads out of Revive. The pose depends on the player's stance.
void GrenadeScript::Action_ReviveOnEnter(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  if (self.m_pArms) self.m_pArms->m_hidden = 1;
  if (self.m_pWeaponObject) self.m_pWeaponObject->m_hidden = true;
  const Player* player = self.GetPlayerOwner();
  const char* pose = player ? FirstPersonShared::RevivePoseFor(player->GetStance()) : nullptr;
  if (pose && self.m_pArms)
    self.m_pRig->PlaySpineAnimation(*self.m_pArms, pose, kRevivePartition, int(kRevivePoseDone), kRevivePoseBlend);
}

void GrenadeScript::Action_ReviveOnExit(Context& c, const IEvent&, const Transition&) {
  GrenadeScript& self = Self(c);
  if (self.m_pArms) self.m_pArms->m_hidden = 0;
  if (self.m_pWeaponObject) self.m_pWeaponObject->m_hidden = false;
  // Passes the end of the revive on to the player, after the arms and weapon are visible again.
  if (Player* player = self.GetPlayerOwner()) player->TriggerScriptEvent(int(kAnimationDone), nullptr);
}

bool GrenadeScriptLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<GrenadeScript>(object, classKey, msg, data);
}

// Reading the static record makes the caller depend on this object file, so a linker that takes it
// from a library keeps the class registration.
int GrenadeScript_ReferenceClass() { return s_grenadeScriptClass.m_crc == GrenadeScript::kClassKey ? 1 : 0; }
