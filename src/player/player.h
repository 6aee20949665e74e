// Holds only what start-up, the level and frame loops and the player starts call so far.
#pragma once

class Player {
 public:
  void Reset(int mode, int spawnOrSavePoint);
  void SetPlayerIndex(int index);
  void Init_GameStart();
  void SetHudTimer(float seconds);
  // After the avatar was placed at a start.
  void PlayerTeleported();
};
