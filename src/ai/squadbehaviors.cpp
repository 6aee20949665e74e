/*
 * Runs the squads' behaviours frame by frame. SquadBhv and PathingGruntBhv turn messages into
 * flags, which their next Update acts on and then clears. SquadBhv moves the squad's own position
 * first and lays the formation around the result, so the step has to come before the formation.
 * Beside this, two countdowns check for vehicles and players and overwrite single members'
 * micro-objectives. PathingGruntBhv and PlatformerBhv place members directly from the objective
 * point, while VehicleBhv feeds its first member on each Update.
 */
#include "ai/squadbehaviors.h"

#include <cmath>
#include <new>

#include "ai/aiobject.h"
#include "ai/gpsmanager.h"
#include "ai/pathfindercontroller_local.h"
#include "ai/pathfindermanager.h"
#include "ai/vehicleai.h"
#include "object/vehicle.h"
#include "player/player.h"
#include "scene/scenenode.h"

namespace {

using AI::Pathfinding::PathfinderController;
using AI::Pathfinding::PathfinderManager;

// Update multiplies dt by this, so dt counts frames: a dt of 30 adds about 0.5 seconds to the
// timers.
constexpr float kSecondsPerFrame = 0.016683351f;
constexpr float kPlayerAvoidancePeriod = 0.7f;
// Waits after a step, seconds.
constexpr float kWaitAfterArrivingWithPlayer = 2.0f;
constexpr float kWaitAfterArriving = 5.0f;
constexpr float kWaitWhileEngaging = 12.0f;
constexpr float kWaitAlongPath = 5.0f;
// A player this close to the squad (across the ground, squared; and in height) holds it.
constexpr float kPlayerHoldsSquadSquared = 9.0f;
constexpr float kPlayerHoldsSquadHeight = 1.0f;
// A micro-objective this close to the player (squared) moves beside him, this far off.
constexpr float kPlayerClearanceSquared = 4.0f;
// More than the 2 units that trigger the move, so the chosen spot is itself out of the player's
// way.
constexpr float kBesidePlayer = 3.0f;
// A member clearing a vehicle's path goes mostly straight out from the vehicle, partly across.
constexpr float kStepOutShare = 0.7f;
constexpr float kStepAcrossShare = 0.3f;
// Two directions from the vehicle closer than this (cosine) count as the same.
constexpr float kSameDirectionCosine = 0.8f;
// A side step that lands this close (squared) to the old spot is not worth taking.
constexpr float kSideStepWorthSquared = 1.0f;
// With the rush flag 40 % of the members standing in place are enough: count / n >= 2 / 5.
constexpr int kRushLockedNumerator = 2;
constexpr int kRushLockedDenominator = 5;

// The formation each command lays out; -1 keeps the members' next micro-objectives as they are.
constexpr SQUAD_FORMATION kFormationOfCommand[] = {-1, 0, 1, 2, 3, 4, 5, -1, 6, 0, 0};

// Row 3 of the local-to-world matrix holds the translation, which is the node's place in the
// world.
CVector3 SqbNodePosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Takes the point by value because the lookup writes its answer into its argument; the caller's
// vector stays as it was.
CVector3 SqbOntoNetwork(CVector3 point) {
  PathfinderManager::GetClosestPointAndPathNode(point);
  return point;
}

// The member takes the spot now and keeps it as its next one.
void SqbPlaceMember(GpsMemberController& member, const CVector3& spot) {
  // Setting only the current spot would not last: IsSquadLocked copies the next spot over it and
  // would send the member back.
  member.SetMicroObjective(spot);
  member.SetNextMicroObjective(spot);
}

}  // namespace

const SquadBhv::VehicleAvoidanceData SquadBhv::s_vehicleAvoidanceData = {1.0f, 6.0f, 12.0f, 8.0f};
const SquadBhv::VehicleAvoidanceData SquadBhv::s_playerSquadVehicleAvoidanceData = {0.5f, 6.0f, 12.0f, 8.0f};
// The clearances behind and in front are equal, so the blend gives 8 units in every direction.
const SquadBhv::VehicleAvoidanceData SquadBhv::s_motionlessVehicleAvoidanceData = {1.0f, 8.0f, 8.0f, 4.0f};

