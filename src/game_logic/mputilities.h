// Holds only what start-up and the level and frame loops call so far.
#pragma once

class MPUtilities {
 public:
  static void InitClass();
  static void GetRoundWinner(int* team, int* player);
};
