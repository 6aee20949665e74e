/*
 * Gives tasks their base behaviour: a guarded entry into EvalPose, handlers that pass events to
 * the current choreographer, and the prefix for dump lines. With no current choreographer the
 * events are dropped, though HandlePose still records the core pose in the task.
 */
#include "anim/pose/task.h"

#include <algorithm>

#include "anim/pose/choreographer.h"
#include "corelib/sysprint.h"

namespace Dornal::Anim::Pose {

void Task::Evaluate(float dt, float* pose) {
  const Pointer<Task> hold(this);
  EvalPose(dt, pose);
}

void Task::HandleMessage() {
  if (Choreographer* choreographer = Choreographer::Current()) choreographer->HandleMessage();
}

void Task::HandlePose(unsigned pose) {
  SetCorePose(pose);
  if (Choreographer* choreographer = Choreographer::Current()) choreographer->SetCurrentCorePose(pose);
}

void Task::HandleCycleEnd() {
  if (Choreographer* choreographer = Choreographer::Current()) choreographer->HandleCycleEnd();
}

void Task::DumpPrefix(unsigned indent) {
  constexpr size_t kBufferSize = 512;
  constexpr char kMarker[] = "<!> ";
  constexpr unsigned kSpacesPerLevel = 4;
  // Deep trees are cut at the buffer's width.
  const size_t spaces = std::min<size_t>(size_t(indent) * kSpacesPerLevel, kBufferSize - sizeof kMarker);
  // sizeof kMarker is 5 with its terminator, so at most 507 spaces fit: 4 + 507 + 1 = 512.
  char line[kBufferSize];
  std::copy(kMarker, kMarker + sizeof kMarker - 1, line);
  std::fill(line + sizeof kMarker - 1, line + sizeof kMarker - 1 + spaces, ' ');
  line[sizeof kMarker - 1 + spaces] = '\0';
  SysPrintMsg("%s", line);
}

}  // namespace Dornal::Anim::Pose
