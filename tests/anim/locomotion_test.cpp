// Locomotion over a written "Locomotion" package: the request and the planner it chooses, the
// aim directions while moving, the bank's clip sets measured from their root motion, and the
// low-resolution, short-range and blend planners moving a soldier's controller.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "ai/soldierai.h"
#include "anim/control/aimanimcontroller_local.h"
#include "anim/control/util.h"
#include "anim/highresmotionplanning.h"
#include "anim/locomotionbank.h"
#include "anim/lowreslocomotionplayback_local.h"
#include "anim/lowresmotionplanning_local.h"
#include "anim/motionplanning.h"
#include "anim/rtrmotiongraph.h"
#include "anim/shortrangemotionplanning_local.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/sublocomotionblendmotionplanning_local.h"
#include "anim/taskfactory.h"
#include "animworld.h"
#include "character/animation.h"
#include "character/animationbank.h"
#include "character/posebuffer.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "locoworld.h"
#include "object/soldierobject.h"
#include "system/alloc.h"
#include "testing/low_memory.h"
#include "writers/locomotionpackage.h"
#include "writers/skeleton.h"

namespace {

using LOCOMOTION::AIM_DIRECTION;
using locoworld::LocoMiddles;
using locoworld::LocoOwner;
using locoworld::LocoWorld;

constexpr float kLocoPi = 3.1415927f;
constexpr unsigned kLocoRunCycle = 0xC6D1E64A;    // row 1
constexpr unsigned kLocoWalkCycle = 0xBB0497E1;   // row 33
constexpr unsigned kLocoPivotLeft = 0xABF8A614;   // row 3
constexpr unsigned kLocoPivotRight = 0x64EE986B;  // row 4
constexpr unsigned kLocoExitTurn = 0x46C8A281;    // row 9
// The test package's run and walk: 4 and 1.6 units in one second.
constexpr float kLocoRunSpeed = 4.0f;
constexpr float kLocoWalkSpeed = 1.6f;

// ---- Requests and the choice of planner ----

TEST(LocomotionRequest, PathLengthCountsOnlyTheGroundPlane) {
  // The heights differ by 12, yet the expected length is the 3-4-5 triangle's 5. With the middle
  // point at (0, 4) the legs are 4 and 3, so 7, and its height of 100 adds nothing.
  const StartWayPoint start(CVector3(0.0f, 0.0f, 5.0f));
  const EndWayPoint end(CVector3(3.0f, 4.0f, -7.0f));
  EXPECT_FLOAT_EQ(GetPathLength(start, {}, end), 5.0f);
  LocoMiddles middles{CVector3(0.0f, 4.0f, 100.0f)};
  EXPECT_FLOAT_EQ(GetPathLength(start, middles.list, end), 7.0f);
  CVector3 p;
  // Index 0 is the start, then come the middles, then the end. An index below 0 gives the start
  // and one past the last gives the end. Each point has its own z, so z alone tells which one came
  // back.
  GetWayPointPosition(-3, p, start, middles.list, end);
  EXPECT_EQ(p.z, 5.0f);
  GetWayPointPosition(1, p, start, middles.list, end);
  EXPECT_EQ(p.z, 100.0f);
  GetWayPointPosition(7, p, start, middles.list, end);
  EXPECT_EQ(p.z, -7.0f);
}

TEST_F(LocoWorld, TheSolverFollowsTheEndCorePoseTheDetailAndTheDistance) {
  Load();
  // The walk's step is 0.8 here, so the limit is 0.48. The last two cases sit on it and just under
  // it: exactly 0.48 still goes to the high-resolution planner, 0.4752 to the short-range one.
  const float shortRange = 0.6f * Bank().GetStepLength(LOCOMOTION::Walk);
  ASSERT_GT(shortRange, 0.0f);
  enum Kind { kLowRes, kShortRange, kBlend, kHighRes };
  struct Case {
    bool highResolution;
    int corePose;  // -1: the end has none
    float length;
    Kind expected;
  };
  // The cases fix the order of the checks. Without high resolution the result is low resolution
  // whatever else is set; then core pose 7 picks the blend at 5.0 as well as at 0.1; the distance
  // decides between the remaining two.
  const Case cases[] = {
      {true, 21, 5.0f, kHighRes},       {true, 51, 5.0f, kHighRes},
      {true, 721, 5.0f, kHighRes},      {true, 722, 0.1f, kShortRange},
      {true, 7, 5.0f, kBlend},          {true, 7, 0.1f, kBlend},
      {false, 7, 5.0f, kLowRes},        {false, -1, 0.1f, kLowRes},
      {true, -1, shortRange, kHighRes}, {true, -1, shortRange * 0.99f, kShortRange},
  };
  for (const Case& c : cases) {
    EndWayPoint end(CVector3(0.0f, c.length, 2.0f));
    // Leaving the setter out is what gives an end without a core pose, which is a different
    // request from an end with pose 0.
    if (c.corePose >= 0) end.SetOrientationAndCorePose(0.0f, unsigned(c.corePose));
    // ChooseSolver hands over a bare pointer that the caller owns, so the unique_ptr frees each
    // planner at the end of its round.
    std::unique_ptr<MotionPlanning> planner(
        MotionPlanning::ChooseSolver(c.highResolution, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, end));
    // kLowRes is merely what is left when the three casts fail, so a null planner or one of
    // another class would land there too.
    const Kind got = dynamic_cast<SubLocomotionBlendMotionPlanning*>(planner.get()) ? kBlend
                     : dynamic_cast<ShortRangeMotionPlanning*>(planner.get())       ? kShortRange
                     : dynamic_cast<HighResMotionPlanning*>(planner.get())          ? kHighRes
                                                                                    : kLowRes;
    // Closes that gap: the cast to the low-resolution class must succeed exactly when the kind is
    // kLowRes. A null planner fails here, and so would one of the other three if it were also a
    // LowResMotionPlanning.
    ASSERT_NE(dynamic_cast<LowResMotionPlanning*>(planner.get()) != nullptr, got != kLowRes);
    EXPECT_EQ(got, c.expected) << c.highResolution << " core pose " << c.corePose << " length " << c.length;
  }
}

// ---- Aim directions while moving ----

class LocoAim : public testing::Test {
 protected:
  // The AI and the soldier are tied together in both directions before a frame runs. The target
  // flag is set here but no location, so each test calls TargetAt before its first Frames.
  LocoAim() {
    m_ai.Init(m_soldier, 1, 2);
    m_soldier.m_pAI = &m_ai;
    m_aim.SetHaveATarget(true);
  }
  // A target at that heading from the soldier (at the origin, facing +Y).
  void TargetAt(float heading) {
    // Headings grow counterclockwise from +Y, so the left side is -X: a heading of pi / 2 puts the
    // target at (-10, 0).
    m_aim.SetTargetLocation(CVector3(-std::sin(heading) * 10.0f, std::cos(heading) * 10.0f, 0.0f));
  }
  // At the default 0.1 s a frame, a quarter-second delay runs out on the third frame after it
  // starts; the frame counts in the tests below rely on that.
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) m_aim.ProcessAimState(dt, &m_ai);
  }

  CSoldierObject m_soldier{nullptr};
  SoldierAI m_ai;
  AimAnimController m_aim;
};

