#pragma once
// A marker task: when a sequence reaches it, it tells the choreographer once and then holds the
// pose of the task before it. It never stops being busy, so the sequence stays on it until the
// choreographer replaces the task.

#include <cstddef>
#include <cstdint>

#include "anim/pose/task.h"

namespace Dornal::Character {

class Message : public Dornal::Anim::Pose::Task {
 public:
  // The previous task's pose is shown while the pose time is at most this (seconds).
  static constexpr float ms_cfMaxPoseTime = 10.0f;

  static Dornal::Resource::Pointer<Message> Create();
  static void* operator new(size_t size);
  static void operator delete(void* object);

  // The task whose pose the message holds.
  void Assign(Pointer<Task>& task) { m_previous = task; }
  Task* GetPrevious() const { return m_previous.get(); }
  bool IsSent() const { return m_sent != 0; }

  Pointer<Task> Clone() override;
  bool Busy() override { return true; }
  void EvalPose(float dt, float* pose) override;
  // Only the first call reaches the choreographer.
  void HandleMessage() override;
  void Dump(unsigned indent) override;
  bool IsNull() const override { return false; }
  Message* AsMessage() override { return this; }

 private:
  Message() = default;
  Message(const Message& other) = default;

  uint32_t m_sent = 0;
  float m_poseTime = 0.0f;
  Pointer<Task> m_previous;
};

}  // namespace Dornal::Character
