#pragma once
// The script of the map the player holds in his hands: raised and put away like a weapon, turned
// down with the fire control while the player is not running and back up when it is let go. The
// whole HUD is off from the start of the raise to the end of the lowering, so the map is seen
// alone. Bound and reached like the firearms' script.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "gamescripts/firstpersonrig_local.h"
#include "statemachine/leanstatemachine.h"

class MapScript : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x9312a35f;  // "MapScript"
  static constexpr unsigned long kRunningFlag = 0x00010000;
  static constexpr unsigned long kFireHeldFlag = 0x04000000;
  // Posted by nothing the map knows of; it keeps the map in Idle.
  static constexpr uint32_t kNoOp = 0xdeaddead;

  explicit MapScript(BSObject* object);

  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) { m_hands.SetOwners(weapon, arms); }
  PlayerWeaponObject* GetWeaponObject() const { return m_hands.GetWeaponObject(); }
  PlayerArms* GetArms() const { return m_hands.GetArms(); }
  void SetRig(FirstPersonRig& rig) { m_hands.SetRig(rig); }
  Player* GetPlayerOwner() const { return m_hands.GetPlayerOwner(); }
  void SendSwapEvent(uint32_t id) const { m_hands.SendSwapEvent(id); }
  void PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId) const;
  // The arms' idle for the player's movement: running, the map turned down, or up.
  void OnMovementChange() const;
  // The HUD is drawn only while the map is put away.
  static void ShowMap(bool shown);
  bool IsLowered() const { return m_lowered != 0; }

  static const State s_state_Inactive, s_state_Idle, s_state_LoweringMap, s_state_LoweringIdle, s_state_RaisingMap,
      s_state_SwappingIn, s_state_SwappingOut, s_state_Revive;

 private:
  using Context = LeanStateMachine::IContext;
  static MapScript& Self(Context& c) { return static_cast<MapScript&>(c); }

  bool PlayerHas(unsigned long flags) const;

  static void Action_IdleEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnMovementChange(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_IsStandingStill(Context& c, const IEvent& e, const Transition& t);
  static void Action_Lower(Context& c, const IEvent& e, const Transition& t);
  static void Action_LoweredIdle(Context& c, const IEvent& e, const Transition& t);
  static void Action_Raise(Context& c, const IEvent& e, const Transition& t);
  static void Action_EquipMap(Context& c, const IEvent& e, const Transition& t);
  static void Action_UnequipMap(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendInEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendOutEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_ReviveOnExit(Context& c, const IEvent& e, const Transition& t);

  static const Transition s_transitions_Inactive[], s_transitions_Idle[], s_transitions_LoweringMap[],
      s_transitions_LoweringIdle[], s_transitions_RaisingMap[], s_transitions_SwappingIn[], s_transitions_SwappingOut[],
      s_transitions_Revive[];

  FirstPersonHands m_hands;
  int32_t m_lowered = 0;
};

// Create callback of "MapScript": message 0 makes and files the script, 1 deletes it. Always true.
bool MapScriptLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int MapScript_ReferenceClass();
