// The animation tasks of a planned walk: clip time against the speed profile, progress along the
// path by the kind of clip, the corner frames that warp a clip's root onto the path, and the list
// that plays them in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/animtask_local.h"
#include "anim/control/aimanimcontroller_local.h"
#include "anim/control/util.h"
#include "anim/locomotionbank.h"
#include "anim/pathrepresentation.h"
#include "anim/speedrepresentation_local.h"
#include "locoworld.h"

namespace {

constexpr float kTaskPi = 3.1415927f;
constexpr unsigned kTaskStep = 0x6E0AB2BA;         // row 2: the run's single step
constexpr unsigned kTaskPivotLeft = 0xABF8A614;    // row 3
constexpr unsigned kTaskLinearStart = 0x1335B519;  // row 5: a linear entry turn to the left
constexpr unsigned kTaskOverrun = 0x5eed0a01;      // no row: the overrunning step, made by the test

float TaskTurn(float from, float to) {
  float d = 0.0f;
  UTIL::GetDirectedChangeInOrientationRadians(from, to, &d);
  return d;
}

class LocomotionTaskWorld : public locoworld::LocoWorld {
 protected:
  void SetUp() override {
    LocoWorld::SetUp();
    // A step of one unit in 0.3 s; a pivot turn to the left entering along +Y and leaving
    // along -X, its corner one unit from each end; a linear start turning left as it moves one
    // unit out to the left.
    tools::LocomotionClipDesc step;
    step.name = "step";
    step.animation = animworld::Crc("step");
    step.duration = 0.3f;
    step.to = CVector3(0.0f, 1.0f, 0.0f);
    tools::LocomotionClipDesc pivot;
    pivot.name = "pivot";
    pivot.animation = animworld::Crc("pivot");
    pivot.duration = 0.5f;
    pivot.to = CVector3(-1.0f, 1.0f, 0.0f);
    pivot.toHeading = kTaskPi / 2.0f;
    tools::LocomotionClipDesc linear;
    linear.name = "linear";
    linear.animation = animworld::Crc("linear");
    linear.duration = 0.5f;
    linear.to = CVector3(-1.0f, 0.0f, 0.0f);
    linear.toHeading = kTaskPi / 2.0f;
    // A step one unit ahead whose 0.35 s end between two 30 Hz samples: its root moves on past
    // the last sample the clip is measured by.
    tools::LocomotionClipDesc overrun;
    overrun.name = "overrun";
    overrun.animation = animworld::Crc("overrun");
    overrun.duration = 0.35f;
    overrun.to = CVector3(0.0f, 1.0f, 0.0f);
    Load({step, pivot, linear, overrun},
         {{kTaskStep, 2}, {kTaskPivotLeft, 3}, {kTaskLinearStart, 4}, {kTaskOverrun, 5}});
  }
  void Straight(float length, std::vector<std::pair<float, float>> speeds = {}) {
    Through({CVector2(0.0f, 0.0f), CVector2(0.0f, length)}, speeds);
  }
  void Through(const std::vector<CVector2>& points, std::vector<std::pair<float, float>> speeds = {}) {
    for (size_t i = 1; i < points.size(); ++i) m_path.AddPrimitive(new LinearPathPrimitive(points[i - 1], points[i]));
    for (const auto& [d, s] : speeds) m_speed.AddSpeedPoint(new SpeedPoint(s, d));
    m_speed.DoInitialProcessing(m_start, m_end, m_path);
  }
  // Tasks are made while the soldier's choreographer is current, so their clips bind to its skeleton.
  AnimTask* Add(LocomotionData* data, float start, float planned) {
    EXPECT_NE(data, nullptr);
    const Dornal::Anim::Pose::Choreographer::Scope scope(&Sac().GetChoreographer());
    auto* task = new AnimTask(start, planned);
    task->SetAnimation(data);
    m_list.AddTask(task);
    return task;
  }
  void Ready() {
    m_list.GenerateEndPathDistance(m_path);
    m_list.Reset();
  }
  bool Tick(float dt) {
    return m_list.GetDataFromTickedList(dt, m_position, m_heading, Sac(), m_path, m_start, m_end, m_aim, m_speed,
                                        m_travelled, 0.0f, m_blendPose);
  }

