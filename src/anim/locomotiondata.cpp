/*
 * Turns a clip's root motion into the numbers a planner works with. Init comes first: it steps the
 * clip's task at a fixed rate, keeps a root position and rotation per step, sums the distance and
 * passes the first and last sample to the straight or the turn measurement. Either one picks
 * ground points A, B and C and keeps the inverse of their mapping with the start and end headings.
 * The two Remap methods rest on that state, while GetControlCRC uses only the group list.
 */
#include "anim/locomotiondata_local.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/control/util.h"
#include "anim/heading_local.h"
#include "anim/locomotionbank.h"
#include "anim/taskfactory.h"
#include "character/posebuffer.h"
#include "character/skeleton.h"
#include "corelib/math_line2.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"

namespace {

// The joints whose motion the root samples need.
const char* const kSampledJoints[] = {"character_root", "JO_pelvis", "JO_ball_L", "JO_ball_R"};
constexpr int kSamplePartitionId = 1;

// A pivot turn's entry and exit lines reach this far either side of their points.
constexpr float kCornerLineReach = 10.0f;
constexpr float kCornerTolerance = 0.001f;

// The first variant plays nine times in ten.
constexpr float kFirstVariantShare = 0.1f;

CVector3 OnGround(const CVector2& v) { return CVector3(v.x, v.y, 0.0f); }

// Swaps the skeleton's kept joints for the sampled ones while it lives.
class SamplingPartition {
 public:
  explicit SamplingPartition(Dornal::Character::Skeleton* skeleton) : m_pSkeleton(skeleton) {
    if (!m_pSkeleton) return;
    // The active partition is one the skeleton's owner holds as its own (never a const one).
    m_pSaved = const_cast<Dornal::Character::Skeleton::Partition*>(m_pSkeleton->GetActivePartition());
    m_partition.Initialize(m_pSkeleton, kSamplePartitionId, true);
    for (const char* joint : kSampledJoints) m_partition.AddJoint(joint);
    m_pSkeleton->SetActivePartition(&m_partition);
  }
  // The destructor body runs before m_partition is destroyed, so the skeleton lets go of its
  // pointer while the partition still exists.
  ~SamplingPartition() {
    if (m_pSkeleton) m_pSkeleton->SetActivePartition(m_pSaved);
  }
  SamplingPartition(const SamplingPartition&) = delete;
  SamplingPartition& operator=(const SamplingPartition&) = delete;

 private:
  Dornal::Character::Skeleton* m_pSkeleton;
  Dornal::Character::Skeleton::Partition* m_pSaved = nullptr;
  Dornal::Character::Skeleton::Partition m_partition;
};

}  // namespace

// Normalised (1, 0) gives A, (0, 1) gives C and the origin gives B; the Measure methods invert the
// result to go the other way.
void SetUpNormalisedToGeneralMappingMatrix(const CVector3& A, const CVector3& B, const CVector3& C, CMatrix& out) {
  out.GetSlot(0);
  out.SetRight(CVector3(A.x - B.x, A.y - B.y, 0.0f));
  out.SetFront(CVector3(C.x - B.x, C.y - B.y, 0.0f));
  out.SetUp(CVector3(0.0f, 0.0f, 1.0f));
  out.SetPos(CVector3(B.x, B.y, 0.0f));
}

