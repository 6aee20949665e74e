/*
 * Copies a wheeled vehicle's tuning into the physics kit's construction records and creates the
 * driver input, raycast vehicle and framework from it. The driver input has to exist before
 * buildVehicle, which stores it in the construction record, and the framework is made from the
 * finished vehicle. The setupCinfo overload for the whole vehicle runs the component overloads,
 * and those with per-wheel data use one clamped count so that their arrays agree in length.
 * VehicleAction then applies the vehicle during world steps, taking turns through a static
 * counter.
 */
#include "object/vehiclesetup_local.h"

#include <algorithm>

#include "corelib/sysprint.h"

namespace VehicleSetup {

namespace {

// The same for each vehicle: this engine value is not read from the tuning.
constexpr hkReal kClutchSlipRPM = 2000.0f;

// Bounds the tuning's count to the wheels array, so a negative count gives no wheels and one above
// kMaxWheels stops at the array's end. Loops and m_numWheels fields must both use this, not
// b.numWheels, or the kit would be told of wheels without entries.
int WheelCount(const SWheeledVehicleBehaviour& b) {
  return std::clamp(int(b.numWheels), 0, SWheeledVehicleBehaviour::kMaxWheels);
}

// Drops the fourth component of the tuning's vector and puts 0 there; hard points pass through
// here as well as directions.
hkVector4 Direction(const CVector4& v) { return hkVector4(v.m_x, v.m_y, v.m_z, 0.0f); }

}  // namespace

// Entries are appended, so the record must arrive with an empty wheel array; filling the same one
// twice would double its wheels.
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultWheels& wheels) {
  for (int i = 0; i < WheelCount(b); ++i) {
    const SWheeledVehicleWheel& w = b.wheels[i];
    hkDefaultWheels::WheelParams p;
    p.m_axle = w.axle;
    p.m_radius = w.radius;
    p.m_width = w.width;
    p.m_friction = w.friction;
    p.m_viscosityFriction = w.viscosityFriction;
    p.m_maxFriction = w.maxFriction;
    p.m_forceFeedbackMultiplier = w.forceFeedbackMultiplier;
    p.m_mass = w.wheelMass;
    wheels.m_wheelParams.pushBack(p);
  }
  wheels.m_wheelsCollisionFilterInfo = HK_VEHICLE_WHEEL_FILTER_INFO;
}

void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultChassis& chassis) {
  chassis.m_coordinateSystem = 0;
  chassis.m_chassisMass = b.mass;
}

void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultSteering& steering) {
  steering.m_numWheels = WheelCount(b);
  steering.m_maxSteeringAngle = b.maxSteeringAngle;
  steering.m_maxSpeedFullSteeringAngle = b.maxSpeedFullSteeringAngle;
  // One entry is pushed for each wheel, steering or not, because the position in the array is what
  // ties the flag to its wheel. Any nonzero flag becomes 1.
  for (int i = 0; i < WheelCount(b); ++i) steering.m_doesWheelSteer.pushBack(hkUint8(b.wheels[i].doesSteer != 0));
}

void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultEngine& engine) {
  engine.m_minRPM = b.minRPM;
  engine.m_optRPM = b.optRPM;
  engine.m_maxRPM = b.maxRPM;
  engine.m_maxTorque = b.torque;
  engine.m_torqueFactorAtMinRPM = b.torqueFactorAtMinRPM;
  engine.m_torqueFactorAtMaxRPM = b.torqueFactorAtMaxRPM;
  engine.m_resistanceFactorAtMinRPM = b.resistanceFactorAtMinRPM;
  engine.m_resistanceFactorAtOptRPM = b.resistanceFactorAtOptRPM;
  engine.m_resistanceFactorAtMaxRPM = b.resistanceFactorAtMaxRPM;
  engine.m_clutchSlipRPM = kClutchSlipRPM;
}

