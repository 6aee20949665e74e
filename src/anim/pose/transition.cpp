/*
 * Carries one animation task over into another by blending joint rotations and translations into a
 * caller's pose buffer. Create picks the kind of blend from the sign of the duration and freezes
 * the poses that must not move. Each EvalPose step counts the remaining time down and hands a
 * weight to the subclass's PerformBlend, which evaluates its sub-tasks through EvaluateIn. The
 * phase set there decides whether a notice raised during evaluation is passed on or dropped. Once
 * the time is used up, the frozen tasks are released and the next task writes the pose directly.
 */
#include "anim/pose/transition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "anim/pose/choreographer.h"
#include "anim/pose/jointblend_local.h"
#include "anim/pose/posequat_local.h"
#include "anim/pose/staticpose.h"
#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "corelib/sysprint.h"
#include "gfxlib/profile.h"

namespace Dornal::Anim::Pose {

using Dornal::Character::PoseBuffer;
using Dornal::Character::StaticPose;

namespace {

constexpr int kFloatsPerJoint = PoseBuffer::kFloatsPerJoint;

Resource::Pointer<Task> CloneOf(const Resource::Pointer<Task>& task) { return task ? task->Clone() : nullptr; }

Resource::Pointer<Task> Frozen(Resource::Pointer<Task> task) { return StaticPose::Create(task); }

// pose's joint becomes base's moved towards pose's by w; pose keeps its scale.
void MixFromBase(float* pose, const float* base, float w) {
  ForEachBlendedJoint([&](int joint) {
    float* shown = pose + joint * kFloatsPerJoint;
    // The blend is done in a scratch copy because BlendJoint writes its first argument and base
    // must survive: the motion-preserving blend reads the same start pose again in AddMotionSince.
    float mixed[kFloatsPerJoint];
    std::copy_n(base + joint * kFloatsPerJoint, kFloatsPerJoint, mixed);
    BlendJoint(mixed, shown, w);
    // Copies one contiguous run, from the first rotation float to the third translation float, so
    // it relies on the rotation lying before the translation. Floats outside that run stay as pose
    // had them.
    std::copy(mixed + PoseQuat::kRotation, mixed + PoseQuat::kTranslation + 3, shown + PoseQuat::kRotation);
  });
}

// The inverse of q; a zero quaternion (a broken pose) is its own.
CQuaternion Inverse(const CQuaternion& q) {
  // Dividing the conjugate by the squared length also inverts a quaternion that is not of unit
  // length: (2, 0, 0, 0) has n = 4 and gives (0.5, 0, 0, 0), and the two multiply to 1.
  const float n = q.Dot(q);
  if (n <= 0.0f) return q;
  return CQuaternion(q.w / n, -q.x / n, -q.y / n, -q.z / n);
}

// Adds to pose what the next task did since its first pose: the turn from start to now, in
// front of each joint's rotation, and the travel.
void AddMotionSince(float* pose, const float* start, const float* now) {
  ForEachBlendedJoint([&](int joint) {
    float* shown = pose + joint * kFloatsPerJoint;
    const float* s = start + joint * kFloatsPerJoint;
    const float* n = now + joint * kFloatsPerJoint;
    CQuaternion turn;
    // When now equals start the turn is the identity and the travel is zero, so nothing is added
    // on the first frame. A joint whose translation went from 2 to 5 since then adds 3 to the
    // shown one.
    turn.Multiply(PoseQuat::Load(n), Inverse(PoseQuat::Load(s)));
    CQuaternion rotation;
    rotation.Multiply(turn, PoseQuat::Load(shown));
    PoseQuat::Store(shown, rotation);
    for (int i = PoseQuat::kTranslation; i < PoseQuat::kTranslation + 3; ++i) shown[i] += n[i] - s[i];
  });
}

// The frozen poses read no expressions: what they show was fixed when they were made.
class ExpressionsOff {
 public:
  // The choreographer is remembered here so that the destructor switches expressions back on for
  // the same one. The scope has to close before the next task is evaluated, as that task runs with
  // expressions on.
  ExpressionsOff() : m_choreographer(Choreographer::Current()) {
    if (m_choreographer) m_choreographer->SetExpressionEvaluation(false);
  }
  ~ExpressionsOff() {
    if (m_choreographer) m_choreographer->SetExpressionEvaluation(true);
  }
  ExpressionsOff(const ExpressionsOff&) = delete;
  ExpressionsOff& operator=(const ExpressionsOff&) = delete;

