/*
 * Turns the speeds asked for along a path into a profile that can be read at a distance.
 * DoInitialProcessing brackets the input points with natural gait speeds, runs
 * ProcessSpeedInterval from both ends and joins the two passes into m_profile, emptying m_input.
 * The other methods read that profile, so it has to be built before they give more than the
 * default run speed. Gait lengths and speeds come from the shared locomotion bank on each call,
 * and the mid speed is the one threshold between walk and run.
 */
#include "anim/speedrepresentation_local.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "anim/locomotionbank.h"
#include "anim/pathrepresentation.h"

namespace {

// Speed may change by this much per unit of distance.
constexpr float kSpeedRate = 1.0f;

const LocomotionBank& Bank() { return LocomotionBank::GetInstance(); }

// A walk starts and ends at one of the two natural gait speeds.
float NaturalSpeedFor(float speed) { return speed >= GetMidSpeed() ? GetRunSpeed() : GetWalkSpeed(); }

}  // namespace

float GetWalkSpeed() { return Bank().GetMotionSpeed(LOCOMOTION::Walk); }
float GetRunSpeed() { return Bank().GetMotionSpeed(LOCOMOTION::Run); }
// The clamp in DoInitialProcessing needs this to be no higher than GetMaxSpeed.
float GetMinSpeed() { return Bank().GetMotionSpeed(LOCOMOTION::MOTION_SPEED_4); }
float GetMaxSpeed() { return Bank().GetMotionSpeed(LOCOMOTION::MOTION_SPEED_0); }
float GetMidSpeed() { return (GetWalkSpeed() + GetRunSpeed()) * 0.5f; }
float GetWalkStepLength() { return Bank().GetStepLength(LOCOMOTION::Walk); }
float GetRunStepLength() { return Bank().GetStepLength(LOCOMOTION::Run); }

// Three steps of 0.5 in a bucket of length 2 give 0.75. A gait other than Walk or Run counts each
// step as one unit long.
float SpeedBucket::GetOccupancyRatio() const {
  float step = 1.0f;
  if (m_gait == LOCOMOTION::Walk) step = GetWalkStepLength();
  if (m_gait == LOCOMOTION::Run) step = GetRunStepLength();
  const float filled = float(m_steps) * step;
  if (m_length > 0.0f) return filled / m_length;
  // Without a length there is nothing to divide by: any filled distance gives the largest float,
  // none gives 0.
  return filled > 0.0f ? 3.4028235e38f : 0.0f;
}

// Linear interpolation: from speed 4 at 0 to speed 2 at 2, speed 3 is reached at 1. Equal speeds
// that both differ from the target would divide by zero; GetWalkRunBuckets passes only pairs that
// lie on different sides of it.
float GetIntersectionPoint(float d1, float s1, float d2, float s2, float target) {
  if (s1 == target) return d1;
  if (s2 == target) return d2;
  return d1 + (d2 - d1) * (s1 - target) / ((s1 - target) - (s2 - target));
}

void EmptySpeedBucketList(SpeedBucketList& buckets) { buckets.clear(); }

