#pragma once
// The flags that govern the level loop, and the delayed level end.

#include <cstdint>

class GameFlow {
 public:
  // Sets the level-finished flag. A finished single-player level hands its statistics to the
  // settings; a won mission also stores itself as the last completed campaign mission.
  void SetLevelFinished(bool finished);
  void StartDelayedEndLevel(bool success, float seconds);
  // Counts the delayed end down by dt ticks of 1/59.94 s; at 0 the level ends.
  void UpdateEndTimer(float dt);
  void ResetGameFlow() { m_endTimer = 0.0f; }

  uint32_t m_inLevel = 0;  // set while the frame loop runs
  uint32_t m_inShell = 0;  // set while the current level is the front-end shell
  uint32_t m_levelFinished = 0;
  uint32_t m_changeLevel = 0;  // set with the next level id in the settings object
  uint32_t m_unused = 0;
  uint32_t m_delayedEndSuccess = 0;
  float m_endTimer = 0.0f;  // seconds left until a delayed level end
};
