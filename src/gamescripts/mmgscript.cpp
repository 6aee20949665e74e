/*
 * Runs a mounted machine gun as a state machine whose rows and enter actions drive the player's
 * hands, the gun and its belt through m_hands. A switch-in passes through SwappingIn, where a
 * short timer stands in for an animation, and ends in Idle, the aimed rest state. Fire leads to
 * Firing, where the shoot cue spends the shot and the end of the arms' animation or the release
 * returns to Idle. A switch-out mirrors the way in and ends in Inactive. Revive can interrupt
 * every state but Inactive, and leads back through SwappingIn.
 */
#include "gamescripts/mmgscript_local.h"

#include "display/camera.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/weaponscript.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "sound/soundaliasevent.h"
#include "statemachine/event.h"
#include "weapons/weapon.h"

namespace {

const BSObjectClassInfo s_mmgScriptClass(MMGScript::kClassKey, MMGScriptManager, BSObject::TYPE_STATE_MACHINES);

using namespace WeaponScriptEvent;
using M = MMGScript;

constexpr int kGun = PlayerWeaponObject::PARTITION_MMG;
constexpr int kBelt = PlayerWeaponObject::PARTITION_MMG_BELT;
constexpr int kSpinePartition = 2;
constexpr float kSpineBlend = 0.15f;
constexpr int kShootCount = 127;

}  // namespace

