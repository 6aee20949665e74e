/*
 * Prunes the clips queued for a walk, fills the stretches between them with footsteps and turns
 * the result into animation tasks. One ordered list carries the state: clips hold their path node,
 * footsteps hold -1. Clips have to be added in path order, and RemoveUnachieveableTurns and
 * GetLockedNodeList belong before DetermineFootSteps, as both read node indices that footsteps
 * lack. DetermineFootSteps scales legs and steps in place, then derives the distances and feet
 * that GenerateAnimTaskList reads.
 */
#include "anim/motionplan_local.h"

#include <cmath>

#include "anim/animtask_local.h"
#include "anim/control/util.h"
#include "anim/locomotionbank.h"
#include "anim/locomotiondata_local.h"
#include "anim/pathrepresentation.h"

namespace {

// Two clips keep apart by at least this share of the legs they need between their nodes.
constexpr float kOverlapShare = 0.7f;
// Keeps the first compression finite when the steps so far fill nothing.
constexpr float kStretchMargin = 0.00001f;

const LocomotionBank& Bank() { return LocomotionBank::GetInstance(); }

float LegOf(const LocomotionData* data, bool before) { return data ? data->GetLegLength(before) : 0.0f; }

bool IsStart(LOCOMOTION::LOCOMOTION_TYPE type) { return type == LOCOMOTION::LinearStart || type == LOCOMOTION::Entry; }
bool IsEnd(LOCOMOTION::LOCOMOTION_TYPE type) { return type == LOCOMOTION::LinearEnd || type == LOCOMOTION::Exit; }

float StepLengthOf(LOCOMOTION::MOTION_SPEED gait) { return Bank().GetStepLength(gait); }

}  // namespace

// An entry gets an exit leg and an exit gets an entry leg; the other leg stays 0. A Move has
// neither, and its length arrives later through SetStepLength.
MotionSubPlan::MotionSubPlan(int node, LOCOMOTION::LOCOMOTION_TYPE type, LOCOMOTION::MOTION_SPEED speed,
                             LOCOMOTION::CORE_POSE corePose)
    : m_node(node), m_type(type), m_speed(speed), m_corePose(corePose) {
  if (type == LOCOMOTION::Entry) m_exitLeg = LegOf(Bank().SearchEntryData(speed, corePose), false);
  if (type == LOCOMOTION::Exit) m_entryLeg = LegOf(Bank().SearchExitData(speed, corePose), true);
}

MotionSubPlan::MotionSubPlan(int node, LOCOMOTION::LOCOMOTION_TYPE type, LOCOMOTION::MOTION_SPEED speed,
                             LOCOMOTION::TURN_DIRECTION direction, LOCOMOTION::TURN_ANGLE angle, float magnitude,
                             LOCOMOTION::CORE_POSE corePose)
    : m_node(node),
      m_type(type),
      m_speed(speed),
      m_direction(direction),
      m_angle(angle),
      m_magnitude(magnitude),
      m_corePose(corePose) {
  // A pivot turn straddles its corner, so it takes room from the stretches on both sides.
  if (type == LOCOMOTION::Turn) {
    const LocomotionData* turn = Bank().SearchPivotTurnData(speed, direction, angle);
    m_entryLeg = LegOf(turn, true);
    m_exitLeg = LegOf(turn, false);
  } else if (type == LOCOMOTION::LinearStart) {
    m_exitLeg = LegOf(Bank().SearchLinearEntryTurnData(speed, direction, angle, corePose), false);
  } else if (type == LOCOMOTION::LinearEnd) {
    m_entryLeg = LegOf(Bank().SearchLinearExitTurnData(speed, direction, angle, corePose), true);
  }
}

// c is the stretch length over the length filled, which makes this the share left empty or
// overfilled. Filling 9 of 10 gives 0.1, filling 12 of 10 gives 0.2.
float CompressionBadness(float c) { return std::fabs(1.0f - 1.0f / c); }
// A tie goes to a, so SolveBuckets refuses a further step that brings no gain.
bool CompressionIsBetter(float a, float b) { return CompressionBadness(b) >= CompressionBadness(a); }

SpeedBucket* AddStepToMostWorthyBucket(SpeedBucketList& buckets, float& stepLength) {
  SpeedBucket* best = nullptr;
  for (auto& bucket : buckets)
    if (!best || bucket->GetOccupancyRatio() < best->GetOccupancyRatio()) best = bucket.get();
  stepLength = 0.0f;
  if (!best) return nullptr;
  best->IncrementStepCount();
  stepLength = StepLengthOf(best->GetSpeed());
  return best;
}

