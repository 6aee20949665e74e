// The vehicle brain over a recording vehicle placed from a written level object: its set-up from
// the level object's properties, its update, the drive, main-gun and machine-gun actions, and the
// vehicle path-finder tactic choosing among them.
#include "ai/vehicleai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "../physics/testworld.h"
#include "ai/pathfindertactic_local.h"
#include "ai/tacticmanager.h"
#include "ai/tacticslist.h"
#include "ai/vehicleactions_local.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "object/vehicle.h"
#include "pointlevel_fixture.h"
#include "scene/scene.h"
#include "writers/airesources.h"
#include "writers/propertyblock.h"

namespace {

uint32_t VaiId(const char* name) { return Qel::CRC32::CalcString(name); }

// The guns turn by this much a frame at full input.
constexpr float kVaiTurnPerFrame = 0.1f;
// Where the guns sit on the vehicle, and the height of the targets, so that the aim needs no
// elevation (targets are aimed at half a unit below their aim location).
constexpr float kVaiPivotHeight = 1.5f;
constexpr float kVaiTargetHeight = 2.0f;
constexpr float kVaiTurretHeight = 2.0f;
// Frames of 1/59.94 s: the first frame count past 1 s, 3 s and 0.2 s.
constexpr int kVaiFramesPastOneSecond = 60;
constexpr int kVaiFramesPastThreeSeconds = 180;
constexpr int kVaiFramesPastShotInterval = 12;

float VaiHeadingTo(float x, float y) { return std::atan2(-x, y); }

// A vehicle that records what its brain asks of it. Its guns turn against their inputs each
// frame as a tank's do; it steers by the negated angle and always accelerates by 0.5.
class VaiVehicle : public CVehicle {
 public:
  struct Shot {
    int frame;
    unsigned id;
    bool operator==(const Shot&) const = default;
  };

  void UpdateBehaviour(const IVehicleBehaviourUpdater*) override {}
  float GetMaxSpeed() const override { return 10.0f; }
  float GetRpm() const override { return 0.0f; }
  float GetIdleRpm() const override { return 1000.0f; }
  void DoVehicleInput(IAvatarContext*, float, float, float, float, bool, bool, bool) override {}
  int32_t TakeDamage(unsigned, float, bool) override { return 0; }
  void SetPose() override {}
  void ShootMainGunFromAi() override { mainGunShots.push_back(frame); }
  void ShootMachineGunFromAi(unsigned id) override { machineGunShots.push_back({frame, id}); }
  float GetSteerValue(float angle) override { return -angle; }
  float GetAcceleration(float /*angle*/, bool fast) override {
    lastFast = fast;
    return 0.5f;
  }
  float GetTurretCoef() override { return turretCoef; }
  float GetCoaxCoef() override { return 1.0f; }
  float GetTurningRadius() override { return 3.0f; }
  bool HasTurret() override { return true; }
  CVector3* GetMainGunPivot() override { return &pivot; }
  CVector3* GetMachineGunPivot() override { return &pivot; }
  float GetTurretAzimuth() override { return azimuth; }
  float GetTurretElevation() override { return elevation; }
  float GetCoaxAzimuth() override { return coaxAzimuth; }
  float GetCoaxElevation() override { return coaxElevation; }
  int GetAttachPointMatrix(unsigned int point, CMatrix& out) override {
    if (point != CVehicleAI::kAttachTurret) return 0;
    out.GetSlot(0);
    out.SetPos(CVector3(0.0f, 0.0f, kVaiTurretHeight));
    return 1;
  }

  // After the brain's frame: the guns move, the frame ends.
  void Step() {
    azimuth -= GetInput(kInputTurretTurn) * kVaiTurnPerFrame;
    elevation -= GetInput(kInputGunTilt) * kVaiTurnPerFrame;
    coaxAzimuth -= GetInput(kInputMachineGunAzimuthRate) * kVaiTurnPerFrame;
    coaxElevation -= GetInput(kInputMachineGunElevationRate) * kVaiTurnPerFrame;
  }
  void PlaceAt(const CVector3& at) {
    CMatrix m;
    m.GetSlot(0);
    m.SetPos(at);
    SetTMLocalToWorld(m);
  }

