// Holds only what start-up and the level and frame loops call so far.
#pragma once

class PauseTransitionObject {
 public:
  static void Draw();
  static void Shutdown();
};
