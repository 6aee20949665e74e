// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CHeadsUpDisplay {
 public:
  // The display shared by all players in a multiplayer game with more than one player (or null).
  static CHeadsUpDisplay* ms_pMPGlobalHUD;
  static void InitClass();
  static void ShutdownClass();
  void Update(float dt);
  void Draw(float dt);
  // Shows a text message of the given type (2: the round-clock warning).
  void ShowTextMessage(int type, const char* text);
};
