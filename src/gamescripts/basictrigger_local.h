#pragma once
// The level designer's plain volume trigger: players and soldiers entering and leaving its
// volume make it send its message lists to its broadcast groups. It may start inactive and be
// switched by "Activate" and "Deactivate", fire once or every time, and be switched off for
// good. Its properties are read when they are needed, never kept.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "statemachine/leanstatemachine.h"

class BasicTrigger : public LeanStateMachine::IContext, public IEventReceiver {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // Fed to its own machine on entering SentMessages, so the trigger never rests there.
  static constexpr uint32_t kMessagesSent = 0x896c77d0;

  // Starts active unless it is Activatable and not StartActive; files itself with
  // EventReceivers.
  explicit BasicTrigger(BSObject* object);
  ~BasicTrigger() override;

  // Every event heard is named in the debug print.
  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  bool IsPlayerInside() const { return m_playerInside != 0; }

  static const State s_state_ActiveState, s_state_SentMessages, s_state_InactiveState,
      s_state_PermanentlyDeactivatedState;
  static const Transition s_transitions_ActiveState[], s_transitions_SentMessages[], s_transitions_InactiveState[];

 private:
  using Context = LeanStateMachine::IContext;

  const char* GetName() const;
  bool GetBool(uint32_t key) const;
  const FlexPropList* GetList(uint32_t key) const;
  // False when SameGroupOnly rejects the event's sender; else whether the list has messages.
  bool VolumeEventActivates(const IEvent& event, uint32_t listKey) const;
  void Send(uint32_t listKey, const IEvent& event);

  static bool PlayerEnterActivates(Context& c, const IEvent& e, const Transition& t);
  static bool PlayerLeaveActivates(Context& c, const IEvent& e, const Transition& t);
  static bool NPCEnterActivates(Context& c, const IEvent& e, const Transition& t);
  static bool NPCLeaveActivates(Context& c, const IEvent& e, const Transition& t);
  static bool CanActivateWithPlayerInside(Context& c, const IEvent& e, const Transition& t);
  static bool CanActivateWithPlayerOutside(Context& c, const IEvent& e, const Transition& t);
  static bool CanDeactivate(Context& c, const IEvent& e, const Transition& t);
  static bool IsOneShot(Context& c, const IEvent& e, const Transition& t);
  static bool IsNotOneShot(Context& c, const IEvent& e, const Transition& t);

  static void SetPlayerInside(Context& c, const IEvent& e, const Transition& t);
  static void ClearPlayerInside(Context& c, const IEvent& e, const Transition& t);
  static void SendPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static void SendPlayerExit(Context& c, const IEvent& e, const Transition& t);
  static void SendNPCEnter(Context& c, const IEvent& e, const Transition& t);
  static void SendNPCExit(Context& c, const IEvent& e, const Transition& t);
  static void FeedMessagesSent(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  uint32_t m_playerInside = 0;
};

// Create callback of "BasicTrigger": message 0 makes and files the trigger, 1 deletes it.
// Always true.
bool CreateBasicTrigger(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int BasicTrigger_ReferenceClass();
