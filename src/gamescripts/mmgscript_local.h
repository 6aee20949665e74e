#pragma once
// The script of the mounted machine gun the player mans: mounting and leaving take one short
// transition each (the gun has no raise or lower animation), the gun and its ammunition belt
// play on their own partitions of the model, and the player looks down the iron sights for as
// long as he is on the gun. Bound and reached like the firearms' script.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "gamescripts/firstpersonrig_local.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class MMGScript : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x500f4f9a;  // "MMGScript"
  static constexpr float kTransitionFrames = 5.0f;
  static constexpr uint32_t kMountSound = 0x2678b091;
  // The field of view moves to the gun's aim view at this many degrees a second.
  static constexpr float kFovSpeed = 45.0f;
  // The camera shake of a shot: amplitude, frequency, duration (frames).
  static constexpr float kShakeAmplitude = 0.1f;
  static constexpr float kShakeFrequency = 32.0f;
  static constexpr float kShakeFrames = 30.0f;
  // The belt's animation reports an event no row listens for.
  static constexpr int kBeltEvent = 25;

  explicit MMGScript(BSObject* object);

  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) { m_hands.SetOwners(weapon, arms); }
  PlayerWeaponObject* GetWeaponObject() const { return m_hands.GetWeaponObject(); }
  PlayerArms* GetArms() const { return m_hands.GetArms(); }
  void SetRig(FirstPersonRig& rig) { m_hands.SetRig(rig); }
  Player* GetPlayerOwner() const { return m_hands.GetPlayerOwner(); }
  void SendSwapEvent(uint32_t id) const { m_hands.SendSwapEvent(id); }
  void PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId) const;
  const ESM::Timer& GetTransitionTimer() const { return m_transitionTimer; }

  static const State s_state_Inactive, s_state_Idle, s_state_Firing, s_state_SwappingIn, s_state_SwappingOut,
      s_state_Revive;

 private:
  using Context = LeanStateMachine::IContext;
  static MMGScript& Self(Context& c) { return static_cast<MMGScript&>(c); }

  void PlayFireAnimation() const;
  void StartTransitionTimer();

  static void Action_Setup(Context& c, const IEvent& e, const Transition& t);
  static void Action_IdleEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_IsOkToFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_Shoot(Context& c, const IEvent& e, const Transition& t);
  static void Action_EndFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_RaiseWeapon(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendInEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_LowerWeapon(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendOutEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnExit(Context& c, const IEvent& e, const Transition& t);

  static const Transition s_transitions_Inactive[], s_transitions_Idle[], s_transitions_Firing[],
      s_transitions_SwappingIn[], s_transitions_SwappingOut[], s_transitions_Revive[];

  FirstPersonHands m_hands;
  ESM::Timer m_transitionTimer;
  ESM::Timer m_fireTimer;
};

// Create callback of "MMGScript": message 0 makes and files the script, 1 deletes it. Always true.
bool MMGScriptManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int MMGScript_ReferenceClass();
