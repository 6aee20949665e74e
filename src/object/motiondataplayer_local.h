#pragma once
// Plays one key-framed motion over time: once, looping or back and forth, with its position
// interpolated linearly or along a Catmull-Rom spline, and tells a receiver when the motion
// ends, wraps or turns. Time runs in motion frames; the motion is not owned.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"

class IEventReceiver;
class MotionData;

class MotionDataPlayer {
 public:
  enum Mode : int32_t { kModeOnce = 0, kModeLoop = 1, kModePingPong = 2 };
  // Any other value plays as linear.
  enum Method : int32_t { kMethodLinear = 0, kMethodCatmullRom = 1 };
  // Sent to the receiver as the id of a SimpleEvent.
  enum Event : uint32_t {
    kEventEndReached = 0xB3567E62,     // once: every Play that leaves time at or past the end
    kEventWrapped = 0x0889579E,        // loop: time passed the end
    kEventTurnedAtEnd = 0x3CB6D6EB,    // ping-pong: time passed the end
    kEventTurnedAtStart = 0xFAD9DF6C,  // ping-pong: time went below 0
  };

  MotionDataPlayer();

  // Stores the motion and rewinds it (Stop); a motion with a pivot gives the pivot matrices.
  void SetMotion(MotionData* motion);
  // The motion, mode, method and receiver in one call, as the smart objects and static objects
  // start a ride.
  void SetMotion(MotionData* motion, int mode, int method, IEventReceiver* receiver);
  MotionData* GetMotion() const { return m_pMotion; }
  // Time back to 0, running forwards at one frame per the motion's ticks per frame.
  void Stop();
  void SetMode(Mode mode) { m_mode = mode; }
  void SetMethod(Method method) { m_method = method; }
  Mode GetMode() const { return m_mode; }
  float GetTime() const { return m_time; }
  float GetRate() const { return m_rate; }

  // Returns the previous receiver. A receiver that dies before the player clears itself here.
  IEventReceiver* SetEventReceiver(IEventReceiver* receiver);
  IEventReceiver* GetEventReceiver() const { return m_pReceiver; }

  // Advances by `ticks` and sends the mode's events. Without a motion nothing moves.
  void Play(float ticks);
  // Only in once mode: time at or past the motion's last frame.
  bool IsAtEnd() const;
  // 1: the motion is relative to where it starts; anything else: absolute.
  int GetOrigin() const;

  // The motion at the current time; without a motion the origin and no rotation.
  CVector3 GetPosition() const;
  CQuaternion GetRotation() const;
  void GetTransform(CMatrix& out) const;

  bool HasPivot() const;
  void GetPivot(CMatrix& out) const { out = m_pivot; }
  void GetPivotInverse(CMatrix& out) const { out = m_pivotInverse; }

  // Nothing without a receiver.
  void SendEvent(Event event);

 private:
  float FramesPerTick() const;
  float NumFrames() const;

  MotionData* m_pMotion = nullptr;
  float m_time = 0.0f;
  float m_rate = 1.0f;
  Mode m_mode = kModeOnce;
  Method m_method = kMethodLinear;
  IEventReceiver* m_pReceiver = nullptr;
  CMatrix m_pivot;
  CMatrix m_pivotInverse;
};
