// Tanks built from written types and tuning: the tread drive from the smoothed commands, the
// gun's elevation limit, recoil, each kind's own main-gun pivot, and driving on a floor.

#include <cmath>
#include <string>
#include <vector>

#include "gfx/stripmanager.h"
#include "object/treadcontroller_local.h"
#include "physics/staticobjectdefinition.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "vehiclefixture.h"
#include "writers/customcollision.h"

namespace {

using namespace vehicletest;
using tools::TuningValue;

constexpr float kTankDrive = 4.0f;

// Commands reach their targets within a frame, so each frame's drive is the last frame's input.
// (Set on the tuning record the writer's document made.)
void TuneTank(STreadedVehicleBehaviour& b, float steerFactor) {
  b.maxSpeed = kTankDrive;
  b.reverseSpeed = 2.0f;
  b.acceleration = b.deceleration = b.steerRate = 1000.0f;
  b.steerFactor = steerFactor;
  b.gunElevationMin = -0.1f;
  b.gunElevationMax = 0.3f;
  b.gunElevationSpeed = 1.0f;
  b.pitchReorientStrength = b.rollReorientStrength = 5.0f;
  b.pitchReorientDamping = b.rollReorientDamping = 1.0f;
}

constexpr uint32_t kTankCollisionShape = 0x0078c8f1;
constexpr uint32_t kTankCustomCollision = 0x2536c624;

tools::CollisionDefinitionDesc TrackedHull() {
  tools::CollisionDefinitionDesc d{sobtest::Crc("tracked_hull"), {}};
  const uint32_t tags[3] = {CTreadedVehicle::kLeftTreadIds[0], CTreadedVehicle::kRightTreadIds[1],
                            sobtest::Crc("turret")};
  const float xs[3] = {-1.2f, 1.2f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    tools::CollisionShapeDesc box;
    box.size = {0.6f, 4.0f, 0.8f};
    box.tag = tags[i];
    box.position = {xs[i], 0.0f, i == 2 ? 1.2f : 0.0f};
    d.shapes.push_back(box);
  }
  return d;
}

class TreadedVehicles : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the game settings the update reads
    Physics::StaticObject::CollisionDefinition::InitClass();
    Load(tools::WriteResourceStream(tools::CustomCollisionResources({TrackedHull()})));
    LevelStream s;
    // Its custom hull: the left tread, the right tread and a turret, in that order.
    Look(s, "tracked", {}, true,
         {tools::TextField(kTankCollisionShape, "Custom..."),
          tools::CRCField(kTankCustomCollision, sobtest::Crc("tracked_hull"))});
    Look(s, "panzer", {{CTreadedVehicle::kAttachTurret, CVector3(0.0f, 0.5f, 1.5f)}}, true);
    Look(s, "tankette", {{CTreadedVehicle::kAttachTurret, CVector3(0.0f, -1.0f, 0.8f)}}, true);
    Load(s.Build());
    std::vector<tools::StreamResource> types;
    for (const char* kind : {"Steer1", "Steer2", "Tankette", "Tracked"}) {
      tools::VehicleTypeDesc type;
      type.name = std::string(kind) + "Type";
      type.sob = std::string(kind) == "Tankette" ? "tankette" : std::string(kind) == "Tracked" ? "tracked" : "panzer";
      type.behaviour = kind;
      type.collisionBoxSize = {1.5f, 3, 1};
      type.strip = "treadmarks";
      types.push_back(tools::VehicleTypeResource(type));
    }
    Load(tools::WriteResourceStream(types));
    LoadMarks("treadmarks");
    const std::vector<tools::TuningElement> hits = {TuningValue("HitPointThreshold", "100")};
    LoadTuning(tools::WriteVehicleTuning(
        {{true, "Steer1", hits}, {true, "Steer2", hits}, {true, "Tankette", hits}, {true, "Tracked", hits}}));
    ASSERT_EQ(s_treadedBehaviours.Count(), 4);
    for (int i = 0; i < 4; ++i) TuneTank(s_treadedBehaviours[i], i == 1 ? 2.0f : 1.0f);
    m_world.AddFixedBox(hkVector4(200.0f, 200.0f, 0.5f), hkVector4(0.0f, 0.0f, -0.5f), CLSN_ID_ALL);
  }
  void TearDown() override {
    VehicleFixture::TearDown();
    Physics::StaticObject::CollisionDefinition::Shutdown();
    OSHostUnmapPersistent();
  }
  // Tanks of the types named, side by side along x.
  void PlaceTanks(std::vector<const char*> types) {
    tools::PropertyBlockWriter w;
    for (size_t i = 0; i < types.size(); ++i)
      w.AddFieldRecord(
          Placed(("tank" + std::to_string(i)).c_str(), "TreadedVehicle", types[i], 20.0f * float(i), 1.2f));
    PlaceLevelObjects(w);
  }
  static CTreadedVehicle* Tank(int i) { return dynamic_cast<CTreadedVehicle*>(VehicleOf(i)); }
  void Run(CTreadedVehicle& tank, int frames) {
    for (int i = 0; i < frames; ++i) {
      tank.BeginUpdate(1.0f);
      m_world.World()->stepDeltaTime(CVehicle::kSecondsPerTick);
      tank.PostUpdate(1.0f);
    }
  }
};

