/*
 * Drives the player through his start, his frames and his events, and adds the campaign player's
 * hits and squad orders. Reset puts the state back to its starting values; each frame then runs
 * BeginUpdate, which turns controller input into turning, moving and physics, and PostUpdate,
 * which works on the result for health, view, footsteps and movement events. Control bits and skip
 * flags carry state between the two. Script events go through TriggerScriptEvent, which also
 * starts camera shakes, and a squad order keeps its target from frame to frame while the command
 * is held.
 */
#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "ai/damageevent.h"
#include "ai/gpsmanager.h"
#include "ai/pathfindermanager.h"
#include "ai/pathfinderstrategy.h"
#include "ai_script/bsobject.h"
#include "ai_script/playerstart.h"
#include "ai_script/triggerobject.h"
#include "corelib/bytereader.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "object/motiondatascenenode.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "scene/simnodefactory.h"
#include "smart_object/factory.h"
#include "smart_object/instance.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"
#include "volume/collision.h"
#include "volume/volume.h"
#include "weapons/weapon.h"

Player::Player()
    : m_aimSpeedYaw(g_playerTuning.m_aimingLeftRightSpeed),
      m_aimSpeedPitch(g_playerTuning.m_aimingUpDownSpeed),
      m_fov(g_playerTuning.m_defaultFov) {
  m_targetable.SetOwner(this);
  m_proximityTracker.Set(this, ProximityTracker::MSG_PLAYER);
}

Player::~Player() {
  // The arms hang from this node: they must not keep a link to a player that is gone.
  if (m_arms) {
    if (m_arms->GetParent() == this) m_arms->Detach();
    m_arms->SetPlayer(nullptr);
  }
  DeInitCollision();
  UnRegisterProximityTracker(&m_proximityTracker);
}

CVector3 Player::GetHeadHookPosition() const {
  CVector3 head = WorldPosition(*this);
  head.Add(m_headHookOffset);
  return head;
}

namespace {

// Collision ids of the avatars.
constexpr EClsnId kPlayerSPCollisionId = EClsnId(2);
// The hearing volume: its collision id and radius.
constexpr EClsnId kHearingVolumeCollisionId = EClsnId(8);
constexpr float kHearingVolumeRadius = 3.0f;
constexpr float kHearingVolumeUnused = 0.5f;
constexpr int kFireReleasedEvent = 65;
constexpr int kEveryFrameEvent = 66;
constexpr int kCameraShakeEvent = 51;
// Where the camera-shake event's argument record keeps its shake type, then its direction angle
// and duration override side by side.
constexpr size_t kShakeTypeAt = 2;
constexpr size_t kShakeAngleAt = 6;
// The most revives a player can hold.
constexpr int kMaxRevives = 9;

}  // namespace

void Player::Init_Create(int spawnIndex) {
  // Mode 1 is the one for which Reset loads the spawn point.
  Reset(1, spawnIndex);
  m_hearingVolume.Init(this, kHearingVolumeCollisionId, kHearingVolumeRadius, kHearingVolumeUnused, PlayBulletWhizBys);
  m_targetable.SetOwner(this);
  m_targeting.Init(TargetableObject::kTeamAllied, GetTargetableObject(), this);
  m_rigController.Init();
}

void Player::Enable(unsigned long mask) {
  // Only a mask of exactly this value hides the arms and weapons. Combined with other bits it
  // would set the control bit alone, so it has to be passed by itself; the same holds for Disable.
  if (mask == AVATAR_WEAPONS_HIDDEN) SetWeaponsHidden(true);
  m_controlBits |= mask;
}

void Player::Disable(unsigned long mask) {
  // The arms are a member here, so they always exist to be shown again.
  if (mask == AVATAR_WEAPONS_HIDDEN) SetWeaponsHidden(false);
  m_controlBits &= ~mask;
}

void Player::SetWeaponsHidden(bool hidden) {
  if (m_arms) m_arms->m_hidden = hidden;
  for (PlayerWeaponObject* weapon : m_weapons) {
    weapon->m_hidden = hidden;
    // The firing loop is ended on showing as well as on hiding.
    if (CWeapon* w = weapon->GetWeapon()) w->EndFiringLoop();
    weapon->SetEquipped(!hidden);
  }
}

