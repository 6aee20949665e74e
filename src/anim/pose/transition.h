#pragma once
// Tasks that blend from the pose of the task playing before into the next task. A cross-fade
// moves the joints from the frozen old pose to the live new pose; a motion-preserving transition
// blends the frozen old pose with the frozen first pose of the new task and adds on top what the
// new task has done since, so the new task's motion (its root travel) is kept whole. Once its
// time is up a transition only passes the next task through.

#include <cstddef>
#include <cstdint>

#include "anim/pose/task.h"

namespace Dornal::Anim::Pose {

class Transition : public Task {
 public:
  // Less than this left finishes the transition in the step.
  static constexpr float kFinishTime = 0.001f;
  // Set while a sub-task evaluates: the frozen old pose, the frozen first pose of the next
  // task, the next task itself; 0 otherwise.
  enum Phase : int32_t { kPhaseNone = 0, kPhaseFrom = 1, kPhaseNextStart = 2, kPhaseNext = 3 };

  // duration: seconds; zero or more gives a cross-fade, less than zero a motion-preserving
  // transition, each lasting |duration|. Without a from task the next task comes back as it
  // is; without a next task null (debug print).
  static Pointer<Task> Create(Pointer<Task> from, Pointer<Task> next, float duration);
  static void* operator new(size_t size);
  static void operator delete(void* object);

  bool Busy() override;
  bool IsNull() const override { return false; }
  void EvalPose(float dt, float* pose) override;
  void Dump(unsigned indent) override;
  // Heard only from the next task, while it evaluates.
  void HandleMessage() override;
  void HandlePose(unsigned pose) override;
  void HandleCycleEnd() override;
  void HandleOpcode(Dornal::Character::Opcode& /*op*/) override {}

  // w: the old pose's share at the middle of this step, 1 at the start falling to 0.
  virtual void PerformBlend(float w, float dt, float* pose) = 0;

  float GetRemaining() const { return m_remaining; }
  float GetDuration() const { return m_duration; }
  int GetPhase() const { return m_phase; }
  bool IsFinished() const { return !m_from && !m_nextStart; }
  const Pointer<Task>& GetNext() const { return m_next; }

 protected:
  Transition(Pointer<Task> from, Pointer<Task> nextStart, Pointer<Task> next, float duration);
  // Copies of the other's sub-tasks.
  Transition(const Transition& other);

  // The sub-task evaluated with the phase set; a frozen pose with expression evaluation off.
  void EvaluateIn(Phase phase, const Pointer<Task>& task, float dt, float* pose);

  Pointer<Task> m_from;
  Pointer<Task> m_nextStart;
  Pointer<Task> m_next;
  float m_remaining;
  float m_duration;
  int32_t m_phase = kPhaseNone;
};

class CrossFadeTransition final : public Transition {
 public:
  CrossFadeTransition(Pointer<Task> from, Pointer<Task> next, float duration)
      : Transition(std::move(from), nullptr, std::move(next), duration) {}
  Pointer<Task> Clone() override;
  void PerformBlend(float w, float dt, float* pose) override;

 private:
  CrossFadeTransition(const CrossFadeTransition& other) = default;
};

class MotionPreservingTransition final : public Transition {
 public:
  MotionPreservingTransition(Pointer<Task> from, Pointer<Task> nextStart, Pointer<Task> next, float duration)
      : Transition(std::move(from), std::move(nextStart), std::move(next), duration) {}
  Pointer<Task> Clone() override;
  void PerformBlend(float w, float dt, float* pose) override;

 private:
  MotionPreservingTransition(const MotionPreservingTransition& other) = default;
};

}  // namespace Dornal::Anim::Pose
