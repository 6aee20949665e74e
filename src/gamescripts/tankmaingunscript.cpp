/*
 * Drives a first-person gun as an event-fed state machine: table rows pick the next state, and the
 * enter, exit and row actions work on the shared FirstPersonHands. A swap in goes from Inactive
 * through SwappingIn to Idle, a swap out through SwappingOut back to Inactive, each waiting for
 * one timer event. Idle leads to Firing, where a shoot cue fires the gun and the end of the
 * animation returns it to Idle.
 */
#include "gamescripts/tankmaingunscript_local.h"

#include <cstring>

#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/weaponscript.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "statemachine/event.h"
#include "weapons/weapon.h"

namespace {

const BSObjectClassInfo s_tankMainGunScriptClass(TankMainGunScript::kClassKey, TankMainGunScriptManager,
                                                 BSObject::TYPE_STATE_MACHINES);

using namespace WeaponScriptEvent;
using T = TankMainGunScript;

constexpr int kSpinePartition = 2;
constexpr float kSpineBlend = 0.15f;
constexpr int kShootCount = 127;

}  // namespace

// Each row holds event id, guard, target state and action, and the row with id 0 closes the table.
// kActivate and kStart go straight to Idle, so they skip SwappingIn and Action_SendInEvent.
const TankMainGunScript::Transition TankMainGunScript::s_transitions_Inactive[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Idle, T::Action_Setup, nullptr},
    {kStart, nullptr, &s_state_Idle, T::Action_Setup, nullptr},
    {kSwitchIn, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const TankMainGunScript::Transition TankMainGunScript::s_transitions_Idle[] = {
    {kFire, nullptr, &s_state_Firing, nullptr, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Pressing fire and shooting are separate events: kFire starts or repeats the animation, and the
// shot waits for kShootCue, which only this state answers.
const TankMainGunScript::Transition TankMainGunScript::s_transitions_Firing[] = {
    {kAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kFire, nullptr, &s_state_Firing, T::Action_IsOkToFire, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kShootCue, nullptr, &s_state_Firing, T::Action_Shoot, nullptr},
    {kTransitionTimer, nullptr, &s_state_Idle, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Only the timer has a row, so a kFire or kSwitchOut that arrives during the swap finds no match
// here.
const TankMainGunScript::Transition TankMainGunScript::s_transitions_SwappingIn[] = {
    {kTransitionTimer, nullptr, &s_state_Idle, T::Action_SendInEvent, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const TankMainGunScript::Transition TankMainGunScript::s_transitions_SwappingOut[] = {
    {kTransitionTimer, nullptr, &s_state_Inactive, T::Action_SendOutEvent, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const TankMainGunScript::State TankMainGunScript::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                                      nullptr,    nullptr, nullptr};
const TankMainGunScript::State TankMainGunScript::s_state_Idle = {
    "Idle", nullptr, s_transitions_Idle, T::Action_IdleEnter, nullptr, nullptr};
const TankMainGunScript::State TankMainGunScript::s_state_Firing = {
    "Firing", nullptr, s_transitions_Firing, T::Action_StartFire, T::Action_EndFire, nullptr};
const TankMainGunScript::State TankMainGunScript::s_state_SwappingIn = {
    "SwappingIn", nullptr, s_transitions_SwappingIn, T::Action_RaiseWeapon, nullptr, nullptr};
const TankMainGunScript::State TankMainGunScript::s_state_SwappingOut = {
    "SwappingOut", nullptr, s_transitions_SwappingOut, T::Action_LowerWeapon, nullptr, nullptr};

TankMainGunScript::TankMainGunScript(BSObject* object) : m_pBSObject(object) {
  m_machine.SetContext(*this);
  m_machine.SetState(&s_state_Inactive);
  EventReceivers::Add(*this);
}

TankMainGunScript::~TankMainGunScript() { EventReceivers::Remove(*this); }

// Both swap directions share this timer and event id; the state in which the event arrives decides
// whether the swap ends in Idle or Inactive.
void TankMainGunScript::StartTransitionTimer() { m_transitionTimer.Reset(kTransitionFrames, kTransitionTimer, this); }

void TankMainGunScript::PlayFireAnimation() const {
  m_hands.PlayWeapon("Fire");
  // Only the arms call carries kAnimationDone, so one playback asks for one end event, the one
  // that takes Firing back to Idle.
  m_hands.PlayArms("Fire", int(kAnimationDone));
}

void TankMainGunScript::Action_Setup(Context&, const IEvent&, const Transition&) {}

// Gives back the switchable and ready marks that firing and swapping set to 0, whichever state led
// here. The idle arms clip passes kAnimationDone too, but Idle has no row for it.
void TankMainGunScript::Action_IdleEnter(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  hands.SetSwitchable(1);
  hands.SetReady(1);
  hands.PlayWeapon("Idle");
  hands.PlayArms("Idle", int(kAnimationDone));
  hands.PlaySpine("Spine_Idle_Standing", kSpinePartition, -1, kSpineBlend);
}

void TankMainGunScript::Action_StartFire(Context& c, const IEvent&, const Transition&) {
  TankMainGunScript& self = Self(c);
  self.m_hands.SetSwitchable(0);
  self.m_hands.SetReady(0);
  self.PlayFireAnimation();
  self.m_hands.Kick();
}

// Nothing to undo on leaving: Idle sets both marks to 1 again on entry, and SwappingOut wants
// switchable to stay 0.
void TankMainGunScript::Action_EndFire(Context&, const IEvent&, const Transition&) {}

// The kick lands on every held frame; the gun fires again only once its refire delay is over.
void TankMainGunScript::Action_IsOkToFire(Context& c, const IEvent&, const Transition&) {
  TankMainGunScript& self = Self(c);
  self.m_hands.Kick();
  const CWeapon* gun = self.m_hands.Gun();
  // With a cooldown of 0.4 a held frame only kicks; at 0 or below the fire animation starts again.
  // Without a gun the kick is all that happens.
  if (gun && gun->m_cooldown <= 0.0f && std::strcmp(self.GetStateName(), "Firing") == 0) self.PlayFireAnimation();
}

void TankMainGunScript::Action_Shoot(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  // With an empty clip or no weapon object the cue passes without a shot, though the animation has
  // already started.
  if (PlayerWeaponObject* weapon = hands.GetWeaponObject(); weapon && hands.Clip() > 0)
    hands.Rig().Shoot(*weapon, WEAPON_SHOOT_SINGLE, kShootCount);
}

void TankMainGunScript::Action_RaiseWeapon(Context& c, const IEvent&, const Transition&) {
  TankMainGunScript& self = Self(c);
  self.m_hands.SetSwitchable(0);
  self.StartTransitionTimer();
}

void TankMainGunScript::Action_LowerWeapon(Context& c, const IEvent&, const Transition&) {
  TankMainGunScript& self = Self(c);
  self.m_hands.SetSwitchable(0);
  self.StartTransitionTimer();
}

// The aiming flag enabled here is disabled again in Action_SendOutEvent, so a change to one needs
// the same change in the other.
void TankMainGunScript::Action_SendInEvent(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  hands.SendSwapEvent(kSwitchIn);
  if (PlayerArms* arms = hands.GetArms()) arms->m_hidden = 1;
  if (Player* player = hands.GetPlayerOwner()) player->Enable(WeaponScript::kAimingFlag);
}

void TankMainGunScript::Action_SendOutEvent(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  hands.SendSwapEvent(kSwitchOut);
  if (Player* player = hands.GetPlayerOwner()) player->Disable(WeaponScript::kAimingFlag);
}

bool TankMainGunScriptManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<TankMainGunScript>(object, classKey, msg, data);
}

int TankMainGunScript_ReferenceClass() {
  return s_tankMainGunScriptClass.m_crc == TankMainGunScript::kClassKey ? 1 : 0;
}