void MotionPlan::RemoveUnachieveableTurns(const PathRepresentation& path) {
  auto distance = [&path](const MotionSubPlan& plan) {
    return path.GetPathDistanceFromNodeIndex(plan.GetPathNodeIndex());
  };
  auto current = m_plans.begin();
  while (m_plans.size() > 1 && current != m_plans.end() && std::next(current) != m_plans.end()) {
    const auto next = std::next(current);
    const float gap = distance(**next) - distance(**current);
    // SolveBuckets can squeeze legs, so a pair passes with less room than it wants: an exit leg of
    // 1.2 and an entry leg of 0.8 get by with a gap of 1.4.
    if (gap >= kOverlapShare * ((*current)->GetExitLegLength() + (*next)->GetEntryLegLength())) {
      current = next;
      continue;
    }
    // A start clip wins even against an end clip, since it is tested first. Between two corners
    // the smaller angle goes, and on a tie the earlier clip.
    bool dropCurrent = false;
    if (IsStart((*current)->GetLocomotionType())) {
      dropCurrent = false;
    } else if (IsEnd((*next)->GetLocomotionType())) {
      dropCurrent = true;
    } else {
      dropCurrent = (*current)->GetTurnAngleMagnitude() <= (*next)->GetTurnAngleMagnitude();
    }
    if (dropCurrent) {
      m_plans.erase(current);
      current = next;
    } else {
      // current stays put, to be measured against the clip that now follows it.
      m_plans.erase(next);
    }
  }
  const int lastNode = path.GetNumberOfNodes() - 1;
  // Without a clip at node 0, the path before the first clip has to cover 0.7 of its entry leg.
  // Removing one clip exposes the next, hence the loop.
  if (!m_plans.empty() && m_plans.front()->GetPathNodeIndex() != 0) {
    while (!m_plans.empty() && distance(*m_plans.front()) < kOverlapShare * m_plans.front()->GetEntryLegLength())
      m_plans.pop_front();
  }
  if (!m_plans.empty() && m_plans.back()->GetPathNodeIndex() != lastNode) {
    const float length = path.GetLength();
    while (!m_plans.empty() && length - distance(*m_plans.back()) < kOverlapShare * m_plans.back()->GetExitLegLength())
      m_plans.pop_back();
  }
}

void MotionPlan::GetLockedNodeList(std::list<int>& out) const {
  out.clear();
  for (const auto& plan : m_plans) {
    const LOCOMOTION::LOCOMOTION_TYPE type = plan->GetLocomotionType();
    if (type != LOCOMOTION::Entry && type != LOCOMOTION::Exit) out.push_back(plan->GetPathNodeIndex());
  }
}

// Adds steps until another would fit worse, then spreads the error over the whole stretch. With
// length 11 and steps of 3, three fill 9 (off by 0.18), four fill 12 (off by 0.09) and five fill
// 15 (off by 0.36), so four stay, each scaled by 11 / 12 to 2.75.
void MotionPlan::SolveBuckets(float length, SpeedBucketList& buckets, MotionSubPlan* previous, MotionSubPlan* next,
                              MotionSubPlanList& out) const {
  float remaining = length;
  if (previous && !buckets.empty()) {
    // The clip's leg counts as a step of the nearest bucket while steps are shared out. The count
    // is taken back below, or an extra footstep would be made for the leg.
    buckets.front()->IncrementStepCount();
    remaining -= previous->GetExitLegLength();
  }
  if (next && !buckets.empty()) {
    buckets.back()->IncrementStepCount();
    remaining -= next->GetEntryLegLength();
  }
  remaining -= kStretchMargin;
  bool anyStep = false;
  float compression = 1.0f;
  for (;;) {
    const float before = length / (length - remaining);
    float step = 0.0f;
    SpeedBucket* bucket = AddStepToMostWorthyBucket(buckets, step);
    remaining -= step;
    const float after = length / (length - remaining);
    compression = before;
    // The step just tried is undone in remaining and in its bucket; compression already holds the
    // ratio without it.
    if (!bucket || CompressionIsBetter(before, after)) {
      remaining += step;
      if (bucket) bucket->DecrementStepCount();
      break;
    }
    anyStep = true;
  }
  if (previous && !buckets.empty()) {
    // Just the leg facing this stretch is scaled; a pivot turn's other leg belongs to the
    // neighbouring stretch.
    previous->SetExitLegLength(previous->GetExitLegLength() * compression);
    buckets.front()->DecrementStepCount();
  }
  if (next && !buckets.empty()) {
    next->SetEntryLegLength(next->GetEntryLegLength() * compression);
    buckets.back()->DecrementStepCount();
  }
  // A stretch under about half a step refuses its first step, and without a clip nothing would
  // cover it. One step is forced in: length 1 with a step of 3 gives a compression near 0.33.
  if (!previous && !next && !anyStep) {
    float step = 0.0f;
    if (AddStepToMostWorthyBucket(buckets, step)) compression = length / (length - (remaining - step));
  }
  for (const auto& bucket : buckets) {
    for (int i = 0; i < bucket->GetNumberOfSteps(); ++i) {
      // Node -1 marks a footstep; GenerateAnimTaskList does not read the core pose of a Move.
      auto* plan = new MotionSubPlan(-1, LOCOMOTION::Move, bucket->GetSpeed(), LOCOMOTION::RUN);
      plan->SetStepLength(StepLengthOf(bucket->GetSpeed()) * compression);
      out.emplace_back(plan);
    }
  }
}

