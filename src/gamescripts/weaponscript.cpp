/*
 * Drives a player's first-person weapon and arms through a table-driven state machine that covers
 * idling, firing, aiming, reloading, swapping, melee and revive. Enter and exit actions play clips
 * through m_pRig and set marks on the weapon object, the gun and the player. Many states end
 * because the arms clip started on entry was given an event id, which comes back when the clip
 * ends; timers and events posted by the actions themselves supply the rest. SetOwners has to
 * supply the weapon and the arms first, since the play and ready helpers do nothing without them.
 */
#include "gamescripts/weaponscript.h"

#include <cstring>

#include "corelib/random.h"
#include "game_logic/game.h"
#include "game_logic/multiplayerlevelender.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/firstpersonrig_local.h"
#include "gamescripts/scriptclass.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "statemachine/event.h"
#include "weapons/weapon.h"

namespace {

const BSObjectClassInfo s_weaponScriptClass(WeaponScript::kClassKey, WeaponScriptManager,
                                            BSObject::TYPE_STATE_MACHINES);

using namespace WeaponScriptEvent;
using W = WeaponScript;

constexpr float kMovementBlend = 0.15f;
constexpr float kRevivePoseBlend = 0.15f;
constexpr int kRevivePartition = 2;
constexpr int kMovementPartition = 1;
constexpr int kShootCount = 127;
constexpr int kAvatarEventIdle = 0;
constexpr int kAvatarEventFire = 2;
constexpr int kAvatarEventReload = 4;
// Aim toggled off, or (in toggle mode) on again.
constexpr int kAimToggle = 1;
constexpr int kAimOff = 0;
// The weapon's own fidget reports nothing the table listens for.
constexpr int kWeaponFidgetEvent = 0;

}  // namespace

// Null for any other stance; Action_ReviveOnEnter then plays no pose.
const char* FirstPersonShared::RevivePoseFor(int stance) {
  switch (stance) {
    case Player::STANCE_STANDING:
      return "Spine_ReviveToStand";
    case Player::STANCE_CROUCHED:
      return "Spine_ReviveToCrouch";
    case Player::STANCE_PRONE:
      return "Spine_ReviveToProne";
    default:
      return nullptr;
  }
}

// ---- Tables ----

