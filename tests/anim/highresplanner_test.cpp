// The high-resolution planner over a package with a scripted clip for every row of the bank's
// table: which special clips a request gets, how footsteps fill the stretches between them, the
// blend from a snapshot, the aim it asks for, and a walk played to its end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/control/util.h"
#include "anim/highresmotionplanning.h"
#include "anim/locomotionbank.h"
#include "anim/locomotiondata_local.h"
#include "locoworld.h"
#include "testing/locomotionclips.h"

namespace {

// Builds plans with HighResMotionPlanning over a loaded clip bank and checks both the plan and the
// motion it produces. A test describes a request by its start, middle and end points, and the
// fixture turns it into an initialised planner. The test then reads the sub-plans, tasks, path and
// aim constraints, or steps the planner frame by frame and watches the owner move. Sub-plans are
// either footsteps or special clips, and two helpers separate them. Heading 0 points along +Y, and
// positive angles turn left, toward -X.
constexpr float kPlanPi = 3.1415927f;
constexpr float kPlanDegree = kPlanPi / 180.0f;
// A core pose that counts as already running: a start in it needs no starting clip and no blend
// from a snapshot.
constexpr unsigned kPlanRunning = 722;
// A core pose that needs a transition: leaving it takes an entry or linear start clip, and ending
// in it takes an exit clip.
constexpr unsigned kPlanAiming = 21;
// The length of an unstretched run step, from which the tests work out how many steps a distance
// should get.
constexpr float kPlanRunStep = 2.0f;

// The sine is negated so that a positive heading leads left: heading 0 gives (0, distance) and a
// quarter turn gives (-distance, 0).
CVector3 PlanAhead(float heading, float distance) {
  return CVector3(-std::sin(heading) * distance, std::cos(heading) * distance, 0.0f);
}

CVector3 PlanFrom(const CVector3& from, float heading, float distance) {
  const CVector3 step = PlanAhead(heading, distance);
  return CVector3(from.x + step.x, from.y + step.y, from.z);
}

// The pointers belong to the planner and are valid only while it lives, so callers must keep the
// planner in a variable of its own.
std::vector<const MotionSubPlan*> PlanClips(const HighResMotionPlanning& planner) {
  std::vector<const MotionSubPlan*> out;
  for (const auto& plan : planner.GetPlan().GetSubPlans())
    if (plan->GetLocomotionType() != LOCOMOTION::Move) out.push_back(plan.get());
  return out;
}

std::vector<const MotionSubPlan*> PlanSteps(const HighResMotionPlanning& planner) {
  std::vector<const MotionSubPlan*> out;
  for (const auto& plan : planner.GetPlan().GetSubPlans())
    if (plan->GetLocomotionType() == LOCOMOTION::Move) out.push_back(plan.get());
  return out;
}

class HighResWorld : public locoworld::LocoWorld {
 protected:
  void SetUp() override {
    LocoWorld::SetUp();
    const tools::LocomotionTableClips table = tools::TableLocomotionClips();
    Load(table.clips, table.registered);
    // Stops the set-up if the table of clips changes size, because the expectations below depend
    // on which clips are there.
    ASSERT_EQ(Bank().GetCount(), 56);
    Sac().GetChoreographer().AddNullTask(nullptr, true);
  }
  // A planner for the request, initialised.
  std::unique_ptr<HighResMotionPlanning> Planned(const StartWayPoint& start, const std::vector<CVector3>& middles,
                                                 const EndWayPoint& end, float speed = -1.0f) {
    // The list holds bare pointers, so the second vector owns the points and keeps them alive
    // until Plan has returned.
    std::list<MiddleWayPoint*> list;
    std::vector<std::unique_ptr<MiddleWayPoint>> owned;
    for (const CVector3& p : middles) {
      owned.push_back(std::make_unique<MiddleWayPoint>(p));
      // A speed that is not positive means none was requested, and the way points are then left
      // without one.
      if (speed > 0.0f) owned.back()->SetSpeed(speed);
      list.push_back(owned.back().get());
    }
    // The request arrives by const reference, so the speed is set on copies and a caller can reuse
    // its points.
    StartWayPoint s = start;
    EndWayPoint e = end;
    if (speed > 0.0f) {
      s.SetSpeed(speed);
      e.SetSpeed(speed);
    }
    auto planner = std::make_unique<HighResMotionPlanning>();
    Plan(*planner, s, list, e);
    return planner;
  }
  static StartWayPoint StartAt(float heading, unsigned corePose) {
    StartWayPoint start(CVector3(0.0f, 0.0f, 0.0f));
    start.SetOrientationAndCorePose(heading, corePose);
    return start;
  }
};

TEST_F(HighResWorld, AStraightRunFromRunningGetsOnlyFootsteps) {
  auto planner = Planned(StartAt(0.0f, kPlanRunning), {}, EndWayPoint(CVector3(0.0f, 10.0f, 0.0f)), 4.0f);
  EXPECT_TRUE(PlanClips(*planner).empty());
  const auto steps = PlanSteps(*planner);
  // The 10 units divide evenly into 2-unit steps, so five steps fit without stretching.
  ASSERT_EQ(steps.size(), 5u);
  float total = 0.0f;
  for (const MotionSubPlan* step : steps) {
    EXPECT_EQ(step->GetMotionSpeedType(), LOCOMOTION::Run);
    total += step->GetStepLength();
  }
  EXPECT_NEAR(total, 10.0f, 1e-3f);
  // Right, left, right, left, right: two cycles and the single step at the end.
  ASSERT_EQ(planner->GetTaskList().GetCount(), 3);
  EXPECT_EQ(planner->GetTaskList().GetFirst()->GetAnimation()->GetMotionType(), LOCOMOTION::Move);
  EXPECT_EQ(planner->GetTaskList().GetLast()->GetAnimation()->GetMotionType(), LOCOMOTION::MovePhaseAdjust);
}

TEST_F(HighResWorld, StepsAreStretchedOrSqueezedToFillTheirStretch) {
  struct Case {
    float steps;
    size_t count;
  };
  for (const Case c : {Case{3.4f, 3}, Case{3.6f, 4}, Case{1.0f, 1}}) {
    // The count is the number of steps rounded to the nearest whole one, and the steps share the
    // length evenly. For 3.4 the 6.8 units become three steps of about 2.27; for 3.6 the 7.2 units
    // become four of 1.8.
    const float length = c.steps * kPlanRunStep;
    auto planner = Planned(StartAt(0.0f, kPlanRunning), {}, EndWayPoint(CVector3(0.0f, length, 0.0f)));
    const auto steps = PlanSteps(*planner);
    ASSERT_EQ(steps.size(), c.count) << c.steps;
    for (const MotionSubPlan* step : steps)
      EXPECT_NEAR(step->GetStepLength(), kPlanRunStep * c.steps / float(c.count), 1e-3f) << c.steps;
    EXPECT_TRUE(steps.front()->GetStartRightFoot());
  }
  // A single right-foot step plays the single-step clip.
  auto single = Planned(StartAt(0.0f, kPlanRunning), {}, EndWayPoint(CVector3(0.0f, kPlanRunStep, 0.0f)));
  ASSERT_EQ(single->GetTaskList().GetCount(), 1);
  EXPECT_EQ(single->GetTaskList().GetFirst()->GetAnimation()->GetMotionType(), LOCOMOTION::MovePhaseAdjust);
}

TEST_F(HighResWorld, AStartFromAimingGetsAnEntryOrALinearStartByTheAngleToThePath) {
  struct Case {
    float degrees;  // the path leaves this far to the left (negative: right) of the start heading
    LOCOMOTION::LOCOMOTION_TYPE type;
    LOCOMOTION::TURN_ANGLE angle;
    float taskAngle;  // degrees
  };
  // An entry has a task angle of 90 whatever the path angle. A linear start with the 90 clip uses
  // the signed path angle itself, while the 180 clip uses half of it, so 150 becomes 75. The turn
  // angle given in the entry rows is not compared.
  const Case cases[] = {
      {0.0f, LOCOMOTION::Entry, LOCOMOTION::TURN_ANGLE_90, 90.0f},
      {40.0f, LOCOMOTION::Entry, LOCOMOTION::TURN_ANGLE_90, 90.0f},
      {60.0f, LOCOMOTION::LinearStart, LOCOMOTION::TURN_ANGLE_90, 60.0f},
      {-60.0f, LOCOMOTION::LinearStart, LOCOMOTION::TURN_ANGLE_90, -60.0f},
      {150.0f, LOCOMOTION::LinearStart, LOCOMOTION::TURN_ANGLE_180, 75.0f},
  };
  for (const Case& c : cases) {
    // A heading other than 0 shows that the choice depends on the angle between the start heading
    // and the path, not on the direction of the path in the world.
    const float heading = 1.0f;
    auto planner =
        Planned(StartAt(heading, kPlanAiming), {}, EndWayPoint(PlanAhead(heading + c.degrees * kPlanDegree, 10.0f)));
    const auto clips = PlanClips(*planner);
    ASSERT_EQ(clips.size(), 1u) << c.degrees;
    EXPECT_EQ(clips[0]->GetLocomotionType(), c.type) << c.degrees;
    EXPECT_EQ(clips[0]->GetCorePoseType(), LOCOMOTION::STAND_AIM);
    EXPECT_EQ(clips[0]->GetMotionSpeedType(), LOCOMOTION::Run);
    if (c.type == LOCOMOTION::LinearStart) {
      EXPECT_EQ(clips[0]->GetTurnAngleType(), c.angle) << c.degrees;
      EXPECT_EQ(clips[0]->GetTurnDirectionType(), c.degrees > 0.0f ? LOCOMOTION::Left : LOCOMOTION::Right);
      // The sub-plan keeps the whole angle, 150 degrees in the last case, even though its task
      // works with half of it.
      EXPECT_NEAR(clips[0]->GetTurnAngleMagnitude(), std::fabs(c.degrees) * kPlanDegree, 1e-4f);
    }
    const AnimTask* first = planner->GetTaskList().GetFirst();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetAnimation()->GetMotionType(), c.type);
    EXPECT_NEAR(first->GetXYAxisAngle(), c.taskAngle * kPlanDegree, 1e-4f) << c.degrees;
  }
}