// ---- SquadBhv: messages and orders

void SquadBhv::ProceedGpsMessage(GpsMessage message) {
  switch (message) {
    case kGpsMemberRegistered:
      // The newcomer needs a spot, but the squad itself does not step: with the recompute flag
      // set, Update skips RunSquadBehaviour for that frame.
      m_updateMemberProperties = true;
      m_recomputeFormation = true;
      break;
    case kGpsPlayerRegistered:
    case kGpsObjectiveChanged:
    case kGpsBehaviorSet:
      // Only a rushing squad reacts at once: m_move makes Update step without asking whether
      // members are in place or the wait is over. Other squads pick up the change at their next
      // regular step.
      if (m_pSquad && m_pSquad->GetObjectiveController().GetObjectiveProperty(kPointRush)) {
        m_recomputeFormation = true;
        m_move = true;
      }
      break;
    default:
      break;
  }
}

// Raises no flag, so the squad finishes its present wait first. The position is stored with every
// non-zero command, but GetObjectivePositionOrientation reads it only for kCommandMoveTo.
void SquadBhv::HandlePlayerSquadCommand(int32_t command, const CVector3& position) {
  if (command == Gps::kCommandNone) return;
  m_currentCommand = command;
  m_orderedPosition = SqbOntoNetwork(position);
}

int SquadBhv::GetSide() const { return m_pPlayer ? m_pPlayer->GetTeamEnum() : GpsBehavior::GetSide(); }

// ---- SquadBhv: the frame

void SquadBhv::Update(float dt) {
  const float seconds = dt * kSecondsPerFrame;
  // Counts on while the squad is empty too, so that time also goes towards the wait.
  m_timeSinceLastMove += seconds;
  if (!IsEmpty()) {
    // A registered player keeps the squad from being empty even without members, so the number of
    // members needs its own test.
    if (m_pSquad->GetNumMembers() > 0) CountDownAvoidance(seconds);
    InitSquadFormation();
    if (m_updateMemberProperties) UpdateMemberProperties();
    // Here m_move can only come from a message. Without one, RunSquadBehaviour decides whether a
    // step is due and raises both flags, which the tests below then see in the same frame.
    if (m_move) {
      MoveSquadFormation();
    } else {
      if (!m_recomputeFormation) RunSquadBehaviour();
      if (m_move) MoveSquadFormation();
    }
    if (m_recomputeFormation) ComputeSquadFormation();
  }
  // Cleared for an empty squad as well, so a message that arrives while it is empty has no effect
  // later.
  m_move = false;
  m_updateMemberProperties = false;
  m_recomputeFormation = false;
}

// Both countdowns start at zero, so the first check comes in the first frame in which the
// objective asks for it. They stand still while the property is off, and restart with the full
// period, so any overshoot is not carried over.
void SquadBhv::CountDownAvoidance(float seconds) {
  const AI::ObjectiveController& objective = m_pSquad->GetObjectiveController();
  if (objective.GetObjectiveProperty(kPointAvoidVehicles)) {
    m_vehicleAvoidanceCountdown -= seconds;
    if (m_vehicleAvoidanceCountdown <= 0.0f) {
      GpsManager::CollideWithVehicles(this);
      m_vehicleAvoidanceCountdown =
          IsPlayerSquad() ? s_playerSquadVehicleAvoidanceData.period : s_vehicleAvoidanceData.period;
    }
  }
  if (objective.GetObjectiveProperty(kPointAvoidPlayers)) {
    m_playerAvoidanceCountdown -= seconds;
    if (m_playerAvoidanceCountdown <= 0.0f) {
      GpsManager::CollideWithPlayers(this);
      m_playerAvoidanceCountdown = kPlayerAvoidancePeriod;
    }
  }
}

void SquadBhv::InitSquadFormation() {
  // Must run once only: InitPosition works the position out afresh and turns the facing back to
  // zero, which would throw away the steps already taken.
  if (m_formationInitialised) return;
  m_squadPosition.InitPosition(this);
  m_lastMoveResult = 1;
  m_formationInitialised = true;
}