  int frame = 0;
  float turretCoef = 1.0f;
  float azimuth = 0.0f, elevation = 0.0f, coaxAzimuth = 0.0f, coaxElevation = 0.0f;
  CVector3 pivot{0.0f, 0.0f, kVaiPivotHeight};
  bool lastFast = false;
  std::vector<int> mainGunShots;
  std::vector<Shot> machineGunShots;
};

// An unlisted target for the guns, standing on the ground at (x, y).
class VaiPoint : public TargetableFakeObject {
 public:
  VaiPoint(float x, float y) { Init(CVector3(x, y, kVaiTargetHeight), TargetableObject::kTeamAllied); }
};

// The level object of a vehicle of the axis that may drive and fire, in squad "VaiSquad".
tools::PropFieldRecord VaiLevelObject(const char* className = "VaiTank") {
  tools::PropFieldRecord r("tank", className);
  r.At(0.0f, 0.0f, 0.0f)
      .Int("Team", TargetableObject::kTeamAxis)
      .Bool(CVehicleAI::kPropMayDrive, true)
      .Bool(CVehicleAI::kPropMayFire, true)
      .Float(CVehicleAI::kPropRange, 100.0f)
      .Crc("Squad", "VaiSquad");
  return r;
}

class VehicleBrain : public ::testing::Test {
 protected:
  static constexpr float kObjectiveY = 40.0f;

  void SetUp() override {
    GpsManager::Init();
    ASSERT_NE(GpsManager::CreateSquad(VaiId("VaiSquad"), nullptr), nullptr);
  }
  void TearDown() override {
    m_vehicle.reset();
    m_level.Unload();
    GpsManager::Reset();
    aitest::UnloadLevelAI();
    CScene::Reset();
  }

  // A vehicle at the origin facing +y, placed from the level object, its brain set up; the squad
  // gives it a micro objective ahead unless told not to.
  void Place(tools::PropFieldRecord record, bool giveObjective = true) {
    m_vehicle.reset();
    m_level.Unload();
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(std::move(record));
    ASSERT_TRUE(m_level.Load(w));
    m_vehicle = std::make_unique<VaiVehicle>();
    m_vehicle->PlaceAt(CVector3(0.0f, 0.0f, 0.0f));
    m_vehicle->SetAssociatedTrigger(GetTrigger(0));
    Brain().Init(*m_vehicle, 0, 0);
    GpsMemberController* squad = Brain().GetSquadMemberController();
    if (giveObjective && squad) squad->SetMicroObjective(CVector3(0.0f, kObjectiveY, 0.0f));
  }
  CVehicleAI& Brain() { return m_vehicle->GetVehicleAI(); }
  AI::TimerController& Timers() { return Brain().m_timers; }
  AIActionList& Actions() { return *Brain().Actions(); }
  // One frame: the brain thinks, then the vehicle moves its guns.
  void Frame() {
    ++m_vehicle->frame;
    Brain().Update(1.0f);
    m_vehicle->Step();
  }
  // Queued as the tactic queues them: each restarts the timer it is measured by.
  void OrderMainGun(TargetableObject& target) {
    Timers().ResetTimer(CVehicleAI::kTimerAim);
    ASSERT_TRUE(Actions().AddAction(new CVehicleTankGunFireAction(&target)));
  }
  void OrderMachineGun(TargetableObject& target) {
    Timers().ResetTimer(CVehicleAI::kTimerMachineGunBurst);
    ASSERT_TRUE(Actions().AddAction(new CVehicleMachineGunFireAction(&target)));
  }
  void OrderDrive(const CVector3& to) {
    Timers().ResetTimer(CVehicleAI::kTimerDrive);
    auto* drive = new CVehicleMotionAction;
    drive->SetVehicleMoveTo(to);
    ASSERT_TRUE(Actions().AddAction(drive));
  }
  // Frames until the main-gun action has aimed (0 when it never does within the limit).
  int FramesUntilAimed(int limit) {
    for (int i = 1; i <= limit; ++i) {
      Frame();
      const auto* action = dynamic_cast<CVehicleTankGunFireAction*>(Actions().GetAction(0));
      if (action && action->IsAimed()) return m_vehicle->frame;
    }
    return 0;
  }
  // Frames until no action is queued (0 when one still is after the limit).
  int FramesUntilIdle(int limit) {
    for (int i = 1; i <= limit; ++i) {
      Frame();
      if (Actions().IsEmpty()) return m_vehicle->frame;
    }
    return 0;
  }
  // Frames until an action is queued (0 when none is within the limit).
  int FramesUntilBusy(int limit) {
    for (int i = 1; i <= limit; ++i) {
      Frame();
      if (!Actions().IsEmpty()) return m_vehicle->frame;
    }
    return 0;
  }
  void SetInputs(float value) {
    for (int i = 0; i < CVehicle::kNumInputs; ++i) m_vehicle->SetInput(CVehicle::Input(i), value);
  }
  float Input(CVehicle::Input input) const { return m_vehicle->GetInput(input); }

