#include "platform/physkit/physkit_contacts.h"

#include "platform/physkit/physkit_local.h"

namespace physkit {
namespace {

// Marks a manifold point as reported; the simulation keeps the word while the point persists.
char s_reported;

bool hasListeners(const hkWorldObject* object) {
  return object && object->getWorldObjectType() == HK_WORLD_OBJECT_RIGID_BODY &&
         !static_cast<const hkEntity*>(object)->getCollisionListeners().isEmpty();
}

btVector3 velocityAt(const btCollisionObject* object, const btVector3& point) {
  const btRigidBody* body = btRigidBody::upcast(object);
  if (!body) return btVector3(0, 0, 0);
  return body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition());
}

hkContactPoint contactOf(const btManifoldPoint& p) {
  hkContactPoint c;
  c.m_position = fromBt(p.getPositionWorldOnB());
  c.m_normal = fromBt(p.m_normalWorldOnB);
  c.m_distance = p.getDistance();
  return c;
}

// The event as the listener of `self` sees it: self is body A, the normal points towards it.
void callListeners(hkWorldObject* self, const hkCdBody& bodySelf, const hkCdBody& bodyOther, hkContactPoint point,
                   hkReal velocity) {
  if (!hasListeners(self)) return;
  auto* entity = static_cast<hkEntity*>(self);
  hkContactPointAddedEvent event;
  event.m_bodyA = &bodySelf;
  event.m_bodyB = &bodyOther;
  event.m_contactPoint = &point;
  event.m_projectedVelocity = velocity;
  for (int i = 0; i < entity->getCollisionListeners().getSize(); ++i) {
    entity->getCollisionListeners()[i]->contactPointAddedCallback(event);
  }
}

void callProcess(hkWorldObject* self, hkWorldObject* other, std::vector<hkContactPoint> points) {
  if (!hasListeners(self)) return;
  auto* entity = static_cast<hkEntity*>(self);
  hkContactProcessEvent event;
  event.m_collidableA = self->getCollidable();
  event.m_collidableB = other->getCollidable();
  event.m_contactPoints = points.data();
  event.m_numContactPoints = static_cast<int>(points.size());
  for (int i = 0; i < entity->getCollisionListeners().getSize(); ++i) {
    entity->getCollisionListeners()[i]->contactProcessCallback(event);
  }
}

// The body a contact touched: the leaf named by the key, or the root collidable itself.
struct Touched {
  Touched(const hkWorldObject* object, hkShapeKey key) : m_root(object->getCollidable()) {
    if (key == HK_INVALID_SHAPE_KEY) return;
    m_leaf = hkCdBody(m_root->getShape()->getCollection()->getImpl()->leafFor(key), key, m_root);
    m_hasLeaf = true;
  }
  const hkCdBody& body() const { return m_hasLeaf ? m_leaf : *m_root; }

  const hkCollidable* m_root;
  hkCdBody m_leaf;
  bool m_hasLeaf = false;
};

}  // namespace

void ContactRecorder::keep(hkWorldObject* a, hkWorldObject* b) {
  // Listeners may remove either object from the world before its events are delivered.
  a->addReference();
  b->addReference();
  m_kept.push_back(a);
  m_kept.push_back(b);
}

void ContactRecorder::record(btDispatcher& dispatcher) {
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    hkWorldObject* a = ownerOf(manifold->getBody0());
    hkWorldObject* b = ownerOf(manifold->getBody1());
    if (!a || !b || manifold->getNumContacts() == 0 || (!hasListeners(a) && !hasListeners(b))) continue;
    keep(a, b);
    size_t first = m_points.size();
    for (int i = 0; i < manifold->getNumContacts(); ++i) {
      btManifoldPoint& p = manifold->getContactPoint(i);
      m_points.push_back(contactOf(p));
      if (p.m_userPersistentData) continue;
      p.m_userPersistentData = &s_reported;
      btVector3 relative = velocityAt(manifold->getBody0(), p.getPositionWorldOnA()) -
                           velocityAt(manifold->getBody1(), p.getPositionWorldOnB());
      m_added.push_back({a, b, leafKeyOf(a, p.m_partId0, p.m_index0), leafKeyOf(b, p.m_partId1, p.m_index1),
                         contactOf(p), relative.dot(p.m_normalWorldOnB)});
    }
    m_process.push_back({a, b, first, m_points.size() - first});
  }
}

void ContactRecorder::deliver() {
  std::vector<Added> added;
  std::vector<Process> process;
  std::vector<hkContactPoint> points;
  std::vector<hkWorldObject*> kept;
  added.swap(m_added);
  process.swap(m_process);
  points.swap(m_points);
  kept.swap(m_kept);

  for (const Added& e : added) {
    Touched a(e.m_a, e.m_keyA);
    Touched b(e.m_b, e.m_keyB);
    callListeners(e.m_a, a.body(), b.body(), e.m_point, e.m_projectedVelocity);
    hkContactPoint flipped = e.m_point;
    flipped.m_normal.setNeg4(e.m_point.m_normal);
    callListeners(e.m_b, b.body(), a.body(), flipped, e.m_projectedVelocity);
  }
  for (const Process& e : process) {
    std::vector<hkContactPoint> slice(points.begin() + long(e.m_first), points.begin() + long(e.m_first + e.m_count));
    callProcess(e.m_a, e.m_b, slice);
    for (hkContactPoint& c : slice) c.m_normal.setNeg4(c.m_normal);
    callProcess(e.m_b, e.m_a, slice);
  }
  for (hkWorldObject* object : kept) object->removeReference();
}

void ContactRecorder::discard() {
  m_added.clear();
  m_process.clear();
  m_points.clear();
  for (hkWorldObject* object : m_kept) object->removeReference();
  m_kept.clear();
}

}  // namespace physkit
