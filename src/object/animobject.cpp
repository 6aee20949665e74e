/*
 * Runs an animated, skinned scene object. Each BeginUpdate evaluates the pose through the
 * choreographer, refits the bounding volume to the skeleton and moves the hit boxes to the pelvis.
 * Opcodes met in the animation come back through AO_OpcodeHandler, which turns them into script
 * events, sounds, rumble, messages or soldier actions. Init must have succeeded before updates,
 * since it ties skeleton, choreographer and handler together. The render node, both boxes and the
 * collision instance belong to the object and are released in its destructor.
 */
#include "object/animobject.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "ai/aiobject.h"
#include "ai/damageevent.h"
#include "ai/runtimerig.h"
#include "ai_script/bsobject.h"
#include "ai_script/objectcreation.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gfx/charactershadow.h"
#include "gfxlib/profile.h"
#include "input/inputmanager.h"
#include "object/animobjectfactory.h"
#include "object/soldierobject.h"
#include "physics/characterdefinition.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "sound/movementsounds.h"
#include "sound/soundaliasevent.h"
#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"
#include "volume/volume.h"
#include "weapons/weapon.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
// Half extents and centre height of the standing person the bounding box starts as.
constexpr float kBoxHalfX = 0.375f;
constexpr float kBoxHalfY = 0.3f;
constexpr float kBoxHalfZ = 0.8f;
// A rumble record's second argument counts tenths of a second.
constexpr float kRumbleSecondsPerStep = 0.1f;

float WrapHeading(float a) {
  // A NaN or infinite angle becomes 0, so it cannot spread into the orientation matrix. A finite
  // one is brought into a single turn: 4.0 becomes about -2.283.
  if (!std::isfinite(a)) return 0.0f;
  a = std::remainder(a, kTwoPi);
  // remainder lands in [-pi, pi] up to rounding of 2 pi in single precision.
  if (a > kPi) a -= kTwoPi;
  if (a < -kPi) a += kTwoPi;
  return a;
}

CMatrix Identity() {
  CMatrix m;
  m.GetSlot(0);  // slot 0 is the identity
  return m;
}

// Script events carry small values in their data pointer.
void* AsData(uint32_t value) { return reinterpret_cast<void*>(uintptr_t(value)); }

// The player who controls a first-person weapon or arms; null for any other object.
Player* ControllingPlayer(CAnimObject& object) {
  if (PlayerWeaponObject* weapon = object.AsPlayerWeaponObject()) return weapon->GetPlayer();
  if (PlayerArms* arms = object.AsPlayerArms()) return arms->GetPlayer();
  return nullptr;
}

int RumblePort(CAnimObject& object) {
  // Outside multiplayer port 0 is used. In multiplayer just first-person arms and weapons lead to
  // a player; for another object the port falls back to 0.
  if (!g_GameSettings.IsMultiplayer()) return 0;
  const Player* player = ControllingPlayer(object);
  return player ? player->GetPlayerIndex() : 0;
}

void Rumble(CAnimObject& object, const Dornal::Character::Opcode& op) {
  // A second argument of 0 counts as one step, so the rumble lasts 0.1 s instead of nothing; 5
  // gives 0.5 s.
  const int steps = op.m_arg2 != 0 ? int(op.m_arg2) : 1;
  g_inputMgr.SetFeedback(RumblePort(object), int(op.GetArgument() & 0xFF), 0, 1.0f,
                         float(steps) * kRumbleSecondsPerStep);
}

// The arms and both display words of the player's current weapon show the argument's state.
void ShowArmsAndWeapon(PlayerArms& arms, bool shown) {
  Player* player = arms.GetPlayer();
  PlayerWeaponObject* weapon = player ? player->GetCurrentPlayerWeapon() : nullptr;
  // Without a current weapon the arms are left alone too, so the display words of arms and weapon
  // stay in step.
  if (!weapon) return;
  arms.m_displayWord = shown ? 1 : 0;
  weapon->m_displayWords[0] = shown ? 1 : 0;
  weapon->m_displayWords[1] = shown ? 1 : 0;
}

void PlayNPCReload(CAnimObject& object, uint32_t sound) {
  // The sound needs the whole chain from AI to game object, soldier and the weapon in slot 0. A
  // missing link means silence, not an error.
  AI::IAIObject* ai = object.GetAIObject();
  SceneNode* body = ai ? ai->GetGameObject() : nullptr;
  CSoldierObject* soldier = body ? body->AsSoldierObject() : nullptr;
  CWeapon* primary = soldier ? soldier->GetWeaponSlot(0) : nullptr;
  if (primary) primary->PlayNPCReloadSound(int(sound));
}