void Player::BeginUpdate(float ticks) {
  SceneNode::BeginUpdate(ticks);
  if (g_GameSettings.CurrentLevelIsShell()) return;
  m_previousPosition = WorldPosition(*this);
  m_desiredPosition = m_previousPosition;
  // The proxy's vertical speed carries over into this frame's target.
  if (m_proxy) m_desiredPosition.z += m_proxy->getLinearVelocity()(2) * ticks * kSecondsPerFrame;
  CHeadsUpDisplay::ms_pActiveHUD = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  UpdateInvincibility(ticks);
  m_frameTime = ticks;
  Disable(AVATAR_FIRED_THIS_FRAME);
  m_zoomInputThisFrame = false;
  UpdateStickyAim(ticks);
  // Read before the controllers run: if the flag is set during their update, this frame still
  // counts as read and the skip falls on the next one.
  const bool skippedInput = m_skipInputFrame;
  if (!m_dead) {
    if (skippedInput) {
      SetPlayerTurnInput(0.0f, 0.0f);
      SetPlayerMoveInput(0.0f, 0.0f, 0.0f);
    } else {
      PreUpdateControllers(ticks);
    }
  }
  ObjectTurn(m_turnInput[0], m_turnInput[1]);
  ObjectMove(m_moveInput[0], m_moveInput[1], m_moveInput[2]);
  // The second flag carries the skip over to PostUpdate, so the controllers miss both halves of
  // the frame. PostUpdate drops it only once it has got past the camera update.
  if (skippedInput) {
    m_skipInputFrame = false;
    m_skipControllerPostUpdate = true;
  }
  // The event goes out in every frame without the held bit, not just once on release. The bit is
  // cleared right after the test, so it must be set again in each frame that fire is held.
  if (!IsEnabled(AVATAR_FIRE_HELD)) TriggerScriptEvent(kFireReleasedEvent, this);
  Disable(AVATAR_FIRE_HELD);
  TriggerScriptEvent(kEveryFrameEvent, this);
  // While this timer runs, PostUpdate holds back the movement event but still stores the new
  // movement value. A change made in that time would go unreported, so the value of the moment is
  // sent here when the timer runs out.
  if (m_stanceTimer > 0.0f) {
    m_stanceTimer -= ticks * kSecondsPerFrame;
    if (m_stanceTimer <= 0.0f) {
      m_stanceTimer = 0.0f;
      TriggerScriptEvent(kMovementChangedEvent, reinterpret_cast<void*>(intptr_t(MovementValue())));
    }
  }
  PhysKitUpdate(ticks);
  // With the old value as upper bound the timer can only fall, and it stops at 0: 0.02 seconds
  // left and a step of 0.05 give 0. m_hudTimer must not be negative, since std::clamp needs a
  // lower bound no greater than the upper one.
  m_hudTimer = std::clamp(m_hudTimer - ticks * kSecondsPerFrame, 0.0f, m_hudTimer);
  m_hearingVolume.BeginUpdate(ticks);
  if (CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr) hud->Update(ticks);
  m_targeting.Update(ticks);
  m_rigController.Update(this);
  m_rally.Update(m_frameTime);
  m_shellShock.Update(m_frameTime);
  PlayerSquad& squad = PlayerSquad::Instance();
  // The squad is a single shared object, so players other than the campaign's do not step it. It
  // takes seconds, where the calls above take ticks.
  if (AsPlayerSP() && squad.GetNumSoldiersInSquad() > 0) squad.Update(ticks * kSecondsPerFrame, this);
}