bool SpeedRepresentation::ProcessSpeedInterval(const SpeedPoint& a, const SpeedPoint& b, float& currentSpeed,
                                               SpeedPointList& out, bool force) {
  const float aDistance = a.GetPathDistance();
  const float bDistance = b.GetPathDistance();
  const float D = std::fabs(bDistance - aDistance);
  // The backward pass hands in b before a, so offsets from a are measured along this sign.
  const float sign = bDistance >= aDistance ? 1.0f : -1.0f;
  const float change = b.GetSpeed() - currentSpeed;
  // The zero test comes first to keep the division valid. An interval of no length leaves the
  // speed as it is and returns false, even when the speeds already match. Otherwise the ramp runs
  // at the full rate to the end: from 2 towards 6 over 3 units it reaches only 5.
  if (D == 0.0f || std::fabs(change) / D > kSpeedRate) {
    float reached = change >= 0.0f ? currentSpeed + D * kSpeedRate : currentSpeed - D * kSpeedRate;
    if (force) reached = b.GetSpeed();
    out.push_back(std::make_unique<SpeedPoint>(reached, bDistance));
    currentSpeed = reached;
    return false;
  }
  const float dAB = std::fabs(b.GetSpeed() - a.GetSpeed());
  const float d0 = a.GetSpeed() - currentSpeed;
  if (std::fabs(d0) + dAB <= D) {
    // Room to reach a's speed, hold it, and ramp into b's.
    out.push_back(std::make_unique<SpeedPoint>(a.GetSpeed(), aDistance + sign * std::fabs(d0)));
    out.push_back(std::make_unique<SpeedPoint>(a.GetSpeed(), aDistance + sign * (D - dAB)));
  } else {
    // The ramp towards a's speed and the ramp into b's meet, both at the full rate.
    const float sigma = d0 >= 0.0f ? 1.0f : -1.0f;
    // Going t towards a's speed and D - t back must add up to change, which gives this t. With
    // currentSpeed 2, a at 5, b at 2 and D of 4, t is 2: the speed peaks at 4 halfway and is back
    // at 2 at b.
    const float t = (D + sigma * change) * 0.5f;
    out.push_back(std::make_unique<SpeedPoint>(currentSpeed + sigma * t, aDistance + sign * t));
  }
  out.push_back(std::make_unique<SpeedPoint>(b.GetSpeed(), bDistance));
  currentSpeed = b.GetSpeed();
  return true;
}

void SpeedRepresentation::DoInitialProcessing(const StartWayPoint& /*start*/, const EndWayPoint& /*end*/,
                                              const PathRepresentation& path) {
  const float length = path.GetLength();
  if (m_input.empty()) AddSpeedPoint(new SpeedPoint(GetRunSpeed(), 0.0f));
  // Clamping precedes the end points added below, so those copy or round speeds already within the
  // bank's range.
  for (auto& point : m_input) point->SetSpeed(std::clamp(point->GetSpeed(), GetMinSpeed(), GetMaxSpeed()));
  if (m_input.front()->GetPathDistance() != 0.0f)
    m_input.push_front(std::make_unique<SpeedPoint>(m_input.front()->GetSpeed(), 0.0f));
  if (m_input.back()->GetPathDistance() != length)
    m_input.push_back(std::make_unique<SpeedPoint>(m_input.back()->GetSpeed(), length));
  // These share their distance with the points next to them, so the outermost intervals have no
  // length. The speed stays natural there and moves towards the requested one only in the next
  // interval inwards.
  m_input.push_front(std::make_unique<SpeedPoint>(NaturalSpeedFor(m_input.front()->GetSpeed()), 0.0f));
  m_input.push_back(std::make_unique<SpeedPoint>(NaturalSpeedFor(m_input.back()->GetSpeed()), length));

  // Borrowed pointers into m_input, which therefore must not be cleared until both passes are
  // done.
  std::vector<const SpeedPoint*> P;
  for (const auto& point : m_input) P.push_back(point.get());
  const int n = int(P.size()) - 1;  // at least 3

  m_profile.clear();
  m_profile.push_back(std::make_unique<SpeedPoint>(P[0]->GetSpeed(), P[0]->GetPathDistance()));
  float forward = P[0]->GetSpeed();
  SpeedPointList backward;
  backward.push_back(std::make_unique<SpeedPoint>(P[n]->GetSpeed(), P[n]->GetPathDistance()));
  float backwardSpeed = P[n]->GetSpeed();

  ProcessSpeedInterval(*P[0], *P[1], forward, m_profile, false);
  int nextForward = 2;
  // The backward pass runs down from the end until it reaches a point's own speed or meets the
  // forward pass.
  int meeting = n - 1;
  for (int b = n - 1;; --b) {
    // The forward pass has already covered the interval up to point 1, so the backward pass stops
    // at point 2 at the latest and leaves the interval between them for the join.
    if (b == nextForward) {
      ProcessSpeedInterval(*P[b + 1], *P[b], backwardSpeed, backward, false);
      meeting = b;
      break;
    }
    // True means the backward pass has arrived at the point's own speed, so what lies before it
    // can be left to the forward pass.
    if (ProcessSpeedInterval(*P[b + 1], *P[b], backwardSpeed, backward, false)) {
      meeting = b;
      break;
    }
  }
  for (; nextForward < meeting; ++nextForward)
    ProcessSpeedInterval(*P[nextForward - 1], *P[nextForward], forward, m_profile, false);
  // The two passes join exactly at the backward pass's speed, whatever the rate.
  const SpeedPoint joined(backwardSpeed, P[meeting]->GetPathDistance());
  ProcessSpeedInterval(*P[meeting - 1], joined, forward, m_profile, true);

  // The backward points were gathered from the end down, so they go in reversed to keep distances
  // ascending. The meeting distance appears twice, with the same speed.
  for (auto it = backward.rbegin(); it != backward.rend(); ++it) m_profile.push_back(std::move(*it));
  m_input.clear();
}