  StartWayPoint m_start{CVector3(0.0f, 0.0f, 0.0f)};
  EndWayPoint m_end{CVector3(0.0f, 0.0f, 0.0f)};
  PathRepresentation m_path;
  SpeedRepresentation m_speed;
  TaskList m_list;
  AimAnimController m_aim;
  AnimTask::TaskPointer m_blendPose;
  CVector3 m_position{7.0f, 7.0f, 7.0f};
  float m_heading = 1.0f;
  float m_travelled = 0.0f;
};

TEST_F(LocomotionTaskWorld, AnEmptyListIsFinishedAndMovesNothing) {
  Straight(4.0f);
  Ready();
  EXPECT_TRUE(Tick(0.1f));
  EXPECT_EQ(m_position.x, 7.0f);
  EXPECT_EQ(m_position.y, 7.0f);
  EXPECT_EQ(m_heading, 1.0f);
  EXPECT_EQ(m_list.GetFirst(), nullptr);
}

TEST_F(LocomotionTaskWorld, AOneTaskListFinishesInTheFrameItsClipPassesItsDuration) {
  Straight(4.0f);
  Add(Bank().SearchForwardMotionData(LOCOMOTION::Run), 0.0f, 4.0f);
  Ready();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Tick(0.25f)) << i << ": at its duration, not past it";
  EXPECT_TRUE(Tick(0.25f));
  EXPECT_NEAR(m_position.y, 4.0f, 1e-4f);
  EXPECT_EQ(m_list.GetCurrent(), nullptr);
}

TEST_F(LocomotionTaskWorld, AFinishedTaskHandsTheRestOfItsFrameToTheNext) {
  Straight(3.0f);
  LocomotionData* step = Bank().SearchForwardMotionPhaseAdjustData(LOCOMOTION::Run);
  AnimTask* first = Add(step, 0.0f, 1.0f);
  AnimTask* second = Add(step, 1.0f, 1.0f);
  AnimTask* third = Add(step, 2.0f, 1.0f);
  Ready();
  EXPECT_FALSE(Tick(0.2f));
  EXPECT_FALSE(Tick(0.2f));
  EXPECT_EQ(m_list.GetCurrent(), second);
  EXPECT_NEAR(first->GetClipTime(), 0.3f, 1e-6f);
  EXPECT_NEAR(second->GetClipTime(), 0.1f, 1e-5f) << "the 0.1 s the first did not need";
  EXPECT_NEAR(m_travelled, 1.0f + 1.0f / 3.0f, 1e-3f);
  EXPECT_NEAR(m_position.y, 1.0f + 1.0f / 3.0f, 1e-3f);
  // One long frame finishes the second and plays into the third.
  EXPECT_FALSE(Tick(0.3f));
  EXPECT_EQ(m_list.GetCurrent(), third);
  EXPECT_NEAR(third->GetClipTime(), 0.1f, 1e-5f);
  EXPECT_TRUE(Tick(1.0f)) << "several tasks may finish in one frame";
}

