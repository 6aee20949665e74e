// The raycast vehicle: a rigid chassis on wheels that are rays cast down from their hardpoints,
// driven by its engine, gearbox and brakes from its driver input. The program steps it from an
// action on the chassis (applyVehicle) and reads back its wheels and engine speed.
#pragma once

#include "platform/physkit/hkaction.h"
#include "platform/physkit/hkvehiclecomponents_local.h"

namespace physkit {
struct VehicleImpl;
}

struct hkRaycastVehicleCinfo {
  hkWorld* m_world = nullptr;
  hkRigidBody* m_chassis = nullptr;  // simulated, in m_world
  hkDefaultAnalogDriverInput* m_driverInput = nullptr;
  int m_numWheels = 0;

  hkDefaultWheels m_wheels;
  hkDefaultChassis m_chassisParams;
  hkDefaultSteering m_steering;
  hkDefaultEngine m_engine;
  hkDefaultTransmission m_transmission;
  hkDefaultBrake m_brake;
  hkDefaultSuspension m_suspension;
  hkDefaultAerodynamics m_aerodynamics;
  // Run every step after the vehicle's own forces.
  hkArray<hkAngularVelocityDamper> m_externalControllers;

  // Wheels of one axle share this fraction of their grip (0: each its own, 1: the axle's mean).
  hkReal m_frictionEqualizer = 0.5f;
  // The share of the turn that the tyres' forces give the chassis about its forward (roll),
  // right (pitch) and up (yaw) axes.
  hkReal m_torqueRollFactor = 1.0f;
  hkReal m_torquePitchFactor = 1.0f;
  hkReal m_torqueYawFactor = 1.0f;
  // Extra yaw acceleration (rad/s^2) per unit of steering input while the wheels grip.
  hkReal m_extraTorqueFactor = 0.0f;
  // Below this speed (m/s) and without accelerator the wheels hold the vehicle where it stands.
  hkReal m_maxVelocityForPositionalFriction = 0.0f;
  // The chassis' inertia per unit of mass about its up, forward and right axes; the chassis body
  // takes chassis mass x these when all three are positive.
  hkReal m_chassisUnitInertiaYaw = 1.0f;
  hkReal m_chassisUnitInertiaRoll = 1.0f;
  hkReal m_chassisUnitInertiaPitch = 1.0f;
};

// What a wheel reports after each step; chassis-space values are fixed by its set-up.
struct hkVehicleWheelInfo {
  bool m_isInContact = false;
  hkVector4 m_contactPoint;   // world space; the end of its ray when not in contact
  hkVector4 m_contactNormal;  // world space, unit
  hkReal m_spinAngle = 0.0f;  // radians it has rolled forward
  hkVector4 m_spinAxisCs;
  hkVector4 m_spinAxisWs;
  hkQuaternion m_steeringOrientationCs;  // its turn about the chassis' up axis
  // From the hardpoint along the suspension direction to the wheel's centre, 0..suspension
  // length; the full length when not in contact.
  hkReal m_currentSuspensionLength = 0.0f;
  hkVector4 m_hardPointCs;
  hkVector4 m_suspensionDirectionCs;
  hkVector4 m_hardPointWs;
  bool m_isBlocked = false;
  // How hard the tyre slides (kinetic energy per unit mass of its slip, m^2/s^2).
  hkReal m_skidEnergy = 0.0f;
};

class hkRaycastVehicle : public hkReferencedObject {
 public:
  // A new vehicle holding one reference (the caller's), or null with a debug print, the world
  // and the chassis left as they were: a missing world, chassis or driver input, a chassis that
  // is not simulated or not in the world, a wheel count above any per-wheel array, a wheel
  // radius or suspension length that is not positive, a chassis mass that is not positive, or
  // any value that is not finite. The vehicle holds references to its chassis and driver input.
  static hkRaycastVehicle* create(const hkRaycastVehicleCinfo& info);

  // One step of the given length: reads the driver input, casts the wheels' rays and drives the
  // chassis. A step that is not positive and finite, or a chassis out of the world or asleep,
  // changes nothing.
  void applyVehicle(const hkStepInfo& stepInfo);

  int getNumWheels() const;
  // Index 0..getNumWheels()-1; callers keep within range.
  const hkVehicleWheelInfo& getWheelInfo(int i) const;
  hkReal getCurrentRpm() const;
  // 0 for the first forward gear; -1 while in reverse.
  int getCurrentGear() const;
  // Along the chassis' forward axis, m/s; negative when rolling backwards.
  hkReal getForwardSpeed() const;
  hkRigidBody* getChassis() const;
  hkDefaultAnalogDriverInput* getDriverInput() const;
  hkWorld* getWorld() const;

 protected:
  ~hkRaycastVehicle() override;

 private:
  explicit hkRaycastVehicle(physkit::VehicleImpl* impl) : m_impl(impl) {}
  physkit::VehicleImpl* m_impl;
};

// Holds the vehicle with the skid-mark settings of its owner.
class hkVehicleFramework : public hkReferencedObject {
 public:
  // Takes a reference on the vehicle (which may be null).
  hkVehicleFramework(hkRaycastVehicle* vehicle, int numSkidPoints, hkReal minSkidmarkEnergy, hkReal maxSkidmarkEnergy);
  hkRaycastVehicle* getVehicle() const { return m_vehicle; }
  int getNumSkidPoints() const { return m_numSkidPoints; }
  hkReal getMinSkidmarkEnergy() const { return m_minSkidmarkEnergy; }
  hkReal getMaxSkidmarkEnergy() const { return m_maxSkidmarkEnergy; }
  // 0 below the minimum skid energy, 1 at the maximum, linear between; 0 for a wheel the
  // vehicle does not have.
  hkReal getSkidIntensity(int wheel) const;

 protected:
  ~hkVehicleFramework() override;

 private:
  hkRaycastVehicle* m_vehicle;
  int m_numSkidPoints;
  hkReal m_minSkidmarkEnergy;
  hkReal m_maxSkidmarkEnergy;
};
