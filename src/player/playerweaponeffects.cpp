// What a shot looks like from the player's eyes: the muzzle flash prop, particles and light,
// the shells thrown out of the ejection port, and the marker on the held map. All of it is drawn
// in the owner's viewport only.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai_script/objectcreation.h"
#include "corelib/random.h"
#include "display/animlight.h"
#include "display/animlightmanager.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerweaponobject.h"
#include "scene/rendernode.h"
#include "scene/rigidrendernode.h"
#include "staticmesh/staticmesh.h"
#include "userinterface/overheadmap.h"
#include "weapons/weapon.h"

namespace {

constexpr int kEffectsRenderBin = 35;
// The muzzle flash prop's pool class.
constexpr int kMuzzleFlashClass = 6;
// Where the muzzle light sits from the muzzle joint.
const CVector3 kMuzzleLightOffset(0.0f, 0.1f, 0.1f);
// A last shot's shell spins about (a, 0, b), a in [0.8, 1], b in [0, 0.2], this fast.
constexpr float kLastShellSpin = 35.0f;
// Its velocity turns by at most this share of the rotation ranges.
constexpr float kLastShellTurnShare = 0.75f;
// One weapon throws its shells with rotations of its own: 72, 18 and 72 degrees about X, Y, Z.
constexpr uint32_t kNarrowShellWeapon = 0xf45e50d5;
const CVector3 kNarrowShellRotation(1.2566371f, 0.31415927f, 1.2566371f);
// Flags of the static mesh data that the renderer files by: a shell is drawn in bin 35 of its
// owner's view only (value 8); the flash prop and the marker in their node's own primary bin
// (value 4, 35 here). A bit the renderer does not read would leave them in the opaque world bin.
constexpr uint32_t kShellMeshFlag = StaticMesh::kOwnerViewBin35;
constexpr uint32_t kFlashMeshFlag = StaticMesh::kOwnerPrimaryBin;
constexpr uint32_t kMarkerMeshFlag = kFlashMeshFlag;
constexpr float kMarkerScale = 0.01f;

// r = Rot(angle about axis) * r, keeping r's position.
void TurnInFront(CMatrix& r, int axis, float angle) {
  CMatrix turn;
  if (axis == 0) turn.BuildRotX(angle);
  if (axis == 1) turn.BuildRotY(angle);
  if (axis == 2) turn.BuildRotZ(angle);
  const CVector3 position = r.GetRow(3);
  CMatrix turned;
  turned.Multiply(turn, r);
  turned.SetPos(position);
  r = turned;
}

// A rotation built from one random angle per axis, X then Y then Z, each in [low, high].
CMatrix RandomTurn(const CVector3& low, const CVector3& high) {
  CMatrix r = CMatrix().GetSlot(0);
  TurnInFront(r, 0, MathFunRandomReal(low.x, high.x));
  TurnInFront(r, 1, MathFunRandomReal(low.y, high.y));
  TurnInFront(r, 2, MathFunRandomReal(low.z, high.z));
  return r;
}

void SetMeshFlag(CStaticObject& object, uint32_t flag) {
  CStaticMesh* mesh = object.GetMesh();
  StaticMesh* data = mesh ? mesh->GetData() : nullptr;
  if (data) data->m_flags = uint32_t(data->m_flags) | flag;
}

void SetLengthIfAny(CVector3& v, float length) {
  if (v.Length() > 0.0f) v.SetLength(length);
}

}  // namespace

const CVector3 PlayerWeaponObject::TUNING_VELOCITY(0.005f, -0.008f, 0.018f);
CStaticObject* PlayerWeaponObject::s_pPlayerLoc = nullptr;

// ---- Loading ----

