#pragma once
// A task that holds one frozen pose: a copy of a pose handed to it, or the pose another task
// gives at the moment the static pose is first evaluated. Transitions freeze the pose they blend
// away from with it. Its 80-joint buffer comes from a store of 20, then from the heap.

#include <cstddef>

#include "anim/pose/task.h"

namespace Dornal::Character {

class Skeleton;

class StaticPose : public Dornal::Anim::Pose::Task {
 public:
  static constexpr int kStoreBuffers = 20;

  // Captures source's pose at the first evaluation; takes source's state and owner id.
  static Dornal::Resource::Pointer<StaticPose> Create(Pointer<Task>& source);
  // Holds a copy of the skeleton's joints of pose.
  static Dornal::Resource::Pointer<StaticPose> Create(Skeleton* skeleton, float* pose);
  static void* operator new(size_t size);
  static void operator delete(void* object);

  // The current partition's joints (with the level of detail), else every joint of the current
  // choreographer's skeleton.
  static void CopyPose(float* from, float* to);
  static void CopyPose(Skeleton* skeleton, float* from, float* to);
  // Store buffers in use now (tests).
  static int StoreBuffersInUse();

  ~StaticPose() override;
  // Shared, not copied: the same object.
  Pointer<Task> Clone() override { return this; }
  // Busy until whoever holds it drops it.
  bool Busy() override { return true; }
  // The first evaluation captures the source, whatever dt; a null pose only captures.
  void EvalPose(float dt, float* pose) override;
  // The pose only; the root outputs are left alone.
  void DoEvalSpecific(float previousTime, float time, float* pose, COORD3* rootTranslation,
                      float* rootRotation) override;
  void Dump(unsigned indent) override;
  void HandleMessage() override {}
  void HandleOpcode(Dornal::Character::Opcode& /*op*/) override {}
  void HandlePose(unsigned /*pose*/) override {}
  void HandleCycleEnd() override {}
  bool IsNull() const override { return false; }
  virtual void HandleRotation(float /*rotation*/) {}
  virtual void HandleAnimDuration(float /*duration*/) {}

  const float* GetBuffer() const { return m_pPose; }
  bool IsCaptured() const { return !m_source; }

 private:
  StaticPose();
  StaticPose(const Pointer<Task>& source);

  Pointer<Task> m_source;
  float* m_pPose;
};

}  // namespace Dornal::Character