  pointtest::PointLevel m_level;
  std::unique_ptr<VaiVehicle> m_vehicle;
};

// ---- set-up and update

TEST_F(VehicleBrain, InitReadsTheLevelObjectsTeamPermissionsAndRange) {
  struct Case {
    const char* name;
    const char* className;
    std::optional<bool> mayDrive, mayFire;
    float range;
    uint32_t flags;
    float maxRange;
  };
  constexpr uint32_t kGuns = CVehicleAI::kFlagMainGunFires | CVehicleAI::kFlagMachineGunFires;
  const Case cases[] = {
      {"all allowed", "VaiInitA", true, true, 20.0f, CVehicleAI::kFlagMotionDrives | kGuns, 20.0f},
      {"drive only, range 0", "VaiInitB", true, false, 0.0f, CVehicleAI::kFlagMotionDrives, CVehicleAI::kDefaultRange},
      {"guns only, negative range", "VaiInitC", false, true, -2.0f, kGuns, CVehicleAI::kDefaultRange},
      {"permissions absent", "VaiInitD", std::nullopt, std::nullopt, 5.0f, 0u, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tools::PropFieldRecord r("tank", c.className);
    r.Int("Team", 1).Float(CVehicleAI::kPropRange, c.range).Crc("Squad", "VaiSquad");
    if (c.mayDrive) r.Bool(CVehicleAI::kPropMayDrive, *c.mayDrive);
    if (c.mayFire) r.Bool(CVehicleAI::kPropMayFire, *c.mayFire);
    Place(r);
    EXPECT_EQ(Brain().GetFlags(), c.flags | CVehicleAI::kFlagSquadRegistered) << std::hex << Brain().GetFlags();
    EXPECT_EQ(Brain().GetTeam(), 1);
    EXPECT_EQ(Brain().Targeting()->GetMaxRange(), c.maxRange);
    EXPECT_EQ(Brain().Targeting()->GetTeam(), 1);
  }
}

// Each timer starts at the value it is compared with, under the brain's own owner.
TEST_F(VehicleBrain, TimersStartAtTheirTimings) {
  CVehicleAI fresh;
  EXPECT_EQ(fresh.GetFlags(), 0x0E000000u) << "may drive and fire both guns until set up";
  EXPECT_EQ(fresh.GetTeam(), 255);
  Place(VaiLevelObject());
  EXPECT_EQ(Timers().GetOwner(), CVehicleAI::kTimerOwner);
  ASSERT_EQ(Timers().GetCount(), 6u);
  const float expected[] = {3.0f, 3.0f, 3.0f, 2.0f, 1.0f, 0.2f};
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(Timers().GetTimer(i), expected[i]) << i;
  EXPECT_EQ(Brain().GetTiming(CVehicleAI::kTimingMainGunMinDistance), 15.0f);
}

// A missing "Tactics" selects the default list even where the level's first list is another.
TEST_F(VehicleBrain, TacticsComeFromTheLevelObjectOrTheDefaultList) {
  aitest::LoadLevelAI({tools::TacticsListResource(0x30, {"TacticPathFinder"}),
                       tools::TacticsListResource(CVehicleAI::kDefaultTacticsList, {"TacticVehiclePathFinder"}),
                       tools::TacticsListResource(VaiId("VaiList"), {"TacticVehiclePathFinder"})});
  TacticManager& tactics = *TacticManager::GetInstance();
  Place(VaiLevelObject("VaiNoList"));
  EXPECT_EQ(Brain().Tactics(), tactics.GetTacticList(CVehicleAI::kDefaultTacticsList, nullptr));
  Place(VaiLevelObject("VaiNamedList").Crc("Tactics", "VaiList"));
  EXPECT_EQ(Brain().Tactics(), tactics.GetTacticList(VaiId("VaiList"), nullptr));
  EXPECT_NE(Brain().Tactics(), tactics.GetTacticList(CVehicleAI::kDefaultTacticsList, nullptr));
}

// Without a squad, or before the squad gives a micro objective, the clock stands and no action
// runs.
TEST_F(VehicleBrain, NoSquadOrNoMicroObjectiveNoUpdate) {
  struct Case {
    const char* name;
    const char* squad;
    bool hasController;
  };
  for (const Case& c : {Case{"no such squad", "VaiNoSquad", false}, Case{"no objective yet", "VaiSquad", true}}) {
    SCOPED_TRACE(c.name);
    Place(VaiLevelObject().Crc("Squad", c.squad), false);
    EXPECT_EQ(Brain().GetSquadMemberController() != nullptr, c.hasController);
    auto* action = new aitest::TestAction;
    Actions().AddAction(action);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(action->HasRun());
    EXPECT_EQ(Timers().GetTimer(CVehicleAI::kTimerDrive), 3.0f);
  }
  // Given an objective, the same brain runs its action.
  Brain().GetSquadMemberController()->SetMicroObjective(CVector3(1.0f, 2.0f, 0.0f));
  Frame();
  EXPECT_TRUE(Actions().GetAction(0)->HasRun());
  EXPECT_GT(Timers().GetTimer(CVehicleAI::kTimerDrive), 3.0f);
}

// The vehicle is the brain's game object, shows it to others and is looked from at its turret;
// a hit drops what the brain does.
TEST_F(VehicleBrain, TheVehicleCarriesTheBrainWhichLooksFromTheTurretAndStopsWhenHit) {
  Place(VaiLevelObject());
  EXPECT_EQ(m_vehicle->GetAIObject(), &Brain());
  EXPECT_EQ(Brain().GetGameObject(), m_vehicle.get());
  EXPECT_EQ(Brain().AsCVehicleAIObject(), &Brain());
  m_vehicle->PlaceAt(CVector3(5.0f, 1.0f, 0.0f));
  const CVector3 eye = Brain().GetVisionPoint();
  EXPECT_EQ(eye.x, 5.0f);
  EXPECT_EQ(eye.y, 1.0f);
  EXPECT_EQ(eye.z, kVaiTurretHeight);
  EXPECT_EQ(Brain().GetDistanceToMicroObjectiveSquared(), 25.0f + 39.0f * 39.0f);

  Actions().AddAction(new aitest::TestAction);
  Brain().SetHasBeenHit(true);
  EXPECT_TRUE(Brain().GetHasBeenHit());
  EXPECT_TRUE(Actions().IsEmpty());
}

// ---- the drive

TEST_F(VehicleBrain, ADriveEndsTheFrameAfterItsMicroObjectiveMovesByAnyAmount) {
  const CVector3 moves[] = {{0.001f, 0.0f, 0.0f}, {0.0f, 0.001f, 0.0f}, {0.0f, 0.0f, 0.001f}, {0.0f, 0.0f, 0.0f}};
  for (const CVector3& move : moves) {
    SCOPED_TRACE(::testing::Message() << move.x << " " << move.y << " " << move.z);
    Place(VaiLevelObject());
    const CVector3 objective(0.0f, kObjectiveY, 0.0f);
    OrderDrive(objective);
    Frame();
    ASSERT_EQ(Actions().GetNumActions(), 1);
    CVector3 moved = objective;
    moved.Add(move);
    Brain().GetSquadMemberController()->SetMicroObjective(moved);
    Frame();
    const bool moveless = move.x == 0.0f && move.y == 0.0f && move.z == 0.0f;
    EXPECT_EQ(Actions().IsEmpty(), !moveless);
  }
}

// Player 8 units straight ahead of a friendly vehicle stops it; 12 ahead, 8 off to the side, or
// ahead of an enemy vehicle, it drives on.
TEST_F(VehicleBrain, AFriendlyVehicleStopsForThePlayerCloseAhead) {
  struct Case {
    const char* name;
    int team;
    float playerX, playerY;
    bool stops;
  };
  SceneNode player;
  const Case cases[] = {
      {"8 ahead", TargetableObject::kTeamAllied, 0.0f, 8.0f, true},
      {"12 ahead", TargetableObject::kTeamAllied, 0.0f, 12.0f, false},
      {"8 away at 45 degrees", TargetableObject::kTeamAllied, 5.657f, 5.657f, false},
      {"8 ahead of an enemy", TargetableObject::kTeamAxis, 0.0f, 8.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(VaiLevelObject().Int("Team", c.team));
    CMatrix at;
    at.GetSlot(0);
    at.SetPos(CVector3(c.playerX, c.playerY, 0.0f));
    player.SetTMLocalToWorld(at);
    CScene::AddAvatar(&player);
    ASSERT_EQ(CScene::GetAvatarNode(0), &player);
    OrderDrive(CVector3(0.0f, kObjectiveY, 0.0f));
    SetInputs(0.3f);
    Frame();
    EXPECT_EQ(Actions().IsEmpty(), c.stops);
    EXPECT_EQ(Input(CVehicle::kInputThrottle), c.stops ? 0.0f : -0.5f);
    // Straight ahead with the turret at the front: no steering, no turning either way.
    EXPECT_EQ(Input(CVehicle::kInputSteer), 0.0f);
    EXPECT_EQ(Input(CVehicle::kInputTurretTurn), 0.0f);
    CScene::Reset();
  }
}

// A point behind the vehicle and inside its turning circle is reached backwards, with the
// steering reversed and twice the throttle; anything else forwards. The turret swings back to
// the front, and the squad's rush flag reaches the acceleration rule.
TEST_F(VehicleBrain, ADriveSteersTowardsItsPointAndBacksOutOfTightTurns) {
  struct Case {
    const char* name;
    CVector3 to;
    bool fast;
    float steer, throttle;
  };
  const Case cases[] = {
      {"straight ahead", {0.0f, 10.0f, 0.0f}, false, 0.0f, -0.5f},
      {"a little left", {-1.0f, 10.0f, 0.0f}, true, -VaiHeadingTo(-1.0f, 10.0f), -0.5f},
      {"behind, close", {-1.0f, -2.0f, 0.0f}, false, 1.0f, 1.0f},
      {"behind, far", {-1.0f, -20.0f, 0.0f}, false, -1.0f, -0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(VaiLevelObject(), false);
    Brain().GetSquadMemberController()->SetMicroObjective(c.to);
    if (c.fast) Brain().SetFlags(CVehicleAI::kFlagDriveFast);
    m_vehicle->azimuth = 0.4f;
    m_vehicle->elevation = -0.2f;
    OrderDrive(c.to);
    Frame();
    ASSERT_EQ(Actions().GetNumActions(), 1);
    EXPECT_NEAR(Input(CVehicle::kInputSteer), c.steer, 1e-6f);
    EXPECT_EQ(Input(CVehicle::kInputThrottle), c.throttle);
    EXPECT_EQ(m_vehicle->lastFast, c.fast);
    EXPECT_EQ(Input(CVehicle::kInputTurretTurn), 0.2f);
    EXPECT_EQ(Input(CVehicle::kInputGunTilt), -0.1f);
  }
}

// Driving no longer allowed stops the vehicle; a drive interval over ends the order for the
// next one.
TEST_F(VehicleBrain, ADriveEndsWhenDrivingIsForbiddenOrItsIntervalIsOver) {
  Place(VaiLevelObject());
  OrderDrive(CVector3(0.0f, kObjectiveY, 0.0f));
  Frame();
  Brain().ClearFlags(CVehicleAI::kFlagMotionDrives);
  SetInputs(0.3f);
  Frame();
  EXPECT_TRUE(Actions().IsEmpty());
  for (auto input :
       {CVehicle::kInputSteer, CVehicle::kInputThrottle, CVehicle::kInputTurretTurn, CVehicle::kInputGunTilt})
    EXPECT_EQ(Input(input), 0.0f) << input;

  Place(VaiLevelObject());
  OrderDrive(CVector3(0.0f, kObjectiveY, 0.0f));
  EXPECT_EQ(FramesUntilIdle(400), kVaiFramesPastThreeSeconds);
}

// ---- the main gun

// The turret turns onto the target, rests, and the main gun fires 1 s later.
TEST_F(VehicleBrain, TheMainGunFiresOneSecondAfterTheTurretComesToRest) {
  Place(VaiLevelObject());
  VaiPoint target(-20.0f, 25.0f);
  OrderMainGun(target);
  SetInputs(0.3f);
  const int rest = FramesUntilAimed(kVaiFramesPastThreeSeconds);
  ASSERT_GT(rest, 1) << "the turret had to turn";
  EXPECT_LT(std::fabs(m_vehicle->azimuth - VaiHeadingTo(-20.0f, 25.0f)), 0.01f);
  EXPECT_EQ(Input(CVehicle::kInputTurretTurn), 0.0f);
  EXPECT_EQ(Input(CVehicle::kInputThrottle), 0.0f) << "it stands while it aims";
  const int end = FramesUntilIdle(400);
  EXPECT_EQ(m_vehicle->mainGunShots, std::vector<int>{rest + kVaiFramesPastOneSecond});
  EXPECT_EQ(end, rest + kVaiFramesPastOneSecond);
  EXPECT_TRUE(m_vehicle->machineGunShots.empty());
  EXPECT_LT(Timers().GetTimer(CVehicleAI::kTimerDrive), 0.02f) << "the main gun waits a drive interval again";
}

// Under the main gun's minimum distance the aimed turret's machine gun fires instead: a shot
// every 0.2 s for 3 s.
TEST_F(VehicleBrain, ATargetTenUnitsAwayGetsAMachineGunBurstOnceAimed) {
  Place(VaiLevelObject());
  VaiPoint target(-6.0f, 8.0f);
  OrderMainGun(target);
  const int rest = FramesUntilAimed(kVaiFramesPastThreeSeconds);
  ASSERT_GT(rest, 1);
  const auto* action = dynamic_cast<CVehicleTankGunFireAction*>(Actions().GetAction(0));
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->IsMachineGunMode());
  const int end = FramesUntilIdle(400);
  EXPECT_EQ(end, rest + kVaiFramesPastThreeSeconds);
  EXPECT_TRUE(m_vehicle->mainGunShots.empty());
  ASSERT_EQ(m_vehicle->machineGunShots.size(), 15u);
  EXPECT_EQ(m_vehicle->machineGunShots.front().frame, rest + 1);
  for (size_t i = 0; i < m_vehicle->machineGunShots.size(); ++i) {
    EXPECT_EQ(m_vehicle->machineGunShots[i].id, CVehicleTankGunFireAction::kMachineGunId);
    if (i > 0) {
      EXPECT_EQ(m_vehicle->machineGunShots[i].frame - m_vehicle->machineGunShots[i - 1].frame,
                kVaiFramesPastShotInterval);
    }
  }
}

// A turret that cannot reach its target gives up after 3 s where it points, and decides by the
// line along its gun there: blocked, the machine gun; clear, the main gun 1 s later.
TEST_F(VehicleBrain, ATurretThatCannotReachItsTargetDecidesOnItsCurrentLine) {
  for (const bool wall : {true, false}) {
    SCOPED_TRACE(wall ? "a wall across the gun's line" : "a clear line");
    PhysicsTestWorld world;
    // Across the gun's line straight ahead, clear of the line to the target.
    if (wall) world.AddFixedBox(hkVector4(3.0f, 0.5f, 3.0f), hkVector4(0.0f, 8.0f, 2.0f), EClsnId(1));
    Place(VaiLevelObject());
    m_vehicle->turretCoef = 0.0f;
    VaiPoint target(-20.0f, 25.0f);
    OrderMainGun(target);
    EXPECT_EQ(FramesUntilAimed(400), kVaiFramesPastThreeSeconds);
    EXPECT_EQ(m_vehicle->azimuth, 0.0f);
    EXPECT_EQ(Input(CVehicle::kInputTurretTurn), 0.0f);
    FramesUntilIdle(400);
    if (wall) {
      EXPECT_TRUE(m_vehicle->mainGunShots.empty());
      EXPECT_FALSE(m_vehicle->machineGunShots.empty());
    } else {
      EXPECT_EQ(m_vehicle->mainGunShots, std::vector<int>{kVaiFramesPastThreeSeconds + kVaiFramesPastOneSecond});
      EXPECT_TRUE(m_vehicle->machineGunShots.empty());
    }
  }
}

// The main gun forbidden, or its target gone, ends the action with the turret still; a lost
// target also restarts the main gun's wait.
TEST_F(VehicleBrain, TheMainGunStopsWhenForbiddenOrItsTargetIsGone) {
  for (const bool forbidden : {true, false}) {
    SCOPED_TRACE(forbidden ? "forbidden" : "target gone");
    Place(VaiLevelObject());
    auto target = std::make_unique<VaiPoint>(-20.0f, 25.0f);
    OrderMainGun(*target);
    Frame();
    ASSERT_NE(Input(CVehicle::kInputTurretTurn), 0.0f);
    if (forbidden)
      Brain().ClearFlags(CVehicleAI::kFlagMainGunFires);
    else
      target.reset();
    Frame();
    EXPECT_TRUE(Actions().IsEmpty());
    EXPECT_EQ(Input(CVehicle::kInputTurretTurn), 0.0f);
    EXPECT_EQ(Timers().GetTimer(CVehicleAI::kTimerDrive) == 0.0f, !forbidden);
  }
}

// ---- the machine gun

// The coaxial gun turns onto the target and fires only once close to it, then every 0.2 s until
// 3 s are over; the end restarts the machine gun's wait.
TEST_F(VehicleBrain, AMachineGunBurstFiresEveryFifthOfASecondForThreeSeconds) {
  Place(VaiLevelObject());
  VaiPoint target(-4.0f, 20.0f);
  const float heading = VaiHeadingTo(-4.0f, 20.0f);
  OrderMachineGun(target);
  std::optional<float> errorAtFirstShot;
  int end = 0;
  for (int i = 0; i < 400 && !end; ++i) {
    const float error = std::fabs(m_vehicle->coaxAzimuth - heading);
    Frame();
    if (!errorAtFirstShot && !m_vehicle->machineGunShots.empty()) errorAtFirstShot = error;
    if (Actions().IsEmpty()) end = m_vehicle->frame;
  }
  EXPECT_EQ(end, kVaiFramesPastThreeSeconds);
  EXPECT_EQ(Timers().GetTimer(CVehicleAI::kTimerMachineGunCycle), 0.0f);
  ASSERT_TRUE(errorAtFirstShot.has_value());
  EXPECT_LT(*errorAtFirstShot, CVehicleMachineGunFireAction::kOnTarget);
  EXPECT_GT(m_vehicle->machineGunShots.front().frame, 1) << "not before the gun came round";
  const auto& shots = m_vehicle->machineGunShots;
  ASSERT_GT(shots.size(), 5u);
  EXPECT_GE(shots.back().frame + kVaiFramesPastShotInterval, kVaiFramesPastThreeSeconds) << "to the burst's end";
  for (size_t i = 0; i < shots.size(); ++i) {
    EXPECT_EQ(shots[i].id, CVehicleMachineGunFireAction::kMachineGunId);
    if (i > 0) {
      EXPECT_EQ(shots[i].frame - shots[i - 1].frame, kVaiFramesPastShotInterval);
    }
  }
  EXPECT_EQ(Input(CVehicle::kInputMachineGunAzimuthRate), 0.0f) << "the end leaves the coaxial gun still";
}

// ---- the vehicle path-finder tactic over these brains

class VehicleTactic : public VehicleBrain {
 protected:
  void SetUp() override {
    VehicleBrain::SetUp();
    aitest::LoadLevelAI({tools::TacticsListResource(CVehicleAI::kDefaultTacticsList, {"TacticVehiclePathFinder"})});
  }
  int Eval() { return TacticVehiclePathFinder::GetInstance()->Eval(&Brain()); }
};

// Allowed neither to drive nor to fire, or holding fire without leave to drive, the brain is
// offered a visible target with every wait over and still orders nothing.
TEST_F(VehicleTactic, AVehicleAllowedNeitherToDriveNorToFireDeclines) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool accepts;
  };
  constexpr uint32_t kGuns = CVehicleAI::kFlagMainGunFires | CVehicleAI::kFlagMachineGunFires;
  const Case cases[] = {
      {"nothing allowed", 0u, false},
      {"guns held", kGuns | CVehicleAI::kFlagHoldFire, false},
      {"drive allowed", CVehicleAI::kFlagMotionDrives, true},
      {"guns allowed", kGuns, true},
  };
  aitest::ListedTarget target(CVector3(0.0f, 20.0f, kVaiTargetHeight), TargetableObject::kTeamAllied);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(VaiLevelObject());
    Brain().ClearFlags(CVehicleAI::kFlagMotionDrives | kGuns);
    Brain().SetFlags(c.flags);
    for (unsigned i = 0; i < CVehicleAI::kNumTimers; ++i) Timers().SetTimer(i, 10.0f);
    Frame();
    EXPECT_EQ(Brain().GetCurrentTactic() != nullptr, c.accepts);
    EXPECT_EQ(Actions().IsEmpty(), !c.accepts);
  }
}

