// The ground-plane geometry of a planned walk: the path of segments bent into curves at its
// corners, its nodes and corner angles, and the rate-limited speed profile with its walk and run
// stretches.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "anim/control/util.h"
#include "anim/motionplanning.h"
#include "anim/pathrepresentation.h"
#include "anim/speedrepresentation_local.h"
#include "locoworld.h"

namespace {

constexpr float kPathPi = 3.1415927f;
// The test package's speeds (run 4, walk 1.6: mid 2.8, least 0.8, most 6).
constexpr float kPathRun = 4.0f;
constexpr float kPathWalk = 1.6f;

float PathHeadingOf(float x, float y) {
  float h = 0.0f;
  UTIL::ConvertVectorToOrientationRadians(CVector2(x, y), &h);
  return h;
}

float PathTurn(float from, float to) {
  float d = 0.0f;
  UTIL::GetDirectedChangeInOrientationRadians(from, to, &d);
  return d;
}

// A path through the points, straight.
void PathThrough(PathRepresentation& path, const std::vector<CVector2>& points) {
  for (size_t i = 1; i < points.size(); ++i) path.AddPrimitive(new LinearPathPrimitive(points[i - 1], points[i]));
}

const BezierCurve* PathCurveOf(const PathRepresentation& path, int i) {
  const auto* bezier = dynamic_cast<const BezierPathPrimitive*>(path.GetLinearPrimitive(i)->GetSubPrimitive());
  return bezier ? &bezier->GetCurve() : nullptr;
}

TEST(LocomotionPath, ACornerIsRoundedAlongItsBisectorWithinTheCapsule) {
  // Up +Y for 3, then left (-X) for 3: a quarter turn to the left at (0, 3).
  PathRepresentation path;
  PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, 3.0f), CVector2(-3.0f, 3.0f)});
  path.SmoothPath(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(-3.0f, 3.0f, 0.0f)));
  const BezierCurve* first = PathCurveOf(path, 0);
  const BezierCurve* second = PathCurveOf(path, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const float bisector = kPathPi / 4.0f;
  // The control points next to the corner lie along the bisector, 0.4 / sin(pi / 4) out.
  EXPECT_NEAR(PathHeadingOf(first->P3.x - first->P2.x, first->P3.y - first->P2.y), bisector, 1e-4f);
  EXPECT_NEAR(PathHeadingOf(second->P1.x - second->P0.x, second->P1.y - second->P0.y), bisector, 1e-4f);
  EXPECT_NEAR(first->P3.Distance(first->P2), 0.4f / std::sin(kPathPi / 4.0f), 1e-4f);
  EXPECT_NEAR(first->P3.Distance(first->P2), 0.566f, 1e-3f);
  EXPECT_NEAR(second->P1.Distance(second->P0), 0.566f, 1e-3f);
  // The far ends have no corner: a third of the segment along it.
  EXPECT_NEAR(first->P1.x, 0.0f, 1e-5f);
  EXPECT_NEAR(first->P1.y, 1.0f, 1e-5f);
  // The curves still pass through the node, and the heading turns through the bisector there.
  EXPECT_GT(path.GetLength(), 6.0f);
  EXPECT_LT(path.GetLength(), 6.5f);
  CVector2 node;
  path.GetPositionFromDistance(path.GetPathDistanceFromNodeIndex(1), node);
  EXPECT_NEAR(node.x, 0.0f, 1e-4f);
  EXPECT_NEAR(node.y, 3.0f, 1e-4f);
  EXPECT_NEAR(PathTurn(bisector, path.GetOrientationFromDistance(path.GetPathDistanceFromNodeIndex(1))), 0.0f, 0.05f);
  EXPECT_NEAR(PathTurn(0.0f, path.GetOrientationFromDistance(0.0f)), 0.0f, 0.01f);
}

