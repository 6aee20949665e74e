// Holds only what the choreographer needs so far: a blending transition is a cut to the next task.
#pragma once
// A task that blends from the pose of the task playing before into the next task.

#include "anim/pose/task.h"

namespace Dornal::Anim::Pose {

class Transition {
 public:
  // duration: seconds; its sign chooses the kind of blend.
  static Dornal::Resource::Pointer<Task> Create(Dornal::Resource::Pointer<Task> /*from*/,
                                                Dornal::Resource::Pointer<Task> next, float /*duration*/) {
    return next;
  }
};

}  // namespace Dornal::Anim::Pose