TEST_F(HighResWorld, OnlyRunningCornersGetAPivotTurn) {
  struct Case {
    float degrees;
    float speed;  // -1: none given (run)
    bool turn;
  };
  // The first two rows share the same corner and differ in speed, so walking alone rules out the
  // turn. The last row runs, but its corner is too slight.
  const Case cases[] = {{90.0f, 1.6f, false}, {90.0f, -1.0f, true}, {-140.0f, -1.0f, true}, {30.0f, -1.0f, false}};
  for (const Case& c : cases) {
    const CVector3 corner(0.0f, 10.0f, 0.0f);
    auto planner = Planned(StartAt(0.0f, kPlanRunning), {corner},
                           EndWayPoint(PlanFrom(corner, c.degrees * kPlanDegree, 10.0f)), c.speed);
    std::vector<const MotionSubPlan*> turns;
    for (const MotionSubPlan* clip : PlanClips(*planner))
      if (clip->GetLocomotionType() == LOCOMOTION::Turn) turns.push_back(clip);
    ASSERT_EQ(turns.size(), c.turn ? 1u : 0u) << c.degrees << " " << c.speed;
    // Without a turn the vector is empty, so the checks of its first element must be skipped.
    if (!c.turn) continue;
    // Path nodes count from the start point as 0, so the single middle point is node 1.
    EXPECT_EQ(turns[0]->GetPathNodeIndex(), 1);
    EXPECT_EQ(turns[0]->GetMotionSpeedType(), LOCOMOTION::Run);
    EXPECT_EQ(turns[0]->GetTurnAngleType(), LOCOMOTION::TURN_ANGLE_90) << "even past 135 degrees";
    EXPECT_EQ(turns[0]->GetTurnDirectionType(), c.degrees > 0.0f ? LOCOMOTION::Left : LOCOMOTION::Right);
    // The turn's corner stays sharp; the others are rounded.
    EXPECT_TRUE(planner->GetPath().GetLinearPrimitive(0)->IsEndLocked());
    EXPECT_TRUE(planner->GetPath().GetLinearPrimitive(1)->IsStartLocked());
  }
}