// The machine gun takes a target last seen less than 3 s ago, never one unseen for 3 s or more.
TEST_F(VehicleTactic, TheMachineGunNeverFiresAtATargetUnseenForThreeSeconds) {
  aitest::ListedTarget target(CVector3(0.0f, 20.0f, kVaiTargetHeight), TargetableObject::kTeamAllied);
  for (const float unseen : {2.9f, 3.0f, 4.0f}) {
    SCOPED_TRACE(unseen);
    target.m_health = 100.0f;
    Place(VaiLevelObject());
    Brain().ClearFlags(CVehicleAI::kFlagMotionDrives | CVehicleAI::kFlagMainGunFires);
    TargetingSystem& targeting = *Brain().Targeting();
    ASSERT_EQ(targeting.ComputeBestTarget(), &target);
    target.m_health = 0.0f;  // out of sight from now on, but still the vehicle's target
    targeting.Update(unseen);
    Timers().SetTimer(CVehicleAI::kTimerMachineGunCycle, 10.0f);
    EXPECT_EQ(Eval(), unseen < 3.0f ? 1 : 0);
    EXPECT_EQ(targeting.GetLastComputedTarget(), &target);
    const auto* burst = dynamic_cast<CVehicleMachineGunFireAction*>(Actions().GetAction(0));
    EXPECT_EQ(burst != nullptr, unseen < 3.0f);
  }
}