void Player::PostUpdate(float ticks) {
  SceneNode::PostUpdate(ticks);
  if (g_GameSettings.CurrentLevelIsShell()) return;
  UpdateGroundSupportFlags();
  AnimateHeadHook(ticks);
  HandleTargetLookat(ticks);
  UpdateWeapons();
  UpdateAccuracy(ticks);
  UpdateHealth(ticks);
  UpdateFOV(ticks);
  UpdateHealAllyCSA(ticks);
  UpdateDrifting(ticks);
  UpdateFootstepSounds(ticks);
  const int value = MovementValue();
  // Air time is counted in ticks, not seconds.
  if (IsEnabled(AVATAR_AIRBORNE)) m_airTime += ticks;
  if (value != m_moveState && m_stanceTimer <= 0.0f)
    TriggerScriptEvent(kMovementChangedEvent, reinterpret_cast<void*>(intptr_t(value)));
  UpdateMovementTimes(value, ticks);
  // Stored only after the comparison above, which needs the value of the frame before to see a
  // change.
  m_moveState = value;
  if (!UpdateCamera()) return;
  m_hearingVolume.PostUpdate(ticks);
  if (!m_dead && !m_skipControllerPostUpdate) PostUpdateControllers();
  m_skipControllerPostUpdate = false;
  UpdateGetMovementSpeedBlend();
}

// The event is recorded, and a shake started, even without a script object; only the trigger needs
// one. For event 51 the data must be null or point to a span of bytes, because the shake casts it
// to that without a check.
void Player::TriggerScriptEvent(int event, void* data) {
  m_scriptEvents.push_back(event);
  if (m_scriptObject) BSObjectTriggerEvent(m_scriptObject, event, data, m_scriptObject);
  if (event == kCameraShakeEvent) StartScriptedCameraShake(data);
}

void Player::StartScriptedCameraShake(const void* data) {
  const auto* record = static_cast<const std::span<const uint8_t>*>(data);
  if (!m_pCamera || !record) return;
  corelib::ByteReader args(*record);
  uint16_t type = 0, degrees = 0, duration = 0;
  // The values are big-endian and two bytes long: the type in bytes 2 and 3, the angle in 6 and 7,
  // the duration in 8 and 9. The record therefore needs at least ten bytes, and 00 5A at offset 6
  // reads as 90 degrees. One check after the last read covers them all.
  args.Seek(kShakeTypeAt);
  args.ReadBE(type);
  args.Seek(kShakeAngleAt);
  args.ReadBE(degrees);
  args.ReadBE(duration);
  if (!args.Ok()) {
    SysPrintMsg("Player: camera-shake event record of %zu bytes is too short\n", args.Size());
    return;
  }
  CCameraShaker::CameraShakeInitalizer shake{0.0f, 0.0f, 0.0f};
  // The record's types lie one above the enum's values, so a 3 in the record selects 2.
  CCamera::GetCameraShakeParams(CameraShakeType(int(type) - 1), shake);
  // A duration of 0 keeps the one that belongs to the shake type, just as an angle of 0 leaves the
  // shake without a direction.
  if (duration != 0) shake.duration = float(duration);
  CVector3 direction;
  if (degrees != 0) {
    // The camera's up row, turned by the angle about its front row.
    CMatrix turned = m_pCamera->GetTMLocalToWorld();
    turned.Rotate(CVector3(turned.m[1][0], turned.m[1][1], turned.m[1][2]), float(degrees) * kRadiansPerDegree);
    direction = CVector3(turned.m[2][0], turned.m[2][1], turned.m[2][2]);
  }
  // The factors multiply when several bits are set: crouched and down the sights leaves 0.5 * 0.75
  // = 0.375 of the amplitude.
  if (IsEnabled(AVATAR_CROUCHED)) shake.amplitude *= 0.5f;
  if (IsEnabled(AVATAR_PRONE)) shake.amplitude *= 0.25f;
  if (IsEnabled(AVATAR_IRON_SIGHTS)) shake.amplitude *= 0.75f;
  m_pCamera->StartCameraShake(shake, degrees != 0 ? &direction : nullptr);
}

float Player::FullDeflectionTime() const {
  const IControlContext* first = GetController(0);
  return first ? first->GetFullDeflectionTime() : 0.0f;
}

int Player::GetControllerID() const {
  const IControlContext* first = GetController(0);
  // A player without controllers answers -1, because 0 is an id a controller can have.
  return first ? first->GetControllerID() : -1;
}