bool LocomotionData::Init(unsigned int clipId, Dornal::Character::Skeleton* skeleton, LOCOMOTION::LOCOMOTION_TYPE type,
                          LOCOMOTION::MOTION_SPEED speed, LOCOMOTION::TURN_DIRECTION direction,
                          LOCOMOTION::TURN_ANGLE angle, LOCOMOTION::CORE_POSE corePose) {
  m_clipId = clipId;
  m_type = type;
  m_speed = speed;
  m_direction = direction;
  m_angle = angle;
  m_corePose = corePose;
  auto task = Dornal::Anim::Pose::TaskFactory::Instance()->CreateTask(LocomotionBank::GetPackageCRC(), clipId);
  if (!task) {
    SysPrintMsg("LocomotionData: the locomotion package has no clip %08x\n", clipId);
    return false;
  }
  m_duration = task->GetAnimDuration();
  // A negative or non-finite duration gives one sample.
  const int last = m_duration > 0.0f && std::isfinite(m_duration) ? TimeToIndex(m_duration) : 0;
  // Both ends count: a clip of 0.5 s gives last = 15 and so 16 samples. There is at least one,
  // which front() and back() below rely on.
  m_sampleCount = last + 1;

  std::vector<RootSample> samples;
  samples.reserve(size_t(m_sampleCount));
  {
    SamplingPartition sampling(skeleton);
    const float scale = skeleton ? skeleton->GetScale() : 1.0f;
    float* pose = Dornal::Character::PoseBuffer::Output();
    float previous = 0.0f;
    for (int i = 0; i <= last; ++i) {
      const float time = IndexToTime(i);
      COORD3 root{0.0f, 0.0f, 0.0f};
      float rotation = 0.0f;
      task->DoEvalSpecific(previous, time, pose, &root, &rotation);
      previous = time;
      if (skeleton && skeleton->GetData()) skeleton->StorePose(pose, nullptr);
      samples.push_back({CVector2(root.x * scale, root.y * scale), UTIL::ForceOrientationWithinRangeRadians(rotation)});
    }
  }
  m_distance = 0.0f;
  // Summed step by step, so a curved turn counts its arc and not the shorter line between its
  // ends.
  for (size_t i = 1; i < samples.size(); ++i) m_distance += samples[i].position.Distance(samples[i - 1].position);
  if (IsATurnAnimation(type)) {
    MeasureTurnClip(samples.front(), samples.back());
  } else {
    MeasureStraightClip(samples.front(), samples.back());
  }
  return true;
}

// Takes A = S, B = E and C one unit to the side of E, so normalised x runs from 1 at the start to
// 0 at the end. With S = (0, 0) and E = (0, 4), C is (1, 4) and the point (0.5, 1) maps to x =
// 0.75, y = 0.5. The headings come from the direction of travel, not from the root's rotation.
void LocomotionData::MeasureStraightClip(const RootSample& first, const RootSample& last) {
  const CVector2& S = first.position;
  const CVector2& E = last.position;
  CVector2 v;
  v.Sub(E, S);
  const float length = v.Length();
  CVector2 unit = v;
  if (length != 0.0f) unit.Scale(v, 1.0f / length);
  const float heading = HeadingOf(unit);
  m_headingStart = UTIL::ForceOrientationWithinRangeRadians(heading + UTIL::kPi * 0.5f);
  m_headingEnd = UTIL::ForceOrientationWithinRangeRadians(heading + UTIL::kPi);
  const CVector2 C(E.x + unit.y, E.y - unit.x);
  CMatrix mapping;
  SetUpNormalisedToGeneralMappingMatrix(OnGround(S), OnGround(E), OnGround(C), mapping);
  // A clip that does not move has no space of its own: the identity stands in.
  if (!m_normalising.Inverse(mapping)) m_normalising.GetSlot(0);
  if (m_type == LOCOMOTION::Entry) m_legAfter = length;
  if (m_type == LOCOMOTION::Exit) m_legBefore = length;
}

// Finds the corner B, with A on the entry side and C on the exit side. LinearStart and LinearEnd
// have one measured leg, from S to E; the vector u, square to the travel, stands for the other.
// The remaining types cross the entry and exit lines: entering along x = 0 from (0, 0) and leaving
// along y = 3 through (2, 3) gives B = (0, 3), m_legBefore = 3 and m_legAfter = 2.
void LocomotionData::MeasureTurnClip(const RootSample& first, const RootSample& last) {
  const CVector2& S = first.position;
  const CVector2& E = last.position;
  m_headingStart = first.rotation;
  m_headingEnd = last.rotation;
  CVector2 travel;
  travel.Sub(E, S);
  float side = HeadingOf(travel) + UTIL::kPi * 0.5f;
  if ((m_type == LOCOMOTION::LinearStart && m_direction == LOCOMOTION::Left) ||
      (m_type == LOCOMOTION::LinearEnd && m_direction == LOCOMOTION::Right))
    side += UTIL::kPi;
  const CVector2 u = HeadingVector(UTIL::ForceOrientationWithinRangeRadians(side));
  CVector2 A = S, B = S, C = E;
  if (m_type == LOCOMOTION::LinearStart) {
    A.Add(S, u);
  } else if (m_type == LOCOMOTION::LinearEnd) {
    B = E;
    C.Add(E, u);
  } else {
    auto line = [](const CVector2& at, float heading) {
      CVector2 reach;
      reach.Scale(HeadingVector(heading), kCornerLineReach);
      CLine2 l;
      l.start.Sub(at, reach);
      l.end.Add(at, reach);
      return l;
    };
    if (!line(S, m_headingStart).Intersect(line(E, m_headingEnd), kCornerTolerance, &B)) {
      // Entry and exit lines that never meet (parallel headings) have no corner: halfway stands in.
      SysPrintMsg("LocomotionData: the turn %08x has no corner; halfway is used\n", m_clipId);
      B.Lerp(S, E, 0.5f);
    }
  }
  m_legBefore = A.Distance(B);
  m_legAfter = C.Distance(B);
  CMatrix mapping;
  SetUpNormalisedToGeneralMappingMatrix(OnGround(A), OnGround(B), OnGround(C), mapping);
  // Points on one line, as with the halfway corner, span no area to invert; the identity is used
  // when Inverse reports failure.
  if (!m_normalising.Inverse(mapping)) m_normalising.GetSlot(0);
}

