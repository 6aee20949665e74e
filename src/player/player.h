// Holds only what start-up and the level and frame loops call so far.
#pragma once

class Player {
 public:
  void Reset(int mode, int spawnOrSavePoint);
  void SetPlayerIndex(int index);
  void Init_GameStart();
  void SetHudTimer(float seconds);
};