void Player::SetPlayerMoveInput(float forward, float sideways, float up) {
  m_moveInput[0] = forward;
  m_moveInput[1] = sideways;
  m_moveInput[2] = up;
}

void Player::SetPlayerTurnInput(float pitch, float yaw) {
  m_turnInput[0] = pitch;
  m_turnInput[1] = yaw;
  m_turnInput[2] = 0.0f;
  if (pitch != 0.0f || yaw != 0.0f)
    Enable(AVATAR_TURNING);
  else
    Disable(AVATAR_TURNING);
}

// Gives the cosine between the player's forward axis and the way to the node. With a forward axis
// of length 1, a node 4 ahead and 3 to the side gives a squared distance of 25 and a cosine of
// 0.8. A node at the player's own position leaves the vector at zero, so the cosine is 0 and
// nothing is divided by zero.
void Player::SceneNodeVisibility(SceneNode& node, float& cosine, float& distanceSquared) const {
  CVector3 toNode;
  toNode.Sub(WorldPosition(node), WorldPosition(*this));
  distanceSquared = toNode.Dot(toNode);
  const float distance = std::sqrt(distanceSquared);
  if (distance != 0.0f) toNode.Scale(toNode, 1.0f / distance);
  CVector3 forward;
  GetForward(forward);
  cosine = forward.Dot(toNode);
}

// Notes the event, and for damage its kind and amount, then passes it to the script object's state
// machines. The method itself takes no health off.
void Player::HandleEventOrMessage(IEvent& event) {
  ++m_eventsReceived;
  m_lastEventId = event.GetUID();
  if (auto* damage = dynamic_cast<DamageEvent*>(&event)) {
    m_lastDamageKind = damage->GetKind();
    m_lastDamage = damage->GetDamage();
  }
  if (m_scriptObject && m_scriptObject->m_pStateMachines) m_scriptObject->m_pStateMachines->HandleEventOrMessage(event);
}

void Player::Reset(int mode, int spawnOrSavePoint) {
  m_moveState = 0;
  m_frameTime = 0.0f;
  m_pitch = m_yaw = 0.0f;
  m_airTime = 0.0f;
  m_revivePositionSet = false;
  ResetDefaultTurnLimitX();
  ResetDefaultTurnLimitZ();
  CMatrix identity;
  SetTMLocalToWorld(identity.GetSlot(0));
  PlayerTeleported();
  m_headHookOffset = CVector3(0.0f, 0.0f, 0.0f);
  m_targetable.ResetTarget();
  m_stance = STANCE_STANDING;
  m_controlBits = kInitialFlags;
  m_stanceTimer = 0.0f;
  m_prevYawRate = m_prevPitchRate = 0.0f;
  m_crossHairTarget = CrossHairTarget();
  m_stickyTarget.Reset();
  m_stickyRefPitch = m_stickyRefYaw = 0.0f;
  // Comes after the matrix, stance and control bits have their defaults, so that these do not
  // overwrite what the spawn point sets.
  if (mode == 1) LoadSpawnPoint(spawnOrSavePoint);
  // The weapon objects are not destroyed here: whoever made them still holds them.
  ForgetWeapons();
  ClearCSA();
  WithdrawHealAllyOffer();
  m_rally.Init(this);
  m_shellShock.Init(this);
  m_revives.Init(GetRevivesByDifficulty(), kMaxRevives);
  m_revives.AddRevive(g_GameSettings.GetNumStartBonusItemsForCurrentLevel(BONUS_REVIVE));
  m_lastCrossHairSoldier.Reset();
  m_nearbyPickupIndex = 0;
  m_pWeaponBeforeMMG = nullptr;
  m_pMachineGun = nullptr;
  m_rigController.Reset();
  m_nearbyPickups.clear();
  m_nearbyGrenades.clear();
  m_proximityTracker.Reset();
}

