#pragma once
// The three actions of a computer-driven vehicle, which steer it by writing its six inputs: a drive
// to the squad's micro objective, an aimed main-gun shot (or a machine-gun burst when the main gun
// has no line or the target is too near), and a machine-gun burst that usually runs beside a
// drive. Each reads the vehicle brain's permission flags, timings and timers.

#include <cstdint>

#include "ai/aiaction.h"
#include "ai/targetableobject.h"
#include "corelib/math_vector.h"
#include "scene/weakptr.h"

class CVehicle;
class CVehicleAI;

// A drive to a point, which ends when the drive interval is over, the squad moves its micro
// objective, driving is no longer allowed, or (team 1) the player stands close ahead.
class CVehicleMotionAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x564D4F54;  // VMOT
  // A friendly vehicle stops for the player nearer than this...
  static constexpr float kPlayerStopDistance = 10.0f;
  // ...within this cosine of its heading.
  static constexpr float kPlayerStopCosine = 0.76f;

  unsigned GetType() override { return kType; }
  virtual void SetVehicleMoveTo(const CVector3& goal) { m_moveTo = goal; }
  int Run(float frames, AI::IAIObject* agent) override;

 private:
  CVector3 m_moveTo{0.0f, 0.0f, 0.0f};
};

// Aims the turret and gun at the target, then fires the main gun once the gun has rested on it
// for the settle time; with no clear line along the gun, or a target nearer than the main gun's
// minimum distance, fires a machine-gun burst instead. An aim that takes longer than the aim time
// stops where it is and decides on the line it then has.
class CVehicleTankGunFireAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x56544652;  // VTFR
  // Both aim errors below this (radians): the turret is on target.
  static constexpr float kOnTarget = 0.01f;
  // The target is aimed at this much below its weapon aim location.
  static constexpr float kAimDrop = 0.5f;
  // How far along the gun its line is tested.
  static constexpr float kGunLineLength = 15.0f;
  // Picks the machine gun's fire effect in the vehicle's data.
  static constexpr unsigned kMachineGunId = 0x884D72E4;

  explicit CVehicleTankGunFireAction(TargetableObject* target) { m_target.Set(target); }
  unsigned GetType() override { return kType; }
  int Run(float frames, AI::IAIObject* agent) override;
  TargetableObject* GetTarget() const { return m_target.Get(); }
  bool IsAimed() const { return m_aimed != 0; }
  bool IsMachineGunMode() const { return m_machineGunMode != 0; }

 private:
  // Turns towards the target; 1 while it still turns, else the decision once at rest.
  int Aim(CVehicleAI& brain, CVehicle& vehicle, const CVector3& toTarget, float distance);
  // The line along the gun as it points now is blocked, or the target is too near.
  bool PrefersMachineGun(CVehicleAI& brain, CVehicle& vehicle, float distance) const;
  int FireMainGun(CVehicleAI& brain, CVehicle& vehicle);
  int FireMachineGun(CVehicleAI& brain, CVehicle& vehicle);

  WeakPtr<TargetableObject> m_target;
  int32_t m_aimed = 0;
  int32_t m_machineGunMode = 0;
};

// A burst of the coaxial machine gun: it follows the target and fires a shot every shot interval
// while both aim errors are small, until the burst time is over.
class CVehicleMachineGunFireAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x564D4652;  // VMFR
  // Both aim errors below this (radians): close enough to shoot.
  static constexpr float kOnTarget = 0.08f;
  // Picks the coaxial gun's fire effect in the vehicle's data.
  static constexpr unsigned kMachineGunId = 0xF1C68EE3;

  explicit CVehicleMachineGunFireAction(TargetableObject* target) { m_target.Set(target); }
  unsigned GetType() override { return kType; }
  int Run(float frames, AI::IAIObject* agent) override;
  TargetableObject* GetTarget() const { return m_target.Get(); }

 private:
  WeakPtr<TargetableObject> m_target;
};