TEST_F(LocoAim, AFirstTargetTakesItsSectorAtOnce) {
  struct Case {
    CVector3 target;
    AIM_DIRECTION desired;
  };
  // The diagonal targets lie exactly on sector boundaries and fix which side owns each: pi / 4
  // belongs to left, 3 pi / 4 to backward and -3 pi / 4 to right.
  const Case cases[] = {
      {CVector3(0.0f, 10.0f, 0.0f), LOCOMOTION::AIM_DIRECTION_FORWARD},
      {CVector3(-10.0f, 10.0f, 0.0f), LOCOMOTION::AIM_DIRECTION_LEFT},       // pi / 4
      {CVector3(10.0f, -10.0f, 0.0f), LOCOMOTION::AIM_DIRECTION_RIGHT},      // -3 pi / 4
      {CVector3(-10.0f, -10.0f, 0.0f), LOCOMOTION::AIM_DIRECTION_BACKWARD},  // 3 pi / 4
  };
  for (const Case& c : cases) {
    // A fresh controller for each case, since one that already has a direction holds on to it near
    // a boundary and would give the previous case's answer.
    AimAnimController aim;
    aim.SetHaveATarget(true);
    aim.SetTargetLocation(c.target);
    aim.ProcessAimState(0.1f, &m_ai);
    EXPECT_EQ(aim.GetDesiredAimDirection(), c.desired) << c.target.x << ", " << c.target.y;
  }
}