TEST_F(LocomotionTaskWorld, AForwardCyclePlaysAtTheProfilesShareOfItsGaitSpeed) {
  // 6 (1.5 x run) from 2 to 18.
  Straight(20.0f, {{0.0f, 6.0f}});
  AnimTask* fast = Add(Bank().SearchForwardMotionData(LOCOMOTION::Run), 5.0f, 4.0f);
  AnimTask* walk = Add(Bank().SearchForwardMotionData(LOCOMOTION::Walk), 9.0f, 1.6f);
  Ready();
  EXPECT_FALSE(Tick(0.1f));
  EXPECT_NEAR(fast->GetClipTime(), 0.15f, 1e-5f);
  // The walk cycle at 6 plays 6 / 1.6 times its own pace.
  float dt = 1.0f;
  CVector3 p;
  float h = 0.0f, d = 0.0f;
  walk->GetDataFromTicked(dt, p, h, Sac(), m_path, m_start, m_end, m_aim, m_speed, d, 0.0f, m_blendPose);
  EXPECT_NEAR(dt, 1.0f - 1.0f / (6.0f / 1.6f), 1e-4f) << "the frame time it did not use";
}

TEST_F(LocomotionTaskWorld, APivotTurnProgressesWithItsClipTimeAndIsWarpedOntoItsCorner) {
  // Up +Y for 2, then a quarter turn left along -X for 1: the pivot's legs of 1 either side of
  // the corner at 2, after a cycle squeezed into the first unit.
  Through({CVector2(0.0f, 0.0f), CVector2(0.0f, 2.0f), CVector2(-1.0f, 2.0f)});
  Add(Bank().SearchForwardMotionData(LOCOMOTION::Run), 0.0f, 1.0f);
  AnimTask* pivot =
      Add(Bank().SearchPivotTurnData(LOCOMOTION::Run, LOCOMOTION::Left, LOCOMOTION::TURN_ANGLE_90), 1.0f, 1.0f);
  pivot->SetFrameType(LOCOMOTION::FRAME_X_PIVOT_LEFT);
  pivot->SetXAxisLegLength(1.0f);
  pivot->SetXYAxisAngle(kTaskPi - kTaskPi / 2.0f);
  Ready();
  ASSERT_FLOAT_EQ(pivot->GetEndPathDistance(), 3.0f);
  // The cycle covers 4 units of its own over 1 unit of path: its progress is 1 - n.x.
  EXPECT_FALSE(Tick(0.5f));
  EXPECT_NEAR(m_travelled, 0.5f, 1e-4f);
  EXPECT_NEAR(m_position.x, 0.0f, 1e-4f);
  EXPECT_NEAR(m_position.y, 0.5f, 1e-4f);
  EXPECT_NEAR(TaskTurn(0.0f, m_heading), 0.0f, 1e-4f);
  EXPECT_FALSE(Tick(0.5f));
  // The pivot's root (-f, f) of its own, its corner laid on the path's at (0, 2).
  struct Case {
    float dt;
    float travelled;
    float x, y;
    float heading;
  };
  const Case cases[] = {
      {0.2f, 1.0f + 0.4f * 2.0f, -0.4f, 1.4f, 0.4f * kTaskPi / 2.0f},  // before the corner
      {0.1f, 1.0f + 0.6f * 2.0f, -0.6f, 1.6f, 0.6f * kTaskPi / 2.0f},  // after it
      {0.25f, 3.0f, -1.0f, 2.0f, kTaskPi / 2.0f},
  };
  for (const Case& c : cases) {
    Tick(c.dt);
    EXPECT_NEAR(m_travelled, c.travelled, 1e-4f) << c.travelled;
    EXPECT_NEAR(m_position.x, c.x, 1e-3f) << c.travelled;
    EXPECT_NEAR(m_position.y, c.y, 1e-3f) << c.travelled;
    EXPECT_NEAR(TaskTurn(c.heading, m_heading), 0.0f, 1e-3f) << c.travelled;
  }
  EXPECT_EQ(m_list.GetCurrent(), nullptr);
}

