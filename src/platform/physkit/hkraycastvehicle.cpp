/*
 * Drives a car whose wheels are rays: Bullet's btRaycastVehicle holds the wheels, but its parts
 * are called here one by one instead of through its own update. Creation checks the construction
 * info, gives the chassis its mass, adds the wheels and fills the first wheel records. After that
 * each applied step goes from driver input to steering, engine, brakes, ray casts, suspension,
 * tyre friction, wheel spin and air forces, and ends by copying the wheels out. Two values link
 * the stages: the blocked flags set by the brakes steer the wheel spin, and a wheel's turn in one
 * step sets the engine speed in the next.
 */
#include "platform/physkit/hkraycastvehicle.h"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/physkit/hkworld.h"
#include "platform/physkit/physkit_local.h"

using physkit::debugPrint;
using physkit::fromBt;
using physkit::toBt;

namespace {

// Infinity gives 0 like NaN, not the nearer end of the range, so a broken input reads as a
// released control.
hkReal clampUnit(hkReal v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

// Chassis space of coordinate system 0.
constexpr int kRightAxis = 0;
constexpr int kForwardAxis = 1;
constexpr int kUpAxis = 2;
// Below this forward speed (m/s) a negative accelerator reverses instead of braking.
constexpr hkReal kReverseSpeed = 0.5f;
// About 9.55, so 100 rad/s is some 955 rpm.
constexpr hkReal kRadPerSecondToRpm = 60.0f / (2.0f * std::numbers::pi_v<hkReal>);

// Linear through (x0, y0), (x1, y1), (x2, y2), flat outside.
hkReal throughThree(hkReal x, hkReal x0, hkReal y0, hkReal x1, hkReal y1, hkReal x2, hkReal y2) {
  // The points must come in rising x. With (1000, 0.5) and (3000, 1.0) as the first two, x = 2000
  // gives 0.75. The width tests below keep two points at the same x from dividing by zero.
  if (x <= x0) return y0;
  if (x <= x1) return x1 > x0 ? y0 + (y1 - y0) * (x - x0) / (x1 - x0) : y1;
  if (x <= x2) return x2 > x1 ? y1 + (y2 - y1) * (x - x1) / (x2 - x1) : y2;
  return y2;
}

}  // namespace

hkReal hkDefaultAnalogDriverInput::shape(hkReal value) const {
  hkReal v = clampUnit(value);
  hkReal x = std::abs(v);
  // A dead zone of 1 or more silences the input altogether, which also keeps the division below
  // away from zero.
  if (x <= m_deadZone || m_deadZone >= 1.0f) return 0.0f;
  if (m_deadZone > 0.0f) x = (x - m_deadZone) / (1.0f - m_deadZone);
  hkReal y = x;
  // A slope change point outside the open range 0..1 leaves the response linear. Inside it, the
  // second line is chosen to end at 1 for full input.
  if (m_slopeChangePointX > 0.0f && m_slopeChangePointX < 1.0f) {
    hkReal knee = m_initialSlope * m_slopeChangePointX;
    y = x < m_slopeChangePointX ? m_initialSlope * x
                                : knee + (x - m_slopeChangePointX) * (1.0f - knee) / (1.0f - m_slopeChangePointX);
  }
  // A steep initial slope can pass 1 before the knee: slope 3 at x = 0.4 gives 1.2, which is cut
  // to 1.
  y = std::isfinite(y) ? std::clamp(y, 0.0f, 1.0f) : 0.0f;
  return v < 0.0f ? -y : y;
}

namespace physkit {
namespace {

// The nearest hit that is not the chassis.
struct GroundCollector : hkRayHitCollector {
  explicit GroundCollector(const hkCollidable* chassis) : m_chassis(chassis) {}
  void addRayHit(const hkCdBody& body, const hkShapeRayCastCollectorOutput& hit) override {
    // Comparing root collidables also rules out the leaves of a compound chassis. The early-out
    // limit is lowered only for an accepted hit, so a chassis hit cannot hide the ground behind
    // it.
    if (body.getRootCollidable() == m_chassis || hit.m_hitFraction >= m_earlyOutHitFraction) return;
    m_earlyOutHitFraction = hit.m_hitFraction;
    m_hit = hit;
    m_ground = body.getRootCollidable();
  }
  const hkCollidable* m_chassis;
  // Null after the cast means that no ground was found; m_hit holds a hit only when this is set.
  const hkCollidable* m_ground = nullptr;
  hkShapeRayCastCollectorOutput m_hit;
};

}  // namespace

// Outside the file-local names: the vehicle record holds one.
// The wheels' rays go through the world's ray cast, so the world's filter judges them with the
// wheels' filter word, leaves of collections included.
class WheelRaycaster : public btVehicleRaycaster {
 public:
  // Keeps plain pointers and takes no references, so world and chassis must outlive it.
  WheelRaycaster(const hkWorld* world, const hkRigidBody* chassis, hkUint32 filterInfo)
      : m_world(world), m_chassis(chassis), m_filterInfo(filterInfo) {}

  // Bullet calls this for a wheel with the segment from its hardpoint to the lowest point the tyre
  // can reach. A null return means the wheel hangs free and leaves the result untouched.
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    hkWorldRayCastInput input;
    input.m_from = fromBt(from);
    input.m_to = fromBt(to);
    input.m_filterInfo = m_filterInfo;
    input.m_enableShapeCollectionFilter = 1;
    GroundCollector nearest(m_chassis->getCollidable());
    m_world->castRay(input, nearest);
    if (!nearest.m_ground) return nullptr;
    result.m_distFraction = nearest.m_hit.m_hitFraction;
    result.m_hitPointInWorld = from.lerp(to, result.m_distFraction);
    result.m_hitNormalInWorld = toBt(nearest.m_hit.m_normal);
    // Bullet's vehicle only tests this pointer for null and treats the ground as a fixed body, so
    // the cast away of const leads to no write.
    return const_cast<hkCollidable*>(nearest.m_ground);
  }

