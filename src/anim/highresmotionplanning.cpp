/*
 * Plans a walk along way points and then plays it frame by frame. Init turns the points into a
 * path and a speed profile, marks the nodes that need start, turn or end clips, smooths the path
 * around them and generates a list of animation tasks. Execute ticks that list, steers the aim by
 * the distance travelled and writes the resulting position and heading back to the soldier. The
 * heading, core pose and aim it saves each frame let a later Init carry on from them.
 */
#include "anim/highresmotionplanning.h"

#include <algorithm>
#include <cmath>

#include "anim/corepose_local.h"
#include "anim/locomotionbank.h"
#include "anim/locomotiondata_local.h"
#include "anim/pose/choreographer.h"
#include "anim/pose/staticpose.h"
#include "anim/soldieranimationcontroller.h"
#include "character/posebuffer.h"
#include "gfxlib/profile.h"

namespace {

// Just above pi / 4 and 3 pi / 4 in single precision: turns beyond them need a clip, and the
// larger one a half-turn clip.
constexpr float kTurnThreshold = 0.7853982448577881f;
// A turn of 2.0 radians, about 115 degrees, stays a quarter-turn clip; one of 2.5 radians, about
// 143 degrees, takes the half-turn clip.
constexpr float kHalfTurnThreshold = 2.3561947345733643f;
// How far ahead of a clip the aim it needs is asked for, in seconds at the walk's end speed.
constexpr float kAimLeadTime = 0.25f;

// Positive angles turn left; an angle of exactly 0 counts as right.
LOCOMOTION::TURN_DIRECTION DirectionOf(float angle) { return angle <= 0.0f ? LOCOMOTION::Right : LOCOMOTION::Left; }
LOCOMOTION::TURN_ANGLE AngleTypeOf(float magnitude) {
  return magnitude > kHalfTurnThreshold ? LOCOMOTION::TURN_ANGLE_180 : LOCOMOTION::TURN_ANGLE_90;
}

// The kind of a way point's core pose; a way point without one, or with one that is no
// locomotion pose, counts as running.
LOCOMOTION::CORE_POSE KindOf(const StartWayPoint& point) {
  if (!point.IsOrientationAndCorePoseSpecified()) return LOCOMOTION::RUN;
  const LOCOMOTION::CORE_POSE kind = HighResMotionPlanning::ConvertCorePoseCRCToEnumCorePose(point.GetCorePose());
  return kind == LOCOMOTION::CORE_POSE_NONE ? LOCOMOTION::RUN : kind;
}

// If either asks for no aim both get none; else if either asks forward both get forward.
void ResolveConstraints(LOCOMOTION::AIM_DIRECTION& a, LOCOMOTION::AIM_DIRECTION& b) {
  // None is tested first, so it wins over forward. A pair with neither stays unchanged, even if
  // the two differ.
  if (a == LOCOMOTION::AIM_DIRECTION_NONE || b == LOCOMOTION::AIM_DIRECTION_NONE) {
    a = b = LOCOMOTION::AIM_DIRECTION_NONE;
  } else if (a == LOCOMOTION::AIM_DIRECTION_FORWARD || b == LOCOMOTION::AIM_DIRECTION_FORWARD) {
    a = b = LOCOMOTION::AIM_DIRECTION_FORWARD;
  }
}

}  // namespace

bool GetWayPoint(const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end, int i,
                 CVector3& position, bool& speedSpecified, float& speed) {
  // Index 0 is the start, 1 to count are the middle points and count + 1 is the end: with two
  // middle points the end is index 3. Any other index returns false and leaves the outputs alone,
  // which is what ends the callers' loops.
  const int count = int(middles.size());
  if (i < 0 || i >= count + 2) return false;
  if (i == 0) {
    start.GetPosition(position);
    speedSpecified = start.IsSpeedSpecified();
    speed = start.GetSpeed();
  } else if (i == count + 1) {
    end.GetPosition(position);
    speedSpecified = end.IsSpeedSpecified();
    speed = end.GetSpeed();
  } else {
    // The list has no random access, so this walks from its beginning for each query.
    const MiddleWayPoint* middle = *std::next(middles.begin(), i - 1);
    middle->GetPosition(position);
    speedSpecified = middle->IsSpeedSpecified();
    speed = middle->GetSpeed();
  }
  return true;
}

HighResMotionPlanning::~HighResMotionPlanning() { m_blendPose = nullptr; }