TEST_F(HighResWorld, OfTwoOverlappingTurnsTheSharperStays) {
  // A quarter turn left, one unit along -X, then 120 degrees right: the legs of 1 either side
  // need 1.4 of the 1 between the corners.
  const CVector3 first(0.0f, 10.0f, 0.0f), second(-1.0f, 10.0f, 0.0f);
  // The last leg has a heading of 90 - 120 = -30 degrees, measured from the direction of the short
  // leg between the corners.
  auto planner = Planned(StartAt(0.0f, kPlanRunning), {first, second},
                         EndWayPoint(PlanFrom(second, kPlanPi / 2.0f - 120.0f * kPlanDegree, 10.0f)));
  const auto clips = PlanClips(*planner);
  ASSERT_EQ(clips.size(), 1u);
  // Node 2 is the second corner, so the turn of 120 degrees stayed and the one of 90 gave way.
  EXPECT_EQ(clips[0]->GetPathNodeIndex(), 2);
  EXPECT_NEAR(clips[0]->GetTurnAngleMagnitude(), 120.0f * kPlanDegree, 1e-4f);
  // Both far enough apart: both stay.
  const CVector3 far(-5.0f, 10.0f, 0.0f);
  auto apart = Planned(StartAt(0.0f, kPlanRunning), {first, far},
                       EndWayPoint(PlanFrom(far, kPlanPi / 2.0f - 120.0f * kPlanDegree, 10.0f)));
  EXPECT_EQ(PlanClips(*apart).size(), 2u);
}

