#pragma once
// A level object that starts a slow-motion moment when activated (ramp in, hold, ramp out, at a
// time scale), optionally with a frame blur, and stops it when deactivated. The slow-motion
// service tells it with event 3 when its moment runs out or another object's replaces it.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"

class TriggerObject;

class SlowQrv : public IEventReceiver, public LeanStateMachine::IContext {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0xd4fc1036;  // "SlowQrv"
  // Property keys; times in seconds, the scale and the blur in percent.
  static constexpr uint32_t kRampInKey = 0x42daa93f;
  static constexpr uint32_t kDurationKey = 0x7f29e296;
  static constexpr uint32_t kRampOutKey = 0x9ef51a14;
  static constexpr uint32_t kTimeScaleKey = 0x88eedf25;
  static constexpr uint32_t kUseMotionBlurKey = 0xac76a16d;
  static constexpr uint32_t kIntensityKey = 0x6b433a31;

  // Starts Inactive, filed with the event receivers.
  explicit SlowQrv(BSObject* object);
  ~SlowQrv() override;

  void HandleEventOrMessage(IEvent& event) override { m_machine.HandleEventOrMessage(event); }
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  // Null without a level object.
  TriggerObject* GetTrigger() const;
  // Every field missing without a trigger object.
  FlexProp GetFlexProp() const;

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;

  void Start() const;
  void Stop() const;

  static void Action_Start(Context& c, const IEvent& e, const Transition& t);
  static void Action_Stop(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
};

// Create callback of "SlowQrv": message 0 makes and files the object, 1 deletes it. Always true.
bool SlowQrvLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int SlowQrv_ReferenceClass();
