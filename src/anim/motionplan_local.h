#pragma once
// The plan of a walk: the special clips its path needs (entries and exits out of and into core
// poses, linear entry and exit turns, pivot turns at corners) and the footsteps between them,
// fitted so that steps and clips fill the path exactly, turned at the end into animation tasks.

#include <cstdint>
#include <list>
#include <memory>

#include "anim/locomotion_local.h"
#include "anim/speedrepresentation_local.h"

class PathRepresentation;
class TaskList;

// One planned clip or footstep.
class MotionSubPlan {
 public:
  // Entries and exits take their leg from the bank's clip.
  MotionSubPlan(int node, LOCOMOTION::LOCOMOTION_TYPE type, LOCOMOTION::MOTION_SPEED speed,
                LOCOMOTION::CORE_POSE corePose);
  // Pivot turns and linear entry and exit turns take their legs from the bank's clip.
  MotionSubPlan(int node, LOCOMOTION::LOCOMOTION_TYPE type, LOCOMOTION::MOTION_SPEED speed,
                LOCOMOTION::TURN_DIRECTION direction, LOCOMOTION::TURN_ANGLE angle, float magnitude,
                LOCOMOTION::CORE_POSE corePose);

  int GetPathNodeIndex() const { return m_node; }
  LOCOMOTION::LOCOMOTION_TYPE GetLocomotionType() const { return m_type; }
  LOCOMOTION::MOTION_SPEED GetMotionSpeedType() const { return m_speed; }
  LOCOMOTION::TURN_DIRECTION GetTurnDirectionType() const { return m_direction; }
  LOCOMOTION::TURN_ANGLE GetTurnAngleType() const { return m_angle; }
  float GetTurnAngleMagnitude() const { return m_magnitude; }
  LOCOMOTION::CORE_POSE GetCorePoseType() const { return m_corePose; }
  float GetEntryLegLength() const { return m_entryLeg; }
  void SetEntryLegLength(float length) { m_entryLeg = length; }
  float GetExitLegLength() const { return m_exitLeg; }
  void SetExitLegLength(float length) { m_exitLeg = length; }
  float GetStepLength() const { return m_stepLength; }
  void SetStepLength(float length) { m_stepLength = length; }
  float GetStartPathDistance() const { return m_startDistance; }
  void SetStartPathDistance(float d) { m_startDistance = d; }
  float GetEndPathDistance() const { return m_endDistance; }
  void SetEndPathDistance(float d) { m_endDistance = d; }
  void SetLeftFootRightFoot(bool rightFoot) { m_rightFoot = rightFoot ? 1 : 0; }
  bool GetStartRightFoot() const { return m_rightFoot != 0; }

 private:
  int32_t m_node;
  LOCOMOTION::LOCOMOTION_TYPE m_type;
  LOCOMOTION::MOTION_SPEED m_speed;
  LOCOMOTION::TURN_DIRECTION m_direction = LOCOMOTION::Left;
  LOCOMOTION::TURN_ANGLE m_angle = LOCOMOTION::TURN_ANGLE_90;
  float m_magnitude = 0.0f;
  LOCOMOTION::CORE_POSE m_corePose;
  float m_entryLeg = 0.0f;
  float m_exitLeg = 0.0f;
  float m_stepLength = 0.0f;
  float m_startDistance = 0.0f;
  float m_endDistance = 0.0f;
  int32_t m_rightFoot = 0;
};

using MotionSubPlanList = std::list<std::unique_ptr<MotionSubPlan>>;

// How far steps are squeezed or stretched: 0 for steps of their own length.
float CompressionBadness(float c);
// Whether b is no better than a.
bool CompressionIsBetter(float a, float b);
// Adds a step to the bucket it fills least (the first on a tie) and gives that step's length; 0
// and nothing added without buckets.
SpeedBucket* AddStepToMostWorthyBucket(SpeedBucketList& buckets, float& stepLength);

class MotionPlan {
 public:
  MotionPlan() = default;
  MotionPlan(const MotionPlan&) = delete;
  MotionPlan& operator=(const MotionPlan&) = delete;

  // Appends; takes ownership.
  void AddSubPlan(MotionSubPlan* plan) { m_plans.emplace_back(plan); }
  const MotionSubPlanList& GetSubPlans() const { return m_plans; }

  // Clips too close together to both play: the entry or exit stays, or the sharper turn.
  void RemoveUnachieveableTurns(const PathRepresentation& path);
  // The nodes whose corners must stay sharp: every clip's but an entry's or exit's.
  void GetLockedNodeList(std::list<int>& out) const;
  void DetermineFootSteps(const SpeedRepresentation& speed, const PathRepresentation& path);
  // Fills a stretch of the given length between two clips (either may be null) with steps,
  // scaling the steps and the clips' legs next to the stretch so that they fill it exactly.
  void SolveBuckets(float length, SpeedBucketList& buckets, MotionSubPlan* previous, MotionSubPlan* next,
                    MotionSubPlanList& out) const;
  void FillInStartAndEndPathDistances();
  void AssignLeftAndRightFootToPlans();
  // One task per clip and per right-foot step (made for the skeleton of the current choreographer).
  void GenerateAnimTaskList(TaskList& tasks) const;

 private:
  MotionSubPlanList m_plans;
};
