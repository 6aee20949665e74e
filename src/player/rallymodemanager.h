// Holds only what the gag actions, the gameplay statistics and the player's movement and frame
// need so far.
#pragma once

#include <algorithm>
#include <cstdint>

#include "player/playertuning.h"

// The player's rally mode: its state (0 while it is inactive), its rally score, and the queue of rally events (the
// counted deeds that feed it) waiting to be shown.
class RallyModeManager {
 public:
  enum ERallyModeState : int { RALLY_INACTIVE = 0, RALLY_READY = 1, RALLY_ACTIVE = 2 };
  static constexpr int kMaxQueued = 10;
  static constexpr float kMaxRallyScore = 100.0f;

  // The score stays within 0 and 100.
  void AddRallyPoints(float points) { m_score = std::clamp(m_score + points, 0.0f, kMaxRallyScore); }
  float GetRallyScore() const { return m_score; }

  void SetState(int state) { m_state = state; }
  // The frame's step in frames; nothing runs until rally mode is built.
  void Update(float /*frames*/) {}
  // Rally mode's boosts of the running speed and the jump; none until rally mode is built.
  float GetRunSpeedModifier() const { return 1.0f; }
  float GetJumpHeightModifier() const { return 1.0f; }
  // What the player's accuracy is multiplied by while rally mode is active.
  float GetPlayerAccuracyScaler() const { return 0.75f; }
  bool IsActive() const { return m_state == RALLY_ACTIVE; }
  // What damage to the player is multiplied by: the tuning's scale while rally mode is active.
  float GetPlayerReceiveDamage() const { return m_state == RALLY_ACTIVE ? g_playerTuning.m_rallyDamageScale : 1.0f; }
  // Back to the start after a revive; the rally meter is not built: nothing to do yet.
  void Reset() {}
  // The weapons' ammunition rule of rally mode; not built: nothing yet.
  void ApplyNotConsumingAmmo() {}
  int GetState() const { return m_state; }
  // Events beyond the tenth waiting one are dropped.
  void AddToRallyQueue(int event) {
    if (m_queued < kMaxQueued) m_queue[m_queued++] = event;
  }
  int GetNumQueued() const { return m_queued; }
  // The i-th waiting event, -1 outside the queue.
  int GetQueued(int i) const { return i >= 0 && i < m_queued ? m_queue[i] : -1; }
  // The award icons of the waiting events on the active display's rally meter, in queue order;
  // the events' points and statistics come with rally mode.
  void ProcessQueue() const;

 private:
  int m_state = 0;
  float m_score = 0.0f;
  int m_queue[kMaxQueued] = {};
  int m_queued = 0;
};
