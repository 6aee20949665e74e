/*
 * Turns the simulation's contact manifolds into collision listener events in two phases. record()
 * walks the manifolds and queues added and process entries, while pointDestroyed() queues
 * removals; deliver() then calls the listeners of both objects. A PointRecord hung on each
 * manifold point ties these together and carries the point's properties from its added event to
 * its removed one. Queued entries hold references on their objects until release() drops them, so
 * listeners may change the world during delivery.
 */
#include "platform/physkit/physkit_contacts_local.h"

#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/physkit_local.h"

namespace physkit {
namespace {

bool hasListeners(const hkWorldObject* object) {
  return object && object->getWorldObjectType() == HK_WORLD_OBJECT_RIGID_BODY &&
         !static_cast<const hkEntity*>(object)->getCollisionListeners().isEmpty();
}

// Takes the linear velocity plus the spin's share at the point's offset from the centre of mass.
// Anything that is not a rigid body counts as still.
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

hkMaterial materialOf(const hkWorldObject* object) {
  const hkRigidBody* body = hkGetRigidBody(object->getCollidable());
  return body ? body->getMaterial() : hkMaterial();
}

// Listeners are looked up as each call is made: an earlier call may have removed them.
template <class Call>
void callEach(hkWorldObject* self, Call call) {
  if (!hasListeners(self)) return;
  auto* entity = static_cast<hkEntity*>(self);
  for (int i = 0; i < entity->getCollisionListeners().getSize(); ++i) call(*entity->getCollisionListeners()[i]);
}

// The event as the listener of `self` sees it: self is body A, the normal points towards it.
void callAdded(hkWorldObject* self, const hkCdBody& bodySelf, hkWorldObject* other, const hkCdBody& bodyOther,
               hkContactPoint point, hkReal velocity, hkContactPointProperties* properties) {
  hkContactPointAddedEvent event;
  // The event points at this call's own parameters and locals, so a listener must copy what it
  // wants to keep.
  event.m_bodyA = &bodySelf;
  event.m_bodyB = &bodyOther;
  event.m_contactPoint = &point;
  event.m_contactPointProperties = properties;
  event.m_materialB = materialOf(other);
  event.m_projectedVelocity = velocity;
  callEach(self, [&](hkCollisionListener& l) { l.contactPointAddedCallback(event); });
}

void callProcess(hkWorldObject* self, hkWorldObject* other, const std::vector<hkContactPoint>& points,
                 const std::vector<hkContactPointProperties*>& properties) {
  // Only process events are held back by isProcessDue; added and removed events go out regardless,
  // so listeners can pair them.
  if (!hasListeners(self) || !static_cast<hkEntity*>(self)->isProcessDue()) return;
  hkContactProcessEvent event;
  event.m_collidableA = self->getCollidable();
  event.m_collidableB = other->getCollidable();
  event.m_contactPoints = points.data();
  event.m_contactPointProperties = properties.data();
  event.m_numContactPoints = static_cast<int>(points.size());
  callEach(self, [&](hkCollisionListener& l) { l.contactProcessCallback(event); });
}

void callRemoved(hkWorldObject* self, hkWorldObject* other, hkContactPointProperties* properties) {
  hkContactPointRemovedEvent event;
  event.m_collidableA = self->getCollidable();
  event.m_collidableB = other->getCollidable();
  event.m_contactPointProperties = properties;
  callEach(self, [&](hkCollisionListener& l) { l.contactPointRemovedCallback(event); });
}

}  // namespace

void ContactRecorder::keep(hkWorldObject* a, hkWorldObject* b) {
  // Listeners may remove either object from the world before its events are delivered.
  a->addReference();
  // One reference per call, with no check for duplicates: an object in three manifolds is kept
  // three times and released three times.
  b->addReference();
  m_pending.m_kept.push_back(a);
  m_pending.m_kept.push_back(b);
}

bool ContactRecorder::pointDestroyed(void* userPersistentData) {
  auto* record = static_cast<PointRecord*>(userPersistentData);
  // The point's bodies are still in the simulation here: it drops points before it lets go of
  // their bodies.
  ContactRecorder& recorder = *record->m_recorder;
  // The record is queued rather than deleted because the removed event still hands out its
  // properties.
  recorder.keep(record->m_a, record->m_b);
  recorder.m_pending.m_removed.push_back(record);
  return true;
}

void ContactRecorder::record(btDispatcher& dispatcher) {
  Pending& p = m_pending;
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    hkWorldObject* a = ownerOf(manifold->getBody0());
    hkWorldObject* b = ownerOf(manifold->getBody1());
    // A manifold can outlive its contacts while the bounding boxes still overlap, so empty ones
    // are skipped. One side with listeners is enough.
    if (!a || !b || manifold->getNumContacts() == 0 || (!hasListeners(a) && !hasListeners(b))) continue;
    keep(a, b);
    size_t first = p.m_points.size();
    for (int i = 0; i < manifold->getNumContacts(); ++i) {
      btManifoldPoint& point = manifold->getContactPoint(i);
      auto* record = static_cast<PointRecord*>(point.m_userPersistentData);
      // No record means the point has not been announced yet. That includes an older point whose
      // objects had no listeners until now.
      if (!record) {
        record = new PointRecord{this, a, b, {}};
        point.m_userPersistentData = record;
        // Velocity of A relative to B along the normal, which points towards A, so approach is
        // negative. A falling at 3 onto a resting B with an upward normal gives -3.
        btVector3 relative = velocityAt(manifold->getBody0(), point.getPositionWorldOnA()) -
                             velocityAt(manifold->getBody1(), point.getPositionWorldOnB());
        p.m_added.push_back({a, b, leafKeyOf(a, point.m_partId0, point.m_index0),
                             leafKeyOf(b, point.m_partId1, point.m_index1), contactOf(point),
                             relative.dot(point.m_normalWorldOnB), record});
      }
      p.m_points.push_back(contactOf(point));
      p.m_properties.push_back(&record->m_properties);
    }
    // Process entries index into the shared point arrays. Manifolds of 2 and 3 points give first
    // 0, count 2 and then first 2, count 3.
    p.m_process.push_back({a, b, first, p.m_points.size() - first});
  }
}

