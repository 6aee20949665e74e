/*
 * Adds stored corrections to a chain of joints in an animated pose so that the aim joint's Y axis
 * swings towards a target. Init records two joint lists, the path from the root to the aim joint
 * and the chain from its end joint up to its start; an empty chain marks a failed set-up and makes
 * ModifyPose return at once. Aim puts last frame's corrections into the pose, measures target and
 * aim direction there, then walks up the chain sharing out the remaining turn. The corrections
 * persist between frames, so switching off can fade them out instead of dropping them.
 */
#include "anim/pose/aimmodifier_local.h"

#include <algorithm>
#include <cmath>

#include "anim/pose/posequat_local.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"

namespace Dornal::Anim::Pose {

using namespace PoseQuat;
using Dornal::Character::PoseBuffer;

namespace {

// Below this the target lies along the aim axis: no turn, about an arbitrary axis.
constexpr float kAlignedCosine = 0.99999f;

CVector3 Translation(float* pose, int joint) {
  const float* record = Record(pose, joint);
  return CVector3(record[kTranslation], record[kTranslation + 1], record[kTranslation + 2]);
}

// The axis that turns a towards b. A target exactly opposite the aim axis has no such axis:
// any axis square to a turns it, so one is picked rather than dividing by zero.
CVector3 TurnAxis(const CVector3& a, const CVector3& b, float cosine) {
  if (cosine > kAlignedCosine) return CVector3(1.0f, 0.0f, 0.0f);
  CVector3 axis = Cross(a, b);
  if (axis.Length() > 0.0f) {
    axis.SetLength(1.0f);
    return axis;
  }
  // The cross product with X vanishes when a lies along X, so Z takes its place there: a = (1, 0,
  // 0) gives (0, -1, 0).
  axis = Cross(a, std::fabs(a.x) < 0.9f ? CVector3(1.0f, 0.0f, 0.0f) : CVector3(0.0f, 0.0f, 1.0f));
  axis.SetLength(1.0f);
  return axis;
}

// The second bound matters for skeletons larger than a pose buffer, whose later joints have no
// record to read or write. An index of -1 fails here too.
bool InSkeleton(const Dornal::Character::Skeleton* skeleton, int joint) {
  return joint >= 0 && joint < std::min(skeleton->GetNumJoints(), PoseBuffer::kMaxJoints);
}

}  // namespace

void AimModifier::Init(const Dornal::Character::Skeleton* skeleton, float turnSpeed, float jointLimit, int chainStart,
                       int chainEnd, int aimJoint, unsigned priorityValue, bool enabled) {
  m_enabled = enabled ? 1 : 0;
  Init(skeleton, priorityValue, turnSpeed, jointLimit, chainStart, chainEnd, aimJoint);
}

void AimModifier::Init(const Dornal::Character::Skeleton* skeleton, unsigned priorityValue, float turnSpeed,
                       float jointLimit, int chainStart, int chainEnd, int aimJoint) {
  m_priorityValue = priorityValue;
  m_turnSpeed = turnSpeed;
  m_jointLimit = jointLimit;
  m_chainStart = chainStart;
  m_chainEnd = chainEnd;
  m_aimJoint = aimJoint;
  m_cosHalfLimit = std::cos(jointLimit * 0.5f);
  m_sinHalfLimit = std::sin(jointLimit * 0.5f);
  // Cleared before any check, so a refused set-up leaves no joints of an earlier one behind.
  m_pathCount = 0;
  m_chainCount = 0;
  if (!skeleton || !skeleton->GetData() || !InSkeleton(skeleton, aimJoint) || !InSkeleton(skeleton, chainStart) ||
      !InSkeleton(skeleton, chainEnd))
    return;
  if (!BuildPath(skeleton) || !BuildChain(skeleton)) {
    m_pathCount = 0;
    m_chainCount = 0;
  }
}

// Root first, down to the aim joint.
bool AimModifier::BuildPath(const Dornal::Character::Skeleton* skeleton) {
  // The walk goes upwards but the list runs downwards, so the first pass counts and the second
  // fills from the back: joint 5 under 2 under 0 gives length 3 and the list 0, 2, 5.
  int length = 0;
  for (int joint = m_aimJoint; joint >= 0; joint = skeleton->GetData()->GetParent(unsigned(joint))) ++length;
  if (length > kMaxPath) {
    SysPrintMsg("AimModifier: the aim joint lies %d joints deep, more than %d\n", length, kMaxPath);
    return false;
  }
  m_pathCount = length;
  for (int joint = m_aimJoint; joint >= 0; joint = skeleton->GetData()->GetParent(unsigned(joint)))
    m_path[size_t(--length)] = joint;
  return true;
}

// From the chain end up to the chain start; parents lie below their joints, so the walk ends.
bool AimModifier::BuildChain(const Dornal::Character::Skeleton* skeleton) {
  for (int joint = m_chainEnd; joint >= 0; joint = skeleton->GetData()->GetParent(unsigned(joint))) {
    // Tested before storing, so a chain of exactly kMaxChain joints still fits. A failure leaves a
    // partly filled chain, which Init empties.
    if (m_chainCount == kMaxChain) {
      SysPrintMsg("AimModifier: the chain is longer than %d joints\n", kMaxChain);
      return false;
    }
    m_chain[size_t(m_chainCount++)] = {joint, Identity()};
    if (joint == m_chainStart) return true;
  }
  SysPrintMsg("AimModifier: joint %d is not above joint %d\n", int(m_chainStart), int(m_chainEnd));
  return false;
}

void AimModifier::Reset() {
  for (int k = 0; k < m_chainCount; ++k) m_chain[size_t(k)].correction = Identity();
}

void AimModifier::SetEnabled(bool on) {
  // A second switch-off during the fade returns here; otherwise it would set the fade back to 1
  // and start it over.
  if (!on && !m_enabled) return;
  m_enabled = on ? 1 : 0;
  if (on) return;
  m_fadingOut = 1;
  m_fade = 1.0f;
}

void AimModifier::ModifyPose(float dt, float* pose) {
  if (!pose || m_chainCount == 0) return;
  if (m_enabled) {
    Aim(dt, pose);
  } else if (m_fadingOut) {
    FadeOut(dt, pose);
  }
}

// The scaled correction is stored back, so the factors multiply up and the turn dies away faster
// than m_fade itself: with m_fade at 1, 0.8 and 0.6 on successive frames, about 1, 0.8 and 0.48 of
// the turn is left. At 4 per second the fade lasts about a quarter of a second.
void AimModifier::FadeOut(float dt, float* pose) {
  for (int k = 0; k < m_chainCount; ++k) {
    ChainRecord& record = m_chain[size_t(k)];
    record.correction = Nlerp(Identity(), record.correction, m_fade);
  }
  ApplyCorrections(pose);
  m_fade -= kFadeOutRate * dt;
  if (m_fade > 0.0f) return;
  m_fade = 0.0f;
  m_fadingOut = 0;
  Reset();
}

void AimModifier::ApplyCorrections(float* pose) const {
  for (int k = 0; k < m_chainCount; ++k) {
    const ChainRecord& record = m_chain[size_t(k)];
    float* joint = Record(pose, record.joint);
    // This multiplies onto whatever the record holds, so the pose passed in must be the frame's
    // fresh one; a pose already corrected would be turned twice.
    Store(joint, Product(record.correction, Load(joint)));
  }
}

// Starts from the target in character space and takes it through the path joints from the root
// down. The break comes after the chain end joint has been handled, so the result is in that
// joint's own space.
CVector3 AimModifier::TargetDirection(float* pose) const {
  CVector3 v = m_target;
  for (int i = 0; i < m_pathCount; ++i) {
    const int joint = m_path[size_t(i)];
    const CQuaternion q = Load(Record(pose, joint));
    CVector3 offset;
    q.Rotate(offset, Translation(pose, joint));
    CVector3 relative;
    relative.Sub(v, offset);
    q.Rotate(v, relative);
    if (joint == m_chainEnd) break;
  }
  v.SetLength(1.0f);
  return v;
}

// Carries the axis up from the aim joint and stops before the chain end joint, whose own rotation
// would take it on into the parent's space.
CVector3 AimModifier::AimDirection(float* pose) const {
  CVector3 a(0.0f, 1.0f, 0.0f);
  for (int i = m_pathCount - 1; i >= 0 && m_path[size_t(i)] != m_chainEnd; --i)
    a = Rotated(Load(Record(pose, m_path[size_t(i)])), a);
  a.SetLength(1.0f);
  return a;
}

// Each joint up the chain takes at least half the share of the one below, more as the stored
// correction nears the joint limit. A zero limit keeps no correction to share by.
float AimModifier::NextShare(float share, float correctionW) const {
  // A correction's w is the cosine of half its angle, so the quotient is 0 for no turn and 1 at
  // the limit. With m_cosHalfLimit 0.9 and share 1, a w of 0.92 passes on 0.8, while 0.98 gives
  // only 0.2 and the half share wins.
  const float room = 1.0f - m_cosHalfLimit;
  const float byLimit = room > 0.0f ? share * (1.0f - correctionW) / room : 0.0f;
  return std::clamp(std::max(share * 0.5f, byLimit), 0.0f, 1.0f);
}

void AimModifier::Aim(float dt, float* pose) {
  // The decay is what holds a joint near its limit: a correction of the limit's size loses about
  // m_turnSpeed * dt per frame, as much as a joint can gain. At speed 2, limit 1 and dt 0.1 the
  // factor is 0.8.
  const float decay = std::max(1.0f - dt * m_turnSpeed / m_jointLimit, 0.0f);
  for (int k = 0; k < m_chainCount; ++k) {
    ChainRecord& record = m_chain[size_t(k)];
    record.correction = Nlerp(Identity(), record.correction, decay);
  }
  ApplyCorrections(pose);

  CVector3 target = TargetDirection(pose);
  CVector3 aim = AimDirection(pose);
  const float minCosine = std::cos(m_turnSpeed * dt);
  float share = 1.0f;
  for (int k = 0; k < m_chainCount; ++k) {
    ChainRecord& record = m_chain[size_t(k)];
    // Raising the cosine to minCosine caps the angle at m_turnSpeed * dt, so a distant target is
    // approached over several frames.
    const float d = std::clamp(target.Dot(aim), minCosine, 1.0f);
    const CVector3 axis = TurnAxis(aim, target, d);
    // Half-angle formulas give the quaternion without an arc cosine: d = 0.5, a turn of 60
    // degrees, gives c = 0.866 and s = 0.5. The test on c keeps rounding from putting a negative
    // number under the root.
    const float c = std::sqrt((d + 1.0f) * 0.5f);
    const float s = c >= 1.0f ? 0.0f : std::sqrt(1.0f - c * c);
    const CQuaternion turn = Normalised(CQuaternion(c, axis.x * s, axis.y * s, axis.z * s));
    const CQuaternion shared = Nlerp(Identity(), turn, share);
    const CQuaternion corrected = Product(shared, record.correction);
    share = NextShare(share, corrected.w);
    record.correction = corrected;

    float* joint = Record(pose, record.joint);
    // The record already contains the decayed correction from ApplyCorrections, so only the new
    // part, shared, is multiplied on.
    const CQuaternion before = Load(joint);
    // Both directions move into the parent's space for the next joint, the target by the old
    // rotation and the aim by the new one. The angle left between them is what this joint did not
    // cover.
    target = Rotated(before, target);
    const CQuaternion after = Product(shared, before);
    Store(joint, after);
    aim = Rotated(after, aim);
  }
}

}  // namespace Dornal::Anim::Pose