// Activate and start go straight to Idle, so they skip the mount sound, the timer and the swap-in
// event; only kSwitchIn takes the full way in. The row with event 0 ends each table: a state holds
// just a pointer to its rows and no count, so that row must stay last.
const MMGScript::Transition MMGScript::s_transitions_Inactive[] = {
    {ScriptEvent::kActivate, nullptr, &s_state_Idle, M::Action_Setup, nullptr},
    {kStart, nullptr, &s_state_Idle, M::Action_Setup, nullptr},
    {kSwitchIn, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MMGScript::Transition MMGScript::s_transitions_Idle[] = {
    {kFire, nullptr, &s_state_Firing, nullptr, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MMGScript::Transition MMGScript::s_transitions_Firing[] = {
    {kFire, nullptr, &s_state_Firing, M::Action_IsOkToFire, nullptr},
    {kStopFire, nullptr, &s_state_Idle, M::Action_EndFire, nullptr},
    {kAnimationDone, nullptr, &s_state_Idle, nullptr, nullptr},
    {kSwitchOut, nullptr, &s_state_SwappingOut, nullptr, nullptr},
    {kShootCue, nullptr, &s_state_Firing, M::Action_Shoot, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// There is no row for kFire or kSwitchOut, so mounting runs to its timer unless a revive cuts in.
const MMGScript::Transition MMGScript::s_transitions_SwappingIn[] = {
    {kTransitionTimer, nullptr, &s_state_Idle, M::Action_SendInEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MMGScript::Transition MMGScript::s_transitions_SwappingOut[] = {
    {kTransitionTimer, nullptr, &s_state_Inactive, M::Action_SendOutEvent, nullptr},
    {kRevive, nullptr, &s_state_Revive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// A swap's timer may still be running when Revive is entered. No row here takes its event, and
// SwappingIn resets the timer on entry.
const MMGScript::Transition MMGScript::s_transitions_Revive[] = {
    {kAnimationDone, nullptr, &s_state_SwappingIn, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const MMGScript::State MMGScript::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                      nullptr,    nullptr, nullptr};
const MMGScript::State MMGScript::s_state_Idle = {"Idle",  nullptr, s_transitions_Idle, M::Action_IdleEnter,
                                                  nullptr, nullptr};
const MMGScript::State MMGScript::s_state_Firing = {"Firing", nullptr, s_transitions_Firing, M::Action_StartFire,
                                                    nullptr,  nullptr};
const MMGScript::State MMGScript::s_state_SwappingIn = {"SwappingIn",          nullptr, s_transitions_SwappingIn,
                                                        M::Action_RaiseWeapon, nullptr, nullptr};
const MMGScript::State MMGScript::s_state_SwappingOut = {"SwappingOut",         nullptr, s_transitions_SwappingOut,
                                                         M::Action_LowerWeapon, nullptr, nullptr};
const MMGScript::State MMGScript::s_state_Revive = {
    "Revive", nullptr, s_transitions_Revive, M::Action_ReviveOnEnter, M::Action_ReviveOnExit, nullptr};

MMGScript::MMGScript(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {}

// The arms alone carry the event id, so an event is reported once for the pair. PlayArms takes the
// event before the partition, the reverse of this method's parameters.
void MMGScript::PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId) const {
  m_hands.PlayWeapon(weaponName);
  m_hands.PlayArms(armsName, eventId, partition);
}

void MMGScript::StartTransitionTimer() { m_transitionTimer.Reset(kTransitionFrames, kTransitionTimer, this); }

// The arms' blend reports kAnimationDone, the event that takes Firing back to Idle. Without it a
// held trigger with no further shot would leave the script in Firing.
void MMGScript::PlayFireAnimation() const {
  m_hands.PlayWeaponOnPartition("Fire", kGun);
  m_hands.PlayArms("FireBlend", int(kAnimationDone));
}

void MMGScript::Action_Setup(Context&, const IEvent&, const Transition&) {}

void MMGScript::Action_IdleEnter(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  hands.SetSwitchable(1);
  hands.SetReady(1);
  // Gun and belt are set to idle separately because firing plays them separately; this also ends
  // the belt's movement.
  hands.PlayWeaponOnPartition("Idle", kGun);
  hands.PlayArms("Aim", int(kAnimationDone));
  hands.PlayWeaponOnPartition("Idle", kBelt);
  hands.PlaySpine("Spine_MMG", kSpinePartition, -1, kSpineBlend);
  hands.StopFiring();
  PlayerWeaponObject* weapon = hands.GetWeaponObject();
  if (weapon) weapon->SetIronSights(true);
  // The view changes at a fixed rate, not in a fixed time: at 45 degrees a second a difference of
  // 15 degrees takes a third of a second.
  if (Player* player = hands.GetPlayerOwner(); player && weapon) player->TransitionFOV(weapon->GetAimFOV(), kFovSpeed);
}

// An empty clip plays nothing: the gun waits in Firing for the trigger to be let go.
void MMGScript::Action_StartFire(Context& c, const IEvent&, const Transition&) {
  MMGScript& self = Self(c);
  const FirstPersonHands& hands = self.m_hands;
  CWeapon* gun = hands.Gun();
  if (!gun || hands.Clip() <= 0) return;
  // Set only after the ammunition check, so an empty gun stays ready and switchable as Idle left
  // it.
  hands.SetReady(0);
  hands.SetSwitchable(0);
  self.PlayFireAnimation();
  gun->SetEarlyRefire(false);
  gun->m_triggerReleased = 0;
  if (Player* player = hands.GetPlayerOwner()) player->OnWeaponStartFiring();
  // The belt gets an event id of its own. With kAnimationDone its end would take Firing to Idle,
  // whatever the arms were doing.
  hands.PlayWeaponOnPartition("BeltMovement", kBelt, kBeltEvent);
}

// An empty gun plays nothing: it waits in Firing for the release, as it did on entry.
void MMGScript::Action_IsOkToFire(Context& c, const IEvent&, const Transition&) {
  MMGScript& self = Self(c);
  CWeapon* gun = self.m_hands.Gun();
  if (!gun || self.m_hands.Clip() <= 0) return;
  // A shot is let through during the cooldown only if the early-refire flag is set and the trigger
  // was released. With 0.2 left on the cooldown, flag set and released 1 fires, while released 0
  // returns; at 0 left neither matters. Both marks are cleared below, so one release opens the
  // window for one shot.
  const bool windowOpen = gun->HasFlag(CWeapon::kFlagEarlyRefire) && gun->m_triggerReleased != 0;
  if (gun->m_cooldown > 0.0f && !windowOpen) return;
  gun->SetEarlyRefire(false);
  gun->m_triggerReleased = 0;
  self.PlayFireAnimation();
}

void MMGScript::Action_Shoot(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  PlayerWeaponObject* weapon = hands.GetWeaponObject();
  // Checked again here because the cue arrives after the fire animation was started, and the clip
  // may have changed in between.
  if (!weapon || hands.Clip() <= 0) return;
  hands.Rig().Shoot(*weapon, WEAPON_SHOOT_SINGLE, kShootCount);
  Player* player = hands.GetPlayerOwner();
  // Without a player or camera only the shake is dropped; the shot is already made and the kick
  // still follows.
  if (CCamera* camera = player ? player->GetCamera() : nullptr) {
    const CCameraShaker::CameraShakeInitalizer shake = {kShakeAmplitude, kShakeFrequency, kShakeFrames};
    camera->StartCameraShake(shake, nullptr);
  }
  hands.Kick();
}

void MMGScript::Action_EndFire(Context& c, const IEvent&, const Transition&) {
  // Records the release that Action_IsOkToFire looks at. Leaving Firing by kAnimationDone or a
  // swap does not set it.
  if (CWeapon* gun = Self(c).m_hands.Gun()) gun->m_triggerReleased = 1;
}

void MMGScript::Action_RaiseWeapon(Context& c, const IEvent&, const Transition&) {
  MMGScript& self = Self(c);
  const FirstPersonHands& hands = self.m_hands;
  hands.SetSwitchable(0);
  hands.PlayWeapon("Idle");
  hands.PlayWeaponOnPartition("Idle", kBelt);
  if (PlayerWeaponObject* weapon = hands.GetWeaponObject()) {
    // The emitter is a local handed over by pointer, so it has to outlive SendEvent.
    SceneNodeSoundEmitter emitter(weapon->GetOwner());
    SoundAliasEvent sound(kMountSound, 1.0f, &emitter);
    sound.SendEvent();
  }
  // Started even without a weapon object, since this timer's event is the normal way out of
  // SwappingIn.
  self.StartTransitionTimer();
}

void MMGScript::Action_SendInEvent(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  hands.SendSwapEvent(kSwitchIn);
  if (Player* player = hands.GetPlayerOwner()) player->Enable(WeaponScript::kAimingFlag);
}

void MMGScript::Action_LowerWeapon(Context& c, const IEvent&, const Transition&) {
  MMGScript& self = Self(c);
  const FirstPersonHands& hands = self.m_hands;
  hands.SetSwitchable(0);
  hands.StopFiring();
  // Hiding the weapon takes the place of a lowering animation; the timer then gives the swap its
  // length.
  if (PlayerWeaponObject* weapon = hands.GetWeaponObject()) weapon->m_hidden = true;
  self.StartTransitionTimer();
}

void MMGScript::Action_SendOutEvent(Context& c, const IEvent&, const Transition&) {
  const FirstPersonHands& hands = Self(c).m_hands;
  // The swap event goes out with or without a player; only the aim and movement steps need one.
  hands.SendSwapEvent(kSwitchOut);
  if (Player* player = hands.GetPlayerOwner()) {
    player->AimWeapon(0);
    player->TriggerScriptEvent(int(kMovementChange), nullptr);
  }
}

void MMGScript::Action_ReviveOnEnter(Context& c, const IEvent&, const Transition&) {
  // The pose is given the same event id that the Revive table waits for, so its end starts the
  // mounting again.
  Self(c).m_hands.StartRevivePose(kAnimationDone);
}
void MMGScript::Action_ReviveOnExit(Context& c, const IEvent&, const Transition&) { Self(c).m_hands.EndRevivePose(); }

bool MMGScriptManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<MMGScript>(object, classKey, msg, data);
}

// Reading the record makes this function depend on it, so a program that calls the function also
// links the static object that registers the class.
int MMGScript_ReferenceClass() { return s_mmgScriptClass.m_crc == MMGScript::kClassKey ? 1 : 0; }
