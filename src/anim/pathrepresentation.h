#pragma once
// The ground-plane path of a planned walk, parameterised by the distance travelled: straight
// segments between the way points, each of which may be bent into a cubic Bezier curve so that
// the walk rounds its corners, with the nodes where segments meet, their corner angles and the
// frame (right-hand side, direction of travel, place) at any distance.

#include <cstdint>
#include <list>
#include <memory>

#include "corelib/math_vector.h"

class StartWayPoint;
class EndWayPoint;

// A 2D affine frame: a point (x, y) lies at x * X + y * Y + origin.
class PathMatrix {
 public:
  PathMatrix() : m_x(1.0f, 0.0f), m_y(0.0f, 1.0f), m_origin(0.0f, 0.0f) {}
  PathMatrix(const CVector2& x, const CVector2& y, const CVector2& origin) : m_x(x), m_y(y), m_origin(origin) {}

  CVector2 TransformPoint(const CVector2& p) const;
  CVector2 TransformVector(const CVector2& v) const;
  // This frame followed by m.
  void PostMultiply(const PathMatrix& m);
  const CVector2& GetXAxis() const { return m_x; }
  const CVector2& GetYAxis() const { return m_y; }
  const CVector2& GetOrigin() const { return m_origin; }

 private:
  CVector2 m_x, m_y, m_origin;
};

class PathPrimitive {
 public:
  virtual ~PathPrimitive() = default;
  virtual float GetLength() const = 0;
  // The length before any smoothing.
  virtual float GetLengthOriginal() const { return GetLength(); }
  virtual void GetPositionFromDistance(float d, CVector2& out) const = 0;
  virtual float GetOrientationFromDistance(float d) const = 0;
};

struct BezierCurve {
  CVector2 P0, P1, P2, P3;
  // t clamped to [0, 1].
  CVector2 GetPoint(float t) const;
};

// A cubic curve walked by distance through a table of 11 samples of its chord length.
class BezierPathPrimitive : public PathPrimitive {
 public:
  struct ParamSample {
    float distance;  // normalised: 0 at P0, 1 at P3
    float t;
  };
  static constexpr int kSamples = 11;

  BezierPathPrimitive(const CVector2& p0, const CVector2& p1, const CVector2& p2, const CVector2& p3);

  float GetLength() const override { return m_length; }
  // u is a normalised distance, clamped to [0, 1].
  CVector2 GetPoint(float u) const;
  void GetPositionFromDistance(float d, CVector2& out) const override { out = GetPoint(d * m_inverseLength); }
  // At the very end the heading looks back a little and turns round, so it is defined there too.
  float GetOrientationFromDistance(float d) const override;
  const BezierCurve& GetCurve() const { return m_curve; }

 private:
  void CreateParamLookUpTable();

  BezierCurve m_curve;
  float m_length = 0.0f;
  float m_inverseLength = 0.0f;
  ParamSample m_table[kSamples] = {};
};

// A straight segment; once its ends are given headings (or locked to its own), Smooth bends it
// into one Bezier curve that leaves and arrives along them.
class LinearPathPrimitive : public PathPrimitive {
 public:
  LinearPathPrimitive(const CVector2& start, const CVector2& end) : m_start(start), m_end(end) {}

  float GetLength() const override;
  float GetLengthOriginal() const override { return m_end.Distance(m_start); }
  // A zero-length segment gives its start.
  void GetPositionFromDistance(float d, CVector2& out) const override;
  float GetOrientationFromDistance(float d) const override;
  float GetSegmentOrientation() const;

  void LockStart();
  void LockEnd();
  void SetStartOrientation(float heading);
  void SetEndOrientation(float heading);
  bool IsStartLocked() const { return m_startLocked != 0; }
  bool IsEndLocked() const { return m_endLocked != 0; }
  bool IsSmoothed() const { return m_smoothed != 0; }
  // Replaces any earlier curve; a segment locked at both ends stays straight.
  void Smooth();
  const CVector2& GetStart() const { return m_start; }
  const CVector2& GetEnd() const { return m_end; }
  const PathPrimitive* GetSubPrimitive() const {
    return m_subPrimitives.empty() ? nullptr : m_subPrimitives.front().get();
  }

 private:
  const PathPrimitive* FindSubPrimitive(float& d) const;

  CVector2 m_start, m_end;
  int32_t m_smoothed = 0;
  int32_t m_startLocked = 0;
  int32_t m_endLocked = 0;
  float m_startHeading = 0.0f;
  float m_endHeading = 0.0f;
  std::list<std::unique_ptr<PathPrimitive>> m_subPrimitives;
};

// Where a ray from A with heading h leaves the capsule of radius r around the segment AB.
void FindCapsuleIntersectionFromCenter(const CVector2& A, const CVector2& B, float h, float r, CVector2& out);

class PathRepresentation {
 public:
  PathRepresentation() = default;
  PathRepresentation(const PathRepresentation&) = delete;
  PathRepresentation& operator=(const PathRepresentation&) = delete;

  // Takes ownership.
  void AddPrimitive(PathPrimitive* primitive) { m_primitives.emplace_back(primitive); }
  float GetLength() const;
  int GetNumberOfNodes() const { return int(m_primitives.size()) + 1; }
  int GetNumberOfPrimitives() const { return int(m_primitives.size()); }

  // A distance past the end lands on the last primitive; an empty path gives (0, 0) and 0.
  void GetPositionFromDistance(float d, CVector2& out) const;
  float GetOrientationFromDistance(float d) const;
  // X axis to the right-hand side, Y axis along the travel, origin on the path.
  void GetPathMatrixFromDistance(float d, PathMatrix& out) const;
  void GetPositionFromNodeIndex(int i, CVector2& out) const;
  float GetPathDistanceFromNodeIndex(int i) const;

  void ResetNodeQuery() { m_cursor = 0; }
  // Every node in turn with its turn angle (radians, positive to the left); false after the last.
  bool QueryNextNode(int& index, bool& isStart, bool& isEnd, float& turnAngle, const StartWayPoint& start,
                     const EndWayPoint& end);

  void SetLockedNodeList(const std::list<int>& nodes) { m_locked = nodes; }
  bool LockedListContains(int node) const;
  void FillInLockedNodeInfo();
  void DetermineStartAndEndOrientations(const StartWayPoint& start, const EndWayPoint& end);
  // Locks the listed nodes, gives every other end the heading of its corner's bisector, and
  // bends the segments.
  void SmoothPath(const StartWayPoint& start, const EndWayPoint& end);
  // A distance on the straight path into the same place's distance on the smoothed path.
  void RemapPathDistance(float& d) const;

  LinearPathPrimitive* GetLinearPrimitive(int i) const;

 private:
  const PathPrimitive* FindPrimitive(float& d) const;
  float SegmentHeading(int fromNode, int toNode) const;

  std::list<std::unique_ptr<PathPrimitive>> m_primitives;
  int32_t m_cursor = 0;
  std::list<int> m_locked;
};