TEST(LocomotionPath, LockedEndsKeepTheSegmentHeading) {
  struct Case {
    bool lockStart, lockEnd;
    bool straight;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  // A turn to the left at (0, 3) and one to the right at (-3, 3): the middle segment's ends.
  for (const Case& c : cases) {
    PathRepresentation path;
    PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, 3.0f), CVector2(-3.0f, 3.0f), CVector2(-3.0f, 6.0f)});
    std::list<int> locked;
    if (c.lockStart) locked.push_back(1);
    if (c.lockEnd) locked.push_back(2);
    path.SetLockedNodeList(locked);
    path.SmoothPath(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(0.0f, 0.0f, 0.0f)));
    const LinearPathPrimitive* middle = path.GetLinearPrimitive(1);
    EXPECT_EQ(middle->IsStartLocked(), c.lockStart);
    EXPECT_EQ(middle->IsEndLocked(), c.lockEnd);
    const float segment = kPathPi / 2.0f;
    if (c.straight) {
      EXPECT_EQ(middle->GetSubPrimitive(), nullptr);
      EXPECT_FLOAT_EQ(middle->GetLength(), 3.0f);
      EXPECT_FLOAT_EQ(middle->GetOrientationFromDistance(1.5f), segment);
      continue;
    }
    const BezierCurve* curve = PathCurveOf(path, 1);
    ASSERT_NE(curve, nullptr);
    const float leaving = PathHeadingOf(curve->P1.x - curve->P0.x, curve->P1.y - curve->P0.y);
    const float arriving = PathHeadingOf(curve->P3.x - curve->P2.x, curve->P3.y - curve->P2.y);
    // The locked end follows the segment; the other bends by half its corner (both corners
    // bisect at pi / 4).
    EXPECT_NEAR(PathTurn(segment, leaving), c.lockStart ? 0.0f : -kPathPi / 4.0f, 1e-4f) << c.lockStart;
    EXPECT_NEAR(PathTurn(segment, arriving), c.lockEnd ? 0.0f : -kPathPi / 4.0f, 1e-4f) << c.lockEnd;
    // The neighbours' ends at a locked node stay sharp too.
    if (c.lockStart) {
      EXPECT_TRUE(path.GetLinearPrimitive(0)->IsEndLocked());
    }
  }
}

TEST(LocomotionPath, SegmentsAndCurvesAreWalkedByDistance) {
  // A zero-length segment stands at its start.
  const LinearPathPrimitive dot(CVector2(2.0f, 3.0f), CVector2(2.0f, 3.0f));
  CVector2 p;
  dot.GetPositionFromDistance(1.0f, p);
  EXPECT_EQ(p.x, 2.0f);
  EXPECT_EQ(p.y, 3.0f);

  // A straight curve along +Y: its heading is 0 everywhere, even at its very end.
  const BezierPathPrimitive line(CVector2(0.0f, 0.0f), CVector2(0.0f, 1.0f), CVector2(0.0f, 2.0f),
                                 CVector2(0.0f, 3.0f));
  EXPECT_NEAR(line.GetLength(), 3.0f, 1e-5f);
  for (float d : {0.0f, 1.5f, 2.99f, 3.0f, 5.0f}) {
    const float h = line.GetOrientationFromDistance(d);
    EXPECT_NEAR(std::fabs(PathTurn(0.0f, h)), 0.0f, 1e-4f) << d;
  }
  line.GetPositionFromDistance(1.5f, p);
  EXPECT_NEAR(p.y, 1.5f, 1e-5f);

  // The path: a distance past the end stays on the last segment's end; the frame's X axis is the
  // right-hand side of the travel.
  PathRepresentation path;
  PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, 2.0f), CVector2(-1.0f, 2.0f)});
  EXPECT_EQ(path.GetNumberOfNodes(), 3);
  EXPECT_FLOAT_EQ(path.GetPathDistanceFromNodeIndex(2), 3.0f);
  path.GetPositionFromDistance(10.0f, p);
  EXPECT_FLOAT_EQ(p.x, -1.0f);
  path.GetPositionFromNodeIndex(1, p);
  EXPECT_FLOAT_EQ(p.y, 2.0f);
  path.GetPositionFromNodeIndex(9, p);
  EXPECT_FLOAT_EQ(p.x, -1.0f);
  PathMatrix frame;
  path.GetPathMatrixFromDistance(2.5f, frame);
  EXPECT_NEAR(frame.GetYAxis().x, -1.0f, 1e-6f);
  EXPECT_NEAR(frame.GetXAxis().y, 1.0f, 1e-6f) << "the right of -X is +Y";
  const CVector2 ahead = frame.TransformPoint(CVector2(0.0f, 1.0f));
  EXPECT_NEAR(ahead.x, -1.5f, 1e-6f);
  EXPECT_NEAR(ahead.y, 2.0f, 1e-6f);
  PathMatrix shifted(CVector2(1.0f, 0.0f), CVector2(0.0f, 1.0f), CVector2(0.5f, 0.0f));
  shifted.PostMultiply(frame);
  const CVector2 right = shifted.TransformPoint(CVector2(0.0f, 0.0f));
  EXPECT_NEAR(right.y, 2.5f, 1e-6f) << "half a unit to the right of the path";

  PathRepresentation empty;
  empty.GetPositionFromDistance(1.0f, p);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(empty.GetOrientationFromDistance(1.0f), 0.0f);
}