// Speeds stay as they are, so slopes change wherever the remap stretches or shrinks the path. The
// distances must still ascend afterwards, as GetSpeedFromDistance walks them in order.
void SpeedRepresentation::RemapSpeedPointPathDistances(const PathRepresentation& path) {
  for (SpeedPointList* list : {&m_profile, &m_input}) {
    for (auto& point : *list) {
      float d = point->GetPathDistance();
      path.RemapPathDistance(d);
      point->SetPathDistance(d);
    }
  }
}

float SpeedRepresentation::GetSpeedFromDistance(float d) const {
  if (m_profile.empty()) return GetRunSpeed();
  if (m_profile.size() == 1 || d < m_profile.front()->GetPathDistance()) return m_profile.front()->GetSpeed();
  if (d > m_profile.back()->GetPathDistance()) return m_profile.back()->GetSpeed();
  const SpeedPoint* below = m_profile.front().get();
  for (const auto& point : m_profile) {
    // Moving on at equality passes over points that share a distance, so the span below is never
    // zero.
    if (point->GetPathDistance() <= d) {
      below = point.get();
      continue;
    }
    const float span = point->GetPathDistance() - below->GetPathDistance();
    const float f = (d - below->GetPathDistance()) / span;
    return below->GetSpeed() + (point->GetSpeed() - below->GetSpeed()) * f;
  }
  // Reached when d is exactly the last point's distance.
  return below->GetSpeed();
}

LOCOMOTION::MOTION_SPEED SpeedRepresentation::GetEnumeratedSpeedFromDistance(float d) const {
  return GetSpeedFromDistance(d) >= GetMidSpeed() ? LOCOMOTION::Run : LOCOMOTION::Walk;
}

void SpeedRepresentation::GetWalkRunBuckets(int nodeA, int nodeB, SpeedBucketList& out,
                                            const PathRepresentation& path) const {
  out.clear();
  const float a = path.GetPathDistanceFromNodeIndex(nodeA);
  const float b = path.GetPathDistanceFromNodeIndex(nodeB);
  const float mid = GetMidSpeed();
  LOCOMOTION::MOTION_SPEED gait = GetEnumeratedSpeedFromDistance(a);
  float boundary = a;
  // The crossings split the distance from a to b into buckets of alternating gait whose lengths
  // add up to b - a. If b is not beyond a, the list stays empty.
  for (auto it = m_profile.begin(); it != m_profile.end() && std::next(it) != m_profile.end(); ++it) {
    const SpeedPoint& p = **it;
    const SpeedPoint& q = **std::next(it);
    const bool down = p.GetSpeed() >= mid && q.GetSpeed() < mid;
    const bool up = p.GetSpeed() < mid && q.GetSpeed() >= mid;
    if (!down && !up) continue;
    const float x = GetIntersectionPoint(p.GetPathDistance(), p.GetSpeed(), q.GetPathDistance(), q.GetSpeed(), mid);
    // A crossing at a or b itself is passed over, as it would cut off a bucket of no length.
    if (!(a < x && x < b)) continue;
    if (down && gait == LOCOMOTION::Run) {
      out.push_back(std::make_unique<SpeedBucket>(x - boundary, LOCOMOTION::Run));
      gait = LOCOMOTION::Walk;
      boundary = x;
    } else if (up && gait == LOCOMOTION::Walk) {
      out.push_back(std::make_unique<SpeedBucket>(x - boundary, LOCOMOTION::Walk));
      gait = LOCOMOTION::Run;
      boundary = x;
    }
  }
  if (b > boundary) out.push_back(std::make_unique<SpeedBucket>(b - boundary, gait));
}
