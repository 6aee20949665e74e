// Inside the physics kit layer only: the simulation objects behind the kit's classes and the
// conversions between the kit's value types and the simulation's.
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/physkit/hkcdbodypaircollector.h"
#include "platform/physkit/hkraycast.h"

class hkWorldObject;

namespace physkit {

// Debug print of the layer (stderr).
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline btVector3 toBt(const hkVector4& v) { return btVector3(v(0), v(1), v(2)); }
inline hkVector4 fromBt(const btVector3& v) { return hkVector4(v.x(), v.y(), v.z(), 0.0f); }
inline btQuaternion toBt(const hkQuaternion& q) { return btQuaternion(q(0), q(1), q(2), q(3)); }
inline hkQuaternion fromBt(const btQuaternion& q) { return hkQuaternion(q.x(), q.y(), q.z(), q.w()); }
btTransform toBt(const hkTransform& t);
hkTransform fromBt(const btTransform& t);
bool isFinite(const hkVector4& v);
bool isFinite(const hkTransform& t);
bool isFinite(const hkQuaternion& q);

// One empty shape for objects that were given none; rays and contacts never find it.
btCollisionShape* emptyShape();

struct ShapeImpl {
  explicit ShapeImpl(const hkShape* owner) : m_owner(owner) {}
  virtual ~ShapeImpl() = default;
  virtual btCollisionShape* bt() const = 0;
  // The key of the leaf the simulation reports by part and index; invalid for a single shape.
  virtual hkShapeKey keyFor(int /*part*/, int /*index*/) const { return HK_INVALID_SHAPE_KEY; }
  // The shape standing for a leaf in hit reports.
  virtual const hkShape* leafFor(hkShapeKey) const { return m_owner; }
  // The transform shape a leaf sits behind; null when it sits behind none.
  virtual const hkShape* wrapperFor(hkShapeKey) const { return nullptr; }

  const hkShape* m_owner;
};

struct OwnedShapeImpl : ShapeImpl {
  OwnedShapeImpl(const hkShape* owner, btCollisionShape* shape) : ShapeImpl(owner), m_shape(shape) {}
  btCollisionShape* bt() const override { return m_shape.get(); }
  std::unique_ptr<btCollisionShape> m_shape;
};

// Wrappers that are their child for the simulation.
struct ForwardShapeImpl : ShapeImpl {
  ForwardShapeImpl(const hkShape* owner, const hkShape* child) : ShapeImpl(owner), m_child(child) {}
  btCollisionShape* bt() const override { return m_child ? m_child->getImpl()->bt() : emptyShape(); }
  hkShapeKey keyFor(int part, int index) const override {
    return m_child ? m_child->getImpl()->keyFor(part, index) : HK_INVALID_SHAPE_KEY;
  }
  const hkShape* leafFor(hkShapeKey key) const override { return m_child ? m_child->getImpl()->leafFor(key) : m_owner; }
  const hkShape* wrapperFor(hkShapeKey key) const override {
    return m_child ? m_child->getImpl()->wrapperFor(key) : nullptr;
  }
  const hkShape* m_child;
};

// The bodies of a hit on a leaf: the root collidable, then the leaf the key names. A leaf behind a
// transform wrapper is its wrapped shape, under a body for the wrapper; both carry the key, so
// filters and listeners find the list's child either way. Without a key the root is the body.
class LeafBody {
 public:
  LeafBody(const hkCollidable* root, hkShapeKey key);
  LeafBody(const LeafBody&) = delete;
  LeafBody& operator=(const LeafBody&) = delete;
  const hkCdBody& body() const { return m_depth == 0 ? *m_root : m_depth == 1 ? m_wrapper : m_leaf; }