void ContactRecorder::deliver() {
  // The batch is moved out first, so removals that listeners cause go into the fresh m_pending and
  // never disturb the vectors being looped over.
  Pending p;
  std::swap(p, m_pending);

  for (PointRecord* r : p.m_removed) {
    callRemoved(r->m_a, r->m_b, &r->m_properties);
    callRemoved(r->m_b, r->m_a, &r->m_properties);
  }
  for (const Added& e : p.m_added) {
    LeafBody a(e.m_a->getCollidable(), e.m_keyA);
    LeafBody b(e.m_b->getCollidable(), e.m_keyB);
    hkContactPointProperties* properties = &e.m_record->m_properties;
    callAdded(e.m_a, a.body(), e.m_b, b.body(), e.m_point, e.m_projectedVelocity, properties);
    // B's listeners see themselves as body A, so the normal is turned round. The velocity stays as
    // it is: swapping the bodies negates both the relative velocity and the normal, leaving their
    // product unchanged.
    hkContactPoint flipped = e.m_point;
    flipped.m_normal.setNeg4(e.m_point.m_normal);
    callAdded(e.m_b, b.body(), e.m_a, a.body(), flipped, e.m_projectedVelocity, properties);
  }
  for (const Process& e : p.m_process) {
    auto from = long(e.m_first);
    auto to = long(e.m_first + e.m_count);
    // Copies this manifold's range so the normals can be negated in place for B's call. The
    // properties are pointers to the records themselves, so both sides share what is written
    // there.
    std::vector<hkContactPoint> slice(p.m_points.begin() + from, p.m_points.begin() + to);
    std::vector<hkContactPointProperties*> properties(p.m_properties.begin() + from, p.m_properties.begin() + to);
    callProcess(e.m_a, e.m_b, slice, properties);
    for (hkContactPoint& c : slice) c.m_normal.setNeg4(c.m_normal);
    callProcess(e.m_b, e.m_a, slice, properties);
  }
  release(p);
}

void ContactRecorder::release(Pending& pending) {
  // A point dropped while a batch is delivered (a listener removed a body) joins the next batch,
  // so its record outlives every entry of this one that names it.
  for (PointRecord* r : pending.m_removed) delete r;
  // References go last, since dropping one may delete the object. Records of points still in
  // contact are not in m_removed and live on.
  for (hkWorldObject* object : pending.m_kept) object->removeReference();
  pending = Pending();
}

// Empties the queue without calling any listener, yet still frees the removed records and balances
// the references taken by keep().
void ContactRecorder::discard() {
  Pending p;
  std::swap(p, m_pending);
  release(p);
}

}  // namespace physkit
