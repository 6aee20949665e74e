#pragma once
// A level object that keeps an item (a weapon, ammunition or a power-up, by its static-object
// definition) lying at its place for the player to pick up, and lays a new one a while after it
// was taken. It exists only in the difficulties its fields allow.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "statemachine/esmtimer.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"

class DumpObject;
class TriggerObject;

class WeaponPowerup : public IEventReceiver, public LeanStateMachine::IContext {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x22917348;  // "WeaponPowerup"
  // Property keys.
  static constexpr uint32_t kDifficultyKeys[4] = {0x115bc125, 0x046376a3, 0x164cb115, 0xf1fcc1b8};
  static constexpr uint32_t kRespawnTimeKey = 0xeae32fde;  // seconds
  static constexpr uint32_t kPowerupTypeKey = 0xeb7ea942;  // the item's definition, by name
  static constexpr uint32_t kDumpFlagKey = 0x5e6c028b;
  static constexpr uint32_t kStaticKey = 0x876c2d13;  // lies still, without a body
  static constexpr uint32_t kAmmoKey = 0x4fbdd114;
  // Events about its item.
  static constexpr uint32_t kItemTaken = 0xe360809f;
  static constexpr uint32_t kItemDestroyed = 0x806fa3e2;
  static constexpr uint32_t kSpawnFailed = 0xda37a82b;  // to itself
  // Seconds before the start decision and before the first retry of a failed creation.
  static constexpr float kStartDelay = 0.001f;
  static constexpr float kRetryDelay = 0.25f;

  // Reads RespawnTime and OneShot; starts Uninitialized, filed with the event receivers.
  explicit WeaponPowerup(BSObject* object);
  ~WeaponPowerup() override;

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  // Null without a level object.
  TriggerObject* GetTrigger() const;
  // Every field missing without a trigger object.
  FlexProp GetFlexProp() const;

  // The item lying there, or null.
  DumpObject* GetItem() const { return m_pItem; }
  const ESM::Timer& GetTimer() const { return m_timer; }

  static const State s_state_Uninitialized, s_state_Inactive, s_state_Active, s_state_WaitingToRespawn,
      s_state_Terminal;
  static const Transition s_transitions_Uninitialized[], s_transitions_Inactive[], s_transitions_Active[],
      s_transitions_WaitingToRespawn[];

 private:
  using Context = LeanStateMachine::IContext;
  static WeaponPowerup& Self(Context& c) { return static_cast<WeaponPowerup&>(c); }

  void Spawn();
  void StartTimer(float seconds, uint32_t id);

  static void Action_StartInitialSpawnTimer(Context& c, const IEvent& e, const Transition& t);
  static void Action_Spawn(Context& c, const IEvent& e, const Transition& t);
  static void Action_ForgetChild(Context& c, const IEvent& e, const Transition& t);
  static void Action_DestroyChild(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartTimer(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_ShouldStartActive(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_ShouldStartInactive(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_DoesRespawn(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_OneShot(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  DumpObject* m_pItem = nullptr;
  int32_t m_oneShot = 0;
  ESM::Timer m_timer;
  float m_respawnTime = 0.0f;  // seconds; 0 or less: only "Activate" lays a new item
};

// Create callback of "WeaponPowerup": false, creating nothing, when the difficulty flag of the
// current difficulty (0 to 3) is clear; otherwise message 0 makes and files the power-up, 1
// deletes it, and the answer is true.
bool WeaponPowerupLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int WeaponPowerup_ReferenceClass();
