// Holds only what start-up and the level and frame loops call so far.
#pragma once

class RTRMotionGraph {
 public:
  static void InitClass();
  static void Init();
  static void Shutdown();
};
