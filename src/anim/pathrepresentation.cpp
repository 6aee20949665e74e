/*
 * Answers position and heading queries by distance along a path of primitives, whose straight
 * segments can each be bent into a Bezier curve. The path finds the primitive holding the
 * distance, a smoothed segment finds its curve, and the curve turns a share of its length into its
 * parameter. SmoothPath reads the locked list, which has to be filled before it runs. Smoothing
 * changes lengths but not node positions; RemapPathDistance carries distances from the straight
 * path over to the curved one.
 */
#include "anim/pathrepresentation.h"

#include <algorithm>
#include <cmath>

#include "anim/control/util.h"
#include "anim/heading_local.h"
#include "anim/motionplanning.h"

namespace {

// The curve leaves a corner no further than this from the straight path.
constexpr float kSmoothingRadius = 0.4f;
// A control point sits a third of the segment out along its end's heading.
constexpr float kControlShare = 0.33333334f;
// Where a curve's heading is taken from a nearby point (a share of its length).
constexpr float kHeadingLookAhead = 0.01f;
constexpr float kHeadingLookBackFrom = 0.99f;
constexpr float kFarthest = 3.4028235e38f;

CVector2 Along(const CVector2& from, float heading, float length) {
  CVector2 step;
  step.Scale(HeadingVector(heading), length);
  CVector2 out;
  out.Add(from, step);
  return out;
}

CVector2 Mix(const CVector2& a, const CVector2& b, float t) {
  return CVector2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
}

// The heading halfway through the turn from one heading to the next.
float Bisector(float from, float to) {
  // Half the signed turn is added because a plain average would point the wrong way for headings
  // on either side of 0.
  return UTIL::ForceOrientationWithinRangeRadians(from + 0.5f * Directed(from, to));
}

// Walks a list of primitives by their lengths: the one holding d, with d made local to it. A
// distance past the end stays on the last one.
template <typename List>
const PathPrimitive* WalkByLength(const List& primitives, float& d) {
  // A distance on a joint belongs to the earlier primitive. With lengths 2 and 3, a d of 2 stays
  // on the first, 4 becomes 2 on the second, and 6 becomes 4 there, past its end. An empty list
  // gives null.
  const PathPrimitive* found = nullptr;
  for (auto it = primitives.begin(); it != primitives.end(); ++it) {
    found = it->get();
    const float length = found->GetLength();
    if (d - length <= 0.0f) break;
    if (std::next(it) != primitives.end()) d -= length;
  }
  return found;
}

}  // namespace

// ---- PathMatrix ----

CVector2 PathMatrix::TransformPoint(const CVector2& p) const {
  return CVector2(p.x * m_x.x + p.y * m_y.x + m_origin.x, p.x * m_x.y + p.y * m_y.y + m_origin.y);
}

CVector2 PathMatrix::TransformVector(const CVector2& v) const {
  return CVector2(v.x * m_x.x + v.y * m_y.x, v.x * m_x.y + v.y * m_y.y);
}

// The result applies this matrix first, then m. m has to be a different matrix, as it is still
// read after m_x has changed.
void PathMatrix::PostMultiply(const PathMatrix& m) {
  m_x = m.TransformVector(m_x);
  m_y = m.TransformVector(m_y);
  m_origin = m.TransformPoint(m_origin);
}

// ---- Bezier ----

CVector2 BezierCurve::GetPoint(float t) const {
  t = std::clamp(t, 0.0f, 1.0f);
  const CVector2 a = Mix(P0, P1, t), b = Mix(P1, P2, t), c = Mix(P2, P3, t);
  const CVector2 ab = Mix(a, b, t), bc = Mix(b, c, t);
  return Mix(ab, bc, t);
}

BezierPathPrimitive::BezierPathPrimitive(const CVector2& p0, const CVector2& p1, const CVector2& p2, const CVector2& p3)
    : m_curve{p0, p1, p2, p3} {
  CreateParamLookUpTable();
}

// Measures the curve by the chords between samples and stores each running length as a share of
// the total, so that GetPoint can move evenly along the curve, which equal steps of t would not
// do.
void BezierPathPrimitive::CreateParamLookUpTable() {
  float cumulative = 0.0f;
  CVector2 previous = m_curve.P0;
  for (int i = 0; i < kSamples; ++i) {
    const float t = i == kSamples - 1 ? 1.0f : float(i) * 0.1f;
    const CVector2 point = m_curve.GetPoint(t);
    cumulative += point.Distance(previous);
    previous = point;
    m_table[i] = {cumulative, t};
  }
  m_length = cumulative;
  // A curve of no length is all at its start.
  m_inverseLength = m_length > 0.0f ? 1.0f / m_length : 0.0f;
  for (ParamSample& sample : m_table) sample.distance *= m_inverseLength;
  // Pinned, so that a u of 1 finds an entry in GetPoint despite rounding, and on a curve of no
  // length, whose other shares are 0.
  m_table[kSamples - 1].distance = 1.0f;
}

