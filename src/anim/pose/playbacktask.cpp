/*
 * Plays an animation for a number of cycles or endlessly and turns its root motion into steps:
 * when the bone mask includes the root, the output pose carries the movement since the last kept
 * root, not a place. EvalPose advances its own clock by dt, while EvalSpecificPose is given both
 * ends of the interval. Both sample the joints, replace the root with the step, keep the sampled
 * root for the next one, and then send the events passed to the current choreographer.
 * Construction and evaluation therefore need the right choreographer to be current.
 */
#include "anim/pose/playbacktask.h"

#include <cmath>

#include "anim/pose/choreographer.h"
#include "character/poolallocator.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"
#include "gfxlib/profile.h"
#include "gfxlib/transform.h"

namespace Dornal::Anim::Pose {

using Dornal::Character::Animation;

namespace {

constexpr COORD4 kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

// Dividing by the squared length gives the true inverse for a quaternion that is not of unit
// length; q must not be zero.
COORD4 Inverse(const COORD4& q) {
  const float n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

// The Hamilton product: the result turns by q first and then by p, so the order of arguments
// matters in every delta below.
COORD4 Product(const COORD4& p, const COORD4& q) {
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// R(q) v for a column vector v.
COORD3 Rotate(const COORD4& q, const COORD3& v) {
  const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z, wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {(1.0f - 2.0f * (yy + zz)) * v.x + 2.0f * (xy - wz) * v.y + 2.0f * (xz + wy) * v.z,
          2.0f * (xy + wz) * v.x + (1.0f - 2.0f * (xx + zz)) * v.y + 2.0f * (yz - wx) * v.z,
          2.0f * (xz - wy) * v.x + 2.0f * (yz + wx) * v.y + (1.0f - 2.0f * (xx + yy)) * v.z};
}

COORD3 Minus(const COORD3& a, const COORD3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
COORD3 Plus(const COORD3& a, const COORD3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// Whether the evaluation writes the root: no mask (all joints), or one that selects joint 0.
bool MaskHasRoot(const Mask* mask) { return !mask || mask->Has(0); }

// Null can mean all joints or no current choreographer; MaskHasRoot takes both as including the
// root.
const Mask* CurrentMask() {
  Choreographer* choreographer = Choreographer::Current();
  return choreographer ? choreographer->GetBoneMask() : nullptr;
}

// Loops this much longer than the animation are cut with fmod rather than step by step.
constexpr float kStepwiseWrapLimit = 1024.0f;

}  // namespace

void* PlaybackTask::operator new(size_t size) {
  return Dornal::Character::AllocatorPlaybackTask::g_allocator.AllocObject(unsigned(size));
}
void PlaybackTask::operator delete(void* object) {
  Dornal::Character::AllocatorPlaybackTask::g_allocator.FreeObject(object);
}

Dornal::Resource::Pointer<PlaybackTask> PlaybackTask::Create(unsigned animationId, unsigned playCount, float startTime,
                                                             float rate) {
  return new PlaybackTask(animationId, playCount, startTime, rate);
}

PlaybackTask::PlaybackTask(unsigned animationId, unsigned playCount, float startTime, float rate)
    : m_localTime(startTime),
      m_lastEvaluatedTime(startTime),
      m_playCount(int32_t(playCount)),
      m_rate(rate),
      m_animationId(animationId) {
  Choreographer* choreographer = Choreographer::Current();
  m_pSkeleton = choreographer ? choreographer->GetSkeleton() : nullptr;
  m_pAnimation = Animation::Alloc(animationId, nullptr, m_pSkeleton ? m_pSkeleton->GetData() : nullptr);
  if (!m_pAnimation) {
    SysPrintMsg("PlaybackTask: no animation %08x for this skeleton: the still pose plays\n", animationId);
  } else {
    m_duration = m_pAnimation->GetDuration();
  }
  // Three plays of a 2 s animation end at 6 s. A count of 0, or one that turns negative as a
  // signed number, plays endlessly.
  m_endTime = m_playCount > 0 ? float(m_playCount) * m_duration : kEndless;
  if (m_pAnimation) {
    // The roots at both ends of the cycle serve steps across the loop point; the one at the start
    // time is what the first step is measured from.
    Dornal::Character::PoseBuffer buffer;
    m_pAnimation->GetRootTransform(buffer.Data(), 0.0f, m_startRootTranslation, m_startRootRotation);
    m_pAnimation->GetRootTransform(buffer.Data(), m_duration, m_endRootTranslation, m_endRootRotation);
    m_pAnimation->GetRootTransform(buffer.Data(), startTime, m_lastRootTranslation, m_lastRootRotation);
  }
  m_startRotationInverse = Inverse(m_startRootRotation);
  m_lastRotationInverse = Inverse(m_lastRootRotation);
  m_accumulatedRotation = kIdentity;
}

void PlaybackTask::AssignOpcodes(unsigned count, Dornal::Character::Opcode* events) {
  // The records are kept by pointer, not copied, so they must outlive their use by this task.
  m_eventCount = events ? count : 0;
  m_pEvents = events;
  const Dornal::Character::Opcode* first = nullptr;
  const Dornal::Character::Opcode* last = nullptr;
  for (unsigned i = 0; i < m_eventCount; ++i) {
    const Dornal::Character::Opcode& op = events[i];
    // A single hold record anywhere in the list freezes the whole task: EvalPose stops advancing
    // and Busy reports false.
    if (op.m_kind == Dornal::Character::Opcode::kHold) m_hold = 1;
    if (op.m_kind != Dornal::Character::Opcode::kCorePose) continue;
    // The records need not be sorted by frame. Among core poses on the same frame, the earliest in
    // the list wins, here and for the last one.
    if (!first || op.m_frame < first->m_frame) first = &op;
    if (!last || op.m_frame > last->m_frame) last = &op;
  }
  if (first) SetInitialCorePose(first->m_argLow);
  if (last) SetFinalCorePose(last->m_argLow);
}

bool PlaybackTask::Busy() {
  if (m_hold || !m_pAnimation) return false;
  // An end time of zero, as a zero-length animation with a finite count has, stays busy rather
  // than finishing at once.
  if (m_endTime == 0.0f) return true;
  return m_elapsedTime + kBusyMargin < m_endTime;
}

void PlaybackTask::StillPose(float* pose) {
  Choreographer* choreographer = Choreographer::Current();
  if (pose && choreographer && choreographer->GetSkeleton()) choreographer->GetSkeleton()->GetStillPose(pose, nullptr);
}

void PlaybackTask::EvalPose(float dt, float* pose) {
  QPROFILE("EvalPose");
  if (!m_pAnimation) {
    StillPose(pose);
    return;
  }
  const float step = m_hold ? 0.0f : dt;
  m_elapsedTime += step;
  float local = m_localTime + step;
  // At the end the clock stops and the last frame is shown; wrapping could show the start of the
  // cycle instead.
  if (m_elapsedTime >= m_endTime) {
    m_elapsedTime = m_endTime;
    local = m_duration;
  }
  // With no length, the subtracting loop below would never finish.
  if (m_duration <= 0.0f) {
    local = 0.0f;
  } else if (local > m_duration * kStepwiseWrapLimit) {
    local = std::fmod(local, m_duration);
    // An exact multiple maps to the end of the cycle, as in the loop below: with a 2 s animation,
    // 4 becomes 2 and 5 becomes 1.
    if (local == 0.0f) local = m_duration;
  } else {
    while (local > m_duration) local -= m_duration;
  }
  Choreographer* choreographer = Choreographer::Current();
  if (pose) {
    DoEval(local, pose);
  } else if (local < m_localTime && choreographer) {
    HandleCycleEnd();
  }
  // This comes before the events, so that a core-pose record at time zero can still replace it.
  // For a held task the final core pose set next wins.
  if (m_elapsedTime == 0.0f && choreographer) choreographer->SetCurrentCorePose(GetInitialCorePose());
  if (m_hold) {
    if (choreographer) choreographer->SetCurrentCorePose(GetFinalCorePose());
  } else {
    // Events go by the running time, not the wrapped one, so that passed cycles can be counted.
    HandleOpcodes(m_elapsedTime);
  }
  // Stored last, because DoEval and the wrap test above need the previous value.
  m_localTime = local;
}

void PlaybackTask::ReadLastRoot(float time) {
  // A scratch buffer keeps this extra sample from overwriting the output pose.
  Dornal::Character::PoseBuffer buffer;
  COORD3 t;
  COORD4 q;
  m_pAnimation->GetRootTransform(buffer.Data(), time, t, q);
  KeepLastRoot(t, q);
}

void PlaybackTask::HandOutRootDelta(float* pose, const COORD3& d, const COORD4& dq) {
  // The step is turned into the frame the root had before it. With an identity start rotation and
  // 90 degrees about z accumulated, a step of (0, 1, 0) becomes (1, 0, 0).
  const COORD4 frame = Product(m_startRootRotation, m_accumulatedRotation);
  const COORD3 local = Rotate(Inverse(frame), d);
  if (pose) Animation::SetRootTransform(pose, local, dq);
}

const Mask* PlaybackTask::EvalMasked(float time, float* pose, COORD3& t, COORD4& q) const {
  const Mask* mask = CurrentMask();
  m_pAnimation->EvalSQT(time, pose, mask);
  // The root must be read here, before HandOutRootDelta overwrites it with the step.
  Animation::GetRootTransform(pose, t, q);
  return mask;
}

void PlaybackTask::HandOutStep(float* pose, const COORD3& t, const COORD4& q) {
  const COORD4 dq = Product(q, m_lastRotationInverse);
  HandOutRootDelta(pose, Minus(t, m_lastRootTranslation), dq);
  // Updated only after the step is handed out, which needs the rotation from before it.
  m_accumulatedRotation = Product(dq, m_accumulatedRotation);
}

void PlaybackTask::KeepLastRoot(const COORD3& t, const COORD4& q) {
  m_lastRootTranslation = t;
  m_lastRootRotation = q;
  m_lastRotationInverse = Inverse(q);
}

void PlaybackTask::DoEval(float time, float* pose) {
  if (!m_pAnimation || !pose) return;
  COORD3 t;
  COORD4 q;
  if (!MaskHasRoot(EvalMasked(time, pose, t, q))) return;
  // The step before was taken without a pose: measure from where it left the root.
  if (m_lastEvaluatedTime != m_localTime) ReadLastRoot(m_localTime);
  HandOutStep(pose, t, q);
  KeepLastRoot(t, q);
  // EvalPose then stores the same time in m_localTime, so the two agree on the next frame unless a
  // step skips this line.
  m_lastEvaluatedTime = time;
}

void PlaybackTask::EvalSpecificPose(float previousTime, float time, float* pose, COORD3* rootTranslation,
                                    float* rootRotation) {
  QPROFILE("EvalSpecificPose");
  if (!m_pAnimation) {
    StillPose(pose);
    return;
  }
  m_localTime = previousTime;
  m_elapsedTime = time;
  if (pose) DoEvalSpecific(previousTime, time, pose, rootTranslation, rootRotation);
  // Events handled at another time say nothing of this interval's start.
  if (m_lastEventTime != m_localTime) m_handledAtTime = 0;
  // The event search starts at the caller's previous time, wherever the last search ended.
  m_lastEventTime = m_localTime;
  // For an interval across the loop point the end is unwrapped: from 1.8 to 0.2 in a 2 s animation
  // is searched as 1.8 to 2.2. The caller's time is put back afterwards.
  if (m_elapsedTime < m_localTime) m_elapsedTime += m_duration;
  HandleOpcodes(m_elapsedTime);
  m_elapsedTime = time;
}

void PlaybackTask::DoEvalSpecific(float previousTime, float time, float* pose, COORD3* rootTranslation,
                                  float* rootRotation) {
  if (!m_pAnimation || !pose) return;
  COORD3 t;
  COORD4 q;
  const Mask* mask = EvalMasked(time, pose, t, q);
  if (rootTranslation) *rootTranslation = t;
  if (rootRotation) {
    // The heading is the direction of the turned x axis in the xy plane, in radians.
    const COORD3 axis = Rotate(q, {1.0f, 0.0f, 0.0f});
    *rootRotation = std::atan2(axis.y, axis.x);
  }
  if (MaskHasRoot(mask)) {
    if (previousTime <= time) {
      // The step runs from the last kept root, not from a fresh sample at previousTime.
      HandOutStep(pose, t, q);
    } else {
      // Across the loop point: the rest of the cycle, then the start of the next.
      const COORD3 d = Plus(Minus(m_endRootTranslation, m_lastRootTranslation), Minus(t, m_startRootTranslation));
      // The turn is split like the translation above: with a root going from 0 to 10, last at 9
      // and now at 1, the step is (10 - 9) + (1 - 0) = 2.
      const COORD4 toEnd = Product(m_endRootRotation, m_lastRotationInverse);
      const COORD4 fromStart = Product(q, m_startRotationInverse);
      HandOutRootDelta(pose, d, Product(fromStart, toEnd));
      // The accumulated rotation starts over with the new cycle, holding only the turn since its
      // start.
      m_accumulatedRotation = fromStart;
    }
    KeepLastRoot(t, q);
  }
  m_elapsedTime = time;
  m_localTime = previousTime;
}

CVector3 PlaybackTask::GetAnimTranslation() {
  // This is the movement of one cycle, whatever the play count or start time.
  const COORD3 d = Minus(m_endRootTranslation, m_startRootTranslation);
  return CVector3(d.x, d.y, d.z);
}

float PlaybackTask::GetTotalRootZAxisRotation() {
  if (!m_pAnimation) return 0.0f;
  Dornal::Character::PoseBuffer buffer;
  COORD3 t;
  COORD4 q;
  QelGL::Transform start, end;
  m_pAnimation->GetRootTransform(buffer.Data(), 0.0f, t, q);
  COORD4 position{t.x, t.y, t.z, 1.0f};
  start.BuildQuatTrans(&q, &position);
  m_pAnimation->GetRootTransform(buffer.Data(), m_endTime, t, q);
  position = {t.x, t.y, t.z, 1.0f};
  end.BuildQuatTrans(&q, &position);
  const float ax = start.m[0][0], ay = start.m[0][1], bx = end.m[0][0], by = end.m[0][1];
  const float cross = ax * by - ay * bx;
  // The angle comes out unsigned and takes its sign from the cross product. It stays within half a
  // turn, so 270 degrees reads as 90 the other way.
  const float angle = std::atan2(std::fabs(cross), ax * bx + ay * by);
  return cross < 0.0f ? -angle : angle;
}

void PlaybackTask::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("PlaybackTask\n");
}

void PlaybackTask::HandleOpcode(Dornal::Character::Opcode& op) {
  // Without a current choreographer the event is dropped.
  if (Choreographer* choreographer = Choreographer::Current()) choreographer->HandleOpcode(op);
}

// The first cycle k (from 1) whose end k x duration is at or beyond the time.
int PlaybackTask::CycleOf(float time) const {
  // The guess is made in double, then corrected by the loops with the same float products
  // DetermineInLoopTime uses. With a 2 s cycle, times 0 and 2 are in cycle 1, and 2.1 is in cycle
  // 2.
  double guess = std::ceil(double(time) / double(m_duration));
  // The negated test also catches NaN, keeping the conversion to int within range.
  if (!(guess < 2.0e9)) guess = 2.0e9;
  int k = guess < 1.0 ? 1 : int(guess);
  while (float(k) * m_duration < time && k < 2000000000) ++k;
  while (k > 1 && float(k - 1) * m_duration >= time) --k;
  return k;
}

float PlaybackTask::DetermineInLoopTime(float time, int cycle) const {
  // With a 2 s cycle, time 5 in cycle 3 gives 1, and time 4 in cycle 2 gives 2, not 0. The clamp
  // absorbs rounding.
  const float t = time - float(cycle - 1) * m_duration;
  return t < 0.0f ? 0.0f : (t > m_duration ? m_duration : t);
}

// The event search needs cycles of positive length: a zero-length animation fires nothing. The
// handled-at-time flag says that the events exactly at the last event time have fired (the
// interval handled last was closed at its end), so the next interval leaves them out rather than
// firing them a second time.
void PlaybackTask::HandleOpcodes(float t) {
  if (m_eventCount == 0 || m_duration <= 0.0f) return;
  // A time that runs backwards fires nothing and leaves the last event time where it was.
  if (m_lastEventTime > t) return;
  bool fromHandled = false;
  if (m_lastEventTime == t) {
    // Repeated calls at an unchanged time, such as a zero step, fire the events exactly there
    // once.
    if (m_handledAtTime) return;
    m_handledAtTime = 1;
  } else {
    fromHandled = m_handledAtTime != 0;
    m_handledAtTime = 0;
  }
  const int last = CycleOf(m_lastEventTime), now = CycleOf(t);
  const float from = DetermineInLoopTime(m_lastEventTime, last);
  float to = DetermineInLoopTime(t, now);
  const float cycleEnd = m_duration + kCycleEndMargin;
  if (last == now) {
    if (to == m_duration) {
      // Intervals are open at their end, so the margin lets in an event exactly at the end of the
      // cycle, and the flag keeps the next interval from firing it again.
      to += kCycleEndMargin;
      m_handledAtTime = 1;
    }
    HandleOpcodeInterval(from, to, fromHandled);
  } else {
    // From 1.8 to 2.3 in a 2 s animation, this covers 1.8 to the cycle's end, and the last call
    // covers 0 to 0.3. Whole cycles skipped by a long step each fire in between.
    HandleOpcodeInterval(from, cycleEnd, fromHandled);
    for (int k = last + 1; k < now; ++k) HandleOpcodeInterval(0.0f, cycleEnd, false);
    HandleOpcodeInterval(0.0f, to, false);
  }
  m_lastEventTime = t;
}

void PlaybackTask::HandleOpcodeInterval(float from, float to, bool fromHandled) {
  for (uint32_t i = 0; i < m_eventCount; ++i) {
    const float time = float(m_pEvents[i].m_frame) / Animation::ms_fPlaybackRate;
    if (fromHandled && time == from) continue;
    // The second test serves an interval of no length, which the half-open range would leave
    // empty.
    if ((from <= time && time < to) || time == from) HandleOpcode(m_pEvents[i]);
  }
}

}  // namespace Dornal::Anim::Pose
