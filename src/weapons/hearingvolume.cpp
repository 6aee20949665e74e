#include "weapons/hearingvolume.h"

#include <cmath>

#include "gamerecords/shippingcheats.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "physics/collisionid.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "sound/gamesoundevents.h"
#include "volume/collision.h"
#include "weapons/vectormaths_local.h"

namespace {

// Past this |r . x| the reflection is too close to x to build a basis from it.
constexpr float kAlongXLimit = 0.99999f;

bool StopBulletsCheatOn() {
  return g_cheats.m_switch[CShippingCheats::NumberedWord(CHearingVolume::kStopBulletsCheat)] != 0;
}

}  // namespace

CHearingVolume::~CHearingVolume() { ReleasePhantom(); }

// We keep a reference of our own besides the world's: the world may go (level end) before the
// volume does, and a phantom made without a world is ours alone to free.
void CHearingVolume::ReleasePhantom() {
  if (!m_pPhantom) return;
  if (hkWorld* world = m_pPhantom->getWorld()) world->removePhantom(m_pPhantom);
  m_pPhantom->removeReference();
  m_pPhantom = nullptr;
}

void CHearingVolume::Init(SceneNode* owner, EClsnId id, float radius, float /*unused*/, BulletCallback callback) {
  CMatrix identity;
  SetTMLocalToWorld(identity.GetSlot(0));
  m_pOwner = owner;
  m_pfnCallback = callback;
  m_eClsnId = id;
  m_pParent = nullptr;
  m_pFirstChild = nullptr;
  m_pPrevSibling = nullptr;
  m_pNextSibling = nullptr;

  ReleasePhantom();
  hkShape* sphere = new hkSphereShape(radius);
  hkTransform at;
  at.setIdentity();
  m_pPhantom = new hkSimpleShapePhantom(sphere, at, hkUint32(id));
  sphere->removeReference();  // the phantom holds it
  // The scene's bullet pass finds the struck node through this property.
  m_pPhantom->addProperty(Physics::kOwnerProperty, hkPropertyValue(static_cast<const void*>(this)));
  if (hkWorld* world = Physics::g_phkWorld) world->addPhantom(m_pPhantom);
}

void CHearingVolume::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  CVector3 centre(0.0f, 0.0f, 0.0f);
  if (m_pOwner) m_pOwner->GetCentroid(centre);
  if (m_pPhantom) m_pPhantom->setPosition(hkVector4(centre.x, centre.y, centre.z, 0.0f));
  SetPosition(centre);
}

void CHearingVolume::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  if (StopBulletsCheatOn()) {
    StopBullet(bullet, collision);
  } else {
    LetProjectileThrough(bullet, collision);
  }
}

// Any other bullet is neither reported nor let through.
void CHearingVolume::LetProjectileThrough(CBullet& bullet, const CCollision& collision) {
  if (!m_pOwner || !bullet.AsProjectile()) return;
  if (m_pfnCallback) m_pfnCallback(*m_pOwner, bullet);
  bullet.Penetrate(collision);
}

// Not letting the bullet through is what stops it at the volume.
void CHearingVolume::StopBullet(CBullet& bullet, const CCollision& collision) {
  IParticleSystem* effect = CPSManager::Create(kDeflectionEffect, true);
  const SClsnContact* contact = collision.GetContact(0);
  if (effect && contact) {
    CVector3 forward;
    bullet.GetForward(forward);
    effect->SetTMLocalToWorld(DeflectionMatrix(forward, contact->m_vNormal, contact->m_vPoint));
  }
  // The callback needs an owner to be handed; the whiz-by does not read it, but a null
  // reference is no reference.
  if (m_pOwner && m_pfnCallback) m_pfnCallback(*m_pOwner, bullet);
}

CMatrix CHearingVolume::DeflectionMatrix(const CVector3& forward, const CVector3& normal, const CVector3& point) {
  CVector3 r = forward;
  r.Add(Scaled(normal, -2.0f * forward.Dot(normal)));
  r = Unit(r);

  const CVector3 x(1.0f, 0.0f, 0.0f);
  CVector3 right, front;
  if (std::fabs(r.Dot(x)) > kAlongXLimit) {
    right = Unit(Cross(r, CVector3(0.0f, 0.0f, 1.0f)));
    front = Cross(r, right);
  } else {
    front = Unit(Cross(r, x));
    right = Cross(front, r);
  }

  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(r);
  m.SetPos(point);
  m.Orthonormalize();
  return m;
}

void PlayBulletWhizBys(SceneNode& /*owner*/, CBullet& bullet) {
  const CVector3 position = bullet.GetTMLocalToWorld().GetRow(3);
  const SceneNode* listener = CScene::FindClosestAvatarNode(position);
  if (!listener) return;
  CVector3 direction;
  bullet.GetForward(direction);
  PlayBulletWhiz(position, direction, listener, bullet.m_uBlockWord2);
}
