#pragma once
// The face a smart object in a targetable state shows to the AI's targeting system.

#include "ai/targetableobject.h"

struct FlexPropList;

namespace SmartObject {

class Instance;

class Targetable : public TargetableObject {
 public:
  // Filed with the targeting system; no owner yet.
  Targetable() : TargetableObject(true) {}

  // The owner; the group list is its script object's broadcast-group list (null without a
  // script object).
  void SetOwner(Instance* owner);
  Instance* GetOwner() const { return m_pOwner; }

  // The owner's position.
  void GetGroundLocation(CVector3& out) const override;
  CVector3 GetVisualAimLocation(const AI::IAIObject* ai) const override;
  CVector3 GetWeaponAimLocation(const AI::IAIObject* ai) const override { return GetVisualAimLocation(ai); }
  // The owner's state's team: 0 neutral, 1 allies, 2 axis.
  int GetTargetTeam() const override;
  // The owner's hit points while its state is targetable, else 0.
  float GetHealth() const override;
  void HandleMeleeHit(SoldierAI* /*attacker*/, float /*damage*/) override {}
  // 40 minus the distance to the other target, never below 0; 0 when the owner's state is not
  // targetable.
  float EvaluateScore(TargetableObject* other) override;
  int GetAILOD() const override { return 0; }
  bool CanMelee() const override { return false; }
  AI::RuntimeRig::RigController* GetRigController() override { return nullptr; }
  const FlexPropList* GetGroupList() const override { return m_pGroupList; }

 private:
  bool IsOwnerTargetable() const;

  Instance* m_pOwner = nullptr;
  const FlexPropList* m_pGroupList = nullptr;
};

}  // namespace SmartObject
