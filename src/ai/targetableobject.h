// Holds only what the smart objects, the player, the soldiers and the vehicles need so far.
#pragma once

#include <vector>

#include "ai/calllog.h"
#include "corelib/math_vector.h"
#include "scene/observer.h"

class CSoldierObject;
class CVehicle;
class IRigController;
class SoldierAI;
namespace AI {
class IAIObject;
}

// What a scene node shows the AI when it can be aimed at.
class ITargetableObject {
 public:
  virtual ~ITargetableObject() = default;
  // The team the object counts as for targeting (the HUD's crosshair compares it).
  virtual int GetTargetTeam() const { return 0; }
};

// Something AI can aim at. A registered target is filed with the targeting system from its
// construction to its destruction.
class TargetableObject : public ISubject, public ITargetableObject {
 public:
  explicit TargetableObject(bool registerTarget);
  // Leaves the targeting system; its observers hear that it is gone (8).
  ~TargetableObject() override;

  // The target's world position; (0, 0, 0) in the base.
  virtual void GetPosition(CVector3& out) const { out = CVector3(0.0f, 0.0f, 0.0f); }
  virtual CVector3 GetVisualAimLocation(const AI::IAIObject* /*ai*/) const {
    CVector3 p;
    GetPosition(p);
    return p;
  }
  virtual CVector3 GetWeaponAimLocation(const AI::IAIObject* ai) const { return GetVisualAimLocation(ai); }
  virtual void GetGroundLocation(CVector3& out) const { GetPosition(out); }
  // 0 neutral, 1 allies, 2 axis.
  int GetTargetTeam() const override { return 0; }
  virtual float GetHealth() const { return 0.0f; }
  virtual void HandleMeleeHit(SoldierAI* /*attacker*/, float /*damage*/) {}
  virtual float EvaluateScore(TargetableObject* /*other*/) { return 0.0f; }
  virtual void* GetTargetingSystem() { return nullptr; }
  virtual int GetAILOD() const { return 0; }
  virtual bool CanMelee() const { return false; }
  virtual IRigController* GetRigController() { return nullptr; }

  static void InitClass() { AI::CallLog::Record("TargetableObject::InitClass"); }
  static void Reset() { AI::CallLog::Record("TargetableObject::Reset"); }
  static void ShutdownClass() { AI::CallLog::Record("TargetableObject::ShutdownClass"); }
  // Nobody targets it any more: it leaves the target list, and its observers hear it (8).
  void DisableTarget();
  bool IsTargetEnabled() const { return m_enabled; }

  // Distance between the two targets' positions.
  float GetDistance(const TargetableObject& other) const;

  // The registered targets, in registration order.
  static const std::vector<TargetableObject*>& GetTargets();
  // The i-th registered target; null past the end.
  static TargetableObject* GetTarget(int i) {
    const std::vector<TargetableObject*>& targets = GetTargets();
    return i >= 0 && i < int(targets.size()) ? targets[static_cast<unsigned>(i)] : nullptr;
  }

 private:
  bool m_registered;
  bool m_enabled = true;
};

// The targetable part of a soldier.
class TargetableSoldierObject : public TargetableObject {
 public:
  TargetableSoldierObject() : TargetableObject(true) {}
  void SetOwner(CSoldierObject* soldier) { m_pOwner = soldier; }
  CSoldierObject* GetOwner() const { return m_pOwner; }

 private:
  CSoldierObject* m_pOwner = nullptr;
};

// The targetable part embedded in each vehicle.
class TargetableVehicleObject : public TargetableObject {
 public:
  TargetableVehicleObject() : TargetableObject(true) {}
  void SetOwner(CVehicle& vehicle) { m_pOwner = &vehicle; }
  CVehicle* GetOwner() const { return m_pOwner; }

 private:
  CVehicle* m_pOwner = nullptr;
};
