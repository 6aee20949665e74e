#pragma once
// What every vehicle of a level draws on: the tuning records that the vehicle XML delivers (one
// per vehicle kind, keyed by the CRC-32 of its name), the vehicle type records of the level's
// resource stream, and the per-kind runtime data (joint indices found once for the first vehicle
// of a type), each in a table of fixed size.

#include <cstdint>

#include "corelib/math_vector.h"

class TriggerObject;

// One wheel of a wheeled vehicle's tuning.
struct SWheeledVehicleWheel {
  int32_t axle = 0;
  float radius = 0.0f;
  float width = 0.0f;
  float wheelMass = 0.0f;
  float friction = 0.0f;
  float viscosityFriction = 0.0f;
  float maxFriction = 0.0f;
  float forceFeedbackMultiplier = 0.0f;
  int32_t doesSteer = 0;
  float torqueRatio = 0.0f;
  float maxBrakingTorque = 0.0f;
  int32_t isConnectedToHandbrake = 0;
  float minPedalInputToBlock = 0.0f;
  float suspensionLength = 0.0f;
  float suspensionStrength = 0.0f;
  float dampingCompression = 0.0f;
  float dampingRelaxation = 0.0f;
  CVector4 hardpoint = {};  // chassis space
  CVector4 direction = {};  // chassis space
  uint32_t jointCrc = 0;
  int32_t skipJointPose = 0;
};

struct SWheeledVehicleBehaviour {
  static constexpr int kMaxGears = 4;
  static constexpr int kMaxParts = 32;
  static constexpr int kMaxWheels = 6;
  static constexpr int kNumAITimings = 6;

  // Every field 0 except the mass, which is -1 until the tuning gives one.
  void Reset() { *this = SWheeledVehicleBehaviour(); }

  uint32_t nameCrc = 0;
  float mass = -1.0f;
  float maxSteeringAngle = 0.0f;
  float maxSpeedFullSteeringAngle = 0.0f;
  float coaxAzimuthLimit = 0.0f;
  float coaxElevationMin = 0.0f;
  float coaxElevationMax = 0.0f;
  float torque = 0.0f;
  float minRPM = 0.0f;
  float optRPM = 0.0f;
  float maxRPM = 0.0f;
  float torqueFactorAtMinRPM = 0.0f;
  float torqueFactorAtMaxRPM = 0.0f;
  float resistanceFactorAtMinRPM = 0.0f;
  float resistanceFactorAtOptRPM = 0.0f;
  float resistanceFactorAtMaxRPM = 0.0f;
  float downshiftRPM = 0.0f;
  float upshiftRPM = 0.0f;
  float primaryTransmissionRatio = 0.0f;
  float clutchDelayTime = 0.0f;
  float reverseGearRatio = 0.0f;
  int32_t numGears = 0;
  float gearRatios[kMaxGears] = {};
  int32_t numIntactParts = 0;
  uint32_t intactParts[kMaxParts] = {};
  int32_t numWreckParts = 0;
  uint32_t wreckParts[kMaxParts] = {};
  float wheelsMinTimeToBlock = 0.0f;
  float airDensity = 0.0f;
  float frontalArea = 0.0f;
  float dragCoefficient = 0.0f;
  float liftCoefficient = 0.0f;
  CVector4 extraGravity = {};  // world space
  float normalSpinDamping = 0.0f;
  float collisionSpinDamping = 0.0f;
  float collisionThreshold = 0.0f;
  float frictionEqualizer = 0.0f;
  float torqueRollFactor = 0.0f;
  float torquePitchFactor = 0.0f;
  float torqueYawFactor = 0.0f;
  float extraTorqueFactor = 0.0f;
  float maxVelocityForPositionalFriction = 0.0f;
  float chassisUnitInertiaYaw = 0.0f;
  float chassisUnitInertiaRoll = 0.0f;
  float chassisUnitInertiaPitch = 0.0f;
  int32_t numSkidPoints = 0;
  float minSkidmarkEnergy = 0.0f;
  float maxSkidmarkEnergy = 0.0f;
  float maxSpeed = 0.0f;
  float spare1 = 0.0f;
  float spare2 = 0.0f;
  float HitPointThreshold = 0.0f;
  float smokeThreshold = 0.0f;
  float MinimumHit = 0.0f;
  float explosionInterval = 0.0f;  // seconds
  float wreckHideDelay = 0.0f;     // seconds; -1 never
  float aiTiming[kNumAITimings] = {};
  float SteerValue = 0.0f;
  float forwardAcceleration = 0.0f;
  float reverseAcceleration = 0.0f;
  float turretCoef = 0.0f;
  float coaxCoef = 0.0f;
  float slopeChangePointX = 0.0f;
  float initialSlope = 0.0f;
  float deadZone = 0.0f;
  int32_t autoReverse = 0;
  int32_t numWheels = 0;
  SWheeledVehicleWheel wheels[kMaxWheels] = {};
};

