/*
 * Mixes the poses of several sub-tasks into one, picking them by script values: along a line of
 * ranges, along a line of positions with matched playing rates, or inside a triangle of a 2D
 * layout. Each Create refuses a bad count before it allocates, then keeps the sub-task infos.
 * EvalPose reads the values through the current choreographer, chooses the sub-tasks and stores
 * their indices, which PerformBlend and Busy then rely on. The first chosen sub-task writes
 * straight into the caller's pose, and a further one goes through a scratch buffer before being
 * mixed in.
 */
#include "anim/pose/blend.h"

#include <algorithm>
#include <cmath>

#include "anim/pose/choreographer.h"
#include "anim/pose/jointblend_local.h"
#include "character/operation.h"
#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"
#include "gfxlib/profile.h"

namespace Dornal::Anim::Pose {

using Dornal::Character::PoseBuffer;

namespace {

// An empty slot is skipped and leaves the pose untouched. Callers pass a null pose for a sub-task
// that has to move on in time but whose result is not wanted.
void EvaluateTask(const Dornal::Resource::Pointer<Task>& task, float dt, float* pose) {
  if (task) task->Evaluate(dt, pose);
}

// Mixes other into pose by w, over the joints blends mix.
void BlendPoses(float* pose, const float* other, float w) {
  constexpr int n = PoseBuffer::kFloatsPerJoint;
  ForEachBlendedJoint([&](int joint) { BlendJoint(pose + joint * n, other + joint * n, w); });
}

// The still pose of every joint the skeleton keeps up to date, written into the pose being
// evaluated (not into the shared output, which may hold another task's pose).
void StillPose(float* pose) {
  Choreographer* choreographer = Choreographer::Current();
  if (pose && choreographer && choreographer->GetSkeleton()) choreographer->GetSkeleton()->GetStillPose(pose, nullptr);
}

}  // namespace

// --- The common part

template <class Info, uint32_t kCapacity>
bool BlendTask<Info, kCapacity>::Fits(int count, const char* name) {
  // Zero is refused as well as too many, since PhaseMatchedLinearBlend reads the first and last
  // info without looking at the count.
  if (count > 0 && uint32_t(count) <= kCapacity) return true;
  SysPrintMsg("%s: %d sub-tasks for a blend of 1 to %u\n", name, count, unsigned(kCapacity));
  return false;
}

// Copies without a bounds check, so Fits must have accepted the count first.
template <class Info, uint32_t kCapacity>
void BlendTask<Info, kCapacity>::Keep(int count, const Info* infos) {
  m_count = uint32_t(count);
  for (uint32_t i = 0; i < m_count; ++i) m_infos[i] = infos[i];
}

// Run on a fresh copy, whose infos still point at the original's sub-tasks. Cloning them lets the
// two blends play without advancing each other.
template <class Info, uint32_t kCapacity>
void BlendTask<Info, kCapacity>::CloneSubTasks() {
  for (uint32_t i = 0; i < m_count; ++i)
    if (m_infos[i].task) m_infos[i].task = m_infos[i].task->Clone();
}

// One finished or empty sub-task is enough to end the blend, even one that is not being mixed at
// the moment.
template <class Info, uint32_t kCapacity>
bool BlendTask<Info, kCapacity>::EverySubTaskBusy() {
  for (uint32_t i = 0; i < m_count; ++i)
    if (!m_infos[i].task || !m_infos[i].task->Busy()) return false;
  return true;
}

template <class Info, uint32_t kCapacity>
template <class Blend>
Task::Pointer<Task> BlendTask<Info, kCapacity>::CopyOf(const Blend& blend) {
  // Blend is the concrete class, so the copy comes from that class's own pool.
  Pointer<Blend> copy = new Blend(blend);
  copy->CloneSubTasks();
  return copy;
}

// Advances the sub-tasks left out of the mix, so that they have kept time when the value moves on
// to them. An index of -1 matches none, so an unused slot excludes nothing.
template <class Info, uint32_t kCapacity>
void BlendTask<Info, kCapacity>::AdvanceOthers(float dt, int a, int b, int c) {
  for (int i = 0; i < int(m_count); ++i)
    if (i != a && i != b && i != c) EvaluateTask(m_infos[i].task, dt, nullptr);
}

// --- LinearBlend

void* LinearBlend::operator new(size_t size) {
  // Each blend class has its own pool, and operator delete must hand the object back to the same
  // one.
  return Dornal::Character::AllocatorLinearBlend::g_allocator.AllocObject(unsigned(size));
}
void LinearBlend::operator delete(void* object) {
  Dornal::Character::AllocatorLinearBlend::g_allocator.FreeObject(object);
}

LinearBlend::LinearBlend(LuaScript& from, LuaScript& to, LuaScript& time)
    : m_fader(from, to, time, Choreographer::Current()) {}

Task::Pointer<Task> LinearBlend::Create(LuaScript& from, LuaScript& to, LuaScript& time, int count,
                                        SubTaskInfo* infos) {
  if (!Fits(count, "LinearBlend")) return {};
  Pointer<LinearBlend> blend = new LinearBlend(from, to, time);
  blend->Keep(count, infos);
  return blend;
}

Task::Pointer<Task> LinearBlend::Clone() { return CopyOf(*this); }

// With no sub-task chosen the blend counts as busy, so a value outside the ranges does not end it.
bool LinearBlend::Busy() { return m_lower < 0 || EverySubTaskBusy(); }

void LinearBlend::EvalPose(float dt, float* pose) {
  QPROFILE("LinearBlend");
  const float x = m_fader.GetValue(dt, Choreographer::Current());
  m_lower = m_upper = -1;
  // Takes the first range that does not end before x, which relies on the infos being sorted. With
  // ranges 0 to 1 and 3 to 4, x = 0.5 plays the first alone and x = 2 falls in the gap and mixes
  // both. A value below the first range plays the first sub-task.
  for (int i = 0; i < int(m_count); ++i) {
    if (x > m_infos[i].rangeEnd) continue;
    if (m_infos[i].rangeStart <= x || i == 0) {
      m_lower = m_upper = i;
      EvaluateTask(m_infos[i].task, dt, pose);
    } else {
      m_lower = i - 1;
      m_upper = i;
      const float start = m_infos[i - 1].rangeStart;
      PerformBlend((x - start) / (m_infos[i].rangeStart - start), dt, pose);
    }
    break;
  }
  AdvanceOthers(dt, m_lower, m_upper);
  // Reached with m_lower still -1 when x lies past the end of the last range.
  if (m_lower < 0) StillPose(pose);
}

void LinearBlend::PerformBlend(float w, float dt, float* pose) {
  QPROFILE("PerformBlend");
  // With no pose wanted both sub-tasks still advance, but the scratch buffer and the mixing are
  // saved.
  if (!pose) {
    EvaluateTask(m_infos[m_lower].task, dt, nullptr);
    EvaluateTask(m_infos[m_upper].task, dt, nullptr);
    return;
  }
  PoseBuffer upper;
  EvaluateTask(m_infos[m_lower].task, dt, pose);
  EvaluateTask(m_infos[m_upper].task, dt, upper.Data());
  BlendPoses(pose, upper.Data(), w);
}

void LinearBlend::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("LinearBlend\n");
}