 private:
  const hkWorld* m_world;
  const hkRigidBody* m_chassis;
  hkUint32 m_filterInfo;
};

namespace {

// What the driver input asks of the drive train this step.
struct DriverCommand {
  hkReal m_steering = 0.0f;
  hkReal m_gas = 0.0f;  // 0..1, in the direction of the gear
  hkReal m_brake = 0.0f;
  bool m_handbrake = false;
};

}  // namespace

// The vehicle's working state, with a copy of the construction info of its own. m_vehicle keeps
// the address of m_raycaster, so the raycaster must stay declared before it and the record must
// not be copied or moved.
struct VehicleImpl {
  VehicleImpl(const hkRaycastVehicleCinfo& info, btRigidBody* chassis)
      : m_info(info),
        m_raycaster(info.m_world, info.m_chassis, info.m_wheels.m_wheelsCollisionFilterInfo),
        m_vehicle(btRaycastVehicle::btVehicleTuning(), chassis, &m_raycaster),
        m_blockTime(static_cast<size_t>(info.m_numWheels), 0.0f),
        m_wheelsOut(static_cast<size_t>(info.m_numWheels)) {}

  void addWheels();
  void step(hkReal dt);
  DriverCommand readDriver();
  void steer(hkReal steering);
  void drive(const DriverCommand& command, hkReal dt);
  void brake(const DriverCommand& command, hkReal dt);
  void setGrip();
  void placeWheels();
  void castAndPush(hkReal dt);
  void applyFriction(hkReal dt);
  void turnWheels(hkReal dt);
  void applyBodyForces(const DriverCommand& command, hkReal dt);
  void readBack();

  btRigidBody* body() const { return m_info.m_chassis->getImpl()->body(); }
  hkReal forwardSpeed() const;
  btVector3 chassisAxis(int axis) const { return body()->getWorldTransform().getBasis().getColumn(axis); }
  bool anyContact() const;

