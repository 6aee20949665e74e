#pragma once
// The brain of a computer-driven vehicle (a tank with a turret, a main gun and a coaxial machine
// gun, or a lighter vehicle with only the machine gun). Its vehicle makes it, calls Init from its
// set-up, Update from its AI update, and switches its drive and gun permissions. The whole
// behaviour is one tactics list, normally the vehicle path-finder tactic, whose three actions
// (drive, main gun, machine gun) steer the vehicle by writing its six inputs. Far smaller than a
// soldier's brain: no pathfinding, rigs, hot spots, archetype or level of detail.

#include <cstdint>
#include <memory>

#include "ai/aiactionlist.h"
#include "ai/aiobject.h"
#include "ai/gpsmanager.h"
#include "ai/health.h"
#include "ai/targetingsystem.h"
#include "ai/timercontroller_local.h"
#include "scene/observer.h"

class BSObject;
class CVehicle;
class SceneNode;
class TriggerObject;

// The six inputs the vehicle AI's actions write into a vehicle.
struct VehicleAIInputs {
  float steer = 0.0f;
  float throttle = 0.0f;
  float turretTurn = 0.0f;
  float gunTilt = 0.0f;
  float machineGunAzimuthRate = 0.0f;
  float machineGunElevationRate = 0.0f;
};

class CVehicleAI : public AI::IAIObject, public ISubject {
 public:
  // The flag word. The vehicle sets and clears the permission bits on its script messages and at
  // its death; the squad's vehicle behaviour sets hold-fire and drive-fast every update.
  static constexpr uint32_t kFlagSquadRegistered = 0x80000000;
  static constexpr uint32_t kFlagHasBeenHit = 0x40000000;
  static constexpr uint32_t kFlagIsDying = 0x20000000;
  static constexpr uint32_t kFlagNemesis = 0x10000000;
  static constexpr uint32_t kFlagMotionDrives = 0x08000000;
  static constexpr uint32_t kFlagMainGunFires = 0x04000000;
  static constexpr uint32_t kFlagMachineGunFires = 0x02000000;
  static constexpr uint32_t kFlagHoldFire = 0x01000000;  // blocks both guns
  // Set from the squad's rush flag; passed to the vehicle's acceleration rule.
  static constexpr uint32_t kFlagDriveFast = 0x00800000;
  static constexpr uint32_t kInitialFlags = kFlagMotionDrives | kFlagMainGunFires | kFlagMachineGunFires;

  static constexpr int kNumTimings = 7;
  // Places in the timing block (seconds, except the distance), which holds the brain's fixed
  // starting values.
  static constexpr int kTimingAimTime = 0;             // the longest a main-gun aim may take
  static constexpr int kTimingDriveInterval = 1;       // a drive order's length; the main gun's wait
  static constexpr int kTimingMainGunSettle = 2;       // rest on target before the main-gun shot
  static constexpr int kTimingMachineGunBurst = 3;     // a machine-gun burst's length
  static constexpr int kTimingMachineGunInterval = 4;  // the machine gun's wait between bursts
  static constexpr int kTimingMachineGunShot = 5;      // between two machine-gun shots
  static constexpr int kTimingMainGunMinDistance = 6;  // nearer targets get the machine gun

  // The brain's six timers (seconds, counting up), held under this owner.
  static constexpr AI::TIMER_TACTIC_ID kTimerOwner = 7;
  static constexpr unsigned kTimerAim = 0;
  static constexpr unsigned kTimerMachineGunBurst = 1;
  static constexpr unsigned kTimerDrive = 2;  // the drive order and the main-gun cycle
  static constexpr unsigned kTimerMachineGunCycle = 3;
  static constexpr unsigned kTimerMainGunSettle = 4;
  static constexpr unsigned kTimerMachineGunShot = 5;
  static constexpr unsigned kNumTimers = 6;

  // Properties of the vehicle's level object (yes/no, yes/no, float), given by their keys.
  static constexpr uint32_t kPropMayDrive = 0x3543808E;
  static constexpr uint32_t kPropMayFire = 0x087EC7F5;
  static constexpr uint32_t kPropRange = 0xBBC50037;
  // The tactics list of a vehicle whose level object names none.
  static constexpr uint32_t kDefaultTacticsList = 0x6F4B9BEE;
  // The targeting range of a vehicle whose level object gives 0 or less.
  static constexpr float kDefaultRange = 50.0f;
  static constexpr int32_t kTeamUnset = 255;
  // Attach points the brain looks from: the turret's, else the coaxial gun's.
  static constexpr uint32_t kAttachTurret = 0x565e0520;  // "JO_TURRET_01"
  static constexpr uint32_t kAttachCoax = 0xee800c0e;    // "JO_COAX_01"

  CVehicleAI() = default;
  // The squad member controller goes with the brain, taking it out of its squad.
  ~CVehicleAI() override = default;

