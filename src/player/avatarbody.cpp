/*
 * Drives a player's body in the world: its animation events, stance, aim, weapon in hand,
 * visibility and fall on death. Init builds the two animation partitions, InitSkin ties the body
 * to its owner, and Respawn, which needs both partitions, brings it to life. From then on the
 * player feeds it a matrix, an aim target, events and a weapon; events, stance and weapon changes
 * end the cycle of the lower or upper partition. Die stops the upper partition and the aiming,
 * drops the weapon and starts the ragdoll, pushed according to the last damage event.
 */
#include "player/avatarbody.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "anim/posemesh.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "physics/characterdefinition.h"
#include "player/player_local.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "weapons/weapon.h"

namespace {

// A dropped weapon, as a thrown object; its landing sounds as a weapon.
constexpr int kThrownTypeDroppedWeapon = 4;
// The static-object factory's flags for a thrown object.
constexpr int kThrownObjectFlags = 4;

// The joints below the upper body: the upper partition is every other joint.
constexpr const char* kLowerBodyJoints[] = {"character_root", "JO_pelvis", "JO_hip_L",   "JO_hip_R",
                                            "JO_knee_L",      "JO_knee_R", "JO_ankle_L", "JO_ankle_R",
                                            "JO_ball_L",      "JO_ball_R", "JO_toe_L",   "JO_toe_R"};

constexpr const char* kInsigniaShapes[] = {
    "MP01_ShoulderInsigniaSniperShape",       "MP01_ShoulderInsigniaMedicShape",
    "MP01_ShoulderInsigniaEngineerShape",     "MP01_ShoulderInsigniaSoldierShape",
    "MP01_ShoulderInsigniaHeavyWeaponsShape", "MP01_ShoulderInsigniaRiflemanShape",
    "MP03_HelmetInsigniaEngineerShape",       "MP03_HelmetInsigniaSoldierShape",
    "MP03_HelmetInsigniaSniperShape",         "MP03_HelmetInsigniaHeavyWeaponsShape",
    "MP03_HelmetInsigniaMedicShape",          "MP03_HelmetInsigniaRiflemanShape"};

// The ragdoll's push by the damage that killed the body.
struct RagdollPush {
  CVector3 point{0.0f, 0.0f, 0.0f};
  bool explosion = false;
  // Passed on as the body impulse. It stays 0 for damage that is neither a bullet nor an
  // explosion.
  float firstStrength = 0.0f;
  uint32_t bone = 0;
  // The impulse on the joint in bone; only a bullet sets the two.
  float secondStrength = 0.0f;
};

CVector3 Minus(const CVector3& a, const CVector3& b) { return CVector3(a.x - b.x, a.y - b.y, a.z - b.z); }

// The translation is in the fourth row, so matrices combine from left to right, as in
// JointToWorld.
CVector3 PositionOf(const CMatrix& m) { return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]); }

}  // namespace

// In the last three rows the second pair of angles is the first pair widened by a hundredth of pi
// where forward and backward meet. The rows therefore overlap there: -1.56 lies in the wider range
// of both the first backward row and the forward row.
const CAvatarBody::AnimRange CAvatarBody::s_animRanges[4] = {
    {-10000.0f, -10000.0f, -10000.0f, -10000.0f, -1, AvatarMovementState::IDLE, 0.0f},
    {-3.1415927f, -1.5707964f, -3.1415927f, -1.5707964f + 0.031415928f, 0, AvatarMovementState::BACKWARD, 1.0f},
    {-1.5707964f, 1.5707964f, -1.5707964f - 0.031415928f, 1.5707964f + 0.031415928f, 0, AvatarMovementState::FORWARD,
     0.0f},
    {1.5707964f, 3.1415927f, 1.5707964f - 0.031415928f, 3.1415927f, 0, AvatarMovementState::BACKWARD, 1.0f},
};
const char* const CAvatarBody::stances[4] = {"prone", "crouch", "stand", "dead"};
// Limits on the aim's slope, height over horizontal distance, in the order of the stances above.
// Standing allows from -0.7 (about 35 degrees down) to 0.839 (about 40 degrees up); prone cannot
// aim below level.
const float CAvatarBody::MIN_TAN[4] = {0.0f, -0.176f, -0.7f, 0.0f};
const float CAvatarBody::MAX_TAN[4] = {0.268f, 0.577f, 0.839f, 0.0f};

