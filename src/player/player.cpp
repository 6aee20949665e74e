#include "player/player.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include "ai/damageevent.h"
#include "ai_script/bsobject.h"
#include "ai_script/playerstart.h"
#include "ai_script/triggerobject.h"
#include "corelib/bytereader.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "game_logic/gamesettings.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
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
constexpr int kMovementChangedEvent = 15;
constexpr int kCameraShakeEvent = 51;
// Where the camera-shake event's argument record keeps its shake type, then its direction angle
// and duration override side by side.
constexpr size_t kShakeTypeAt = 2;
constexpr size_t kShakeAngleAt = 6;
constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

}  // namespace

void Player::Init_Create(int spawnIndex) {
  Reset(1, spawnIndex);
  m_hearingVolume.Init(this, kHearingVolumeCollisionId, kHearingVolumeRadius, kHearingVolumeUnused, PlayBulletWhizBys);
  m_targetable.SetOwner(this);
  m_targeting.Init(TargetableObject::kTeamAllied, GetTargetableObject(), this);
  m_rigController.Init();
}

void Player::Enable(unsigned long mask) {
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
  if (skippedInput) {
    m_skipInputFrame = false;
    m_skipControllerPostUpdate = true;
  }
  if (!IsEnabled(AVATAR_FIRE_HELD)) TriggerScriptEvent(kFireReleasedEvent, this);
  Disable(AVATAR_FIRE_HELD);
  TriggerScriptEvent(kEveryFrameEvent, this);
  if (m_stanceTimer > 0.0f) {
    m_stanceTimer -= ticks * kSecondsPerFrame;
    if (m_stanceTimer <= 0.0f) {
      m_stanceTimer = 0.0f;
      TriggerScriptEvent(kMovementChangedEvent, reinterpret_cast<void*>(intptr_t(MovementValue())));
    }
  }
  PhysKitUpdate(ticks);
  m_hudTimer = std::clamp(m_hudTimer - ticks * kSecondsPerFrame, 0.0f, m_hudTimer);
  m_hearingVolume.BeginUpdate(ticks);
  if (CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr) hud->Update(ticks);
  m_targeting.Update(ticks);
  m_rigController.Update(this);
  m_rally.Update(m_frameTime);
  PlayerSquad& squad = PlayerSquad::Instance();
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
  if (IsEnabled(AVATAR_AIRBORNE)) m_airTime += ticks;
  if (value != m_moveState && m_stanceTimer <= 0.0f)
    TriggerScriptEvent(kMovementChangedEvent, reinterpret_cast<void*>(intptr_t(value)));
  UpdateMovementTimes(value, ticks);
  m_moveState = value;
  if (!UpdateCamera()) return;
  m_hearingVolume.PostUpdate(ticks);
  if (!m_dead && !m_skipControllerPostUpdate) PostUpdateControllers();
  m_skipControllerPostUpdate = false;
  UpdateGetMovementSpeedBlend();
}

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
  CCamera::GetCameraShakeParams(CameraShakeType(int(type) - 1), shake);
  if (duration != 0) shake.duration = float(duration);
  CVector3 direction;
  if (degrees != 0) {
    // The camera's up row, turned by the angle about its front row.
    CMatrix turned = m_pCamera->GetTMLocalToWorld();
    turned.Rotate(CVector3(turned.m[1][0], turned.m[1][1], turned.m[1][2]), float(degrees) * kRadiansPerDegree);
    direction = CVector3(turned.m[2][0], turned.m[2][1], turned.m[2][2]);
  }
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

void PlayerSP::SetSquadCommand(unsigned held, unsigned pressed) {
  ++m_squadCommands;
  m_squadHeld = held;
  m_squadPressed = pressed;
}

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
  if (mode == 1) LoadSpawnPoint(spawnOrSavePoint);
  // The weapon objects are not destroyed here: whoever made them still holds them.
  ForgetWeapons();
  ClearCSA();
  WithdrawHealAllyOffer();
  m_lastCrossHairSoldier.Reset();
  m_nearbyPickupIndex = 0;
  m_pWeaponBeforeMMG = nullptr;
  m_pMachineGun = nullptr;
  m_rigController.Reset();
  m_nearbyPickups.clear();
  m_nearbyGrenades.clear();
  m_proximityTracker.Reset();
}

void PlayerSP::Init_Create(int spawnIndex) {
  Player::Init_Create(spawnIndex);
  InitCollision(kPlayerSPCollisionId);
  m_squadControlActive = false;
}
// The rest of the start (respawn and the camera) waits for the avatar's start-up; the weapons are
// given, the proximity tracking starts and the body rig is placed where the avatar stands now.
void Player::Init_GameStart() {
  if (!g_GameSettings.CurrentLevelIsShell()) ResetWeapons();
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

void PlayerMP::SetName(const char* name) {
  const size_t length = name ? strnlen(name, kNameSize - 1) : 0;
  std::memcpy(m_name, name ? name : "", length);
  m_name[length] = '\0';
}

void PlayerMP::ReactToExplosion(const CVector3& /*explosionPosition*/, const CVector3& direction, float /*radius*/,
                                float /*ratio*/) {
  ++m_explosionReactions;
  m_lastExplosionDirection = direction;
}