void PlayerWeaponObject::LoadMuzzleParticles(const ResourceManager::PlayerWeaponDefStruct& def) {
  m_numMuzzleParticles =
      std::min(def.m_numMuzzleParticles, ResourceManager::PlayerWeaponDefStruct::kMaxMuzzleParticles);
  m_pMuzzleParticles = def.m_muzzleParticles;
  if (def.m_muzzleFlashPropId != 0 && !m_pMuzzleFlash) {
    m_pMuzzleFlash = StaticObjectFactory::AllocateStaticObject(int(def.m_muzzleFlashPropId), kMuzzleFlashClass, -1,
                                                               nullptr, nullptr, -1);
    // The flash is its own light source: scene lights would only darken it.
    if (m_pMuzzleFlash && m_pMuzzleFlash->GetMesh()) m_pMuzzleFlash->GetMesh()->EnableLighting(false);
  }
  m_muzzleLightId = def.m_muzzleLightId;
}

void PlayerWeaponObject::FreeMuzzleParticles() {
  m_numMuzzleParticles = 0;
  m_pMuzzleParticles = nullptr;
}

void PlayerWeaponObject::LoadShellProperties(const ResourceManager::PlayerWeaponDefStruct& def) {
  m_shellObjectId = def.m_shellObjectId;
  m_lastShellObjectId = def.m_lastShellObjectId;
  m_shellVelocityMin = def.m_shellVelocityMin;
  m_shellVelocityMax = def.m_shellVelocityMax;
  m_shellRotationMin = def.m_shellRotationMin;
  m_shellRotationMax = def.m_shellRotationMax;
}

// ---- Helpers ----

bool PlayerWeaponObject::ModelAttachPoint(uint32_t point, CMatrix& out) {
  if (!m_pSkeleton) return false;
  const int joint = m_pSkeleton->FindJoint(point);
  const CMatrix* matrix = joint < 0 ? nullptr : m_pSkeleton->GetMatrix(joint);
  if (!matrix) return false;
  out = *matrix;
  return true;
}

bool PlayerWeaponObject::WorldAttachPoint(uint32_t point, CVector3& out) {
  CMatrix local;
  if (!ModelAttachPoint(point, local)) return false;
  out = TransformPoint(local.GetRow(3), GetTMLocalToWorld());
  return true;
}

void PlayerWeaponObject::RestrictToOwnersView(IRenderNode* node) const {
  if (!node) return;
  const IAvatarContext* owner = m_pOwner ? m_pOwner->AsAvatarContext() : nullptr;
  node->m_uViewport = uint8_t(owner ? owner->GetPlayerIndex() : 0);
  node->m_bViewportFilter = 1;
  node->m_bOnlyInViewport = 1;
  node->m_eRenderBin = kEffectsRenderBin;
  node->m_eSecondRenderBin = kEffectsRenderBin;
}

// ---- Muzzle ----

void PlayerWeaponObject::UpdateMuzzleFlash() {
  if (OwnerIsScoped()) return;
  CMatrix emitter;
  if (!GetBulletEmitterMatrix(emitter)) return;
  if (!m_pWeapon || !m_pWeapon->HasFlag(CWeapon::kFlagFiredThisFrame)) {
    if (m_pMuzzleFlash) m_pMuzzleFlash->StaticObjectSetDrawEnabled(false);
    m_muzzleFlashFrames = 0;
    return;
  }
  if (m_muzzleFlashFrames == 0) {
    StartMuzzleParticles();
    StartMuzzleLight();
  }
  ++m_muzzleFlashFrames;
  ShowMuzzleFlash();
}

void PlayerWeaponObject::StartMuzzleParticles() {
  for (int i = 0; i < m_numMuzzleParticles && m_pMuzzleParticles; ++i) {
    IParticleSystem* system = CPSManager::Create(m_pMuzzleParticles[i], true);
    if (!system) continue;
    CMatrix point = CMatrix().GetSlot(0);
    ModelAttachPoint(i == 0 ? kMuzzleAttachPoint : kEjectionPortAttachPoint, point);
    if (i == 1) {
      CMatrix turn, turned;
      turn.BuildRotZ(-kHalfPi);
      turned.Multiply(turn, point);
      point = turned;
    }
    CMatrix world;
    world.Multiply(point, GetTMLocalToWorld());
    system->SetTMLocalToWorld(world);
    RestrictToOwnersView(system->GetRenderNode());
  }
}