LOCOMOTION::CORE_POSE HighResMotionPlanning::ConvertCorePoseCRCToEnumCorePose(unsigned int corePose) {
  // The kinds are tried in this order, so a pose valid for more than one counts as the first that
  // matches.
  static const LOCOMOTION::CORE_POSE kKinds[] = {LOCOMOTION::RUN, LOCOMOTION::STAND_ALERT, LOCOMOTION::STAND_AIM};
  for (LOCOMOTION::CORE_POSE kind : kKinds)
    if (LocomotionBank::IsValidLocomotionCorePoseCRC(corePose, kind)) return kind;
  return LOCOMOTION::CORE_POSE_NONE;
}

void HighResMotionPlanning::SetupPathRepresentationFromWayPoints(const StartWayPoint& start,
                                                                 const std::list<MiddleWayPoint*>& middles,
                                                                 const EndWayPoint& end) {
  CVector3 from, to;
  bool specified = false;
  float speed = 0.0f;
  GetWayPoint(start, middles, end, 0, from, specified, speed);
  for (int i = 1; GetWayPoint(start, middles, end, i, to, specified, speed); ++i) {
    const CVector2 a(from.x, from.y), b(to.x, to.y);
    // Only x and y are compared, so points that coincide on the ground add no segment, even at
    // different heights. A segment of zero length would have no direction to take a heading from.
    if (a.x != b.x || a.y != b.y) m_path.AddPrimitive(new LinearPathPrimitive(a, b));
    from = to;
  }
}

void HighResMotionPlanning::ExtractSpeedInfoFromWayPoints(const StartWayPoint& start,
                                                          const std::list<MiddleWayPoint*>& middles,
                                                          const EndWayPoint& end) {
  CVector3 position, previous;
  bool specified = false;
  float speed = 0.0f;
  float distance = 0.0f;
  float lastSpeedDistance = 0.0f;
  bool anyAdded = false;
  for (int i = 0; GetWayPoint(start, middles, end, i, position, specified, speed); ++i) {
    if (i > 0) distance += position.Distance(previous);
    previous = position;
    // A point without a speed adds no speed point, but its distance has already been counted.
    if (!specified) continue;
    // Of several speeds at the same distance the first is kept. Speeds given at distances 0, 0 and
    // 5 make two speed points, at 0 and 5.
    if (anyAdded && distance == lastSpeedDistance) continue;
    m_speed.AddSpeedPoint(new SpeedPoint(speed, distance));
    lastSpeedDistance = distance;
    anyAdded = true;
  }
}

// Chooses the clips node by node from the gait there, the sharpness of the turn and, at the two
// ends, the core pose. Needs the speed profile to be ready, since the gait is looked up at the
// node's path distance.
void HighResMotionPlanning::DetermineTurnsEntriesAndExits(const StartWayPoint& start, const EndWayPoint& end) {
  const LOCOMOTION::CORE_POSE startKind = KindOf(start);
  const LOCOMOTION::CORE_POSE endKind = KindOf(end);
  int node = 0;
  bool isStart = false, isEnd = false;
  float angle = 0.0f;
  m_path.ResetNodeQuery();
  while (m_path.QueryNextNode(node, isStart, isEnd, angle, start, end)) {
    const LOCOMOTION::MOTION_SPEED gait =
        m_speed.GetEnumeratedSpeedFromDistance(m_path.GetPathDistanceFromNodeIndex(node));
    const float magnitude = std::fabs(angle);
    const bool sharp = magnitude > kTurnThreshold;
    if (isStart || isEnd) {
      const LOCOMOTION::CORE_POSE kind = isStart ? startKind : endKind;
      // At the ends, walking with a running pose gets an entry or exit even for a sharp turn.
      // Running with a running pose gets a turning start or end when sharp and nothing otherwise.
      // Other poses get the turning clip when sharp and a plain entry or exit when not.
      const bool walkingFromRun = gait == LOCOMOTION::Walk && kind == LOCOMOTION::RUN;
      const bool runningFromRun = gait == LOCOMOTION::Run && kind == LOCOMOTION::RUN;
      if (!walkingFromRun && sharp) {
        m_plan.AddSubPlan(new MotionSubPlan(node, isStart ? LOCOMOTION::LinearStart : LOCOMOTION::LinearEnd, gait,
                                            DirectionOf(angle), AngleTypeOf(magnitude), magnitude, kind));
      } else if (!runningFromRun) {
        m_plan.AddSubPlan(new MotionSubPlan(node, isStart ? LOCOMOTION::Entry : LOCOMOTION::Exit, gait, kind));
      }
    } else if (gait != LOCOMOTION::Walk && sharp) {
      // Turns along the way are planned as running quarter turns whatever their size, but the real
      // magnitude is passed on: 2.5 radians would be a half turn at the ends and is a quarter turn
      // here.
      m_plan.AddSubPlan(new MotionSubPlan(node, LOCOMOTION::Turn, LOCOMOTION::Run, DirectionOf(angle),
                                          LOCOMOTION::TURN_ANGLE_90, magnitude, LOCOMOTION::RUN));
    }
  }
}

