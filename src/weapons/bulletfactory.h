// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CBulletFactory {
 public:
  static void Init();
  static void Reset();
  static void Shutdown();
};