// --- Level of detail

void AvatarLODController::GetPosition(CVector3& out) { out = WorldPosition(m_body); }

void AvatarLODController::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) { m_body.SelectSkinLOD(level); }
void AvatarLODController::SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) { m_body.SelectSkeletonLOD(level); }
void AvatarLODController::SelectAILOD(AI::IAIObject::AI_LOD level) { m_body.SelectAILOD(level); }

// May be called repeatedly: it does nothing once a controller is registered, and tries again later
// if the node was not complete, there was no manager or the manager refused.
void CAvatarBody::InitLOD() {
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  if (m_pLODController || !node || !node->IsComplete()) return;
  LODManager* manager = LODManager::GetInstance();
  if (!manager) return;
  m_pLODController.reset(new (std::nothrow) AvatarLODController(*this));
  if (m_pLODController && !manager->Register(m_pLODController.get())) m_pLODController.reset();
}

void CAvatarBody::SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) {
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->SelectMeshLOD(level);
}

// --- The attachment node

CAvatarBody::CAvatarRenderNode::CAvatarRenderNode() {
  m_eRenderBin = 5;
  m_eSecondRenderBin = 15;
  m_bDrawEnabled = 1;
  // The node's own viewport filter stays off because _IsVisible does the excluding, with
  // m_restricted as its switch.
  m_bViewportFilter = 0;
  m_uViewport = kNoPlayer;
  CScene::Add(*this);
}

CAvatarBody::CAvatarRenderNode::~CAvatarRenderNode() { CScene::Remove(*this); }

// Hidden only from the excluded player's own camera, and only while restricted. A context without
// a camera counts as no player and sees the node.
bool CAvatarBody::CAvatarRenderNode::_IsVisible(CDrawContext& context) const {
  const CCamera* camera = context.GetCamera();
  const int viewer = camera ? int(uint8_t(camera->m_playerIndex)) : kNoPlayer;
  return !(m_restricted && viewer != kNoPlayer && viewer == m_excludedPlayerIndex);
}

void CAvatarBody::CAvatarRenderNode::Draw(CDrawContext& context) {
  // One test hides everything attached at once; after it each attached node still decides for
  // itself.
  if (!m_bDrawEnabled || !_IsVisible(context)) return;
  for (IRenderNode* attached : m_apAttached)
    if (attached && attached->IsRenderNodeVisible(context)) attached->Draw(context);
}

// --- Construction and set-up

CAvatarBody::CAvatarBody() : m_ragdollController(*CAnimObject::GetChoreographer()) {}

// Unregisters here because the controller is freed only after this body has run, so the manager
// never keeps a pointer to a freed one.
CAvatarBody::~CAvatarBody() {
  if (!m_pLODController) return;
  // The manager may have gone with the level before the body.
  if (LODManager* manager = LODManager::GetInstance()) manager->Unregister(m_pLODController.get());
}

bool CAvatarBody::Init() {
  if (!CCharacterObject::Init()) return false;
  BuildPartitions();
  m_weaponReadyMove = 0;
  m_interruptible = 0;
  m_proneFire = 0;
  m_aimingControl.Init(*GetChoreographer());
  // Hidden until SetAvatarTMLocalToWorld brings the first matrix.
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->m_bDrawEnabled = 0;
  return true;
}

