#pragma once
// The script of the hand grenade the player holds in first person: readying and throwing with a
// strength that grows while fire is held, cooking (lighting the fuse in the hand), the grenade
// going off in the hand when cooked too long, taking the next grenade out, and asking for
// another weapon when none is left. It is bound and reached like the firearms' script.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class CWeapon;
class FirstPersonRig;
class IParticleSystem;
class Player;
class PlayerArms;
class PlayerWeaponObject;

namespace GrenadeScriptEvent {
inline constexpr uint32_t kThrowTimer = 40;
inline constexpr uint32_t kGetGrenadeTimer = 41;
inline constexpr uint32_t kCookTimer = 42;
inline constexpr uint32_t kHideCue = 63;
inline constexpr uint32_t kFuseEffectCue = 64;
inline constexpr uint32_t kExplodedInHand = 0xdeaddead;
inline constexpr uint32_t kActivate = 0x4f1066fb;
}  // namespace GrenadeScriptEvent

class GrenadeScript : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x858ebbe8;  // "GrenadeScript"
  static constexpr uint32_t kPrimed = 0x6a2ac0a2;    // the "Primed" control
  static constexpr uint32_t kIdleRunWalkBlend = 0x7a3a16fa;
  // The grenade with a burning fuse, its fuse effect and where the effect hangs.
  static constexpr uint32_t kFuseGrenadeDefinition = 0xa3235214;
  static constexpr uint32_t kFuseEffect = 0x57399bd1;
  static constexpr uint32_t kFuseAttachPoint = 0xcbaad7cd;
  // Cooking in single player needs this option bit of the profile.
  static constexpr uint16_t kCookingOption = 0x1000;
  static constexpr float kGetGrenadeSeconds = 0.5f;
  // The grenade gone off in the hand detonates at the next update.
  static constexpr float kInHandDetonationFrames = 0.1f;
  // Any of these player flags means moving.
  static constexpr unsigned long kMovingFlags = 0x00010000 | 0x00008000 | 0x00004000;

  explicit GrenadeScript(BSObject* object);

  // Stores both and takes the fuse time of the weapon's thrown-bullet definition (0 without one).
  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms);
  PlayerWeaponObject* GetWeaponObject() const { return m_pWeaponObject; }
  PlayerArms* GetArms() const { return m_pArms; }
  void SetRig(FirstPersonRig& rig) { m_pRig = &rig; }

  Player* GetPlayerOwner() const;
  bool HasWeaponAnim(uint32_t nameCrc) const;
  bool HasArmAnim(uint32_t nameCrc) const;
  void PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId);
  void PlayWeaponIdle(int eventId, float blend);
  void PlayArmIdle();
  void PlayFireAnimation(bool soft);
  void SendSwapEvent(uint32_t id);
  void CalculateThrowStrength();
  void StartThrowTimer();
  void CookGrenade();
  void StartCookTimer();
  // The fuse a throw gives the grenade: what is left of a cooked one (cooking ends), else the
  // whole fuse.
  float CalculateDetonationTime();
  void StartGetGrenadeTimer();
  // The next grenade into the hand (true), or a weapon switch when none is left (false).
  bool ReloadWeapon();
  void ShowParticleEffect(bool on);
  void OnMovementChange();

  bool IsCooking() const { return m_cooking != 0; }
  bool IsThrowTimerRunning() const { return m_throwTimerRunning != 0; }
  float GetThrowStrength() const { return m_throwStrength; }
  float GetFuseTime() const { return m_fuseTime; }
  const ESM::Timer& GetThrowTimer() const { return m_throwTimer; }
  const ESM::Timer& GetCookTimer() const { return m_cookTimer; }
  const ESM::Timer& GetGetGrenadeTimer() const { return m_getGrenadeTimer; }
  // The one fuse effect of the program; null when none burns. It forgets a system that the level
  // destroyed on its own (restart, shutdown).
  static IParticleSystem* GetFuseEffect();

  static const State s_state_Inactive, s_state_Idle, s_state_Primed, s_state_Reloading, s_state_DemoCharge,
      s_state_Cooking, s_state_Throwing, s_state_SwappingIn, s_state_SwappingOut, s_state_Revive,
      s_state_MeleeAttacking, s_state_GetGrenade;

 private:
  using Context = LeanStateMachine::IContext;
  static GrenadeScript& Self(Context& c) { return static_cast<GrenadeScript&>(c); }

  CWeapon* Gun() const;
  int16_t Clip() const;
  int16_t Reserve() const;
  void Post(uint32_t id);
  void PlayWeapon(const char* name, int eventId, float blend);
  void PlayArms(const char* name, int eventId, float blend);
  void SetSwitchable(int switchable);
  bool PlayerIsMoving() const;
  static bool CookingEnabled();
  // The cooked grenade goes off where the player stands.
  void ExplodeAtPlayer();

  static void Action_IdleEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnMovementChange(Context& c, const IEvent& e, const Transition& t);
  static void Action_IdleExit(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_HasAmmo(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CanCook(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReadyThrow(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnCook(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartCookTimer(Context& c, const IEvent& e, const Transition& t);
  static void Action_CreateParticles(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartThrowing(Context& c, const IEvent& e, const Transition& t);
  static void Action_ThrowGrenade(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnGetGrenade(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_IsPlayerLiving(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_CheckCookingInHand(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoReloadAnim(Context& c, const IEvent& e, const Transition& t);
  static void Action_ExplodeInHand(Context& c, const IEvent& e, const Transition& t);
  static void Action_HideGrenade(Context& c, const IEvent& e, const Transition& t);
  static void Action_LowerGrenade(Context& c, const IEvent& e, const Transition& t);
  static void Action_RaiseGrenade(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendOutEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendInEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_MeleeAttack(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnExit(Context& c, const IEvent& e, const Transition& t);

  static const Transition s_transitions_Inactive[], s_transitions_Idle[], s_transitions_Primed[],
      s_transitions_Reloading[], s_transitions_DemoCharge[], s_transitions_Cooking[], s_transitions_Throwing[],
      s_transitions_SwappingIn[], s_transitions_SwappingOut[], s_transitions_Revive[], s_transitions_MeleeAttacking[],
      s_transitions_GetGrenade[];

  PlayerWeaponObject* m_pWeaponObject = nullptr;
  PlayerArms* m_pArms = nullptr;
  FirstPersonRig* m_pRig;
  int32_t m_throwTimerRunning = 0;
  float m_throwStrength = 0.0f;
  ESM::Timer m_throwTimer;
  int32_t m_cooking = 0;
  float m_fuseTime = 0.0f;  // frames
  ESM::Timer m_cookTimer;
  ESM::Timer m_getGrenadeTimer;
};

// Create callback of "GrenadeScript": message 0 makes and files the script, 1 deletes it.
// Always true.
bool GrenadeScriptLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int GrenadeScript_ReferenceClass();
