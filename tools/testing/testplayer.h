#pragma once
// An avatar for tests that need a player but neither of the two avatar kinds: full health of
// 100, full move speed, the middle stick sensitivity, no initial weapons, and the resets of the
// health-regeneration delay counted so that a test can read them.

#include "player/player.h"

namespace tools {

class TestPlayer : public Player {
 public:
  float GetHealthMax() const override { return kDefaultHealth; }
  float GetMoveSpeedFactor() const override { return 1.0f; }
  float GetAnalogSensitivity() const override { return 0.5f; }
  void ResetHealthRegenerateDelay() override { ++m_regenerateDelayResets; }
  void ResetInitialWeapons() override {}

  int GetNumRegenerateDelayResets() const { return m_regenerateDelayResets; }

 private:
  int m_regenerateDelayResets = 0;
};

}  // namespace tools