CVector2 BezierPathPrimitive::GetPoint(float u) const {
  u = std::clamp(u, 0.0f, 1.0f);
  for (int k = 1; k < kSamples; ++k) {
    if (u > m_table[k].distance) continue;
    // With a share of 0.3 at t 0.2 and 0.5 at t 0.3, a u of 0.4 gives t 0.25.
    const float span = m_table[k].distance - m_table[k - 1].distance;
    const float f = span != 0.0f ? (u - m_table[k - 1].distance) / span : 0.0f;
    return m_curve.GetPoint(m_table[k - 1].t + (m_table[k].t - m_table[k - 1].t) * f);
  }
  return CVector2(0.0f, 0.0f);
}

float BezierPathPrimitive::GetOrientationFromDistance(float d) const {
  // Beyond either end the look-ahead point would be clamped onto the same point as u.
  const float u = std::clamp(d * m_inverseLength, 0.0f, 1.0f);
  const CVector2 here = GetPoint(u);
  CVector2 v;
  if (u <= kHeadingLookBackFrom) {
    v.Sub(GetPoint(u + kHeadingLookAhead), here);
    return HeadingOf(v);
  }
  // The vector points backwards here, hence the half turn added below.
  v.Sub(GetPoint(u - kHeadingLookAhead), here);
  return UTIL::ForceOrientationWithinRangeRadians(HeadingOf(v) + UTIL::kPi);
}

// ---- Straight segments ----

float LinearPathPrimitive::GetLength() const {
  if (m_smoothed && !m_subPrimitives.empty()) {
    float length = 0.0f;
    for (const auto& sub : m_subPrimitives) length += sub->GetLength();
    return length;
  }
  return GetLengthOriginal();
}

const PathPrimitive* LinearPathPrimitive::FindSubPrimitive(float& d) const {
  if (!m_smoothed || m_subPrimitives.empty()) return nullptr;
  return WalkByLength(m_subPrimitives, d);
}

void LinearPathPrimitive::GetPositionFromDistance(float d, CVector2& out) const {
  if (const PathPrimitive* sub = FindSubPrimitive(d)) {
    sub->GetPositionFromDistance(d, out);
    return;
  }
  const float length = GetLengthOriginal();
  if (length <= 0.0f) {
    out = m_start;
    return;
  }
  // The cap holds distances past the end on the end point, which GetPositionFromNodeIndex needs
  // when it passes kFarthest.
  out = Mix(m_start, m_end, std::min(d, length) / length);
}

float LinearPathPrimitive::GetOrientationFromDistance(float d) const {
  if (const PathPrimitive* sub = FindSubPrimitive(d)) return sub->GetOrientationFromDistance(d);
  return GetSegmentOrientation();
}

float LinearPathPrimitive::GetSegmentOrientation() const {
  CVector2 v;
  v.Sub(m_end, m_start);
  return HeadingOf(v);
}

// A locked end keeps the segment's own heading, so the corner there stays sharp.
void LinearPathPrimitive::LockStart() {
  m_smoothed = 1;
  m_startLocked = 1;
}

void LinearPathPrimitive::LockEnd() {
  m_smoothed = 1;
  m_endLocked = 1;
}

void LinearPathPrimitive::SetStartOrientation(float heading) {
  m_startHeading = heading;
  m_smoothed = 1;
  m_startLocked = 0;
}

void LinearPathPrimitive::SetEndOrientation(float heading) {
  m_endHeading = heading;
  m_smoothed = 1;
  m_endLocked = 0;
}

