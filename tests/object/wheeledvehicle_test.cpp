// A wheeled vehicle on a floor, built from a written type and tuning: it drives off and turns
// under its inputs, lays and stretches tyre marks, keeps the tuning's hardpoints without wheel
// joints, and its wreck hides only when the delay has passed and the camera looks away.

#include <cmath>
#include <string>
#include <vector>

#include "character/skeleton.h"
#include "display/camera.h"
#include "display/screen.h"
#include "gfx/stripmanager.h"
#include "object/meshactormanager.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkraycastvehicle.h"
#include "platform/physkit/hkrigidbody.h"
#include "player/player.h"
#include "testing/testplayer.h"
#include "vehiclefixture.h"

namespace {

using namespace vehicletest;
using tools::TuningGroup;
using tools::TuningValue;
using tools::TuningVector;

constexpr float kCarWheelX = 0.9f;
constexpr float kCarWheelY = 1.5f;
// The look's collision box stands 1.73 either side of its centre: the wheels hang below it.
constexpr float kCarHardpointZ = -1.6f;

tools::TuningElement CarWheel(float x, float y, bool front) {
  return TuningGroup(
      "Wheel",
      {TuningValue("Axle", front ? "0" : "1"), TuningValue("Radius", "0.4"), TuningValue("Width", "0.25"),
       TuningValue("WheelMass", "20"), TuningValue("Friction", "1.5"), TuningValue("DoesSteer", front ? "1" : "0"),
       TuningValue("TorqueRatio", front ? "0" : "0.5"), TuningValue("MaxBrakingTorque", "3000"),
       TuningValue("MinPedalInputToBlock", "0.9"), TuningValue("SuspensionLength", "0.4"),
       TuningValue("SuspensionStrength", "30"), TuningValue("SuspensionDampingCompression", "4"),
       TuningValue("SuspensionDampingRelaxation", "3"), TuningVector("SuspensionHardpoint", x, y, kCarHardpointZ),
       TuningVector("SuspensionDirection", 0.0f, 0.0f, -1.0f), TuningValue("JointCRC", "JO_NO_SUCH_WHEEL")});
}

std::string CarTuning() {
  std::vector<tools::TuningElement> car = {TuningValue("mass", "1000"),
                                           TuningValue("maxSteeringAngle", "0.5"),
                                           TuningValue("maxSpeedFullSteeringAngle", "15"),
                                           TuningValue("torque", "400"),
                                           TuningValue("minRPM", "1000"),
                                           TuningValue("optRPM", "4000"),
                                           TuningValue("maxRPM", "6000"),
                                           TuningValue("torqueFactorAtMinRPM", "0.8"),
                                           TuningValue("torqueFactorAtMaxRPM", "0.8"),
                                           TuningValue("downshiftRPM", "2000"),
                                           TuningValue("upshiftRPM", "4500"),
                                           TuningValue("primaryTransmissionRatio", "4"),
                                           TuningValue("reverseGearRatio", "3"),
                                           {"Gear", {{"Ratio", "3"}}},
                                           {"Gear", {{"Ratio", "2"}}},
                                           TuningValue("wheelsMinTimeToBlock", "1"),
                                           TuningValue("airDensity", "1.3"),
                                           TuningValue("frontalArea", "3"),
                                           TuningValue("dragCoefficient", "1"),
                                           TuningValue("frictionEqualizer", "0.5"),
                                           TuningValue("torqueRollFactor", "0.5"),
                                           TuningValue("torquePitchFactor", "0.5"),
                                           TuningValue("torqueYawFactor", "0.8"),
                                           TuningValue("chassisUnitInertiaYaw", "1.2"),
                                           TuningValue("chassisUnitInertiaRoll", "0.6"),
                                           TuningValue("chassisUnitInertiaPitch", "1"),
                                           TuningValue("collisionSpinDamping", "2"),
                                           TuningValue("collisionThreshold", "1"),
                                           TuningValue("initialSlope", "1"),
                                           TuningValue("slopeChangePointX", "0.5"),
                                           TuningValue("HitPointThreshold", "100"),
                                           TuningValue("smokeThreshold", "50"),
                                           TuningValue("MinimumHit", "1"),
                                           CarWheel(-kCarWheelX, kCarWheelY, true),
                                           CarWheel(kCarWheelX, kCarWheelY, true),
                                           CarWheel(-kCarWheelX, -kCarWheelY, false),
                                           CarWheel(kCarWheelX, -kCarWheelY, false)};
  return tools::WriteVehicleTuning({{false, "Car", car}});
}

class WheeledVehicles : public VehicleFixture {
 protected:
  void SetUp() override {
    VehicleFixture::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the game settings the update reads
    LevelStream s;
    Look(s, "car", {}, true);
    Load(s.Build());
    tools::VehicleTypeDesc type;
    type.name = "CarType";
    type.sob = "car";
    type.behaviour = "Car";
    type.collisionBoxSize = {1, 2, 0.5f};
    type.dustTrail = "dust";  // raised only where the mesh actors are set up
    type.strip = "tyremarks";
    Load(tools::WriteResourceStream({tools::VehicleTypeResource(type)}));
    LoadTuning(CarTuning());
    LoadMarks("tyremarks");
    m_world.AddFixedBox(hkVector4(200.0f, 200.0f, 0.5f), hkVector4(0.0f, 0.0f, -0.5f), CLSN_ID_ALL);
  }
  void TearDown() override {
    VehicleFixture::TearDown();
    OSHostUnmapPersistent();
  }
  // The car on the floor, its tuning changed first by `tune`.
  template <class F>
  CWheeledVehicle* PlaceCar(F tune) {
    tune(s_wheeledBehaviours[0]);
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(Placed("car", "WheeledVehicle", "CarType", 0.0f, 2.5f));
    PlaceLevelObjects(w);
    return dynamic_cast<CWheeledVehicle*>(VehicleOf(0));
  }
  CWheeledVehicle* PlaceCar() {
    return PlaceCar([](SWheeledVehicleBehaviour&) {});
  }
  // Frames of the scene's order: update, physics step, post-update.
  void Run(CWheeledVehicle& car, int frames) {
    for (int i = 0; i < frames; ++i) {
      car.BeginUpdate(1.0f);
      m_world.World()->stepDeltaTime(CVehicle::kSecondsPerTick);
      car.PostUpdate(1.0f);
    }
  }
  static CStripSetPrivate& Marks(const CWheeledVehicle& car, int wheel) {
    return static_cast<CStripSetPrivate&>(*car.GetTyreMarks(wheel));
  }
  static const Strip& Newest(const CStripSetPrivate& marks) {
    return *CStripManagerPrivate::Get()->GetStrip(marks.GetNewest());
  }
  // A cross-section that is not a cut, so that the next cut shows.
  static void Uncut(CStripSet& marks) {
    const CVector3 o(0.0f, 0.0f, 0.0f);
    marks.AddStrip(o, o, CVector3(0.0f, 0.0f, 1.0f), true);
  }
  static CVector3 Position(const CVehicle& v) {
    const CMatrix& m = v.GetTMLocalToWorld();
    return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
};

TEST_F(WheeledVehicles, DrivenByItsInputsItMovesOffAndTurns) {
  CWheeledVehicle* car = PlaceCar();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->GetRaycastVehicle(), nullptr);
  Run(*car, 60);  // settles on its wheels
  const CVector3 start = Position(*car);
  car->SetInput(CVehicle::kInputThrottle, 1.0f);
  Run(*car, 180);
  const CVector3 straight = Position(*car);
  EXPECT_GT(straight.y - start.y, 2.0f);
  EXPECT_LT(std::fabs(straight.x - start.x), 0.5f);
  EXPECT_GT(car->GetRpm(), 0.0f);

