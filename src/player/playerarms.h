// Holds only what start-up and the level and frame loops call so far.
#pragma once

class PlayerArms {
 public:
  static void InitClass();
  static void ShutdownHandler();
};