void HighResMotionPlanning::SetupStartAndEndAimDirectionConstraints(const TaskList& tasks,
                                                                    const StartWayPoint& /*start*/,
                                                                    const EndWayPoint& end) {
  const AnimTask* first = tasks.GetFirst();
  const AnimTask* last = tasks.GetLast();
  // An empty plan has no clips and so no aim constraints.
  if (!first || !last) return;
  const float length = m_path.GetLength();
  const float lead = kAimLeadTime * m_speed.GetSpeedFromDistance(length);
  LOCOMOTION::AIM_DIRECTION required;
  if (first->GetAnimation() && first->GetAnimation()->GetStartAimDirectionRequirement(required)) {
    // Holds from the start of the walk until the first task's length has been covered.
    m_startAim = {true, required, first->GetLength()};
  }
  if (last->GetAnimation() && last->GetAnimation()->GetEndAimDirectionRequirement(required)) {
    // With the last clip starting at 10 and a lead of 1, the aim is asked for from 9 on. A
    // requirement other than forward-or-none takes a second lead and begins at 8.
    float distance = last->GetStartPathDistance() - lead;
    if (required != LOCOMOTION::AIM_DIRECTION_FORWARD_OR_NONE) distance -= lead;
    m_endAim = {true, required, distance};
    if (required == LOCOMOTION::AIM_DIRECTION_FORWARD_OR_NONE && end.IsOrientationAndCorePoseSpecified())
      m_finalAim = {true, LOCOMOTION::AIM_DIRECTION_NONE, length - lead};
  }
  // Keeps the limits on the path: the start window cannot outlast it, and on a short walk the lead
  // cannot push the others below 0.
  m_startAim.distance = std::min(m_startAim.distance, length);
  m_endAim.distance = std::max(m_endAim.distance, 0.0f);
  m_finalAim.distance = std::max(m_finalAim.distance, 0.0f);
  // When the start window reaches past the beginning of the end window, both directions could be
  // demanded at once, so they are first brought into agreement.
  if (m_startAim.active && m_endAim.active && m_startAim.distance > m_endAim.distance)
    ResolveConstraints(m_startAim.direction, m_endAim.direction);
  if (m_startAim.active && m_finalAim.active && m_endAim.distance > m_finalAim.distance)
    ResolveConstraints(m_startAim.direction, m_finalAim.direction);
}

void HighResMotionPlanning::TakeSnapshotForBlendIn(SoldierAnimationController& sac) {
  m_blendTime = kBlendInTime;
  Dornal::Anim::Pose::Choreographer& choreographer = sac.GetChoreographer();
  CVector3 root(0.0f, 0.0f, 0.0f);
  float heading = 0.0f;
  // Has to run before the snapshot below, which is made from the pose buffer's output.
  choreographer.EvalPose(0.0f, root, heading);
  const Dornal::Anim::Pose::Choreographer::Scope scope(&choreographer);
  m_blendPose = Dornal::Character::StaticPose::Create(sac.GetSkeleton(), Dornal::Character::PoseBuffer::Output());
}

