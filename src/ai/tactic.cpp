/*
 * Turns a goal point or a rig into queued actions. MoveToPoint and MoveToRig build a path request
 * from where the agent stands and the rig it holds. Move has the agent's pathfinder fill in that
 * request, cuts the path through ClipThePath, builds the way points and queues the exit animation,
 * the walk and the entry animation in that order. The results travel inside the request, so its
 * result fields mean nothing until a path has been found.
 */
#include "ai/tactic_local.h"

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/aiobject.h"
#include "ai/dialoguemanager.h"
#include "ai/gpsmanager.h"
#include "ai/soldierai.h"
#include "ai/targetingsystem.h"
#include "anim/locomotionbank.h"
#include "corelib/random.h"
#include "physics/physkitbase.h"
#include "scene/scenenode.h"

namespace {

using AI::RuntimeRig::RigAlias;

CVector3 ObjectPosition(AI::IAIObject* agent) {
  const SceneNode* node = agent ? agent->GetGameObject() : nullptr;
  if (!node) return CVector3(0.0f, 0.0f, 0.0f);
  // Row 3 of the matrix holds the translation. An agent without a scene node is placed at the
  // origin by the line above.
  const CMatrix& m = node->GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The heading of an alias: the z angle of its rotation.
float AliasYaw(const RigAlias& alias) {
  CMatrix m;
  alias.rotation.GetMatrix(m);
  float x, y, z;
  m.ToEulerXYZ(x, y, z);
  return z;
}

// Unlike At, this also gives the way point the alias's heading and core pose, so it suits only the
// ends of a walk that meet a rig.
template <typename WayPoint>
WayPoint AtAlias(const RigAlias& alias, float speed) {
  WayPoint point(alias.position);
  point.SetOrientationAndCorePose(AliasYaw(alias), alias.corePose);
  point.SetSpeed(speed);
  return point;
}

template <typename WayPoint>
WayPoint At(const CVector3& position, float speed) {
  WayPoint point(position);
  point.SetSpeed(speed);
  return point;
}

// A walk's speed: the one asked for when the path keeps its own pace, else the bank's path speed;
// varied a little so that soldiers do not march in step.
float WalkSpeed(const AI::Pathfinding::PathFindInfo& request, float speed) {
  if (request.locomotionType != RigAlias::kLocomotionType2)
    speed = LocomotionBank::GetInstance().GetMotionSpeed(LOCOMOTION::MOTION_SPEED_3);
  // With a variation of 0.1, a speed of 2 comes out between 1.8 and 2.2.
  return speed * (1.0f + MathFunRandomReal(-ITactic::kSpeedVariation, ITactic::kSpeedVariation));
}

AI::Pathfinding::PathFindInfo RequestFrom(AI::IAIObject* agent, const CVector3& goal) {
  AI::Pathfinding::PathFindInfo request;
  request.start = ObjectPosition(agent);
  request.end = goal;
  request.agent = agent;
  AI::RuntimeRig::RigController* rigs = agent ? agent->GetRigController() : nullptr;
  // The rig held now becomes the one to leave; without a rig controller there is none, and the
  // walk starts from the agent's position.
  request.exitRig = rigs ? rigs->GetRig() : nullptr;
  request.entryRig = nullptr;
  request.orientEntryRig = 0;
  request.destinationInfo = 1;
  request.pathLength = 0.0f;
  request.clipResult = 0;
  return request;
}

}  // namespace

bool ITactic::PositionRigOnTerrain(IRigInstance* rig) {
  if (!rig) return false;
  CVector3 position = rig->GetPosition();
  // The snap works on a copy, which is written back only on success, so a failed snap cannot move
  // the rig.
  if (!Physics::SnapPositionToEnvironment(position, kTerrainSnapDistance, EClsnId(kTerrainCollisionId))) return false;
  rig->SetPosition(position);
  return true;
}

CLocomotionAction* ITactic::MoveToPoint(AI::IAIObject* agent, const CVector3& goal, float speed, bool fireWhileMoving,
                                        float clipLength, float maxPathLength) {
  PathFindInfo request = RequestFrom(agent, goal);
  return Move(request, speed, fireWhileMoving, clipLength, maxPathLength);
}

CLocomotionAction* ITactic::MoveToRig(AI::IAIObject* agent, IRigInstance* rig, float speed, bool fireWhileMoving,
                                      float clipLength, float maxPathLength, bool orientEntryRig, PathFindInfo* out) {
  if (!rig) return nullptr;
  PathFindInfo request = RequestFrom(agent, rig->GetPosition());
  request.entryRig = rig;
  request.orientEntryRig = orientEntryRig ? 1 : 0;
  CLocomotionAction* walk = Move(request, speed, fireWhileMoving, clipLength, maxPathLength);
  // Copied even when no walk was queued, so a caller must test the returned pointer before relying
  // on the results. A null rig returns earlier and leaves the output untouched.
  if (out) *out = request;
  return walk;
}

CLocomotionAction* ITactic::Move(PathFindInfo& request, float speed, bool fireWhileMoving, float clipLength,
                                 float maxPathLength) {
  AI::IAIObject* agent = request.agent;
  if (!agent) return nullptr;
  SoldierAI* soldier = agent->AsSoldierAI();
  PathfinderController* controller = agent->Pathfinding();
  // The length, locomotion type, exit and entry are read only once this has passed, since the
  // search writes them into the request.
  if (!controller || controller->Pathfind(request) != 1 || request.pathLength > maxPathLength) return nullptr;

  speed = WalkSpeed(request, speed);
  int count = 0;
  CVector3 end;
  const bool keepHalf = request.locomotionType == RigAlias::kLocomotionType2;
  const bool clipped = ClipThePath(agent, controller, keepHalf, request.pathLength, clipLength, count, end);
  request.clipResult = clipped ? 1 : 0;
  // A path of one node, or a cut inside the first segment, gives a count of 0 and ends here,
  // before anything is allocated or queued.
  if (count <= 0) return nullptr;

  const bool exits = request.exitFound != 0;
  // A cut walk stops short of the rig, so neither its entry alias nor its entry animation may be
  // used.
  const bool enters = !clipped && request.entryFound != 0;
  const StartWayPoint start =
      exits ? AtAlias<StartWayPoint>(request.exitAlias, speed) : At<StartWayPoint>(request.start, speed);
  const EndWayPoint finish = enters ? AtAlias<EndWayPoint>(request.entryAlias, speed) : At<EndWayPoint>(end, speed);
  auto* walk = new CLocomotionAction(start, finish, agent->GetAILOD() == AI::IAIObject::AI_LOD_FULL);
  for (int i = 0; i < count; ++i) walk->AddMiddleWayPoint(At<MiddleWayPoint>(controller->GetSolutionNode(i), speed));
  // The finish is the rig's alias in this case. ClipThePath leaves the last path node out of
  // count, so without this line the walk would skip it.
  if (enters) walk->AddMiddleWayPoint(At<MiddleWayPoint>(end, speed));
  walk->Init();

  if (exits) {
    // The exit is queued ahead of the walk because the rig has to be left first. For an agent that
    // is not a soldier this call returns null, and the walk is queued alone.
    if (CStationaryAction* leave =
            AddStationaryAction(soldier, request.exitRig, request.exitAlias.animation, nullptr, kNoVoiceCall))
      leave->SetReleaseRigWhenDestroyed(true);
  }
  if (!agent->Actions()->AddAction(walk)) return nullptr;
  if (fireWhileMoving) FireWhileMoving(agent, *walk);
  if (enters) AddStationaryAction(soldier, request.entryRig, request.entryAlias.animation, nullptr, kNoVoiceCall);
  return walk;
}

bool ITactic::ClipThePath(AI::IAIObject* agent, const PathfinderController* controller, bool keepHalf, float pathLength,
                          float clipLength, int& count, CVector3& end) {
  const int n = controller ? controller->GetNumSolutionNodes() : 0;
  const CVector3 last = n > 0 ? controller->GetSolutionNode(n - 1) : ObjectPosition(agent);
  // The answer for an uncut path: every node but the last is walked and the last is the end. It
  // also stands when the segments never add up to the limit. An empty path gives -1, which Move
  // rejects.
  count = n - 1;
  end = last;
  if (pathLength <= clipLength) return false;
  float limit = clipLength;
  // For a path of 12 clipped to 10, the rest of 2 is under 5, so the limit drops to 12 - 5 = 7 and
  // 5 are left over.
  if (keepHalf && pathLength - clipLength < clipLength * 0.5f) limit = pathLength - clipLength * 0.5f;
  CVector3 from = ObjectPosition(agent);
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const CVector3 node = controller->GetSolutionNode(i);
    CVector3 segment;
    segment.Sub(node, from);
    sum += segment.Length();
    if (sum >= limit) {
      // The segment is shortened to the overshoot and taken back from the node. With nodes 4, 9
      // and 12 along the path and a limit of 7, the node at 9 is 2 too far: the end lies 2 before
      // it and count is 1.
      segment.SetLength(sum - limit);
      end.Sub(node, segment);
      count = i;
      return true;
    }
    from = node;
  }
  return false;
}

