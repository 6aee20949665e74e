/*
 * Runs a set of timers, in seconds, for one owning id at a time, and can save the set with its
 * owner and put it back.
 */
#include "ai/timercontroller_local.h"

#include <algorithm>

namespace AI {

namespace {

// A count from a caller is kept to the timers there are.
uint32_t Bounded(unsigned count) { return std::min<uint32_t>(count, TimerController::kMaxTimers); }

}  // namespace

void TimerController::TrackTimers(TIMER_TACTIC_ID id, unsigned count) {
  // The current owner may call again without losing its times; its count is then ignored.
  if (id == m_owner) return;
  m_owner = id;
  m_count = Bounded(count);
  std::fill(m_timers, m_timers + m_count, 0.0f);
}

void TimerController::UpdateTimers(float frames) {
  const float seconds = frames * kSecondsPerFrame;
  for (uint32_t i = 0; i < m_count; ++i) m_timers[i] += seconds;
}

void TimerController::Save() {
  std::copy(m_timers, m_timers + m_count, m_savedTimers);
  m_savedCount = m_count;
  m_savedOwner = m_owner;
  m_saved = 1;
}

void TimerController::Restore() {
  std::copy(m_savedTimers, m_savedTimers + m_savedCount, m_timers);
  m_count = m_savedCount;
  // With the owner back too, its next TrackTimers leaves the restored times running.
  m_owner = m_savedOwner;
}

}  // namespace AI