// One suspension link of a road wheel: a suspension joint and its share of the wheel.
struct STreadedVehicleLink {
  uint32_t jointCrc = 0;
  float weight = 0.0f;
};

struct STreadedVehicleRoadWheel {
  static constexpr int kMaxLinks = 2;

  uint32_t jointCrc = 0;
  float radius = 0.0f;
  int32_t side = 0;  // 0 left, 1 right
  int32_t numLinks = 0;
  STreadedVehicleLink links[kMaxLinks] = {};
};

struct STreadedVehicleBehaviour {
  static constexpr int kMaxParts = 32;
  static constexpr int kMaxSuspensionJoints = 6;
  static constexpr int kMaxRoadWheels = 24;
  static constexpr int kNumAITimings = 7;
  static constexpr int kAdjustNameSize = 24;

  // Every field 0 except the mass, which is -1 until the tuning gives one.
  void Reset() { *this = STreadedVehicleBehaviour(); }

  uint32_t nameCrc = 0;
  float mass = -1.0f;
  float maxSpeed = 0.0f;
  float reverseSpeed = 0.0f;
  float acceleration = 0.0f;
  float deceleration = 0.0f;
  float steerRate = 0.0f;
  float steerFactor = 0.0f;
  int32_t turretLimited = 0;
  float turretAzimuthLimit = 0.0f;
  float turretTurnSpeed = 0.0f;
  float gunElevationMin = 0.0f;
  float gunElevationMax = 0.0f;
  float gunElevationSpeed = 0.0f;
  float coaxAzimuthLimit = 0.0f;
  float coaxElevationMin = 0.0f;
  float coaxElevationMax = 0.0f;
  CVector4 extraGravity = {};
  float pitchReorientStrength = 0.0f;
  float pitchReorientDamping = 0.0f;
  float rollReorientStrength = 0.0f;
  float rollReorientDamping = 0.0f;
  float HitPointThreshold = 0.0f;
  float smokeThreshold = 0.0f;
  float MinimumHit = 0.0f;
  float explosionInterval = 0.0f;
  float wreckHideDelay = 0.0f;
  float aiTiming[kNumAITimings] = {};
  float SteerValue = 0.0f;
  float forwardAcceleration = 0.0f;
  float reverseAcceleration = 0.0f;
  float turretCoef = 0.0f;
  float coaxCoef = 0.0f;
  int32_t numIntactParts = 0;
  uint32_t intactParts[kMaxParts] = {};
  int32_t numWreckParts = 0;
  uint32_t wreckParts[kMaxParts] = {};
  char treadAdjust0[kAdjustNameSize] = {};
  char treadAdjust1[kAdjustNameSize] = {};
  float treadScrollScale = 0.0f;
  int32_t numSuspensionJoints = 0;
  uint32_t suspensionJoints[kMaxSuspensionJoints] = {};
  int32_t numRoadWheels = 0;
  STreadedVehicleRoadWheel roadWheels[kMaxRoadWheels] = {};
};

// The machine-gun pivot of a vehicle kind: the coax attach point's place in the vehicle, taken
// from the first vehicle of the kind that asks.
struct SVehiclePivot {
  int32_t known = 0;
  CVector3 position{0.0f, 0.0f, 0.0f};
};

struct SWheeledVehicleRuntimeData {
  static constexpr int kMaxWheels = SWheeledVehicleBehaviour::kMaxWheels;