// The boundary is at 45 degrees and the zone reaches 5 to either side. Going out, 48 is still
// forward and 51 is left; coming back, 42 is still left and 39 is forward. One frame is enough
// each time because the desired direction has no delay of its own; the requested and current ones
// lag behind it.
TEST_F(LocoAim, ASideChangeWaitsFiveDegreesPastTheBoundary) {
  TargetAt(0.0f);
  Frames(1);
  ASSERT_EQ(m_aim.GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  TargetAt(48.0f * kLocoPi / 180.0f);
  Frames(1);
  EXPECT_EQ(m_aim.GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  TargetAt(51.0f * kLocoPi / 180.0f);
  Frames(1);
  EXPECT_EQ(m_aim.GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_LEFT);
  // Back across the same boundary the zone holds too.
  TargetAt(42.0f * kLocoPi / 180.0f);
  Frames(1);
  EXPECT_EQ(m_aim.GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_LEFT);
  TargetAt(39.0f * kLocoPi / 180.0f);
  Frames(1);
  EXPECT_EQ(m_aim.GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
}

// Three values follow one another: desired is the target's sector, requested moves towards it one
// step at a time with forward between the sides, and current takes over the requested value after
// 0.25 s. The frame counts below walk through those delays, so an added or dropped frame shifts
// every later check.
TEST_F(LocoAim, TheRequestPassesThroughForwardAndTheCurrentFollowsAQuarterSecondLater) {
  const float left = kLocoPi / 3.0f;
  TargetAt(left);
  Frames(1);
  EXPECT_EQ(m_aim.GetRequestedAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD) << "from none through forward";
  EXPECT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_NONE);
  EXPECT_FALSE(m_aim.IsReadyToFire());
  Frames(3);  // 0.3 s: the current follows, the request moves on
  EXPECT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  EXPECT_EQ(m_aim.GetRequestedAimDirection(), LOCOMOTION::AIM_DIRECTION_LEFT);
  // Firing depends on the request having reached the desired sector, not on the current direction,
  // which is still forward at this point.
  EXPECT_TRUE(m_aim.IsReadyToFire()) << "the request is where the target is";
  // ProcessAimState also passes its readiness on to the aiming control of the soldier's own
  // animation controller, so the two must agree here and again after the target is lost.
  EXPECT_TRUE(m_soldier.GetAnimationController().GetAimingControl().IsLocomotionReadyToFire());
  EXPECT_TRUE(m_aim.IsAimModifierActive());
  Frames(3);
  ASSERT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_LEFT);

  TargetAt(-left);
  // The request leaves left for forward in the very first frame, which starts the quarter second
  // anew; the current direction therefore holds through 0.2 s more and changes at 0.3 s.
  Frames(1);
  EXPECT_EQ(m_aim.GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_RIGHT);
  EXPECT_EQ(m_aim.GetRequestedAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  EXPECT_FALSE(m_aim.IsReadyToFire());
  Frames(2);
  EXPECT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_LEFT) << "0.2 s: not yet";
  Frames(1);
  EXPECT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  EXPECT_EQ(m_aim.GetRequestedAimDirection(), LOCOMOTION::AIM_DIRECTION_RIGHT);

  // Without a target the aim goes back to none through forward.
  m_aim.SetHaveATarget(false);
  // Each group of three frames is one delay: first the request is forward, then none, and in the
  // last group the current direction reaches none as well, which also switches the aim modifier
  // off.
  Frames(3);
  EXPECT_EQ(m_aim.GetRequestedAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  Frames(3);
  EXPECT_EQ(m_aim.GetRequestedAimDirection(), LOCOMOTION::AIM_DIRECTION_NONE);
  EXPECT_FALSE(m_aim.IsReadyToFire());
  EXPECT_FALSE(m_soldier.GetAnimationController().GetAimingControl().IsLocomotionReadyToFire());
  Frames(3);
  EXPECT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_NONE);
  EXPECT_FALSE(m_aim.IsAimModifierActive());
}

TEST_F(LocoAim, AForcedDirectionHoldsFireForItsFrame) {
  TargetAt(0.0f);
  // One frame to request forward and 0.3 s for the current direction to follow, so the aim has
  // settled before it is forced.
  Frames(4);
  ASSERT_TRUE(m_aim.IsReadyToFire());
  // With false the force goes through the next ProcessAimState. The direction asked for matches
  // the one already held, so the loss of readiness comes from the force itself and not from a
  // change of direction.
  m_aim.ForceDesiredState(LOCOMOTION::AIM_DIRECTION_FORWARD_OR_NONE, false);
  Frames(1);
  EXPECT_FALSE(m_aim.IsReadyToFire());
  EXPECT_EQ(m_aim.GetDesiredAimDirection(), LOCOMOTION::AIM_DIRECTION_FORWARD);
  Frames(1);
  EXPECT_TRUE(m_aim.IsReadyToFire()) << "the force lasts one frame";

  // With true the current and requested directions both change inside the call: no frame runs
  // before the checks, and neither the quarter second nor the step through forward applies.
  m_aim.ForceDesiredState(LOCOMOTION::AIM_DIRECTION_RIGHT, true);
  EXPECT_EQ(m_aim.GetCurrentAimDirection(), LOCOMOTION::AIM_DIRECTION_RIGHT);
  EXPECT_EQ(m_aim.GetRequestedAimDirection(), LOCOMOTION::AIM_DIRECTION_RIGHT);
}

// ---- The bank ----

TEST_F(LocoWorld, TheBankMeasuresItsSpeedsFromTheRunAndWalkCycles) {
  Load();
  struct Case {
    LOCOMOTION::MOTION_SPEED speed;
    float motion, step;
  };
  // The run and the walk are measured and the other speeds are scaled from them: 6 and 4.8 from
  // the run's 4, and 0.8 from the walk's 1.6. A step is half a cycle, 2 and 0.8, and the scaled
  // speeds have none. The cast 5 is one past the last speed and must give zeros.
  const Case cases[] = {
      {LOCOMOTION::MOTION_SPEED_0, kLocoRunSpeed * 1.5f, 0.0f},
      {LOCOMOTION::MOTION_SPEED_1, kLocoRunSpeed * 1.2f, 0.0f},
      {LOCOMOTION::MOTION_SPEED_2, kLocoRunSpeed, kLocoRunSpeed * 0.5f},
      {LOCOMOTION::MOTION_SPEED_3, kLocoWalkSpeed, kLocoWalkSpeed * 0.5f},
      {LOCOMOTION::MOTION_SPEED_4, kLocoWalkSpeed * 0.5f, 0.0f},
      {LOCOMOTION::MOTION_SPEED(5), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Bank().GetMotionSpeed(c.speed), c.motion, 1e-4f) << c.speed;
    EXPECT_NEAR(Bank().GetStepLength(c.speed), c.step, 1e-4f) << c.speed;
  }
  const LocomotionData* run = Bank().SearchForwardMotionData(LOCOMOTION::Run);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetClipId(), kLocoRunCycle);
  // Samples lie 30 to the second with both ends counted, hence 31 and not 30.
  EXPECT_EQ(run->GetSampleCount(), 31) << "a 1 s clip: samples 0 to 30";
  EXPECT_FLOAT_EQ(run->GetDuration(), 1.0f);
  EXPECT_EQ(Bank().SearchForwardMotionData(LOCOMOTION::Walk)->GetClipId(), kLocoWalkCycle);

  // A forward cycle runs from (1, 0) to the corner (0, 0) of its normalised space.
  CVector3 start(0.0f, 0.0f, 0.5f), end(0.0f, 4.0f, 0.5f);
  // The remap works in place. Its x is the share of the entry leg still to go, so it falls from 1
  // to 0 over the 4 units, while z passes through unchanged.
  run->RemapPositionToNormalizedSpace(start);
  run->RemapPositionToNormalizedSpace(end);
  EXPECT_NEAR(start.x, 1.0f, 1e-5f);
  EXPECT_NEAR(start.y, 0.0f, 1e-5f);
  EXPECT_NEAR(end.x, 0.0f, 1e-5f);
  EXPECT_NEAR(end.y, 0.0f, 1e-5f);
  EXPECT_EQ(end.z, 0.5f);
}