void ITactic::FireWhileMoving(AI::IAIObject* agent, CLocomotionAction& action) {
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  if (!soldier) return;
  WeaponController& weapons = *soldier->WeaponSystem();
  // The reload comes before the clip test below, so that a clip refilled here can count as not
  // empty for this walk.
  if (weapons.WeaponQuery(WeaponController::QUERY_CHEAT_RELOAD_TYPE)) weapons.DoCheatReload();
  TargetableObject* target = soldier->Targeting()->GetLastComputedTarget();
  if (weapons.WeaponQuery(WeaponController::QUERY_CLIP_NOT_EMPTY) && target)
    weapons.AddLocomotionFireAction(&action, target);
}

float ITactic::GetMaxTravelSpeed(SoldierAI* soldier) {
  const GpsMemberController* squad = soldier ? soldier->GetSquadMemberController() : nullptr;
  // A soldier without a squad gets the same speed as one whose squad is not hurrying.
  const bool hurry = squad && squad->IsPropertySet(kSquadPropertyHurry);
  return LocomotionBank::GetInstance().GetMotionSpeed(hurry ? LOCOMOTION::MOTION_SPEED_1 : LOCOMOTION::MOTION_SPEED_2);
}

CStationaryAction* ITactic::AddStationaryAction(SoldierAI* soldier, IRigInstance* rig, unsigned protocol,
                                                const TargetableObject* target, int32_t voiceCall) {
  if (!soldier) return nullptr;
  auto* action = new CStationaryAction;
  action->SetAction(soldier, rig, protocol, 0);
  if (target) action->SetAimTarget(const_cast<TargetableObject*>(target));
  if (!soldier->Actions()->AddAction(action)) return nullptr;
  // The voice call is made only once the animation has been accepted, so a refused animation stays
  // silent.
  AI::DialogueManager::CreateAIDAction(soldier, voiceCall);
  return action;
}

ITactic::IRigInstance* ITactic::SpecialRig(SoldierAI* soldier, unsigned protocolFlag) {
  // The soldier must not be null: this and SinceLastSeen do not test it, unlike the helpers that
  // queue actions.
  return soldier->m_rigController.GetRigOfProtocol(protocolFlag, soldier);
}

float ITactic::SinceLastSeen(SoldierAI* soldier, const TargetableObject* target) {
  return soldier->Targeting()->TimeSinceLastVisible(target);
}
