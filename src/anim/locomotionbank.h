// Holds only what start-up and the level and frame loops call so far.
#pragma once

class LocomotionBank {
 public:
  static void Shutdown();
};