  car->SetInput(CVehicle::kInputSteer, 1.0f);
  Run(*car, 120);
  // Positive steering turns left: the front swings towards -x.
  EXPECT_LT(car->GetTMLocalToWorld().m[1][0], -0.2f);
}

// Without wheel joints the tuning's hardpoints stand, and nothing is posed.
TEST_F(WheeledVehicles, WheelsWithoutJointsKeepTheTuningsHardpoints) {
  CWheeledVehicle* car = PlaceCar();
  ASSERT_NE(car->GetRaycastVehicle(), nullptr);
  ASSERT_EQ(car->GetRaycastVehicle()->getNumWheels(), 4);
  const hkVector4& hardpoint = car->GetRaycastVehicle()->getWheelInfo(3).m_hardPointCs;
  EXPECT_FLOAT_EQ(hardpoint(0), kCarWheelX);
  EXPECT_FLOAT_EQ(hardpoint(1), -kCarWheelY);
  EXPECT_FLOAT_EQ(hardpoint(2), kCarHardpointZ);
  car->SetPose();
}

// A car come to rest has ended its marks with a cut; a rolling one adds a cross-section each 0.5
// rolled and stretches the newest with the wheel in between.
TEST_F(WheeledVehicles, TyreMarksEndWhenStillAndStretchBetweenSegments) {
  CWheeledVehicle* car = PlaceCar();
  ASSERT_NE(car->GetTyreMarks(0), nullptr);
  EXPECT_EQ(car->GetTyreMarks(4), nullptr);
  Run(*car, 60);
  const CStripSetPrivate& marks = Marks(*car, 2);
  ASSERT_GT(marks.GetNumStrips(), 0) << "settling onto its wheels it moved";
  EXPECT_TRUE(Newest(marks).m_cut) << "standing, it ended its marks";
  const int settled = marks.GetNumStrips();
  car->SetInput(CVehicle::kInputThrottle, 1.0f);
  Run(*car, 180);
  const float rolled = car->GetRaycastVehicle()->getWheelInfo(2).m_spinAngle * 0.4f;
  const int laid = marks.GetNumStrips() - settled;
  EXPECT_GT(laid, 1);
  EXPECT_LE(laid, int(rolled / CWheeledVehicle::kMinRolledDistance) + 1);
  // The newest lies where the wheel touches, just above the ground, a wheel's width to each side.
  car->UpdateTracks(1.0f);
  const Strip& newest = Newest(marks);
  ASSERT_FALSE(newest.m_cut);
  const hkVector4& contact = car->GetRaycastVehicle()->getWheelInfo(2).m_contactPoint;
  EXPECT_NEAR(0.5f * (newest.m_a[0] + newest.m_b[0]), contact(0), 1e-3f);
  EXPECT_NEAR(0.5f * (newest.m_a[1] + newest.m_b[1]), contact(1), 1e-3f);
  EXPECT_NEAR(newest.m_a[2], CWheeledVehicle::kMarkLift, 0.02f);
  EXPECT_NEAR(std::fabs(newest.m_b[0] - newest.m_a[0]), 0.5f, 0.05f);
}

// The least speed alone ends the marks: with every wheel on the ground, a car slower than 0.001
// cuts them and one a little faster carries the newest cross-section on.
TEST_F(WheeledVehicles, TyreMarksEndBelowTheLeastSpeedWithTheWheelsOnTheGround) {
  CWheeledVehicle* car = PlaceCar();
  Run(*car, 60);
  ASSERT_TRUE(car->GetRaycastVehicle()->getWheelInfo(2).m_isInContact);
  CStripSetPrivate& marks = Marks(*car, 2);
  struct Case {
    float speed;
    bool cut;
  };
  for (const Case& c : {Case{0.0005f, true}, Case{0.002f, false}, Case{0.0009f, true}}) {
    Uncut(marks);
    car->GetChassisBody()->setLinearVelocity(hkVector4(0.0f, c.speed, 0.0f));
    const int before = marks.GetNumStrips();
    car->UpdateTracks(1.0f);
    EXPECT_EQ(Newest(marks).m_cut != 0, c.cut) << c.speed;
    EXPECT_EQ(marks.GetNumStrips() - before, c.cut ? 1 : 0) << c.speed << ": a stretch adds nothing";
    if (!c.cut) {
      EXPECT_NEAR(Newest(marks).m_a[2], CWheeledVehicle::kMarkLift, 0.02f) << "stretched to the wheel";
    }
  }
}

// Ground whose normal leans more than 1.48353 from the vertical takes no marks. The car is set
// on a slab tilted about y, both turned as one from where the car stood on the level floor, so
// the wheels touch the slab as they touched the floor.
TEST_F(WheeledVehicles, TyreMarksAreCutOnGroundSteeperThanTheSlopeLimit) {
  CWheeledVehicle* car = PlaceCar();
  Run(*car, 60);
  hkRigidBody* body = car->GetChassisBody();
  const hkVector4 settled = body->getPosition();
  CStripSetPrivate& marks = Marks(*car, 2);
  struct Case {
    float tilt;
    bool cut;
  };
  float pivotX = 0.0f;
  for (const Case& c : {Case{1.40f, false}, Case{1.50f, true}}) {
    const float cs = std::cos(c.tilt), sn = std::sin(c.tilt);
    const hkQuaternion turn(0.0f, std::sin(0.5f * c.tilt), 0.0f, std::cos(0.5f * c.tilt));
    // Turned about y through a pivot well above the floor.
    auto turned = [&](float x, float y, float z) {
      return hkVector4(pivotX + x * cs + z * sn, y, 100.0f - x * sn + z * cs);
    };
    m_world.AddFixedBox(hkVector4(20.0f, 20.0f, 0.5f), turned(0.0f, 0.0f, -0.5f), CLSN_ID_ALL, nullptr, turn);
    body->setTransform(hkTransform(turn, turned(settled(0), settled(1), settled(2))));
    body->setLinearVelocity(hkVector4(0.0f, 0.0f, 0.0f));
    // The first frame on the slab cuts for the jump from the floor; the second is the slope's.
    for (int frame = 0; frame < 2; ++frame) {
      Uncut(marks);
      m_world.World()->stepDeltaTime(CVehicle::kSecondsPerTick);
      const hkVehicleWheelInfo& wheel = car->GetRaycastVehicle()->getWheelInfo(2);
      ASSERT_TRUE(wheel.m_isInContact) << c.tilt;
      EXPECT_NEAR(wheel.m_contactNormal(2), cs, 0.01f) << c.tilt;
      car->UpdateTracks(1.0f);
      if (frame == 1) {
        EXPECT_EQ(Newest(marks).m_cut != 0, c.cut) << c.tilt;
      }
    }
    pivotX += 100.0f;
  }
}

class WheeledDust : public WheeledVehicles {
 protected:
  void SetUp() override {
    MeshActor::Manager::InitClass();
    WheeledVehicles::SetUp();
  }
  void TearDown() override {
    WheeledVehicles::TearDown();
    MeshActor::Manager::Shutdown();
  }
};

// Whether one of the pool's mesh actors stands at the point.
bool WheeledDustAt(const hkVector4& p) {
  for (auto it = MeshActor::Manager::GetPool()->Begin(); !it.IsDone(); ++it) {
    auto* actor = it->serial ? dynamic_cast<MeshActor::Instance*>(it->object) : nullptr;
    if (!actor) continue;
    const CMatrix& m = actor->GetTMLocalToWorld();
    if (m.m[3][0] == p(0) && m.m[3][1] == p(1) && m.m[3][2] == p(2)) return true;
  }
  return false;
}

// Dust rises at a wheel's contact once the wheel has been on the ground a quarter second, but
// only while the car goes at 1.0 or faster.
TEST_F(WheeledDust, DustRisesOnlyAtOneOrFaster) {
  CWheeledVehicle* car = PlaceCar();
  Run(*car, 60);
  const hkVehicleWheelInfo& wheel = car->GetRaycastVehicle()->getWheelInfo(0);
  ASSERT_TRUE(wheel.m_isInContact);
  const float quarter = CScreen::m_sTickPerSecond / 4.0f;
  car->GetChassisBody()->setLinearVelocity(hkVector4(0.0f, 0.99f, 0.0f));
  car->UpdateParticles(2.0f * quarter);
  EXPECT_FALSE(WheeledDustAt(wheel.m_contactPoint));
  car->GetChassisBody()->setLinearVelocity(hkVector4(0.0f, 1.0f, 0.0f));
  car->UpdateParticles(quarter);
  EXPECT_TRUE(WheeledDustAt(wheel.m_contactPoint));
}

// A car whose look is skinned, with a joint for the front left wheel only.
class WheeledJoints : public WheeledVehicles {
 protected:
  static constexpr float kJointZ = -1.2f;
  void SetUp() override {
    WheeledVehicles::SetUp();
    LevelStream s;
    SkinnedLook(s, "jointedcar", {{"JO_WHEEL_FL", CVector3(-kCarWheelX, kCarWheelY, kJointZ)}});
    Load(s.Build());
    tools::VehicleTypeDesc type;
    type.name = "JointedCarType";
    type.sob = "jointedcar";
    type.behaviour = "Car";
    type.collisionBoxSize = {1, 2, 0.5f};
    Load(tools::WriteResourceStream({tools::VehicleTypeResource(type)}));
  }
  CWheeledVehicle* PlaceJointedCar() {
    s_wheeledBehaviours[0].wheels[0].jointCrc = sobtest::Crc("JO_WHEEL_FL");
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(Placed("car", "WheeledVehicle", "JointedCarType", 0.0f, 2.5f));
    PlaceLevelObjects(w);
    return dynamic_cast<CWheeledVehicle*>(VehicleOf(0));
  }
};

// The wheel with a joint hangs from it (half the suspension above its still place) and its
// joint follows the physics wheel; the wheels whose joints are missing keep the tuning's
// hardpoints.
TEST_F(WheeledJoints, AWheelHangsFromItsJointAndAMissingJointKeepsTheHardpoint) {
  CWheeledVehicle* car = PlaceJointedCar();
  ASSERT_NE(car, nullptr);
  ASSERT_NE(car->GetRaycastVehicle(), nullptr);
  const hkVehicleWheelInfo& jointed = car->GetRaycastVehicle()->getWheelInfo(0);
  EXPECT_FLOAT_EQ(jointed.m_hardPointCs(0), -kCarWheelX);
  EXPECT_FLOAT_EQ(jointed.m_hardPointCs(1), kCarWheelY);
  EXPECT_FLOAT_EQ(jointed.m_hardPointCs(2), kJointZ + 0.5f * 0.4f);
  const hkVehicleWheelInfo& missing = car->GetRaycastVehicle()->getWheelInfo(1);
  EXPECT_FLOAT_EQ(missing.m_hardPointCs(0), kCarWheelX);
  EXPECT_FLOAT_EQ(missing.m_hardPointCs(2), kCarHardpointZ);

  Run(*car, 30);
  car->SetPose();
  Dornal::Character::Skeleton* skeleton = car->GetSkeleton();
  const int joint = skeleton->FindJoint("JO_WHEEL_FL");
  ASSERT_GE(joint, 0);
  const CMatrix* posed = skeleton->GetMatrix(joint);
  ASSERT_NE(posed, nullptr);
  const float travel = jointed.m_currentSuspensionLength;
  EXPECT_NEAR(posed->m[3][0], -kCarWheelX, 1e-4f);
  EXPECT_NEAR(posed->m[3][2], jointed.m_hardPointCs(2) - travel, 1e-4f);
  EXPECT_GT(travel, 0.0f);
}

// Setting the behaviour again keeps the first raycast vehicle and marks.
TEST_F(WheeledVehicles, SettingTheBehaviourAgainBuildsNothingMore) {
  CWheeledVehicle* car = PlaceCar();
  const hkRaycastVehicle* vehicle = car->GetRaycastVehicle();
  const int strips = CStripManager::GetSingleton().GetNumInUse();
  ASSERT_EQ(strips, 4) << "one set of marks a wheel";
  car->InitVehicleBehaviour(s_wheeledBehaviours[0]);
  EXPECT_EQ(car->GetRaycastVehicle(), vehicle);
  EXPECT_EQ(CStripManager::GetSingleton().GetNumInUse(), strips);
}

class WheeledWrecks : public WheeledVehicles {
 protected:
  void TearDown() override {
    m_player.SetCamera(nullptr);
    WheeledVehicles::TearDown();
  }
  // Killed, with the first avatar's camera at the origin looking along +y or -y.
  CWheeledVehicle* KilledCar(float hideDelay) {
    CWheeledVehicle* car = PlaceCar([hideDelay](SWheeledVehicleBehaviour& b) { b.wreckHideDelay = hideDelay; });
    m_player.SetCamera(&m_camera);
    CScene::AddAvatar(&m_player);
    LookAlong(1.0f);
    car->TakeDamage(0, 500.0f, false);
    EXPECT_TRUE(car->IsDead());
    return car;
  }
  void LookAlong(float y) {
    m_camera.SetBasis(CVector3(y, 0.0f, 0.0f), CVector3(0.0f, y, 0.0f), CVector3(0.0f, 0.0f, 1.0f));
    m_camera.SetPosition(CVector3(0.0f, -20.0f, 2.0f));
  }
  static void Frames(CWheeledVehicle& car, int frames) {
    for (int i = 0; i < frames; ++i) car.BeginUpdate(1.0f);
  }

