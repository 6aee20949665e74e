#pragma once
// The stopwatches one agent keeps for the tactic that owns them. Tactics hold no state of their
// own, so whatever a tactic measures across frames runs here; a tactic claims the timers with
// TrackTimers, and the tactic search saves and restores them around a tactic that declines.

#include <cstdint>

namespace AI {

// The tactic (or brain) that owns an agent's timers; 0 is nobody.
using TIMER_TACTIC_ID = int32_t;

class TimerController {
 public:
  static constexpr unsigned kMaxTimers = 6;
  // The AI's frame, 1/59.94 s: the brain, its timers and its walks count time in these.
  static constexpr float kSecondsPerFrame = 0.016683351f;

  TimerController() = default;
  virtual ~TimerController() = default;

  void Init() {}
  // The owner's timers run on; another owner takes `count` timers, those restarted at 0.
  void TrackTimers(TIMER_TACTIC_ID id, unsigned count);
  // Advances the owner's timers by the frame step, in seconds.
  void UpdateTimers(float frames);
  // Indices below the owner's count.
  float GetTimer(unsigned i) const { return m_timers[i]; }
  void SetTimer(unsigned i, float value) { m_timers[i] = value; }
  void ResetTimer(unsigned i) { m_timers[i] = 0.0f; }
  void Save();
  // Puts back the timers, the count and the owner that Save copied.
  void Restore();

  TIMER_TACTIC_ID GetOwner() const { return m_owner; }
  unsigned GetCount() const { return m_count; }

 private:
  float m_timers[kMaxTimers] = {};
  uint32_t m_count = 0;
  TIMER_TACTIC_ID m_owner = 0;
  float m_savedTimers[kMaxTimers] = {};
  uint32_t m_savedCount = 0;
  TIMER_TACTIC_ID m_savedOwner = 0;
  int32_t m_saved = 0;
};

}  // namespace AI
