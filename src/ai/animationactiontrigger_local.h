#pragma once
// A level-placed area that makes the computer soldiers walking into it play a designer-chosen
// animation at the rig they stand on (a salute, a search, a scripted idle). It remembers the
// matching soldiers that enter (up to 32) and forgets those that leave or die; while active it
// animates each soldier as it enters, and activation or "Play" animates the remembered ones. A lean
// state machine: Inactive, Active, Disabled (final: it ignores everything).

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/lsmcontextbase.h"
#include "scene/weakptr.h"
#include "statemachine/leanstatemachine.h"

class CSoldierObject;

// The class name's CRC ("AnimationActionTrigger").
inline constexpr uint32_t kAnimationActionTriggerClass = 0xb6862049;

class AnimationActionTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr int kMaxNpcs = 32;
  // The match mode that matches by groups; any other is a team number.
  static constexpr int32_t kMatchByGroups = 3;
  static constexpr int32_t kDefaultPlayLimit = 5;
  static constexpr float kDefaultHoldTime = 1.0f;  // seconds

  // The engine's events of a soldier or smart object entering and leaving the area; the message a
  // dying soldier sends.
  static constexpr uint32_t kEventNpcEnter = 69;
  static constexpr uint32_t kEventNpcExit = 70;
  static constexpr uint32_t kMessageIDied = 0x92e4c843;  // "IDied"

  // Properties of the trigger object (CRC-32 of their names; "Team" and "Animation" by name).
  static constexpr uint32_t kPropTeam = 0x64d20921;       // "Team"
  static constexpr uint32_t kPropAnimation = 0x0fa3067f;  // "Animation"
  static constexpr uint32_t kPropPlayLimit = 0x951304e2;
  static constexpr uint32_t kPropHoldTime = 0x887c81e0;  // seconds
  static constexpr uint32_t kPropWaitForPlay = 0x5e695e6b;
  static constexpr uint32_t kPropStartActive = 0x3543808e;
  static constexpr uint32_t kPropPlayEnter = 0xac60e303;
  static constexpr uint32_t kPropPlayAction = 0x74da8154;
  static constexpr uint32_t kPropPlayExit = 0x5e07a053;
  static constexpr uint32_t kPropGroups = 0x78685a2b;
  // A soldier's own groups, on its level object.
  static constexpr uint32_t kPropSoldierGroups = 0xac016bc1;

  // Starts Inactive, filed with the event receivers. A null object reads no properties.
  explicit AnimationActionTrigger(BSObject* object);
  ~AnimationActionTrigger() override;

  // The soldier that an enter or leave event's tracker carries; null when it is none.
  static CSoldierObject* GetNpcFromEvent(const IEvent& event);
  // By groups (an absent or empty list of the trigger's matches every soldier), else by team.
  bool DoesNpcMatchTrigger(CSoldierObject* soldier) const;
  // A matching soldier is remembered while inactive or waiting for "Play", else animated at once.
  void OnNpcEnter(CSoldierObject* soldier, const State& state);
  // The first empty slot; none left: the soldier is not remembered. A soldier entering twice is
  // remembered twice.
  void AddNpc(CSoldierObject* soldier);
  // Empties the first slot holding the soldier; nothing when none does.
  void RemoveNpc(CSoldierObject* soldier);
  void CountRememberedNpcs();
  // Queues the animation on the soldier's brain; nothing for a soldier without one.
  void PlayAnimationAction(CSoldierObject& soldier);
  // Animates the soldiers of the first play-limit slots; they stay remembered.
  void OnPlayMessage();

  int GetNpcCount() const { return m_npcCount; }
  // Null for an empty slot or one out of range.
  CSoldierObject* GetNpc(int slot) const { return slot >= 0 && slot < kMaxNpcs ? m_npcs[slot].Get() : nullptr; }
  int32_t GetMatchMode() const { return m_matchMode; }
  uint32_t GetAnimationId() const { return m_animationId; }
  int32_t GetPlayLimit() const { return m_playLimit; }
  float GetHoldTime() const { return m_holdTime; }
  bool IsWaitingForPlay() const { return m_waitForPlay != 0; }

  static const State s_AllStates, s_Inactive, s_Active, s_Disabled;
  static const Transition s_InactiveTransitions[], s_ActiveTransitions[];

 private:
  using Context = LeanStateMachine::IContext;
  static AnimationActionTrigger& Self(Context& c) { return static_cast<AnimationActionTrigger&>(c); }
  FlexProp Prop() const;

  static void Action_OnInit(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnActivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnDeactivate(Context& c, const IEvent& e, const Transition& t);
  static void Action_DoNothing(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnPlay(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcOrSobEnterWhileInactive(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcOrSobEnterWhileActive(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcOrSobExit(Context& c, const IEvent& e, const Transition& t);
  static void Action_OnNpcDie(Context& c, const IEvent& e, const Transition& t);

  int32_t m_npcCount = 0;
  // A slot empties itself when its soldier is destroyed.
  WeakPtr<CSoldierObject> m_npcs[kMaxNpcs];
  int32_t m_matchMode = 0;
  uint32_t m_animationId = 0;
  int32_t m_playLimit = kDefaultPlayLimit;
  float m_holdTime = kDefaultHoldTime;
  int32_t m_waitForPlay = 0;
};

// The level-object class callback: message 0 makes the trigger and files it with the object's
// state machines, message 1 deletes it. Always true.
bool AnimationActionTriggerCreator(BSObject* object, uint32_t classId, BSObjectCallbackMsg msg, void* data);