// The treads are the hull's children named by the tread identifiers; every other child takes
// filter 30.
TEST_F(TreadedVehicles, TheTreadsAreTheHullsChildrenOfTheTreadNames) {
  PlaceTanks({"TrackedType"});
  CTreadedVehicle& tank = *Tank(0);
  const hkShape* hull = tank.GetChassisBody()->getCollidable()->getShape();
  ASSERT_EQ(hull->getType(), HK_SHAPE_LIST);
  const auto& list = *static_cast<const hkListShape*>(hull);
  ASSERT_EQ(list.getNumChildShapes(), 3);
  const CTreadController& treads = *tank.GetTreadController();
  EXPECT_EQ(treads.getLeftTread(), list.getChildShape(0));
  EXPECT_EQ(treads.getRightTread(), list.getChildShape(1));
  EXPECT_NE(list.getCollisionFilterInfo(0), CTreadedVehicle::kHullPartFilterInfo);
  EXPECT_EQ(list.getCollisionFilterInfo(2), CTreadedVehicle::kHullPartFilterInfo);
}

TEST(TreadedVehicleMaths, SmoothAndRecoil) {
  EXPECT_EQ(CTreadedVehicle::Smooth(0.0f, 1.0f, 0.5f, 1.0f), 0.5f);
  EXPECT_EQ(CTreadedVehicle::Smooth(0.9f, 1.0f, 0.5f, 1.0f), 1.0f);
  EXPECT_EQ(CTreadedVehicle::Smooth(0.0f, -1.0f, 0.25f, 2.0f), -0.5f);
  const float recoil[][2] = {{78.0f, 0.0f}, {76.5f, -0.25f}, {75.0f, -0.5f}, {37.5f, -0.25f}, {0.0f, 0.0f}};
  for (const auto& r : recoil) EXPECT_NEAR(CTreadedVehicle::RecoilOffset(r[0]), r[1], 1e-5f) << r[0];
}

// c = the drive command, s = the steer command: s = 0 runs both treads at -c; s = 1 stops the
// right tread with a steer factor of 1 and runs it backwards with 2, where its speed (and so its
// texture's) is 0.
TEST_F(TreadedVehicles, TheTreadsRunFromTheSmoothedDriveAndSteer) {
  PlaceTanks({"Steer1Type", "Steer2Type"});
  struct Case {
    int tank;
    float steer;
    float left;
    float right;
    float rightSpeed;
  };
  const float c = kTankDrive;
  const Case cases[] = {{0, 0.0f, -c, -c, -c}, {0, 1.0f, -c, 0.0f, 0.0f}, {1, 1.0f, -c, c, 0.0f}};
  for (const Case& k : cases) {
    CTreadedVehicle& tank = *Tank(k.tank);
    tank.SetInput(CVehicle::kInputThrottle, 1.0f);
    tank.SetInput(CVehicle::kInputSteer, k.steer);
    tank.BeginUpdate(1.0f);
    tank.BeginUpdate(1.0f);
    ASSERT_FLOAT_EQ(tank.GetDriveCommand(), c);
    const CTreadController& treads = *tank.GetTreadController();
    EXPECT_FLOAT_EQ(treads.getLeftVelocity()(1), k.left) << k.steer;
    EXPECT_FLOAT_EQ(treads.getRightVelocity()(1), k.right) << k.steer;
    EXPECT_FLOAT_EQ(tank.GetLeftTreadSpeed(), k.left) << k.steer;
    EXPECT_FLOAT_EQ(tank.GetRightTreadSpeed(), k.rightSpeed) << k.steer;
  }
}

