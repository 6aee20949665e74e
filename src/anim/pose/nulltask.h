#pragma once
// The still pose of the current choreographer's skeleton, for partitions with nothing to play.

#include <cstddef>

#include "anim/pose/task.h"

namespace Dornal::Anim::Pose {

class NullTask : public Task {
 public:
  static Dornal::Resource::Pointer<NullTask> Create();
  static void* operator new(size_t size);
  static void operator delete(void* object);

  Pointer<Task> Clone() override { return {}; }
  // The skeleton's active partition chooses the joints; a null pose is left alone.
  void EvalPose(float dt, float* pose) override;
  void Dump(unsigned) override {}
  bool IsNull() const override { return true; }

 private:
  NullTask() = default;
};

}  // namespace Dornal::Anim::Pose