void HighResMotionPlanning::Init(AI::IAIObject* ai, const StartWayPoint& start,
                                 const std::list<MiddleWayPoint*>& middles, const EndWayPoint& end,
                                 SoldierAnimationController& sac) {
  MotionPlanning::Init(ai, start, middles, end, sac);
  m_startCopy = start;
  m_endCopy = end;
  SetupPathRepresentationFromWayPoints(start, middles, end);
  // A start without orientation and core pose takes them from the last recorded locomotion, if
  // valid. Otherwise it faces along the path's beginning in the running pose, so the path must
  // exist by now.
  if (!m_startCopy.IsOrientationAndCorePoseSpecified()) {
    float heading = 0.0f;
    unsigned corePose = kRunningCorePose;
    const LocomotionPersistantInfo& last = sac.GetLocomotionPersistantInfo();
    if (last.IsInfoValid()) {
      LOCOMOTION::AIM_DIRECTION aim = LOCOMOTION::AIM_DIRECTION_NONE;
      last.GetInfo(heading, corePose, aim);
      m_aim.SetCurrentAimDirection(aim);
    } else {
      heading = m_path.GetOrientationFromDistance(0.0f);
    }
    m_startCopy.SetOrientationAndCorePose(heading, corePose);
  }
  // Nothing to walk, or no clips to walk it with: the plan stays empty and the walk ends at once.
  if (m_path.GetNumberOfPrimitives() > 0 && GetRunSpeed() > 0.0f && GetWalkSpeed() > 0.0f) {
    // The order matters: turns are chosen from the speeds, and turns that cannot be achieved are
    // dropped before their nodes are locked. Smoothing needs the locked nodes, the speed points
    // are remapped once the path has its new shape, and the foot steps are worked out from both
    // results.
    ExtractSpeedInfoFromWayPoints(start, middles, end);
    DoInitialSpeedProcessing();
    DetermineTurnsEntriesAndExits(m_startCopy, m_endCopy);
    m_plan.RemoveUnachieveableTurns(m_path);
    std::list<int> locked;
    m_plan.GetLockedNodeList(locked);
    m_path.SetLockedNodeList(locked);
    m_path.SmoothPath(m_startCopy, m_endCopy);
    m_speed.RemapSpeedPointPathDistances(m_path);
    m_plan.DetermineFootSteps(m_speed, m_path);
    {
      // The tasks' clips bind to the skeleton of the choreographer current while they are made.
      const Dornal::Anim::Pose::Choreographer::Scope scope(&sac.GetChoreographer());
      m_plan.GenerateAnimTaskList(m_tasks);
    }
  }
  // These steps run for an empty plan too, so Execute finds the list and the aim state set up
  // either way.
  m_tasks.Reset();
  m_tasks.GenerateEndPathDistance(m_path);
  SetupStartAndEndAimDirectionConstraints(m_tasks, m_startCopy, m_endCopy);
  m_aim.Init(sac.GetSkeleton());
  // A start pose that is no locomotion pose has no matching kind to start a walk from, so the
  // current pose is kept and faded out over the first frames.
  if (ConvertCorePoseCRCToEnumCorePose(m_startCopy.GetCorePose()) == LOCOMOTION::CORE_POSE_NONE)
    TakeSnapshotForBlendIn(sac);
}

bool HighResMotionPlanning::Execute(float dt, SoldierAnimationController& sac) {
  QPROFILE("HiResMotionPlanning");
  // Taken before the task list is ticked, so this frame's aim follows from the distance reached in
  // the previous one.
  const float T = m_travelled;
  if (m_startAim.active && T < m_startAim.distance) m_aim.ForceDesiredState(m_startAim.direction, true);
  if (m_endAim.active && T > m_endAim.distance) {
    m_aim.ForceDesiredState(m_endAim.direction, false);
    // Stands inside the end test and comes second, so past its own distance the final aim is
    // requested after the end aim.
    if (m_finalAim.active && T > m_finalAim.distance) m_aim.ForceDesiredState(m_finalAim.direction, false);
  }
  if (m_blendPose) {
    m_blendTime -= dt;
    // Dropping the pose when time runs out also keeps the weight below from going negative.
    if (m_blendTime < 0.0f) m_blendPose = nullptr;
  }
  // The snapshot's share falls with the time left: 0.2 seconds give 0.8 and 0.1 seconds give 0.4.
  const float blendWeight = m_blendPose ? m_blendTime * 4.0f : 0.0f;
  // The aim is brought up to date before the task list is ticked, because m_aim is handed to it.
  m_aim.ProcessAimState(dt, m_pAI);

  // A plan without tasks leaves the soldier where it stands.
  CVector3 position;
  sac.GetPosition(position);
  float heading = sac.GetOrientation();
  const bool finished = m_tasks.GetDataFromTickedList(dt, position, heading, sac, m_path, m_startCopy, m_endCopy, m_aim,
                                                      m_speed, m_travelled, blendWeight, m_blendPose);
  sac.SetNpcPositionOrientation(m_pAI, position, heading);
  // Recorded every frame, so a walk planned after this one can start with the same heading, core
  // pose and aim, even if this one is cut short.
  sac.GetLocomotionPersistantInfo().SetInfo(heading, sac.GetChoreographer().GetCurrentCorePose(),
                                            m_aim.GetCurrentAimDirection());
  return finished;
}
