// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include <cstdint>

// The flags that govern the level loop, and the delayed level end.
class GameFlow {
 public:
  void SetLevelFinished(bool finished);
  void StartDelayedEndLevel(bool success, float seconds);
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