  CCamera m_camera;
  tools::TestPlayer m_player;
};

TEST_F(WheeledWrecks, AWreckHidesOnceTheDelayHasPassedAndTheCameraLooksAway) {
  CWheeledVehicle* car = KilledCar(10.0f);
  Frames(*car, 660);  // 11 s, seen all along
  EXPECT_FALSE(car->IsHidden());
  LookAlong(-1.0f);
  car->BeginUpdate(1.0f);
  EXPECT_TRUE(car->IsHidden());
  EXPECT_FALSE(car->IsDead());
}

TEST_F(WheeledWrecks, AWreckLookedAwayFromHidesOnlyAfterTheDelay) {
  CWheeledVehicle* car = KilledCar(10.0f);
  LookAlong(-1.0f);
  Frames(*car, 599);  // 9.993 s
  EXPECT_FALSE(car->IsHidden());
  Frames(*car, 2);
  EXPECT_TRUE(car->IsHidden());
}

TEST_F(WheeledWrecks, AWreckWithoutADelayNeverHides) {
  CWheeledVehicle* car = KilledCar(-1.0f);
  LookAlong(-1.0f);
  Frames(*car, 60 * 30);
  EXPECT_FALSE(car->IsHidden());
  EXPECT_TRUE(car->IsDead());
}

}  // namespace
