#pragma once
// A tank: its hull is the smart object's rigid body, a list shape two of whose children are the
// treads. It drives by forces of its own (the tread controller on the hull's contacts and two
// pushes at the hull's sides), is held level by two upright actions and pressed down by an
// extra gravity. On top it turns a turret with a main gun the AI fires (recoil and muzzle
// flash), aims a coaxial machine gun, lays tread marks and dust, scrolls its tread textures,
// poses road wheels and suspension from ray casts, and sounds its turret and gun.

#include "object/vehicle.h"

class CStripSet;
class CTreadController;
class CSuperGravity;
class hkReorientAction;
class hkShape;

class CTreadedVehicle : public CVehicle {
 public:
  // Name identifiers of the tread shapes among the hull's list-shape children.
  static constexpr uint32_t kLeftTreadIds[2] = {0x4d033852, 0xc80009b9};
  static constexpr uint32_t kRightTreadIds[2] = {0xadec2b90, 0x67b219ab};
  // The filter word of the hull's other children, and of the suspension rays.
  static constexpr uint32_t kHullPartFilterInfo = 30;
  static constexpr uint32_t kSuspensionRayFilterInfo = 19;
  static constexpr uint32_t kPropMuzzleFlash = 0x822450a9;
  static constexpr uint32_t kAttachMainGun = 0xf4767b76;
  static constexpr uint32_t kAttachTurret = 0x565e0520;  // "JO_TURRET_01"
  static constexpr float kRecoilTicks = 78.0f;
  static constexpr float kTurningRadius = 3.0f;
  static constexpr float kIdleRpm = 1000.0f;
  // Suspension offsets stay within this of the still pose.
  static constexpr float kMaxSuspensionOffset = 0.2f;
  static constexpr float kPoseRangeSq = 1000.0f;

  CTreadedVehicle();
  ~CTreadedVehicle() override;

  void InitVehicle(const SVehicleData& data);
  // Finds the treads, and makes the tread controller, the tread marks, the extra gravity, the
  // upright actions, the mark corners and the tread textures. Without a hull body the tank has
  // no drive.
  void InitVehicleBehaviour(const STreadedVehicleBehaviour& behaviour);
  // The turret and coax joints, the suspension points and the road wheels' links.
  void InitRuntimeData(STreadedVehicleRuntimeData& runtime, const STreadedVehicleBehaviour& behaviour);

  void BeginUpdate(float ticks) override;
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  void PreMeshDraw() override;
  void PostMeshDraw() override;
  void UpdateBehaviour(const IVehicleBehaviourUpdater* updater) override;
  float GetMaxSpeed() const override { return m_behaviour.maxSpeed; }
  float GetRpm() const override;
  float GetIdleRpm() const override { return kIdleRpm; }
  void DoVehicleInput(IAvatarContext* avatar, float x1, float y1, float x2, float y2, bool b1, bool b2,
                      bool b3) override;
  void StartRecoil() override { m_recoilTimer = kRecoilTicks; }
  void ShootMainGunFromAi() override;
  int32_t TakeDamage(unsigned part, float amount, bool byPlayer) override;
  void IDied(bool byPlayer) override;
  float GetSteerValue(float x) override { return -x * m_behaviour.SteerValue; }
  float GetAcceleration(float x, bool reverse) override;
  float GetTurretCoef() override { return m_behaviour.turretCoef; }
  float GetCoaxCoef() override { return m_behaviour.coaxCoef; }
  float GetTurningRadius() override { return kTurningRadius; }
  bool HasTurret() override { return true; }
  // The "JO_TURRET_01" attach point's place, found once per tank kind.
  CVector3* GetMainGunPivot() override;
  float GetTurretAzimuth() override { return m_turretAzimuth; }
  float GetTurretElevation() override { return m_gunElevation; }
  bool IsTurretElevationLimitReached() override { return m_bElevationLimitReached != 0; }
  float GetCoaxAzimuth() override { return m_coaxAzimuth; }
  float GetCoaxElevation() override { return m_coaxElevation; }
  void SetPose() override;

  void StartTurretTurnSound();
  void StopTurretTurnSound(bool withEnd);
  void StartGunTiltSound();
  void StopGunTiltSound(bool withEnd);
  using CVehicle::GetTMLocalToWorld;
  void GetTMLocalToWorld(CMatrix& out) const { out = CVehicle::GetTMLocalToWorld(); }

  // Smoothing: target when within dt x rate of it, else dt x rate closer.
  static float Smooth(float current, float target, float dt, float rate);
  // The barrel's offset along the gun at recoil timer t: back 0.5 within 3 ticks, home over 75.
  static float RecoilOffset(float t);

