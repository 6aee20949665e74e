#pragma once
// Level objects that start scripted gags. A gag trigger plays its gag on itself when a player or
// soldier enters or leaves its volume, when the player activates it or when a message asks; an
// effects package puts a mesh actor at its place and plays the actor's gag there, optionally
// after a delay, and takes the effects the gag left behind away again when it is deactivated.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/gagactor.h"
#include "object/meshactorinstance.h"
#include "statemachine/esmtimer.h"
#include "statemachine/leanstatemachine.h"

namespace Gag {

// Key of the gag name (the trigger) or the effect's file name (the package).
inline constexpr uint32_t kGagNameKey = 0xa4458b81;
// Posted to an object's own machine when its gag has completed (or a one-shot one starts).
inline constexpr uint32_t kGagCompleteEvent = 0xc34f0482;
// The package's launch delay has run out.
inline constexpr uint32_t kDelayOverEvent = 0x889e28a0;
// Its first data word is the CRC-32 of the gag to start.
inline constexpr uint32_t kStartScriptedGag = 0xe4e9f34f;
inline constexpr uint32_t kWaitTimerExpired = 0xf9fa9c95;

class GagTrigger : public LeanStateMachine::IContext, public IEventReceiver, public IGagActor {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  // Which volume event starts the gag.
  enum EAction : int32_t {
    kSoldierEnters = 0,
    kSoldierLeaves = 1,
    kPlayerEnters = 2,
    kPlayerLeaves = 3,
    kActivated = 4
  };

  static constexpr uint32_t kActionKey = 0x406089a4;
  static constexpr uint32_t kWaitForMessageKey = 0xc7496193;

  // Inactive when it waits for a message, else Active; files itself with EventReceivers.
  explicit GagTrigger(BSObject* object);
  ~GagTrigger() override;

  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  BSObject* GetBSObject() override { return m_pBSObject; }

  // Its own gag from action 0; a one-shot trigger first moves on to Done.
  using IGagActor::StartGag;
  void StartGag();
  // Ends the gag and its pending delay; what the gag spawned stays.
  void StopGag() override;
  void GagComplete() override;
  void NextActionDelayed(float frames) override;
  IEventReceiver* GetEventReceiver() override { return this; }
  void GetPosition(CVector3& out) override;
  void GetMatrix(CMatrix& out) override;

  bool HasStarted() const { return m_started != 0; }
  const ESM::Timer& GetTimer() const { return m_timer; }

  static const State s_state_AllStates, s_state_Inactive, s_state_Active, s_state_Done, s_state_Complete;
  static const Transition s_transitions_AllStates[], s_transitions_Inactive[], s_transitions_Active[],
      s_transitions_Done[];

 private:
  using Context = LeanStateMachine::IContext;

  const FlexProp& Props() const;
  bool Waits() const;
  bool IsOneShot() const;
  int32_t Action() const;

  static bool ActionIs(Context& c, EAction action);
  static bool OnSoldierEnter(Context& c, const IEvent& e, const Transition& t);
  static bool OnSoldierLeave(Context& c, const IEvent& e, const Transition& t);
  static bool OnPlayerEnter(Context& c, const IEvent& e, const Transition& t);
  static bool OnPlayerLeave(Context& c, const IEvent& e, const Transition& t);
  static bool OnActivated(Context& c, const IEvent& e, const Transition& t);
  static bool StartedOnce(Context& c, const IEvent& e, const Transition& t);
  static bool NotStartedOnceWaiting(Context& c, const IEvent& e, const Transition& t);
  static bool NotStartedOnceNotWaiting(Context& c, const IEvent& e, const Transition& t);

  static void EnterActive(Context& c, const IEvent& e, const Transition& t);
  static void ActionStartGag(Context& c, const IEvent& e, const Transition& t);
  static void ActionStartNamedGag(Context& c, const IEvent& e, const Transition& t);
  static void ActionStopGag(Context& c, const IEvent& e, const Transition& t);
  static void ActionNextAction(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  uint32_t m_started = 0;
  ESM::Timer m_timer;
};

class EffectsPackage : public LeanStateMachine::IContext, public MeshActor::Instance {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kStartActiveKey = 0x3543808e;
  static constexpr uint32_t kDelayKey = 0x735baf9f;

  // The actor stands at the trigger object's place, out of the scene until its first launch.
  explicit EffectsPackage(BSObject* object);
  ~EffectsPackage() override;

  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  BSObject* GetBSObject() override { return m_pBSObject; }
  const char* GetName() const override;

  // Ends the gag; the timer keeps running (a launch delay may be pending).
  void StopGag() override;
  void GagComplete() override;

  bool HasStarted() const { return m_started != 0; }

  static const State s_state_Inactive, s_state_Active, s_state_Done;
  static const Transition s_transitions_Inactive[], s_transitions_Active[], s_transitions_Done[];

 private:
  using Context = LeanStateMachine::IContext;

  const FlexProp& Props() const;
  void Launch();
  // Launches now, or arms the timer for the delay.
  void LaunchAfterDelay();

  static bool StartedOnce(Context& c, const IEvent& e, const Transition& t);
  static bool NotStartedOnce(Context& c, const IEvent& e, const Transition& t);
  static void Setup(Context& c, const IEvent& e, const Transition& t);
  static void EnterActive(Context& c, const IEvent& e, const Transition& t);
  static void ActionLaunch(Context& c, const IEvent& e, const Transition& t);
  static void ActionStartNamedGag(Context& c, const IEvent& e, const Transition& t);
  static void ActionDeactivate(Context& c, const IEvent& e, const Transition& t);
  static void ActionNextAction(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  uint32_t m_started = 0;
};

// Create callbacks of "GagTrigger" and "EffectsPackage"; always true.
bool CreateGagTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);
bool CreateEffectsPackage(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

}  // namespace Gag

// Keeps this file's class records in the program. Returns 2.
int GagTrigger_ReferenceClasses();