// --- PhaseMatchedLinearBlend

void* PhaseMatchedLinearBlend::operator new(size_t size) {
  return Dornal::Character::AllocatorPhaseMatchedLinearBlend::g_allocator.AllocObject(unsigned(size));
}
void PhaseMatchedLinearBlend::operator delete(void* object) {
  Dornal::Character::AllocatorPhaseMatchedLinearBlend::g_allocator.FreeObject(object);
}

Task::Pointer<Task> PhaseMatchedLinearBlend::Create(LuaScript& value, int count, SubTaskInfo* infos) {
  if (!Fits(count, "PhaseMatchedLinearBlend")) return {};
  Pointer<PhaseMatchedLinearBlend> blend = new PhaseMatchedLinearBlend(value);
  blend->Keep(count, infos);
  return blend;
}

Task::Pointer<Task> PhaseMatchedLinearBlend::Clone() { return CopyOf(*this); }

bool PhaseMatchedLinearBlend::Busy() { return m_lower < 0 || EverySubTaskBusy(); }

// A sub-task at position 0 plays at its own rate rather than at 0/0.
float PhaseMatchedLinearBlend::RateAt(float x, int i) const {
  // Scales the rate by how far x is from the sub-task's own position: x = 3 at position 2 with
  // phaseRate 0.5 gives 0.75.
  const float position = m_infos[i].position;
  return (position != 0.0f ? x / position : 1.0f) * m_infos[i].phaseRate;
}