 private:
  const hkCollidable* m_root;
  hkCdBody m_wrapper;
  hkCdBody m_leaf;
  int m_depth = 0;
};

// The simulation object of a world object; its user pointer is the hkWorldObject.
struct ObjectImpl {
  // A body whose centre of mass is off its frame's origin: its shape moved so the simulation's
  // body frame sits at the centre of mass. Outlives the object, which points at it.
  std::unique_ptr<btCompoundShape> m_centred;
  std::unique_ptr<btCollisionObject> m_object;
  btRigidBody* body() const { return btRigidBody::upcast(m_object.get()); }
};

// The simulation's form of a constraint: one of its constraints, or two between the same bodies
// that together hold what the kit's constraint holds.
struct ConstraintImpl {
  explicit ConstraintImpl(btTypedConstraint* constraint, btTypedConstraint* second = nullptr)
      : m_constraint(constraint), m_second(second) {}
  virtual ~ConstraintImpl() = default;
  // Settings that depend on the length of the coming step.
  virtual void beforeStep(btScalar /*seconds*/) {}
  std::unique_ptr<btTypedConstraint> m_constraint;
  std::unique_ptr<btTypedConstraint> m_second;  // may be null
};

inline hkWorldObject* ownerOf(const btCollisionObject* object) {
  return object ? static_cast<hkWorldObject*>(object->getUserPointer()) : nullptr;
}

// The pair being checked by the narrow phase, for the mesh's per-triangle filtering.
struct PairContext {
  const btCollisionObject* m_a = nullptr;
  const btCollisionObject* m_b = nullptr;
  const hkCollisionFilter* m_filter = nullptr;
};
const PairContext* currentPair();
// Makes a pair known to the per-triangle filtering outside a step (null: none).
void setCurrentPair(const PairContext* pair);
// The key of the leaf of an object's shape that the simulation names by part and index.
hkShapeKey leafKeyOf(const hkWorldObject* object, int part, int index);

// Hands the simulation's ray hits to a collector: filters collidables and leaves, works out
// shape keys and leaf bodies, and keeps the cast's early-out in step with the collector.
class RayBridge : public btCollisionWorld::RayResultCallback {
 public:
  // collidable: the one body of a shape cast; null for a world cast (bodies come from hits).
  RayBridge(const hkWorldRayCastInput& input, const hkRayCollidableFilter* collidableFilter,
            const hkRayShapeCollectionFilter* leafFilter, hkRayHitCollector& collector, const hkCollidable* collidable);
  bool needsCollision(btBroadphaseProxy* proxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override;

 private:
  const hkWorldRayCastInput& m_input;
  const hkRayCollidableFilter* m_collidableFilter;
  const hkRayShapeCollectionFilter* m_leafFilter;
  hkRayHitCollector& m_collector;
  const hkCollidable* m_collidable;
};

// False for a ray that hits nothing by definition: zero length or not finite.
bool isCastableRay(const hkVector4& from, const hkVector4& to);

}  // namespace physkit

class hkWorld;

namespace physkit {

// The simulation of the world an object is in; null for null.
btDiscreteDynamicsWorld* simulationOf(const hkWorld* world);
// Puts a body (back) into the world's simulation with the world's activation rules.
void insertRigidBody(const hkWorld& world, btRigidBody* body);
// After a body in the world changed kind (fixed, key-framed, simulated): the simulation treats
// it as its new kind, and its pairs that stay keep their contact points.
void changeBodyKind(const hkWorld& world, btRigidBody* body);
// The simulation's contact test of two objects, for queries outside the step.
void queryPair(const hkWorld& world, btCollisionObject* a, btCollisionObject* b,
               btCollisionWorld::ContactResultCallback& result);
// Brings an object's broad-phase box up to date after it was moved outside a step.
void refreshBounds(const hkWorld* world, btCollisionObject* object);

// A contact of a querying object with another: the point on the other, the normal pointing
// from the other towards the querying object, their distance (negative when they overlap) and
// the leaf of the other that is touched.
struct ContactFound {
  const hkWorldObject* m_other;
  hkVector4 m_position;
  hkVector4 m_normal;
  hkReal m_distance;
  hkShapeKey m_otherKey;
};

// Every contact within reach of the object with the world's rigid bodies and shape phantoms that
// the world's filter lets meet it (leaves filtered too). The object need not be in the world.
// visit returns false to stop.
void findContacts(const hkWorld& world, btCollisionObject* self, const hkCollidable& selfCollidable, hkReal reach,
                  const std::function<bool(const ContactFound&)>& visit);

// Hands the collector every leaf of the world's objects that the object touches or overlaps
// (once each), body A being the object's collidable, until the collector's early-out is set.
void collectPenetrations(const hkWorld& world, btCollisionObject* self, const hkCollidable& selfCollidable,
                         hkCdBodyPairCollector& collector);

}  // namespace physkit