void PlayerWeaponObject::StartMuzzleLight() {
  if (m_muzzleLightId == 0 || !m_pSkeleton) return;
  const int joint = m_pSkeleton->FindJoint(kMuzzleAttachPoint);
  const CMatrix* muzzle = joint < 0 ? nullptr : m_pSkeleton->GetMatrix(joint);
  if (!muzzle) return;
  m_muzzleLightMatrix = *muzzle;
  m_muzzleLightMatrix.PreTranslate(kMuzzleLightOffset);
  CAnimLight* light = m_muzzleLight.Get();
  if (light) {
    light->GenerateFromDef();
  } else {
    light = CAnimLightManager::CreateAnimLight(m_muzzleLightId, m_muzzleLightMatrix);
    if (!light) return;
    m_muzzleLight.Set(light);
  }
  light->m_priority = 0;
  light->Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, m_muzzleLightMatrix);
}

void PlayerWeaponObject::AttachMuzzleFlash() {
  if (!m_pMuzzleFlash) return;
  m_pMuzzleFlash->Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, kMuzzleAttachPoint);
  m_pMuzzleFlash->StaticObjectSetDrawEnabled(false);
  CRigidRenderNode* node = m_pMuzzleFlash->m_pRenderNode;
  if (!node) return;
  SetMeshFlag(*m_pMuzzleFlash, kFlashMeshFlag);
  node->m_eRenderBin = kEffectsRenderBin;
  node->m_eSecondRenderBin = kEffectsRenderBin;
}

void PlayerWeaponObject::ShowMuzzleFlash() {
  if (!m_pMuzzleFlash) return;
  CMatrix point = CMatrix().GetSlot(0);
  ModelAttachPoint(kMuzzleAttachPoint, point);
  m_pMuzzleFlash->SetTMLocalToParent(point);
  m_pMuzzleFlash->StaticObjectSetDrawEnabled(true);
  if (m_pWeapon) m_pWeapon->ApplyViewOffsetForMuzzleFlash(m_pMuzzleFlash, GetPlayer());
  RestrictToOwnersView(m_pMuzzleFlash->m_pRenderNode);
}

// ---- Shells ----

void PlayerWeaponObject::OrientShell(CThrownObject& thrown, uint32_t tag, CMatrix& r) const {
  if (tag == kLastShotTag) {
    thrown.m_vSpinAxis = CVector3(MathFunRandomReal(0.8f, 1.0f), 0.0f, MathFunRandomReal(0.0f, 0.2f));
    thrown.m_spinSpeed = kLastShellSpin;
    return;
  }
  CVector3 high(kHalfPi, kHalfPi, kHalfPi);
  if (m_weaponCrc == kNarrowShellWeapon) high = kNarrowShellRotation;
  CVector3 low;
  low.Scale(high, -1.0f);
  r = RandomTurn(low, high);
}

CVector3 PlayerWeaponObject::ShellVelocity(uint32_t tag) const {
  CVector3 velocity;
  CMatrix turn;
  if (tag == kLastShotTag) {
    velocity.Scale(TUNING_VELOCITY, kFramesPerSecond);
    CVector3 low, high;
    low.Scale(m_shellRotationMin, kLastShellTurnShare);
    high.Scale(m_shellRotationMax, kLastShellTurnShare);
    turn = RandomTurn(low, high);
  } else {
    velocity = CVector3(MathFunRandomReal(m_shellVelocityMin.x, m_shellVelocityMax.x),
                        MathFunRandomReal(m_shellVelocityMin.y, m_shellVelocityMax.y),
                        MathFunRandomReal(m_shellVelocityMin.z, m_shellVelocityMax.z));
    velocity.Scale(velocity, kFramesPerSecond);
    turn = RandomTurn(m_shellRotationMin, m_shellRotationMax);
  }
  return TransformDirection(velocity, turn);
}

