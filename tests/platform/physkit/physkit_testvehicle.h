// A four-wheel raycast vehicle for the physics kit tests and the benchmark (no test framework
// here): its component values as one table, the action that steps it with the world, and a
// wide flat mesh floor to drive on.
#pragma once

#include "physkit_testworld.h"
#include "platform/physkit/hkraycastvehicle.h"

namespace physkit_test {

// Chassis box half extents; the wheels hang 0.2 below its centre at the four corners.
constexpr float kChassisHalfX = 1.0f;
// Half the length along y, the driving axis: the axles at y = 1.5 and -1.5 lie inside it, as the
// wheels at x = 0.9 and -0.9 lie inside kChassisHalfX.
constexpr float kChassisHalfY = 2.0f;
constexpr float kChassisHalfZ = 0.4f;

// One row for each wheel. The row's place in kTestWheels becomes the wheel's index in the
// per-wheel arrays that testVehicleCinfo fills.
struct TestWheelValues {
  float m_x, m_y;
  int m_axle;
  bool m_steers;
  // The shares over the four rows add up to 1: 0 + 0 + 0.5 + 0.5.
  float m_torqueRatio;
  bool m_handbrake;
};

// Front wheels steer, rear wheels drive and hold the handbrake.
constexpr TestWheelValues kTestWheels[4] = {
    {-0.9f, 1.5f, 0, true, 0.0f, false},
    {0.9f, 1.5f, 0, true, 0.0f, false},
    {-0.9f, -1.5f, 1, false, 0.5f, true},
    {0.9f, -1.5f, 1, false, 0.5f, true},
};

struct TestVehicleValues {
  float m_radius = 0.4f;
  float m_width = 0.25f;
  float m_friction = 1.5f;
  float m_viscosityFriction = 0.1f;
  float m_maxFriction = 2.0f;
  float m_wheelMass = 20.0f;
  // Relative to the chassis centre, so it lies inside the box, whose underside is at -0.4.
  float m_hardpointZ = -0.2f;
  float m_suspensionLength = 0.4f;
  float m_strength = 30.0f;
  float m_dampingCompression = 4.0f;
  float m_dampingRelaxation = 3.0f;
  float m_chassisMass = 1000.0f;
  float m_maxSteeringAngle = 0.5f;
  float m_maxSpeedFullSteeringAngle = 15.0f;
  float m_minRPM = 1000.0f, m_optRPM = 4000.0f, m_maxRPM = 6000.0f;
  float m_torque = 200.0f;
  float m_torqueFactorAtMinRPM = 0.8f, m_torqueFactorAtMaxRPM = 0.8f;
  float m_resistanceAtMin = 0.05f, m_resistanceAtOpt = 0.1f, m_resistanceAtMax = 0.3f;
  // The gap between the shift points keeps a change of gear from undoing itself. At a steady road
  // speed, shifting up at 4500 from ratio 3 to 2 drops the engine to 3000, from 2 to 1.5 to 3375,
  // and from 1.5 to 1 to 3000, all above the downshift point of 2000. Keep that margin when
  // changing the gears or either point.
  float m_downshiftRPM = 2000.0f, m_upshiftRPM = 4500.0f;
  float m_primaryRatio = 4.0f;
  float m_clutchDelay = 0.2f;
  float m_reverseRatio = 3.0f;
  float m_gears[4] = {3.0f, 2.0f, 1.5f, 1.0f};
  float m_maxBrakingTorque = 3000.0f;
  float m_minPedalToBlock = 0.9f;
  float m_timeToBlock = 1.0f;
  float m_airDensity = 1.3f, m_frontalArea = 3.0f, m_drag = 1.0f, m_lift = 0.0f;
  float m_frictionEqualizer = 0.5f;
  float m_torqueRollFactor = 0.5f, m_torquePitchFactor = 0.5f, m_torqueYawFactor = 0.8f;
  float m_extraTorqueFactor = 0.0f;
  float m_positionalFrictionSpeed = 0.5f;
  float m_unitInertiaYaw = 1.2f, m_unitInertiaRoll = 0.6f, m_unitInertiaPitch = 1.0f;
  float m_normalSpinDamping = 0.0f, m_collisionSpinDamping = 2.0f, m_collisionThreshold = 1.0f;
};

// Copies the value table into a construction info and returns it by value. The world, chassis and
// input are stored as plain pointers and no reference is taken here, so the caller must keep them
// alive until the vehicle has been created.
inline hkRaycastVehicleCinfo testVehicleCinfo(hkWorld* world, hkRigidBody* chassis, hkDefaultAnalogDriverInput* input,
                                              const TestVehicleValues& v = TestVehicleValues()) {
  hkRaycastVehicleCinfo c;
  c.m_world = world;
  c.m_chassis = chassis;
  c.m_driverInput = input;
  c.m_numWheels = 4;
  c.m_chassisParams.m_chassisMass = v.m_chassisMass;
  // Three components carry a wheel count of their own beside the vehicle's; all must equal the
  // number of rows in kTestWheels.
  c.m_steering.m_numWheels = c.m_transmission.m_numWheels = c.m_brake.m_numWheels = 4;
  c.m_steering.m_maxSteeringAngle = v.m_maxSteeringAngle;
  c.m_steering.m_maxSpeedFullSteeringAngle = v.m_maxSpeedFullSteeringAngle;
  // A reference into c, like t and a below, so the writes land in the struct that is returned.
  hkDefaultEngine& e = c.m_engine;
  e.m_minRPM = v.m_minRPM;
  e.m_optRPM = v.m_optRPM;
  e.m_maxRPM = v.m_maxRPM;
  e.m_maxTorque = v.m_torque;
  e.m_torqueFactorAtMinRPM = v.m_torqueFactorAtMinRPM;
  e.m_torqueFactorAtMaxRPM = v.m_torqueFactorAtMaxRPM;
  e.m_resistanceFactorAtMinRPM = v.m_resistanceAtMin;
  e.m_resistanceFactorAtOptRPM = v.m_resistanceAtOpt;
  e.m_resistanceFactorAtMaxRPM = v.m_resistanceAtMax;
  hkDefaultTransmission& t = c.m_transmission;
  t.m_downshiftRPM = v.m_downshiftRPM;
  t.m_upshiftRPM = v.m_upshiftRPM;
  t.m_primaryTransmissionRatio = v.m_primaryRatio;
  t.m_clutchDelayTime = v.m_clutchDelay;
  t.m_reverseGearRatio = v.m_reverseRatio;
  for (float g : v.m_gears) t.m_gearsRatio.pushBack(g);
  c.m_brake.m_wheelsMinTimeToBlock = v.m_timeToBlock;
  // Each pass appends exactly one entry to every per-wheel array, which keeps them parallel: index
  // 2 is the left rear wheel in all of them. A new per-wheel array has to be filled in this loop
  // too.
  for (const TestWheelValues& w : kTestWheels) {
    // The reference points into the array's storage, so it is used only within this pass, before
    // the next expandOne can move the elements.
    hkDefaultWheels::WheelParams& p = c.m_wheels.m_wheelParams.expandOne();
    p.m_axle = w.m_axle;
    p.m_radius = v.m_radius;
    p.m_width = v.m_width;
    p.m_friction = v.m_friction;
    p.m_viscosityFriction = v.m_viscosityFriction;
    p.m_maxFriction = v.m_maxFriction;
    p.m_mass = v.m_wheelMass;
    c.m_steering.m_doesWheelSteer.pushBack(w.m_steers ? 1 : 0);
    t.m_wheelsTorqueRatio.pushBack(w.m_torqueRatio);
    c.m_brake.m_wheelBrakingProperties.pushBack({v.m_maxBrakingTorque, v.m_minPedalToBlock, w.m_handbrake});
    c.m_suspension.m_hardPoints.pushBack(hkVector4(w.m_x, w.m_y, v.m_hardpointZ));
    c.m_suspension.m_directions.pushBack(hkVector4(0, 0, -1));
    c.m_suspension.m_length.pushBack(v.m_suspensionLength);
    c.m_suspension.m_wheelSpringParams.pushBack({v.m_strength, v.m_dampingCompression, v.m_dampingRelaxation});
  }
  hkDefaultAerodynamics& a = c.m_aerodynamics;
  a.m_airDensity = v.m_airDensity;
  a.m_frontalArea = v.m_frontalArea;
  a.m_dragCoefficient = v.m_drag;
  a.m_liftCoefficient = v.m_lift;
  c.m_externalControllers.pushBack({v.m_normalSpinDamping, v.m_collisionSpinDamping, v.m_collisionThreshold});
  c.m_frictionEqualizer = v.m_frictionEqualizer;
  c.m_torqueRollFactor = v.m_torqueRollFactor;
  c.m_torquePitchFactor = v.m_torquePitchFactor;
  c.m_torqueYawFactor = v.m_torqueYawFactor;
  c.m_extraTorqueFactor = v.m_extraTorqueFactor;
  c.m_maxVelocityForPositionalFriction = v.m_positionalFrictionSpeed;
  c.m_chassisUnitInertiaYaw = v.m_unitInertiaYaw;
  c.m_chassisUnitInertiaRoll = v.m_unitInertiaRoll;
  c.m_chassisUnitInertiaPitch = v.m_unitInertiaPitch;
  return c;
}

// Steps its vehicle on every world step, as the game's vehicle action does; holds a reference
// to the vehicle.
class TestVehicleAction : public hkUnaryAction {
 public:
  // The reference taken here lets the vehicle outlive the TestVehicle that made it, for as long as
  // the world still holds the action.
  TestVehicleAction(hkRigidBody* chassis, hkRaycastVehicle* vehicle) : hkUnaryAction(chassis), m_vehicle(vehicle) {
    m_vehicle->addReference();
  }
  void applyAction(const hkStepInfo& stepInfo) override { m_vehicle->applyVehicle(stepInfo); }