void SquadBhv::RunSquadBehaviour() {
  // The order of the tests matters. IsSquadLocked also hands out the next spots, so members can
  // walk to them while CanMoveSquad still holds the squad back. Asking for the wait first would
  // leave them standing until it is over.
  if (!m_pSquad->IsLODActive() || !IsSquadLocked()) return;
  if (!CanMoveSquad()) return;
  m_move = true;
  m_recomputeFormation = true;
}

// The rush flag removes the wait along a path only; after arriving or engaging a rushing squad
// waits like the others. After arriving, a squad with a player may step again after 2 seconds, one
// without after 5.
float SquadBhv::WaitAfterLastMove() const {
  switch (m_lastMoveResult) {
    case SquadPosition::kMoveAtObjective:
    case SquadPosition::kMoveArrived:
      return IsPlayerSquad() ? kWaitAfterArrivingWithPlayer : kWaitAfterArriving;
    case SquadPosition::kMoveEngaging:
      return kWaitWhileEngaging;
    case SquadPosition::kMoveAlongPath:
      return m_pSquad->GetObjectiveController().GetObjectiveProperty(kPointRush) ? 0.0f : kWaitAlongPath;
    default:
      return 0.0f;
  }
}

bool SquadBhv::CanMoveSquad() const { return m_timeSinceLastMove >= WaitAfterLastMove(); }

// Rushing implies moving together, so callers need not test both properties.
bool SquadBhv::SquadMoveTogether() const {
  const AI::ObjectiveController& objective = m_pSquad->GetObjectiveController();
  return objective.GetObjectiveProperty(kPointMoveTogether) || objective.GetObjectiveProperty(kPointRush);
}

// More than a query. When members do not move together, it makes each one's next spot its current
// one, in index order, and stops at the first who is not in place. Member 2 is therefore sent on
// only once members 0 and 1 stand locked. Without members it returns true in every mode.
bool SquadBhv::IsSquadLocked() {
  const int members = m_pSquad->GetNumMembers();
  if (SquadMoveTogether()) {
    int locked = 0;
    for (int i = 0; i < members; ++i)
      if (m_pSquad->IsSquadMemberLocked(m_pSquad->GetMember(i))) ++locked;
    // Cross-multiplied to stay in whole numbers: of 5 members 2 are enough (10 >= 10), of 4
    // members 1 is not (5 < 8).
    if (m_pSquad->GetObjectiveController().GetObjectiveProperty(kPointRush))
      return locked * kRushLockedDenominator >= members * kRushLockedNumerator;
    return locked == members;
  }
  for (int i = 0; i < members; ++i) {
    GpsMemberController* member = m_pSquad->GetMember(i);
    // A member that was never given a next spot keeps the one it has rather than the origin.
    if (member->HasNextMicroObjective()) member->SetMicroObjective(member->GetNextMicroObjective());
    if (!m_pSquad->IsSquadMemberLocked(member)) return false;
  }
  return true;
}

// Result and timer are set together because CanMoveSquad compares the time since this step with
// the wait that belongs to its result.
void SquadBhv::MoveSquadFormation() {
  m_lastMoveResult = m_squadPosition.SquadMovePosition(m_pSquad, this);
  m_timeSinceLastMove = 0.0f;
}

void SquadBhv::ComputeSquadFormation() {
  ComputeNextMicroObjectives();
  SetupNewMicroObjectives();
}

void SquadBhv::ComputeNextMicroObjectives() {
  constexpr int kNumCommands = int(sizeof(kFormationOfCommand) / sizeof(kFormationOfCommand[0]));
  // A command outside the table leaves the next spots untouched, as does one mapped to -1.
  // Otherwise the command is the index: 2 gives formation 1, 8 gives formation 6.
  if (m_currentCommand < 0 || m_currentCommand >= kNumCommands) return;
  const SQUAD_FORMATION formation = kFormationOfCommand[m_currentCommand];
  if (formation < 0) return;
  m_squadPosition.ComputeNextMicroObjectives(m_pSquad, formation);
}

