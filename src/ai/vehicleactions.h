// Holds only what the vehicle path-finder tactic needs so far: the vehicle actions it queues, each
// keeping what it was given and ending in the frame it runs.
#pragma once

#include "ai/aiaction.h"
#include "ai/targetableobject.h"
#include "ai_script/weakptr.h"
#include "corelib/math_vector.h"

// A vehicle's action aimed at a target (a weak reference).
class CVehicleTargetAction : public AIAction {
 public:
  explicit CVehicleTargetAction(TargetableObject* target) { m_target.Set(target); }
  TargetableObject* GetTarget() const { return m_target.Get(); }
  int Run(float /*frames*/, AI::IAIObject* /*agent*/) override { return 0; }

 private:
  WeakPtr<TargetableObject> m_target;
};

// A shot of the vehicle's main gun.
class CVehicleTankGunFireAction : public CVehicleTargetAction {
 public:
  static constexpr unsigned kType = 0x56544746;  // VTGF
  using CVehicleTargetAction::CVehicleTargetAction;
  unsigned GetType() override { return kType; }
};

// A burst of the vehicle's machine gun.
class CVehicleMachineGunFireAction : public CVehicleTargetAction {
 public:
  static constexpr unsigned kType = 0x564d4746;  // VMGF
  using CVehicleTargetAction::CVehicleTargetAction;
  unsigned GetType() override { return kType; }
};

// A drive to a point.
class CVehicleMotionAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x564d4f54;  // VMOT
  unsigned GetType() override { return kType; }
  void SetVehicleMoveTo(const CVector3& goal) { m_goal = goal; }
  const CVector3& GetGoal() const { return m_goal; }
  int Run(float /*frames*/, AI::IAIObject* /*agent*/) override { return 0; }

 private:
  CVector3 m_goal{0.0f, 0.0f, 0.0f};
};