  void Reset() { *this = SWheeledVehicleRuntimeData(); }

  uint32_t key = 0;  // the vehicle type key
  int32_t coaxJoint = 0;
  int32_t wheelJoints[kMaxWheels] = {};
  SVehiclePivot machineGunPivot;
};

struct STreadedVehicleRuntimeLink {
  int32_t suspensionPoint = 0;  // index into the suspension points; -1 when not among them
  float weight = 0.0f;
};

struct STreadedVehicleRuntimeRoadWheel {
  int32_t joint = 0;
  float radius = 0.0f;
  int32_t side = 0;
  int32_t numLinks = 0;
  STreadedVehicleRuntimeLink links[STreadedVehicleRoadWheel::kMaxLinks] = {};
};

struct STreadedVehicleRuntimeData {
  static constexpr int kMaxSuspensionPoints = STreadedVehicleBehaviour::kMaxSuspensionJoints;
  static constexpr int kMaxRoadWheels = STreadedVehicleBehaviour::kMaxRoadWheels;

  void Reset() { *this = STreadedVehicleRuntimeData(); }

  uint32_t key = 0;
  int32_t turretJoints[3] = {};
  int32_t coaxJoint = 0;
  int32_t numSuspensionPoints = 0;
  int32_t suspensionJoints[kMaxSuspensionPoints] = {};
  CVector4 suspensionPoints[kMaxSuspensionPoints] = {};  // still-pose joint positions
  int32_t numRoadWheels = 0;
  STreadedVehicleRuntimeRoadWheel roadWheels[kMaxRoadWheels] = {};
  SVehiclePivot machineGunPivot;
  SVehiclePivot mainGunPivot;
};

// One vehicle type of the level's resource stream.
struct SVehicleData {
  static constexpr int kSoundAliasHeaderSize = 32;

  void Reset() { *this = SVehicleData(); }

  uint32_t key = 0;  // the resource's key: the CRC-32 of its name
  uint32_t sob = 0;
  uint32_t behaviourId = 0;
  CVector4 centerOfMassOffset = {};
  CVector4 collisionBoxSize = {};  // half extents of the overlap box
  CVector4 collisionBoxOffset = {};
  float particleStartSpeed = 0.0f;
  uint32_t npcWeapon = 0;
  uint32_t npcMachineGun = 0;
  uint32_t explosion = 0;
  uint32_t damageSmoke = 0;
  uint32_t muzzleFlash = 0;
  uint32_t engineExhaust = 0;
  uint32_t dustTrail = 0;
  char soundAliasHeader[kSoundAliasHeaderSize] = {};
  float enginePitchMultiplier = 0.0f;
  uint32_t strip = 0;
};

// N elements and a count of the filled ones; the table never owns other memory and never grows.
template <class T, int N>
struct FixedIdContainer {
  FixedIdContainer() { Clear(); }
  FixedIdContainer(const FixedIdContainer&) = delete;
  FixedIdContainer& operator=(const FixedIdContainer&) = delete;

  static constexpr int Capacity() { return N; }
  int Count() const { return m_count; }
  T& operator[](int i) { return m_elements[i]; }
  const T& operator[](int i) const { return m_elements[i]; }

  // Every element reset, none filled.
  void Clear() {
    for (T& element : m_elements) element.Reset();
    m_count = 0;
  }
  // The next element, counted as filled; null when the table is full.
  T* Append() { return m_count < N ? &m_elements[m_count++] : nullptr; }
  // The first filled element whose `field` equals `key`, or null.
  template <class K>
  T* Find(K T::*field, K key) {
    for (int i = 0; i < m_count; ++i)
      if (m_elements[i].*field == key) return &m_elements[i];
    return nullptr;
  }

  T m_elements[N];
  int32_t m_count = 0;
};

extern FixedIdContainer<SWheeledVehicleBehaviour, 2> s_wheeledBehaviours;
extern FixedIdContainer<STreadedVehicleBehaviour, 4> s_treadedBehaviours;
extern FixedIdContainer<SWheeledVehicleRuntimeData, 2> s_wheeledRuntimeData;
extern FixedIdContainer<STreadedVehicleRuntimeData, 4> s_treadedRuntimeData;
