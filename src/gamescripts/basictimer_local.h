#pragma once
// The level designer's countdown of whole seconds: started by "StartTimer" (or at level start),
// it sends its end messages when it runs out, runs again as many extra times as it repeats, and
// then returns to Ready or, as a one-shot, completes. It may show its time on the HUD.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/lsmcontextbase.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

class BasicTimer : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // Property keys.
  static constexpr uint32_t kDuration = 0x77d103f9;  // seconds
  static constexpr uint32_t kRepeat = 0xaffbb6f6;    // extra runs after the first
  static constexpr uint32_t kShowOnHud = 0xa2456844;
  static constexpr uint32_t kOnTimerEnd = 0x34a6ba8a;
  static constexpr uint32_t kTimerEndGroups = 0x42d59805;
  // Messages.
  static constexpr uint32_t kStartTimer = 0x86d0ef17;  // "StartTimer"
  static constexpr uint32_t kStopTimer = 0x9e23c1b9;
  static constexpr uint32_t kTimerDone = 0x378da684;  // to itself

  // Starts Inactive, filed with the event receivers.
  explicit BasicTimer(BSObject* object);

  // Cancels the countdown and reads the duration and repeat count.
  void Reset();
  // Runs the countdown for the whole duration, then shows it on the HUD.
  void Start();
  void Stop();
  // Only with ShowOnHud: the first avatar's HUD timer and the active display's stopwatch.
  void AddHudTimer();
  // The countdown ran out: run again while extra runs remain, sending the end messages.
  void CheckForComplete();
  bool IsOneShot() const;
  void SendTimerEndMessages();

  int32_t GetRepeatsDone() const { return m_repeatsDone; }
  const ESM::Timer& GetCountdown() const { return m_countdown; }

  static const State s_state_Inactive, s_state_Ready, s_state_Active, s_state_Complete;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[], s_transitions_Active[];

 private:
  using Context = LeanStateMachine::IContext;
  static BasicTimer& Self(Context& c) { return static_cast<BasicTimer&>(c); }
  bool ShowsOnHud() const;
  void Feed(uint32_t id);

  static void DoSetup(Context& c, const IEvent& e, const Transition& t);
  static void DoStart(Context& c, const IEvent& e, const Transition& t);
  static void DoStop(Context& c, const IEvent& e, const Transition& t);
  static void DoCheckForComplete(Context& c, const IEvent& e, const Transition& t);
  static void DoAddHudTimer(Context& c, const IEvent& e, const Transition& t);
  static void CancelCountdown(Context& c, const IEvent& e, const Transition& t);
  static bool OneShot(Context& c, const IEvent& e, const Transition& t);
  static bool NotOneShot(Context& c, const IEvent& e, const Transition& t);

  int32_t m_duration = 0;
  int32_t m_repeatsDone = 0;  // never reset: a timer started again runs only once
  int32_t m_repeatCount = 0;
  ESM::Timer m_countdown;
};

// Create callback of "BasicTimer": message 0 makes and files the timer, 1 deletes it. Always
// true.
bool BasicTimerLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int BasicTimer_ReferenceClass();
