/*
 * Moves a small loose object from frame to frame, answers bullets and contacts, and retires it.
 * BeginUpdate counts the lifetime down and then takes a ballistic step or follows the rigid body;
 * PostUpdate afterwards copies the transform to the render node or, with the lifetime spent, asks
 * for destruction. Init leaves the object resting, and the lifetime stands still until
 * SetVelocity, AddVelocity or SetupPhysKitBody sets it moving. The contact listener hooks onto the
 * body in its constructor, so the body has to exist first. Contacts travel from the listener to
 * CollisionListenerCallback, which decides whether a sound plays.
 */
#include "object/thrownobject.h"

#include <cmath>
#include <new>

#include "ai_script/objectcreation.h"
#include "corelib/sysprint.h"
#include "physics/collisionid.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkrigidbody.h"
#include "scene/bullet.h"
#include "sound/impactsound.h"
#include "volume/collision.h"

namespace {

using Physics::StaticObject::CollisionInstance;

constexpr EClsnId kThrownObjectCollisionId = EClsnId(19);
// Impact sounds: a bullet striking, a helmet falling.
constexpr unsigned short kImpactorBullet = 1;
constexpr unsigned short kImpactorHelmet = 4;
// The surface a bullet on a helmet sounds like.
constexpr int kHelmetBulletSurface = 1;

constexpr unsigned kCrcOther = 0x18991a24;
constexpr unsigned kCrcHelmet = 0x7d06eb90;
constexpr unsigned kOtherCrcs[] = {kCrcOther, 0xa17ec151, 0xaa46eaa9, 0xf07e6dfc};

hkVector4 ToKit(const CVector3& v) { return hkVector4(v.x, v.y, v.z); }

CVector3 Scaled(const CVector3& v, float s) { return CVector3(v.x * s, v.y * s, v.z * s); }

// The contact's other body counts only when it is world geometry (it carries triangle records).
bool IsWorldBody(const hkCdBody* body) {
  // A contact may name a child shape; its root collidable is the one that belongs to a world
  // object. A missing body, root or owner counts as not world.
  const hkCollidable* root = body ? body->getRootCollidable() : nullptr;
  const hkWorldObject* object = root ? root->getOwner() : nullptr;
  return object && object->hasProperty(Physics::kWorldTriangleProperty);
}

const hkWorldObject* OwnerObjectOf(const hkCdBody* body) {
  const hkCollidable* root = body ? body->getRootCollidable() : nullptr;
  return root ? root->getOwner() : nullptr;
}

}  // namespace

CHKThrownObjCollisionListener::CHKThrownObjCollisionListener(hkRigidBody* body, CThrownObject* owner)
    : m_pOwner(owner), m_pBody(body) {
  if (m_pBody) m_pBody->addCollisionListener(this);
}

CHKThrownObjCollisionListener::~CHKThrownObjCollisionListener() {
  // No reference is held on the body, so the body must still exist when the listener goes.
  if (m_pBody) m_pBody->removeCollisionListener(this);
}

void CHKThrownObjCollisionListener::contactPointAddedCallback(hkContactPointAddedEvent& event) {
  if (m_played || !m_pOwner || !m_pBody || !event.m_contactPoint) return;
  if (OwnerObjectOf(event.m_bodyA) != m_pBody) return;
  if (!IsWorldBody(event.m_bodyB)) return;
  const unsigned sound = CSurfaceType::GetSoundIndex(WorldTriangleMaterialOf(event.m_bodyB));
  const hkVector4& p = event.m_contactPoint->m_position;
  // The kit gives the approach speed as a negative separating velocity.
  const float speed = std::fabs(event.m_projectedVelocity);
  m_pOwner->CollisionListenerCallback(int(sound), speed, CVector3(p(0), p(1), p(2)));
  // Set even when the owner stays silent, so a slow first contact uses up the turn until
  // contactProcessCallback clears it.
  m_played = 1;
}

void CHKThrownObjCollisionListener::contactProcessCallback(hkContactProcessEvent&) { m_played = 0; }

CThrownObject::CThrownObject() { m_thrownFlags &= ~(kFlagFrozen | kFlagMarked); }