TEST(LocomotionPath, NodesReportTheirTurnAngles) {
  PathRepresentation path;
  PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, 2.0f), CVector2(-2.0f, 2.0f), CVector2(-2.0f, 0.0f)});
  StartWayPoint start(CVector3(0.0f, 0.0f, 0.0f));
  start.SetOrientationAndCorePose(-kPathPi / 2.0f, 21);  // facing +X: the path leaves a quarter turn left
  const EndWayPoint end(CVector3(-2.0f, 0.0f, 0.0f));    // no heading: no turn at the end
  const float expected[] = {kPathPi / 2.0f, kPathPi / 2.0f, kPathPi / 2.0f, 0.0f};
  path.ResetNodeQuery();
  int index = -1, count = 0;
  bool isStart = false, isEnd = false;
  float angle = 0.0f;
  while (path.QueryNextNode(index, isStart, isEnd, angle, start, end)) {
    ASSERT_LT(count, 4);
    EXPECT_EQ(index, count);
    EXPECT_EQ(isStart, count == 0);
    EXPECT_EQ(isEnd, count == 3);
    EXPECT_NEAR(angle, expected[count], 1e-4f) << count;
    ++count;
  }
  EXPECT_EQ(count, 4);
}

TEST(LocomotionPath, DistancesOnTheStraightPathMapOntoTheSmoothedOne) {
  PathRepresentation path;
  PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, 3.0f), CVector2(-3.0f, 3.0f)});
  path.SmoothPath(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(0.0f, 0.0f, 0.0f)));
  const float first = path.GetLinearPrimitive(0)->GetLength();
  const float second = path.GetLinearPrimitive(1)->GetLength();
  struct Case {
    float straight, smoothed;
  };
  const Case cases[] = {
      {0.0f, 0.0f}, {1.5f, first * 0.5f}, {3.0f, first}, {4.5f, first + second * 0.5f}, {6.0f, first + second}};
  for (const Case& c : cases) {
    float d = c.straight;
    path.RemapPathDistance(d);
    EXPECT_NEAR(d, c.smoothed, 1e-5f) << c.straight;
  }
}

// ---- Speed ----

using PathSpeedWorld = locoworld::LocoWorld;

std::vector<SpeedPoint> PathProfileOf(const SpeedRepresentation& speed) {
  std::vector<SpeedPoint> out;
  for (const auto& point : speed.GetProfile()) out.push_back(*point);
  return out;
}

TEST_F(PathSpeedWorld, WithoutSpeedsTheProfileIsRunThroughout) {
  Load();
  PathRepresentation path;
  PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, 10.0f)});
  SpeedRepresentation speed;
  speed.DoInitialProcessing(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(0.0f, 0.0f, 0.0f)), path);
  for (const SpeedPoint& point : PathProfileOf(speed)) EXPECT_FLOAT_EQ(point.GetSpeed(), kPathRun);
  for (float d : {-1.0f, 0.0f, 3.3f, 10.0f, 12.0f}) EXPECT_FLOAT_EQ(speed.GetSpeedFromDistance(d), kPathRun) << d;
  EXPECT_TRUE(speed.GetInput().empty()) << "the input points are used up";
}