// The partitions are class-wide; a body of another skeleton (a later level's) builds them again
// rather than keep masks over a skeleton that has gone.
void CAvatarBody::BuildPartitions() {
  const Dornal::Character::Skeleton* skeleton = GetSkeleton();
  const Dornal::Character::SkeletonData* data = skeleton->GetData();
  // The skeleton data's address tells whether the masks still belong to this body's skeleton.
  if (m_partitionLower.Initialized() && m_partitionLower.GetMask().GetData() == data) return;
  m_partitionLower.Initialize(skeleton, 1, true);
  // The lower partition covers every joint, not just the legs, so it still has the whole body once
  // Die disables the upper one.
  m_partitionLower.SetAll();
  m_partitionUpper.Initialize(skeleton, 2, true);
  for (const char* joint : kLowerBodyJoints) m_partitionUpper.AddJoint(joint);
  // The mask holds the lower joints up to here and is then turned round, so a joint missing from
  // the list counts as upper body.
  m_partitionUpper.SetAsInverseOf(m_partitionUpper);
}

// Leaves the body out of play: its skin node is out of the scene and its collision id is the dead
// one until Respawn. An index of -1 means no player's viewport has to be excluded.
void CAvatarBody::InitSkin(IAvatarContext* avatar, int playerIndex) {
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) CScene::Remove(*node);
  m_skinNodeInScene = 0;
  CScene::Add(*this, nullptr);
  SetCollisionId(kDeadCollisionId);
  HideInsignias();
  m_playerIndex = playerIndex;
  if (playerIndex != -1) {
    ExcludeOwnViewport();
    m_renderNode.m_excludedPlayerIndex = playerIndex;
  }
  m_pAvatar = avatar;
}

void CAvatarBody::SetCollisionId(EClsnId id) {
  // The collision instance keeps an id of its own, so both are set together.
  CCharacterObject::SetCollisionId(id);
  if (Physics::Character::CollisionInstance* collision = GetCharacterCollision()) collision->SetCollisionId(id);
}

void CAvatarBody::HideInsignias() {
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  if (!node) return;
  // Each level of detail has its own mesh, so the shapes are hidden in every one that is present.
  for (int level = CSkinnedRenderNode::SKIN_LOD_0; level <= CSkinnedRenderNode::SKIN_LOD_2; ++level) {
    const CSkinnedRenderNode::MeshPointer& mesh = node->GetLODMesh(CSkinnedRenderNode::SKIN_LOD(level));
    if (!mesh) continue;
    for (const char* shape : kInsigniaShapes) mesh->Hide(shape);
  }
}

void CAvatarBody::ExcludeOwnViewport() {
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  if (!node || m_playerIndex == -1) return;
  node->m_bViewportFilter = 1;
  // With the filter on and this at 0, the viewport named below is the one left out rather than the
  // only one drawn.
  node->m_bOnlyInViewport = 0;
  node->m_uViewport = uint8_t(m_playerIndex);
}

void CAvatarBody::LiftViewportRestriction() {
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->m_bViewportFilter = 0;
}

Player* CAvatarBody::GetPlayer() const { return m_pAvatar ? m_pAvatar->AsPlayer() : nullptr; }

void CAvatarBody::SetPlayer(Player* player) { m_pAvatar = player; }

// --- Life

