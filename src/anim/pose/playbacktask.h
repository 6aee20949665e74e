#pragma once
// Plays one animation a number of times or without end: fires its event records as their frames
// pass, reports core poses and cycle ends, and turns the motion of the root joint into a delta
// per evaluation, expressed in the animation's own frame, for the character to apply.

#include <cstddef>
#include <cstdint>

#include "anim/pose/task.h"
#include "character/animation.h"
#include "character/mask.h"
#include "character/opcode.h"
#include "corelib/coords.h"

namespace Dornal::Character {
class Skeleton;
}

namespace Dornal::Anim::Pose {

class PlaybackTask : public Task {
 public:
  // End time for a play count of 0 or less.
  static constexpr float kEndless = 1.0e9f;
  // Busy while the elapsed time plus this is below the end time.
  static constexpr float kBusyMargin = 0.001f;
  // Added to a cycle's end so that events on its last frame fire in it.
  static constexpr float kCycleEndMargin = 10.0f;

  // Binds the animation of that id in the level's bank to the current choreographer's skeleton.
  // A play count of 0 or less plays without end.
  static Dornal::Resource::Pointer<PlaybackTask> Create(unsigned animationId, unsigned playCount, float startTime,
                                                        float rate);
  static void* operator new(size_t size);
  static void operator delete(void* object);

  // The records stay the caller's; the first and last core-pose records give the initial and final
  // core poses, a hold record anywhere the hold flag.
  void AssignOpcodes(unsigned count, Dornal::Character::Opcode* events);

  Pointer<Task> Clone() override { return {}; }
  bool Busy() override;
  void EvalPose(float dt, float* pose) override;
  void EvalSpecificPose(float previousTime, float time, float* pose, COORD3* rootTranslation,
                        float* rootRotation) override;
  void DoEvalSpecific(float previousTime, float time, float* pose, COORD3* rootTranslation,
                      float* rootRotation) override;
  // The whole play time.
  float GetAnimDuration() override { return m_endTime; }
  // One cycle's root translation.
  CVector3 GetAnimTranslation() override;
  float GetTotalRootZAxisRotation() override;
  void Dump(unsigned indent) override;
  void HandleOpcode(Dornal::Character::Opcode& op) override;
  bool IsNull() const override { return false; }
  // Evaluates at a position within the animation and hands the root motion since the last
  // evaluation out through the root joint.
  virtual void DoEval(float time, float* pose);

  uint32_t GetAnimationId() const { return m_animationId; }
  int32_t GetPlayCount() const { return m_playCount; }
  float GetElapsedTime() const { return m_elapsedTime; }
  float GetLocalTime() const { return m_localTime; }
  float GetDuration() const { return m_duration; }
  bool IsHeld() const { return m_hold != 0; }
  const Dornal::Character::Animation* GetAnimation() const { return m_pAnimation.get(); }

 protected:
  // Tasks that play an animation in a way of their own derive from it.
  PlaybackTask(unsigned animationId, unsigned playCount, float startTime, float rate);

 private:
  // Writes the still pose of the choreographer's skeleton (an animation the bank lacks).
  static void StillPose(float* pose);
  void ReadLastRoot(float time);
  // Evaluates the current mask's joints at the time and reads the root back; returns the mask.
  const Mask* EvalMasked(float time, float* pose, COORD3& t, COORD4& q) const;
  // Hands out the motion from the last root to (t, q) and adds its turn to the accumulated one.
  void HandOutStep(float* pose, const COORD3& t, const COORD4& q);
  void KeepLastRoot(const COORD3& t, const COORD4& q);
  // Hands the root motion (d, dq) out in the animation's frame.
  void HandOutRootDelta(float* pose, const COORD3& d, const COORD4& dq);
  void HandleOpcodes(float t);
  // Fires the events in [from, to), and one exactly at from unless those have fired already.
  void HandleOpcodeInterval(float from, float to, bool fromHandled);
  float DetermineInLoopTime(float time, int cycle) const;
  int CycleOf(float time) const;

  Dornal::Resource::Pointer<Dornal::Character::Animation> m_pAnimation;
  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
  float m_elapsedTime = 0.0f;
  float m_localTime = 0.0f;
  float m_endTime = 0.0f;
  float m_duration = 0.0f;
  float m_lastEvaluatedTime = 0.0f;
  int32_t m_playCount = 0;
  float m_rate = 1.0f;
  uint32_t m_animationId = 0;
  COORD3 m_startRootTranslation{};
  COORD3 m_endRootTranslation{};
  COORD3 m_lastRootTranslation{};
  COORD4 m_startRootRotation{0.0f, 0.0f, 0.0f, 1.0f};
  COORD4 m_endRootRotation{0.0f, 0.0f, 0.0f, 1.0f};
  COORD4 m_lastRootRotation{0.0f, 0.0f, 0.0f, 1.0f};
  COORD4 m_startRotationInverse{0.0f, 0.0f, 0.0f, 1.0f};
  COORD4 m_lastRotationInverse{0.0f, 0.0f, 0.0f, 1.0f};
  COORD4 m_accumulatedRotation{0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t m_hold = 0;
  uint32_t m_eventCount = 0;
  Dornal::Character::Opcode* m_pEvents = nullptr;
  float m_lastEventTime = 0.0f;
  uint32_t m_handledAtTime = 0;
};

}  // namespace Dornal::Anim::Pose
