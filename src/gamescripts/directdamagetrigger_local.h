#pragma once
// A volume that hurts every player standing in it, four times a second, while it is active. It
// tests the players' positions itself against a sphere, an upright cylinder or a box around its
// place. Overlapping triggers take turns: one damage pass per frame in the whole level.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_vector.h"
#include "statemachine/esmtimer.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"

class SceneNode;

class DirectDamageTrigger : public IEventReceiver, public LeanStateMachine::IContext {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kClassKey = 0xb1a521df;
  static constexpr uint32_t kDamagePerSecondKey = 0xa3503e39;
  static constexpr uint32_t kDamageGroupsKey = 0x681e73a6;
  static constexpr float kTickFrames = 15.0f;
  // A trigger that finds this frame's pass taken tries again this many frames later.
  static constexpr int kRetryMinFrames = 1;
  static constexpr int kRetryMaxFrames = 5;

  // First state from StartActive; the tick timer runs from here whatever the state.
  explicit DirectDamageTrigger(BSObject* object);
  ~DirectDamageTrigger() override;

  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }
  TriggerObject* GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }
  const FlexProp& GetFlexProp() const;

  void Initialize();
  // One pass over the players, or a retry when another trigger has had this frame's pass.
  void DealDamage();
  // Hurts one player that stands inside.
  void Visit(SceneNode& player);

  float GetDamagePerTick() const { return m_damagePerTick; }
  const ESM::Timer& GetTimer() const { return m_timer; }
  // Forgets the frame of the last pass (a new level).
  static void ResetFrameCount();

  static const State s_state_AllStates, s_state_Active, s_state_Inactive, s_state_Complete;
  static const Transition s_transitions_AllStates[], s_transitions_Active[], s_transitions_Inactive[];

 private:
  using Context = LeanStateMachine::IContext;

  CVector3 Position() const;
  bool Contains(const CVector3& p, const CVector3& centre) const;
  bool SharesDamageGroup(const SceneNode& player) const;

  static bool GroupMatch(Context& c, const IEvent& e, const Transition& t);
  static void ActionDealDamage(Context& c, const IEvent& e, const Transition& t);
  static void ActionRestartTimer(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  ESM::Timer m_timer;
  float m_damagePerTick = 0.0f;

  static int32_t s_lastFrame;
  static int32_t s_passesThisFrame;
};

// The create callback of "DirectDamageTrigger"; always true.
bool CreateDirectDamageTrigger(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int DirectDamageTrigger_ReferenceClass();