// The rest of the start (respawn and the camera) waits for the avatar's start-up; the weapons are
// given, the proximity tracking starts and the body rig is placed where the avatar stands now.
void Player::Init_GameStart() {
  if (!g_GameSettings.CurrentLevelIsShell()) ResetWeapons();
  // The destructor undoes this: the tracker is a member and must not stay registered once the
  // player is gone.
  RegisterProximityTracker(&m_proximityTracker);
  m_rigController.Start(this);
}
void Player::SetHudTimer(float seconds) { m_hudTimer = seconds; }

void Player::SetCamera(CCamera* camera) {
  m_pCamera = camera;
  if (CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr) hud->SetPlayer(this);
}

hud::HudSpecialTextObject* Player::GetHudSpecialTextObject() const {
  CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  return hud ? hud->GetSpecialTextObject() : nullptr;
}

// ---- The campaign's player ----

const CVector3 PlayerSP::DEST_ICON_OFFSET(0.0f, 0.0f, 0.3f);
// GetCSCPosition tests the line of sight from this height above the destination, so a low obstacle
// in front of the ground point need not rule it out.
const CVector3 PlayerSP::ICON_HEIGHT(0.0f, 0.0f, 1.5f);

namespace {

// The destination lies under the aim point this far along the aim, on ground at most this far
// below it; the ray down starts a little above the aim point, which may lie on the ground.
constexpr float kSquadAimRange = 15.0f;
constexpr float kSquadGroundReach = 30.0f;
constexpr float kSquadGroundRayLift = 0.01f;
constexpr EClsnId kSquadGroundRay = EClsnId(0x4001);
// Keeps the marker off the wall or ledge the player aims at.
constexpr float kSquadPullTowardCamera = 0.5f;
// Path length within which the squad's destination is refined.
constexpr float kSquadRefineRadius = 15.0f;
// The marker's state that shows the squad is on its way.
constexpr int kSquadMarkerSentState = 3;

// The state of the smart object's definition with that index; nothing when it has none.
void ShowSmartObjectState(SmartObject::Instance& object, int index) {
  const SmartObject::Definition* definition = object.GetDefinition();
  SmartObject::State* state = definition ? definition->GetState(index) : nullptr;
  // A state that is already shown is not set a second time.
  if (!state || !state->GetLSMState() || state == object.GetState()) return;
  object.GetStateMachine().SetState(state->GetLSMState());
  object.UpdateState(state);
}

}  // namespace

float PlayerSP::GetHealthMax() const {
  const int difficulty = g_GameSettings.GetDifficulty();
  // A difficulty outside the table gives a maximum of 1 instead of a read past the array.
  if (difficulty < 0 || difficulty >= PlayerTuning::kNumDifficulties) return 1.0f;
  return g_playerTuning.m_spHealthMax[difficulty];
}

float PlayerSP::GetAnalogSensitivity() const { return g_GameSettings.GetProfile()->m_options.m_sensitivity; }

void PlayerSP::ResetHealthRegenerateDelay() {
  SetHealthRegeneration(g_playerTuning.m_spHealthRegenerateDelay, g_playerTuning.m_spHealthRegenerationRate);
}

void PlayerSP::Init_Create(int spawnIndex) {
  Player::Init_Create(spawnIndex);
  InitCollision(kPlayerSPCollisionId);
  m_squadControlActive = false;
}

// The squad's name comes from the level object's property and is looked up by its CRC32. A player
// without a script object, level object or name starts without joining a squad and nothing is
// printed; the message is for a name that finds none.
void PlayerSP::Init_GameStart() {
  const BSObject* script = GetScriptObject();
  const TriggerObject* levelObject = script ? script->m_pTrigger : nullptr;
  const char* squadName = levelObject ? levelObject->GetFlexProp().GetString("Squad") : "";
  if (squadName && *squadName) {
    if (Gps* squad = GpsManager::GetSquad(Qel::CRC32::CalcString(squadName)))
      PlayerSquad::Instance().AttachPlayerToSquad(squad);
    else
      SysPrintMsg("PlayerSP: no squad \"%s\" to join\n", squadName);
  }
  Player::Init_GameStart();
}