TEST_F(LocomotionTaskWorld, ALinearStartProgressesAlongItsStartToEndDirection) {
  // The path leaves along -X; the soldier stood facing +Y.
  m_start.SetOrientationAndCorePose(0.0f, 722);
  Through({CVector2(0.0f, 0.0f), CVector2(-4.0f, 0.0f)});
  AnimTask* start = Add(
      Bank().SearchLinearEntryTurnData(LOCOMOTION::Run, LOCOMOTION::Left, LOCOMOTION::TURN_ANGLE_90, LOCOMOTION::RUN),
      0.0f, 1.0f);
  start->SetXYAxisAngle(kTaskPi / 2.0f);
  Add(Bank().SearchForwardMotionData(LOCOMOTION::Run), 1.0f, 3.0f);
  Ready();
  EXPECT_FALSE(Tick(0.25f));
  EXPECT_NEAR(m_travelled, 0.5f, 1e-4f) << "half its clip: half its length along the path";
  EXPECT_NEAR(m_position.x, -0.5f, 1e-3f);
  EXPECT_NEAR(m_position.y, 0.0f, 1e-3f);
  EXPECT_NEAR(TaskTurn(kTaskPi / 4.0f, m_heading), 0.0f, 1e-3f) << "half way from the start heading to the path's";
  EXPECT_FALSE(Tick(0.25f));
  EXPECT_NEAR(m_travelled, 1.0f, 1e-4f);
  EXPECT_NEAR(TaskTurn(kTaskPi / 2.0f, m_heading), 0.0f, 1e-3f);
}

TEST_F(LocomotionTaskWorld, AClipMovingOnPastItsLastSampleNeverTakesTheTaskPastItsEnd) {
  LocomotionData* overrun = nullptr;
  {
    const Dornal::Anim::Pose::Choreographer::Scope scope(&Sac().GetChoreographer());
    overrun = Bank().AddLocomotionData(kTaskOverrun, Sac().GetSkeleton(), LOCOMOTION::MovePhaseAdjust,
                                       LOCOMOTION::MOTION_SPEED_0, LOCOMOTION::CORE_POSE_2);
  }
  ASSERT_NE(overrun, nullptr);
  Straight(1.0f);
  Add(overrun, 0.0f, 1.0f);
  Ready();
  // Measured to its sample at 1/3 s, where the root stands 10/11 of the way.
  EXPECT_FALSE(Tick(0.3f));
  EXPECT_NEAR(m_travelled, (9.0f / 11.0f) / (10.0f / 11.0f), 2e-3f) << "9/10 of the measured move";
  EXPECT_FALSE(Tick(0.04f));
  EXPECT_FLOAT_EQ(m_travelled, 1.0f) << "past the last sample, held at the task's end";
}

TEST(LocomotionTaskFrame, TheCornerFrameTurnsOnceTheTaskPassesItsPlannedLength) {
  AnimTask task(0.0f, 2.0f);
  task.SetXYAxisAngle(kTaskPi / 2.0f);
  struct Case {
    LOCOMOTION::ANIM_FRAME_X_TYPE type;
    float s;
    CVector2 x, y, origin;
  };
  const Case cases[] = {
      {LOCOMOTION::FRAME_X_NONE, 0.5f, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 1.5f}},
      {LOCOMOTION::FRAME_X_NONE, 3.0f, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}},
      {LOCOMOTION::FRAME_X_PIVOT_RIGHT, 1.0f, {1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}},
      {LOCOMOTION::FRAME_X_PIVOT_RIGHT, 3.0f, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}},
      {LOCOMOTION::FRAME_X_PIVOT_LEFT, 3.0f, {0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    task.SetFrameType(c.type);
    PathMatrix m;
    task.GetTaskToPathMatrix(c.s, m);
    const CVector2* got[] = {&m.GetXAxis(), &m.GetYAxis(), &m.GetOrigin()};
    const CVector2* want[] = {&c.x, &c.y, &c.origin};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got[i]->x, want[i]->x, 1e-6f) << c.type << " " << c.s << " " << i;
      EXPECT_NEAR(got[i]->y, want[i]->y, 1e-6f) << c.type << " " << c.s << " " << i;
    }
  }
}

}  // namespace
