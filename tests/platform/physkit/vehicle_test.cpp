// The raycast vehicle on a flat mesh floor: driving, gears, steering, brakes, what its wheels
// report, and the construction values it refuses.
#include <cmath>
#include <limits>

#include "physkit_fixture.h"
#include "physkit_testvehicle.h"

namespace physkit_test {
namespace {

// Step counts in these tests are seconds times 60, so they hold only for this step length.
constexpr hkReal kStep = 1.0f / 60.0f;

class Vehicle : public PhysWorld {
 protected:
  // The base class has to run first, since the floor is added to the world it sets up.
  void SetUp() override {
    PhysWorld::SetUp();
    addFlatFloor(m_world, 1000.0f);
  }

  // The chassis' heading about world Z, radians, 0 facing +Y, positive to the left.
  static hkReal headingOf(const hkRigidBody* body) {
    hkRotation r;
    r.set(body->getRotation());
    const hkVector4& forward = r.getColumn(1);
    // Column 1 is the body's own y axis in world space. Facing -X, a quarter turn to the left,
    // gives atan2(1, 0), or +pi/2. The result jumps between pi and -pi when the body faces -Y.
    return std::atan2(-forward(0), forward(1));
  }

  // Settles a new vehicle on its wheels.
  void settle(TestVehicle& car) {
    ASSERT_NE(car.m_vehicle, nullptr);
    step(120, kStep);
  }
};

TEST_F(Vehicle, FullThrottleAcceleratesThroughTheGearsAndLevelsOff) {
  TestVehicle car(m_world, hkVector4(0, 0, 0.9f));
  settle(car);
  TestVehicleValues values;
  car.m_input->setAccelerator(1.0f);

  hkReal speedAt[3] = {};
  // Speeds are sampled after 5, 20 and 30 seconds, that is after steps 300, 1200 and 1800.
  const int marks[3] = {5 * 60, 20 * 60, 30 * 60};
  int mark = 0;
  int firstShiftStep = -1;
  hkReal rpmBeforeShift = 0.0f;
  hkReal rpmAfterShift = 0.0f;
  hkReal previousRpm = car.m_vehicle->getCurrentRpm();
  for (int i = 1; i <= marks[2]; ++i) {
    int gear = car.m_vehicle->getCurrentGear();
    step(1, kStep);
    // The gear is read before and after the step, so a change is caught in the very step that
    // makes it. Only the first upshift is recorded.
    if (firstShiftStep < 0 && car.m_vehicle->getCurrentGear() == gear + 1) {
      firstShiftStep = i;
      // The engine speed comes from the end of the step before, as the current one may already
      // belong to the new gear.
      rpmBeforeShift = previousRpm;
    }
    // Half a second is left for the engine speed to settle in the new gear.
    if (firstShiftStep > 0 && i == firstShiftStep + 30) rpmAfterShift = car.m_vehicle->getCurrentRpm();
    previousRpm = car.m_vehicle->getCurrentRpm();
    // The last mark is also the loop's last step, so mark reaches 3 only when marks is no longer
    // read.
    if (i == marks[mark]) speedAt[mark++] = car.m_vehicle->getForwardSpeed();
  }
  // The gear changes when the wheels drive the engine past the upshift speed, and the engine
  // falls back by the ratio of the two gears.
  ASSERT_GT(firstShiftStep, 0);
  EXPECT_GE(rpmBeforeShift, values.m_upshiftRPM * 0.97f);
  EXPECT_LE(rpmBeforeShift, values.m_upshiftRPM * 1.05f);
  // At an unchanged road speed the engine turns in proportion to the gear ratio: going from a
  // ratio of 2 to 1 would halve it.
  EXPECT_NEAR(rpmAfterShift, rpmBeforeShift * values.m_gears[1] / values.m_gears[0], 400.0f);
  EXPECT_EQ(car.m_vehicle->getCurrentGear(), 3);
  // Forward along +Y, faster and faster, then no faster.
  EXPECT_GT(speedAt[0], 10.0f);
  EXPECT_GT(speedAt[1], speedAt[0] + 5.0f);
  // Ten more seconds at full throttle change the speed by no more than 2 percent.
  EXPECT_NEAR(speedAt[2], speedAt[1], 0.02f * speedAt[1]);
  EXPECT_GT(car.m_chassis->getPosition()(1), 500.0f);
  EXPECT_NEAR(car.m_chassis->getPosition()(0), 0.0f, 5.0f);
}

TEST_F(Vehicle, SteeringTurnsEachWayAndTheSteeredWheelsFollow) {
  for (hkReal steer : {1.0f, -1.0f}) {
    SCOPED_TRACE(steer);
    // The test framework has already run SetUp once, so that world is taken down before each
    // direction gets a new one. The car lives inside the loop body and is destroyed before the
    // next TearDown, while its world still exists.
    TearDown();
    SetUp();
    TestVehicle car(m_world, hkVector4(0, 0, 0.9f));
    settle(car);
    car.m_input->setAccelerator(0.5f);
    step(120, kStep);
    hkReal before = headingOf(car.m_chassis);
    car.m_input->setSteering(steer);
    step(90, kStep);
    hkReal turned = headingOf(car.m_chassis) - before;
    // Multiplying by steer lets one check serve both directions: a turn of -0.6 with steer -1
    // counts as 0.6.
    EXPECT_GT(turned * steer, 0.5f);
    for (int i = 0; i < 4; ++i) {
      // The z part is the sine of half the steering angle, so 0.05 is about 0.1 rad. An unsteered
      // wheel keeps the identity, whose last part is 1.
      const hkQuaternion& q = car.m_vehicle->getWheelInfo(i).m_steeringOrientationCs;
      if (kTestWheels[i].m_steers) {
        EXPECT_GT(q(2) * steer, 0.05f) << "wheel " << i;
      } else {
        EXPECT_NEAR(q(3), 1.0f, 1e-5f) << "wheel " << i;
      }
    }
  }
}

TEST_F(Vehicle, BrakesBringItToRest) {
  TestVehicle car(m_world, hkVector4(0, 0, 0.9f));
  settle(car);
  car.m_input->setAccelerator(1.0f);
  step(240, kStep);
  // Without real speed here, coming to rest below would prove nothing about the brakes.
  ASSERT_GT(car.m_vehicle->getForwardSpeed(), 10.0f);
  car.m_input->setAccelerator(0.0f);
  car.m_input->setBrake(1.0f);
  step(600, kStep);
  EXPECT_LT(car.m_chassis->getLinearVelocity().length3(), 0.05f);
  // Held past the time to block, the pedal blocks the wheels.
  EXPECT_TRUE(car.m_vehicle->getWheelInfo(0).m_isBlocked);
}

TEST_F(Vehicle, WheelsReportContactSuspensionAndSpin) {
  TestVehicle car(m_world, hkVector4(0, 0, 0.9f));
  settle(car);
  TestVehicleValues values;
  for (int i = 0; i < 4; ++i) {
    const hkVehicleWheelInfo& w = car.m_vehicle->getWheelInfo(i);
    EXPECT_TRUE(w.m_isInContact) << i;
    EXPECT_GT(w.m_currentSuspensionLength, 0.0f) << i;
    // The chassis' weight shortens the suspension, so the length lies strictly between 0 and its
    // unloaded value.
    EXPECT_LT(w.m_currentSuspensionLength, values.m_suspensionLength) << i;
    EXPECT_NEAR(w.m_contactPoint(2), 0.0f, 1e-3f) << i;
    EXPECT_NEAR(w.m_contactNormal(2), 1.0f, 1e-3f) << i;
    EXPECT_NEAR(w.m_hardPointCs(0), kTestWheels[i].m_x, 1e-6f) << i;
    EXPECT_NEAR(w.m_suspensionDirectionCs(2), -1.0f, 1e-6f) << i;
    EXPECT_NEAR(w.m_spinAxisCs(0), 1.0f, 1e-6f) << i;
    // The wheel's centre rests on the floor: hardpoint height less the suspension length.
    EXPECT_NEAR(w.m_hardPointWs(2) - w.m_currentSuspensionLength, values.m_radius, 0.01f) << i;
  }

  car.m_input->setAccelerator(0.6f);
  step(60, kStep);
  // Angle and position are sampled at the same moment, so both differences cover the same 120
  // steps.
  hkReal spinBefore = car.m_vehicle->getWheelInfo(0).m_spinAngle;
  hkVector4 from = car.m_chassis->getPosition();
  step(120, kStep);
  hkVector4 travelled;
  travelled.setSub4(car.m_chassis->getPosition(), from);
  hkReal rolled = car.m_vehicle->getWheelInfo(0).m_spinAngle - spinBefore;
  ASSERT_GT(travelled.length3(), 5.0f);
  // A wheel rolling without slip turns by distance over radius, so 10 units on a radius of 0.5
  // make 20 rad. Straight-line distance will do because the car isn't steered, and the spin angle
  // must not wrap within these steps.
  EXPECT_NEAR(rolled, travelled.length3() / values.m_radius, 0.02f * rolled);
}

TEST_F(Vehicle, WheelsOffTheFloorReportNoContact) {
  TestVehicle car(m_world, hkVector4(0, 0, 5.0f));
  ASSERT_NE(car.m_vehicle, nullptr);
  // One step from this height can't bring the wheels to the floor, so the suspension hangs at its
  // full length.
  step(1, kStep);
  TestVehicleValues values;
  for (int i = 0; i < 4; ++i) {
    const hkVehicleWheelInfo& w = car.m_vehicle->getWheelInfo(i);
    EXPECT_FALSE(w.m_isInContact) << i;
    EXPECT_FLOAT_EQ(w.m_currentSuspensionLength, values.m_suspensionLength) << i;
  }
}

TEST_F(Vehicle, BadConstructionValuesLeaveTheWorldWithoutAVehicle) {
  // Being constexpr, these can be read by lambdas without a capture, which keeps the lambdas
  // convertible to the plain function pointer type Edit.
  constexpr hkReal nan = std::numeric_limits<hkReal>::quiet_NaN();
  constexpr hkReal inf = std::numeric_limits<hkReal>::infinity();
  using Edit = void (*)(hkRaycastVehicleCinfo&);
  // Each edit spoils one value of an otherwise good setup: a wheel count that disagrees with the
  // per-wheel arrays, a size or mass that is not positive, or a number that is not finite.
  const Edit edits[] = {
      [](hkRaycastVehicleCinfo& c) { c.m_numWheels = 5; },
      [](hkRaycastVehicleCinfo& c) { c.m_brake.m_wheelBrakingProperties.removeAtAndCopy(3); },
      [](hkRaycastVehicleCinfo& c) { c.m_wheels.m_wheelParams[2].m_radius = 0.0f; },
      [](hkRaycastVehicleCinfo& c) { c.m_wheels.m_wheelParams[1].m_radius = -0.4f; },
      [](hkRaycastVehicleCinfo& c) { c.m_suspension.m_length[0] = 0.0f; },
      [](hkRaycastVehicleCinfo& c) { c.m_suspension.m_length[3] = -1.0f; },
      [](hkRaycastVehicleCinfo& c) { c.m_chassisParams.m_chassisMass = 0.0f; },
      [](hkRaycastVehicleCinfo& c) { c.m_chassisParams.m_chassisMass = -1000.0f; },
      [](hkRaycastVehicleCinfo& c) { c.m_chassisParams.m_chassisMass = nan; },
      [](hkRaycastVehicleCinfo& c) { c.m_engine.m_maxTorque = nan; },
      [](hkRaycastVehicleCinfo& c) { c.m_transmission.m_gearsRatio[2] = inf; },
      [](hkRaycastVehicleCinfo& c) { c.m_suspension.m_hardPoints[1](2) = nan; },
      [](hkRaycastVehicleCinfo& c) { c.m_aerodynamics.m_extraGravity(0) = -inf; },
      [](hkRaycastVehicleCinfo& c) { c.m_wheels.m_wheelParams[0].m_friction = nan; },
      [](hkRaycastVehicleCinfo& c) { c.m_externalControllers[0].m_normalSpinDamping = inf; },
      [](hkRaycastVehicleCinfo& c) { c.m_torqueYawFactor = nan; },
  };
  for (size_t i = 0; i < std::size(edits); ++i) {
    SCOPED_TRACE(i);
    TestVehicle car(m_world, hkVector4(0, 0, 0.9f), TestVehicleValues(), edits[i]);
    EXPECT_EQ(car.m_vehicle, nullptr);
    EXPECT_EQ(m_world->getNumActions(), 0);
    // The chassis keeps the mass it was made with.
    EXPECT_FLOAT_EQ(car.m_chassis->getMass(), 500.0f);
    // All cases share one world and start at the same place, so each chassis has to go before the
    // next is made.
    m_world->removeEntity(car.m_chassis);
  }
  // A good car built in the same world shows that the refused ones left nothing in its way.
  TestVehicle good(m_world, hkVector4(0, 0, 0.9f));
  EXPECT_NE(good.m_vehicle, nullptr);
  EXPECT_EQ(m_world->getNumActions(), 1);
  EXPECT_FLOAT_EQ(good.m_chassis->getMass(), 1000.0f);
}

}  // namespace
}  // namespace physkit_test