const WeaponScript::Transition WeaponScript::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Idle, W::Action_Setup, nullptr},
    {kStart, nullptr, &s_state_Idle, W::Action_Setup, nullptr},
    {kSwitchIn, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// kReload arrives here from Action_IdleEnter as well as from outside. These records also serve
// Fidget, whose parent state is Idle, so a change here changes what can interrupt a fidget.
const WeaponScript::Transition WeaponScript::s_transitions_Idle[] = {
    {kAim, nullptr, &s_state_AimIn, nullptr, nullptr},
    {kReload, nullptr, &s_state_Reloading, nullptr, nullptr},
    {kFire, W::Guard_CheckForAutofire, &s_state_Firing, nullptr, nullptr},
    {kStopFire, W::Guard_CheckNotFidgeting, &s_state_Idle, W::Action_OnStopFire, nullptr},
    {kMovementChange, nullptr, &s_state_Idle, W::Action_OnMovementChange, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kMelee, nullptr, &s_state_MeleeAttacking, nullptr, nullptr},
    {kRaiseAfterDemoCharge, nullptr, &s_state_Idle, W::Action_RaiseWeapon, nullptr},
    {kLowerForDemoCharge, nullptr, &s_state_Hidden, nullptr, nullptr},
    {kHideWeapon, nullptr, &s_state_Hidden, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {kFidgetTimer, W::Guard_CheckForIdle, &s_state_Fidget, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const WeaponScript::Transition WeaponScript::s_transitions_Fidget[] = {
    {kFidgetDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The guard on kAnimationDone does work besides answering: it runs one reload step and lets the
// machine go to Idle when the step returns true. kFire stays in this state and merely notes a
// request to stop early.
const WeaponScript::Transition WeaponScript::s_transitions_Reloading[] = {
    {kAnimationDone, W::Guard_CheckForRepeatReload, &s_state_Idle, nullptr, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kMelee, nullptr, &s_state_MeleeAttacking, nullptr, nullptr},
    {kFire, nullptr, &s_state_Reloading, W::Action_InterruptReload, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// kShootCue has records in this table and in that of AimFiring alone, so a cue that arrives after
// the weapon has left both states fires nothing.
const WeaponScript::Transition WeaponScript::s_transitions_Firing[] = {
    {kFireAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kFire, nullptr, &s_state_Firing, W::Action_IsOkToFire, nullptr},
    {kStopFire, nullptr, &s_state_Firing, W::Action_OnStopFire, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kAim, nullptr, &s_state_AimIn, nullptr, nullptr},
    {kStopFiring, nullptr, &s_state_Idle, nullptr, nullptr},
    {kShootCue, nullptr, &s_state_Firing, W::Action_Shoot, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// There is no kSwitchOut record, so a raise that has begun runs to its end unless a revive cuts
// in. The player is told of the swap when the clip has ended, not when it starts.
const WeaponScript::Transition WeaponScript::s_transitions_SwappingIn[] = {
    {kAnimationDone, nullptr, &s_state_Idle, W::Action_SendInEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const WeaponScript::Transition WeaponScript::s_transitions_SwappingOut[] = {
    {kAnimationDone, nullptr, &s_state_Inactive, W::Action_SendOutEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Two ways back up that differ in what the player hears. kShowWeapon goes through SwappingIn,
// which reports kSwitchIn when the raise ends; kRaiseAfterDemoCharge goes straight to Idle, which
// has no record for the end of the raise clip, so nothing is reported.
const WeaponScript::Transition WeaponScript::s_transitions_Hidden[] = {
    {kRaiseAfterDemoCharge, nullptr, &s_state_Idle, W::Action_RaiseWeapon, nullptr},
    {kAnimationDone, nullptr, &s_state_Hidden, W::Action_SendOutEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, W::Action_RaiseWeapon, nullptr},
    {kShowWeapon, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The clip's end and the transition timer both lead to AimIdle, and the first to arrive wins;
// AimIdle has no record for the other. kFire has no record here, so firing waits until the sights
// are up.
const WeaponScript::Transition WeaponScript::s_transitions_AimIn[] = {
    {kTransitionTimer, nullptr, &s_state_AimIdle, nullptr, nullptr},
    {kSightInDone, nullptr, &s_state_AimIdle, nullptr, nullptr},
    {kStopAim, nullptr, &s_state_AimOut, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Unlike Idle, this table has no records for melee, movement changes or the fidget timer, so none
// of them disturbs the aim.
const WeaponScript::Transition WeaponScript::s_transitions_AimIdle[] = {
    {kFire, W::Guard_CheckForAutofire, &s_state_AimFiring, nullptr, nullptr},
    {kStopFire, nullptr, &s_state_AimIdle, W::Action_OnStopFire, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kReload, nullptr, &s_state_Reloading, nullptr, nullptr},
    {kStopAim, nullptr, &s_state_AimOut, nullptr, nullptr},
    {kLowerForDemoCharge, nullptr, &s_state_Hidden, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Follows the Firing table, but the ends of firing lead to AimIdle so that the weapon stays at the
// sights between shots.
const WeaponScript::Transition WeaponScript::s_transitions_AimFiring[] = {
    {kFireAnimationDone, nullptr, &s_state_AimIdle, nullptr, nullptr},
    {kFire, nullptr, &s_state_AimFiring, W::Action_IsOkToFire, nullptr},
    {kStopFire, nullptr, &s_state_AimFiring, W::Action_OnStopFire, nullptr},
    {kStopAim, nullptr, &s_state_AimOut, nullptr, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kStopFiring, nullptr, &s_state_AimIdle, nullptr, nullptr},
    {kShootCue, nullptr, &s_state_AimFiring, W::Action_Shoot, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const WeaponScript::Transition WeaponScript::s_transitions_AimOut[] = {
    {kTransitionTimer, nullptr, &s_state_Idle, nullptr, nullptr},
    {kSightOutDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const WeaponScript::Transition WeaponScript::s_transitions_MeleeAttacking[] = {
    {kMeleeDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Leads to SwappingIn rather than Idle, because the weapon was hidden for the pose and has to be
// raised again. A second kRevive during the pose has no record.
const WeaponScript::Transition WeaponScript::s_transitions_Revive[] = {
    {kRevivePoseDone, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const WeaponScript::State WeaponScript::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                            nullptr,    nullptr, nullptr};
const WeaponScript::State WeaponScript::s_state_Idle = {
    "Idle", nullptr, s_transitions_Idle, W::Action_IdleEnter, W::Action_IdleExit, nullptr};
// The parent state makes Idle's records answer during a fidget too. That is why kStopFire is
// guarded there by Guard_CheckNotFidgeting: its target is Idle, and letting go of the trigger
// would otherwise cut the fidget short.
const WeaponScript::State WeaponScript::s_state_Fidget = {
    "Fidget", &s_state_Idle, s_transitions_Fidget, W::Action_FidgetEnter, W::Action_FidgetExit, nullptr};
const WeaponScript::State WeaponScript::s_state_Reloading = {
    "Reloading", nullptr, s_transitions_Reloading, W::Action_Reload, W::Action_FinishedReload, nullptr};
const WeaponScript::State WeaponScript::s_state_Firing = {
    "Firing", nullptr, s_transitions_Firing, W::Action_StartFire, W::Action_EndFire, nullptr};
const WeaponScript::State WeaponScript::s_state_SwappingIn = {"SwappingIn",          nullptr, s_transitions_SwappingIn,
                                                              W::Action_RaiseWeapon, nullptr, nullptr};
const WeaponScript::State WeaponScript::s_state_SwappingOut = {
    "SwappingOut", nullptr, s_transitions_SwappingOut, W::Action_LowerWeapon, nullptr, nullptr};
const WeaponScript::State WeaponScript::s_state_Hidden = {
    "Hidden", nullptr, s_transitions_Hidden, W::Action_LowerWeapon, nullptr, nullptr};
const WeaponScript::State WeaponScript::s_state_AimIn = {"AimIn", nullptr, s_transitions_AimIn, W::Action_StartAiming,
                                                         nullptr, nullptr};
const WeaponScript::State WeaponScript::s_state_AimIdle = {"AimIdle",           nullptr, s_transitions_AimIdle,
                                                           W::Action_OnAimIdle, nullptr, nullptr};
const WeaponScript::State WeaponScript::s_state_AimFiring = {
    "AimFiring", nullptr, s_transitions_AimFiring, W::Action_StartAimFiring, W::Action_EndFire, nullptr};
const WeaponScript::State WeaponScript::s_state_AimOut = {"AimOut", nullptr, s_transitions_AimOut, W::Action_StopAiming,
                                                          nullptr,  nullptr};
const WeaponScript::State WeaponScript::s_state_MeleeAttacking = {
    "MeleeAttacking", nullptr, s_transitions_MeleeAttacking, W::Action_MeleeAttack, nullptr, nullptr};
const WeaponScript::State WeaponScript::s_state_Revive = {
    "Revive", nullptr, s_transitions_Revive, W::Action_ReviveOnEnter, W::Action_ReviveOnExit, nullptr};

// ---- Members ----

WeaponScript::WeaponScript(BSObject* object)
    : LSMContextBase(object, &s_state_Inactive), m_pRig(&FirstPersonRig::Real()) {}

// Keeps bare pointers and takes no ownership; the members that use them check for null.
void WeaponScript::SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) {
  m_pWeaponObject = weapon;
  m_pArms = arms;
}

Player* WeaponScript::GetPlayerOwner() const { return FirstPersonPlayer(m_pWeaponObject); }

CWeapon* WeaponScript::Gun() const { return FirstPersonGun(m_pWeaponObject); }
// No gun reads as an empty clip with an empty reserve, so the automatic reload, which needs a
// reserve above 0, does not start.
int16_t WeaponScript::Clip() const { return Gun() ? Gun()->m_roundsInClip : 0; }
int16_t WeaponScript::Reserve() const { return Gun() ? Gun()->m_reserveAmmo : 0; }

bool WeaponScript::HasWeaponAnim(uint32_t nameCrc) const { return FirstPersonHasAnim(*m_pRig, m_pWeaponObject, false, nameCrc); }
bool WeaponScript::HasArmAnim(uint32_t nameCrc) const { return FirstPersonHasAnim(*m_pRig, m_pWeaponObject, true, nameCrc); }

// A weapon without automatic refire depends on m_mayRefire. PlayFireAnimation clears it and
// Action_OnStopFire sets it, so holding the trigger gives one shot, and the next needs a release
// first. Raising the weapon sets it as well.
bool WeaponScript::CanAutoRefire() const {
  const CWeapon* gun = Gun();
  const bool automatic = gun && gun->GetProperties() && gun->GetProperties()->m_autoRefire != 0;
  return automatic || m_mayRefire != 0;
}

// The delay is kept besides being given to the timer, because Guard_CheckForIdle compares it with
// how long the player has stood still.
void WeaponScript::StartFidgetTimer() {
  m_fidgetDelay = MathFunRandomReal(kFidgetMinSeconds, kFidgetMaxSeconds);
  m_fidgetTimer.Reset(m_fidgetDelay * ESM::Timer::kFramesPerSecond, kFidgetTimer, this);
}

// This length is already in frames, so it is not multiplied like the fidget delay.
void WeaponScript::StartTransitionTimer() { m_transitionTimer.Reset(kTransitionFrames, kTransitionTimer, this); }

// Goes to the player, not to this machine, although kSwitchIn and kSwitchOut are also ids this
// machine listens for. Here they report a swap that is finished; there they ask for one to start.
void WeaponScript::SendSwapEvent(uint32_t id) {
  if (Player* player = GetPlayerOwner()) player->TriggerScriptEvent(int(id), nullptr);
}

// The event lives in this stack frame, so no handler may keep a pointer to it once this returns.
void WeaponScript::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

void WeaponScript::PlayWeapon(const char* name, int eventId, float blend) {
  if (m_pWeaponObject) m_pRig->PlayWeaponAnimation(*m_pWeaponObject, name, eventId, blend);
}

// The event id is what ends most timed states, so a caller that starts a clip on entry must pass
// the id its table waits for. Callers pass -1 for poses whose end nothing waits for.
void WeaponScript::PlayArms(const char* name, int eventId, float blend, int partition) {
  if (m_pArms && m_pWeaponObject)
    m_pRig->PlayArmsAnimation(*m_pArms, *m_pWeaponObject, name, partition, eventId, blend);
}

// The two marks are separate because of reloading, which passes 0 and 1: the weapon cannot be
// used, yet may be swapped, in line with the kSwitchOut record of Reloading. Idle passes 1 and 1;
// firing, lowering, aiming, melee and revive pass 0 and 0.
void WeaponScript::SetReady(int ready, int switchable) {
  if (!m_pWeaponObject) return;
  m_pWeaponObject->m_ready = ready;
  m_pWeaponObject->m_switchReady = switchable;
}

// Called when a fire animation begins, ahead of the round itself, which leaves at kShootCue.
void WeaponScript::Kick() {
  Player* player = GetPlayerOwner();
  const CWeapon* gun = Gun();
  if (!player || !gun || !gun->GetProperties()) return;
  player->KickWeapon(gun->GetProperties()->m_kick, 0.0f, gun->GetProperties()->m_kickReturnRate, 0.0f);
}

bool WeaponScript::AimToggleOn() const {
  const Player* player = GetPlayerOwner();
  return player && m_pRig->IsAimToggle(player->GetPlayerIndex());
}

void WeaponScript::ClearReloadingBit() {
  if (CWeapon* gun = Gun()) gun->m_uFlags &= ~CWeapon::kFlagReloading;
}

// The closing animation may not wait on a level that is ending: its camera holds the view.
bool WeaponScript::LevelIsEnding() const {
  if (g_GameSettings.IsMultiplayer()) return MultiPlayerLevelEnder::IsUsingStaticCam();
  return Game::s_Game.GetGameFlow().m_endTimer > 0.0f;
}

void WeaponScript::OnMovementChange() {
  PlayWeapon("Idle", -1, kMovementBlend);
  PlayArms(HasArmAnim(kIdleRunWalkBlend) ? "IdleRunWalkBlend" : "Idle", -1, kMovementBlend, kMovementPartition);
}

void WeaponScript::PlayFireAnimation(bool aimed) {
  // Takes back the permission to refire before anything is played; without this a weapon that is
  // not automatic would go on firing while the trigger is held.
  m_mayRefire = 0;
  // The aimed clip wins over the last-round clip: with one round left, an aimed weapon that has
  // AimFire plays it, and otherwise FireLast is tried before Fire. The last round shows as a clip
  // of 1, not 0, because the round is fired later, at the cue.
  if (aimed && HasWeaponAnim(kAimFire))
    PlayWeapon("AimFire");
  else if (Clip() == 1 && HasWeaponAnim(kFireLast))
    PlayWeapon("FireLast");
  else
    PlayWeapon("Fire");
  // The arms clip carries the event that ends Firing and AimFiring.
  PlayArms(aimed ? "AimFire" : "Fire", int(kFireAnimationDone));
  if (Player* player = GetPlayerOwner()) player->SendAvatarEvent(kAvatarEventFire);
}

// Called at the end of each reload clip; true means the reload is over. A weapon without
// ReloadAddBullet is done after its single clip. Otherwise, with 4 rounds in a clip of 6,
// ReloadAddBullet is played again until the clip reads 6, then ReloadDone is played, and the call
// at the end of that returns true.
bool WeaponScript::NextReloadStep() {
  if (!HasArmAnim(kReloadAddBullet) || m_reloadFinishing) return true;
  const CWeapon* gun = Gun();
  // Without properties the size is 0, so the clip counts as full and the reload closes at once
  // instead of adding rounds without a limit.
  const int16_t clipSize = gun && gun->GetProperties() ? gun->GetProperties()->m_clipSize : 0;
  const bool full = Clip() >= clipSize;
  // An interruption needs at least one round in the clip. Stopping at 0 with a reserve would lead
  // to Idle, which would start the reload over again.
  const bool stopAfterThisBullet =
      m_reloadInterruptRequested && m_pWeaponObject && m_pWeaponObject->IsReloadDone() && Clip() > 0;
  if (full || Reserve() <= 0 || stopAfterThisBullet) {
    // Makes the call at the end of the closing clip return true. Without it the clip would still
    // count as full and ReloadDone would be played over and over.
    m_reloadFinishing = 1;
    PlayArms("ReloadDone", int(kAnimationDone));
    PlayWeapon("ReloadDone");
    ClearReloadingBit();
  } else {
    PlayArms("ReloadAddBullet", int(kAnimationDone));
    PlayWeapon("ReloadAddBullet");
  }
  // The guard fails, so the machine stays in Reloading and waits for the end of the clip just
  // started.
  return false;
}

// ---- Actions and guards ----

void WeaponScript::Action_Setup(Context&, const IEvent&, const Transition&) {}

void WeaponScript::Action_IdleEnter(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  self.SetReady(1, 1);
  if (Player* player = self.GetPlayerOwner()) player->SendAvatarEvent(kAvatarEventIdle);
  self.StartFidgetTimer();
  self.OnMovementChange();
  // Comes last because kReload leads out of Idle, and Action_IdleExit has to find the fidget timer
  // already started in order to stop it. With an empty reserve the weapon stays in Idle, empty.
  if (!self.LevelIsEnding() && self.Clip() == 0 && self.Reserve() > 0) self.Post(kReload);
}

void WeaponScript::Action_IdleExit(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  self.StopFidgetTimer();
  // A playback rate set during Idle must not carry over into the clips of the next state.
  if (Player* player = self.GetPlayerOwner()) player->SetPlaybackMultiplier(1.0f);
}

bool WeaponScript::Guard_CheckForAutofire(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  // An empty clip with a reserve does not refuse by itself. From Idle it lets the machine enter
  // Firing, where Action_StartFire posts kStopFiring; that leads back to Idle, whose enter action
  // starts the reload.
  if (self.Clip() == 0) {
    // Repeated kFire events would repeat the click, so it sounds once and is armed again by
    // Action_OnStopFire.
    if (self.m_dryFireClickArmed) {
      if (CWeapon* gun = self.Gun()) self.m_pRig->PlayDryFireSound(*gun);
      self.m_dryFireClickArmed = 0;
    }
    if (self.Reserve() == 0) return false;
  }
  return self.CanAutoRefire();
}

bool WeaponScript::Guard_CheckNotFidgeting(Context& c, const IEvent&, const Transition&) {
  return Self(c).m_fidgeting == 0;
}

// Each mark serves a different check: m_triggerReleased the early shot in Action_IsOkToFire,
// m_dryFireClickArmed the empty click, m_mayRefire the refire test. It runs in the firing states
// too, so a release in the middle of the animation already counts for the next pull.
void WeaponScript::Action_OnStopFire(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (CWeapon* gun = self.Gun()) gun->m_triggerReleased = 1;
  self.m_dryFireClickArmed = 1;
  self.m_mayRefire = 1;
}

void WeaponScript::Action_OnMovementChange(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  self.SetReady(1, 1);
  self.OnMovementChange();
}

bool WeaponScript::Guard_CheckForIdle(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  const Player* player = self.GetPlayerOwner();
  if (player && player->GetTimeStill() >= self.m_fidgetDelay) {
    self.m_fidgetDelay = 0.0f;
    return true;
  }
  // The timer measures time since Idle was entered, not time spent still. With a delay of 10
  // seconds and a player who stopped 4 seconds ago, the guard refuses and asks again each second
  // until 10 seconds of standing still have passed.
  self.m_fidgetTimer.Reset(ESM::Timer::kFramesPerSecond, kFidgetTimer, &self);
  return false;
}

void WeaponScript::Action_FidgetEnter(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (self.HasArmAnim(kFidget)) {
    self.PlayArms("Fidget", int(kFidgetDone));
    // Set only along with an arms clip, whose end brings kFidgetDone. Without such a clip it stays
    // clear, and kStopFire can still lead back to Idle.
    self.m_fidgeting = 1;
  }
  if (self.HasWeaponAnim(kFidget)) self.PlayWeapon("Fidget", kWeaponFidgetEvent);
}

void WeaponScript::Action_FidgetExit(Context& c, const IEvent&, const Transition&) { Self(c).m_fidgeting = 0; }

void WeaponScript::Action_Reload(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  Player* player = self.GetPlayerOwner();
  self.SetReady(0, 1);
  if (player) player->OnWeaponStartReloading();
  self.m_reloadFinishing = 0;
  self.PlayWeapon("Reload");
  self.PlayArms("Reload", int(kAnimationDone));
  if (player) player->SendAvatarEvent(kAvatarEventReload);
  self.m_reAimAfterReload = 0;
  if (player) {
    // In toggle mode the same call that lowers the sights now will raise them later, so the fact
    // that they were up is noted for Action_FinishedReload. In hold mode the aim is simply
    // switched off and nothing is restored.
    if (self.AimToggleOn() && player->IsEnabled(kAimingFlag)) {
      player->AimWeapon(kAimToggle);
      self.m_reAimAfterReload = 1;
    } else {
      player->AimWeapon(kAimOff);
    }
  }
  // Drops a request left from an earlier reload, which would otherwise end this one after its
  // first round.
  self.m_reloadInterruptRequested = 0;
  if (self.m_pWeaponObject) self.m_pRig->StartReloading(*self.m_pWeaponObject);
}

bool WeaponScript::Guard_CheckForRepeatReload(Context& c, const IEvent&, const Transition&) {
  return Self(c).NextReloadStep();
}

// Just a note: NextReloadStep looks at it when the current clip ends. A weapon that reloads in a
// single clip ignores it.
void WeaponScript::Action_InterruptReload(Context& c, const IEvent&, const Transition&) {
  Self(c).m_reloadInterruptRequested = 1;
}

// As the exit action it runs for swaps, melee and revive too, so the player hears that the reload
// stopped even when it was cut short.
void WeaponScript::Action_FinishedReload(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  Player* player = self.GetPlayerOwner();
  if (!player) return;
  // The setting is read again because it may have changed during the reload; toggling in hold mode
  // would raise sights nobody asked for.
  if (self.m_reAimAfterReload && self.AimToggleOn()) player->AimWeapon(kAimToggle);
  player->OnWeaponStopReloading();
}

void WeaponScript::Action_StartFire(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (!self.CanAutoRefire()) return;
  CWeapon* gun = self.Gun();
  if (!gun || self.Clip() <= 0) {
    // Ends the state at once, since no fire animation will start and so none will report its end.
    self.Post(kStopFiring);
    return;
  }
  self.Kick();
  self.SetReady(0, 0);
  self.PlayFireAnimation(false);
  gun->SetEarlyRefire(false);
  // One release pays for one early shot; the mark must be set anew before Action_IsOkToFire
  // accepts another during the cooldown.
  gun->m_triggerReleased = 0;
  if (Player* player = self.GetPlayerOwner()) player->OnWeaponStartFiring();
}

void WeaponScript::Action_IsOkToFire(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  CWeapon* gun = self.Gun();
  if (!gun || self.Clip() <= 0 || !self.CanAutoRefire()) return;
  const bool windowOpen = gun->HasFlag(CWeapon::kFlagEarlyRefire) && gun->m_triggerReleased != 0;
  // With 0.2 seconds of cooldown left, a shot needs both the early refire flag and a release since
  // the last shot. At 0 neither matters, so an automatic weapon goes on firing with the trigger
  // held.
  if (gun->m_cooldown > 0.0f && !windowOpen) return;
  gun->SetEarlyRefire(false);
  gun->m_triggerReleased = 0;
  self.Kick();
  // One action serves both firing states and tells them apart by the state's name. Renaming the
  // string "AimFiring" in the state record without this one would make repeated aimed shots play
  // the unaimed clips.
  self.PlayFireAnimation(std::strcmp(self.GetStateName(), "AimFiring") == 0);
}

void WeaponScript::Action_Shoot(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  // The clip is tested again because this runs at the animation's cue, some time after the test
  // that allowed the animation.
  if (self.m_pWeaponObject && self.Clip() > 0)
    self.m_pRig->Shoot(*self.m_pWeaponObject, WEAPON_SHOOT_SINGLE, kShootCount);
}

// The exit action of both firing states, so a looping fire effect is ended on a swap, a new aim or
// a revive as well as at the end of the animation.
void WeaponScript::Action_EndFire(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (CWeapon* gun = self.Gun()) self.m_pRig->EndFiringLoop(*gun);
  if (Player* player = self.GetPlayerOwner()) player->OnWeaponStopFiring();
}

void WeaponScript::Action_RaiseWeapon(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  self.PlayWeapon("Idle");
  self.PlayArms("Raise", int(kAnimationDone));
  // Lets a raised weapon answer the first pull, even if it was lowered after a shot and missed the
  // release of the trigger.
  self.m_mayRefire = 1;
}

void WeaponScript::Action_LowerWeapon(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  self.SetReady(0, 0);
  // A swap may interrupt a reload; without this the gun would be put away still marked as
  // reloading.
  self.ClearReloadingBit();
  self.PlayWeapon("Idle");
  self.PlayArms("Lower", int(kAnimationDone));
}

void WeaponScript::Action_SendOutEvent(Context& c, const IEvent&, const Transition&) {
  Self(c).SendSwapEvent(kSwitchOut);
}
void WeaponScript::Action_SendInEvent(Context& c, const IEvent&, const Transition&) {
  Self(c).SendSwapEvent(kSwitchIn);
}

void WeaponScript::Action_StartAiming(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  self.SetReady(0, 0);
  if (CWeapon* gun = self.Gun()) self.m_pRig->EndFiringLoop(*gun);
  if (Player* player = self.GetPlayerOwner()) player->OnWeaponStartAiming();
  self.PlayWeapon("Idle");
  if (self.HasArmAnim(kSightIn)) {
    self.PlayArms("SightIn", int(kSightInDone));
  } else if (self.HasArmAnim(kAimIdle)) {
    // AimIdle is a held pose, not a transition, so the timer is started as well and moves the
    // machine on if the clip does not report its end first.
    self.PlayArms("AimIdle", int(kSightInDone));
    self.StartTransitionTimer();
  }
  if (self.HasWeaponAnim(kSightIn)) self.PlayWeapon("SightIn");
}

void WeaponScript::Action_OnAimIdle(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  const Player* player = self.GetPlayerOwner();
  // The player may have dropped the aim before this state was entered. Leaving here also keeps the
  // overlay below from being shown with the sights down.
  if (!player || !player->IsEnabled(kAimingFlag)) {
    self.Post(kStopAim);
    return;
  }
  self.PlayArms("AimIdle", -1);
  self.PlayWeapon(self.HasWeaponAnim(kAimIdle) ? "AimIdle" : "Idle");
  if (self.Clip() == 0 && self.Reserve() > 0) self.Post(kReload);
  PlayerWeaponObject* weapon = self.m_pWeaponObject;
  if (!weapon || !weapon->m_pAimOverlay) return;
  // An overlay takes the place of the models, so arms and weapon are both hidden; a weapon without
  // one keeps them in view.
  if (self.m_pArms) self.m_pArms->m_hidden = 1;
  weapon->m_overlayShown = true;
  weapon->m_hidden = true;
}

// The ready marks are not touched here, because Action_StartAiming has already cleared them and
// AimIdle leaves them so.
void WeaponScript::Action_StartAimFiring(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (!self.CanAutoRefire()) return;
  if (self.Clip() > 0) {
    self.Kick();
    self.PlayFireAnimation(true);
    if (Player* player = self.GetPlayerOwner()) player->OnWeaponStartFiring();
  } else if (self.Reserve() == 0) {
    self.Post(kStopFiring);
  }
}

void WeaponScript::Action_StopAiming(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (CWeapon* gun = self.Gun()) self.m_pRig->EndFiringLoop(*gun);
  self.PlayWeapon("Idle");
  if (Player* player = self.GetPlayerOwner()) player->OnWeaponStopAiming();
  if (self.HasArmAnim(kSightOut)) {
    self.PlayArms("SightOut", int(kSightOutDone));
  } else {
    // Stands in for a missing SightOut clip but still reports kSightOutDone; the timer runs beside
    // it, and whichever comes first leads to Idle.
    self.PlayArms("Idle", int(kSightOutDone));
    self.StartTransitionTimer();
  }
  if (self.HasWeaponAnim(kSightOut)) self.PlayWeapon("SightOut");
}

void WeaponScript::Action_MeleeAttack(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  self.SetReady(0, 0);
  const CWeapon* gun = self.Gun();
  if (gun && gun->GetProperties() && gun->GetProperties()->m_melee) {
    self.PlayWeapon("Idle");
    self.PlayArms("Melee", int(kMeleeDone));
    if (const Player* player = self.GetPlayerOwner()) self.m_pRig->MeleeRumble(player->GetPlayerIndex());
  } else if (self.m_pWeaponObject) {
    // No melee clip is played in this case, so the event its end would have brought is sent
    // through the weapon object instead.
    self.m_pWeaponObject->TriggerScriptEvent(int(kMeleeDone), nullptr);
  }
}

void WeaponScript::Action_ReviveOnEnter(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (self.m_pArms) self.m_pArms->m_hidden = 1;
  if (self.m_pWeaponObject) self.m_pWeaponObject->m_hidden = true;
  self.SetReady(0, 0);
  const Player* player = self.GetPlayerOwner();
  const char* pose = player ? FirstPersonShared::RevivePoseFor(player->GetStance()) : nullptr;
  if (pose && self.m_pArms)
    self.m_pRig->PlaySpineAnimation(*self.m_pArms, pose, kRevivePartition, int(kRevivePoseDone), kRevivePoseBlend);
}

// Undoes the hiding done on entry, so that the raise in SwappingIn, which follows, can be seen.
void WeaponScript::Action_ReviveOnExit(Context& c, const IEvent&, const Transition&) {
  WeaponScript& self = Self(c);
  if (self.m_pArms) self.m_pArms->m_hidden = 0;
  if (self.m_pWeaponObject) self.m_pWeaponObject->m_hidden = false;
  // Addressed to the player rather than posted to this machine, where SwappingIn takes
  // kAnimationDone as the end of the raise.
  if (Player* player = self.GetPlayerOwner()) player->TriggerScriptEvent(int(kAnimationDone), nullptr);
}

bool WeaponScriptManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<WeaponScript>(object, classKey, msg, data);
}

// The class record is local to this file, so a call to this function is what makes a linker take
// the file, and the record with it, out of a static library.
int WeaponScript_ReferenceClass() { return s_weaponScriptClass.m_crc == WeaponScript::kClassKey ? 1 : 0; }
