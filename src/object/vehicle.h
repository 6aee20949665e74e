#pragma once
// A vehicle: a smart object whose chassis is the smart object's rigid body, driven by its
// embedded vehicle AI through six input values, steered by its controllers, targetable by
// enemy AI. It takes damage once a frame, dies with an explosion and a burning wreck, sounds its
// engine, fires its machine gun on the AI's request and crushes soldiers and the player it
// drives into. The wheeled and treaded kinds add their drive model, pose and damage rule.

#include <cstdint>

#include "ai/targetableobject.h"
#include "ai/vehicleai.h"
#include "corelib/math_matrix.h"
#include "object/vehicledata.h"
#include "scene/icontrolled.h"
#include "smart_object/instance.h"
#include "sound/soundaliasevent.h"

class CBullet;
class CCollision;
class CWeapon;
class IAvatarContext;
class IVehicleBehaviourUpdater;
class TriggerObject;
class hkRigidBody;
class hkSimpleShapePhantom;
namespace MeshActor {
class Instance;
}

class CVehicle : public SmartObject::Instance, public IControlled {
 public:
  enum Input : int {
    kInputSteer,
    kInputThrottle,
    kInputTurretTurn,
    kInputGunTilt,
    kInputMachineGunAzimuthRate,
    kInputMachineGunElevationRate,
    kNumInputs
  };
  // Engine sound states.
  enum EngineSound : int32_t { kEngineOff = 0, kEngineStarting = 1, kEngineRunning = 2, kEngineStopping = 3 };
  static constexpr int kNumDustTrails = 6;
  // Simulation ticks run at 59.94 a second.
  static constexpr float kSecondsPerTick = 0.016683351f;
  static constexpr int kAmmunition = 100;
  // Script messages the vehicle answers.
  static constexpr uint32_t kMsgLevelStart = 0x25e5f251;
  static constexpr uint32_t kMsgActivate = 0x4f1066fb;
  static constexpr uint32_t kMsgDeactivate = 0xb16bd083;
  static constexpr uint32_t kMsgMotionOn = 0x0454ac1d;
  static constexpr uint32_t kMsgMotionOff = 0x13a2f2aa;
  static constexpr uint32_t kMsgWeaponsOn = 0xf6531be8;
  static constexpr uint32_t kMsgWeaponsOff = 0x0fc56e1f;
  static constexpr uint32_t kMsgDestroy = 0xbd5a5da6;
  // Level-object properties.
  static constexpr uint32_t kPropSquad = 0x0e11d0e3;
  static constexpr uint32_t kPropStartHidden = 0xf6009531;
  static constexpr uint32_t kPropExplosion = 0xf366e3bf;
  static constexpr uint32_t kPropDamageSmoke = 0xdad3aff8;
  static constexpr uint32_t kPropEngineExhaust = 0xecd8cff7;
  static constexpr uint32_t kPropDustTrail = 0x797f01a6;
  static constexpr uint32_t kPropDeathGroups = 0xcdc15faa;
  static constexpr uint32_t kMsgVehicleDied = 0xb11233d6;
  // Attach points.
  static constexpr uint32_t kAttachCoax = 0xee800c0e;  // "JO_COAX_01"
  static constexpr uint32_t kAttachSmoke = 0x4da8acc5;
  static constexpr uint32_t kAttachExhaust1 = 0x3239e89f;
  static constexpr uint32_t kAttachExhaust2 = 0xab30b925;
  // The parking place of a hidden vehicle lies this far below its level object.
  static constexpr float kParkingDrop = 35.0f;
  // Squared chassis speed above which the vehicle runs the player over.
  static constexpr float kRunOverSpeedSq = 0.1f;
  static constexpr float kOverlapCameraRangeSq = 49.0f;
  static constexpr uint32_t kOverlapFilterInfo = 31;

  CVehicle();
  ~CVehicle() override;

  // The frame-slot counter starts again (per level start and restart).
  static void Reset();

  // The common part of the vehicle's set-up from its type; called once by the creation.
  void InitVehicle(const SVehicleData& data);