void SquadBhv::SetupNewMicroObjectives() {
  const bool together = SquadMoveTogether();
  for (int i = 0; i < m_pSquad->GetNumMembers(); ++i) {
    GpsMemberController* member = m_pSquad->GetMember(i);
    // A member never given a next spot (one joining under command 7) would be sent to the origin.
    if (!member->HasNextMicroObjective()) continue;
    // Moving together, all members with a next spot get it now. Otherwise only a member without a
    // current spot does, and the rest are sent on one after another by IsSquadLocked.
    if (together || !member->HasMicroObjective()) member->SetMicroObjective(member->GetNextMicroObjective());
  }
}

void SquadBhv::GetObjectivePositionOrientation(CVector3& position, CVector3& facing) const {
  if (!m_pPlayer) {
    position = m_pSquad->GetObjectiveController().GetPosition();
    facing = m_pSquad->GetObjectiveController().GetDirectionVector();
    return;
  }
  // An ordered point was brought onto the path network when the order came; the player's position
  // changes, so it is looked up on each call.
  position = m_currentCommand == Gps::kCommandMoveTo ? m_orderedPosition : SqbOntoNetwork(SqbNodePosition(*m_pPlayer));
  const CVector3 current = GetCurrentPosition();
  // Both limits must hold. A target 2.5 units off and 0.5 higher holds the squad (6.25 <= 9), one
  // straight above by 2 does not. Returning the current position as the objective leaves
  // SquadMovePosition nowhere to go.
  if (current.DistanceSquaredXY(position) <= kPlayerHoldsSquadSquared &&
      std::fabs(current.z - position.z) <= kPlayerHoldsSquadHeight) {
    position = current;
    // A facing angle of zero points along +y, so turning that axis by the angle gives back the
    // present heading and the squad does not turn.
    facing = CVector3(0.0f, 1.0f, 0.0f);
    facing.RotateAboutZ(m_squadPosition.GetFacingAngle());
  } else {
    m_pPlayer->GetForward(facing);
  }
}

// ---- SquadBhv: avoidance

const SquadBhv::VehicleAvoidanceData& SquadBhv::AvoidanceDataFor(CVehicle* vehicle) const {
  // Tested before the player's squad, so that squad also uses the motionless distances for such a
  // vehicle.
  if (!(vehicle->GetVehicleAI().m_flags & CVehicleAI::kFlagMotionDrives)) return s_motionlessVehicleAvoidanceData;
  return IsPlayerSquad() ? s_playerSquadVehicleAvoidanceData : s_vehicleAvoidanceData;
}

void SquadBhv::CollideWithVehicle(CVehicle* vehicle) {
  if (!vehicle || !m_pSquad) return;
  const VehicleAvoidanceData& data = AvoidanceDataFor(vehicle);
  for (int i = 0; i < m_pSquad->GetNumMembers(); ++i) {
    GpsMemberController* member = m_pSquad->GetMember(i);
    AI::IAIObject* ai = member->GetMember();
    SceneNode* node = ai ? ai->GetGameObject() : nullptr;
    if (!node) continue;
    CVector3 spot = member->GetMicroObjective();
    if (!CollideWithVehicle(data, vehicle, SqbNodePosition(*node), spot)) continue;
    SqbPlaceMember(*member, spot);
    // Re-plan at once rather than walk on into the vehicle.
    ai->InterruptAI();
  }
}

