#pragma once
// Plays a queue of tasks one after the other. The last task is never popped by evaluation: it
// stays at the front and keeps playing.

#include <cstddef>
#include <cstdint>

#include "anim/pose/task.h"

namespace Dornal::Anim::Pose {

class SequenceTask : public Task {
 public:
  static constexpr uint32_t kMaxTasks = 32;

  static Dornal::Resource::Pointer<SequenceTask> Create();
  static void* operator new(size_t size);
  static void operator delete(void* object);

  // Appends at the end; false (debug print) when the queue is full. The first task gives the
  // sequence's core pose and initial core pose, every task its final core pose.
  bool AddTask(Pointer<Task> task);
  // Removes the front task; nothing when the queue is empty.
  void Pop();
  // Replaces the front task, then AttemptPromotion.
  void Promote(Pointer<Task>& task);
  // With fewer than two tasks queued, the front one (maybe null) becomes the kept task.
  void AttemptPromotion();

  // Shares the tasks.
  SequenceTask& operator=(const SequenceTask& other);

  Pointer<Task> Clone() override;
  bool Busy() override;
  void EvalPose(float dt, float* pose) override;
  void EvalSpecificPose(float previousTime, float time, float* pose, COORD3* rootTranslation,
                        float* rootRotation) override;
  void DoEvalSpecific(float previousTime, float time, float* pose, COORD3* rootTranslation,
                      float* rootRotation) override;
  float GetAnimDuration() override;
  CVector3 GetAnimTranslation() override;
  float GetTotalRootZAxisRotation() override;
  void Dump(unsigned indent) override;
  bool IsNull() const override { return false; }

  uint32_t GetCount() const { return m_count; }
  Task* GetTask(uint32_t index) const { return index < m_count ? m_queue[index].get() : nullptr; }
  Task* GetKeptTask() const { return m_kept.get(); }

 private:
  SequenceTask() = default;
  SequenceTask(const SequenceTask& other);
  // The front task, else the kept task; null when there is neither.
  Task* Active() const { return m_count > 0 ? m_queue[0].get() : m_kept.get(); }

  Pointer<Task> m_queue[kMaxTasks];
  uint32_t m_count = 0;
  Pointer<Task> m_kept;
};

}  // namespace Dornal::Anim::Pose