void LinearPathPrimitive::Smooth() {
  m_subPrimitives.clear();
  if (m_startLocked && m_endLocked) return;
  const float segment = GetSegmentOrientation();
  const float hs = m_startLocked ? segment : m_startHeading;
  const float he = m_endLocked ? segment : m_endHeading;
  const float reach = GetLengthOriginal() * kControlShare;
  const float arrival = UTIL::ForceOrientationWithinRangeRadians(he + UTIL::kPi);
  CVector2 p1 = Along(m_start, hs, reach);
  CVector2 p2 = Along(m_end, arrival, reach);
  CVector2 c1, c2;
  FindCapsuleIntersectionFromCenter(m_start, m_end, hs, kSmoothingRadius, c1);
  // Where the ray leaves the capsule sooner than a third of the segment, the control point stops
  // there. A Bezier curve stays in the hull of its control points and a capsule is convex, so the
  // curve keeps within 0.4 of the segment.
  if (c1.Distance(m_start) < reach) p1 = c1;
  FindCapsuleIntersectionFromCenter(m_end, m_start, arrival, kSmoothingRadius, c2);
  if (m_end.Distance(c2) < reach) p2 = c2;
  m_subPrimitives.push_back(std::make_unique<BezierPathPrimitive>(m_start, p1, p2, m_end));
}

// Finds where a ray from A at heading h leaves the capsule around AB: through the round cap at B,
// the cap at A or a straight side, depending on its angle to AB.
void FindCapsuleIntersectionFromCenter(const CVector2& A, const CVector2& B, float h, float r, CVector2& out) {
  CVector2 v;
  v.Sub(B, A);
  const float length = v.Length();
  const float hv = HeadingOf(v);
  const float d = Directed(hv, h);
  const float magnitude = std::fabs(d);
  // A segment of no length is a circle: every ray leaves it at r.
  const float a = length > 0.0f ? std::atan(r / length) : 0.0f;
  if (magnitude < a) {
    // Law of sines in the triangle of A, B and the exit point; gamma comes to beta + magnitude,
    // the exit direction seen from B. With length 4, r 0.4 and an angle of 0.05, beta is about
    // 0.52 and gamma 0.57.
    const float beta = std::asin(std::min(1.0f, std::sin(magnitude) * length / r));
    float gamma = UTIL::kPi - ((UTIL::kPi - beta) - magnitude);
    if (d < 0.0f) gamma = -gamma;
    out = Along(B, UTIL::ForceOrientationWithinRangeRadians(hv + gamma), r);
  } else if (magnitude >= kHalfPi || magnitude == 0.0f) {
    // An angle of 0 gets here when the segment has no length, and must not reach the division by
    // its sine below.
    out = Along(A, h, r);
  } else {
    // The side runs r away from AB, so a ray at 30 degrees with r 0.4 meets it after 0.8.
    out = Along(A, h, r / std::sin(magnitude));
  }
}

// ---- The path ----

float PathRepresentation::GetLength() const {
  float length = 0.0f;
  for (const auto& primitive : m_primitives) length += primitive->GetLength();
  return length;
}

const PathPrimitive* PathRepresentation::FindPrimitive(float& d) const { return WalkByLength(m_primitives, d); }

void PathRepresentation::GetPositionFromDistance(float d, CVector2& out) const {
  if (const PathPrimitive* primitive = FindPrimitive(d)) {
    primitive->GetPositionFromDistance(d, out);
    return;
  }
  out = CVector2(0.0f, 0.0f);
}

float PathRepresentation::GetOrientationFromDistance(float d) const {
  const PathPrimitive* primitive = FindPrimitive(d);
  return primitive ? primitive->GetOrientationFromDistance(d) : 0.0f;
}

void PathRepresentation::GetPathMatrixFromDistance(float d, PathMatrix& out) const {
  CVector2 p;
  GetPositionFromDistance(d, p);
  const float h = GetOrientationFromDistance(d);
  out = PathMatrix(CVector2(std::cos(h), std::sin(h)), CVector2(-std::sin(h), std::cos(h)), p);
}

void PathRepresentation::GetPositionFromNodeIndex(int i, CVector2& out) const {
  if (m_primitives.empty()) {
    out = CVector2(0.0f, 0.0f);
    return;
  }
  // Indices outside the primitives, negative ones too, give the end of the path.
  if (i >= 0 && i < GetNumberOfPrimitives()) {
    (*std::next(m_primitives.begin(), i))->GetPositionFromDistance(0.0f, out);
    return;
  }
  m_primitives.back()->GetPositionFromDistance(kFarthest, out);
}

// Sums the current lengths, so a node's distance can change once the path is smoothed. An index of
// 0 or less gives 0.
float PathRepresentation::GetPathDistanceFromNodeIndex(int i) const {
  float d = 0.0f;
  int n = 0;
  for (auto it = m_primitives.begin(); it != m_primitives.end() && n < i; ++it, ++n) d += (*it)->GetLength();
  return d;
}