void PostScriptMessage(CAnimObject& object, uint32_t message) {
  BSObject* script = object.GetScriptObject();
  if (script && script->m_pStateMachines)
    script->m_pStateMachines->PostMessage(message, 0, script, script->m_pTrigger, script, nullptr);
}

void SendToRig(CAnimObject& object, uint32_t id) {
  AI::IAIObject* ai = object.GetAIObject();
  AI::RuntimeRig::RigController* rigs = ai ? ai->GetRigController() : nullptr;
  AI::RuntimeRig::IRigInstance* rig = rigs ? rigs->GetRig() : nullptr;
  IEventReceiver* receiver = rig ? rig->GetEventReceiver() : nullptr;
  if (!receiver) return;
  // The event lives on the stack, so the receiver may use it just until HandleEventOrMessage
  // returns.
  SimpleEvent event(id);
  receiver->HandleEventOrMessage(event);
}

// The kinds that act on the owner as a soldier; false when the owner is none.
bool ExecuteSoldierOpcode(CSoldierObject* soldier, uint16_t kind) {
  if (!soldier) return false;
  switch (kind) {
    case 0xC80D:
      soldier->SetHeadTracking(true);
      break;
    case 0xC80E:
      soldier->SetHeadTracking(false);
      break;
    case 0xCB27:
      soldier->GetAnimationController().ActivateAnchor();
      break;
    case 0xCB30:
      soldier->EnableRagDoll();
      break;
    case 0xCB31:
      soldier->m_stationaryAim = 1;
      break;
    case 0xCB32:
      soldier->m_stationaryAim = 0;
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

void CAnimObject::StateDone::Execute() {
  // An event id of -1 stands for no event.
  if (m_eventId != -1 && m_pOwner) BSObjectTriggerEvent(m_pOwner->GetScriptObject(), m_eventId, nullptr, nullptr);
}

void CAnimObject::InitClass(CScreen* /*screen*/) { CCharacterShadow::InitClass(); }

CAnimObject::CAnimObject() {
  CRenderNode* node = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kSkinnedRenderNode);
  // The node may be null when the factory has none left. A constructor cannot refuse, so Init
  // makes that check and returns false.
  m_pSkinnedRenderNode = node ? node->AsSkinnedRenderNode() : nullptr;
}

CAnimObject::~CAnimObject() {
  // The object leaves the scene and the proximity tracking before its parts are freed, so neither
  // can reach a half-destroyed object. The render node goes before the boxes because Init handed
  // them to it as its visual volumes.
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
  UnRegisterProximityTracker(&m_proximityTracker);
  RenderNodeFactory::DeallocateRenderNode(m_pSkinnedRenderNode);
  m_pSkinnedRenderNode = nullptr;
  delete m_pCollision;
  FreeBoxVolume(m_pLocalBox);
  FreeBoxVolume(m_pWorldBox);
}

// The object goes back to the factory, which decides about its memory; callers must not use the
// pointer afterwards.
void CAnimObject::Destroy() { IAnimObjectFactory::GetSingleton()->ReleaseObject(this); }

bool CAnimObject::Init() {
  if (!m_pSkinnedRenderNode) {
    SysPrintMsg("CAnimObject::Init: no skinned render node left; object refused\n");
    return false;
  }
  SceneNode::SetTMLocalToWorld(Identity());
  m_groundSurfaceType = kDefaultGroundSurface;
  m_collisionId = kNoCollisionId;
  // Boxes from an earlier Init are released first, so calling it again on the same object does not
  // leak them.
  FreeBoxVolume(m_pLocalBox);
  FreeBoxVolume(m_pWorldBox);
  m_pLocalBox = m_pWorldBox = nullptr;

  m_choreographer.SetSkeleton(GetSkeleton());
  GetSkeleton()->SetChoreographer(GetChoreographer());
  // The owner is set before the handler is handed over, because Execute rejects opcodes while it
  // has none.
  m_opcodeHandler.m_pOwner = this;
  m_choreographer.SetOpcodeHandler(&m_opcodeHandler);

  m_pLocalBox = AllocateBoxVolume();
  if (m_pLocalBox) {
    m_pLocalBox->m_vExtents = CVector3(kBoxHalfX, kBoxHalfY, kBoxHalfZ);
    // The centre lies one half height up, so the box stands on the object's origin and reaches
    // from z = 0 to 1.6. If no box can be allocated, Init still goes on with null volumes.
    m_pLocalBox->m_vCentre = CVector3(0.0f, 0.0f, kBoxHalfZ);
  }
  m_pWorldBox = AllocateBoxVolume();

  m_pSkinnedRenderNode->Init(this);
  m_pSkinnedRenderNode->SetLocalVisualVolume(m_pLocalBox);
  m_pSkinnedRenderNode->SetWorldVisualVolume(m_pWorldBox);

  m_proximityTracker.Set(this, ProximityTracker::MSG_OTHER);
  RegisterProximityTracker(&m_proximityTracker);
  return true;
}

void CAnimObject::BeginUpdate(float ticks) {
  QPROFILE("AnimObject");
  SceneNode::BeginUpdate(ticks);
  if (m_pSkinnedRenderNode) {
    QPROFILE("Light Volume Manager Update");
    m_pSkinnedRenderNode->UpdateLightVolumeRn(ticks);
  }
  // The pose comes first: both the bounds in UpdateCollision and the pelvis matrix below are read
  // from the skeleton it produces.
  UpdateAnimation(ticks);
  UpdateCollision();
  if (m_pCollision) {
    QPROFILE("SetCollisionPosition");
    CMatrix pelvis;
    // The joint matrix is relative to the object, hence the transform to world space. When the
    // joint cannot be found the collision instance stays where it was.
    if (GetAttachPointMatrix(kPelvisJointCrc, pelvis))
      m_pCollision->SetPosition(TransformPoint(pelvis.GetRow(3), GetTMLocalToWorld()));
  }
}

void CAnimObject::PostUpdate(float ticks) {
  QPROFILE("AnimObject");
  SceneNode::PostUpdate(ticks);
}

const IVolume* CAnimObject::GetLocalBoundingVolume() const {
  return m_pSkinnedRenderNode ? m_pSkinnedRenderNode->GetLocalVisualVolume() : nullptr;
}

const IVolume* CAnimObject::GetWorldBoundingVolume() const { return m_pWorldBox; }

int CAnimObject::GetAttachPointMatrix(unsigned int jointCrc, CMatrix& out) {
  // Without skeleton matrices there is no pose to read. On each return of 0 the out matrix is
  // untouched, so callers must test the result.
  if (!GetSkeletonMatrices(nullptr)) return 0;
  const int joint = GetSkeleton()->FindJoint(jointCrc);
  const CMatrix* matrix = joint == -1 ? nullptr : GetSkeletonMatrix(joint);
  if (!matrix) return 0;
  out = *matrix;
  return 1;
}

bool CAnimObject::IsVisible(CDrawContext& context) const {
  return m_pSkinnedRenderNode && m_pSkinnedRenderNode->IsRenderNodeVisible(context);
}

void CAnimObject::TriggerScriptEvent(int id, void* data) {
  if (m_pScript) BSObjectTriggerEvent(m_pScript, id, data, nullptr);
}

void CAnimObject::Yaw(float a) { SetOrientation(WrapHeading(m_heading + a)); }

void CAnimObject::SetPosition(const CVector3& position) { SceneNode::SetPosition(position); }

void CAnimObject::EnterLightVolume(unsigned short volume) {
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->EnterLightVolumeRn(volume);
}

void CAnimObject::ExitLightVolume(unsigned short volume) {
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->ExitLightVolumeRn(volume);
}

CLightVolume* CAnimObject::GetLightVolume(const CVector3& position) {
  return m_pSkinnedRenderNode ? m_pSkinnedRenderNode->GetLightVolumeRn(position) : nullptr;
}

void CAnimObject::GetShadowDir(CVector3& out) {
  // Without a render node out keeps the caller's value.
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->GetLightVolumeManager().GetShadowDir(out);
}

uint32_t CAnimObject::GetShadowColor() const {
  if (!m_pSkinnedRenderNode) return 0;
  const CColor c = m_pSkinnedRenderNode->GetLightVolumeManager().GetShadowColor();
  // Red goes into the top byte and alpha into the lowest: 0x10, 0x20, 0x30 with alpha 0xFF gives
  // 0x102030FF.
  return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | uint32_t(c.a);
}

const CMatrix* CAnimObject::GetSkeletonMatrices(const Dornal::Anim::Pose::Mask* mask) const {
  return GetSkeleton()->GetMatrices(mask);
}

const CMatrix* CAnimObject::GetSkeletonMatrix(int joint) const { return GetSkeleton()->GetMatrix(joint); }

void CAnimObject::BindLocationCollision(Dornal::Character::CollisionData* data) {
  BindHitBoxes(data, kHitBoxCollisionId);
}

void CAnimObject::BindHitBoxes(Dornal::Character::CollisionData* data, EClsnId id) {
  // Null data keeps the hit boxes already bound.
  if (!data) return;
  Physics::Character::CollisionInstanceCinfo cinfo;
  cinfo.m_pOwner = this;
  cinfo.m_pWorld = Physics::g_phkWorld;
  cinfo.m_pSkeleton = GetSkeleton();
  cinfo.m_pCollisionData = data;
  cinfo.m_collisionId = id;
  delete m_pCollision;
  // The old instance is gone by now, so a failed allocation leaves a null pointer and the object
  // without hit boxes. The users of m_pCollision here test for that.
  m_pCollision = new (std::nothrow) Physics::Character::CollisionInstance(cinfo);
}

void CAnimObject::SetScale(float scale) {
  m_scale = scale;
  GetSkeleton()->SetScale(scale);
}

void CAnimObject::UpdateAnimation(float ticks) {
  CVector3 position(0.0f, 0.0f, 0.0f);
  float heading = 0.0f;
  // Position and heading are locals that are dropped after the call, so whatever the animation
  // reports there does not move the object.
  m_choreographer.EvalPose(ticks * kSecondsPerTick, position, heading);
}

void CAnimObject::UpdateCollision() {
  COORD3 min{}, max{};
  GetSkeleton()->GetBoundingVolume(min, max);
  // The skeleton's bounds are multiplied by m_scale here, which is why SetScale keeps the factor
  // in the object as well as giving it to the skeleton.
  UpdateLocalBoundingVolume(CVector3(min.x * m_scale, min.y * m_scale, min.z * m_scale),
                            CVector3(max.x * m_scale, max.y * m_scale, max.z * m_scale));
}

void CAnimObject::DrawAsShadow(CDrawContext& context, int slot) {
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->DrawAsShadow(context, slot);
}

void CAnimObject::Reset() {
  SceneNode::SetTMLocalToWorld(Identity());
  // The identity matrix has no rotation, so the stored heading must return to 0 with it; otherwise
  // the next Yaw would add to an old angle.
  m_heading = 0.0f;
}

void CAnimObject::InitializeAiming() { GetChoreographer()->InitializeAiming(); }
void CAnimObject::InitializeHeadTracking() { GetChoreographer()->InitializeHeadTracking(); }
void CAnimObject::InitializeRotationModifier() { GetChoreographer()->InitializeRotationModifier(); }

void CAnimObject::GetPosition(CVector3& out) const { out = SceneNode::GetTMLocalToWorld().GetRow(3); }

void CAnimObject::SetOrientation(float heading) {
  m_heading = WrapHeading(heading);
  CMatrix m;
  m.BuildRotZ(m_heading);
  // BuildRotZ makes a rotation alone, so the position in row 3 is carried over from the old
  // matrix. Without this a turn would throw the object back to the origin.
  m.SetPos(SceneNode::GetTMLocalToWorld().GetRow(3));
  SceneNode::SetTMLocalToWorld(m);
}

void CAnimObject::SetAlwaysVisible(int on) {
  if (m_pSkinnedRenderNode) m_pSkinnedRenderNode->SetAlwaysVisible(on);
}

void CAnimObject::GetCollisionCenter(CVector3& out) const {
  if (m_pCollision) m_pCollision->GetPhantomCenter(out);
}

// Casts a ray against the object's own hit boxes, then checks that the world does not block the
// way to the hit. Point, normal and event are already filled in when that last check fails, so
// callers must go by the return value.
bool CAnimObject::CheckHitLocation(const CVector3& from, const CVector3& to, DamageEvent* event, CVector3& point,
                                   CVector3& normal) {
  if (!m_pCollision) return false;
  CVector3 direction;
  direction.Sub(to, from);
  // The ray is made longer than the given segment by kHitRayOvershoot, so a hit box slightly
  // behind the end point is still found.
  direction.SetLength(kHitRayOvershoot);
  CVector3 end;
  end.Add(to, direction);

  // The hit boxes must be brought to the current pose and place before the cast, or the ray would
  // meet them where they were posed last.
  m_pCollision->Pose(2, *GetSkeleton(), SceneNode::GetTMLocalToWorld());
  hkWorldRayCastInput ray;
  ray.m_from = Physics::ToKit(from);
  ray.m_to = Physics::ToKit(end);
  Physics::Character::CollisionRayCastOutput hit;
  m_pCollision->CastRay(ray, hit);
  const float fraction = hit.m_hitFraction;
  // A fraction of 1 means that nothing was hit. Written as a negation, the test turns away NaN as
  // well.
  if (!(fraction < 1.0f)) return false;

  // The fraction counts along the lengthened ray, so the point is measured towards end and not
  // towards to. From x = 0 with end at 12, a fraction of 0.5 gives 6.
  point = CVector3(from.x + (end.x - from.x) * fraction, from.y + (end.y - from.y) * fraction,
                   from.z + (end.z - from.z) * fraction);
  normal = Physics::FromKit(hit.m_normal);
  if (event) {
    event->SetHitLocationFromBoneCRC(hit.m_jointCrc, EScriptHitDirection(event->m_hitDirection));
    event->m_vPosition = point;
    event->m_vNormal = normal;
  }
  float blocked = 1.0f;
  return !Physics::CastRay(from, point, blocked, kLineOfSightFilter);
}

// The result tells whether the opcode was handled. Most kinds count as handled even when the
// object has no script, AI or weapon to act on; the soldier kinds return false for an object that
// is no soldier.
bool CAnimObject::AO_OpcodeHandler::Execute(Dornal::Character::Opcode& op) {
  if (!m_pOwner) return false;
  CAnimObject& object = *m_pOwner;
  const uint16_t kind = op.m_kind;
  const uint32_t argument = op.GetArgument();
  switch (kind) {
    case 0xC803:
      object.TriggerScriptEvent(50, AsData(argument));
      return true;
    case 0xC804:
      object.TriggerScriptEvent(49, nullptr);
      return true;
    case 0xC805:
      // This event gets a pointer into the opcode record itself, unlike its neighbours, which pack
      // a small value into the pointer. The record belongs to the caller, so a script must not
      // keep the address.
      object.TriggerScriptEvent(51, &op.m_kind);
      return true;
    case 0xC806:
      object.TriggerScriptEvent(53, AsData(argument));
      return true;
    case 0xC807:
      if (PlayerArms* arms = object.AsPlayerArms()) ShowArmsAndWeapon(*arms, argument != 0);
      return true;
    case 0xC808:
      // The argument is inverted on its way to the script: 0 sends 1, and another value sends 0.
      // Kind 0xCA81 does the same.
      object.TriggerScriptEvent(64, AsData(argument == 0));
      return true;
    case 0xC80B:
      Rumble(object, op);
      return true;
    case 0xC80C:
      object.TriggerScriptEvent(57, nullptr);
      return true;
    case 0xC810:
      object.TriggerScriptEvent(58, nullptr);
      return true;
    case 0xC811:
      object.TriggerScriptEvent(59, AsData(argument));
      return true;
    case 0xC812:
      object.TriggerScriptEvent(56, AsData(argument));
      return true;
    case 0xC820:
      PlayNPCReload(object, argument);
      return true;
    case 0xCA00:
    case 0xCA0A:
    case 0xCA13:
      // The last argument is true for first-person arms, false for other objects.
      PlayMovement(kind, int(argument), &object, object.AsPlayerArms() != nullptr);
      return true;
    case 0xCA1E:
      // Argument 3 tells the script as well, before the movement sound is played.
      if (argument == 3) object.TriggerScriptEvent(61, nullptr);
      PlayMovement(kind, int(argument), &object, false);
      return true;
    case 0xCA81:
      object.TriggerScriptEvent(63, AsData(argument == 0));
      return true;
    case 0xCA82:
      object.TriggerScriptEvent(55, nullptr);
      return true;
    case 0xCAF0:
      PlayAnimTriggeredSound(argument, &object);
      return true;
    case 0xCB25:
      PostScriptMessage(object, argument);
      return true;
    case 0xCB26: {
      MessageEvent message(argument, 0);
      object.SendEventToFamily(message);
      return true;
    }
    case 0xCB28:
      SendToRig(object, argument);
      return true;
    case 0xCB29:
      object.TriggerScriptEvent(60, nullptr);
      return true;
    case 0xC80D:
    case 0xC80E:
    case 0xCB27:
    case 0xCB30:
    case 0xCB31:
    case 0xCB32:
      // These kinds share one helper because they need a soldier. For another object it returns
      // false without the message printed for unknown kinds.
      return ExecuteSoldierOpcode(object.AsSoldierObject(), kind);
    default:
      SysPrintMsg("Unknown or Unhandled opcode: %04x\n", unsigned(kind));
      return false;
  }
}
