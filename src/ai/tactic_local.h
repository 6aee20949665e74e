#pragma once
// A tactic: one way of behaving that an agent's tactics list offers. Tactics are stateless
// singletons: asked for one agent they decline, or accept having already queued the actions that
// carry them out. Whatever a tactic must remember between frames lives in the agent (its timers,
// controllers and actions). The utilities here move an agent along a path between rigs and queue
// animations at rigs, for every tactic.

#include <cstdint>

#include "ai/pathfindercontroller_local.h"
#include "ai/runtimerig.h"
#include "corelib/math_vector.h"

class CLocomotionAction;
class CStationaryAction;
class SoldierAI;
class TargetableObject;
namespace AI {
class IAIObject;
}

class ITactic {
 public:
  using IRigInstance = AI::RuntimeRig::IRigInstance;
  using PathFindInfo = AI::Pathfinding::PathFindInfo;
  using PathfinderController = AI::Pathfinding::PathfinderController;

  // The voice call that speaks nothing.
  static constexpr int32_t kNoVoiceCall = 44;
  // The collision id a rig is snapped to the ground with, and how far it looks.
  static constexpr int32_t kTerrainCollisionId = 3;
  static constexpr float kTerrainSnapDistance = 10.0f;
  // A walk's speed varies by this fraction either way.
  static constexpr float kSpeedVariation = 0.1f;
  // A target seen less than this long ago (seconds) can be fought.
  static constexpr float kRecentlySeen = 5.0f;

  // name: "Tactic:" and the class name.
  explicit ITactic(const char* name) : m_name(name) {}
  ITactic(const ITactic&) = delete;
  ITactic& operator=(const ITactic&) = delete;
  virtual ~ITactic() = default;
  // Non-zero accepts (the actions are queued).
  virtual int Eval(AI::IAIObject* agent) = 0;
  // Asked instead of Eval below full detail; declines unless a tactic says otherwise.
  virtual int EvalLowResolution(AI::IAIObject* /*agent*/) { return 0; }
  const char* GetName() const { return m_name; }

  // Snaps the rig onto the ground below or above it; false (the rig left alone) when there is none.
  static bool PositionRigOnTerrain(IRigInstance* rig);
  // A walk from the agent to the goal, leaving the rig it holds; null when none was queued.
  static CLocomotionAction* MoveToPoint(AI::IAIObject* agent, const CVector3& goal, float speed, bool fireWhileMoving,
                                        float clipLength, float maxPathLength);
  // A walk into the rig; the request with its results is copied to `out` when given.
  static CLocomotionAction* MoveToRig(AI::IAIObject* agent, IRigInstance* rig, float speed, bool fireWhileMoving,
                                      float clipLength, float maxPathLength, bool orientEntryRig, PathFindInfo* out);
  // Asks for the path and queues: the exit animation of the rig left (which lets go of the rig
  // when it ends), the walk, and the entry animation of the rig entered. A clipped walk stops short
  // and enters no rig. Null, with nothing queued, when there is no path, the path is longer than
  // maxPathLength or nothing is left of it.
  static CLocomotionAction* Move(PathFindInfo& request, float speed, bool fireWhileMoving, float clipLength,
                                 float maxPathLength);
  // Where a walk along the controller's path stops when it is clipped to clipLength: `count` path
  // nodes are walked, then `end`. With keepHalf the part left over is never shorter than half the
  // clip length. True when the path was clipped.
  static bool ClipThePath(AI::IAIObject* agent, const PathfinderController* controller, bool keepHalf, float pathLength,
                          float clipLength, int& count, CVector3& end);
  // A soldier that may shoot while walking shoots at its target along the walk.
  static void FireWhileMoving(AI::IAIObject* agent, CLocomotionAction& action);
  static float GetMaxTravelSpeed(SoldierAI* soldier);
  // Queues the rig's animation of that protocol, aiming at the target when given, with its voice
  // call linked to it.
  static CStationaryAction* AddStationaryAction(SoldierAI* soldier, IRigInstance* rig, unsigned protocol,
                                                const TargetableObject* target, int32_t voiceCall);
  // Seconds since the soldier last saw the target.
  static float SinceLastSeen(SoldierAI* soldier, const TargetableObject* target);
  static bool RecentlySeen(SoldierAI* soldier, const TargetableObject* target) {
    return SinceLastSeen(soldier, target) < kRecentlySeen;
  }
  // The soldier's special rig of that protocol flag; null when the level gave it none.
  static IRigInstance* SpecialRig(SoldierAI* soldier, unsigned protocolFlag);

 private:
  const char* m_name;
};
