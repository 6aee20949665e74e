#pragma once
// A vehicle on wheels: the physics kit's raycast vehicle drives the chassis body from the
// driver input the AI's steer and throttle fill; each frame the vehicle lays tyre marks and dust
// where its wheels touch the ground, aims its machine gun within its limits and poses the
// wheel and machine-gun joints of its skeleton from the physics wheels.

#include "object/vehicle.h"

class CStripSet;
class hkDefaultAnalogDriverInput;
class hkRaycastVehicle;
class hkVehicleFramework;

class CWheeledVehicle : public CVehicle {
 public:
  static constexpr int kMaxWheels = SWheeledVehicleBehaviour::kMaxWheels;
  static constexpr float kTurningRadius = 4.2f;
  // Tyre marks: a segment continues while the wheel moves within this angle of the ground's
  // plane, on ground no steeper than kMaxSlopeAngle; it is lifted kMarkLift off the ground and
  // stretched until the wheel has rolled kMinRolledDistance.
  static constexpr float kMaxNormalAngle = 0.087266475f;
  static constexpr float kMarkLift = 0.005f;
  static constexpr float kMaxSlopeAngle = 1.48353f;
  static constexpr float kMinRolledDistance = 0.5f;
  // Slower than this the marks end; slower than kMinDustSpeed no dust rises.
  static constexpr float kMinMarkSpeed = 0.001f;
  static constexpr float kMinDustSpeed = 1.0f;
  static constexpr float kIdleAccelerator = 0.1f;

  CWheeledVehicle();
  ~CWheeledVehicle() override;

  void InitVehicle(const SVehicleData& data);
  // Builds the raycast vehicle on the chassis body, its wheels hung from their joints, the
  // action that steps it and a tyre-mark strip per wheel. Without a physics world or a chassis
  // body the vehicle has no physics and stands still.
  void InitVehicleBehaviour(const SWheeledVehicleBehaviour& behaviour);
  // The coax joint and the joints of the wheels that are posed.
  void InitRuntimeData(SWheeledVehicleRuntimeData& runtime, const SWheeledVehicleBehaviour& behaviour);

  void BeginUpdate(float ticks) override;
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  void PreMeshDraw() override;
  void UpdateBehaviour(const IVehicleBehaviourUpdater* updater) override;
  float GetMaxSpeed() const override { return m_maxSpeed; }
  // 0 without a raycast vehicle.
  float GetRpm() const override;
  float GetIdleRpm() const override { return m_idleRpm; }
  void DoVehicleInput(IAvatarContext* avatar, float x1, float y1, float x2, float y2, bool b1, bool b2,
                      bool b3) override;
  int32_t TakeDamage(unsigned part, float amount, bool byPlayer) override;
  void IDied(bool byPlayer) override;
  float GetSteerValue(float x) override { return -x * m_behaviour.SteerValue; }
  float GetAcceleration(float, bool reverse) override {
    return reverse ? m_behaviour.reverseAcceleration : m_behaviour.forwardAcceleration;
  }
  float GetTurretCoef() override { return m_behaviour.turretCoef; }
  float GetCoaxCoef() override { return m_behaviour.coaxCoef; }
  float GetTurningRadius() override { return kTurningRadius; }
  float GetCoaxAzimuth() override { return m_machineGunAzimuth; }
  float GetCoaxElevation() override { return m_machineGunElevation; }
  void SetPose() override;

  // Dust from the wheels on the ground.
  void UpdateParticles(float ticks);
  // Tyre marks under the wheels.
  void UpdateTracks(float ticks);

  // Null while the vehicle has no physics.
  hkRaycastVehicle* GetRaycastVehicle() const { return m_pVehicle; }
  hkDefaultAnalogDriverInput* GetDriverInput() const { return m_pDriverInput; }
  // Null beyond the physics wheels.
  CStripSet* GetTyreMarks(int wheel) const { return m_pStrips[wheel]; }
  const SWheeledVehicleBehaviour& GetBehaviour() const { return m_behaviour; }

 protected:
  SVehiclePivot* GetMachineGunPivotRecord() override;

 private:
  // The tuning with each wheel's hardpoint moved to its joint in the still pose.
  void ExtractHardpointsFromMesh(SWheeledVehicleBehaviour& work, const SWheeledVehicleBehaviour& b);
  void BuildPhysics(const SWheeledVehicleBehaviour& work);
  int NumPhysicsWheels() const;
  void UpdateTrack(int wheel);
  void AimMachineGun(float ticks);

  SWheeledVehicleBehaviour m_behaviour;
  hkRaycastVehicle* m_pVehicle = nullptr;
  hkDefaultAnalogDriverInput* m_pDriverInput = nullptr;
  hkVehicleFramework* m_pFramework = nullptr;
  float m_idleRpm = 0.0f;
  float m_maxSpeed = 0.0f;
  float m_machineGunAzimuth = 0.0f;
  float m_machineGunElevation = 0.0f;
  float m_dustTimers[kMaxWheels] = {};
  CStripSet* m_pStrips[kMaxWheels] = {};
  bool m_bBehaviourBuilt = false;
  float m_lastSpinAngles[kMaxWheels] = {};
  CVector4 m_lastContactPoints[kMaxWheels] = {};
};