  virtual void SetAssociatedTrigger(TriggerObject* trigger) { m_pTrigger = trigger; }
  virtual void UpdateBehaviour(const IVehicleBehaviourUpdater* updater) = 0;
  // The length of the chassis body's linear velocity; 0 without a body.
  virtual float GetSpeed() const;
  // The chassis keeps its direction of travel at the new speed; a still body stays still.
  virtual void SetSpeed(float speed);
  virtual float GetMaxSpeed() const = 0;
  virtual float GetRpm() const = 0;
  virtual float GetIdleRpm() const = 0;
  virtual void DoVehicleInput(IAvatarContext* avatar, float x1, float y1, float x2, float y2, bool b1, bool b2,
                              bool b3) = 0;
  virtual void StartRecoil() {}
  virtual void ShootMainGunFromAi() {}
  // Fires the machine gun from the attach point; nothing without a machine gun.
  virtual void ShootMachineGunFromAi(unsigned attachPoint);
  // 1 when the damage was accepted.
  virtual int32_t TakeDamage(unsigned part, float amount, bool byPlayer) = 0;
  virtual void IDied(bool byPlayer);
  virtual float GetSteerValue(float) { return 0.0f; }
  virtual float GetAcceleration(float, bool /*reverse*/) { return 0.0f; }
  virtual float GetTurretCoef() { return 0.0f; }
  virtual float GetCoaxCoef() { return 0.0f; }
  virtual float GetTurningRadius() { return 0.0f; }
  virtual bool HasTurret() { return false; }
  virtual CVector3* GetMainGunPivot() { return nullptr; }
  // The coax attach point's place in the vehicle, found once per vehicle type; (0, 0, 0) when
  // the vehicle has no such attach point.
  virtual CVector3* GetMachineGunPivot();
  virtual float GetTurretAzimuth() { return 0.0f; }
  virtual float GetTurretElevation() { return 0.0f; }
  virtual bool IsTurretElevationLimitReached() { return false; }
  virtual float GetCoaxAzimuth() { return 0.0f; }
  virtual float GetCoaxElevation() { return 0.0f; }
  virtual void SetPose() = 0;
  virtual CVehicle* AsVehicleObject() { return this; }

  // Scene-node face.
  void BeginUpdate(float ticks) override;
  void UpdateAI(float ticks) override;
  void PostUpdate(float ticks) override;
  // The embedded vehicle AI.
  AI::IAIObject* GetAIObject() const override { return const_cast<CVehicleAI*>(&m_vehicleAI); }
  ITargetableObject* GetTargetableObject() override { return &m_targetable; }
  const ITargetableObject* GetTargetableObject() const override { return &m_targetable; }
  CVehicle* AsVehicle() override { return this; }
  const CVehicle* AsVehicle() const override { return this; }
  // Places the node and, unless hidden, the chassis body.
  void SetTMLocalToWorld(const CMatrix& world) override;
  bool CanHandleDamage() const override { return true; }
  // Only the first damage of a frame counts; friendly and some projectile damage is ignored.
  void HandleDamage(const DamageEvent& event) override;
  void PreMeshDraw() override {}
  void PostMeshDraw() override {}

  // Receiver face.
  void HandleEventOrMessage(IEvent& event) override;
  // The level object's broadcast groups; none without a level object.
  int GetNumBroadcastGroups() const override;
  uint32_t GetBroadcastGroup(int index) const override;

  // A body the overlap box found: a soldier takes vehicle-collision damage; the player ahead of
  // a moving vehicle is run over, once.
  void Visit(SceneNode& node);
  // The damage total passed the smoke threshold.
  void OnVehicleDamaged();
  void UpdateSound();

  float GetInput(Input input) const { return m_inputs[input]; }
  void SetInput(Input input, float value) { m_inputs[input] = value; }
  float GetEnginePitchMultiplier() const { return m_enginePitchMultiplier; }
  CVehicleAI& GetVehicleAI() { return m_vehicleAI; }
  TriggerObject* GetAssociatedTrigger() const { return m_pTrigger; }
  uint32_t GetTypeKey() const { return m_typeKey; }
  int32_t GetFrameSlot() const { return m_frameSlot; }
  CWeapon* GetMachineGun() const { return m_pMachineGun; }
  float GetDamageThisFrame() const { return m_damageThisFrame; }
  float GetDamageTotal() const { return m_damageTotal; }
  bool IsHidden() const { return m_bHidden != 0; }
  bool IsDead() const { return m_bDead != 0; }
  bool IsRunOverDone() const { return m_bRunOverDone != 0; }
  int32_t GetEngineSoundState() const { return m_engineSoundState; }
  const CMatrix& GetParkingMatrix() const { return m_parkingMatrix; }
  // The chassis: the smart object's rigid body; null while it has none.
  hkRigidBody* GetChassisBody() const;

 protected:
  // False also before the game settings are loaded.
  static bool IsMultiplayerGame();
  // Where this vehicle's kind keeps its machine-gun pivot; null for a vehicle of no kind.
  virtual SVehiclePivot* GetMachineGunPivotRecord() { return nullptr; }

