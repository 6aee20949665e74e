#pragma once

#include <cstdint>

#include "player/playertuning.h"

class Player;

// The single player's reward meter: deeds earn points, a full meter waits for the player, and
// the player's trigger slows time, dresses the screen and lets the weapon fire without ammunition
// while the meter drains. One per player, owned by value; multiplayer never changes its state.
class RallyModeManager {
 public:
  enum ERallyModeState : int32_t { RALLY_INACTIVE = 0, RALLY_READY = 1, RALLY_ACTIVE = 2 };
  static constexpr int kMaxQueued = 10;
  static constexpr float kMaxRallyScore = 100.0f;
  // The window in which kills join one streak.
  static constexpr float kStreakWindowSeconds = 3.0f;

  RallyModeManager();

  // Stores the owner, enables state changes and resets; at every player reset.
  void Init(Player* player);
  // Inactive and empty: no points, no streak, no queued deeds, the field-of-view stages undone.
  void Reset();

  // A counted deed (a gameplay statistics category); the eleventh waiting one is dropped with a
  // debug print.
  void AddToRallyQueue(int category);
  // Kept within 0 and 100 (negative points take some off).
  void AddRallyPoints(float points);
  // The frame's step in frames.
  void Update(float dt);
  // Does nothing for the current state, before Init, in multiplayer and while the owner's shell
  // shock plays; refuses Inactive to Active and Active to Ready. An unknown state is refused.
  void SetState(ERallyModeState state);
  void SetState(int state);

  // Ammunition is not used while Active with the tuning's switch, except by weapons of kind 1.
  void ApplyNotConsumingAmmo();
  // True once for each one-shot kill granted; nothing grants any yet.
  bool TakeOneShotKill();
  // Nothing in the game grants one-shot kills; tests and debugging tools do.
  void SetOneShotKills(int count) { m_oneShotKills = count; }

  float GetPlayerAccuracyScaler() const { return 0.75f; }
  float GetRunSpeedModifier() const { return 1.0f; }
  float GetJumpHeightModifier() const { return 1.0f; }
  // What damage to the player is multiplied by: the tuning's scale while Active.
  float GetPlayerReceiveDamage() const;
  static float MaxPoints() { return kMaxRallyScore; }
  static float FallOffRate() { return g_playerTuning.m_rallyFallOffRate; }

  int GetState() const { return m_state; }
  bool IsActive() const { return m_state == RALLY_ACTIVE; }
  float GetRallyScore() const { return m_points; }
  float GetStreakTimer() const { return m_streakTimer; }
  int GetStreakKills() const { return m_streakKills; }
  int GetNumQueued() const { return m_queueCount; }
  // The i-th waiting deed, -1 outside the queue.
  int GetQueued(int i) const { return i >= 0 && i < m_queueCount ? m_queue[i] : -1; }

 private:
  // Turns the waiting deeds into points, statistics and awards, then runs the streak.
  void AccumulatePoints(float dt);
  // The kills of this pass.
  int ProcessQueue();
  void StartOrExtendStreak(int kills);
  void ResolveKills(float dt);
  void ProcessActive(float dt);
  void UpdateFOVStages();
  void UpdateHeartbeat(float seconds);
  void OnActivate();
  void OnDeactivate();
  void ClearQueue();
  // The rally factor of the owner's weapon in hand, 1 without one.
  float WeaponMultiplier() const;
  void CountRallyStat(int sub) const;
  static void TriggerAward(int indicator);

  Player* m_player = nullptr;
  ERallyModeState m_state = RALLY_INACTIVE;
  float m_points = 0.0f;
  float m_streakTimer = 0.0f;  // seconds
  int32_t m_oneShotKills = 0;
  float m_heartbeatTimer = 0.0f;  // seconds
  int32_t m_fovStage1Done = 0;
  int32_t m_fovStage2Done = 0;
  // Whether the activation's bloom and blur went on their stacks, and so are the ones to pop.
  bool m_bloomPushed = false;
  bool m_blurPushed = false;
  int32_t m_enabled = 0;
  int32_t m_streakKills = 0;
  int32_t m_queueCount = 0;
  int32_t m_queue[kMaxQueued];
};