void PhaseMatchedLinearBlend::EvalPose(float dt, float* pose) {
  QPROFILE("PhaseMatchedLinearBlend");
  Choreographer* choreographer = Choreographer::Current();
  const float x = choreographer ? choreographer->GetValue(*m_pExpression) : 0.0f;
  m_lower = m_upper = -1;
  const int last = int(m_count) - 1;
  float s = 1.0f;
  // At or beyond either end one sub-task plays alone, sped up or slowed down to suit x. A lone
  // sub-task is both first and last, so any numeric x ends up here and the other branch has at
  // least two to work with.
  if (x <= m_infos[0].position || x >= m_infos[last].position) {
    m_lower = x <= m_infos[0].position ? 0 : last;
    s = RateAt(x, m_lower);
    EvaluateTask(m_infos[m_lower].task, dt * s * m_infos[m_lower].timeScale, pose);
  } else {
    // Finds the first position above x. The one before it is at or below x, so the divisor for w
    // is positive; an x exactly on a middle position makes that sub-task the lower one with w = 0.
    m_upper = 1;
    while (m_upper < last && m_infos[m_upper].position <= x) ++m_upper;
    m_lower = m_upper - 1;
    const SubTaskInfo& lower = m_infos[m_lower];
    const SubTaskInfo& upper = m_infos[m_upper];
    const float w = (x - lower.position) / (upper.position - lower.position);
    // Both sub-tasks share one mixed rate and differ only by timeScale, which keeps them in phase.
    // Positions 1 and 3 with rates 1 and 2 at x = 1.5 give w = 0.25 and s = 1.25; time scales of 1
    // and 0.5 then step them by 1.25 dt and 0.625 dt.
    s = (1.0f - w) * lower.phaseRate + w * upper.phaseRate;
    PerformBlend(w, dt * s * lower.timeScale, dt * s * upper.timeScale, pose);
  }
  // The rest run at the same shared rate, so they are in phase when x reaches them. When one plays
  // alone m_upper is -1 and excludes nothing.
  for (int i = 0; i <= last; ++i)
    if (i != m_lower && i != m_upper) EvaluateTask(m_infos[i].task, dt * s * m_infos[i].timeScale, nullptr);
}

void PhaseMatchedLinearBlend::PerformBlend(float w, float dtLower, float dtUpper, float* pose) {
  QPROFILE("PerformBlend");
  if (!pose) {
    EvaluateTask(m_infos[m_lower].task, dtLower, nullptr);
    EvaluateTask(m_infos[m_upper].task, dtUpper, nullptr);
    return;
  }
  // The lower sub-task uses the caller's pose as its buffer, so w is the weight of the upper one.
  PoseBuffer upper;
  EvaluateTask(m_infos[m_lower].task, dtLower, pose);
  EvaluateTask(m_infos[m_upper].task, dtUpper, upper.Data());
  BlendPoses(pose, upper.Data(), w);
}

void PhaseMatchedLinearBlend::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("PhaseMatchedLinearBlend\n");
}

// --- MatrixBlend

void* MatrixBlend::operator new(size_t size) {
  return Dornal::Character::AllocatorMatrixBlend::g_allocator.AllocObject(unsigned(size));
}
void MatrixBlend::operator delete(void* object) {
  Dornal::Character::AllocatorMatrixBlend::g_allocator.FreeObject(object);
}

Task::Pointer<Task> MatrixBlend::Create(LuaScript& x, LuaScript& y, Dornal::Character::MatrixBlendOperator* op,
                                        int count, SubTaskInfo* infos) {
  if (!Fits(count, "MatrixBlend")) return {};
  Pointer<MatrixBlend> blend = new MatrixBlend(x, y, op);
  blend->Keep(count, infos);
  return blend;
}

Task::Pointer<Task> MatrixBlend::Clone() { return CopyOf(*this); }

bool MatrixBlend::Busy() {
  // Before a first triangle has been found the blend counts as busy; after that sub-task 0 alone
  // decides.
  if (m_indices[0] < 0) return true;
  return m_infos[0].task && m_infos[0].task->Busy();
}

