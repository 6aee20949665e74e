#pragma once
// The interface of every computer-controlled agent's brain (a soldier's or a vehicle's): the one
// contract through which tactics, actions, targeting, rigs, squads, health and the hit-reaction
// rules reach an agent without knowing its kind.

#include <cstdint>

#include "ai/health.h"
#include "corelib/math_vector.h"

class SceneNode;
class SoldierAI;
class CVehicleAI;
class TacticsList;
class ITactic;
class AIActionList;
class TargetingSystem;
class GpsMemberController;
class HotSpotController;
struct Archetype;
namespace AI::Pathfinding {
class PathfinderController;
}
namespace AI::RuntimeRig {
class RigController;
}

namespace AI {

class TimerController;

class IAIObject {
 public:
  // The AI level of detail. 0 thinks fully and takes all damage; 1 chooses tactics at low
  // resolution and takes only players' damage; 2 is suspended: a dying agent goes at once, and
  // suicide and vehicle-collision damage remove it at once.
  enum AI_LOD : int32_t { AI_LOD_FULL = 0, AI_LOD_1 = 1, AI_LOD_2 = 2 };

  virtual void Init(SceneNode& object, unsigned int squadId, unsigned int archetypeKey) = 0;
  // The argument is the frame step in frames (1/59.94 s).
  virtual void Update(float frames) = 0;
  virtual void SerializeSaveData() = 0;
  virtual SceneNode* GetGameObject() = 0;
  virtual Pathfinding::PathfinderController* Pathfinding() = 0;
  virtual TacticsList* Tactics() = 0;
  virtual void SetTactics(TacticsList* tactics) = 0;
  virtual AIActionList* Actions() = 0;
  virtual TargetingSystem* Targeting() = 0;
  virtual GpsMemberController* GetSquadMemberController() = 0;
  virtual RuntimeRig::RigController* GetRigController() = 0;
  virtual Life::Health* GetHealthController() = 0;
  virtual HotSpotController* GetHotSpotController() = 0;
  virtual TimerController* GetTimerController() = 0;
  virtual const Pathfinding::PathfinderController* Pathfinding() const = 0;
  virtual const AIActionList* Actions() const = 0;
  virtual const TargetingSystem* Targeting() const = 0;
  virtual const Life::Health* GetHealthController() const = 0;
  // Null while the agent has none.
  virtual const ::Archetype* GetArchetype() = 0;
  virtual SoldierAI* AsSoldierAI() { return nullptr; }
  virtual CVehicleAI* AsCVehicleAIObject() { return nullptr; }
  virtual void StartDeathFadeOut(float time) = 0;
  virtual void EndDeathFadeOut() = 0;
  virtual void InterruptAI() = 0;
  // The name archetypes and tactics lists are looked up with.
  virtual const char* GetName() const = 0;
  // A position that does not jitter with the animation.
  virtual void GetStablePosition(CVector3& out) = 0;
  // In the ground plane, to the squad's current micro objective.
  virtual float GetDistanceToMicroObjectiveSquared() = 0;
  virtual CVector3 GetVisionPoint() = 0;
  // The tactic the last search accepted; null when none did.
  virtual ITactic* GetCurrentTactic() = 0;
  virtual void SetAILOD(AI_LOD lod) = 0;
  virtual AI_LOD GetAILOD() const = 0;
  virtual int GetTeam() const = 0;
  virtual void SetHasBeenHit(bool hit) = 0;
  virtual bool GetHasBeenHit() const = 0;
  virtual void SetIsDying(bool dying) = 0;
  virtual bool GetIsDying() const = 0;
  virtual bool GetCanGoProne() const = 0;
  virtual bool GetIsNemesis() const = 0;
  // The aiming error angle, radians.
  virtual float GetAccuracy() const = 0;
  virtual ~IAIObject() = default;
};

}  // namespace AI