  hkRaycastVehicleCinfo m_info;
  WheelRaycaster m_raycaster;
  btRaycastVehicle m_vehicle;
  // Seconds each wheel's pedal has been held hard enough to block it; back to 0 as soon as the
  // pedal eases.
  std::vector<hkReal> m_blockTime;
  // More than output: brake() writes m_isBlocked here and turnWheels() reads it in the same step.
  std::vector<hkVehicleWheelInfo> m_wheelsOut;
  // -1 is reverse; from 0 on it is an index into the gear ratios.
  int m_gear = 0;
  // Changed only in readDriver(). It outlasts a released pedal, so a car coasting backwards stays
  // in reverse gear.
  bool m_reversing = false;
  // Seconds left of a gear change. While it is above 0 the engine is cut off from the wheels.
  hkReal m_clutchDelay = 0.0f;
  hkReal m_rpm = 0.0f;
};

namespace {

// A plain function, because the overloaded std::isfinite cannot be handed to std::all_of by name.
bool finite(hkReal v) { return std::isfinite(v); }

// Every value of a construction info that must be finite; the first that is not names itself.
const char* nonFiniteValue(const hkRaycastVehicleCinfo& info) {
  const hkReal vehicle[] = {info.m_frictionEqualizer,       info.m_torqueRollFactor,
                            info.m_torquePitchFactor,       info.m_torqueYawFactor,
                            info.m_extraTorqueFactor,       info.m_maxVelocityForPositionalFriction,
                            info.m_chassisUnitInertiaYaw,   info.m_chassisUnitInertiaRoll,
                            info.m_chassisUnitInertiaPitch, info.m_chassisParams.m_chassisMass};
  if (!std::all_of(std::begin(vehicle), std::end(vehicle), finite)) return "vehicle factor";
  const hkDefaultEngine& e = info.m_engine;
  const hkReal engine[] = {e.m_minRPM,
                           e.m_optRPM,
                           e.m_maxRPM,
                           e.m_maxTorque,
                           e.m_torqueFactorAtMinRPM,
                           e.m_torqueFactorAtMaxRPM,
                           e.m_resistanceFactorAtMinRPM,
                           e.m_resistanceFactorAtOptRPM,
                           e.m_resistanceFactorAtMaxRPM,
                           e.m_clutchSlipRPM};
  if (!std::all_of(std::begin(engine), std::end(engine), finite)) return "engine";
  const hkDefaultTransmission& t = info.m_transmission;
  const hkReal gearbox[] = {t.m_downshiftRPM, t.m_upshiftRPM, t.m_primaryTransmissionRatio, t.m_clutchDelayTime,
                            t.m_reverseGearRatio};
  if (!std::all_of(std::begin(gearbox), std::end(gearbox), finite) ||
      !std::all_of(t.m_gearsRatio.begin(), t.m_gearsRatio.end(), finite) ||
      !std::all_of(t.m_wheelsTorqueRatio.begin(), t.m_wheelsTorqueRatio.end(), finite))
    return "transmission";
  const hkDefaultSteering& s = info.m_steering;
  if (!finite(s.m_maxSteeringAngle) || !finite(s.m_maxSpeedFullSteeringAngle)) return "steering";
  if (!finite(info.m_brake.m_wheelsMinTimeToBlock)) return "brake";
  for (const auto& b : info.m_brake.m_wheelBrakingProperties) {
    if (!finite(b.m_maxBrakingTorque) || !finite(b.m_minPedalInputToBlock)) return "brake";
  }
  const hkDefaultAerodynamics& a = info.m_aerodynamics;
  if (!finite(a.m_airDensity) || !finite(a.m_frontalArea) || !finite(a.m_dragCoefficient) ||
      !finite(a.m_liftCoefficient) || !isFinite(a.m_extraGravity))
    return "aerodynamics";
  for (const auto& w : info.m_wheels.m_wheelParams) {
    const hkReal wheel[] = {
        w.m_radius, w.m_width, w.m_friction, w.m_viscosityFriction, w.m_maxFriction, w.m_forceFeedbackMultiplier,
        w.m_mass};
    if (!std::all_of(std::begin(wheel), std::end(wheel), finite)) return "wheel";
  }
  const hkDefaultSuspension& u = info.m_suspension;
  if (!std::all_of(u.m_hardPoints.begin(), u.m_hardPoints.end(), [](const hkVector4& v) { return isFinite(v); }) ||
      !std::all_of(u.m_directions.begin(), u.m_directions.end(), [](const hkVector4& v) { return isFinite(v); }) ||
      !std::all_of(u.m_length.begin(), u.m_length.end(), finite))
    return "suspension";
  for (const auto& p : u.m_wheelSpringParams) {
    if (!finite(p.m_strength) || !finite(p.m_dampingCompression) || !finite(p.m_dampingRelaxation)) return "suspension";
  }
  for (const auto& d : info.m_externalControllers) {
    if (!finite(d.m_normalSpinDamping) || !finite(d.m_collisionSpinDamping) || !finite(d.m_collisionThreshold))
      return "damper";
  }
  // Null means that all the values passed.
  return nullptr;
}

// The smallest room any part gives for per-wheel values.
int wheelRoom(const hkRaycastVehicleCinfo& info) {
  // The per-wheel loops index these arrays without checks, so the smallest one bounds the wheel
  // count. If steering has room for 2 wheels and all the others for 4, the answer is 2 and a car
  // of 4 wheels is refused. A new per-wheel array needs its entry here.
  const hkDefaultSuspension& u = info.m_suspension;
  const int room[] = {info.m_wheels.m_wheelParams.getSize(),
                      info.m_steering.m_numWheels,
                      info.m_steering.m_doesWheelSteer.getSize(),
                      info.m_transmission.m_numWheels,
                      info.m_transmission.m_wheelsTorqueRatio.getSize(),
                      info.m_brake.m_numWheels,
                      info.m_brake.m_wheelBrakingProperties.getSize(),
                      u.m_hardPoints.getSize(),
                      u.m_directions.getSize(),
                      u.m_length.getSize(),
                      u.m_wheelSpringParams.getSize()};
  return *std::min_element(std::begin(room), std::end(room));
}

// Gives the reason for refusing, or null when the vehicle can be built. The order matters:
// pointers are tested before they are followed, and the wheel count before the loop that indexes
// by wheel.
const char* refusal(const hkRaycastVehicleCinfo& info) {
  if (!info.m_world || !info.m_chassis || !info.m_driverInput) return "it lacks its world, chassis or driver input";
  if (info.m_chassis->getWorld() != info.m_world || !info.m_chassis->isSimulated())
    return "its chassis is not a simulated body of its world";
  if (info.m_numWheels < 0 || info.m_numWheels > wheelRoom(info)) return "its wheel count passes a per-wheel array";
  if (info.m_chassisParams.m_coordinateSystem != 0) return "its coordinate system is unknown";
  if (const char* what = nonFiniteValue(info)) {
    // Names the group with the bad value; create() then prints the general reason, so this case
    // gives two debug lines.
    debugPrint("physkit: vehicle %s value that is not finite\n", what);
    return "a value is not finite";
  }
  if (!(info.m_chassisParams.m_chassisMass > 0.0f)) return "its chassis mass is not positive";
  for (int i = 0; i < info.m_numWheels; ++i) {
    // Radii divide torques and speeds later on, so zero is refused along with negative values.
    if (!(info.m_wheels.m_wheelParams[i].m_radius > 0.0f)) return "a wheel radius is not positive";
    if (!(info.m_suspension.m_length[i] > 0.0f)) return "a suspension length is not positive";
    // addWheels() normalizes the direction, which needs a length other than zero.
    if (info.m_suspension.m_directions[i].lengthSquared3() == 0.0f) return "a suspension direction is zero";
  }
  return nullptr;
}

// The chassis takes the vehicle's mass, with the vehicle's inertia when it gives one and its own
// scaled to the new mass when not; its frame and centre of mass stay.
void takeChassisMass(const hkRaycastVehicleCinfo& info) {
  // Starts from the chassis' present state, so whatever is not changed below goes back as it was.
  hkRigidBodyCinfo body;
  info.m_chassis->getCinfo(body);
  hkReal mass = info.m_chassisParams.m_chassisMass;
  hkReal pitch = info.m_chassisUnitInertiaPitch;
  hkReal roll = info.m_chassisUnitInertiaRoll;
  hkReal yaw = info.m_chassisUnitInertiaYaw;
  // All three must be positive for the vehicle's own inertia to count. They are per unit of mass:
  // a pitch value of 1.2 at a mass of 1500 gives 1800 about the x axis. Pitch, roll and yaw go to
  // x, y and z, matching right, forward and up.
  if (pitch > 0.0f && roll > 0.0f && yaw > 0.0f) {
    body.m_inertiaTensor.setDiagonal(mass * pitch, mass * roll, mass * yaw);
  } else {
    // Inertia grows in step with mass: a body of mass 1000 with 400 about an axis gets 600 at a
    // mass of 1500.
    hkReal scale = mass / body.m_mass;
    body.m_inertiaTensor.setDiagonal(body.m_inertiaTensor(0, 0) * scale, body.m_inertiaTensor(1, 1) * scale,
                                     body.m_inertiaTensor(2, 2) * scale);
  }
  body.m_mass = mass;
  info.m_chassis->updateFromCinfo(body);
}

}  // namespace

// Runs once, after construction. Wheels go to Bullet in index order, so wheel i there is wheel i
// in the info and in m_wheelsOut.
void VehicleImpl::addWheels() {
  // Bullet takes the axes as right, up, forward, not in numeric order.
  m_vehicle.setCoordinateSystem(kRightAxis, kUpAxis, kForwardAxis);
  btRaycastVehicle::btVehicleTuning tuning;
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    const hkDefaultWheels::WheelParams& w = m_info.m_wheels.m_wheelParams[i];
    hkVector4 direction = m_info.m_suspension.m_directions[i];
    direction(3) = 0.0f;
    direction.normalize3();
    // The unit direction is stored back because readBack() reports it from the info.
    m_info.m_suspension.m_directions[i] = direction;
    hkReal length = m_info.m_suspension.m_length[i];
    // The zero hardpoint is only a start value; placeWheels() sets the real one before any ray is
    // cast. The axle is the chassis' right axis.
    btWheelInfo& wheel = m_vehicle.addWheel(btVector3(0, 0, 0), toBt(direction), btVector3(1, 0, 0), length, w.m_radius,
                                            tuning, m_info.m_steering.m_doesWheelSteer[i] != 0);
    const auto& spring = m_info.m_suspension.m_wheelSpringParams[i];
    // Bullet multiplies the spring's push by the chassis mass. A strength of 50, a chassis of 1000
    // kg and 0.1 m of compression give 5000 N on level ground, before damping.
    wheel.m_suspensionStiffness = spring.m_strength;
    wheel.m_wheelsDampingCompression = spring.m_dampingCompression;
    wheel.m_wheelsDampingRelaxation = spring.m_dampingRelaxation;
    // The wheel travels between the hardpoint and its full length, never beyond.
    wheel.m_maxSuspensionTravelCm = length * 100.0f;
    wheel.m_maxSuspensionForce = std::numeric_limits<btScalar>::max();
    // The chassis' turn from the tyres is shared out by the torque factors instead.
    wheel.m_rollInfluence = 1.0f;
  }
}

