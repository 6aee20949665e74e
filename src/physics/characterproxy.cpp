/*
 * Gives a character a capsule phantom, wraps it in the kit's character proxy and lets the current
 * motion state move it. SetState picks the motion state and what the capsule collides with, Update
 * passes the wanted position to that state, and GetPosition and GetCentroid read the result back
 * from the kit. Entering the solver state, a change of collision state and SetCollisionId all
 * write the same filter word on the phantom through SetClsnId, so the last of them wins.
 */
#include "physics/characterproxy.h"

#include <cmath>

#include "gfxlib/profile.h"
#include "physics/levelworld_local.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "physics/proxylistener.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "platform/physkit/hkraycast.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"

namespace Physics::Character {

// SetState tells states apart by address, so a second object of one of these classes would count
// as a different state and run OnEnter again.
MotionState_KeyFramed s_stateKeyFramed;
MotionState_SnapToTerrain s_stateSnapToTerrain;
MotionState_SimplexSolver s_stateSimplexSolver;

MotionState& Proxy::sm_stateKeyFramed = s_stateKeyFramed;
MotionState& Proxy::sm_stateSnapToTerrain = s_stateSnapToTerrain;
MotionState& Proxy::sm_stateSimplexSolver = s_stateSimplexSolver;

namespace {

// Below this squared speed a supported character is standing and its velocity is left as is.
constexpr float kMinProjectedSpeedSquared = 0.00001f;

hkSimpleShapePhantom* MakeCapsulePhantom(EClsnId id) {
  // The end points lie one radius inside the ends: 0.39 - 0.39 puts the lowest point at 0, and
  // 1.49 + 0.39 the highest at 1.88.
  hkCapsuleShape* capsule = new hkCapsuleShape(hkVector4(0.0f, 0.0f, Proxy::kCapsuleBottom),
                                               hkVector4(0.0f, 0.0f, Proxy::kCapsuleTop), Proxy::kCapsuleRadius);
  hkSimpleShapePhantom* phantom = new hkSimpleShapePhantom(capsule, hkTransform::getIdentity(), id);
  // The phantom keeps the capsule alive from here on. The phantom's own creation reference goes to
  // the caller, who must release it.
  capsule->removeReference();
  return phantom;
}

// The sound index of the surface a ray hit: its triangle's material on world geometry, else 0.
int SoundIndexOfHit(const hkWorldRayCastOutput& hit) {
  const hkWorldObject* object = hit.m_rootCollidable->getOwner();
  // Without this property the shape key names no world triangle to take a material from. The 0
  // still means that something was hit; no ground at all is -1.
  if (!object || !object->hasProperty(kWorldTriangleProperty)) return 0;
  return int(CSurfaceType::GetSoundIndex(WorldTriangleMaterialOf(hit.m_rootCollidable, hit.m_shapeKey)));
}

}  // namespace

hkCharacterProxyCinfo KitProxyCinfo(hkSimpleShapePhantom* phantom) {
  hkCharacterProxyCinfo info;
  info.m_position.setZero4();
  info.m_velocity.setZero4();
  info.m_dynamicFriction = 1.0f;
  info.m_staticFriction = 0.0f;
  info.m_up = UpOfLevelWorld();
  info.m_extraUpStaticFriction = 0.0f;
  info.m_extraDownStaticFriction = 0.0f;
  info.m_shapePhantom = phantom;
  info.m_keepDistance = 0.01f;
  info.m_characterRadius = 1.0f;
  info.m_userPlanes = 4;
  info.m_conservativeWalking = false;
  return info;
}

Proxy::Proxy(const ProxyCinfo& info) : m_pOwner(info.m_pOwner), m_clsnId(info.m_clsnId) {
  hkSimpleShapePhantom* phantom = MakeCapsulePhantom(m_clsnId);
  phantom->addProperty(kOwnerProperty, hkPropertyValue(static_cast<const void*>(m_pOwner)));
  if (g_phkWorld) g_phkWorld->addPhantom(phantom);
  m_pProxy = new hkCharacterProxy(KitProxyCinfo(phantom));
  phantom->removeReference();
  // Needs m_pProxy, through which the filter word is written. m_pListener is still null here,
  // which works because the key-framed OnEnter does nothing. The collision state starts as
  // COLLISION_NONE, so player-only counts as a change and gets applied.
  SetState(sm_stateKeyFramed, COLLISION_PLAYER_ONLY);
  m_pListener = new ProxyListener;
  m_pProxy->addCharacterProxyListener(m_pListener);
}

Proxy::~Proxy() {
  m_pProxy->removeCharacterProxyListener(m_pListener);
  delete m_pListener;
  // Only the world the capsule joined holds it: a world made after this proxy never had it.
  hkSimpleShapePhantom* phantom = m_pProxy->getShapePhantom();
  // The phantom must leave its world while the proxy still holds it; releasing the proxy first
  // could leave this pointer dangling.
  if (hkWorld* world = phantom->getWorld()) world->removePhantom(phantom);
  m_pProxy->removeReference();
}

void Proxy::SetState(MotionState& state, CollisionState collision) {
  // OnEnter runs before the collision state is applied, so a changed collision state overrides the
  // word OnEnter wrote. With an unchanged one, entering the solver leaves the capsule colliding
  // with m_clsnId.
  if (&state != m_pState) {
    m_pState = &state;
    state.OnEnter(*this);
  }
  if (collision == m_collisionState) return;
  // Returns before the new collision state is stored, so the next differing request comes through
  // here and disables collision again.
  if (m_clsnId == kNeverCollidingId) {
    DisableCollision();
    return;
  }
  m_collisionState = collision;
  ApplyCollisionState(collision);
}

void Proxy::ApplyCollisionState(CollisionState collision) {
  switch (collision) {
    case COLLISION_NONE:
      DisableCollision();
      break;
    case COLLISION_PLAYER_ONLY:
      SetCollisionToPlayerOnly();
      break;
    case COLLISION_ENVIRONMENT_ONLY:
      SetCollisionToEnvironmentOnly();
      break;
  }
}

void Proxy::Update(float timeStep, const CVector3& target) {
  if (m_pState) m_pState->Update(*this, timeStep, target);
}

void Proxy::SetCollisionId(EClsnId id) {
  // m_collisionState is not touched: a later SetState with the same collision state returns early
  // and leaves this id in force.
  m_clsnId = id;
  SetClsnId(id);
}

void Proxy::SetClsnId(EClsnId id) {
  hkSimpleShapePhantom* phantom = m_pProxy->getShapePhantom();
  phantom->getCollidableRw()->setCollisionFilterInfo(id);
  // The world the capsule is in refreshes its pairs; out of any world there are none.
  if (hkWorld* world = phantom->getWorld()) world->updateCollisionFilterOnPhantom(phantom, true);
}

void Proxy::GetCentroid(CVector3& centroid) const {
  hkAabb box;
  m_pProxy->getShapePhantom()->calcAabb(box);
  hkVector4 centre;
  // For an upright capsule with its feet at z = 0 this gives z = 0.94, half of 1.88.
  centre.setInterpolate4(box.m_min, box.m_max, 0.5f);
  centroid = FromKit(centre);
}

void Proxy::GetPosition(CVector3& position) const { position = FromKit(m_pProxy->getPosition()); }

void Proxy::SetSurfaceSoundIndex(int index) {
  m_surfaceSoundIndex = index;
  m_pListener->SetSurfaceSoundIndex(index);
}

void MotionState_KeyFramed::OnEnter(Proxy&) {}

void MotionState_KeyFramed::Update(Proxy&, float, const CVector3&) { QPROFILE("KeyFramed"); }

void MotionState_SnapToTerrain::OnEnter(Proxy&) {}

void MotionState_SnapToTerrain::Update(Proxy& proxy, float, const CVector3& target) {
  QPROFILE("SnapToTerrain");
  hkWorldRayCastInput ray;
  ray.m_from = hkVector4(target.x, target.y, target.z + kRayAbove, 0.0f);
  ray.m_to = hkVector4(target.x, target.y, target.z - kRayBelow, 0.0f);
  // Lets the filter judge single triangles inside a collection, not just the whole object. The id
  // below is the stored one, so the ground search does not depend on the capsule's current
  // collision state.
  ray.m_enableShapeCollectionFilter = 1;
  ray.m_filterInfo = proxy.GetCollisionId();
  hkClosestRayHitCollector collector;
  if (g_phkWorld) g_phkWorld->castRay(ray, collector);

  hkCharacterProxy* kit = proxy.GetKitProxy();
  // Also taken when there is no level world, since the collector then stays empty.
  if (!collector.hasHit()) {
    kit->setPosition(ToKit(target));
    proxy.SetSurfaceSoundIndex(-1);
    return;
  }
  const hkWorldRayCastOutput& hit = collector.getHit();
  hkVector4 point;
  // For a target at z = 10 the ray runs from 10.9 down to -90, so a fraction f gives z = 10.9 -
  // 100.9 * f. Both ends share the target's x and y, so only the height changes.
  point.setInterpolate4(ray.m_from, ray.m_to, hit.m_hitFraction);
  kit->setPosition(point);
  proxy.SetSurfaceSoundIndex(SoundIndexOfHit(hit));
}

void MotionState_SimplexSolver::OnEnter(Proxy& proxy) { proxy.EnableCollision(); }

void MotionState_SimplexSolver::Update(Proxy& proxy, float timeStep, const CVector3& target) {
  QPROFILE("SimplexSolver");
  hkCharacterProxy* kit = proxy.GetKitProxy();
  hkStepInfo step;
  step.m_deltaTime = timeStep;
  // A zero time step gives a wanted velocity of zero instead of a division by zero.
  step.m_invDeltaTime = timeStep > 0.0f ? 1.0f / timeStep : 0.0f;

  hkVector4 velocity;
  // The velocity that would cover the whole distance in one step: 0.1 units in 0.05 seconds asks
  // for 2 units per second.
  velocity.setSub4(ToKit(target), kit->getPosition());
  velocity.mul4(step.m_invDeltaTime);

  hkSurfaceInfo support;
  kit->checkSupport(hkVector4(0.0f, 0.0f, -1.0f), support);
  // Any other state counts as falling: the last velocity is carried over and gravity added, so the
  // fall speed builds up from step to step.
  if (support.m_supportedState != hkSurfaceInfo::SUPPORTED) {
    velocity.add4(kit->getLinearVelocity());
    velocity.addMul4(timeStep, GravityOfLevelWorld());
  } else if (velocity.lengthSquared3() > kMinProjectedSpeedSquared) {
    // Turned into the ground plane; slopes slow the character by their cosine.
    const float speed = velocity.length3();
    hkVector4 direction;
    direction.setMul4(1.0f / speed, velocity);
    const hkVector4& normal = support.m_surfaceNormal;
    hkVector4 across;
    // For a unit normal n, n x (d x n) is d less its part along n. Walking along x up a 30 degree
    // slope, d = (1, 0, 0) and n = (-0.5, 0, 0.866) give (0.75, 0, 0.433), whose length is 0.866.
    // It is not made unit length again, so a speed of 2 becomes 1.73.
    across.setCross(direction, normal);
    velocity.setCross(normal, across);
    velocity.mul4(speed);
  }
  // Index 3 is the unused fourth component, not the height; the fall speed in z stays.
  velocity(3) = 0.0f;
  kit->setLinearVelocity(velocity);
  kit->integrate(step);
}

}  // namespace Physics::Character