void PlayerSP::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  // A dead player takes no more hits: no damage event, no count and no second death sequence.
  if (IsDead()) return;
  SceneNode* firer = bullet.GetFiredBy();
  // The player's own bullet does him no damage and is not counted as a hit taken.
  if (firer == this) {
    bullet.Penetrate(collision);
    return;
  }
  if (bullet.AsProjectile()) {
    DamageEvent damage;
    damage.InitializeAsBulletDamage(firer, this, bullet.GetDamage(), bullet, collision);
    GetEventReceiver()->HandleEventOrMessage(damage);
  }
  GetLevelStatsRecordSP().Notify(STAT_HITS_TAKEN, 0, 1);
  // Health is read after the damage event has been handed over, so a hit that brings it to 0 at
  // once starts the death within this call.
  if (GetHealth() <= 0.0f) {
    MarkDead();
    StartDeathSequence();
  }
}

void PlayerSP::PostUpdate(float ticks) {
  // The base goes first because it updates the camera, and the squad marker is placed from the
  // camera's position and the aim.
  Player::PostUpdate(ticks);
  UpdateCSC(ticks);
}

bool PlayerSP::IsCombatSquadControlEnabled() const { return PlayerSquad::Instance().IsCombatSquadControlEnabled(); }

void PlayerSP::SendSquadCommand(int32_t command, int32_t voice, const CVector3& position) {
  PlayerSquad::Instance().SendSquadCommand(PlayerSquad::SquadCommand(command), PlayerSquad::PlayAIDState(voice),
                                           position);
}

// Turns the held level into edges by comparing it with the last call. Held values of 0, 1, 1, 0 do
// nothing, make the marker, do nothing, then send the squad off. A press of the other command is
// handled last, so when both fall in one call the come-back order follows the move order.
void PlayerSP::SetSquadCommand(unsigned held, unsigned pressed) {
  if (!IsCombatSquadControlEnabled()) return;
  const bool holding = held != 0;
  if (holding != m_squadControlActive) {
    if (holding)
      CreateSquadMarker();
    else
      IssueCSCCommand(CSC_MOVE_TO);
  }
  m_squadControlActive = holding;
  if (pressed) IssueCSCCommand(CSC_COME_BACK);
}

void PlayerSP::IssueCSCCommand(CSCCommand command) {
  SceneNode* marker = m_squadMarker.Get();
  // Both orders pass the target last stored. Moving leaves the marker in the scene to show where
  // the squad is going, while coming back removes it. If the marker is already gone the cast gives
  // null, and only its change of state is left out.
  if (command == CSC_MOVE_TO) {
    SendSquadCommand(PlayerSquad::kCommandMoveTo, PlayerSquad::kSpeak, m_squadTarget);
    if (auto* object = dynamic_cast<SmartObject::Instance*>(marker))
      ShowSmartObjectState(*object, kSquadMarkerSentState);
  } else if (command == CSC_COME_BACK) {
    SendSquadCommand(PlayerSquad::kCommandComeBack, PlayerSquad::kSpeak, m_squadTarget);
    RemoveSquadMarker();
  }
}

bool PlayerSP::GetCSCPosition(CVector3& out, bool refine) const {
  const CCamera* camera = GetCamera();
  if (!camera) return false;
  const CVector3 eye = WorldPosition(*camera);
  const CVector3 aim = ComputeAimingPoint(kSquadAimRange);
  const CVector3 from(aim.x, aim.y, aim.z + kSquadGroundRayLift);
  const CVector3 to(from.x, from.y, from.z - kSquadGroundReach);
  float fraction = 1.0f;
  if (!Physics::CheckVisionLineToEnvironment(from, to, nullptr, &fraction, nullptr, kSquadGroundRay)) return false;
  // The fraction is the part of the ray covered before it hit: from a height of 10.01, a fraction
  // of 0.25 puts the ground 7.5 lower, at 2.51.
  CVector3 ground(from.x, from.y, from.z - kSquadGroundReach * fraction);
  AI::Pathfinding::PathfinderManager::GetClosestPointAndPathNode(ground);
  OffsetPosition(ground);
  // The refined answer needs no line of sight and succeeds whenever the ray met ground. The plain
  // one must also be visible from the camera.
  if (refine) {
    out = GetRefinedPosition(eye, ground, kSquadRefineRadius);
    OffsetPosition(out);
    return true;
  }
  CVector3 iconTop;
  iconTop.Add(ground, ICON_HEIGHT);
  // On failure the output is not written, so UpdateCSC leaves the marker at its last target.
  if (!HasLineOfSight(iconTop, eye, nullptr)) return false;
  out = ground;
  return true;
}

