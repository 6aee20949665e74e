// The parts a raycast vehicle is built from: its wheels, chassis, steering, engine, gearbox,
// brakes, suspension and aerodynamics, the driver input it reads every step and the damper that
// calms its spin. Each is a set of construction values; arrays hold one entry per wheel, in
// wheel order. Chassis space: X right, Y forward, Z up (coordinate system 0).
#pragma once

#include "platform/physkit/hkbase.h"

// The collision filter word of the wheels' rays unless set otherwise.
constexpr hkUint32 HK_VEHICLE_WHEEL_FILTER_INFO = 19;

struct hkDefaultWheels {
  struct WheelParams {
    int m_axle = 0;  // wheels of one axle share their grip (see m_frictionEqualizer)
    hkReal m_radius = 0.4f;
    hkReal m_width = 0.2f;
    // Grip against the ground: the friction coefficient grows from m_friction by
    // m_viscosityFriction per m/s that the tyre slides sideways, up to m_maxFriction (no limit
    // when that is not positive).
    hkReal m_friction = 1.5f;
    hkReal m_viscosityFriction = 0.0f;
    hkReal m_maxFriction = 0.0f;
    hkReal m_forceFeedbackMultiplier = 0.0f;  // kept for a steering device; moves nothing
    hkReal m_mass = 10.0f;                    // kept; the wheels turn with the ground they touch
  };
  hkArray<WheelParams> m_wheelParams;
  hkUint32 m_wheelsCollisionFilterInfo = HK_VEHICLE_WHEEL_FILTER_INFO;
};

struct hkDefaultChassis {
  int m_coordinateSystem = 0;  // only 0 is known
  // The chassis body takes this mass when the vehicle is built.
  hkReal m_chassisMass = 1000.0f;
};

struct hkDefaultSteering {
  int m_numWheels = 0;
  hkReal m_maxSteeringAngle = 0.5f;  // radians, at full input
  // Above this speed (m/s) the angle shrinks as speed grows: angle x this / speed.
  hkReal m_maxSpeedFullSteeringAngle = 10.0f;
  hkArray<hkUint8> m_doesWheelSteer;  // non-zero: the wheel steers
};

// Torque over the engine's speed: factor x m_maxTorque, the factor running linearly from the
// factor at m_minRPM through 1 at m_optRPM to the factor at m_maxRPM, and 0 above m_maxRPM. The
// resistance factors work the same way on a braking torque that grows with the engine speed the
// wheels drive. Pulling away, the clutch lets the engine run up to m_clutchSlipRPM.
struct hkDefaultEngine {
  hkReal m_minRPM = 1000.0f;
  hkReal m_optRPM = 4000.0f;
  hkReal m_maxRPM = 6000.0f;
  hkReal m_maxTorque = 800.0f;
  hkReal m_torqueFactorAtMinRPM = 1.0f;
  hkReal m_torqueFactorAtMaxRPM = 1.0f;
  hkReal m_resistanceFactorAtMinRPM = 0.0f;
  hkReal m_resistanceFactorAtOptRPM = 0.0f;
  hkReal m_resistanceFactorAtMaxRPM = 0.0f;
  hkReal m_clutchSlipRPM = 2000.0f;
};

// The engine speed the wheels drive is the driven wheels' mean turn x gear ratio x primary
// ratio. Above m_upshiftRPM the next gear is taken, below m_downshiftRPM the one before; no
// torque reaches the wheels for m_clutchDelayTime seconds after a change.
struct hkDefaultTransmission {
  int m_numWheels = 0;
  hkReal m_downshiftRPM = 3500.0f;
  hkReal m_upshiftRPM = 6000.0f;
  hkReal m_primaryTransmissionRatio = 1.0f;
  hkReal m_clutchDelayTime = 0.0f;
  hkReal m_reverseGearRatio = 1.0f;
  hkArray<hkReal> m_gearsRatio;         // forward gears, first gear first
  hkArray<hkReal> m_wheelsTorqueRatio;  // share of the engine's torque per wheel
};

