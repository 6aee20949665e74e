// Holds only what start-up and the level and frame loops call so far.
#pragma once

class MotionBlur {
 public:
  static void Update(float dt);
  static void Pause();
  static void StopFrameBlur();
};
