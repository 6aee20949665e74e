/*
 * Translates between the kit's value types and Bullet's, and runs ray and contact queries on
 * Bullet's world. A ray hit enters RayBridge, which turns Bullet's part and index into a shape
 * key, asks the leaf filter, wraps the leaf in a LeafBody and passes it to the collector, whose
 * early-out fraction then bounds the rest of the cast. findContacts gathers nearby objects from
 * the broad phase, filters them and tests one pair at a time; collectPenetrations builds on it
 * with zero reach. The current pair is shared state, set before each pair test here and cleared
 * after it.
 */
#include "platform/physkit/physkit_local.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "platform/physkit/hkworld.h"

namespace physkit {

void debugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

btTransform toBt(const hkTransform& t) {
  const hkRotation& r = t.getRotation();
  // The kit keeps columns; the simulation's basis is set row by row.
  btMatrix3x3 basis(r.getColumn(0)(0), r.getColumn(1)(0), r.getColumn(2)(0), r.getColumn(0)(1), r.getColumn(1)(1),
                    r.getColumn(2)(1), r.getColumn(0)(2), r.getColumn(1)(2), r.getColumn(2)(2));
  return btTransform(basis, toBt(t.getTranslation()));
}

hkTransform fromBt(const btTransform& t) {
  hkTransform out;
  const btMatrix3x3& b = t.getBasis();
  out.getRotation().setCols(fromBt(b.getColumn(0)), fromBt(b.getColumn(1)), fromBt(b.getColumn(2)));
  out.setTranslation(fromBt(t.getOrigin()));
  return out;
}

// The fourth component is not looked at, so the quaternion overload has to test its own w.
bool isFinite(const hkVector4& v) { return std::isfinite(v(0)) && std::isfinite(v(1)) && std::isfinite(v(2)); }

bool isFinite(const hkTransform& t) {
  const hkRotation& r = t.getRotation();
  return isFinite(r.getColumn(0)) && isFinite(r.getColumn(1)) && isFinite(r.getColumn(2)) &&
         isFinite(t.getTranslation());
}

bool isFinite(const hkQuaternion& q) { return isFinite(q.m_vec) && std::isfinite(q(3)); }

btCollisionShape* emptyShape() {
  // One static instance serves every caller, so nobody may take ownership of it or delete it.
  static btEmptyShape s_empty;
  return &s_empty;
}

LeafBody::LeafBody(const hkCollidable* root, hkShapeKey key) : m_root(root) {
  const hkShape* shape = root->getShape();
  const hkShapeCollection* collection = shape ? shape->getCollection() : nullptr;
  // Leaving here keeps m_depth at 0, and body() then answers with the root itself.
  if (key == HK_INVALID_SHAPE_KEY || !collection) return;
  const ShapeImpl* impl = collection->getImpl();
  const hkShape* wrapper = impl->wrapperFor(key);
  if (wrapper) {
    m_wrapper = hkCdBody(wrapper, key, root);
    // m_leaf is built on the address of m_wrapper, a member of this same object, so a reference
    // from body() to either is good only while this LeafBody lives.
    m_leaf = hkCdBody(impl->leafFor(key), key, &m_wrapper);
    m_depth = 2;
  } else {
    m_wrapper = hkCdBody(impl->leafFor(key), key, root);
    m_depth = 1;
  }
}

hkShapeKey leafKeyOf(const hkWorldObject* object, int part, int index) {
  const hkShape* shape = object->getCollidable()->getShape();
  const hkShapeCollection* collection = shape ? shape->getCollection() : nullptr;
  if (!collection || index < 0) return HK_INVALID_SHAPE_KEY;
  return collection->getImpl()->keyFor(part, index);
}

bool isCastableRay(const hkVector4& from, const hkVector4& to) {
  if (!isFinite(from) || !isFinite(to)) {
    debugPrint("physkit: ray with a coordinate that is not finite ignored\n");
    return false;
  }
  hkVector4 d;
  d.setSub4(to, from);
  return d.lengthSquared3() > 0.0f;
}

RayBridge::RayBridge(const hkWorldRayCastInput& input, const hkRayCollidableFilter* collidableFilter,
                     const hkRayShapeCollectionFilter* leafFilter, hkRayHitCollector& collector,
                     const hkCollidable* collidable)
    : m_input(input),
      m_collidableFilter(collidableFilter),
      m_leafFilter(leafFilter),
      m_collector(collector),
      m_collidable(collidable) {
  // Starting from the collector's own fraction lets one that already holds a hit at 0.4 rule out
  // everything beyond 0.4 from the start.
  m_closestHitFraction = collector.m_earlyOutHitFraction;
}

// Replaces Bullet's group and mask test: the kit's filter alone decides, and without a filter
// every object that has an owner is tested.
bool RayBridge::needsCollision(btBroadphaseProxy* proxy) const {
  const hkWorldObject* owner = ownerOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
  if (!owner) return false;
  return !m_collidableFilter || m_collidableFilter->isCollisionEnabled(m_input, *owner->getCollidable());
}

btScalar RayBridge::addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) {
  const hkCollidable* root = m_collidable;
  if (!root) {
    const hkWorldObject* owner = ownerOf(result.m_collisionObject);
    if (!owner) return m_closestHitFraction;
    root = owner->getCollidable();
  }
  const hkShape* shape = root->getShape();
  const hkShapeCollection* collection = shape ? shape->getCollection() : nullptr;
  hkShapeKey key = HK_INVALID_SHAPE_KEY;
  // Without shape info the key stays invalid: the leaf filter is not asked and the hit is reported
  // on the root.
  if (collection && result.m_localShapeInfo) {
    key = collection->getImpl()->keyFor(result.m_localShapeInfo->m_shapePart, result.m_localShapeInfo->m_triangleIndex);
  }
  if (key != HK_INVALID_SHAPE_KEY && m_leafFilter) {
    hkShapeRayCastInput leafInput;
    leafInput.m_from = m_input.m_from;
    leafInput.m_to = m_input.m_to;
    leafInput.m_filterInfo = m_input.m_filterInfo;
    leafInput.m_rayShapeCollectionFilter = m_leafFilter;
    // Returning the unchanged fraction keeps a rejected leaf from hiding what lies behind it: with
    // the fraction at 1, a refused hit at 0.3 still lets one at 0.6 through.
    if (!m_leafFilter->isCollisionEnabled(leafInput, *collection, key)) return m_closestHitFraction;
  }

  btVector3 normal = result.m_hitNormalLocal;
  if (!normalInWorldSpace && result.m_collisionObject)
    normal = result.m_collisionObject->getWorldTransform().getBasis() * normal;
  // A zero normal is passed on as it is, since normalizing it would divide by zero.
  if (normal.length2() > 0) normal.normalize();

  hkShapeRayCastCollectorOutput out;
  out.m_normal = fromBt(normal);
  out.m_hitFraction = result.m_hitFraction;
  if (key != HK_INVALID_SHAPE_KEY) {
    LeafBody leaf(root, key);
    m_collector.addRayHit(leaf.body(), out);
  } else {
    m_collector.addRayHit(*root, out);
  }
  m_collisionObject = result.m_collisionObject;
  // Read back only after addRayHit, which may have lowered it. A collector that lowers it to 0.3
  // ends the search beyond 0.3; one that leaves it at 1 goes on receiving farther hits.
  m_closestHitFraction = m_collector.m_earlyOutHitFraction;
  return m_closestHitFraction;
}

