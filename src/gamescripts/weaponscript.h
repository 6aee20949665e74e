#pragma once
// The script of every gun the player carries in first person: between the player's state
// machine, which turns pad actions into numbered script events, and the weapon's models. It
// decides what may happen now, plays the weapon and arms animations, and makes the weapon
// object shoot, reload, aim and lower; the animations report back with further events. Its
// neighbours are bound by the weapon object (SetOwners) and talk to it only through the weapon
// object's TriggerScriptEvent; the script talks to itself by handing itself an event at once.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class CWeapon;
class FirstPersonRig;
class Player;
class PlayerArms;
class PlayerWeaponObject;

// The event numbers every first-person script hears.
namespace WeaponScriptEvent {
inline constexpr uint32_t kStart = 2;
inline constexpr uint32_t kFire = 4;
inline constexpr uint32_t kReload = 5;
inline constexpr uint32_t kMelee = 7;
inline constexpr uint32_t kAim = 8;
inline constexpr uint32_t kStopAim = 9;
inline constexpr uint32_t kSwitchOut = 13;
inline constexpr uint32_t kSwitchIn = 14;
inline constexpr uint32_t kMovementChange = 15;
inline constexpr uint32_t kAnimationDone = 24;
inline constexpr uint32_t kTransitionTimer = 40;
inline constexpr uint32_t kShootCue = 49;
inline constexpr uint32_t kStopFire = 65;
inline constexpr uint32_t kFidgetTimer = 0x34b56ab9;
inline constexpr uint32_t kFidgetDone = 0xd0baa075;
inline constexpr uint32_t kFireAnimationDone = 0x82bfd741;
inline constexpr uint32_t kStopFiring = 0xa90556c8;
inline constexpr uint32_t kSightInDone = 0x80811888;
inline constexpr uint32_t kSightOutDone = 0xdc217386;
inline constexpr uint32_t kMeleeDone = 0x37df4a8d;
inline constexpr uint32_t kLowerForDemoCharge = 0x0b961928;
inline constexpr uint32_t kRaiseAfterDemoCharge = 0x428603f5;
inline constexpr uint32_t kHideWeapon = 0xcc55d6ad;
inline constexpr uint32_t kShowWeapon = 0xa94b2940;
inline constexpr uint32_t kRevive = 0xfc97c7c7;
inline constexpr uint32_t kRevivePoseDone = 0xdc1bde1d;
inline constexpr uint32_t kActivate = 0x705598e1;
}  // namespace WeaponScriptEvent

// What the first-person scripts share beside their tables: the revive pose of the stance.
namespace FirstPersonShared {
// "Spine_ReviveToStand", "Spine_ReviveToCrouch" or "Spine_ReviveToProne" for stance 2, 1, 0;
// null for any other stance.
const char* RevivePoseFor(int stance);
}  // namespace FirstPersonShared

