#pragma once
// A volume in which each player (up to four, by player index) is offered a context-sensitive
// action: a prompt with a button. Taking the action sends the trigger's messages, once or every
// time. Players inside while the trigger is inactive are offered the action when it activates.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/leanstatemachine.h"

class Player;

class CSATrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0x705582aa;  // "CSATrigger"
  static constexpr int kMaxPlayers = 4;
  // Property keys.
  static constexpr uint32_t kAliasKey = 0x2394a82b;           // string id of the prompt
  static constexpr uint32_t kFallbackPromptKey = 0xdc83bd88;  // when the string table lacks it
  static constexpr uint32_t kPromptTextKey = 0x6c02be35;      // instead, for kPromptTextAlias
  static constexpr uint32_t kTypeKey = 0x2cecf817;            // the kind of action
  static constexpr uint32_t kMessagesKey = 0x50305c0e;
  static constexpr uint32_t kTargetGroupKey = 0xbaa082bc;
  // The prompt id whose text PromptText replaces when it is set.
  static constexpr uint32_t kPromptTextAlias = 0xc60b5af9;
  static constexpr uint32_t kActionPriority = 5;

  // Reads OneShot; with StartActive it activates at once.
  explicit CSATrigger(BSObject* object);

  // The id of the trigger's action entries: its level object's address in 32 bits.
  int32_t GetEntryId() const;
  // The player offered the action (or waiting for activation) in the slot, or null.
  Player* GetOffered(int index) const { return m_offered[index]; }
  Player* GetWaiting(int index) const { return m_waiting[index]; }

  static const State s_state_AllStates, s_state_Inactive, s_state_Active, s_state_Complete;
  static const Transition s_transitions_AllStates[], s_transitions_Inactive[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  static CSATrigger& Self(Context& c) { return static_cast<CSATrigger&>(c); }

  // The player whose level object sent the event, or null when it is no player's or its index
  // has no slot.
  static Player* GetSendingPlayer(const IEvent& event);
  // The prompt's text from the string table, the fallback or PromptText.
  const char* PromptText() const;
  void Activate();
  void OnPlayerEnterActive(Player& player);
  void OnPlayerExitActive(Player& player);
  void OnCSAActivate(Player& player);
  // Every offered player waits again and loses the entry.
  void DeactivateTriggerForAllPlayers();
  void WithdrawAll();

  static void Action_Activate(Context& c, const IEvent& e, const Transition& t);
  static void Action_DeActivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_Disable(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnterInactive(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExitInactive(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerEnterActive(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlayerExitActive(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnCSAActivate(Context& c, const IEvent& e, const Transition& t);

  int32_t m_oneShot = 0;
  Player* m_offered[kMaxPlayers] = {};
  Player* m_waiting[kMaxPlayers] = {};
};

// Create callback of "CSATrigger": message 0 makes and files the trigger, 1 deletes it. Always
// true.
bool CSATriggerCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int CSATrigger_ReferenceClass();