void MotionPlan::DetermineFootSteps(const SpeedRepresentation& speed, const PathRepresentation& path) {
  const int lastNode = path.GetNumberOfNodes() - 1;
  SpeedBucketList buckets;
  auto solve = [&](int nodeA, int nodeB, MotionSubPlan* previous, MotionSubPlan* next, MotionSubPlanList& out) {
    speed.GetWalkRunBuckets(nodeA, nodeB, buckets, path);
    const float length = path.GetPathDistanceFromNodeIndex(nodeB) - path.GetPathDistanceFromNodeIndex(nodeA);
    SolveBuckets(length, buckets, previous, next, out);
    EmptySpeedBucketList(buckets);
  };
  if (m_plans.empty()) {
    solve(0, lastNode, nullptr, nullptr, m_plans);
  } else {
    if (m_plans.front()->GetPathNodeIndex() != 0) {
      MotionSubPlanList steps;
      solve(0, m_plans.front()->GetPathNodeIndex(), nullptr, m_plans.front().get(), steps);
      m_plans.splice(m_plans.begin(), steps);
    }
    // Skip the steps just inserted: the first clip is where the pairs start.
    auto it = m_plans.begin();
    while (it != m_plans.end() && (*it)->GetPathNodeIndex() < 0) ++it;
    for (; it != m_plans.end() && std::next(it) != m_plans.end(); ++it) {
      const auto next = std::next(it);
      MotionSubPlanList steps;
      solve((*it)->GetPathNodeIndex(), (*next)->GetPathNodeIndex(), it->get(), next->get(), steps);
      m_plans.splice(next, steps);
      // The steps went in before next, so stepping back one lets the loop's increment land on next
      // instead of on a new footstep.
      it = std::prev(next);
    }
    if (m_plans.back()->GetPathNodeIndex() != lastNode) {
      MotionSubPlanList steps;
      solve(m_plans.back()->GetPathNodeIndex(), lastNode, m_plans.back().get(), nullptr, steps);
      m_plans.splice(m_plans.end(), steps);
    }
  }
  // Has to follow the solving, which still changes the lengths summed here.
  FillInStartAndEndPathDistances();
  AssignLeftAndRightFootToPlans();
}

// Lays the plans end to end: an entry with an exit leg of 1 and two steps of 1.5 start at 0, 1 and
// 2.5, and the last ends at 4.
void MotionPlan::FillInStartAndEndPathDistances() {
  float d = 0.0f;
  for (auto& plan : m_plans) {
    plan->SetStartPathDistance(d);
    switch (plan->GetLocomotionType()) {
      case LOCOMOTION::Turn:
        d += plan->GetEntryLegLength() + plan->GetExitLegLength();
        break;
      case LOCOMOTION::LinearStart:
      case LOCOMOTION::Entry:
        d += plan->GetExitLegLength();
        break;
      case LOCOMOTION::LinearEnd:
      case LOCOMOTION::Exit:
        d += plan->GetEntryLegLength();
        break;
      default:
        d += plan->GetStepLength();
        break;
    }
    plan->SetEndPathDistance(d);
  }
}

