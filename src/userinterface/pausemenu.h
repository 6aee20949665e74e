// Holds only what start-up, the level and frame loops and the UI manager call so far.
#pragma once

#include <cstdint>

class CPauseMenu {
 public:
  // Per level, in the load's first fix-up phase. A single-player level entered without a pad
  // bound to the player (started straight from the disc, no front end having chosen one) takes
  // the first connected port, or port 0 when none is, binds it to the player and locks it in the
  // settings; the front end itself only notes the port. Runs once until Shutdown.
  void Init();
  void Update(float dt);
  void Draw();
  void Shutdown();
  // Adds the pause type's bit to the mask (0x20 round description, 0x40 a tutorial box, which
  // keeps the HUD running).
  void PauseGame(uint32_t type, int arg);
  // Clears the type's bit; the game runs again once no bit is left.
  void UnpauseGame(int type, int controller);

  uint32_t m_initialised = 0;  // Init ran since the last Shutdown
  uint32_t m_pauseType = 0;    // the mask of pause reasons; 0 while the game runs
  uint32_t m_blackScreen = 0;  // 1 while the pause screen keeps the picture black
  uint32_t m_replayRound = 0;  // set when the player asked for a multiplayer round replay
  uint32_t m_levelActive = 0;  // what its pause handling tests: set by the level prologue
  uint16_t m_active = 0;       // non-zero while the pause screen is shown
  const char* m_screenName = nullptr;
  int8_t m_pauseController = 0;
  int8_t m_spPort = -1;  // the single player's pad port, -1 unknown
  int8_t m_promptController = 0;
  uint32_t m_resumeRequested = 0;  // set by the UI's resume command; ends the player's pause
  uint32_t m_cheatArmed = 0;       // cheat entry is armed
  uint32_t m_cheatReady = 0;       // the ready sequence was entered
  uint32_t m_cheatFailed = 0;      // an entry matched no cheat
};

extern CPauseMenu g_PauseScreen;
