// Holds only what the level's timers call so far.
#pragma once

#include "corelib/math_vector.h"

namespace hud {

// The view's stopwatch. The stand-in keeps what it was last told; it draws nothing.
class StopWatchTimer {
 public:
  void SetStopWatchTime(float seconds, bool run) {
    m_time = seconds;
    m_running = run;
  }
  // Seconds of 0 or less mean 6.
  void SetupStopWatchTimer(const CVector3& soundPosition, float seconds) {
    m_soundPosition = soundPosition;
    m_degreesPerSecond = 360.0f / (seconds > 0.0f ? seconds : 6.0f);
    m_running = false;
  }
  float GetTime() const { return m_time; }
  bool IsRunning() const { return m_running; }
  const CVector3& GetSoundPosition() const { return m_soundPosition; }

 private:
  float m_time = 0.0f;
  bool m_running = false;
  float m_degreesPerSecond = 0.0f;
  CVector3 m_soundPosition;
};

}  // namespace hud