 private:
  Choreographer* m_choreographer;
};

}  // namespace

void* Transition::operator new(size_t size) {
  // The subclasses inherit this pair, so size is that of the class being made, and memory taken
  // from this pool must go back through the matching delete.
  return Dornal::Character::AllocatorTransition::g_allocator.AllocObject(unsigned(size));
}
void Transition::operator delete(void* object) {
  Dornal::Character::AllocatorTransition::g_allocator.FreeObject(object);
}

Transition::Transition(Pointer<Task> from, Pointer<Task> nextStart, Pointer<Task> next, float duration)
    : Task(next->GetState(), next->GetOwnerId()),
      m_from(std::move(from)),
      m_nextStart(std::move(nextStart)),
      m_next(std::move(next)),
      m_remaining(duration),
      m_duration(duration) {}

Transition::Transition(const Transition& other)
    : Task(other),
      m_from(CloneOf(other.m_from)),
      m_nextStart(CloneOf(other.m_nextStart)),
      m_next(CloneOf(other.m_next)),
      m_remaining(other.m_remaining),
      m_duration(other.m_duration),
      m_phase(other.m_phase) {}

Task::Pointer<Task> Transition::Create(Pointer<Task> from, Pointer<Task> next, float duration) {
  if (!next) {
    SysPrintMsg("Transition: nothing to transition to\n");
    return {};
  }
  if (!from) return next;
  // A duration of 0 makes a cross-fade that ends on its first step. A duration of -0.5 makes a
  // motion-preserving transition of 0.5 seconds, whose start pose is frozen from next before the
  // transition evaluates it.
  if (duration >= 0.0f) return new CrossFadeTransition(Frozen(from), next, duration);
  return new MotionPreservingTransition(Frozen(from), Frozen(next), next, -duration);
}

bool Transition::Busy() { return m_next->Busy(); }

void Transition::EvaluateIn(Phase phase, const Pointer<Task>& task, float dt, float* pose) {
  m_phase = phase;
  if (task) task->Evaluate(dt, pose);
  m_phase = kPhaseNone;
}

void Transition::EvalPose(float dt, float* pose) {
  QPROFILE("Transition");
  const float before = m_remaining;
  m_remaining -= dt;
  // Snapping to exactly 0 makes the comparison below reliable and keeps a finished transition
  // finished on later steps. It also means a zero duration never reaches the division.
  if (m_remaining < kFinishTime) m_remaining = 0.0f;
  if (m_remaining == 0.0f) {
    m_from = nullptr;
    m_nextStart = nullptr;
    EvaluateIn(kPhaseNext, m_next, dt, pose);
    return;
  }
  // The weight is the mean of the shares before and after the step: with a duration of 0.5 and a
  // first step of 0.1 it is (1.0 + 0.8) / 2 = 0.9.
  PerformBlend((before / m_duration + m_remaining / m_duration) * 0.5f, dt, pose);
}

void Transition::HandleMessage() {
  // Notices raised while a frozen pose is evaluated arrive in another phase and are dropped, so
  // the old task cannot signal through the transition.
  if (m_phase == kPhaseNext) Task::HandleMessage();
}

void Transition::HandlePose(unsigned pose) {
  if (m_phase == kPhaseNext) Task::HandlePose(pose);
}

void Transition::HandleCycleEnd() {
  if (m_phase == kPhaseNext) Task::HandleCycleEnd();
}

void Transition::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("Transition (0x%08x)\n", unsigned(reinterpret_cast<uintptr_t>(this)));
  if (m_from) {
    DumpPrefix(indent);
    SysPrintMsg("PREV:\n");
    m_from->Dump(indent + 1);
  }
  if (m_next) {
    DumpPrefix(indent);
    SysPrintMsg("NEXT:\n");
    m_next->Dump(indent + 1);
  }
}

Task::Pointer<Task> CrossFadeTransition::Clone() { return new CrossFadeTransition(*this); }

void CrossFadeTransition::PerformBlend(float w, float dt, float* pose) {
  {
    const ExpressionsOff off;
    EvaluateIn(kPhaseFrom, m_from, 0.0f, pose);
  }
  if (!pose) {
    // Without a buffer there is nothing to mix, but the next task still gets dt so that its time
    // and notices go on.
    EvaluateIn(kPhaseNext, m_next, dt, nullptr);
    return;
  }
  PoseBuffer next;
  EvaluateIn(kPhaseNext, m_next, dt, next.Data());
  // The live pose is the base and the old pose the target, so w = 1 shows the old pose and w = 0
  // the new one.
  MixFromBase(pose, next.Data(), w);
}

Task::Pointer<Task> MotionPreservingTransition::Clone() { return new MotionPreservingTransition(*this); }

void MotionPreservingTransition::PerformBlend(float w, float dt, float* pose) {
  PoseBuffer start;
  {
    const ExpressionsOff off;
    EvaluateIn(kPhaseFrom, m_from, 0.0f, pose);
    EvaluateIn(kPhaseNextStart, m_nextStart, 0.0f, pose ? start.Data() : nullptr);
  }
  if (!pose) {
    EvaluateIn(kPhaseNext, m_next, dt, nullptr);
    return;
  }
  // The order matters: the two still poses are mixed first, then the next task's movement since
  // its start is added in full, unscaled by w.
  MixFromBase(pose, start.Data(), w);
  PoseBuffer now;
  EvaluateIn(kPhaseNext, m_next, dt, now.Data());
  AddMotionSince(pose, start.Data(), now.Data());
}

}  // namespace Dornal::Anim::Pose
