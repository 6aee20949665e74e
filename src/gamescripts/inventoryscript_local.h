#pragma once
// The script of carried items the player uses with the fire control: the medkit, which heals
// the player up to his maximum and every soldier in reach and in view, and is spent when it
// helped anyone. One press uses the item once, however long fire is held. Single player only;
// bound and reached like the firearms' script.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "gamescripts/firstpersonrig_local.h"
#include "statemachine/leanstatemachine.h"

class SceneNode;

class InventoryScript : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0xc54cfb0e;  // "InventoryScript"
  static constexpr uint32_t kMedkitDefinition = 0x6d3c2d50;
  static constexpr unsigned long kMovingFlags = 0x00008000 | 0x00010000 | 0x00004000;
  static constexpr float kHealNear = 0.1f;
  // The heal view reaches this far past the heal range.
  static constexpr float kHealFarMargin = 5.0f;
  static constexpr float kUseBlend = 0.1f;

  explicit InventoryScript(BSObject* object);

  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) { m_hands.SetOwners(weapon, arms); }
  PlayerWeaponObject* GetWeaponObject() const { return m_hands.GetWeaponObject(); }
  PlayerArms* GetArms() const { return m_hands.GetArms(); }
  void SetRig(FirstPersonRig& rig) { m_hands.SetRig(rig); }
  Player* GetPlayerOwner() const { return m_hands.GetPlayerOwner(); }
  void SendSwapEvent(uint32_t id) const { m_hands.SendSwapEvent(id); }
  void PlayAnimation(const char* weaponName, const char* armsName, int partition, int eventId) const;
  // Heals the player and the soldiers in reach and view; one medkit goes when anyone was helped.
  // Nothing in multiplayer, without a weapon object or without a medkit in reserve.
  void UseMedkit();

  static const State s_state_Inactive, s_state_Idle, s_state_UsingItem, s_state_SwappingIn, s_state_SwappingOut;

 private:
  using Context = LeanStateMachine::IContext;
  static InventoryScript& Self(Context& c) { return static_cast<InventoryScript&>(c); }

  // The soldiers of the scene within the heal range of the camera and in its heal view each get
  // a generic heal; true when any did.
  bool HealSoldiersInView(Player& player, float amount) const;

  static void Action_IdleEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnMovementChange(Context& c, const IEvent& e, const Transition& t);
  static void Action_UseItem(Context& c, const IEvent& e, const Transition& t);
  static void Action_RaiseItem(Context& c, const IEvent& e, const Transition& t);
  static void Action_LowerItem(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendInEvent(Context& c, const IEvent& e, const Transition& t);
  static void Action_SendOutEvent(Context& c, const IEvent& e, const Transition& t);

  static const Transition s_transitions_Inactive[], s_transitions_Idle[], s_transitions_UsingItem[],
      s_transitions_SwappingIn[], s_transitions_SwappingOut[];

  FirstPersonHands m_hands;
};

// Create callback of "InventoryScript": message 0 makes and files the script, 1 deletes it.
// Always true.
bool InventoryScriptLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int InventoryScript_ReferenceClass();