// The brain ages its sighting in seconds: a target out of sight for the 2 s of the machine
// gun's wait is still taken when the wait is over.
TEST_F(VehicleTactic, TheBrainAgesItsSightingInSeconds) {
  aitest::ListedTarget target(CVector3(0.0f, 20.0f, kVaiTargetHeight), TargetableObject::kTeamAllied);
  Place(VaiLevelObject());
  Brain().ClearFlags(CVehicleAI::kFlagMotionDrives | CVehicleAI::kFlagMainGunFires);
  ASSERT_EQ(Brain().Targeting()->ComputeBestTarget(), &target);
  target.m_health = 0.0f;
  Timers().ResetTimer(CVehicleAI::kTimerMachineGunCycle);
  EXPECT_EQ(FramesUntilBusy(400), 120) << "the first frame past the 2 s wait";
  EXPECT_NE(dynamic_cast<CVehicleMachineGunFireAction*>(Actions().GetAction(0)), nullptr);
}

// A visible target in range: the first order, given before a drive interval has passed, is a
// drive; the main gun comes only once the drive is over, and after its shot the next order is
// a drive again, followed by the main gun a full drive interval later.
TEST_F(VehicleTactic, AfterADriveOrderTheMainGunWaitsAFullDriveInterval) {
  aitest::ListedTarget target(CVector3(0.0f, 30.0f, kVaiTargetHeight), TargetableObject::kTeamAllied);
  Place(VaiLevelObject());
  Brain().ClearFlags(CVehicleAI::kFlagMachineGunFires);
  Timers().ResetTimer(CVehicleAI::kTimerDrive);
  std::vector<std::pair<int, unsigned>> orders;
  const AIAction* last = nullptr;
  for (int i = 0; i < 600; ++i) {
    Frame();
    AIAction* top = Actions().GetAction(0);
    if (top && top != last) orders.emplace_back(m_vehicle->frame, top->GetType());
    last = top;
  }
  // A drive ends in the 180th frame after its order; the next frame orders again.
  constexpr int kDriveFrames = kVaiFramesPastThreeSeconds + 1;
  ASSERT_GE(orders.size(), 4u);
  EXPECT_EQ(orders[0], std::make_pair(1, CVehicleMotionAction::kType));
  EXPECT_EQ(orders[1], std::make_pair(1 + kDriveFrames, CVehicleTankGunFireAction::kType));
  ASSERT_FALSE(m_vehicle->mainGunShots.empty());
  const int shot = m_vehicle->mainGunShots[0];
  EXPECT_EQ(shot, orders[1].first + kVaiFramesPastOneSecond) << "on target at once, then the settle time";
  EXPECT_EQ(orders[2], std::make_pair(shot + 1, CVehicleMotionAction::kType));
  EXPECT_EQ(orders[3], std::make_pair(shot + 1 + kDriveFrames, CVehicleTankGunFireAction::kType));
}

}  // namespace
