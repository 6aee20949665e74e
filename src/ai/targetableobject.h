#pragma once
// What anything the AI may shoot at shows the AI: where to look, where to aim, where it stands,
// its side, its health, how attractive a target it is and how it takes a melee blow. Every live
// listed target sits in one global list, which the targeting systems walk to choose targets.

#include <cstdint>

#include "corelib/math_vector.h"
#include "scene/observer.h"

class CSoldierObject;
class CVehicle;
class Player;
class SoldierAI;
class TargetingSystem;
struct FlexPropList;
namespace AI {
class IAIObject;
}
namespace AI::RuntimeRig {
class RigController;
}

// The face a scene node shows when it can be aimed at (the HUD compares teams through it).
class ITargetableObject {
 public:
  virtual ~ITargetableObject() = default;
  // 0 neutral (never an AI target), 1 allied, 2 axis.
  virtual int GetTargetTeam() const = 0;
};

class TargetableObject : public ISubject, public ITargetableObject {
 public:
  // The list's room; an object that finds it full is simply not targetable (debug print).
  static constexpr int kMaxTargets = 200;
  // Teams: 0 neutral, 1 allied, 2 axis.
  enum : int { kTeamNeutral = 0, kTeamAllied = 1, kTeamAxis = 2 };

  // addToList: appends itself to the global list.
  explicit TargetableObject(bool addToList);
  // DisableTarget, then the subject's own farewell.
  ~TargetableObject() override;

  // The point an AI looks at for line of sight.
  virtual CVector3 GetVisualAimLocation(const AI::IAIObject* viewer) const = 0;
  // The point an AI shoots at.
  virtual CVector3 GetWeaponAimLocation(const AI::IAIObject* shooter) const = 0;
  // Where it stands; every target distance is measured between ground locations.
  virtual void GetGroundLocation(CVector3& out) const = 0;
  virtual float GetHealth() const = 0;
  virtual void HandleMeleeHit(SoldierAI* attacker, float damage) = 0;
  // How attractive it is as a target for the evaluator: higher is better, 0 or less is never chosen.
  virtual float EvaluateScore(TargetableObject* evaluator) = 0;
  // Its own targeting system when it is an agent; null otherwise.
  virtual TargetingSystem* GetTargetingSystem() { return nullptr; }
  virtual int GetAILOD() const = 0;
  // Its level object's broadcast groups; null when it has none.
  virtual const FlexPropList* GetGroupList() const { return nullptr; }
  virtual bool CanMelee() const { return true; }
  virtual AI::RuntimeRig::RigController* GetRigController() = 0;

  // Empties the list (class set-up, level reset and shutdown); no entry is destroyed.
  static void InitClass();
  static void Reset();
  static void ShutdownClass();
  // The i-th entry; null at or past the count (callers walk from 0 until null).
  static TargetableObject* GetTarget(int i);
  // -1 when t is null or not listed.
  static int GetTargetIndex(const TargetableObject* t);

  // Every targeting system that holds it lets go, it leaves the list (the later entries move
  // down), and its observers hear 8, which clears every weak pointer to it.
  void DisableTarget();
  // Joins the list again unless it is already there.
  void ResetTarget();
  bool IsInTargetList() const { return GetTargetIndex(this) >= 0; }
  // Between the two ground locations.
  float GetDistance(const TargetableObject& other) const;

 protected:
  // 100 less the distance to the evaluator (at most 100); 0 without an evaluator.
  float ScoreByDistance(const TargetableObject* evaluator) const;

 private:
  // False, with a debug print, when the list is full.
  bool AddToList();
};

// A target owned by a player, a soldier or a vehicle: the owner and its level object's broadcast
// groups, taken when the owner is set.
template <class Owner>
class OwnedTargetableObject : public TargetableObject {
 public:
  OwnedTargetableObject() : TargetableObject(true) {}
  Owner* GetOwner() const { return m_owner; }
  const FlexPropList* GetGroupList() const override { return m_groupList; }

 protected:
  void SetOwnerAndGroups(Owner* owner, const FlexPropList* groups) {
    m_owner = owner;
    m_groupList = groups;
  }
  Owner* m_owner = nullptr;
  const FlexPropList* m_groupList = nullptr;
};

// The player as a target: team 1; aimed at from the chest up to the head as a shooter settles.
class TargetablePlayerObject : public OwnedTargetableObject<Player> {
 public:
  // Within this distance the player scores the full 100.
  static constexpr float kFullScoreDistance = 7.5f;