CThrownObject::~CThrownObject() {
  // The listener has to leave the body here, before the base class gives up m_collision. CleanUp
  // may already have unregistered the tracker, so unregistering must accept one that is no longer
  // listed.
  RemoveListener();
  UnRegisterProximityTracker(&m_thrownTracker);
}

void CThrownObject::RemoveListener() {
  delete m_pListener;
  m_pListener = nullptr;
}

void CThrownObject::Init() {
  CStaticObject::Init();
  m_motionMode = MOTION_RESTING;
  m_physicsMode = PHYSICS_SIMPLE;
  m_thrownFlags |= kFlagGravity;
  m_thrownFlags &= ~(kFlagFrozen | kFlagMarked | kFlagFadeOut);
  m_thrownTracker.Set(this, ProximityTracker::MSG_OTHER);
  RegisterProximityTracker(&m_thrownTracker);
  SetCollisionId(kThrownObjectCollisionId);
  m_spinSpeed = 0.0f;
  // The negated test gives the default to a NaN mass as well as to zero and negative ones.
  if (!(m_mass > 0.0f)) m_mass = kDefaultMass;
}

void CThrownObject::CleanUp() { UnRegisterProximityTracker(&m_thrownTracker); }

void CThrownObject::SetVelocity(const CVector3& velocity) {
  m_vVelocity = velocity;
  m_motionMode = MOTION_MOVING;
}

void CThrownObject::AddVelocity(const CVector3& velocity) {
  m_vVelocity.Add(velocity);
  m_motionMode = MOTION_MOVING;
}

void CThrownObject::SetTypeFromCRC(unsigned crc) {
  m_type = TYPE_ORDINARY;
  if (crc == kCrcHelmet) m_type = TYPE_HELMET;
  for (unsigned other : kOtherCrcs)
    if (crc == other) m_type = TYPE_OTHER;
}

void CThrownObject::SetupPhysKitBody() {
  m_physicsMode = PHYSICS_RIGID_BODY;
  m_motionMode = MOTION_MOVING;
  // An existing body is kept, with the mass and attributes it was made with, so m_mass and the
  // transform must be set before the first call.
  if (!m_collision.GetBody()) {
    const CollisionInstance::Extents extents{GetMeshCenter(), GetMeshBasis(0), GetMeshBasis(1), GetMeshBasis(2)};
    const CollisionInstance::Attributes attributes{m_mass, m_physicsAttribute[0], m_physicsAttribute[1], 0};
    m_collision.Create(extents, attributes, CollisionInstance::SHAPE_BOX, GetTMLocalToWorld(), 0, this);
  }
  SetCollisionId(kThrownObjectCollisionId);
}

void CThrownObject::AddPhysKitListener() {
  if (m_physicsMode != PHYSICS_RIGID_BODY || m_pListener) return;
  // Made without a body, the listener would hear nothing and, being non-null, would block a later
  // attempt. A failed allocation leaves null, and landings are then silent.
  m_pListener = new (std::nothrow) CHKThrownObjCollisionListener(m_collision.GetBody(), this);
}

void CThrownObject::SetupPhysKitBodyAndListener() {
  SetupPhysKitBody();
  AddPhysKitListener();
}

void CThrownObject::PhysKitUpdate() { FollowBody(); }

void CThrownObject::AddPhysKitImpulse(const CVector3& linear, const CVector3& angular) {
  if (m_physicsMode != PHYSICS_RIGID_BODY) return;
  hkRigidBody* body = m_collision.GetBody();
  if (!body) {
    SysPrintMsg("THROWNOBJ: You attempted to add an impulse to a physics body that doesn't exist\n");
    return;
  }
  // An impulse alone would not set a sleeping body going, and waking it needs a world.
  if (!body->isActive() && body->getWorld()) body->forceActivate();
  body->applyLinearImpulse(ToKit(linear));
  body->applyAngularImpulse(ToKit(angular));
}

void CThrownObject::PlaySurfaceImpact(int surfaceSound, unsigned short impactor, const CVector3& position) {
  PlayImpactSound(static_cast<unsigned short>(surfaceSound), impactor, position, false, false);
}

