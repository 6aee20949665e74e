#pragma once
// Two small single-player level objects: a tutorial text object shows one tutorial message box,
// once, when the player walks into its volume or when it is told to; a revive point registers
// its place with the player's revive manager while it is active.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "statemachine/leanstatemachine.h"

class TriggerObject;

class TutorialTextObject : public LeanStateMachine::IContext, public IEventReceiver {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  using Context = LeanStateMachine::IContext;

  static constexpr uint32_t kWaitForMessage = 0xc7496193;
  static constexpr uint32_t kTextPage1 = 0xa1cd6640;
  static constexpr uint32_t kTitle = 0xeaf7576f;
  static constexpr uint32_t kIcon = 0xc5a686e5;

  // Files the receiver and lets the level's tutorial boxes show.
  explicit TutorialTextObject(BSObject* object);
  ~TutorialTextObject() override;

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  TriggerObject* GetTrigger() const;
  FlexProp GetFlexProp() const;

  static const State s_state_ActiveState, s_state_InactiveState;
  static const Transition s_transitions_ActiveState[];

 private:
  static void Action_DisplayTutorial(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_IsWaitingForMessage(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_IsWaitingForProximity(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
};

class RevivePointScript : public LeanStateMachine::IContext, public IEventReceiver {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;
  using Context = LeanStateMachine::IContext;

  static constexpr uint32_t kPlayerEnterActivates = 0xc500fb4d;

  explicit RevivePointScript(BSObject* object);
  ~RevivePointScript() override;

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  TriggerObject* GetTrigger() const;
  FlexProp GetFlexProp() const;
  // The revive manager's handle of the active point; 0 while none is registered.
  int32_t GetHandle() const { return m_handle; }

  static const State s_state_InactiveState, s_state_ActiveState, s_state_PermanentlyDeactivatedState;
  static const Transition s_transitions_InactiveState[], s_transitions_ActiveState[];

 private:
  static void Action_Setup(Context& c, const IEvent& e, const Transition& t);
  static void Action_ActiveStateEnter(Context& c, const IEvent& e, const Transition& t);
  static void Action_ActiveStateExit(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);
  static bool Guard_PlayerEnterActivates(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  int32_t m_handle = 0;
};

bool CreateTutorialText(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);
bool CreateRevivePoint(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class records in the program. Returns 2.
int TutorialTextObject_ReferenceClasses();
