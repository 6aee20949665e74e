// Holds only what the choreographer needs so far: the task the ragdoll would take over plays on.
#pragma once
// The task that hands a dying character's body to the physics kit.

#include "anim/pose/task.h"
#include "corelib/math_vector.h"

namespace Dornal::Anim::Pose {

class Ragdoll {
 public:
  // hitJoint: the joint struck, impulses in the physics kit's units.
  static Dornal::Resource::Pointer<Task> Create(Dornal::Resource::Pointer<Task>& source, const CVector3& /*origin*/,
                                                bool /*impulseAllBodies*/, float /*bodyImpulse*/, unsigned /*hitJoint*/,
                                                float /*hitImpulse*/) {
    return source;
  }
};

}  // namespace Dornal::Anim::Pose
