#pragma once
// The NPC spawner: a level object that brings computer soldiers into the level over time. It
// draws a budget at level start, keeps at most so many alive, spawns only where the player cannot
// see its point, comes in waves or one by one after random delays, and sends messages after so
// many spawns or kills. Its soldiers are built by object creation from its own properties.

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/triggerobject.h"
#include "statemachine/esmtimer.h"
#include "statemachine/eventreceiver.h"
#include "statemachine/leanstatemachine.h"

class SpawnNpc : public IEventReceiver, public LeanStateMachine::IContext {
 public:
  using State = LeanStateMachine::State;
  using Transition = LeanStateMachine::Transition;

  static constexpr uint32_t kMinSpawnCountKey = 0x8ab12380;
  static constexpr uint32_t kMaxSpawnCountKey = 0xb6bc1cd9;
  static constexpr uint32_t kMaxAliveKey = 0x0ad242e2;
  static constexpr uint32_t kSpawnInWavesKey = 0x4d38e37f;
  static constexpr uint32_t kInitialDelayKey = 0xf303eec0;
  static constexpr uint32_t kIgnoreVisibilityKey = 0xd6d53db7;
  static constexpr uint32_t kNpcWeightKeys[3] = {0xd8c32a36, 0xcb887bdf, 0x161ea25a};
  static constexpr uint32_t kMinSpawnDelayKey = 0x0272ca99;
  static constexpr uint32_t kMaxSpawnDelayKey = 0x3e7ff5c0;
  static constexpr uint32_t kRespawnDelayKey = 0xd5c2bde0;
  static constexpr uint32_t kSendKillMessagesKey = 0xb3a7d3aa;
  static constexpr uint32_t kRepeatKillMessagesKey = 0x98ac4b15;
  static constexpr uint32_t kKillCountKey = 0x718aa23a;
  static constexpr uint32_t kOnKillCountKey = 0x94390417;
  static constexpr uint32_t kKillMessageGroupsKey = 0x1234c98a;
  static constexpr uint32_t kSendSpawnMessagesKey = 0xa6ad7dc3;
  static constexpr uint32_t kRepeatSpawnMessagesKey = 0xfd58d846;
  static constexpr uint32_t kSpawnCountKey = 0x4ddd89f9;
  static constexpr uint32_t kOnSpawnCountKey = 0xc0f61633;
  static constexpr uint32_t kSpawnMessageGroupsKey = 0x10b361e6;

  // Events the spawner feeds itself.
  static constexpr uint32_t kSpawn = 0x51cfe0e3;
  static constexpr uint32_t kEmpty = 0xa90612c0;
  static constexpr uint32_t kWaitForTimer = 0xf303eec0;
  static constexpr uint32_t kWaitForNonVis = 0xe36a9545;
  static constexpr uint32_t kWaitForKill = 0x74883791;
  static constexpr uint32_t kSpawnDone = 0x4de8e4b5;
  static constexpr uint32_t kStartRespawn = 0xdd430f8b;
  static constexpr uint32_t kSpawnTimerExpired = 0x7a2502e6;

  // The spawn point is looked at from this far above it and the player.
  static constexpr float kEyeHeight = 1.6f;
  // Filter word of the line of sight to the spawn point.
  static constexpr uint32_t kVisionFilter = 0x4001;

  // Counters zero, state Inactive, filed with EventReceivers.
  explicit SpawnNpc(BSObject* object);
  ~SpawnNpc() override;

  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_machine.GetStateName(); }
  BSObject* GetBSObject() const override { return m_pBSObject; }

  // Inline: object creation reads it without linking the spawner's code.
  TriggerObject* GetTrigger() const { return m_pBSObject ? m_pBSObject->m_pTrigger : nullptr; }
  const FlexProp& GetFlexProp() const;

  int32_t GetSpawned() const { return m_spawned; }
  int32_t GetKilled() const { return m_killed; }
  int32_t GetRemaining() const { return m_remaining; }
  int32_t GetAlive() const { return m_spawned - m_killed; }
  const ESM::Timer& GetTimer() const { return m_timer; }

  static const State s_state_Inactive, s_state_Ready, s_state_Active, s_state_DoSpawn, s_state_WaitingForNonVis,
      s_state_WaitingForTimer, s_state_WaitingForKill, s_state_Empty, s_state_Disabled;
  static const Transition s_transitions_Inactive[], s_transitions_Ready[], s_transitions_Active[],
      s_transitions_DoSpawn[], s_transitions_WaitingForNonVis[], s_transitions_WaitingForTimer[],
      s_transitions_WaitingForKill[], s_transitions_Empty[];

 private:
  using Context = LeanStateMachine::IContext;

  void Feed(uint32_t id);
  void StartTimer(float seconds);
  bool IsSpawnPointHidden() const;
  // The variant prefix ("" or "NPC2_", "NPC3_") drawn by the weights.
  void ChooseVariant(char* prefix, int size) const;
  // False when the round has to stop here (an empty model field or a dropped request).
  bool SpawnOne();
  void CheckSpawnCounter();
  void CheckKillCounter(const IEvent& event);

  static void Action_Reset(Context& c, const IEvent& e, const Transition& t);
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_TestStatus(Context& c, const IEvent& e, const Transition& t);
  static void Action_SpawnAndStartDelayTimer(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartVisibilityTimer(Context& c, const IEvent& e, const Transition& t);
  static void Action_CheckKillCounter(Context& c, const IEvent& e, const Transition& t);
  static void Action_CheckSquadSize(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartRespawnTimer(Context& c, const IEvent& e, const Transition& t);

  BSObject* m_pBSObject;
  LeanStateMachine m_machine;
  ESM::Timer m_timer;
  int32_t m_spawned = 0;
  int32_t m_killed = 0;
  int32_t m_remaining = 0;
  uint32_t m_initialDelayDone = 0;
  int32_t m_waveCountdown = 0;
};

// The create callback of the spawner class; always true.
bool SpawnNpcLifeManager(BSObject* object, unsigned int classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int SpawnNpc_ReferenceClass();