unsigned int LocomotionData::GetControlCRC(LOCOMOTION::AIM_DIRECTION aim, VARIANTS_MODE mode) const {
  if (m_groupAnims.empty()) return 0;
  const unsigned int own = m_groupAnims.front().clipId;
  std::vector<unsigned int> matches;
  for (const GroupAnim& group : m_groupAnims)
    if (group.aim == aim) matches.push_back(group.clipId);
  if (matches.empty()) return own;
  const int k = int(matches.size());
  if (mode == VARIANTS_FIRST || k == 1) return matches.front();
  const float r = MathFunRandomReal(0.0f, 1.0f);
  if (r >= kFirstVariantShare) return matches.front();
  // r is below 0.1 here, so r * 10 spreads over 0 to 1 and picks among the k - 1 others: with k =
  // 4, r = 0.05 gives int(1.5) + 1 = 2. The min keeps the index in range should r * 10 round up to
  // 1.
  const int pick = std::min(int(r * 10.0f * float(k - 1)) + 1, k - 1);
  return matches[size_t(pick)];
}

bool LocomotionData::GetStartAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION& aim) const {
  if (!m_startAimSet) return false;
  aim = m_startAim;
  return true;
}

bool LocomotionData::GetEndAimDirectionRequirement(LOCOMOTION::AIM_DIRECTION& aim) const {
  if (!m_endAimSet) return false;
  aim = m_endAim;
  return true;
}

void LocomotionData::RemapPositionToNormalizedSpace(CVector3& p) const {
  const auto& m = m_normalising.m;
  // Row-vector product with the translation in row 3. Both results are computed before p changes,
  // as y needs the old p.x.
  const float x = p.x * m[0][0] + p.y * m[1][0] + m[3][0];
  const float y = p.x * m[0][1] + p.y * m[1][1] + m[3][1];
  p.x = x;
  p.y = y;
}

// Finds what share of the clip's own turn is done and goes the same share of the way from a to b.
// A clip turning from 0 to 90 degrees that stands at 45 gives 0.5, so a = 1.0 and b = 2.0 give
// 1.5. The share is not clamped, so an overshoot in the clip carries over.
void LocomotionData::RemapOrientationToDestinationSpace(float a, float b, float& rotation) const {
  float progress = Directed(m_headingStart, rotation);
  float whole = Directed(m_headingStart, m_headingEnd);
  if (m_angle == LOCOMOTION::TURN_ANGLE_180) {
    // Near a half turn the signed difference can fall on either side, so it is forced to the
    // turn's own: right negative, left positive. A left turn whose whole reads -3.1 becomes 3.18,
    // and a progress of 1.0 is then a share of 0.31.
    auto onTurnSide = [this](float c) {
      if (m_direction == LOCOMOTION::Right && c > 0.0f) return c - UTIL::kTwoPi;
      if (m_direction == LOCOMOTION::Left && c < 0.0f) return c + UTIL::kTwoPi;
      return c;
    };
    progress = onTurnSide(progress);
    whole = onTurnSide(whole);
  }
  // A clip that does not turn has made all of its (no) turn.
  const float share = whole != 0.0f ? progress / whole : 1.0f;
  rotation = UTIL::ForceOrientationWithinRangeRadians(a + share * Directed(a, b));
}