void CAvatarBody::Respawn() {
  SetCollisionId(kAliveCollisionId);
  m_ironSights = 0;
  m_targetStance = m_stance = Player::STANCE_STANDING;
  m_movementState = AvatarMovementState::IDLE;
  m_pendingEvent = m_lastEvent = AVATAR_EVENT_WEAPON_IDLE;
  m_pendingTurn = m_turning = m_weaponReadyMove = m_interruptible = m_proneFire = 0;
  // Empty hands make the next SetAvatarWeapon fade its weapon in.
  m_pWeapon = nullptr;
  m_helmetOff = 0;
  m_dead = 0;
  ExcludeOwnViewport();
  m_renderNode.m_restricted = 1;
  // While this is set, SetAvatarTMLocalToWorld returns before it turns drawing back on, so a
  // respawned body would stay unseen.
  m_deathFade = 0;
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  // Drawn again from the first matrix the player hands over.
  if (node) node->m_bDrawEnabled = 0;
  // The flag keeps the node from being added twice when the body respawns again.
  if (node && !m_skinNodeInScene) {
    CScene::Add(*node);
    m_skinNodeInScene = 1;
  }
  GetFadeManager().StartFadeIn(1.0f, 0.5f);
  Dornal::Anim::Pose::Choreographer* choreographer = GetChoreographer();
  choreographer->Enable(&m_partitionLower);
  choreographer->Enable(&m_partitionUpper);
  m_upperActive = 1;
  // Called once the state above is reset and both partitions are enabled, so the new cycles begin
  // from a standing, idle body.
  OnAnimationCycleEnd(&m_partitionLower);
  OnAnimationCycleEnd(&m_partitionUpper);
  choreographer->StopRagdoll();
  m_aimingControl.SetActive(true);
  m_forwardBackwardBlend = 0.0f;
  m_ragdollPosition = CVector3(0.0f, 0.0f, 0.0f);
  m_ragdollHeading = 0.0f;
}

void CAvatarBody::StartDeathFade() {
  FadeOut(kDeathFadeSeconds);
  if (m_pWeapon) m_pWeapon->FadeOut(kDeathFadeSeconds, 0.0f);
  // Keeps the matrices that still arrive from switching drawing on again during or after the fade.
  m_deathFade = 1;
}

void CAvatarBody::Die() {
  GetChoreographer()->Disable(&m_partitionUpper);
  m_upperActive = 0;
  m_aimingControl.SetActive(false);
  // From here on SetAvatarJumping raises no more events.
  m_dead = 1;
  // The owner sees its own body and what it carries once it has fallen.
  LiftViewportRestriction();
  m_renderNode.m_restricted = 0;
  SetCollisionId(kDeadCollisionId);
  m_pendingEvent = AVATAR_EVENT_WEAPON_IDLE;
  // Comes before the ragdoll, so the prop starts from the hand's place in the animated pose.
  DropWeapon();
  StartRagdoll();
}

bool CAvatarBody::JointToWorld(uint32_t jointCrc, CMatrix& out) {
  CMatrix joint;
  // On failure out is left alone; DropWeapon relies on this for its fallback.
  if (!GetAttachPointMatrix(jointCrc, joint)) return false;
  out.Multiply(joint, GetTMLocalToWorld());
  return true;
}

// The weapon in hand leaves it; the first-person weapon's death-drop prop falls in its place.
void CAvatarBody::DropWeapon() {
  if (!m_pWeapon) return;
  DetachObject(kRightHandJoint);
  // The body's own matrix stands in if the hand joint is not found.
  CMatrix hand = GetTMLocalToWorld();
  JointToWorld(kRightHandObjectJointCrc, hand);
  const uint32_t prop = GetDeathDropPropId();
  if (prop == 0) return;
  CStaticObject* object =
      StaticObjectFactory::AllocateStaticObject(int(prop), 2, -1, nullptr, nullptr, kThrownObjectFlags);
  if (!object) return;
  CThrownObject* thrown = object->AsThrownObject();
  if (!thrown) {
    // A prop that cannot fall as a thrown object goes straight back to its pool.
    StaticObjectFactory::DeallocateStaticObject(object);
    return;
  }
  thrown->Init();
  CScene::Add(*thrown, nullptr);
  thrown->m_type = kThrownTypeDroppedWeapon;
  thrown->SetTMLocalToWorld(hand);
  thrown->SetupPhysKitBodyAndListener();
  thrown->m_thrownFlags |= CThrownObject::kFlagFadeOut;
}