// The right foot leads at the start, after a clip and after a change of gait; otherwise the feet
// alternate. Three run steps and two walk steps give right, left, right, right, left.
void MotionPlan::AssignLeftAndRightFootToPlans() {
  const MotionSubPlan* previousStep = nullptr;
  bool afterClip = true;
  for (auto& plan : m_plans) {
    if (plan->GetLocomotionType() != LOCOMOTION::Move) {
      afterClip = true;
      continue;
    }
    const bool right = afterClip || !previousStep || previousStep->GetMotionSpeedType() != plan->GetMotionSpeedType() ||
                       !previousStep->GetStartRightFoot();
    plan->SetLeftFootRightFoot(right);
    previousStep = plan.get();
    afterClip = false;
  }
}

void MotionPlan::GenerateAnimTaskList(TaskList& tasks) const {
  const LocomotionBank& bank = Bank();
  for (auto it = m_plans.begin(); it != m_plans.end(); ++it) {
    const MotionSubPlan& plan = **it;
    const float start = plan.GetStartPathDistance();
    const float magnitude = plan.GetTurnAngleMagnitude();
    // Linear starts and ends of the 180 degree type pass on half their angle, so pi becomes pi /
    // 2.
    const float share = plan.GetTurnAngleType() == LOCOMOTION::TURN_ANGLE_180 ? 0.5f : 1.0f;
    AnimTask* task = nullptr;
    LocomotionData* clip = nullptr;
    switch (plan.GetLocomotionType()) {
      case LOCOMOTION::Turn: {
        task = new AnimTask(start, plan.GetEntryLegLength());
        const bool left = plan.GetTurnDirectionType() == LOCOMOTION::Left;
        task->SetFrameType(left ? LOCOMOTION::FRAME_X_PIVOT_LEFT : LOCOMOTION::FRAME_X_PIVOT_RIGHT);
        // A left pivot takes the supplement: 2.0 radians to the left give about 1.14.
        task->SetXYAxisAngle(left ? UTIL::kPi - magnitude : magnitude);
        task->SetXAxisLegLength(plan.GetExitLegLength());
        clip =
            bank.SearchPivotTurnData(plan.GetMotionSpeedType(), plan.GetTurnDirectionType(), plan.GetTurnAngleType());
        break;
      }
      case LOCOMOTION::LinearStart:
        task = new AnimTask(start, plan.GetExitLegLength());
        task->SetXYAxisAngle(magnitude * share * (plan.GetTurnDirectionType() == LOCOMOTION::Right ? -1.0f : 1.0f));
        clip = bank.SearchLinearEntryTurnData(plan.GetMotionSpeedType(), plan.GetTurnDirectionType(),
                                              plan.GetTurnAngleType(), plan.GetCorePoseType());
        break;
      case LOCOMOTION::Entry:
        task = new AnimTask(start, plan.GetExitLegLength());
        clip = bank.SearchEntryData(plan.GetMotionSpeedType(), plan.GetCorePoseType());
        break;
      case LOCOMOTION::LinearEnd:
        task = new AnimTask(start, plan.GetEntryLegLength());
        task->SetXYAxisAngle(magnitude * share * (plan.GetTurnDirectionType() == LOCOMOTION::Left ? -1.0f : 1.0f));
        clip = bank.SearchLinearExitTurnData(plan.GetMotionSpeedType(), plan.GetTurnDirectionType(),
                                             plan.GetTurnAngleType(), plan.GetCorePoseType());
        break;
      case LOCOMOTION::Exit:
        task = new AnimTask(start, plan.GetEntryLegLength());
        clip = bank.SearchExitData(plan.GetMotionSpeedType(), plan.GetCorePoseType());
        break;
      default: {
        // A left step follows a right step of the same gait, whose cycle task below covers both,
        // so it gets no task. The continue applies to the loop over the plans.
        if (!plan.GetStartRightFoot()) continue;
        const auto next = std::next(it);
        const bool cycle = next != m_plans.end() && (*next)->GetLocomotionType() == LOCOMOTION::Move &&
                           (*next)->GetMotionSpeedType() == plan.GetMotionSpeedType();
        if (cycle) {
          task = new AnimTask(start, plan.GetStepLength() + (*next)->GetStepLength());
          clip = bank.SearchForwardMotionData(plan.GetMotionSpeedType());
        } else {
          // A right step with no partner of its gait gets a task one step long and the phase
          // adjust clip.
          task = new AnimTask(start, plan.GetStepLength());
          clip = bank.SearchForwardMotionPhaseAdjustData(plan.GetMotionSpeedType());
        }
        break;
      }
    }
    task->SetAnimation(clip);
    tasks.AddTask(task);
  }
}