// Signed: negative when the chassis moves backwards.
hkReal VehicleImpl::forwardSpeed() const { return body()->getLinearVelocity().dot(chassisAxis(kForwardAxis)); }

// Reads the flags of the last ray casts, so within a step it is current only after castAndPush().
bool VehicleImpl::anyContact() const {
  for (int i = 0; i < m_vehicle.getNumWheels(); ++i) {
    if (m_vehicle.getWheelInfo(i).m_raycastInfo.m_isInContact) return true;
  }
  return false;
}

// Turns the controls into one step's command and decides between braking and reversing. Steering
// and accelerator go through the input's response curve; the brake is only limited to 0..1. When
// the accelerator and the brake pedal both ask for braking, the stronger one counts.
DriverCommand VehicleImpl::readDriver() {
  const hkDefaultAnalogDriverInput& input = *m_info.m_driverInput;
  DriverCommand c;
  c.m_steering = input.shape(input.getSteering());
  c.m_handbrake = input.getHandbrake();
  hkReal brake = input.getBrake();
  c.m_brake = std::isfinite(brake) ? std::clamp(brake, 0.0f, 1.0f) : 0.0f;
  hkReal accelerator = input.shape(input.getAccelerator());
  hkReal speed = forwardSpeed();
  if (accelerator > 0.0f) {
    // Rolling backwards in reverse, the forward pedal brakes first.
    if (m_reversing && speed < -kReverseSpeed) {
      c.m_brake = std::max(c.m_brake, accelerator);
    } else {
      m_reversing = false;
      c.m_gas = accelerator;
    }
  } else if (accelerator < 0.0f) {
    // With auto reverse, pulling back at 10 m/s brakes until the speed is under 0.5 m/s; from then
    // on the same pull is gas in reverse. Without it, the pull goes on braking.
    if (!m_reversing && input.m_autoReverse && speed < kReverseSpeed) m_reversing = true;
    if (m_reversing) {
      c.m_gas = -accelerator;
    } else {
      c.m_brake = std::max(c.m_brake, -accelerator);
    }
  }
  return c;
}

// Up to the full-steering speed the whole angle is available; beyond it the angle shrinks in
// inverse proportion. With a limit of 20 m/s, a car at 40 m/s steers half as far. A limit of 0 or
// less turns this off.
void VehicleImpl::steer(hkReal steering) {
  const hkDefaultSteering& s = m_info.m_steering;
  hkReal angle = steering * s.m_maxSteeringAngle;
  hkReal speed = body()->getLinearVelocity().length();
  if (s.m_maxSpeedFullSteeringAngle > 0.0f && speed > s.m_maxSpeedFullSteeringAngle)
    angle *= s.m_maxSpeedFullSteeringAngle / speed;
  for (int i = 0; i < m_info.m_numWheels; ++i) m_vehicle.setSteeringValue(s.m_doesWheelSteer[i] != 0 ? angle : 0.0f, i);
}