float PathRepresentation::SegmentHeading(int fromNode, int toNode) const {
  CVector2 from, to, v;
  GetPositionFromNodeIndex(fromNode, from);
  GetPositionFromNodeIndex(toNode, to);
  v.Sub(to, from);
  return HeadingOf(v);
}

// Hands out one node per call, n + 1 of them for n primitives, then returns false. At either end
// the turn is measured against the way point's heading and is 0 if none was given.
bool PathRepresentation::QueryNextNode(int& index, bool& isStart, bool& isEnd, float& turnAngle,
                                       const StartWayPoint& start, const EndWayPoint& end) {
  const int primitives = GetNumberOfPrimitives();
  if (m_cursor > primitives) return false;
  index = m_cursor;
  isStart = index == 0;
  isEnd = index == primitives;
  turnAngle = 0.0f;
  if (primitives > 0) {
    if (isStart) {
      if (start.IsOrientationAndCorePoseSpecified()) turnAngle = Directed(start.GetOrientation(), SegmentHeading(0, 1));
    } else if (isEnd) {
      if (end.IsOrientationAndCorePoseSpecified())
        turnAngle = Directed(SegmentHeading(index - 1, index), end.GetOrientation());
    } else {
      turnAngle = Directed(SegmentHeading(index - 1, index), SegmentHeading(index, index + 1));
    }
  }
  ++m_cursor;
  return true;
}

bool PathRepresentation::LockedListContains(int node) const {
  return std::find(m_locked.begin(), m_locked.end(), node) != m_locked.end();
}

LinearPathPrimitive* PathRepresentation::GetLinearPrimitive(int i) const {
  if (i < 0 || i >= GetNumberOfPrimitives()) return nullptr;
  return dynamic_cast<LinearPathPrimitive*>(std::next(m_primitives.begin(), i)->get());
}

void PathRepresentation::FillInLockedNodeInfo() {
  for (int i = 0; i < GetNumberOfPrimitives(); ++i) {
    LinearPathPrimitive* segment = GetLinearPrimitive(i);
    if (!segment) continue;
    // Node i starts segment i and node i + 1 ends it, so a locked corner is locked on both sides.
    if (LockedListContains(i)) segment->LockStart();
    if (LockedListContains(i + 1)) segment->LockEnd();
  }
}

void PathRepresentation::DetermineStartAndEndOrientations(const StartWayPoint& start, const EndWayPoint& end) {
  const int count = GetNumberOfPrimitives();
  for (int i = 0; i < count; ++i) {
    LinearPathPrimitive* segment = GetLinearPrimitive(i);
    if (!segment) continue;
    const float own = segment->GetSegmentOrientation();
    if (!segment->IsStartLocked()) {
      if (i == 0) {
        segment->SetStartOrientation(start.IsOrientationAndCorePoseSpecified() ? start.GetOrientation() : own);
      } else {
        // The segment before computes the same bisector for its end, so two curves meet without a
        // kink: headings 0 and pi / 2 give pi / 4 on both sides.
        segment->SetStartOrientation(Bisector(SegmentHeading(i - 1, i), own));
      }
    }
    if (!segment->IsEndLocked()) {
      if (i == count - 1) {
        segment->SetEndOrientation(end.IsOrientationAndCorePoseSpecified() ? end.GetOrientation() : own);
      } else {
        segment->SetEndOrientation(Bisector(own, SegmentHeading(i + 1, i + 2)));
      }
    }
  }
}

void PathRepresentation::SmoothPath(const StartWayPoint& start, const EndWayPoint& end) {
  FillInLockedNodeInfo();
  // Needs the locks in place, because setting a heading on an end unlocks it.
  DetermineStartAndEndOrientations(start, end);
  for (int i = 0; i < GetNumberOfPrimitives(); ++i)
    if (LinearPathPrimitive* segment = GetLinearPrimitive(i)) segment->Smooth();
}

// Keeps the share of the primitive walked. With original lengths 2 and 4 and smoothed ones 2.2 and
// 4.4, a d of 3 lies a quarter into the second and becomes 2.2 + 1.1 = 3.3. An empty path leaves d
// as it is.
void PathRepresentation::RemapPathDistance(float& d) const {
  float remaining = d;
  float before = 0.0f;
  for (auto it = m_primitives.begin(); it != m_primitives.end(); ++it) {
    const float original = (*it)->GetLengthOriginal();
    const bool last = std::next(it) == m_primitives.end();
    if (remaining - original <= 0.0f || last) {
      d = before + (original > 0.0f ? remaining / original * (*it)->GetLength() : 0.0f);
      return;
    }
    remaining -= original;
    before += (*it)->GetLength();
  }
}