// Returns 0, meaning that nothing falls, when the owner is not a player or holds no weapon.
uint32_t CAvatarBody::GetDeathDropPropId() const {
  const Player* player = GetPlayer();
  const PlayerWeaponObject* held = player ? player->GetCurrentPlayerWeapon() : nullptr;
  return held ? held->GetDeathDropPropId() : 0;
}

// Builds the push from the last damage event, starting at the chest. A bullet with damage 40 gives
// a body impulse of 0.01 + 0.015 = 0.025 and a joint impulse of 10 + 150 = 160; for a prone body
// these become 0.0075 and 48.
void CAvatarBody::StartRagdoll() {
  RagdollPush push;
  GetWorldThoracicJointPosition(push.point);
  const DamageEvent& damage = m_lastDamageEvent;
  if (damage.m_kind == DamageEvent::kBullet) {
    // Moved back against the bullet's travel, so the push comes from the side the bullet came
    // from.
    push.point = Minus(push.point, damage.m_vTravelDirection);
    push.firstStrength = damage.m_fAmount * 0.00025f + 0.015f;
    push.bone = damage.m_boneCrc;
    push.secondStrength = damage.m_fAmount * 0.25f + 150.0f;
  } else if (damage.m_kind == DamageEvent::kExplosion) {
    // An explosion pushes from its own centre with a fixed strength, whatever its damage.
    push.point = damage.m_vPosition;
    push.explosion = true;
    push.firstStrength = 0.09f;
  }
  if (m_stance == Player::STANCE_PRONE) {
    push.firstStrength *= 0.3f;
    push.secondStrength *= 0.3f;
  }
  RequestRagdoll(push.point, push.explosion, push.firstStrength, push.bone, push.secondStrength);
}

void CAvatarBody::RequestRagdoll(const CVector3& point, bool explosion, float bodyImpulse, uint32_t hitJoint,
                                 float hitImpulse) {
  m_ragdollController.SetRagdoll(point, static_cast<Dornal::Anim::Pose::Observer*>(this), explosion, bodyImpulse,
                                 hitJoint, hitImpulse, &m_partitionLower);
}

// --- Fed by the player

void CAvatarBody::SetAvatarTMLocalToWorld(const CMatrix& m) {
  m_position = PositionOf(m);
  float x = 0.0f, y = 0.0f;
  m.ToEulerXYZ(x, y, m_desiredFacing);
  if (m_deathFade) return;
  CSkinnedRenderNode* node = GetSkinnedRenderNode();
  if (!node || node->m_bDrawEnabled) return;
  node->m_bDrawEnabled = 1;
  if (m_pWeapon) m_pWeapon->StaticObjectSetDrawEnabled(true);
  SetMatrix();
}

// Limits the slope to what the stance allows and puts the target 100 units away in that direction.
// Standing, an offset of (3, 4, 10) has h = 5 and slope 2, cut to 0.839; z becomes 4.195 and the
// scaled offset is about (46, 61, 64).
void CAvatarBody::SetAimTarget(const CVector3& target) {
  CVector3 from;
  GetPosition(from);
  CVector3 d = Minus(target, from);
  const float h = std::sqrt(d.x * d.x + d.y * d.y);
  // A target straight above or below has no usable slope, so it is taken as given, neither limited
  // nor scaled.
  if (h > 0.00001f) {
    const int stance = std::clamp(int(m_stance), 0, 3);
    const float slope = std::clamp(d.z / h, MIN_TAN[stance], MAX_TAN[stance]);
    d.z = slope * h;
    const float scale = 100.0f / std::sqrt(h * h + d.z * d.z);
    d = CVector3(d.x * scale, d.y * scale, d.z * scale);
  }
  m_aimTarget = CVector3(from.x + d.x, from.y + d.y, from.z + d.z);
}