  void SetOwner(Player* player);
  // The head: the translation of the player's head hook.
  CVector3 GetVisualAimLocation(const AI::IAIObject* viewer) const override;
  // The chest moved towards the head by the shooter's share of its aim-settle time (all the way
  // without a shooter).
  CVector3 GetWeaponAimLocation(const AI::IAIObject* shooter) const override;
  void GetGroundLocation(CVector3& out) const override;
  int GetTargetTeam() const override { return kTeamAllied; }
  float GetHealth() const override;
  // A melee damage event from the attacker to the player's event receiver.
  void HandleMeleeHit(SoldierAI* attacker, float damage) override;
  float EvaluateScore(TargetableObject* evaluator) override;
  TargetingSystem* GetTargetingSystem() override;
  int GetAILOD() const override { return 0; }
  // The player's own: its body and melee rigs.
  AI::RuntimeRig::RigController* GetRigController() override;

 private:
  // The arms' chest bone in the world; the head while the arms have no such bone.
  CVector3 GetChestLocation() const;
};

// A computer soldier as a target: its brain gives team, health, targeting and level of detail.
class TargetableSoldierObject : public OwnedTargetableObject<CSoldierObject> {
 public:
  void SetOwner(CSoldierObject* soldier);
  // The world position of the skeleton's chest joint; the soldier's eye point while its
  // skeleton has none.
  CVector3 GetVisualAimLocation(const AI::IAIObject* viewer) const override;
  CVector3 GetWeaponAimLocation(const AI::IAIObject* shooter) const override { return GetVisualAimLocation(shooter); }
  void GetGroundLocation(CVector3& out) const override;
  // The low byte of the brain's team; 0 without a brain.
  int GetTargetTeam() const override;
  float GetHealth() const override;
  // A melee damage event to the soldier, struck from the attacker's stable position.
  void HandleMeleeHit(SoldierAI* attacker, float damage) override;
  float EvaluateScore(TargetableObject* evaluator) override { return ScoreByDistance(evaluator); }
  TargetingSystem* GetTargetingSystem() override;
  int GetAILOD() const override;
  AI::RuntimeRig::RigController* GetRigController() override;

 private:
  SoldierAI* Brain() const;
};

// A vehicle as a target. Its health is 0, so AI never takes it; the player's offer does.
class TargetableVehicleObject : public OwnedTargetableObject<CVehicle> {
 public:
  void SetOwner(CVehicle& vehicle);
  CVector3 GetVisualAimLocation(const AI::IAIObject* viewer) const override;
  CVector3 GetWeaponAimLocation(const AI::IAIObject* shooter) const override { return GetVisualAimLocation(shooter); }
  void GetGroundLocation(CVector3& out) const override { out = GetVisualAimLocation(nullptr); }
  int GetTargetTeam() const override;
  float GetHealth() const override { return 0.0f; }
  void HandleMeleeHit(SoldierAI* /*attacker*/, float /*damage*/) override {}
  float EvaluateScore(TargetableObject* evaluator) override { return ScoreByDistance(evaluator); }
  TargetingSystem* GetTargetingSystem() override;
  int GetAILOD() const override;
  bool CanMelee() const override { return false; }
  AI::RuntimeRig::RigController* GetRigController() override { return nullptr; }

 private:
  AI::IAIObject* Brain() const;
};

// An invented target standing at a point: never listed, always scores 100, health 100.
class TargetableFakeObject : public TargetableObject {
 public:
  TargetableFakeObject() : TargetableObject(false) {}
  void Init(const CVector3& position, int team) {
    m_position = position;
    m_team = team;
  }
  CVector3 GetVisualAimLocation(const AI::IAIObject* /*viewer*/) const override { return m_position; }
  CVector3 GetWeaponAimLocation(const AI::IAIObject* /*shooter*/) const override { return m_position; }
  void GetGroundLocation(CVector3& out) const override { out = m_position; }
  int GetTargetTeam() const override { return m_team & 0xff; }
  float GetHealth() const override { return 100.0f; }
  void HandleMeleeHit(SoldierAI* /*attacker*/, float /*damage*/) override {}
  float EvaluateScore(TargetableObject* /*evaluator*/) override { return 100.0f; }
  int GetAILOD() const override { return 0; }
  AI::RuntimeRig::RigController* GetRigController() override { return nullptr; }

 private:
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  int m_team = kTeamNeutral;
};
