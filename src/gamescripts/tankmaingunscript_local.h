#pragma once
// The script of the main gun of a tank the player commands: one-frame swaps without animations,
// the arms hidden while the gun is up, and the recoil kick on every frame the fire control is
// held, whether a shell leaves or not. Only the tank gun's own definition gets it. It is its own
// event receiver and machine context.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "gamescripts/firstpersonrig_local.h"
#include "statemachine/esmtimer.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"

class TankMainGunScript : public IEventReceiver, public LeanStateMachine::IContext {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x89b5775e;  // "TankMainGunScript"
  static constexpr float kTransitionFrames = 1.0f;

  // Starts Inactive, filed with the receivers.
  explicit TankMainGunScript(BSObject* object);
  ~TankMainGunScript() override;
  TankMainGunScript(const TankMainGunScript&) = delete;
  TankMainGunScript& operator=(const TankMainGunScript&) = delete;

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }

  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) { m_hands.SetOwners(weapon, arms); }
  PlayerWeaponObject* GetWeaponObject() const { return m_hands.GetWeaponObject(); }
  PlayerArms* GetArms() const { return m_hands.GetArms(); }
  void SetRig(FirstPersonRig& rig) { m_hands.SetRig(rig); }
  Player* GetPlayerOwner() const { return m_hands.GetPlayerOwner(); }
  void SendSwapEvent(uint32_t id) const { m_hands.SendSwapEvent(id); }

  static const State s_state_Inactive, s_state_Idle, s_state_Firing, s_state_SwappingIn, s_state_SwappingOut;

 private:
  using Context = LeanStateMachine::IContext;
  static TankMainGunScript& Self(Context& c) { return static_cast<TankMainGunScript&>(c); }

  void PlayFireAnimation() const;
  void StartTransitionTimer();

  static void Action_Setup(Context& c, const IEvent& e, const Transition& t);
  static void Action_IdleEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_EndFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_IsOkToFire(Context& c, const IEvent& e, const Transition& t);
  static void Action_Shoot(Context& c, const IEvent& e, const Transition& t);
  static void Action_RaiseWeapon(Context& c, const IEvent& e, const Transition& t);
  static void Action_LowerWeapon(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendInEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendOutEvent(Context& c, const IEvent& e, const Transition& t);

  static const Transition s_transitions_Inactive[], s_transitions_Idle[], s_transitions_Firing[],
      s_transitions_SwappingIn[], s_transitions_SwappingOut[];

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  FirstPersonHands m_hands;
  ESM::Timer m_transitionTimer;
};

// Create callback of "TankMainGunScript": message 0 makes and files the script, 1 deletes it.
// Always true.
bool TankMainGunScriptManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int TankMainGunScript_ReferenceClass();