TEST_F(HighResWorld, AStartOutOfANonLocomotionPoseBlendsFromASnapshot) {
  struct Case {
    bool startHeading;
    unsigned corePose;
    bool blends;
  };
  // Whether a blend is needed depends on the pose and not on where it came from: pose 7 blends
  // both when the way point states it and when it is read from the last walk's record.
  const Case cases[] = {{true, 7, true}, {true, kPlanRunning, false}, {false, 7, true}, {false, kPlanAiming, false}};
  for (const Case& c : cases) {
    StartWayPoint start(CVector3(0.0f, 0.0f, 0.0f));
    if (c.startHeading) {
      start.SetOrientationAndCorePose(0.0f, c.corePose);
    } else {
      // Without a heading the last walk's record says where the soldier stands.
      Sac().GetLocomotionPersistantInfo().SetInfo(0.0f, c.corePose, LOCOMOTION::AIM_DIRECTION_NONE);
    }
    auto planner = Planned(start, {}, EndWayPoint(CVector3(0.0f, 10.0f, 0.0f)));
    EXPECT_EQ(planner->GetStart().GetCorePose(), c.corePose);
    ASSERT_EQ(planner->HasBlendInPose(), c.blends) << c.startHeading << " " << c.corePose;
    if (!c.blends) continue;
    EXPECT_FLOAT_EQ(planner->GetBlendInTime(), 0.25f);
    // The blend lasts 0.25 seconds: 0.2 leaves it running, and the next 0.1 brings the total to
    // 0.3 and ends it.
    EXPECT_FALSE(Step(*planner, 0.2f));
    EXPECT_TRUE(planner->HasBlendInPose());
    EXPECT_FALSE(Step(*planner, 0.1f));
    EXPECT_FALSE(planner->HasBlendInPose()) << "released once its time runs out";
  }
}

TEST_F(HighResWorld, AnExitIntoAimingAsksForAForwardAimAheadOfIt) {
  EndWayPoint end(CVector3(0.0f, 10.0f, 0.0f));
  end.SetOrientationAndCorePose(0.0f, kPlanAiming);
  auto planner = Planned(StartAt(0.0f, kPlanRunning), {}, end);
  const auto clips = PlanClips(*planner);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0]->GetLocomotionType(), LOCOMOTION::Exit);
  const HighResMotionPlanning::AimConstraint& aim = planner->GetEndConstraint();
  ASSERT_TRUE(aim.active);
  EXPECT_EQ(aim.direction, LOCOMOTION::AIM_DIRECTION_FORWARD);
  const float endSpeed = planner->GetSpeed().GetSpeedFromDistance(planner->GetPath().GetLength());
  // The aim has to begin half a second before the exit clip, so the distance is where that clip
  // starts minus what is covered in 0.5 seconds at the end speed.
  EXPECT_NEAR(aim.distance, planner->GetTaskList().GetLast()->GetStartPathDistance() - 0.5f * endSpeed, 1e-4f);
  EXPECT_FALSE(planner->GetFinalConstraint().active);
  // Once past that distance the aim is forced forward every frame, even without a target.
  for (int i = 0; i < 600 && planner->GetDistanceTravelled() <= aim.distance; ++i) {
    Step(*planner, 1.0f / 30.0f);
    EXPECT_EQ(planner->GetAimController().GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_NONE);
  }
  Step(*planner, 1.0f / 30.0f);
  EXPECT_EQ(planner->GetAimController().GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  EXPECT_FALSE(planner->GetAimController().IsReadyToFire());

  // A run to a stop with a heading: the cycle's forward-or-none, then no aim at the very end.
  EndWayPoint turned(CVector3(0.0f, 10.0f, 0.0f));
  turned.SetOrientationAndCorePose(0.0f, kPlanRunning);
  auto running = Planned(StartAt(0.0f, kPlanRunning), {}, turned);
  EXPECT_TRUE(running->GetEndConstraint().active);
  EXPECT_EQ(running->GetEndConstraint().direction, LOCOMOTION::AIM_DIRECTION_FORWARD_OR_NONE);
  ASSERT_TRUE(running->GetFinalConstraint().active);
  // The final constraint begins a quarter of a second before the end: at the run speed of 4 that
  // is 10 - 1 = 9.
  EXPECT_NEAR(running->GetFinalConstraint().distance, 10.0f - 0.25f * 4.0f, 1e-3f);
}