bool SquadBhv::CollideWithVehicle(const VehicleAvoidanceData& data, CVehicle* vehicle, const CVector3& memberPosition,
                                  CVector3& microObjective) const {
  const CVector3 at = SqbNodePosition(*vehicle);
  CVector3 forward;
  vehicle->GetForward(forward);
  // The front clearance is the largest in all three tables, so beyond it no clearance can be
  // broken. Both points must be out of reach: a distant member may still be heading for a spot
  // beside the vehicle.
  const float reachSquared = data.inFront * data.inFront;
  const float memberSquared = at.DistanceSquaredXY(memberPosition);
  const float spotSquared = at.DistanceSquaredXY(microObjective);
  if (memberSquared > reachSquared && spotSquared > reachSquared) return false;

  CVector3 toMember, toSpot;
  toMember.Sub(memberPosition, at);
  toMember.SetLength(1.0f);
  toSpot.Sub(microObjective, at);
  toSpot.SetLength(1.0f);
  const float spread = data.inFront - data.behind;
  // The dot product runs from 1 ahead to -1 behind and is mapped to 1 to 0. With
  // s_vehicleAvoidanceData that gives 12 dead ahead, 6 + 6 * 0.5 = 9 at the side and 6 behind.
  const float memberClearance = data.behind + spread * (toMember.Dot(forward) + 1.0f) * 0.5f;
  const float spotClearance = data.behind + spread * (toSpot.Dot(forward) + 1.0f) * 0.5f;
  const float memberClearanceSquared = memberClearance * memberClearance;
  const float spotClearanceSquared = spotClearance * spotClearance;
  bool stepAside;
  // A spot inside its clearance has to move. If the spot is outside, the member moves only when it
  // stands inside itself and the spot lies in another direction, so that it would have to pass
  // around the vehicle; with a cosine above 0.8 it is already walking outwards. A spot exactly on
  // the limit skips the direction test.
  if (spotSquared < spotClearanceSquared)
    stepAside = true;
  else if (spotSquared == spotClearanceSquared)
    stepAside = memberSquared < memberClearanceSquared;
  else
    stepAside = memberSquared < memberClearanceSquared && toMember.Dot(toSpot) <= kSameDirectionCosine;
  if (!stepAside) return false;

  // The part of the member's direction across the vehicle's path; none on the path's own axis.
  const CVector3 across = Cross(Unit(Cross(forward, toMember)), forward);
  // Traced with s_vehicleAvoidanceData: at the vehicle's side both shares point the same way, so
  // the length is 1 and the spot lands 9 + 8 = 17 units out. Dead ahead the sideways share is zero
  // and 0.7 * (12 + 8) = 14 remains, still beyond the 12 needed.
  CVector3 out;
  out.Scale(toMember, kStepOutShare);
  CVector3 side;
  side.Scale(across, kStepAcrossShare);
  out.Add(side);
  CVector3 candidate;
  candidate.Scale(out, memberClearance + data.margin);
  candidate.Add(at);
  // Returning false leaves the micro-objective unchanged and spares the member an interrupted AI
  // for a tiny shift.
  if (candidate.DistanceSquaredXY(microObjective) < kSideStepWorthSquared) return false;
  microObjective = PathfinderController::GetRefinedPosition(memberPosition, candidate, m_pSquad->GetRadius());
  return true;
}

void SquadBhv::CollideWithPlayer(Player* player) {
  // The first countdown can run out before InitSquadFormation has been called, when there is no
  // squad position to measure from yet.
  if (!player || !m_pSquad || !m_formationInitialised) return;
  // This distance includes height, unlike the ground distance used for the spots, so a player far
  // above or below leaves the squad alone.
  if (SqbNodePosition(*player).Distance(GetCurrentPosition()) > m_pSquad->GetRadius()) return;
  for (int i = 0; i < m_pSquad->GetNumMembers(); ++i) {
    GpsMemberController* member = m_pSquad->GetMember(i);
    if (!member->HasMicroObjective()) continue;
    CVector3 spot = member->GetMicroObjective();
    if (CollideWithPlayer(player, spot)) SqbPlaceMember(*member, spot);
  }
}

bool SquadBhv::CollideWithPlayer(Player* player, CVector3& microObjective) const {
  const CVector3 at = SqbNodePosition(*player);
  if (microObjective.DistanceSquaredXY(at) >= kPlayerClearanceSquared) return false;
  CVector3 away;
  away.Sub(microObjective, at);
  // To the right of the line from the player to the spot.
  const CVector3 right = Unit(Cross(away, CVector3(0.0f, 0.0f, 1.0f)));
  CVector3 candidate;
  // With the player at (0, 0) and the spot at (0, 1), right is (1, 0) and the candidate becomes
  // (3, 0). The height difference drops out of the cross product.
  candidate.Scale(right, kBesidePlayer);
  candidate.Add(at);
  microObjective = PathfinderController::GetRefinedPosition(GetCurrentPosition(), candidate, m_pSquad->GetRadius());
  return true;
}

// ---- PathingGruntBhv and PlatformerBhv