// A wheel's brake holds up to m_maxBrakingTorque at full pedal. Held at or above
// m_minPedalInputToBlock for m_wheelsMinTimeToBlock seconds, the wheel blocks: it stops turning
// and slides. The handbrake blocks the wheels connected to it at once.
struct hkDefaultBrake {
  struct WheelBrakingProperties {
    hkReal m_maxBrakingTorque = 1500.0f;
    hkReal m_minPedalInputToBlock = 1.0f;
    bool m_isConnectedToHandbrake = false;
  };
  int m_numWheels = 0;
  hkArray<WheelBrakingProperties> m_wheelBrakingProperties;
  hkReal m_wheelsMinTimeToBlock = 1.0f;
};

// Each wheel hangs from its hardpoint along its direction (chassis space) and can travel the
// length from there. Per unit of chassis mass the spring pushes with strength x compression and
// the damper against the compression speed with the compression or relaxation damping.
struct hkDefaultSuspension {
  struct WheelSpringSuspensionParameters {
    hkReal m_strength = 50.0f;
    hkReal m_dampingCompression = 3.0f;
    hkReal m_dampingRelaxation = 3.0f;
  };
  hkArray<hkVector4> m_hardPoints;
  hkArray<hkVector4> m_directions;
  hkArray<hkReal> m_length;
  hkArray<WheelSpringSuspensionParameters> m_wheelSpringParams;
};

// Drag 0.5 x density x area x coefficient x speed squared against the motion; lift the same
// with its own coefficient along the chassis' up axis; and a constant extra gravity (world
// space, an acceleration).
struct hkDefaultAerodynamics {
  hkReal m_airDensity = 1.3f;
  hkReal m_frontalArea = 1.0f;
  hkReal m_dragCoefficient = 0.7f;
  hkReal m_liftCoefficient = -0.3f;
  hkVector4 m_extraGravity;
};

// Calms the chassis' spin every step: it loses m_collisionSpinDamping x step length of it while
// it spins faster than m_collisionThreshold (rad/s, as after a crash), else m_normalSpinDamping
// x step length.
struct hkAngularVelocityDamper {
  hkReal m_normalSpinDamping = 0.0f;
  hkReal m_collisionSpinDamping = 0.0f;
  hkReal m_collisionThreshold = 1.0f;
};

// What the driver asks for, read by the vehicle every step. Stick values run from -1 to 1: the
// steering turns left when positive; the accelerator drives forward when positive, and when
// negative brakes a vehicle that rolls forward and, with m_autoReverse, reverses once it has
// (nearly) stopped. Both pass the response curve: nothing inside m_deadZone, then a line of
// m_initialSlope up to m_slopeChangePointX, then a line to 1 at full input.
class hkDefaultAnalogDriverInput : public hkReferencedObject {
 public:
  hkReal m_slopeChangePointX = 0.5f;
  hkReal m_initialSlope = 1.0f;
  hkReal m_deadZone = 0.0f;
  bool m_autoReverse = true;

  // Values outside -1..1 (0..1 for the brake) are clamped; values that are not finite read 0.
  void setSteering(hkReal value) { m_steering = value; }
  void setAccelerator(hkReal value) { m_accelerator = value; }
  void setBrake(hkReal value) { m_brake = value; }
  void setHandbrake(bool on) { m_handbrake = on; }
  hkReal getSteering() const { return m_steering; }
  hkReal getAccelerator() const { return m_accelerator; }
  hkReal getBrake() const { return m_brake; }
  bool getHandbrake() const { return m_handbrake; }

  // The stick value through the dead zone and the response curve.
  hkReal shape(hkReal value) const;

 private:
  hkReal m_steering = 0.0f;
  hkReal m_accelerator = 0.0f;
  hkReal m_brake = 0.0f;
  bool m_handbrake = false;
};