// Death, jump and land end the lower partition's cycle at once; hit and melee end the upper one's.
// Other events only wait in m_pendingEvent, unless the upper partition is off or m_interruptible
// allows the cut. That permission is used up by any event that gets past the melee test.
void CAvatarBody::TriggerEvent(AvatarEvent event) {
  // A second melee directly after a melee is dropped, so it does not restart the swing.
  if (event == AVATAR_EVENT_MELEE && m_lastEvent == AVATAR_EVENT_MELEE) return;
  m_pendingEvent = event;
  if (event == AVATAR_EVENT_DEATH || event == AVATAR_EVENT_JUMP || event == AVATAR_EVENT_LAND) {
    OnAnimationCycleEnd(&m_partitionLower);
  } else if (!m_upperActive || event == AVATAR_EVENT_HIT || event == AVATAR_EVENT_MELEE || m_interruptible) {
    OnAnimationCycleEnd(&m_partitionUpper);
  }
  m_interruptible = 0;
}

void CAvatarBody::SetAvatarWeapon(CWeapon* weapon) {
  // Read before m_pWeapon changes: only a weapon put into empty hands fades in, a swap does not.
  const bool hadWeapon = m_pWeapon != nullptr;
  DetachObject(kRightHandJoint);
  m_pWeapon = weapon;
  if (weapon) {
    weapon->BeginUpdate(1.0f);
    AttachObject(weapon, kRightHandJoint, int(kWeaponAttachId));
    const WeaponProperties* properties = weapon->GetProperties();
    m_weaponKind = properties ? properties->m_kindCrc : 0;
    if (!hadWeapon) {
      weapon->StaticObjectSetDrawEnabled(false);
      weapon->FadeIn(1.0f, 0.5f);
    }
  }
  OnAnimationCycleEnd(&m_partitionLower);
  OnAnimationCycleEnd(&m_partitionUpper);
}

void CAvatarBody::SetAvatarStance(Player::EStance stance) {
  // Only the four stances have names and aim limits.
  if (stance < Player::STANCE_PRONE || stance > Player::STANCE_LYING) return;
  // Only the target changes here; m_stance keeps its value.
  m_targetStance = stance;
  OnAnimationCycleEnd(&m_partitionLower);
}

void CAvatarBody::SetAvatarIronSights(bool on) {
  m_ironSights = on ? 1 : 0;
  OnAnimationCycleEnd(&m_partitionLower);
}

void CAvatarBody::SetAvatarJumping(bool on) {
  // Repeating the same value raises nothing, so one jump gives one jump event and one land event.
  const bool changed = (m_jumping != 0) != on;
  m_jumping = on ? 1 : 0;
  if (changed && !m_dead) TriggerEvent(on ? AVATAR_EVENT_JUMP : AVATAR_EVENT_LAND);
}

// Limits the sideways lean by the forward one, so that the two together stay within 1.5. A forward
// value of 0.8 leaves 0.7, so a sideways value of -1 becomes -0.7; up to 0.5 either way the full
// range of 1 is free.
float CAvatarBody::GetAvatarPeek() const {
  const float f = m_forwardValue;
  const float limit = f < -0.5f ? f + 1.5f : (f > 0.5f ? 1.5f - f : 1.0f);
  // A lean beyond 1.5 leaves no room: the peek is 0 rather than an empty range.
  if (!(limit > 0.0f)) return 0.0f;
  return std::clamp(m_sidewaysValue, -limit, limit);
}

// StartRagdoll reads this copy, so the killing event has to arrive before Die.
void CAvatarBody::SetAvatarDamageEvent(const DamageEvent& event) {
  m_lastDamageEvent = event;
  m_lastHitDirection = event.m_hitDirection;
}

void CAvatarBody::GetWorldThoracicJointPosition(CVector3& out) {
  CMatrix chest;
  // Without the chest joint the body's own origin is used, so out is set either way.
  out = JointToWorld(kChestJointCrc, chest) ? PositionOf(chest) : PositionOf(GetTMLocalToWorld());
}
