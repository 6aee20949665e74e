// The whole-frame motion blur: turns a timed request (target amount, ramp-in, ramp-out and hold
// times, all in game frames) into the amount the render context blends the previous frame with,
// handed over once per simulated frame. One blur for the whole game.
#pragma once

#include <cstdint>

class MotionBlur {
 public:
  enum EState : int32_t { STATE_IDLE = 0, STATE_RAMP_IN = 1, STATE_HOLD = 2, STATE_RAMP_OUT = 3 };

  // The amount reached shows for about rampIn + duration + rampOut frames; a duration shorter
  // than the two ramps becomes their sum + 1. Every request restarts from no blur. A request
  // with no duration and no ramp-out holds its amount until the next request or StopFrameBlur.
  static void SetFrameBlur(float amount, float rampIn, float rampOut, float duration);
  // Ends any request and clears the blur at once.
  static void StopFrameBlur();
  // Once per simulated frame, `frames` game frames on: shows the current amount, then steps.
  static void Update(float frames);
  // A frame the simulation stands still: no blur shown, the request untouched.
  static void Pause();

  // Whether a request is under way (any phase but idle, or an amount still shown).
  static bool IsFrameBlurSet() { return gState != STATE_IDLE || gCurrentAmount > 0.0f; }
  static int32_t GetState() { return gState; }
  static float GetCurrentAmount() { return gCurrentAmount; }
  static float GetTransitionTimer() { return gTransitionTimer; }
  static float GetTargetAmount() { return gAmount; }
  static float GetDuration() { return gDuration; }

 private:
  static void ShowAmount(float amount);

  static float gCurrentAmount;
  static float gTransitionTimer;
  static float gDeltaAmount;
  static float gAmount;
  static float gRampIn;
  static float gRampOut;
  static float gDuration;
  static int32_t gState;
};
