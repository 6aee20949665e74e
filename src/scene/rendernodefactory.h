// Holds only what start-up and the level and frame loops call so far.
#pragma once

class RenderNodeFactory {
 public:
  static void Reset();
  static void Shutdown();
};