// The flag stands in every frame in which either limit clamped the gun, and only then.
TEST_F(TreadedVehicles, TheElevationLimitFlagFollowsEachFramesClamp) {
  PlaceTanks({"Steer1Type"});
  CTreadedVehicle& tank = *Tank(0);
  struct Frame {
    float tilt;  // negative raises
    bool limited;
  };
  // Each one-tick frame moves the gun by -tilt / 60: up to 0.2, clamped at the top (0.3) twice,
  // held there, clamped at the bottom (-0.1), then raised off it.
  const Frame frames[] = {{-12.0f, false}, {-24.0f, true}, {-24.0f, true},
                          {0.0f, false},   {30.0f, true},  {-6.0f, false}};
  for (const Frame& f : frames) {
    tank.SetInput(CVehicle::kInputGunTilt, f.tilt / 60.0f * 59.94f);
    tank.BeginUpdate(1.0f);
    EXPECT_EQ(tank.IsTurretElevationLimitReached(), f.limited) << f.tilt;
    EXPECT_GE(tank.GetTurretElevation(), -0.1f - 1e-6f);
    EXPECT_LE(tank.GetTurretElevation(), 0.3f + 1e-6f);
  }
}

TEST_F(TreadedVehicles, RecoilRunsDownWithTheTicks) {
  PlaceTanks({"Steer1Type"});
  CTreadedVehicle& tank = *Tank(0);
  tank.StartRecoil();
  EXPECT_EQ(tank.GetRecoilTimer(), 78.0f);
  tank.BeginUpdate(3.0f);
  EXPECT_EQ(tank.GetRecoilTimer(), 75.0f);
  tank.BeginUpdate(100.0f);
  EXPECT_EQ(tank.GetRecoilTimer(), 0.0f);
}

// Each kind aims from its own "JO_TURRET_01"; tanks of one kind share the place found.
TEST_F(TreadedVehicles, EachKindAimsItsMainGunFromItsOwnPivot) {
  PlaceTanks({"TanketteType", "Steer1Type", "Steer2Type"});
  const CVector3* tankette = Tank(0)->GetMainGunPivot();
  const CVector3* panzer = Tank(1)->GetMainGunPivot();
  EXPECT_FLOAT_EQ(tankette->y, -1.0f);
  EXPECT_FLOAT_EQ(panzer->y, 0.5f);
  EXPECT_FLOAT_EQ(Tank(2)->GetMainGunPivot()->z, 1.5f);
  EXPECT_EQ(Tank(0)->GetMainGunPivot(), tankette);
}

// Driven by its throttle the tank pushes straight along its front (-y of the hull); steering
// turns it. (Held off the ground for a few frames, so that only its own pushes move it.)
TEST_F(TreadedVehicles, UnderThrottleItDrivesStraightAndTurnsWithSteer) {
  PlaceTanks({"Steer1Type"});
  CTreadedVehicle& tank = *Tank(0);
  CMatrix aloft = tank.GetTMLocalToWorld();
  aloft.m[3][2] = 50.0f;
  tank.SetTMLocalToWorld(aloft);
  tank.SetInput(CVehicle::kInputThrottle, 1.0f);
  Run(tank, 10);
  const hkRigidBody& hull = *tank.GetChassisBody();
  EXPECT_LT(hull.getLinearVelocity()(1), -0.5f);
  EXPECT_NEAR(hull.getLinearVelocity()(0), 0.0f, 1e-3f);
  EXPECT_NEAR(hull.getAngularVelocity()(2), 0.0f, 1e-3f);

  tank.SetInput(CVehicle::kInputSteer, 1.0f);
  Run(tank, 10);
  EXPECT_GT(std::fabs(hull.getAngularVelocity()(2)), 0.1f);
}

// Set down without throttle, the tank settles and stays still: its treads push nothing.
TEST_F(TreadedVehicles, ATankWithoutThrottleComesToRest) {
  PlaceTanks({"Steer1Type"});
  CTreadedVehicle& tank = *Tank(0);
  Run(tank, 300);
  const hkRigidBody& hull = *tank.GetChassisBody();
  EXPECT_LT(hull.getLinearVelocity().length3(), 0.01f);
  EXPECT_LT(hull.getAngularVelocity().length3(), 0.01f);
}

// Setting the behaviour again keeps the first controller and marks: nothing is built twice.
TEST_F(TreadedVehicles, SettingTheBehaviourAgainBuildsNothingMore) {
  PlaceTanks({"Steer1Type"});
  CTreadedVehicle& tank = *Tank(0);
  const CTreadController* controller = tank.GetTreadController();
  const int strips = CStripManager::GetSingleton().GetNumInUse();
  ASSERT_EQ(strips, 2) << "its left and right marks";
  ASSERT_NE(tank.GetTreadMarks(0), tank.GetTreadMarks(1));
  tank.InitVehicleBehaviour(s_treadedBehaviours[0]);
  EXPECT_EQ(tank.GetTreadController(), controller);
  EXPECT_EQ(CStripManager::GetSingleton().GetNumInUse(), strips);
}

}  // namespace