namespace {

struct ObjectsNear : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    m_objects.push_back(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  std::vector<btCollisionObject*> m_objects;
};

// Hands the points of one pair to the visitor, seen from the querying object.
struct PairPoints : btCollisionWorld::ContactResultCallback {
  PairPoints(const btCollisionObject* self, const hkWorldObject* other, hkReal reach,
             const std::function<bool(const ContactFound&)>& visit)
      : m_self(self), m_other(other), m_visit(visit) {
    m_closestDistanceThreshold = reach;
  }

  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                           const btCollisionObjectWrapper*, int part1, int index1) override {
    // Bullet's contact test cannot be broken off from here, so once the visitor has stopped, the
    // remaining points of the pair are dropped.
    if (m_stopped || cp.getDistance() > m_closestDistanceThreshold) return 0;
    // Bullet may pass the pair in either order. Its normal points from B to A: when self is A that
    // is already from the other towards self, and when self is B it is negated. The point and the
    // leaf are taken from the other's side in the same way.
    bool selfIsA = w0->getCollisionObject() == m_self;
    ContactFound found;
    found.m_other = m_other;
    found.m_position = fromBt(selfIsA ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
    found.m_normal = fromBt(selfIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
    found.m_distance = cp.getDistance();
    found.m_otherKey = leafKeyOf(m_other, selfIsA ? part1 : part0, selfIsA ? index1 : index0);
    m_stopped = !m_visit(found);
    return 0;
  }

  const btCollisionObject* m_self;
  const hkWorldObject* m_other;
  const std::function<bool(const ContactFound&)>& m_visit;
  bool m_stopped = false;
};

}  // namespace

void findContacts(const hkWorld& world, btCollisionObject* self, const hkCollidable& selfCollidable, hkReal reach,
                  const std::function<bool(const ContactFound&)>& visit) {
  btDiscreteDynamicsWorld* sim = simulationOf(&world);
  btVector3 lo, hi;
  self->getCollisionShape()->getAabb(self->getWorldTransform(), lo, hi);
  btVector3 grow(reach, reach, reach);
  ObjectsNear near;
  // Only collects; the filters and pair tests run after the broad phase has finished its walk.
  sim->getBroadphase()->aabbTest(lo - grow, hi + grow, near);

  const hkCollisionFilter* filter = world.getCollisionFilter();
  for (btCollisionObject* object : near.m_objects) {
    const hkWorldObject* other = ownerOf(object);
    // An object that is in the world finds itself in its own box and must be skipped.
    if (object == self || !other) continue;
    if (!filter->isCollisionEnabled(selfCollidable, *other->getCollidable())) continue;
    PairPoints points(self, other, reach, visit);
    PairContext pair{self, object, filter};
    // The pair is a local of this loop turn, so the pointer must be cleared before it goes out of
    // scope.
    setCurrentPair(&pair);
    queryPair(world, self, object, points);
    setCurrentPair(nullptr);
    if (points.m_stopped) return;
  }
}

void collectPenetrations(const hkWorld& world, btCollisionObject* self, const hkCollidable& selfCollidable,
                         hkCdBodyPairCollector& collector) {
  // One leaf can yield several contact points; this list lets only the first through. Objects
  // without leaf keys share the invalid key, so each is reported once as a whole.
  std::vector<std::pair<const hkWorldObject*, hkShapeKey>> reported;
  findContacts(world, self, selfCollidable, 0.0f, [&](const ContactFound& found) {
    if (found.m_distance > 0.0f) return true;
    auto leaf = std::make_pair(found.m_other, found.m_otherKey);
    if (std::find(reported.begin(), reported.end(), leaf) != reported.end()) return true;
    reported.push_back(leaf);
    const hkCollidable* root = found.m_other->getCollidable();
    LeafBody touched(root, found.m_otherKey);
    collector.addCdBodyPair(selfCollidable, touched.body());
    return !collector.m_earlyOut;
  });
}

}  // namespace physkit