TEST_F(PathSpeedWorld, TheProfileChangesAtMostOneUnitPerUnitOutsideTheForcedMeeting) {
  Load();
  struct Case {
    std::vector<std::pair<float, float>> input;  // (distance, speed)
    float length;
  };
  const Case cases[] = {
      {{{0.0f, kPathWalk}}, 10.0f},                         // walk throughout
      {{{0.0f, kPathWalk}, {5.0f, 6.0f}}, 10.0f},           // walk, then as fast as allowed
      {{{2.0f, 5.5f}, {4.0f, 0.9f}, {6.0f, 5.5f}}, 12.0f},  // up and down again
      {{{0.0f, 9.0f}, {3.0f, 0.1f}}, 6.0f},                 // clamped into the bank's range
      {{{0.0f, 6.0f}}, 1.0f},                               // no room to get back to run speed
  };
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    PathRepresentation path;
    PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, c.length)});
    SpeedRepresentation speed;
    for (const auto& [d, s] : c.input) speed.AddSpeedPoint(new SpeedPoint(s, d));
    speed.DoInitialProcessing(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(0.0f, 0.0f, 0.0f)), path);
    const std::vector<SpeedPoint> profile = PathProfileOf(speed);
    ASSERT_GE(profile.size(), 2u) << k;
    // Starts and ends at a natural gait speed.
    EXPECT_TRUE(profile.front().GetSpeed() == kPathRun || profile.front().GetSpeed() == kPathWalk) << k;
    EXPECT_TRUE(profile.back().GetSpeed() == kPathRun || profile.back().GetSpeed() == kPathWalk) << k;
    EXPECT_EQ(profile.front().GetPathDistance(), 0.0f);
    EXPECT_EQ(profile.back().GetPathDistance(), c.length);
    int steep = 0;
    for (size_t i = 1; i < profile.size(); ++i) {
      const float dd = profile[i].GetPathDistance() - profile[i - 1].GetPathDistance();
      const float ds = std::fabs(profile[i].GetSpeed() - profile[i - 1].GetSpeed());
      ASSERT_GE(dd, -1e-5f) << k << " in distance order";
      EXPECT_GE(profile[i].GetSpeed(), 0.8f - 1e-5f) << k;
      EXPECT_LE(profile[i].GetSpeed(), 6.0f + 1e-5f) << k;
      if (ds > dd + 1e-4f) ++steep;
    }
    // Only the forced step where the passes meet may be steeper.
    EXPECT_LE(steep, 1) << k;
  }
}

TEST(LocomotionSpeed, AnIntervalTooShortForItsChangeEndsAsFarAsTheRateAllows) {
  struct Case {
    SpeedPoint a, b;
    float from;
    bool force;
    bool reached;
    float end;
  };
  const Case cases[] = {
      {{1.0f, 0.0f}, {4.0f, 2.0f}, 1.0f, false, false, 3.0f},  // 3 over 2: 2 away
      {{4.0f, 0.0f}, {1.0f, 2.0f}, 4.0f, false, false, 2.0f},  // downwards too
      {{4.0f, 5.0f}, {1.0f, 3.0f}, 4.0f, false, false, 2.0f},  // backwards along the path
      {{1.0f, 0.0f}, {4.0f, 2.0f}, 1.0f, true, false, 4.0f},   // forced: exactly b's speed
      {{1.0f, 0.0f}, {4.0f, 0.0f}, 1.0f, false, false, 1.0f},  // no length at all
      {{1.0f, 0.0f}, {3.0f, 2.0f}, 1.0f, false, true, 3.0f},   // just reachable
  };
  for (const Case& c : cases) {
    SpeedPointList out;
    float v = c.from;
    EXPECT_EQ(SpeedRepresentation::ProcessSpeedInterval(c.a, c.b, v, out, c.force), c.reached);
    EXPECT_FLOAT_EQ(v, c.end);
    ASSERT_FALSE(out.empty());
    EXPECT_FLOAT_EQ(out.back()->GetSpeed(), c.end);
    EXPECT_FLOAT_EQ(out.back()->GetPathDistance(), c.b.GetPathDistance());
  }
  // Room to spare: reach a's speed, hold it, ramp into b's, each at the full rate.
  SpeedPointList out;
  float v = 2.0f;
  ASSERT_TRUE(
      SpeedRepresentation::ProcessSpeedInterval(SpeedPoint(3.0f, 0.0f), SpeedPoint(1.0f, 10.0f), v, out, false));
  ASSERT_EQ(out.size(), 3u);
  const float expected[][2] = {{3.0f, 1.0f}, {3.0f, 8.0f}, {1.0f, 10.0f}};
  int i = 0;
  for (const auto& point : out) {
    EXPECT_FLOAT_EQ(point->GetSpeed(), expected[i][0]);
    EXPECT_FLOAT_EQ(point->GetPathDistance(), expected[i][1]);
    ++i;
  }
}