// Finds the engine speed from the wheels, shifts gears, and hands each wheel its share of drive
// less engine resistance. It reads m_deltaRotation as the previous step left it, since this step's
// wheels have not turned yet.
void VehicleImpl::drive(const DriverCommand& command, hkReal dt) {
  const hkDefaultEngine& e = m_info.m_engine;
  const hkDefaultTransmission& t = m_info.m_transmission;
  int numGears = t.m_gearsRatio.getSize();
  if (m_reversing) {
    m_gear = -1;
  } else {
    // Coming out of reverse, -1 becomes 0, the first gear. The inner max keeps the range valid
    // when there are no gears; the ratio is then 0 and nothing is driven.
    m_gear = std::clamp(m_gear, 0, std::max(numGears - 1, 0));
  }
  // Reverse is given as a positive ratio and negated here, which turns the wheel force around
  // without touching the torque.
  hkReal gearRatio = m_gear < 0 ? -t.m_reverseGearRatio : numGears > 0 ? t.m_gearsRatio[m_gear] : 0.0f;
  hkReal ratio = gearRatio * t.m_primaryTransmissionRatio;

  // The driven wheels' mean turn over the last step sets the speed the engine is driven at.
  hkReal turn = 0.0f;
  int driven = 0;
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    // Undriven wheels are left out, or they would blur the engine speed.
    if (t.m_wheelsTorqueRatio[i] <= 0.0f) continue;
    turn += m_vehicle.getWheelInfo(i).m_deltaRotation / dt;
    ++driven;
  }
  if (driven > 0) turn /= hkReal(driven);
  // Wheels turning at 20 rad/s through a total ratio of 12 drive the engine at 240 rad/s, about
  // 2292 rpm.
  hkReal wheelRpm = std::abs(turn * ratio) * kRadPerSecondToRpm;
  // Pulling away the clutch slips, so the engine runs above the speed the wheels drive.
  hkReal slipRpm = e.m_minRPM + command.m_gas * std::max(e.m_clutchSlipRPM - e.m_minRPM, 0.0f);
  // The engine does not drop below its minimum. With a minimum of 1000 and a clutch slip of 3000,
  // half gas at standstill gives 2000 rpm.
  m_rpm = std::max({wheelRpm, slipRpm, e.m_minRPM});

  // No second shift can start during a gear change. Shifts go by wheelRpm, not m_rpm, so a
  // slipping clutch cannot cause an upshift. Reverse passes neither of the gear tests and stays
  // put.
  if (m_clutchDelay > 0.0f) {
    m_clutchDelay -= dt;
  } else if (m_gear >= 0 && wheelRpm > t.m_upshiftRPM && m_gear + 1 < numGears) {
    ++m_gear;
    m_clutchDelay = t.m_clutchDelayTime;
  } else if (m_gear > 0 && wheelRpm < t.m_downshiftRPM) {
    --m_gear;
    m_clutchDelay = t.m_clutchDelayTime;
  }

  hkReal torque = 0.0f;
  // Torque returns in the step in which the delay runs out: a delay of 0.25 s with steps of 0.1 s
  // ends in the third step after the shift. Above the maximum speed the engine gives no torque,
  // which limits its revs.
  if (m_clutchDelay <= 0.0f && m_rpm <= e.m_maxRPM) {
    torque = command.m_gas * e.m_maxTorque *
             throughThree(m_rpm, e.m_minRPM, e.m_torqueFactorAtMinRPM, e.m_optRPM, 1.0f, e.m_maxRPM,
                          e.m_torqueFactorAtMaxRPM);
  }
  // The engine's own resistance brakes the wheels it is geared to, harder as they drive it faster.
  hkReal resistance = e.m_maxTorque *
                      throughThree(m_rpm, e.m_minRPM, e.m_resistanceFactorAtMinRPM, e.m_optRPM,
                                   e.m_resistanceFactorAtOptRPM, e.m_maxRPM, e.m_resistanceFactorAtMaxRPM) *
                      std::min(wheelRpm / std::max(e.m_maxRPM, 1.0f), 1.0f);
  // An open clutch passes no resistance either, so the car rolls freely during a shift.
  if (m_clutchDelay > 0.0f) resistance = 0.0f;
  hkReal net = torque - resistance;
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    hkReal radius = m_info.m_wheels.m_wheelParams[i].m_radius;
    // Torque over radius is force: a net torque of 200, a ratio of 12, a share of 0.25 and a
    // radius of 0.3 give 2000 N. When resistance outweighs torque the sign flips and the engine
    // slows the car.
    m_vehicle.applyEngineForce(net * ratio * t.m_wheelsTorqueRatio[i] / radius, i);
  }
}

// Must run after drive(), because it clears the engine force of braked wheels.
void VehicleImpl::brake(const DriverCommand& command, hkReal dt) {
  const hkDefaultBrake& b = m_info.m_brake;
  // With no gas at crawling speed the wheels hold fully, which keeps a parked car from creeping.
  // This does not mark them as blocked.
  bool hold = command.m_gas == 0.0f && std::abs(forwardSpeed()) < m_info.m_maxVelocityForPositionalFriction;
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    const auto& props = b.m_wheelBrakingProperties[i];
    // The first test matters when the blocking threshold is 0: without it an untouched pedal would
    // lock the wheel.
    bool pressed = command.m_brake > 0.0f && command.m_brake >= props.m_minPedalInputToBlock;
    m_blockTime[size_t(i)] = pressed ? m_blockTime[size_t(i)] + dt : 0.0f;
    // The pedal blocks after a delay that counts the current step: 0.1 s at steps of 0.05 s blocks
    // in the second one. The handbrake blocks at once.
    bool blocked = (pressed && m_blockTime[size_t(i)] >= b.m_wheelsMinTimeToBlock) ||
                   (command.m_handbrake && props.m_isConnectedToHandbrake);
    m_wheelsOut[size_t(i)].m_isBlocked = blocked;
    btWheelInfo& wheel = m_vehicle.getWheelInfo(i);
    // The brake is the most the rolling contact may push back along the tyre in this step.
    hkReal limit = command.m_brake * props.m_maxBrakingTorque / wheel.m_wheelsRadius * dt;
    if (blocked || hold) limit = std::numeric_limits<hkReal>::max();
    // Bullet reads this as an impulse, hence the dt in the limit: half pedal with a torque of 1200
    // on a radius of 0.3 is 2000 N, or 40 Ns over 0.02 s.
    wheel.m_brake = limit;
    // A braked wheel takes no drive: the contact would push the engine's force instead.
    if (limit > 0.0f) wheel.m_engineForce = 0.0f;
  }
}