  CTreadController* GetTreadController() const { return m_pTreadController; }
  float GetLeftTreadSpeed() const { return m_leftTreadSpeed; }
  float GetRightTreadSpeed() const { return m_rightTreadSpeed; }
  float GetDriveCommand() const { return m_driveCommand; }
  float GetSteerCommand() const { return m_steerCommand; }
  float GetRecoilTimer() const { return m_recoilTimer; }
  float GetSuspensionOffset(int i) const { return m_suspensionOffsets[i]; }
  const CVector4& GetTreadTextureOffset(int side) const { return m_treadTextureOffsets[side]; }
  CWeapon* GetMainGun() const { return m_pMainGun; }
  CStripSet* GetTreadMarks(int side) const { return side == 0 ? m_pLeftMarks : m_pRightMarks; }
  bool IsTurretSoundPlaying() const { return m_bTurretSoundPlaying != 0; }
  bool IsGunSoundPlaying() const { return m_bGunSoundPlaying != 0; }
  const STreadedVehicleBehaviour& GetBehaviour() const { return m_behaviour; }

 protected:
  SVehiclePivot* GetMachineGunPivotRecord() override;

 private:
  enum Side : int { kLeft = 0, kRight = 1 };
  enum Corner : int {
    kLeftFrontInner,
    kLeftFrontOuter,
    kRightFrontInner,
    kRightFrontOuter,
    kLeftRearInner,
    kLeftRearOuter,
    kRightRearInner,
    kRightRearOuter,
    kNumCorners
  };

  void FindTreadShapes(const hkShape*& left, const hkShape*& right);
  void CreateActions();
  void ReleaseActions();
  void FindMarkCorners();
  void CreateMainGun();
  void UpdateCommands(float dt);
  void UpdateAngles(float dt);
  void UpdateTreads(float dt);
  void UpdateTreadMarks(float ticks);
  void UpdateTreadDust(float ticks);
  void UpdateSounds();
  void CastSuspensionRays(const STreadedVehicleRuntimeData& runtime);
  void PoseTurret(float* pose, const STreadedVehicleRuntimeData& runtime);
  void PoseRunningGear(float* pose, const STreadedVehicleRuntimeData& runtime);
  CVector3 HullToWorld(const CVector4& point) const;
  void StopSound(uint32_t& id, int32_t& playing, const char* endFormat);
  void StartSound(uint32_t& id, int32_t& playing, const char* loopFormat);
  uint32_t PlaySound(const char* format);

  uint32_t m_turretSoundId = 0;
  int32_t m_bTurretSoundPlaying = 0;
  uint32_t m_gunSoundId = 0;
  int32_t m_bGunSoundPlaying = 0;
  CVector4 m_treadTextureOffsets[2];
  float* m_pTreadAdjust[2] = {};
  float m_treadScrollScale = 0.0f;
  CTreadController* m_pTreadController = nullptr;
  STreadedVehicleBehaviour m_behaviour;
  float m_leftTreadSpeed = 0.0f;
  float m_rightTreadSpeed = 0.0f;
  float m_leftTreadDistance = 0.0f;
  float m_rightTreadDistance = 0.0f;
  float m_suspensionOffsets[STreadedVehicleBehaviour::kMaxSuspensionJoints] = {};
  CVector3 m_lastPosition{0.0f, 0.0f, 0.0f};
  int32_t m_bElevationLimitReached = 0;
  CSuperGravity* m_pExtraGravity = nullptr;
  hkReorientAction* m_pPitchUpright = nullptr;
  hkReorientAction* m_pRollUpright = nullptr;
  float m_inputCopies[kNumInputs] = {};
  float m_driveCommand = 0.0f;
  float m_steerCommand = 0.0f;
  float m_turretAzimuth = 0.0f;
  float m_gunElevation = 0.0f;
  float m_coaxAzimuth = 0.0f;
  float m_coaxElevation = 0.0f;
  float m_recoilTimer = 0.0f;
  CWeapon* m_pMainGun = nullptr;
  MeshActor::Instance* m_pMuzzleFlash = nullptr;
  int32_t m_bDustRunning = 0;
  CStripSet* m_pLeftMarks = nullptr;
  bool m_bBehaviourBuilt = false;
  CStripSet* m_pRightMarks = nullptr;
  CVector3 m_lastMarkPoints[2] = {CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f)};
  float m_lastAlongTrackSpeed = 0.0f;
  CVector4 m_markCorners[kNumCorners] = {};
  CVector4 m_leftTreadAxis = {};
  int32_t m_bMainGunMade = 0;
};