TEST_F(PathSpeedWorld, StretchesAreCutIntoWalkAndRunBucketsAtTheMidSpeed) {
  Load();
  PathRepresentation path;
  PathThrough(path, {CVector2(0.0f, 0.0f), CVector2(0.0f, 5.0f), CVector2(0.0f, 10.0f)});
  struct Case {
    float endSpeed;  // -1: none
    int nodeA, nodeB;
    std::vector<LOCOMOTION::MOTION_SPEED> gaits;
  };
  const Case cases[] = {
      {-1.0f, 0, 2, {LOCOMOTION::Run}},
      {-1.0f, 1, 2, {LOCOMOTION::Run}},
      {kPathWalk, 0, 2, {LOCOMOTION::Run, LOCOMOTION::Walk}},
      {kPathWalk, 0, 1, {LOCOMOTION::Run}},
  };
  for (const Case& c : cases) {
    SpeedRepresentation speed;
    speed.AddSpeedPoint(new SpeedPoint(kPathRun, 0.0f));
    if (c.endSpeed > 0.0f) speed.AddSpeedPoint(new SpeedPoint(c.endSpeed, 10.0f));
    speed.DoInitialProcessing(StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), EndWayPoint(CVector3(0.0f, 0.0f, 0.0f)), path);
    SpeedBucketList buckets;
    speed.GetWalkRunBuckets(c.nodeA, c.nodeB, buckets, path);
    ASSERT_EQ(buckets.size(), c.gaits.size()) << c.endSpeed << " " << c.nodeA;
    float total = 0.0f;
    size_t i = 0;
    for (const auto& bucket : buckets) {
      EXPECT_EQ(bucket->GetSpeed(), c.gaits[i++]);
      total += bucket->GetLength();
    }
    const float stretch = path.GetPathDistanceFromNodeIndex(c.nodeB) - path.GetPathDistanceFromNodeIndex(c.nodeA);
    EXPECT_NEAR(total, stretch, 1e-4f);
    if (buckets.size() == 2) {
      // The profile crosses 2.8 on its way down from 4 to 1.6 over the last 2.4 units.
      EXPECT_NEAR(buckets.front()->GetLength(), 10.0f - 2.4f + 1.2f, 1e-4f);
    }
  }
}

TEST(LocomotionSpeed, BucketsFillByOccupancyAndCrossingsInterpolate) {
  EXPECT_EQ(GetIntersectionPoint(1.0f, 2.0f, 3.0f, 4.0f, 2.0f), 1.0f);
  EXPECT_EQ(GetIntersectionPoint(1.0f, 2.0f, 3.0f, 4.0f, 4.0f), 3.0f);
  EXPECT_FLOAT_EQ(GetIntersectionPoint(1.0f, 2.0f, 3.0f, 4.0f, 3.5f), 2.5f);
  SpeedBucket other(2.0f, LOCOMOTION::MOTION_SPEED_0);
  other.IncrementStepCount();
  EXPECT_FLOAT_EQ(other.GetOccupancyRatio(), 0.5f) << "a gait without steps counts 1 a step";
}

}  // namespace