 protected:
  // Protected, so the action can only live on the heap and end through removeReference, which also
  // gives back the vehicle's reference.
  ~TestVehicleAction() override { m_vehicle->removeReference(); }

 private:
  hkRaycastVehicle* m_vehicle;
};

// A chassis box at `position` (its frame 0.2 above the hardpoints), its vehicle and the action
// that steps it, all in the world. m_vehicle is null when the vehicle was refused.
struct TestVehicle {
  hkRigidBody* m_chassis = nullptr;
  hkDefaultAnalogDriverInput* m_input = nullptr;
  hkRaycastVehicle* m_vehicle = nullptr;

  // The edit callback runs after the table values are filled in and before the vehicle is created,
  // so a test can change a single field, even to one that create refuses, without a table of its
  // own.
  TestVehicle(hkWorld* world, const hkVector4& position, const TestVehicleValues& values = TestVehicleValues(),
              void (*edit)(hkRaycastVehicleCinfo&) = nullptr) {
    auto* box = new hkBoxShape(hkVector4(kChassisHalfX, kChassisHalfY, kChassisHalfZ), 0.05f);
    hkRigidBodyCinfo info;
    info.m_shape = box;
    info.m_position = position;
    // The body's mass is 500 whatever the table says; m_chassisMass goes only into the vehicle's
    // chassis parameters.
    hkInertiaTensorComputer::setShapeVolumeMassProperties(box, 500.0f, info);
    // Keeps a chassis at rest from being put to sleep, so it is still simulated when a test
    // applies input later.
    info.m_rigidBodyDeactivatorType = HK_DEACTIVATOR_NEVER;
    m_chassis = new hkRigidBody(info);
    box->removeReference();
    world->addEntity(m_chassis);
    m_input = new hkDefaultAnalogDriverInput;
    hkRaycastVehicleCinfo cinfo = testVehicleCinfo(world, m_chassis, m_input, values);
    if (edit) edit(cinfo);
    m_vehicle = hkRaycastVehicle::create(cinfo);
    // After a refusal the chassis stays in the world as an ordinary body with no action, and
    // m_input is still released by the destructor.
    if (!m_vehicle) return;
    auto* action = new TestVehicleAction(m_chassis, m_vehicle);
    world->addAction(action);
    // The world keeps the action from here on, and the action keeps the vehicle.
    action->removeReference();
  }
  // Gives back only this struct's own references and takes nothing out of the world: the chassis
  // and action stay there until the world lets go of them. m_vehicle is null after a refusal,
  // hence the check.
  ~TestVehicle() {
    if (m_vehicle) m_vehicle->removeReference();
    m_input->removeReference();
    m_chassis->removeReference();
  }
  // A copy would release the same three references a second time.
  TestVehicle(const TestVehicle&) = delete;
  TestVehicle& operator=(const TestVehicle&) = delete;
};

// A flat welded mesh floor at z = 0, `half` metres each way, added fixed with filter word
// `filterInfo`; the world holds the only reference.
inline hkRigidBody* addFlatFloor(hkWorld* world, float half, hkUint32 filterInfo = 0) {
  // Always 8 by 8 cells, so 128 triangles whatever the size; a cell is half / 4 wide, for example
  // 10 m when half is 40.
  GridMesh grid(8, half, 0.0f);
  hkShape* shape = makeWorldShape(grid);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_motionType = HK_MOTION_FIXED;
  info.m_collisionFilterInfo = filterInfo;
  auto* floor = new hkRigidBody(info);
  shape->removeReference();
  world->addEntity(floor);
  // Leaves the world as sole holder, so the returned pointer is borrowed and must not be released
  // by the caller.
  floor->removeReference();
  return floor;
}

}  // namespace physkit_test