// Sets the friction that Bullet's friction pass will use, so it must run after the ray casts and
// before applyFriction(). Grips are first worked out for all wheels and only then evened out, so
// the result does not depend on wheel order.
void VehicleImpl::setGrip() {
  int n = m_info.m_numWheels;
  std::vector<hkReal> grip(size_t(n), 0.0f);
  btRigidBody* chassis = body();
  for (int i = 0; i < n; ++i) {
    const hkDefaultWheels::WheelParams& w = m_info.m_wheels.m_wheelParams[i];
    const btWheelInfo& wheel = m_vehicle.getWheelInfo(i);
    hkReal slide = 0.0f;
    if (wheel.m_raycastInfo.m_isInContact) {
      btVector3 at = wheel.m_raycastInfo.m_contactPointWS - chassis->getCenterOfMassPosition();
      // Sideways speed of the chassis at the contact point; it scales the viscous part of the
      // grip.
      slide = std::abs(chassis->getVelocityInLocalPoint(at).dot(wheel.m_raycastInfo.m_wheelAxleWS));
    }
    hkReal g = w.m_friction + w.m_viscosityFriction * slide;
    // A maximum of 0 or less means no cap.
    if (w.m_maxFriction > 0.0f) g = std::min(g, w.m_maxFriction);
    grip[size_t(i)] = g;
  }
  for (int i = 0; i < n; ++i) {
    int axle = m_info.m_wheels.m_wheelParams[i].m_axle;
    hkReal sum = 0.0f;
    int count = 0;
    for (int j = 0; j < n; ++j) {
      if (m_info.m_wheels.m_wheelParams[j].m_axle != axle) continue;
      sum += grip[size_t(j)];
      ++count;
    }
    // The count is at least 1, because a wheel always matches its own axle.
    hkReal mean = sum / hkReal(count);
    // An equalizer of 0 leaves each grip alone and 1 gives the whole axle its mean. At 0.5, grips
    // of 1.0 and 2.0 become 1.25 and 1.75.
    m_vehicle.getWheelInfo(i).m_frictionSlip =
        grip[size_t(i)] + (mean - grip[size_t(i)]) * std::clamp(m_info.m_frictionEqualizer, 0.0f, 1.0f);
  }
}

// Puts every wheel at its hardpoint in the world, fully extended and without contact. It runs
// before each round of casts, and once at creation so that the first wheel records make sense.
void VehicleImpl::placeWheels() {
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    // The hardpoints are in the body's frame; the simulation holds the chassis at its centre of
    // mass, which may have moved since the last step.
    hkVector4 at;
    at.setSub4(m_info.m_suspension.m_hardPoints[i], m_info.m_chassis->getCenterOfMassLocal());
    btWheelInfo& wheel = m_vehicle.getWheelInfo(i);
    wheel.m_chassisConnectionPointCS = toBt(at);
    // False takes the body's simulated transform instead of the interpolated one meant for
    // drawing.
    m_vehicle.updateWheelTransform(i, false);
    // Hanging free until its ray says otherwise.
    btWheelInfo::RaycastInfo& ray = wheel.m_raycastInfo;
    ray.m_suspensionLength = wheel.getSuspensionRestLength();
    ray.m_contactPointWS = ray.m_hardPointWS + ray.m_wheelDirectionWS * (ray.m_suspensionLength + wheel.m_wheelsRadius);
    ray.m_contactNormalWS = -ray.m_wheelDirectionWS;
  }
}

// Suspension forces are all computed before the first push, so one wheel's impulse does not alter
// another's spring. The impulses change the chassis velocity at once, and the friction pass that
// follows works with the new one.
void VehicleImpl::castAndPush(hkReal dt) {
  btRigidBody* chassis = body();
  placeWheels();
  for (int i = 0; i < m_info.m_numWheels; ++i) m_vehicle.rayCast(m_vehicle.getWheelInfo(i));
  setGrip();
  m_vehicle.updateSuspension(dt);
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    const btWheelInfo& wheel = m_vehicle.getWheelInfo(i);
    // A wheel in the air has no force, and a spring only pushes the chassis off the ground.
    if (wheel.m_wheelsSuspensionForce <= 0.0f) continue;
    btVector3 impulse = wheel.m_raycastInfo.m_contactNormalWS * wheel.m_wheelsSuspensionForce * dt;
    chassis->applyImpulse(impulse, wheel.m_raycastInfo.m_contactPointWS - chassis->getCenterOfMassPosition());
  }
}

// Lets Bullet apply the tyre forces, then scales the change they made to the chassis' spin, axis
// by axis. The change in linear velocity stays whole. A roll factor of 0.5 keeps half of the roll
// the tyres caused, and 0 removes it.
void VehicleImpl::applyFriction(hkReal dt) {
  btRigidBody* chassis = body();
  btVector3 before = chassis->getAngularVelocity();
  m_vehicle.updateFriction(dt);
  const btMatrix3x3& basis = chassis->getWorldTransform().getBasis();
  // The transposed basis takes the change from world to chassis axes, where the factors apply; the
  // last line takes it back.
  btVector3 change = basis.transpose() * (chassis->getAngularVelocity() - before);
  change[kRightAxis] *= m_info.m_torquePitchFactor;
  change[kForwardAxis] *= m_info.m_torqueRollFactor;
  change[kUpAxis] *= m_info.m_torqueYawFactor;
  chassis->setAngularVelocity(before + basis * change);
}

