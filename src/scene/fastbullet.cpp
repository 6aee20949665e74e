// The fast collision pass: bullets are too fast and small for the physics step, so the scene
// moves them itself and tests the segment they travel with ray casts.
#include "gfxlib/profile.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "volume/collision.h"

namespace {

// A projectile's first ray looks this far behind its position, and a step ray starts again
// just past the hit it went through.
constexpr float kPullBack = 0.25f;
// Scales the hit fraction, not a distance: a hit at 0.5 of the segment restarts the ray at 0.5005.
constexpr float kPastHit = 1.001f;
// Subtracted from the hit fraction, so a hit at 0.5 of the step puts the object at 0.49 of it.
constexpr float kBeforeHit = 0.01f;
constexpr int kMaxStepRays = 4;
constexpr float kProjectileStepScale = 0.33333334f;

using Physics::FromKit;
using Physics::kOwnerProperty;
using Physics::kWorldTriangleProperty;
using Physics::ToKit;

CVector3 Position(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

CVector3 Along(const CVector3& from, const CVector3& v, float scale) {
  return CVector3(from.x + v.x * scale, from.y + v.y * scale, from.z + v.z * scale);
}

// from x (1 - f) + to x f, on all four components.
hkVector4 PointAt(const hkVector4& from, const hkVector4& to, float f) {
  hkVector4 a, b;
  a.setMul4(1.0f - f, from);
  b.setMul4(f, to);
  a.add4(b);
  return a;
}

hkWorldRayCastInput RayInput(const hkVector4& from, const hkVector4& to, bool filterCollections, EClsnId id) {
  hkWorldRayCastInput input;
  input.m_from = from;
  input.m_to = to;
  input.m_enableShapeCollectionFilter = filterCollections ? 1 : 0;
  input.m_filterInfo = id;
  return input;
}

// Without a world nothing is hit.
void CastRay(const hkWorldRayCastInput& input, hkRayHitCollector& collector) {
  if (hkWorld* world = Physics::g_phkWorld) world->castRay(input, collector);
}

// Null when the hit has no collidable, no owner, or an owner without the node property;
// ResolveCollision then ignores the hit.
SceneNode* OwnerNode(const hkWorldRayCastOutput& hit) {
  const hkWorldObject* owner = hit.m_rootCollidable ? hit.m_rootCollidable->getOwner() : nullptr;
  if (!owner || !owner->hasProperty(kOwnerProperty)) return nullptr;
  return static_cast<SceneNode*>(owner->getProperty(kOwnerProperty).getPtr());
}

// Casts one long ray, from a little behind the bullet to where its velocity takes it over its
// lifetime, and stores the first hit as the destination. Later steps can then skip their own ray
// casts until they reach that point.
void InitDestination(CBullet& b) {
  QPROFILE("Proj: Init dest");
  CVector3 start = Position(b);
  CVector3 v;
  b.GetVelocity(v);
  CVector3 farEnd = Along(start, v, b.m_fLifetime);
  CVector3 back = v;
  back.SetLength(kPullBack);
  start.Sub(start, back);
  // A bullet not yet launched is itself moved back to the ray's start, so its first step also
  // covers that stretch; a launched one keeps its position.
  if (!b.m_bLaunched) b.SetPosition(start);
  hkClosestRayHitCollector collector;
  collector.reset();
  CastRay(RayInput(ToKit(start), ToKit(farEnd), false, b.GetCollisionId()), collector);
  if (collector.hasHit()) {
    b.m_vDestination = FromKit(PointAt(ToKit(start), ToKit(farEnd), collector.getHit().m_hitFraction));
  } else {
    b.m_vDestination = farEnd;
    // Nothing lies ahead, so dropping the collision id lets later updates just move the bullet
    // without casting.
    b.SetCollisionId(CLSN_ID_NONE);
  }
  b.m_bDestinationValid = 1;
}

}  // namespace

void CScene::UpdateProjectileBullet(CBullet& b, float ticks) {
  if (!b.m_bDestinationValid && b.GetCollisionId() != CLSN_ID_NONE) InitDestination(b);

  CVector3 v;
  b.GetVelocity(v);
  // Must be read after InitDestination, which may have moved the bullet back.
  const CVector3 oldPos = Position(b);
  const CVector3 newPos = Along(oldPos, v, ticks * kProjectileStepScale);
  b.SetPosition(newPos);
  if (b.GetCollisionId() == CLSN_ID_NONE) return;
  // Compares squared distances: with the destination 10 away and a step of 3, 100 > 9 and no ray
  // is cast. An equal distance goes on to the rays.
  if (oldPos.DistanceSquared(b.m_vDestination) > oldPos.DistanceSquared(newPos)) return;

  hkVector4 from = ToKit(oldPos);
  const hkVector4 to = ToKit(newPos);
  // Each pass tests what is left of the step, from just past the previous hit to newPos, so a
  // bullet that survives a hit can strike something else in the same step. The cap bounds the
  // casts per update.
  for (int ray = 0; ray < kMaxStepRays; ++ray) {
    QPROFILE("Proj: Iterate");
    hkClosestRayHitCollector collector;
    collector.reset();
    CastRay(RayInput(from, to, true, b.GetCollisionId()), collector);
    if (!collector.hasHit() || !b.IsInFlight()) break;
    const float f = collector.getHit().m_hitFraction;
    hkVector4 hitPoint = PointAt(from, to, f);
    // Set before ResolveCollision, so the point is in place when the bullet's OnCollision runs.
    b.m_vLastHitPoint = FromKit(hitPoint);
    ResolveCollision(b, collector.getHit(), hitPoint, ticks);
    // OnCollision may have ended the flight; the bullet is then not moved on past the hit.
    if (!b.IsInFlight()) break;
    from = PointAt(from, to, f * kPastHit);
    b.SetPosition(FromKit(from));
  }
  if (b.IsInFlight()) {
    // The bullet outlived its destination, so the next update has InitDestination look for a new
    // one. The position is set again because the loop may have left it just past the last hit.
    b.m_bDestinationValid = 0;
    b.m_bLaunched = 1;
    b.SetPosition(newPos);
  }
}

void CScene::UpdateThrownBullet(CBullet& t, float ticks) {
  QPROFILE("Thrown");
  CVector3 v;
  t.GetVelocity(v);
  const CVector3 oldPos = Position(t);
  const CVector3 newPos = Along(oldPos, v, ticks);
  t.SetPosition(newPos);
  if (t.GetCollisionId() == CLSN_ID_NONE) return;

  const hkVector4 from = ToKit(oldPos);
  const hkVector4 to = ToKit(newPos);
  // All hits are gathered, not just the closest, because a hit on an avatar body can be refused
  // below and the next one along the path is then tried.
  hkAllRayHitCollector collector;
  {
    QPROFILE("castRay");
    CastRay(RayInput(from, to, true, t.GetCollisionId()), collector);
    collector.sortHits();
  }
  const bool multiplayer = s_hooks.m_pfnIsMultiplayer && s_hooks.m_pfnIsMultiplayer();
  for (const hkWorldRayCastOutput& hit : collector.getHits()) {
    QPROFILE("has hit");
    hkVector4 p = PointAt(from, to, hit.m_hitFraction);
    // Outside multiplayer the node stays null, which skips the body test and accepts the nearest
    // hit.
    SceneNode* node = multiplayer ? OwnerNode(hit) : nullptr;
    if (node && node->AsAvatarBody() && s_hooks.m_pfnThrownHitsAvatarBody &&
        !s_hooks.m_pfnThrownHitsAvatarBody(t, *node, oldPos, newPos)) {
      continue;
    }
    // The object is set down slightly before the surface, while `p` keeps the exact hit point for
    // the contact.
    t.SetPosition(FromKit(PointAt(from, to, hit.m_hitFraction - kBeforeHit)));
    ResolveCollision(t, hit, p, ticks);
    break;
  }
}

// Turns a ray hit into a CCollision with a single contact, the struck node as A and the bullet as
// B, and hands it to the bullet's OnCollision. Both update paths end here, and the callers learn
// the outcome only from the bullet's state.
void CScene::ResolveCollision(CBullet& bullet, const hkWorldRayCastOutput& hit, hkVector4& hitPoint, float ticks) {
  QPROFILE("ResolveCollision");
  SceneNode* node = OwnerNode(hit);
  if (!node) return;
  // The collidable cannot be null here, since OwnerNode found a node through it.
  const hkWorldObject* owner = hit.m_rootCollidable->getOwner();

  CCollision collision;
  collision.m_pNodeA = node;
  collision.m_pNodeB = &bullet;
  collision.m_fTime = ticks;
  collision.m_fFraction = hit.m_hitFraction;
  collision.m_bRayTest = 1;
  const hkShape* shape = hit.m_rootCollidable->getShape();
  const hkUlong userData = shape ? shape->getUserData() : 0;
  // The user data of a shape the game made points at its shape data; its first word is kept.
  collision.m_uShapeData = userData ? *reinterpret_cast<const uint32_t*>(userData) : 0;
  collision.RaiseResult(CLSN_RESULT_INTERSECTING);

  SClsnContact contact{};
  contact.m_vNormal = FromKit(hit.m_normal);
  contact.m_vPoint = FromKit(hitPoint);
  contact.m_fDepth = 0.0f;
  // m_uInfo has two meanings: the address of a triangle record when the owner carries the world
  // triangle property, otherwise the plain shape key.
  if (owner->hasProperty(kWorldTriangleProperty)) {
    contact.m_uInfo = reinterpret_cast<uintptr_t>(
        WorldTriangleRecord(owner->getProperty(kWorldTriangleProperty).getPtr(), hit.m_shapeKey));
  } else {
    contact.m_uInfo = hit.m_shapeKey;
  }
  collision.AddContact(contact);
  bullet.OnCollision(collision);
}