class WeaponScript : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0xa49e450d;  // "WeaponScript"
  // Animation controls asked after (CRC-32 of the names).
  static constexpr uint32_t kFidget = 0x4adfcad8;
  static constexpr uint32_t kFireLast = 0x486b9040;
  static constexpr uint32_t kReloadAddBullet = 0x90a78f3d;
  static constexpr uint32_t kAimFire = 0xe8e13530;
  static constexpr uint32_t kSightIn = 0xad637ee8;
  static constexpr uint32_t kAimIdle = 0x6c1b89ea;
  static constexpr uint32_t kSightOut = 0x86ade4b4;
  static constexpr uint32_t kIdleRunWalkBlend = 0x7a3a16fa;
  static constexpr float kFidgetMinSeconds = 30.0f;
  static constexpr float kFidgetMaxSeconds = 60.0f;
  static constexpr float kTransitionFrames = 20.0f;
  static constexpr unsigned long kAimingFlag = 0x02000000;

  // Starts Inactive with may-refire and the dry-fire click armed, filed with the receivers.
  explicit WeaponScript(BSObject* object);

  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms);
  PlayerWeaponObject* GetWeaponObject() const { return m_pWeaponObject; }
  PlayerArms* GetArms() const { return m_pArms; }
  // Another rig for the script's animations and weapon calls (a test's recorder).
  void SetRig(FirstPersonRig& rig) { m_pRig = &rig; }

  // The weapon object's owner as a player; null without one.
  Player* GetPlayerOwner() const;
  bool HasWeaponAnim(uint32_t nameCrc) const;
  bool HasArmAnim(uint32_t nameCrc) const;
  bool CanAutoRefire() const;
  void StartFidgetTimer();
  void StopFidgetTimer() { m_fidgetTimer.Cancel(); }
  void StartTransitionTimer();
  void SendSwapEvent(uint32_t id);
  void OnMovementChange();
  void PlayFireAnimation(bool aimed);

  float GetFidgetDelay() const { return m_fidgetDelay; }
  const ESM::Timer& GetFidgetTimer() const { return m_fidgetTimer; }
  const ESM::Timer& GetTransitionTimer() const { return m_transitionTimer; }
  bool IsFidgeting() const { return m_fidgeting != 0; }
  bool MayRefire() const { return m_mayRefire != 0; }
  bool IsDryFireClickArmed() const { return m_dryFireClickArmed != 0; }
  bool IsReloadFinishing() const { return m_reloadFinishing != 0; }
  bool IsReloadInterruptRequested() const { return m_reloadInterruptRequested != 0; }
  bool WillReAimAfterReload() const { return m_reAimAfterReload != 0; }

  static const State s_state_Inactive, s_state_Idle, s_state_Fidget, s_state_Reloading, s_state_Firing,
      s_state_SwappingIn, s_state_SwappingOut, s_state_Hidden, s_state_AimIn, s_state_AimIdle, s_state_AimFiring,
      s_state_AimOut, s_state_MeleeAttacking, s_state_Revive;

 private:
  using Context = LeanStateMachine::IContext;
  static WeaponScript& Self(Context& c) { return static_cast<WeaponScript&>(c); }

  CWeapon* Gun() const;
  int16_t Clip() const;
  int16_t Reserve() const;
  bool LevelIsEnding() const;
  void Post(uint32_t id);
  void PlayWeapon(const char* name, int eventId = -1, float blend = 0.0f);
  void PlayArms(const char* name, int eventId, float blend = 0.0f, int partition = 0);
  void SetReady(int ready, int switchable);
  void Kick();
  bool AimToggleOn() const;
  void ClearReloadingBit();
  // The bullet-by-bullet reload's next animation; true when the reload may end.
  bool NextReloadStep();

  static void Action_Setup(Context& c, const IEvent& e, const Transition& t);
  static void Action_IdleEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_IdleExit(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CheckForAutofire(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CheckNotFidgeting(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnStopFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnMovementChange(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CheckForIdle(Context& c, const IEvent& e, const Transition& t);
  static void Action_FidgetEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_FidgetExit(Context& c, const IEvent& e, const Transition& t);
  static void Action_Reload(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CheckForRepeatReload(Context& c, const IEvent& e, const Transition& t);
  static void Action_InterruptReload(Context& c, const IEvent& e, const Transition& t);
  static void Action_FinishedReload(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_IsOkToFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_Shoot(Context& c, const IEvent& e, const Transition& t);
  static void Action_EndFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_RaiseWeapon(Context& c, const IEvent& e, const Transition& t);
  static void Action_LowerWeapon(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendOutEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendInEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartAiming(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnAimIdle(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartAimFiring(Context& c, const IEvent& e, const Transition& t);
  static void Action_StopAiming(Context& c, const IEvent& e, const Transition& t);
  static void Action_MeleeAttack(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnExit(Context& c, const IEvent& e, const Transition& t);

  static const Transition s_transitions_Inactive[], s_transitions_Idle[], s_transitions_Fidget[],
      s_transitions_Reloading[], s_transitions_Firing[], s_transitions_SwappingIn[], s_transitions_SwappingOut[],
      s_transitions_Hidden[], s_transitions_AimIn[], s_transitions_AimIdle[], s_transitions_AimFiring[],
      s_transitions_AimOut[], s_transitions_MeleeAttacking[], s_transitions_Revive[];

  PlayerWeaponObject* m_pWeaponObject = nullptr;
  PlayerArms* m_pArms = nullptr;
  FirstPersonRig* m_pRig;
  ESM::Timer m_transitionTimer;
  ESM::Timer m_fidgetTimer;
  float m_fidgetDelay = 0.0f;  // seconds
  int32_t m_reloadFinishing = 0;
  int32_t m_mayRefire = 1;
  int32_t m_reloadInterruptRequested = 0;
  int32_t m_fidgeting = 0;
  int32_t m_dryFireClickArmed = 1;
  int32_t m_reAimAfterReload = 0;
};

// Create callback of "WeaponScript": message 0 makes and files the script, 1 deletes it. Always
// true; the script reads no properties.
bool WeaponScriptManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int WeaponScript_ReferenceClass();
