// Holds only what start-up and the level and frame loops call so far.
#pragma once

class AsyncSoundBankMan {
 public:
  static void ClearAllPendingBanks();
  static int GetState();
};
