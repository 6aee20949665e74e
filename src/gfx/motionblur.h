// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#pragma once

class MotionBlur {
 public:
  static void Update(float dt);
  static void Pause();
  static void StopFrameBlur();
  // Blurs frames at that strength: ramp in, ramp out and hold, in frames.
  static void SetFrameBlur(float strength, float rampIn, float rampOut, float hold);
  // Whether a frame blur was set and not stopped since.
  static bool IsFrameBlurSet() { return s_frameBlur; }

 private:
  static bool s_frameBlur;
};