void PlayerSP::OffsetPosition(CVector3& p) const {
  if (const CCamera* camera = GetCamera()) {
    const CVector3 eye = WorldPosition(*camera);
    CVector3 away;
    away.Sub(p, eye);
    const float d = away.Length();
    if (d > kSquadPullTowardCamera) {
      away.Scale(away, (d - kSquadPullTowardCamera) / d);
      p.Add(eye, away);
    }
  }
  p.Add(DEST_ICON_OFFSET);
}

CVector3 PlayerSP::GetRefinedPosition(const CVector3& from, const CVector3& to, float radius) const {
  AI::Pathfinding::ObjectiveRefinementStrategy strategy(from, to, radius);
  AI::Pathfinding::PathfinderManager::Instance().ExecuteStrategy(nullptr, strategy, 0);
  // The strategy answers its start when it met no area: without navigation under the player
  // that would put the marker in the camera.
  const CVector3& best = strategy.GetBestPoint();
  // The comparison is exact because it looks for the start point itself handed back, not for one
  // close to it.
  const bool metNoArea = best.x == from.x && best.y == from.y && best.z == from.z;
  return metNoArea ? to : best;
}

void PlayerSP::CreateSquadMarker() {
  // The old marker goes first, since m_squadMarker can hold only one and the former would
  // otherwise stay in the scene with nothing here to remove it.
  RemoveSquadMarker();
  auto* marker = dynamic_cast<SmartObject::Instance*>(
      CSimNodeFactory::CreateSimNode(SmartObject::Factory::kTypeId, kSquadMarkerName));
  if (!marker) {
    SysPrintMsg("PlayerSP: no squad marker could be made\n");
    return;
  }
  CScene::Add(*marker);
  // The costlier refinement is asked for only here, when the marker is made; UpdateCSC asks for
  // the plain position each frame. If no position is found, m_squadTarget keeps its earlier value.
  GetCSCPosition(m_squadTarget, true);
  CMatrix at;
  at.BuildTrans(m_squadTarget);
  marker->SetTMLocalToWorld(at);
  marker->Initialize(kSquadMarkerName, nullptr, -1);
  m_squadMarker.Set(marker);
}

void PlayerSP::RemoveSquadMarker() {
  // Forgotten at once: the marker leaves the scene now and is never marked twice.
  if (SceneNode* marker = m_squadMarker.Get()) marker->MarkForDestruction(1);
  m_squadMarker.Reset();
}

// A marker with a motion node is placed through that node's starting matrix, others through their
// own local matrix; one of the two is set, never both.
void PlayerSP::MoveSquadMarker(SceneNode& marker) {
  CMatrix at;
  at.BuildTrans(m_squadTarget);
  auto* object = dynamic_cast<SmartObject::Instance*>(&marker);
  if (MotionDataSceneNode* motion = object ? object->GetMotionNode() : nullptr)
    motion->SetStartingLocalToParent(at);
  else
    marker.SetTMLocalToParent(at);
}

void PlayerSP::UpdateCSC(float /*dt*/) {
  SceneNode* marker = m_squadMarker.Get();
  if (!marker) return;
  // Losing squad control removes the marker even while the command is held.
  if (!IsCombatSquadControlEnabled()) {
    RemoveSquadMarker();
    return;
  }
  // The marker follows the aim only while the command is held. After the release m_squadTarget
  // stays as it was sent, and the marker stays with it.
  if (m_squadControlActive && GetCSCPosition(m_squadTarget, false)) MoveSquadMarker(*marker);
}