// Pose and kind must fit each other: 21 counts as a standing aim but not as a run, and the none
// kind refuses even 722, which is a valid run pose.
TEST(LocomotionCorePose, OnlyTheLocomotionPosesOfEachKindAreValid) {
  struct Case {
    unsigned pose;
    LOCOMOTION::CORE_POSE kind;
    bool valid;
  };
  const Case cases[] = {
      {21, LOCOMOTION::STAND_AIM, true},
      {51, LOCOMOTION::STAND_ALERT, true},
      {721, LOCOMOTION::RUN, true},
      {722, LOCOMOTION::RUN, true},
      {21, LOCOMOTION::RUN, false},
      {51, LOCOMOTION::STAND_AIM, false},
      {722, LOCOMOTION::CORE_POSE_NONE, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocomotionBank::IsValidLocomotionCorePoseCRC(c.pose, c.kind), c.valid) << c.pose << " " << c.kind;
}

TEST_F(LocoWorld, ClipSetsGiveTheirVariantsByAim) {
  // The second argument ties the exit turn's row to clip 0 of the package. With a plain Load that
  // set has no clip and is left out, and the search for it below would return null.
  Load({}, {{kLocoExitTurn, 0}});
  const LocomotionData* run = Bank().SearchLocomotionData(kLocoRunCycle);
  const LocomotionData* exit = Bank().SearchLocomotionData(kLocoExitTurn);
  ASSERT_NE(run, nullptr);
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ(run->GetControlCRC(LOCOMOTION::AIM_DIRECTION_NONE, LocomotionData::VARIANTS_FIRST), kLocoRunCycle);
  EXPECT_EQ(run->GetControlCRC(LOCOMOTION::AIM_DIRECTION_LEFT, LocomotionData::VARIANTS_FIRST), 0xDF73AC9Fu);
  EXPECT_EQ(exit->GetControlCRC(LOCOMOTION::AIM_DIRECTION_LEFT, LocomotionData::VARIANTS_FIRST), kLocoExitTurn)
      << "no aim variants: its own clip";
  LOCOMOTION::AIM_DIRECTION required;
  // The start has no requirement, so the result is false and the argument is not to be read. It is
  // read further down only after the call for the end has returned true.
  EXPECT_FALSE(run->GetStartAimDirectionRequirement(required));
  ASSERT_TRUE(run->GetEndAimDirectionRequirement(required));
  EXPECT_EQ(required, LOCOMOTION::AIM_DIRECTION_FORWARD_OR_NONE);

  // Random mode: the first of the five plays nine times in ten, the other four share the rest.
  const std::set<unsigned> five = {kLocoRunCycle, 0xCAB056A1, 0x53B9071B, 0x24BE378D, 0xBADAA22E};
  std::set<unsigned> seen;
  int first = 0;
  // The fixed seed makes the 2000 draws repeatable. The four rarer clips get about 50 draws each,
  // enough for all five to turn up, and the first clip may take between 1740 and 1860.
  MathFunSRandom(1234);
  for (int i = 0; i < 2000; ++i) {
    const unsigned id = run->GetControlCRC(LOCOMOTION::AIM_DIRECTION_NONE, LocomotionData::VARIANTS_RANDOM);
    ASSERT_TRUE(five.count(id)) << std::hex << id;
    seen.insert(id);
    first += id == kLocoRunCycle;
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_NEAR(first / 2000.0f, 0.9f, 0.03f);
}

TEST_F(LocoWorld, LoadingTwiceAddsNothingAndAMissingClipLeavesItsSetOut) {
  Load();
  // Only RUN and WALK are in the package: every other set is left out, and searches find none.
  EXPECT_TRUE(Bank().IsLoaded());
  EXPECT_EQ(Bank().GetCount(), 2);
  EXPECT_EQ(Bank().SearchExitData(LOCOMOTION::Walk, LOCOMOTION::RUN), nullptr);
  EXPECT_EQ(Bank().SearchPivotTurnData(LOCOMOTION::Run, LOCOMOTION::Left, LOCOMOTION::TURN_ANGLE_90), nullptr);
  // A second Load on a loaded bank still reports success, and the count shows that the run and
  // walk sets were not added again.
  EXPECT_TRUE(Bank().Load(Sac().GetSkeleton()));
  EXPECT_EQ(Bank().GetCount(), 2);
  // Shutdown empties the shared bank, after which searches return null and speeds read 0, so
  // callers can still ask but must be ready for both answers.
  LocomotionBank::Shutdown();
  EXPECT_FALSE(Bank().IsLoaded());
  EXPECT_EQ(Bank().GetCount(), 0);
  EXPECT_EQ(Bank().SearchForwardMotionData(LOCOMOTION::Run), nullptr);
  EXPECT_EQ(Bank().GetMotionSpeed(LOCOMOTION::Run), 0.0f) << "the speeds went with the clips";
}

TEST_F(LocoWorld, APivotTurnFindsItsCornerWhereItsEntryAndExitLinesMeet) {
  // Enters along +Y from the origin, leaves along -X from (-1, 2): the corner is (0, 2).
  tools::LocomotionClipDesc pivot;
  pivot.name = "pivot";
  pivot.animation = animworld::Crc("pivot");
  pivot.duration = 0.5f;
  pivot.to = CVector3(-1.0f, 2.0f, 0.0f);
  // A heading of pi / 2 faces -X. The exit line is thus y = 2 and the entry line x = 0, which
  // cross at (0, 2).
  pivot.toHeading = kLocoPi / 2.0f;
  // A "turn" that goes straight on: its lines never meet and it turns through nothing.
  tools::LocomotionClipDesc straight;
  straight.name = "straight";
  straight.animation = animworld::Crc("straight");
  straight.to = CVector3(0.0f, 2.0f, 0.0f);
  // The run and walk come first in the package, so the extra clips are numbers 2 and 3: the left
  // pivot row plays pivot and the right one plays straight.
  Load({pivot, straight}, {{kLocoPivotLeft, 2}, {kLocoPivotRight, 3}});
  const LocomotionData* onward =
      Bank().SearchPivotTurnData(LOCOMOTION::Run, LOCOMOTION::Right, LOCOMOTION::TURN_ANGLE_90);
  ASSERT_NE(onward, nullptr);
  // Parallel lines give no crossing, so the 2-unit path is split in the middle into two legs of 1.
  // Both legs keep a length above zero, which the normalised space divides by.
  EXPECT_NEAR(onward->GetLegLength(true), 1.0f, 1e-4f) << "halfway stands in for the corner";
  EXPECT_NEAR(onward->GetLegLength(false), 1.0f, 1e-4f);
  float onwardRotation = 0.0f;
  // The last argument goes in as the clip's own rotation and comes back as a heading. A clip that
  // turns through nothing offers no ratio to scale by, so the result is the destination heading,
  // 2.0.
  onward->RemapOrientationToDestinationSpace(1.0f, 2.0f, onwardRotation);
  EXPECT_NEAR(onwardRotation, 2.0f, 1e-6f) << "no turn of its own: the whole turn is made";

  const LocomotionData* turn = Bank().SearchPivotTurnData(LOCOMOTION::Run, LOCOMOTION::Left, LOCOMOTION::TURN_ANGLE_90);
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(turn->GetSampleCount(), 16);
  // From (0, 0) to the corner (0, 2) is 2, and from there to (-1, 2) is 1.
  EXPECT_NEAR(turn->GetLegLength(true), 2.0f, 1e-4f);
  EXPECT_NEAR(turn->GetLegLength(false), 1.0f, 1e-4f);
  CVector3 corner(0.0f, 2.0f, 0.0f), start(0.0f, 0.0f, 0.0f), end(-1.0f, 2.0f, 0.0f);
  // Each axis is scaled by its own leg: x runs from 1 at the start to 0 at the corner, then y from
  // 0 at the corner to 1 at the end, although the legs are 2 and 1 long.
  for (CVector3* p : {&corner, &start, &end}) turn->RemapPositionToNormalizedSpace(*p);
  EXPECT_NEAR(corner.x, 0.0f, 1e-4f);
  EXPECT_NEAR(corner.y, 0.0f, 1e-4f);
  EXPECT_NEAR(start.x, 1.0f, 1e-4f);
  EXPECT_NEAR(end.y, 1.0f, 1e-4f);
  // Halfway through its own quarter turn, applied to a half turn from 1.0.
  float rotation = kLocoPi / 4.0f;
  // The clip has done pi / 4 of its pi / 2, one half, so half of the wanted 0.9 pi is added to the
  // starting heading of 1.0.
  turn->RemapOrientationToDestinationSpace(1.0f, 1.0f + kLocoPi * 0.9f, rotation);
  EXPECT_NEAR(rotation, 1.0f + kLocoPi * 0.45f, 1e-4f);
}

// ---- Planners ----

TEST_F(LocoWorld, LowResolutionDropsPointsWithinATenthOfTheLastOneKept) {
  Load();
  LowResMotionPlanning planner;
  LocoMiddles middles{CVector3(0.08f, 0.0f, 0.0f), CVector3(0.12f, 0.0f, 0.0f), CVector3(0.2f, 0.0f, 0.0f),
                      CVector3(1.0f, 0.0f, 0.0f)};
  Plan(planner, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), middles.list, EndWayPoint(CVector3(1.05f, 0.0f, 0.0f)));
  // 0.08 is near the start; 0.12 is not (the dropped 0.08 is no reference); 0.2 is near 0.12;
  // the end is near 1.0.
  ASSERT_EQ(planner.GetRoute().size(), 2u);
  EXPECT_EQ(planner.GetRoute()[0].x, 0.12f);
  // The end at 1.05 is only 0.05 past this point and is dropped like any other, so the route stops
  // at 1.0, short of the requested end.
  EXPECT_EQ(planner.GetRoute()[1].x, 1.0f);

  // A route wholly near the start is empty: done once the soldier faces the end heading.
  LowResMotionPlanning stay;
  // The end is about 0.07 away, under the tenth, so there is nothing to walk and only the heading
  // of 1.0 remains to be reached.
  EndWayPoint end(CVector3(0.05f, 0.05f, 0.0f));
  end.SetOrientationAndCorePose(1.0f, 722);
  Plan(stay, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, end);
  EXPECT_TRUE(stay.GetRoute().empty());
  EXPECT_FALSE(Step(stay, 0.1f)) << "turning";
  // At 3 pi a second a 0.1 s step turns at most 0.942, not quite the full radian. The second step
  // needs only the remaining 0.058 and lands exactly on the end heading, which is why the next
  // check can compare without a tolerance.
  EXPECT_TRUE(Step(stay, 0.1f));
  EXPECT_EQ(m_owner.m_heading, 1.0f);
  EXPECT_EQ(stay.GetPlaybackRate(), 1.0f) << "no trip to fit cycles into";
  LowResMotionPlanning still;
  Plan(still, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, EndWayPoint(CVector3(0.0f, 0.0f, 0.0f)));
  EXPECT_TRUE(Step(still, 0.1f)) << "no end heading: done at once";
}

TEST(LocomotionWithoutABank, LowResolutionEndsAtOnceWhereItStandsWithoutASpeed) {
  // The bank is shared by the whole program and may still be loaded from an earlier test, so it is
  // emptied first. Without the fixture there is no Plan or Step either, hence the direct Init and
  // Execute.
  LocomotionBank::Shutdown();
  LocoOwner owner;
  owner.m_position = CVector3(1.0f, 2.0f, 0.0f);
  owner.m_heading = 0.5f;
  SoldierAnimationController sac(&owner);
  LowResMotionPlanning planner;
  planner.Init(nullptr, StartWayPoint(CVector3(1.0f, 2.0f, 0.0f)), {}, EndWayPoint(CVector3(9.0f, 2.0f, 0.0f)), sac);
  EXPECT_EQ(planner.GetSpeed(), 0.0f);
  // With a speed of 0 the end 8 units away would never be reached, so the planner has to report
  // done in its first frame. Position and heading stay as the owner had them.
  EXPECT_TRUE(planner.Execute(0.1f, sac)) << "never walked, so never endless";
  EXPECT_EQ(sac.GetPlannerPosition().x, 1.0f);
  EXPECT_EQ(sac.GetPlannerHeading(), 0.5f);
}

TEST_F(LocoWorld, LowResolutionFitsWholeCyclesIntoTheTrip) {
  Load();
  const float clip = Bank().SearchForwardMotionData(LOCOMOTION::Run)->GetDistance();
  struct Case {
    float clips;
    float cycles;
  };
  // The number of cycles is rounded to the nearest whole one but is at least 1. For 3.4 clips the
  // trip is 13.6 units, or 3.4 s at a speed of 4, and three 1 s cycles have to fill it: a rate of
  // 3 / 3.4, about 0.88. For 0.2 clips a single cycle is squeezed into 0.2 s, a rate of 5.
  for (const Case c : {Case{3.4f, 3.0f}, Case{0.2f, 1.0f}, Case{2.6f, 3.0f}}) {
    // The step in the previous round moved the owner, so it goes back to the start of the next
    // route.
    m_owner.m_position = CVector3(0.0f, 0.0f, 0.0f);
    LowResMotionPlanning planner;
    const float length = c.clips * clip;
    Plan(planner, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, EndWayPoint(CVector3(0.0f, length, 0.0f)));
    Step(planner, 0.01f);
    ASSERT_NE(planner.GetPlayBack(), nullptr);
    EXPECT_NEAR(planner.GetPlaybackRate(), c.cycles * 1.0f / (length / planner.GetSpeed()), 1e-4f) << c.clips;
  }
}

TEST_F(LocoWorld, LowResolutionTurnsAtThreePiASecondAndIsNotDoneWhileTurning) {
  Load();
  // The end is 0.1 ahead of a soldier facing 1 radian away from it.
  m_owner.m_heading = 1.0f;
  LowResMotionPlanning planner;
  Plan(planner, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, EndWayPoint(CVector3(0.0f, 0.2f, 0.0f)));
  // At the run's 4 units a second the frame covers 0.4, more than the whole route of 0.2, so
  // walking ends here while the turn is cut off at 3 pi * 0.1 = 0.942.
  EXPECT_FALSE(Step(planner, 0.1f)) << "the route is walked, the turn is not";
  EXPECT_NEAR(m_owner.m_heading, 1.0f - 0.9424778f, 1e-6f);
  EXPECT_NEAR(m_owner.m_position.y, 0.2f, 1e-6f);
  EXPECT_TRUE(Step(planner, 0.1f));
  EXPECT_EQ(m_owner.m_heading, 1.0f - 0.9424778f) << "no end heading: the last one stays";
  float heading;
  unsigned corePose;
  LOCOMOTION::AIM_DIRECTION aim;
  // A finished plan leaves its heading, core pose and aim behind in the controller. The end named
  // no core pose, and 722 is stored all the same.
  ASSERT_TRUE(Sac().GetLocomotionPersistantInfo().IsInfoValid());
  Sac().GetLocomotionPersistantInfo().GetInfo(heading, corePose, aim);
  EXPECT_EQ(corePose, 722u);
}

TEST_F(LocoWorld, LowResolutionTakesTheFastestWayPointSpeedWithinItsLimits) {
  Load();
  struct Case {
    float start, middle, end, expected;
  };
  const float fastest = kLocoRunSpeed * 1.5f, slowest = kLocoWalkSpeed * 0.5f;
  // A negative value means that the way point gets no speed. The highest speed on the route
  // counts, held between 0.8 and 6: 7 becomes 6 and 0.3 becomes 0.8. With no speed given at all
  // the run's 4 is used.
  const Case cases[] = {{2.0f, 5.0f, 1.0f, 5.0f},
                        {2.0f, 7.0f, 1.0f, fastest},
                        {0.1f, 0.2f, 0.3f, slowest},
                        {-1.0f, -1.0f, -1.0f, kLocoRunSpeed}};
  for (const Case& c : cases) {
    StartWayPoint start(CVector3(0.0f, 0.0f, 0.0f));
    EndWayPoint end(CVector3(0.0f, 10.0f, 0.0f));
    if (c.start >= 0.0f) start.SetSpeed(c.start);
    if (c.end >= 0.0f) end.SetSpeed(c.end);
    LocoMiddles middles{CVector3(0.0f, 5.0f, 0.0f)};
    // The planner is given middles.list while owned holds the same way points, so a speed set here
    // is seen by Plan and must be set before it.
    if (c.middle >= 0.0f) middles.owned[0]->SetSpeed(c.middle);
    LowResMotionPlanning planner;
    Plan(planner, start, middles.list, end);
    EXPECT_NEAR(planner.GetSpeed(), c.expected, 1e-5f) << c.start << " " << c.middle << " " << c.end;
  }
  // At 2 units a second a 0.1 s frame moves 0.2 along the route, round its corner.
  StartWayPoint start(CVector3(0.0f, 0.0f, 0.0f));
  start.SetSpeed(2.0f);
  LocoMiddles corner{CVector3(0.0f, 0.1f, 0.0f)};
  LowResMotionPlanning planner;
  Plan(planner, start, corner.list, EndWayPoint(CVector3(-1.0f, 0.1f, 0.0f)));
  // 0.1 up to the corner and 0.1 along -X give (-0.1, 0.1). The corner is exactly a tenth from the
  // start and still kept; had it been dropped, the soldier would cut across to about (-0.2, 0.02).
  Step(planner, 0.1f);
  EXPECT_NEAR(m_owner.m_position.x, -0.1f, 1e-5f);
  EXPECT_NEAR(m_owner.m_position.y, 0.1f, 1e-5f);
}

TEST_F(LocoWorld, ShortRangeDependsOnlyOnTheTimeWalked) {
  Load();
  LocoMiddles middles{CVector3(0.0f, 0.2f, 0.0f)};
  const StartWayPoint start(CVector3(0.0f, 0.0f, 0.0f));
  const EndWayPoint end(CVector3(-0.2f, 0.2f, 0.0f));
  ShortRangeMotionPlanning steps, once;
  Plan(steps, start, middles.list, end);
  // Three steps make 0.15 s, or 0.24 units at walking speed: the whole first leg of 0.2 and 0.04
  // of the second.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Step(steps, 0.05f));
  const CVector3 stepped = m_owner.m_position;
  EXPECT_NEAR(stepped.y, 0.2f, 1e-5f);
  EXPECT_NEAR(stepped.x, -(kLocoWalkSpeed * 0.15f - 0.2f), 1e-5f);
  EXPECT_NEAR(m_owner.m_heading, kLocoPi / 2.0f, 1e-5f) << "along the leg being walked";
  // The owner still stands where the first planner left it. The same result as before shows that
  // the position comes from the way points and the total time walked, and is not added to where
  // the owner is.
  Plan(once, start, middles.list, end);
  EXPECT_FALSE(Step(once, 0.15f));
  EXPECT_NEAR(m_owner.m_position.x, stepped.x, 1e-6f);
  // 1.15 s of walking would be 1.84 units on a route of 0.4, so the position stops at the end
  // point.
  EXPECT_TRUE(Step(once, 1.0f));
  EXPECT_NEAR(m_owner.m_position.x, -0.2f, 1e-6f);
  EXPECT_NEAR(m_owner.m_heading, kLocoPi / 2.0f, 1e-5f) << "the last leg's";
}

TEST_F(LocoWorld, ZeroLengthClipsAndLegsStayFinite) {
  tools::LocomotionClipDesc still;
  still.name = "still";
  still.animation = animworld::Crc("still");
  // A clip without a duration must not have its time divided by that duration: evaluating half a
  // second has to leave the clip time at 0 and not at an undefined number.
  still.duration = 0.0f;
  Load({still});
  LowResLocomotionPlayBack playback(animworld::Crc("Locomotion"), animworld::Crc("still"), Sac());
  ASSERT_TRUE(playback.HasTask());
  EXPECT_EQ(playback.GetClipDuration(), 0.0f);
  CVector3 root(0.0f, 0.0f, 0.0f);
  float rotation = 0.0f;
  playback.EvalAnimation(0.5f, Sac().GetSkeleton(), root, rotation);
  EXPECT_EQ(playback.GetClipTime(), 0.0f);

  // A first frame of no time on a leg of no length: the leg's start, heading kept.
  m_owner.m_heading = 0.3f;
  ShortRangeMotionPlanning planner;
  LocoMiddles middles{CVector3(1.0f, 1.0f, 0.0f)};
  Plan(planner, StartWayPoint(CVector3(1.0f, 1.0f, 0.0f)), middles.list, EndWayPoint(CVector3(1.0f, 1.2f, 0.0f)));
  // The first leg joins two equal points and so has no direction to face, which is why the heading
  // of 0.3 survives. The plan is not done, as the second leg of 0.2 is still ahead.
  EXPECT_FALSE(Step(planner, 0.0f));
  EXPECT_EQ(m_owner.m_position.x, 1.0f);
  EXPECT_EQ(m_owner.m_position.y, 1.0f);
  EXPECT_EQ(m_owner.m_heading, 0.3f);
}

TEST_F(LocoWorld, ABlendWithoutAClipSlidesForHalfASecond) {
  Load();
  m_owner.m_heading = 0.0f;
  SubLocomotionBlendMotionPlanning planner(true);
  EndWayPoint end(CVector3(2.0f, 0.0f, 0.0f));
  end.SetOrientationAndCorePose(-1.0f, 7);  // 2 pi - 1: the shorter way is to the right
  Plan(planner, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, end);
  EXPECT_EQ(planner.GetPlayBack(), nullptr) << "no core pose yet: no transition";
  // The blend starts from the direction of travel, start to end, and not from the owner's heading
  // of 0. From 3 pi / 2 to 2 pi - 1 is about 0.571, so each quarter of the time adds about 0.143.
  const float startHeading = 3.0f * kLocoPi / 2.0f;  // towards +X
  for (int i = 1; i <= 4; ++i) {
    EXPECT_FALSE(Step(planner, 0.125f)) << i;
    const float f = 0.25f * float(i);
    EXPECT_NEAR(m_owner.m_position.x, 2.0f * f, 1e-5f);
    EXPECT_EQ(m_owner.m_position.y, 0.0f);
    float turn = 0.0f;
    UTIL::GetDirectedChangeInOrientationRadians(startHeading, 2.0f * kLocoPi - 1.0f, &turn);
    EXPECT_NEAR(m_owner.m_heading, startHeading + f * turn, 1e-5f);
  }
  // 0.125 is exact in binary, so four steps use up the half second to precisely 0. That still
  // counts as running, and it takes a fifth step to finish.
  EXPECT_EQ(planner.GetRemainingTime(), 0.0f);
  EXPECT_TRUE(Step(planner, 0.125f)) << "done once the remaining time goes below 0";
  EXPECT_NEAR(m_owner.m_position.x, 2.0f, 1e-6f);
}

TEST_F(LocoWorld, ABlendWithATransitionClipKeepsPaceWithTheClip) {
  tools::LocomotionClipDesc kneel;
  kneel.name = "kneel";
  kneel.animation = animworld::Crc("kneel");
  kneel.duration = 1.2f;
  Load({kneel});
  // The pose to reach comes first and the pose to leave second. The transition must be in the
  // graph, and the current core pose set, before Plan, since the planner picks its clip there;
  // without a current pose it finds none and slides.
  RTRMotionGraph::Instance()->AddTransition(7, 722, LocomotionBank::GetPackageCRC(), animworld::Crc("kneel"));
  Sac().GetChoreographer().SetCurrentCorePose(722);
  SubLocomotionBlendMotionPlanning planner(true);
  EndWayPoint end(CVector3(0.0f, 1.2f, 0.0f));
  end.SetOrientationAndCorePose(0.0f, 7);
  Plan(planner, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, end);
  ASSERT_NE(planner.GetPlayBack(), nullptr);
  EXPECT_NEAR(planner.GetRemainingTime(), 1.2f, 1e-5f);
  EXPECT_EQ(planner.GetFraction(), 0.0f) << "the soldier starts where it stands";
  // The distance and the clip's length are both 1.2, so y equals the time passed: 0.3, then 0.9,
  // then 1.2. The final step overshoots the time but not the end point.
  EXPECT_FALSE(Step(planner, 0.3f));
  EXPECT_NEAR(m_owner.m_position.y, 0.3f, 1e-5f);
  EXPECT_FALSE(Step(planner, 0.6f));
  EXPECT_NEAR(m_owner.m_position.y, 0.9f, 1e-5f);
  EXPECT_FALSE(Step(planner, 0.3f));
  EXPECT_NEAR(planner.GetFraction(), 1.0f, 1e-5f);
  EXPECT_TRUE(Step(planner, 0.1f));
  EXPECT_NEAR(m_owner.m_position.y, 1.2f, 1e-5f);
  EXPECT_EQ(planner.GetPlayBack()->GetClipTime(), 0.0f) << "the choreographer plays the clip";
}

TEST_F(LocoWorld, LowResolutionPlaysTheRunCycleOnlyForFineSkins) {
  Load();
  LowResMotionPlanning planner;
  // 8 units are two run cycles at the run's own speed, so the playback rate is 1 and clip time
  // matches frame time.
  Plan(planner, StartWayPoint(CVector3(0.0f, 0.0f, 0.0f)), {}, EndWayPoint(CVector3(0.0f, 8.0f, 0.0f)));
  // The root's slot of the shared output pose: the clip writes its step forward there.
  float& rootStepY = Dornal::Character::PoseBuffer::Output()[9];
  // A forward clip cannot write a negative step, so finding -7 still in place proves that no pose
  // was made. The reference points into the shared buffer and therefore shows later writes.
  rootStepY = -7.0f;
  Sac().SetLodLevel(CSkinnedRenderNode::SKIN_LOD_3);
  Step(planner, 0.1f);
  ASSERT_NE(planner.GetPlayBack(), nullptr);
  EXPECT_NEAR(planner.GetPlayBack()->GetClipTime(), 0.1f * planner.GetPlaybackRate(), 1e-5f);
  EXPECT_EQ(rootStepY, -7.0f) << "no pose: only the clip's time moved on";
  Sac().SetLodLevel(CSkinnedRenderNode::SKIN_LOD_0);
  // Both frames together are 0.2 s of clip time, so about 0.8 is written. If the coarse frame's
  // time were lost, it would be 0.4 and the root would fall behind.
  Step(planner, 0.1f);
  // The step since the clip last made a pose: both frames' worth of clip time.
  EXPECT_NEAR(rootStepY, 4.0f * planner.GetPlayBack()->GetClipTime(), 1e-3f);
}

}  // namespace