  // Reads the vehicle's level object; the two numbers are not used (the squad is the level
  // object's "Squad").
  void Init(SceneNode& vehicle, unsigned int squadId, unsigned int archetypeKey) override;
  // Nothing while the squad has given the vehicle no micro objective (so nothing without a
  // squad); otherwise timers, targeting, a tactic search when no action is queued, then the
  // actions.
  void Update(float frames) override;
  // The squad of the level object's "Squad" picks its current objective point again.
  void ResetObjectivePath();

  void SerializeSaveData() override {}
  SceneNode* GetGameObject() override { return m_pGameObject; }
  AI::Pathfinding::PathfinderController* Pathfinding() override { return nullptr; }
  TacticsList* Tactics() override { return m_pTactics; }
  void SetTactics(TacticsList* /*tactics*/) override {}
  AIActionList* Actions() override { return &m_actions; }
  TargetingSystem* Targeting() override { return &m_targeting; }
  // Registers with the squad of the level object's "Squad" on the first call only; null when
  // that squad does not exist.
  GpsMemberController* GetSquadMemberController() override;
  AI::RuntimeRig::RigController* GetRigController() override { return nullptr; }
  AI::Life::Health* GetHealthController() override { return &m_health; }
  HotSpotController* GetHotSpotController() override { return nullptr; }
  AI::TimerController* GetTimerController() override { return &m_timers; }
  const AI::Pathfinding::PathfinderController* Pathfinding() const override { return nullptr; }
  const AIActionList* Actions() const override { return &m_actions; }
  const TargetingSystem* Targeting() const override { return &m_targeting; }
  const AI::Life::Health* GetHealthController() const override { return &m_health; }
  const Archetype* GetArchetype() override { return nullptr; }
  CVehicleAI* AsCVehicleAIObject() override { return this; }
  void StartDeathFadeOut(float /*time*/) override {}
  void EndDeathFadeOut() override {}
  void InterruptAI() override { m_actions.ClearActionList(); }
  const char* GetName() const override { return nullptr; }
  void GetStablePosition(CVector3& out) override { out = GetPosition(); }
  // In the ground plane; 0 without a squad.
  float GetDistanceToMicroObjectiveSquared() override;
  // The turret's attach point in the world, else the coaxial gun's, else the vehicle's position.
  CVector3 GetVisionPoint() override;
  ITactic* GetCurrentTactic() override { return m_pCurrentTactic; }
  void SetAILOD(AI_LOD /*lod*/) override {}
  AI_LOD GetAILOD() const override { return AI_LOD_FULL; }
  int GetTeam() const override { return m_team; }
  // A hit drops the queued actions.
  void SetHasBeenHit(bool hit) override;
  bool GetHasBeenHit() const override { return HasFlags(kFlagHasBeenHit); }
  void SetIsDying(bool dying) override { dying ? SetFlags(kFlagIsDying) : ClearFlags(kFlagIsDying); }
  bool GetIsDying() const override { return HasFlags(kFlagIsDying); }
  bool GetCanGoProne() const override { return false; }
  bool GetIsNemesis() const override { return HasFlags(kFlagNemesis); }
  float GetAccuracy() const override { return m_accuracy; }

  // The vehicle's world position, kept in the brain's cache.
  const CVector3& GetPosition() const;
  TacticsList* Tactics() const { return m_pTactics; }
  BSObject* GetScriptObject() const { return m_pScriptObject; }
  // Null when the game object is not a vehicle.
  CVehicle* GetVehicle() const;

  uint32_t GetFlags() const { return m_flags; }
  bool HasFlags(uint32_t bits) const { return (m_flags & bits) == bits; }
  void SetFlags(uint32_t bits) { m_flags |= bits; }
  void ClearFlags(uint32_t bits) { m_flags &= ~bits; }
  float GetTiming(int place) const { return m_timings[place]; }

  SceneNode* m_pGameObject = nullptr;
  BSObject* m_pScriptObject = nullptr;
  mutable CVector3 m_position{0.0f, 0.0f, 0.0f};
  AI::TimerController m_timers;
  // Aim time, drive interval, main-gun settle time, machine-gun burst time, machine-gun interval,
  // machine-gun shot interval, main-gun minimum distance.
  float m_timings[kNumTimings] = {3.0f, 3.0f, 1.0f, 3.0f, 2.0f, 0.2f, 15.0f};
  TacticsList* m_pTactics = nullptr;
  ITactic* m_pCurrentTactic = nullptr;
  AIActionList m_actions;
  TargetingSystem m_targeting;
  std::unique_ptr<GpsMemberController> m_pSquadMember;
  AI::Life::Health m_health;
  int32_t m_team = kTeamUnset;
  float m_accuracy = 0.0f;
  uint32_t m_flags = kInitialFlags;

 private:
  // The level object the vehicle was placed from; null for a vehicle placed without one.
  const TriggerObject* GetTrigger() const;
  void InitTimers();
};
