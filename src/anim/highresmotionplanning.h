#pragma once
// The planner of soldiers at full AI detail: in Init it turns a request into a path through the
// way points, a rate-limited speed profile, the special clips the path needs, the footsteps in
// between and a list of clip tasks warped onto the path; Execute plays the list a frame at a time
// while the aim controller decides how the upper body aims.

#include <cstdint>
#include <list>

#include "anim/animtask_local.h"
#include "anim/control/aimanimcontroller_local.h"
#include "anim/motionplan_local.h"
#include "anim/motionplanning.h"
#include "anim/pathrepresentation.h"
#include "anim/speedrepresentation_local.h"

// The position, speed flag and speed of way point i (0 the start, 1 to n the middles, n + 1 the
// end); false once i passes the end.
bool GetWayPoint(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end, int i,
                 CVector3& position, bool& speedSpecified, float& speed);

class HighResMotionPlanning : public MotionPlanning {
 public:
  // A walk out of a pose that is not a locomotion one blends from a snapshot of it this long.
  static constexpr float kBlendInTime = 0.25f;

  HighResMotionPlanning() = default;
  // Releases the blend-in pose first.
  ~HighResMotionPlanning() override;

  // A request without length, or made while the bank has no speeds, plans nothing: the walk then
  // ends at once where the soldier stands.
  void Init(AI::IAIObject* ai, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
            const EndWayPoint& end, SoldierAnimationController& sac) override;
  // True once the last task has finished.
  bool Execute(float dt, SoldierAnimationController& sac) override;
  void SetHaveATarget(bool on) override { m_aim.SetHaveATarget(on); }
  void SetTargetLocation(const CVector3& target) override { m_aim.SetTargetLocation(target); }

  // 2, 1 or 0 for the running, alert and aiming core poses; 3 for any other.
  static LOCOMOTION::CORE_POSE ConvertCorePoseCRCToEnumCorePose(unsigned int corePose);

  struct AimConstraint {
    bool active = false;
    LOCOMOTION::AIM_DIRECTION direction = LOCOMOTION::AIM_DIRECTION_NONE;
    float distance = 0.0f;
  };

  const PathRepresentation& GetPath() const { return m_path; }
  const SpeedRepresentation& GetSpeed() const { return m_speed; }
  const MotionPlan& GetPlan() const { return m_plan; }
  const TaskList& GetTaskList() const { return m_tasks; }
  const AimAnimController& GetAimController() const { return m_aim; }
  const StartWayPoint& GetStart() const { return m_startCopy; }
  const AimConstraint& GetStartConstraint() const { return m_startAim; }
  const AimConstraint& GetEndConstraint() const { return m_endAim; }
  const AimConstraint& GetFinalConstraint() const { return m_finalAim; }
  bool HasBlendInPose() const { return bool(m_blendPose); }
  float GetBlendInTime() const { return m_blendTime; }
  float GetDistanceTravelled() const { return m_travelled; }

 private:
  void SetupPathRepresentationFromWayPoints(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
                                            const EndWayPoint& end);
  void ExtractSpeedInfoFromWayPoints(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
                                     const EndWayPoint& end);
  void DoInitialSpeedProcessing() { m_speed.DoInitialProcessing(m_startCopy, m_endCopy, m_path); }
  void DetermineTurnsEntriesAndExits(const StartWayPoint& start, const EndWayPoint& end);
  void SetupStartAndEndAimDirectionConstraints(const TaskList& tasks, const StartWayPoint& start,
                                               const EndWayPoint& end);
  void TakeSnapshotForBlendIn(SoldierAnimationController& sac);

  StartWayPoint m_startCopy{CVector3(0.0f, 0.0f, 0.0f)};
  EndWayPoint m_endCopy{CVector3(0.0f, 0.0f, 0.0f)};
  PathRepresentation m_path;
  SpeedRepresentation m_speed;
  MotionPlan m_plan;
  TaskList m_tasks;
  float m_travelled = 0.0f;
  AimAnimController m_aim;
  AimConstraint m_startAim;
  AimConstraint m_endAim;
  AimConstraint m_finalAim;
  AnimTask::TaskPointer m_blendPose;
  float m_blendTime = 0.0f;
};
