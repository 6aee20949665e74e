#pragma once
// The speed profile of a planned walk: a piecewise-linear speed over the distance travelled,
// built from the speeds the way points ask for so that it never changes by more than one unit
// of speed per unit of distance, starts and ends at a natural walk or run speed, and can be cut
// into walk and run stretches for the footsteps.

#include <cstdint>
#include <list>
#include <memory>

#include "anim/locomotion_local.h"

class PathRepresentation;
class StartWayPoint;
class EndWayPoint;

// The speeds of the loaded locomotion bank (0 while none is loaded).
float GetWalkSpeed();
float GetRunSpeed();
float GetMinSpeed();
float GetMaxSpeed();
// Halfway between walk and run: at or above it a stretch is run.
float GetMidSpeed();
float GetWalkStepLength();
float GetRunStepLength();

class SpeedPoint {
 public:
  SpeedPoint(float speed, float distance) : m_speed(speed), m_distance(distance) {}
  float GetSpeed() const { return m_speed; }
  void SetSpeed(float speed) { m_speed = speed; }
  float GetPathDistance() const { return m_distance; }
  void SetPathDistance(float distance) { m_distance = distance; }

 private:
  float m_speed;
  float m_distance;
};

// A stretch of one gait that the footstep solver fills with steps.
class SpeedBucket {
 public:
  SpeedBucket(float length, LOCOMOTION::MOTION_SPEED gait) : m_length(length), m_gait(gait) {}
  float GetLength() const { return m_length; }
  LOCOMOTION::MOTION_SPEED GetSpeed() const { return m_gait; }
  void IncrementStepCount() { ++m_steps; }
  void DecrementStepCount() { --m_steps; }
  int GetNumberOfSteps() const { return m_steps; }
  // The share of the bucket its steps fill; a bucket of no length counts as overfull.
  float GetOccupancyRatio() const;

 private:
  float m_length;
  LOCOMOTION::MOTION_SPEED m_gait;
  int32_t m_steps = 0;
};

using SpeedPointList = std::list<std::unique_ptr<SpeedPoint>>;
using SpeedBucketList = std::list<std::unique_ptr<SpeedBucket>>;

// Where the line through (d1, s1) and (d2, s2) reaches the target speed.
float GetIntersectionPoint(float d1, float s1, float d2, float s2, float target);
void EmptySpeedBucketList(SpeedBucketList& buckets);

class SpeedRepresentation {
 public:
  SpeedRepresentation() = default;
  SpeedRepresentation(const SpeedRepresentation&) = delete;
  SpeedRepresentation& operator=(const SpeedRepresentation&) = delete;

  // Appended in distance order; takes ownership.
  void AddSpeedPoint(SpeedPoint* point) { m_input.emplace_back(point); }
  // Builds the profile from the input points (which it uses up).
  void DoInitialProcessing(const StartWayPoint& start, const EndWayPoint& end, const PathRepresentation& path);
  void RemapSpeedPointPathDistances(const PathRepresentation& path);
  float GetSpeedFromDistance(float d) const;
  // Run at or above the mid speed, else walk.
  LOCOMOTION::MOTION_SPEED GetEnumeratedSpeedFromDistance(float d) const;
  // The stretch between two nodes cut where the profile crosses the mid speed.
  void GetWalkRunBuckets(int nodeA, int nodeB, SpeedBucketList& out, const PathRepresentation& path) const;

  const SpeedPointList& GetProfile() const { return m_profile; }
  const SpeedPointList& GetInput() const { return m_input; }

  // One interval from a to b (b may lie before a) starting at currentSpeed, at a rate of one unit
  // of speed per unit of distance; false when b's speed cannot be reached (force puts the end
  // at b's speed all the same).
  static bool ProcessSpeedInterval(const SpeedPoint& a, const SpeedPoint& b, float& currentSpeed, SpeedPointList& out,
                                   bool force);

 private:
  SpeedPointList m_input;
  SpeedPointList m_profile;
};