void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultTransmission& transmission) {
  transmission.m_numWheels = WheelCount(b);
  transmission.m_downshiftRPM = b.downshiftRPM;
  transmission.m_upshiftRPM = b.upshiftRPM;
  transmission.m_primaryTransmissionRatio = b.primaryTransmissionRatio;
  transmission.m_clutchDelayTime = b.clutchDelayTime;
  transmission.m_reverseGearRatio = b.reverseGearRatio;
  // Gears have their own bound, separate from the wheels: a count of -1 pushes no ratios, and one
  // above kMaxGears pushes kMaxGears of them.
  const int gears = std::clamp(int(b.numGears), 0, SWheeledVehicleBehaviour::kMaxGears);
  for (int i = 0; i < gears; ++i) transmission.m_gearsRatio.pushBack(b.gearRatios[i]);
  for (int i = 0; i < WheelCount(b); ++i) transmission.m_wheelsTorqueRatio.pushBack(b.wheels[i].torqueRatio);
}

void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultBrake& brake) {
  brake.m_numWheels = WheelCount(b);
  for (int i = 0; i < WheelCount(b); ++i) {
    hkDefaultBrake::WheelBrakingProperties p;
    p.m_maxBrakingTorque = b.wheels[i].maxBrakingTorque;
    p.m_minPedalInputToBlock = b.wheels[i].minPedalInputToBlock;
    p.m_isConnectedToHandbrake = b.wheels[i].isConnectedToHandbrake != 0;
    brake.m_wheelBrakingProperties.pushBack(p);
  }
  // Unlike the properties above, this time is a single value for all the wheels.
  brake.m_wheelsMinTimeToBlock = b.wheelsMinTimeToBlock;
}

// Four parallel arrays are filled in one pass, so index i means the same wheel in each. The hard
// points are taken as they stand in the record, so any move to the mesh's joints must be done
// before this runs.
void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultSuspension& suspension) {
  for (int i = 0; i < WheelCount(b); ++i) {
    const SWheeledVehicleWheel& w = b.wheels[i];
    suspension.m_hardPoints.pushBack(Direction(w.hardpoint));
    suspension.m_directions.pushBack(Direction(w.direction));
    suspension.m_length.pushBack(w.suspensionLength);
    hkDefaultSuspension::WheelSpringSuspensionParameters p;
    p.m_strength = w.suspensionStrength;
    p.m_dampingCompression = w.dampingCompression;
    p.m_dampingRelaxation = w.dampingRelaxation;
    suspension.m_wheelSpringParams.pushBack(p);
  }
}

void setupCinfo(const SWheeledVehicleBehaviour& b, hkDefaultAerodynamics& aerodynamics) {
  aerodynamics.m_airDensity = b.airDensity;
  aerodynamics.m_frontalArea = b.frontalArea;
  aerodynamics.m_dragCoefficient = b.dragCoefficient;
  aerodynamics.m_liftCoefficient = b.liftCoefficient;
  aerodynamics.m_extraGravity = Direction(b.extraGravity);
}

void setupCinfo(const SWheeledVehicleBehaviour& b, hkAngularVelocityDamper& damper) {
  damper.m_normalSpinDamping = b.normalSpinDamping;
  damper.m_collisionSpinDamping = b.collisionSpinDamping;
  damper.m_collisionThreshold = b.collisionThreshold;
}

