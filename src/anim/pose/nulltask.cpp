/*
 * Fills a pose with the still pose of whichever skeleton is current when it is evaluated, keeping
 * nothing between calls.
 */
#include "anim/pose/nulltask.h"

#include "anim/pose/choreographer.h"
#include "character/poolallocator.h"
#include "character/skeleton.h"

namespace Dornal::Anim::Pose {

void* NullTask::operator new(size_t size) {
  return Dornal::Character::AllocatorNullTask::g_allocator.AllocObject(unsigned(size));
}
void NullTask::operator delete(void* object) { Dornal::Character::AllocatorNullTask::g_allocator.FreeObject(object); }

Dornal::Resource::Pointer<NullTask> NullTask::Create() { return new NullTask; }

void NullTask::EvalPose(float, float* pose) {
  Choreographer* choreographer = Choreographer::Current();
  // Without a current choreographer or a skeleton the buffer is not written and keeps its earlier
  // contents.
  if (pose && choreographer && choreographer->GetSkeleton()) choreographer->GetSkeleton()->GetStillPose(pose, nullptr);
}

}  // namespace Dornal::Anim::Pose