void CThrownObject::CollisionListenerCallback(int surfaceSound, float speed, const CVector3& position) {
  if (m_type != TYPE_HELMET || !(speed > kImpactSoundSpeed)) return;
  PlaySurfaceImpact(surfaceSound, kImpactorHelmet, position);
}

void CThrownObject::RunLifetime(float frames) {
  // A spent lifetime returns here, so the fade starts once. With 3 frames left and updates of 2,
  // the count goes 3, 1, -1, is set to 0 and the fade begins.
  if (!(m_lifetime > 0.0f)) return;
  m_lifetime -= frames;
  if (m_lifetime > 0.0f) return;
  m_lifetime = 0.0f;
  if (m_thrownFlags & kFlagFadeOut) {
    m_motionMode = MOTION_FADING;
    FadeOut(kFadeOutSeconds, 0.0f);
  }
}

void CThrownObject::SimpleStep(float seconds) {
  // Gravity changes the velocity before the move, so the move already uses the new fall speed:
  // from rest the first step falls about 0.1635 * 0.01668 = 0.0027 units.
  if (m_thrownFlags & kFlagGravity) m_vVelocity.z -= kGravityPerFrame;
  Move(Scaled(m_vVelocity, seconds));
  if (m_spinSpeed != 0.0f) Rotate(m_vSpinAxis, m_spinSpeed * seconds);
}

void CThrownObject::BeginUpdate(float frames) {
  if (m_thrownFlags & kFlagFrozen) return;
  SceneNode::BeginUpdate(frames);
  if (m_pRenderNode) m_pRenderNode->UpdateLightVolumeRn(frames);
  const float seconds = frames * kSecondsPerFrame;
  if (m_motionMode == MOTION_MOVING) {
    // May switch the mode to fading, but this branch is already chosen: the object still moves in
    // this update and the fader first runs in the next.
    RunLifetime(frames);
    if (m_physicsMode == PHYSICS_SIMPLE)
      SimpleStep(seconds);
    else
      PhysKitUpdate();
  } else if (m_motionMode == MOTION_FADING) {
    if (m_pRenderNode) m_pRenderNode->UpdateFader(seconds);
  }
}

void CThrownObject::PostUpdate(float frames) {
  if (m_thrownFlags & kFlagFrozen) return;
  SceneNode::PostUpdate(frames);
  if (m_lifetime > 0.0f) {
    if (m_pRenderNode) m_pRenderNode->m_TM = GetTMLocalToWorld();
  } else if (m_thrownFlags & kFlagFadeOut) {
    // The object stays until the fader reports nothing left to show. Later calls while it waits to
    // be destroyed are absorbed by the marked flag.
    if (FadeValue() <= 0.0f) MarkForDestruction(0);
  } else {
    MarkForDestruction(0);
  }
}

void CThrownObject::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  if (!bullet.AsProjectile()) return;
  CVector3 velocity;
  bullet.GetVelocity(velocity);
  if (m_physicsMode == PHYSICS_SIMPLE) {
    AddVelocity(Scaled(velocity, m_bulletPushFactor));
    if (m_type == TYPE_HELMET) {
      const CMatrix& world = GetTMLocalToWorld();
      const CVector3 point = collision.m_pContacts ? collision.m_pContacts->m_vPoint
                                                   : CVector3(world.m[3][0], world.m[3][1], world.m[3][2]);
      PlaySurfaceImpact(kHelmetBulletSurface, kImpactorBullet, point);
    }
    return;
  }
  const CVector3 linear = Scaled(velocity, kBulletImpulseScale);
  CVector3 n = linear;
  n.SetLength(1.0f);
  // The object tumbles about the level axis across the bullet's path.
  const CVector3 angular = Scaled(Cross(n, CVector3(0.0f, 0.0f, 1.0f)), kBulletSpinScale);
  AddPhysKitImpulse(linear, angular);
}

void CThrownObject::MarkForDestruction(int frames) {
  if (m_thrownFlags & kFlagMarked) return;
  m_thrownFlags |= kFlagMarked;
  CStaticObject::MarkForDestruction(frames);
}

void CThrownObject::Destroy() {
  // Cleared first, so that the object can be marked again in its next use. Nothing may touch the
  // object after the call that follows.
  m_thrownFlags &= ~kFlagMarked;
  DeleteSpecialThrownObject(this);
}