// Fills everything that comes from the tuning. The world, chassis body and driver input are not
// touched here; buildVehicle sets those itself before calling this.
void setupCinfo(const SWheeledVehicleBehaviour& b, hkRaycastVehicleCinfo& vehicle) {
  vehicle.m_numWheels = WheelCount(b);
  setupCinfo(b, vehicle.m_wheels);
  setupCinfo(b, vehicle.m_chassisParams);
  setupCinfo(b, vehicle.m_steering);
  setupCinfo(b, vehicle.m_engine);
  setupCinfo(b, vehicle.m_transmission);
  setupCinfo(b, vehicle.m_brake);
  setupCinfo(b, vehicle.m_suspension);
  setupCinfo(b, vehicle.m_aerodynamics);
  // The damper has no member of its own in the vehicle record; it is filled first and then added
  // to the list of external controllers.
  hkAngularVelocityDamper damper;
  setupCinfo(b, damper);
  vehicle.m_externalControllers.pushBack(damper);
  vehicle.m_frictionEqualizer = b.frictionEqualizer;
  vehicle.m_torqueRollFactor = b.torqueRollFactor;
  vehicle.m_torquePitchFactor = b.torquePitchFactor;
  vehicle.m_torqueYawFactor = b.torqueYawFactor;
  vehicle.m_extraTorqueFactor = b.extraTorqueFactor;
  vehicle.m_maxVelocityForPositionalFriction = b.maxVelocityForPositionalFriction;
  vehicle.m_chassisUnitInertiaYaw = b.chassisUnitInertiaYaw;
  vehicle.m_chassisUnitInertiaRoll = b.chassisUnitInertiaRoll;
  vehicle.m_chassisUnitInertiaPitch = b.chassisUnitInertiaPitch;
}

hkDefaultAnalogDriverInput* buildVehicleInput(const SWheeledVehicleBehaviour& b, float /*unused1*/, float /*unused2*/) {
  auto* input = new hkDefaultAnalogDriverInput;
  input->m_slopeChangePointX = b.slopeChangePointX;
  input->m_initialSlope = b.initialSlope;
  input->m_deadZone = b.deadZone;
  input->m_autoReverse = b.autoReverse != 0;
  return input;
}

// The tuning passed in should already have its final hard points. On a null result the driver
// input still belongs to the caller and has to be released there.
hkRaycastVehicle* buildVehicle(hkWorld* world, hkDefaultAnalogDriverInput* driverInput, hkRigidBody* chassis,
                               const SWheeledVehicleBehaviour& b) {
  hkRaycastVehicleCinfo info;
  info.m_world = world;
  info.m_chassis = chassis;
  info.m_driverInput = driverInput;
  setupCinfo(b, info);
  hkRaycastVehicle* vehicle = hkRaycastVehicle::create(info);
  if (!vehicle) SysPrintMsg("VehicleSetup: tuning %08x makes no vehicle\n", b.nameCrc);
  return vehicle;
}

hkVehicleFramework* buildVehicleFramework(hkRaycastVehicle* vehicle, const SWheeledVehicleBehaviour& b) {
  return new hkVehicleFramework(vehicle, b.numSkidPoints, b.minSkidmarkEnergy, b.maxSkidmarkEnergy);
}

}  // namespace VehicleSetup

// Shared by all actions, whatever their `turns`, so each call to any of them moves the counter for
// the rest.
int32_t VehicleAction::m_currentTurn = 0;

// `turns` is raised to at least 1 because applyAction divides by it. `turn` is not adjusted:
// outside 0 to turns-1 it would never match the counter, and the vehicle would never be applied.
VehicleAction::VehicleAction(hkRigidBody* chassis, hkRaycastVehicle* vehicle, int32_t turn, int32_t turns)
    : hkUnaryAction(chassis), m_turn(turn), m_turns(std::max(turns, 1)), m_vehicle(vehicle) {
  if (m_vehicle) m_vehicle->addReference();
}

// Gives back the constructor's reference, so the vehicle stays alive at least as long as its
// action.
VehicleAction::~VehicleAction() {
  if (m_vehicle) m_vehicle->removeReference();
}

void VehicleAction::applyAction(const hkStepInfo& stepInfo) {
  // The counter moves before the comparison. A lone action with turn 0 of 3, starting from 0, sees
  // 1, 2, 0 and applies its vehicle on the third call; with 1 turn the remainder is 0 each time,
  // so every call applies it.
  m_currentTurn = (m_currentTurn + 1) % m_turns;
  if (m_currentTurn == m_turn && m_vehicle) m_vehicle->applyVehicle(stepInfo);
}