TEST_F(HighResWorld, AWalkPlaysToItsEndWithoutEverBeingReadyToFireWithoutATarget) {
  const CVector3 corner(0.0f, 10.0f, 0.0f);
  EndWayPoint end(CVector3(-8.0f, 10.0f, 0.0f));
  // The end heading points along -X, the direction of the last leg.
  end.SetOrientationAndCorePose(kPlanPi / 2.0f, kPlanAiming);
  auto planner = Planned(StartAt(0.0f, kPlanAiming), {corner}, end);
  int frames = 0;
  bool done = false;
  float previousTravelled = 0.0f;
  CVector3 previous = m_owner.m_position;
  float longestStep = 0.0f;
  // 600 frames are 20 seconds, far more than this walk takes, so a planner that never finishes
  // fails the test instead of hanging it.
  while (!done && frames < 600) {
    done = Step(*planner, 1.0f / 30.0f);
    longestStep = std::fmax(longestStep, previous.DistanceXY(m_owner.m_position));
    previous = m_owner.m_position;
    EXPECT_FALSE(planner->GetAimController().IsReadyToFire());
    EXPECT_GE(planner->GetDistanceTravelled(), previousTravelled - 1e-4f);
    previousTravelled = planner->GetDistanceTravelled();
    ++frames;
  }
  ASSERT_TRUE(done);
  // 18 units at no more than the run speed of 4, with no jump on the way.
  EXPECT_GT(frames, 18 * 30 / 4);
  // Allows half as much again as the run speed covers in a frame, 0.2 units, so a jump at a change
  // of clip would be caught.
  EXPECT_LT(longestStep, 4.0f * 1.5f / 30.0f) << "frames " << frames;
  EXPECT_NEAR(m_owner.m_position.x, -8.0f, 0.05f);
  EXPECT_NEAR(m_owner.m_position.y, 10.0f, 0.05f);
  float turn = 0.0f;
  // Measures the signed difference between the headings instead of subtracting them, so a wrap
  // around the full circle does not count as an error.
  UTIL::GetDirectedChangeInOrientationRadians(kPlanPi / 2.0f, m_owner.m_heading, &turn);
  EXPECT_NEAR(turn, 0.0f, 0.02f);
  // The finished walk leaves a valid record of heading and pose, which the next request falls back
  // on when its start has no heading.
  ASSERT_TRUE(Sac().GetLocomotionPersistantInfo().IsInfoValid());
}

TEST_F(HighResWorld, ARequestWithoutLengthEndsAtOnceWhereTheSoldierStands) {
  m_owner.m_position = CVector3(3.0f, 4.0f, 0.0f);
  m_owner.m_heading = 0.5f;
  StartWayPoint start(CVector3(3.0f, 4.0f, 0.0f));
  // The three points differ only in height, so the path has no length in the ground plane and no
  // segment is created.
  auto planner = Planned(start, {CVector3(3.0f, 4.0f, 1.0f)}, EndWayPoint(CVector3(3.0f, 4.0f, 2.0f)));
  EXPECT_EQ(planner->GetPath().GetNumberOfPrimitives(), 0) << "segments of no length are never added";
  EXPECT_EQ(planner->GetTaskList().GetCount(), 0);
  // With no tasks to play, the first step already reports the end. The checks below are exact
  // because the position and heading must not be written with even slightly different values.
  EXPECT_TRUE(Step(*planner, 0.1f));
  EXPECT_EQ(m_owner.m_position.x, 3.0f);
  EXPECT_EQ(m_owner.m_position.y, 4.0f);
  EXPECT_EQ(m_owner.m_heading, 0.5f);
}

}  // namespace