// A point on an edge counts as inside; the first triangle holding the point is used. A triangle
// whose corners lie on one line holds no area to weigh by and is passed over.
void MatrixBlend::EvalPose(float dt, float* pose) {
  if (!pose) return;
  Choreographer* choreographer = Choreographer::Current();
  const float u = choreographer ? choreographer->GetValue(*m_pExpressions[0]) : 0.0f;
  const float v = choreographer ? choreographer->GetValue(*m_pExpressions[1]) : 0.0f;
  const uint32_t triangles = m_pOperator ? m_pOperator->GetTriangleCount() : 0;
  for (uint32_t t = 0; t < triangles; ++t) {
    const auto& triangle = m_pOperator->GetTriangle(t);
    const uint32_t a = triangle.index[0], b = triangle.index[1], c = triangle.index[2];
    // A triangle may name a sub-task this blend was not given; passing over it keeps the reads of
    // m_infos within the kept entries.
    if (a >= m_count || b >= m_count || c >= m_count) continue;
    const float ax = m_infos[a].x, ay = m_infos[a].y, bx = m_infos[b].x, by = m_infos[b].y;
    const float cx = m_infos[c].x, cy = m_infos[c].y;
    // Each value tells by its sign on which side of an edge the point lies. Accepting all
    // non-negative or all non-positive makes the test independent of the order in which the
    // corners are listed.
    const float e1 = (u - ax) * (by - ay) - (v - ay) * (bx - ax);
    const float e2 = (u - bx) * (cy - by) - (v - by) * (cx - bx);
    const float e3 = (u - cx) * (ay - cy) - (v - cy) * (ax - cx);
    const bool inside = (e1 >= 0.0f && e2 >= 0.0f && e3 >= 0.0f) || (e1 <= 0.0f && e2 <= 0.0f && e3 <= 0.0f);
    const float d = (bx - ax) * (cy - by) - (by - ay) * (cx - bx);
    if (!inside || d == 0.0f) continue;
    m_indices[0] = int32_t(a), m_indices[1] = int32_t(b), m_indices[2] = int32_t(c);
    // A corner's weight is the area of the triangle formed by the point and the opposite edge,
    // divided by the whole area; d is twice that whole area, signed. For corners (0, 0), (1, 0)
    // and (0, 1) the point (0.25, 0.5) gives wa = 0.25 and wb = 0.25, leaving 0.5 for the third.
    const float wa = std::fabs(((cx - bx) * (v - cy) - (cy - by) * (u - cx)) / d);
    const float wb = std::fabs(((ax - cx) * (v - ay) - (ay - cy) * (u - ax)) / d);
    PerformBlend(wa, wb, 1.0f - wa - wb, dt, pose);
    return;
  }
  // Reached when no triangle holds the point or there is no operator; the pose then falls back to
  // the still pose under the choreographer's bone mask.
  if (choreographer && choreographer->GetSkeleton())
    choreographer->GetSkeleton()->GetStillPose(pose, choreographer->GetBoneMask());
  SysPrintMsg("MATRIX BLEND: Did not find a valid region! ");
  SysPrintMsg("(coords: %.4f, %.4f. Locking still pose!)\n", double(u), double(v));
}

void MatrixBlend::PerformBlend(float wa, float wb, float wc, float dt, float* pose) {
  AdvanceOthers(dt, m_indices[0], m_indices[1], m_indices[2]);
  PoseBuffer other;
  EvaluateTask(m_infos[m_indices[0]].task, dt, pose);
  // Three poses are mixed in two steps, so the second weight is taken relative to the first pair:
  // weights 0.25, 0.25 and 0.5 mix b in by 0.5, and then c by 0.5, which leaves a and b a quarter
  // each. On corner c both wa and wb are 0, and the test avoids 0/0.
  if (wb != 0.0f) {
    EvaluateTask(m_infos[m_indices[1]].task, dt, other.Data());
    BlendPoses(pose, other.Data(), wb / (wa + wb));
  }
  // The scratch buffer can be used again because b has already been mixed into the pose.
  EvaluateTask(m_infos[m_indices[2]].task, dt, other.Data());
  BlendPoses(pose, other.Data(), wc);
}

void MatrixBlend::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("MatrixBlend\n");
}

}  // namespace Dornal::Anim::Pose
