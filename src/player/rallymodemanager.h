// Holds only what the gag actions need so far.
#pragma once

// The player's rally mode; state 0 while it is inactive.
class RallyModeManager {
 public:
  void SetState(int state) { m_state = state; }
  int GetState() const { return m_state; }

 private:
  int m_state = 0;
};