  // The wreck of a dead vehicle: explodes on the first dead frame (the explosion then follows
  // the smoke attach point every `explosionInterval` seconds when `followExplosion`) and, unless
  // `wreckHideDelay` is -1, hides once that many seconds have passed and the first avatar's
  // camera looks away from it.
  void UpdateWreck(float ticks, float explosionInterval, float wreckHideDelay, bool followExplosion);
  // A bullet this vehicle fired passes through (false). Any other: a projectile's damage goes
  // straight to TakeDamage, and a single-player avatar's hit is counted (true).
  bool TakeBulletDamage(CBullet& bullet, const CCollision& collision);
  // Places the weapon at the attach point and fires one full-strength shot along its front.
  void FireWeapon(CWeapon& weapon, unsigned attachPoint);
  // The attach point's place in the vehicle, found once and kept in the record (this vehicle's
  // own without one); (0, 0, 0) when the vehicle has no such attach point.
  CVector3* FindPivot(SVehiclePivot* record, uint32_t attachPoint);
  // A pooled mesh actor of the level object's file-name property, else of the type's CRC; null
  // for none.
  MeshActor::Instance* AllocateLevelEffect(uint32_t property, uint32_t fallback);
  static MeshActor::Instance* AllocateEffect(uint32_t crc);
  // Stops the actor's gag and everything it started.
  static void StopActor(MeshActor::Instance* actor);
  SceneNodeSoundEmitter& GetEmitter() { return m_emitter; }
  const char* GetSoundAliasHeader() const { return m_soundAliasHeader; }
  // Dust trail i (0..5); null when the type has none.
  MeshActor::Instance* GetDustTrail(int i) const { return m_pDustTrails[i]; }
  float GetParticleStartSpeed() const { return m_particleStartSpeed; }
  uint32_t GetStripCrc() const { return m_stripCrc; }
  uint32_t GetMainGunCrc() const { return m_mainGunCrc; }
  int32_t GetWeaponAmmunition() const { return m_weaponAmmunition; }

  float m_damageTotal = 0.0f;
  int32_t m_bDead = 0;
  int32_t m_bDamageSmokeRunning = 0;
  float m_timeSinceDeath = 0.0f;
  float m_lastExplosionUpdate = 0.0f;
  int32_t m_bExploded = 0;  // the wreck's explosion has started since the last death

 private:
  void AllocateEffects(const SVehicleData& data);
  void ReleaseEffects();
  void SendDeathMessage();
  void CreateOverlapPhantom();
  void CheckOverlaps();
  bool OverlapCheckDue() const;
  void FollowAttachPoint(MeshActor::Instance& actor, uint32_t point);
  void UpdateExhaust();
  void RunOver(Player& player);
  void PlayAlias(const char* format);
  void Activate();
  void StartEngineSound(uint32_t& held, int state);
  void EndEngineSound(uint32_t& held);
  void StopDamageSmoke();
  void HideWreck();
  bool IsBehindFirstCamera() const;

  static int32_t s_nextSlot;

  float m_inputs[kNumInputs] = {};
  float m_damageThisFrame = 0.0f;
  float m_enginePitchMultiplier = 0.0f;
  MeshActor::Instance* m_pExplosion = nullptr;
  MeshActor::Instance* m_pDamageSmoke = nullptr;
  MeshActor::Instance* m_pExhaust[2] = {};
  MeshActor::Instance* m_pDustTrails[kNumDustTrails] = {};
  int32_t m_bExhaustStarted = 0;
  int32_t m_weaponAmmunition = kAmmunition;
  uint32_t m_typeKey = 0;
  CVector4 m_centerOfMassOffset = {};
  CVector4 m_collisionBoxSize = {};
  CVector4 m_collisionBoxOffset = {};
  float m_particleStartSpeed = 0.0f;
  uint32_t m_mainGunCrc = 0;
  uint32_t m_machineGunCrc = 0;
  uint32_t m_stripCrc = 0;
  TriggerObject* m_pTrigger = nullptr;
  int32_t m_frameSlot = 0;
  hkSimpleShapePhantom* m_pPhantom = nullptr;
  int32_t m_bFirstUpdate = 1;
  CVehicleAI m_vehicleAI;
  CWeapon* m_pMachineGun = nullptr;
  TargetableVehicleObject m_targetable;
  int32_t m_bRunOverDone = 0;
  int32_t m_bHidden = 0;
  CMatrix m_parkingMatrix = _Mat_Data;
  SceneNodeSoundEmitter m_emitter;
  uint32_t m_engineLoopSound = 0;
  uint32_t m_engineStartSound = 0;
  uint32_t m_engineStopSound = 0;
  int32_t m_engineSoundState = kEngineOff;
  char m_soundAliasHeader[SVehicleData::kSoundAliasHeaderSize] = {};
  SVehiclePivot m_ownPivot;
};

// The pad controller of a vehicle: port 0's vehicle axes and buttons go to DoVehicleInput.
class CVehicleController : public IControlContext {
 public:
  // Pad axes and buttons the controller reads.
  static constexpr int kAxes[4] = {156, 157, 158, 159};
  static constexpr int kButtons[3] = {23, 18, 16};

  void PreUpdate(IControlled* controlled, float ticks) override;
  void PostUpdate(IControlled* /*controlled*/) override {}
  int GetControllerID() const override { return 0; }
  void SetControllerID(int /*id*/) override {}
  // x times 1.414, kept within [-1, 1].
  static float DoBiAxialScale(float x);
};