CThrownObject* PlayerWeaponObject::CreateEjectedShell(const QueuedShell& shell) {
  CThrownObject* thrown = CreateSpecialThrownObject(nullptr, int(shell.shellId));
  if (!thrown || !thrown->m_pRenderNode) return nullptr;
  CMatrix r = CMatrix().GetSlot(0);
  OrientShell(*thrown, shell.tag, r);
  CMatrix port;
  if (ModelAttachPoint(kEjectionPortAttachPoint, port)) r.SetPos(port.GetRow(3));
  CMatrix world;
  world.Multiply(r, GetTMLocalToWorld());
  thrown->SetTMLocalToWorld(world);
  SetMeshFlag(*thrown, kShellMeshFlag);
  thrown->SetCollisionId(CStaticObject::kNoCollision);
  // Into world axes, keeping the walking player's speed.
  CVector3 velocity = TransformDirection(ShellVelocity(shell.tag), GetTMLocalToWorld());
  if (m_pOwner) velocity.Add(m_pOwner->GetWorldLinearVelocity());
  thrown->SetVelocity(velocity);
  if (m_pWeapon) m_pWeapon->ApplyViewOffsetForEjectedShell(thrown, GetPlayer());
  return thrown;
}

// ---- Map marker ----

void PlayerWeaponObject::UpdatePlayerMap() {
  Player* player = GetPlayer();
  const bool mapHeld = m_equipped && player && player->GetCurrentPlayerWeapon() == player->GetMapPlayerWeapon() &&
                       player->GetMapPlayerWeapon() != nullptr;
  if (!mapHeld) {
    if (s_pPlayerLoc && m_equipped) s_pPlayerLoc->StaticObjectSetDrawEnabled(false);
    return;
  }
  if (!s_pPlayerLoc) {
    s_pPlayerLoc = StaticObjectFactory::AllocateStaticObject(int(kPlayerLocDefinition), -1, -1, nullptr, nullptr, -1);
    if (!s_pPlayerLoc) return;
    SetMeshFlag(*s_pPlayerLoc, kMarkerMeshFlag);
  }
  // One marker serves every player: in a split screen it shows in the view of whoever placed it
  // last, not only in that of the player it was first made for.
  RestrictToOwnersView(s_pPlayerLoc->m_pRenderNode);
  s_pPlayerLoc->StaticObjectSetDrawEnabled(true);

  CVector3 forward, m, d;
  const CVector3 at = player->GetTMLocalToWorld().GetRow(3);
  player->GetForward(forward);
  OverheadMap::GetSingleton().GetMapCoord(at, m);
  OverheadMap::GetSingleton().GetMapDirection(forward, d);

  CVector3 p, q, r;
  if (!WorldAttachPoint(kMapOriginAttachPoint, p) || !WorldAttachPoint(kMapFirstAxisAttachPoint, q) ||
      !WorldAttachPoint(kMapSecondAxisAttachPoint, r))
    return;
  CVector3 e1, e2;
  e1.Sub(q, p);
  e2.Sub(p, r);
  CVector3 n = Cross(e1, e2);

  CVector3 along1 = e1, along2;
  along2.Sub(r, p);
  SetLengthIfAny(along1, m.x);
  SetLengthIfAny(along2, m.y);
  CVector3 lift = n;
  SetLengthIfAny(lift, kPlayerLocLift);
  CVector3 position = p;
  position.Add(along1);
  position.Add(along2);
  position.Add(lift);

  SetLengthIfAny(e1, 1.0f);
  SetLengthIfAny(e2, 1.0f);
  SetLengthIfAny(n, -1.0f);
  CMatrix marker = CMatrix().GetSlot(0);
  marker.SetRight(e1);
  marker.SetFront(n);
  marker.SetUp(e2);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) marker.m[row][col] *= kMarkerScale;
  marker.SetPos(position);

  float angle = std::acos(std::clamp(d.Dot(CVector3(0.0f, -1.0f, 0.0f)), -1.0f, 1.0f));
  if (d.x < 0.0f) angle = -angle;
  TurnInFront(marker, 1, -angle);
  s_pPlayerLoc->SetTMLocalToWorld(marker);
}