// Sets how far each wheel turns and how hard it skids. It comes after the friction pass, so it
// uses the velocities the tyres left behind.
void VehicleImpl::turnWheels(hkReal dt) {
  btRigidBody* chassis = body();
  btVector3 forward = chassisAxis(kForwardAxis);
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    btWheelInfo& wheel = m_vehicle.getWheelInfo(i);
    hkVehicleWheelInfo& out = m_wheelsOut[size_t(i)];
    // Cleared first, so a wheel in the air reports no skid.
    out.m_skidEnergy = 0.0f;
    if (out.m_isBlocked && wheel.m_raycastInfo.m_isInContact) {
      // Zero also reaches drive() in the next step, where a locked wheel then counts as standing
      // still.
      wheel.m_deltaRotation = 0.0f;
    } else if (wheel.m_raycastInfo.m_isInContact) {
      // A wheel on the ground rolls with the ground under it.
      btVector3 velocity =
          chassis->getVelocityInLocalPoint(wheel.m_raycastInfo.m_hardPointWS - chassis->getCenterOfMassPosition());
      // Forward with its part along the ground normal removed, so that a slope is followed rather
      // than cut through.
      btVector3 along =
          forward - wheel.m_raycastInfo.m_contactNormalWS * forward.dot(wheel.m_raycastInfo.m_contactNormalWS);
      // At 10 m/s with a radius of 0.5 and a step of 0.02 s the wheel turns 0.4 rad.
      wheel.m_deltaRotation = along.dot(velocity) * dt / wheel.m_wheelsRadius;
    } else {
      // In the air a wheel keeps turning and slows down.
      wheel.m_deltaRotation *= 0.99f;
    }
    if (!out.m_isBlocked || !wheel.m_raycastInfo.m_isInContact) wheel.m_rotation += wheel.m_deltaRotation;
    if (!wheel.m_raycastInfo.m_isInContact) continue;
    btVector3 velocity =
        chassis->getVelocityInLocalPoint(wheel.m_raycastInfo.m_contactPointWS - chassis->getCenterOfMassPosition());
    hkReal sideways = velocity.dot(wheel.m_raycastInfo.m_wheelAxleWS);
    // Only a blocked wheel slides lengthwise; a rolling one counts its sideways speed alone. The
    // energy is per unit of mass: 3 m/s sideways and 4 m/s forward give 12.5 when blocked and 4.5
    // when rolling.
    hkReal along = out.m_isBlocked ? velocity.dot(forward) : 0.0f;
    out.m_skidEnergy = 0.5f * (sideways * sideways + along * along);
  }
}

void VehicleImpl::applyBodyForces(const DriverCommand& command, hkReal dt) {
  btRigidBody* chassis = body();
  const hkDefaultAerodynamics& a = m_info.m_aerodynamics;
  btVector3 velocity = chassis->getLinearVelocity();
  hkReal speed = velocity.length();
  // Holds one factor of speed; drag gets the second from the velocity vector and lift from the
  // extra multiplication. Density 1.2, area 2 and 30 m/s give 36, so a drag coefficient of 0.3
  // means 324 N against the motion.
  hkReal pressure = 0.5f * a.m_airDensity * a.m_frontalArea * speed;
  btVector3 force = velocity * (-pressure * a.m_dragCoefficient) +
                    chassisAxis(kUpAxis) * (pressure * speed * a.m_liftCoefficient) +
                    toBt(a.m_extraGravity) * m_info.m_chassisParams.m_chassisMass;
  chassis->applyCentralImpulse(force * dt);

  btVector3 spin = chassis->getAngularVelocity();
  // Steering adds yaw directly, but only with a wheel on the ground, so the car cannot be steered
  // in mid-air this way.
  if (anyContact()) spin += chassisAxis(kUpAxis) * (m_info.m_extraTorqueFactor * command.m_steering * dt);
  for (const hkAngularVelocityDamper& d : m_info.m_externalControllers) {
    // Each damper sees the spin the one before it left. Above the threshold the collision damping
    // takes over: a spin of 2 with damping 5 over 0.02 s drops to 1.8.
    hkReal damping = spin.length() > d.m_collisionThreshold ? d.m_collisionSpinDamping : d.m_normalSpinDamping;
    // The floor of 0 stops the spin when damping times dt passes 1, where it would otherwise
    // reverse.
    spin *= std::max(0.0f, 1.0f - damping * dt);
  }
  chassis->setAngularVelocity(spin);
}

// Copies Bullet's wheel state into the records callers see. m_isBlocked and m_skidEnergy are not
// touched, since brake() and turnWheels() have written them already.
void VehicleImpl::readBack() {
  const btMatrix3x3& basis = body()->getWorldTransform().getBasis();
  for (int i = 0; i < m_info.m_numWheels; ++i) {
    const btWheelInfo& wheel = m_vehicle.getWheelInfo(i);
    const btWheelInfo::RaycastInfo& ray = wheel.m_raycastInfo;
    hkVehicleWheelInfo& out = m_wheelsOut[size_t(i)];
    out.m_isInContact = ray.m_isInContact;
    out.m_contactPoint = fromBt(ray.m_contactPointWS);
    out.m_contactNormal = fromBt(ray.m_contactNormalWS);
    out.m_spinAngle = wheel.m_rotation;
    out.m_currentSuspensionLength = ray.m_isInContact ? ray.m_suspensionLength : wheel.getSuspensionRestLength();
    // The hardpoint as given, in the body's frame, not the one shifted to the centre of mass that
    // Bullet holds.
    out.m_hardPointCs = m_info.m_suspension.m_hardPoints[i];
    out.m_suspensionDirectionCs = m_info.m_suspension.m_directions[i];
    out.m_hardPointWs = fromBt(ray.m_hardPointWS);
    btVector3 up = -wheel.m_wheelDirectionCS;
    // The wheel steers about the line of its suspension, pointing up, so a tilted strut tilts the
    // steering too.
    btQuaternion steering(up, wheel.m_steering);
    out.m_steeringOrientationCs = fromBt(steering);
    btVector3 spinAxis = quatRotate(steering, wheel.m_wheelAxleCS);
    out.m_spinAxisCs = fromBt(spinAxis);
    out.m_spinAxisWs = fromBt(basis * spinAxis);
  }
}