void PathingGruntBhv::ProceedGpsMessage(GpsMessage message) {
  switch (message) {
    case kGpsMemberRegistered:
      m_setupObjective = true;
      m_updateMemberProperties = true;
      break;
    // Losing a member shifts the centre of the starting layout, so the remaining members are
    // placed anew as well.
    case kGpsMemberUnregistered:
    case kGpsObjectiveChanged:
    case kGpsBehaviorSet:
      m_setupObjective = true;
      break;
    default:
      break;
  }
}

void PathingGruntBhv::Update(float /*dt*/) {
  if (!IsEmpty()) {
    if (m_setupObjective) SetupSquadObjective();
    if (m_updateMemberProperties) UpdateMemberProperties();
    // SetupSquadObjective refreshes the position itself; this covers the frames without a setup.
    // The setup call is virtual, so PlatformerBhv shares this whole method.
    if (!m_setupObjective) m_squadPosition = ComputeSquadPosition();
  }
  m_setupObjective = false;
  m_updateMemberProperties = false;
}

void PathingGruntBhv::SetupSquadObjective() {
  m_squadPosition = ComputeSquadPosition();
  const int members = m_pSquad->GetNumMembers();
  // Keeps the average below from dividing by zero; the squad position has been refreshed by then.
  if (members == 0) return;
  CVector3 centre(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < members; ++i) centre.Add(m_pSquad->GetMember(i)->GetInitialPosition());
  centre.Scale(centre, 1.0f / float(members));
  const CVector3 objective = m_pSquad->GetObjectiveController().GetPosition();
  for (int i = 0; i < members; ++i) {
    GpsMemberController* member = m_pSquad->GetMember(i);
    // Each member keeps its offset from the centre: starting at x = 0 and x = 4 the centre is 2,
    // so an objective at x = 100 gives 98 and 102, before each is brought onto the network.
    CVector3 spot;
    spot.Sub(member->GetInitialPosition(), centre);
    spot.Add(objective);
    member->SetMicroObjective(SqbOntoNetwork(spot));
  }
}

void PlatformerBhv::SetupSquadObjective() {
  m_squadPosition = ComputeSquadPosition();
  // Looked up once, since all members share the same spot.
  const CVector3 spot = SqbOntoNetwork(m_pSquad->GetObjectiveController().GetPosition());
  for (int i = 0; i < m_pSquad->GetNumMembers(); ++i) m_pSquad->GetMember(i)->SetMicroObjective(spot);
}

// ---- VehicleBhv

void VehicleBhv::Update(float /*dt*/) {
  if (IsEmpty()) return;
  const AI::ObjectiveController& objective = m_pSquad->GetObjectiveController();
  GpsMemberController* first = m_pSquad->GetMember(0);
  // Repeated on each Update because this behaviour ignores messages; this is how a changed
  // objective reaches the vehicle.
  first->SetMicroObjective(objective.GetPosition());
  AI::IAIObject* ai = first->GetMember();
  SceneNode* node = ai ? ai->GetGameObject() : nullptr;
  if (node) {
    m_squadPosition = SqbNodePosition(*node);
    // Stays set from here on. If the node is missing later, m_squadPosition keeps the last place
    // seen.
    m_positionKnown = true;
  }
  CVehicleAI* vehicle = ai ? ai->AsCVehicleAIObject() : nullptr;
  if (!vehicle) return;
  const auto setFlag = [vehicle](uint32_t flag, bool on) {
    if (on)
      vehicle->m_flags |= flag;
    else
      vehicle->m_flags &= ~flag;
  };
  // Both flags are written either way on each Update, so a property that is switched off also
  // clears its flag, and the other bits stay as they are.
  setFlag(CVehicleAI::kFlagHoldFire, objective.GetObjectiveProperty(kPointIgnoreThreats));
  setFlag(CVehicleAI::kFlagDriveFast, objective.GetObjectiveProperty(kPointRush));
}

// ---- making behaviours

GpsBehavior* CreateGpsBehavior(GpsBehaviorEnum kind) {
  switch (kind) {
    case kGpsSquadBhv:
      return new (std::nothrow) SquadBhv;
    case kGpsPathingGruntBhv:
      return new (std::nothrow) PathingGruntBhv;
    case kGpsPlatformerBhv:
      return new (std::nothrow) PlatformerBhv;
    case kGpsVehicleBhv:
      return new (std::nothrow) VehicleBhv;
    default:
      return nullptr;
  }
}