// The order carries the data: braking overrides drive, the casts need the steering set, friction
// needs the suspension, engine and brake forces, and the wheel spin needs the velocity after
// friction.
void VehicleImpl::step(hkReal dt) {
  DriverCommand command = readDriver();
  steer(command.m_steering);
  drive(command, dt);
  brake(command, dt);
  castAndPush(dt);
  applyFriction(dt);
  turnWheels(dt);
  applyBodyForces(command, dt);
  readBack();
}

}  // namespace physkit

// Returns null without touching the chassis when the info is refused. The vehicle keeps a copy of
// the info and takes references on chassis and driver input, but none on the world.
hkRaycastVehicle* hkRaycastVehicle::create(const hkRaycastVehicleCinfo& info) {
  if (const char* why = physkit::refusal(info)) {
    debugPrint("physkit: vehicle refused: %s\n", why);
    return nullptr;
  }
  // Done before the body is handed to Bullet, so the vehicle is built on a chassis with its final
  // mass.
  physkit::takeChassisMass(info);
  auto* impl = new physkit::VehicleImpl(info, info.m_chassis->getImpl()->body());
  impl->addWheels();
  info.m_chassis->addReference();
  info.m_driverInput->addReference();
  auto* vehicle = new hkRaycastVehicle(impl);
  // Fills the wheel records without casting, so wheels read before the first step hang at full
  // length.
  impl->placeWheels();
  impl->readBack();
  return vehicle;
}

hkRaycastVehicle::~hkRaycastVehicle() {
  // The references are released before the record goes, because the pointers live in it.
  m_impl->m_info.m_chassis->removeReference();
  m_impl->m_info.m_driverInput->removeReference();
  delete m_impl;
}

void hkRaycastVehicle::applyVehicle(const hkStepInfo& stepInfo) {
  hkReal dt = stepInfo.m_deltaTime;
  hkRigidBody* chassis = m_impl->m_info.m_chassis;
  // A sleeping chassis, or one taken out of its world, is left alone, and the wheel records keep
  // their last values. A zero step is refused because drive() divides by it.
  if (!std::isfinite(dt) || dt <= 0.0f || chassis->getWorld() != m_impl->m_info.m_world || !chassis->isActive()) return;
  m_impl->step(dt);
}

int hkRaycastVehicle::getNumWheels() const { return m_impl->m_info.m_numWheels; }

// The index must lie in 0..getNumWheels()-1. The reference stays on the same record, which each
// step rewrites.
const hkVehicleWheelInfo& hkRaycastVehicle::getWheelInfo(int i) const { return m_impl->m_wheelsOut[size_t(i)]; }

// 0 until the first step has run.
hkReal hkRaycastVehicle::getCurrentRpm() const { return m_impl->m_rpm; }

int hkRaycastVehicle::getCurrentGear() const { return m_impl->m_gear; }

// Read from the chassis at the time of the call, unlike the wheel records.
hkReal hkRaycastVehicle::getForwardSpeed() const { return m_impl->forwardSpeed(); }

hkRigidBody* hkRaycastVehicle::getChassis() const { return m_impl->m_info.m_chassis; }

hkDefaultAnalogDriverInput* hkRaycastVehicle::getDriverInput() const { return m_impl->m_info.m_driverInput; }

hkWorld* hkRaycastVehicle::getWorld() const { return m_impl->m_info.m_world; }

// A null vehicle is allowed; otherwise a reference keeps it alive as long as the framework.
hkVehicleFramework::hkVehicleFramework(hkRaycastVehicle* vehicle, int numSkidPoints, hkReal minSkidmarkEnergy,
                                       hkReal maxSkidmarkEnergy)
    : m_vehicle(vehicle),
      m_numSkidPoints(numSkidPoints),
      m_minSkidmarkEnergy(minSkidmarkEnergy),
      m_maxSkidmarkEnergy(maxSkidmarkEnergy) {
  if (m_vehicle) m_vehicle->addReference();
}

hkVehicleFramework::~hkVehicleFramework() {
  if (m_vehicle) m_vehicle->removeReference();
}

// Maps a wheel's skid energy to 0..1 between the two limits: with limits of 5 and 25, an energy of
// 10 gives 0.25. A missing vehicle or an unknown wheel gives 0.
hkReal hkVehicleFramework::getSkidIntensity(int wheel) const {
  if (!m_vehicle || wheel < 0 || wheel >= m_vehicle->getNumWheels()) return 0.0f;
  hkReal energy = m_vehicle->getWheelInfo(wheel).m_skidEnergy;
  hkReal range = m_maxSkidmarkEnergy - m_minSkidmarkEnergy;
  // Equal or swapped limits leave nothing to divide by, so the result becomes a plain on or off at
  // the lower limit.
  if (!(range > 0.0f)) return energy > m_minSkidmarkEnergy ? 1.0f : 0.0f;
  return std::clamp((energy - m_minSkidmarkEnergy) / range, 0.0f, 1.0f);
}
