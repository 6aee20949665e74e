/*
 * Senses what overlaps a shape or a plain box in the world without colliding with it. Moving or
 * reshaping a phantom updates the Bullet object that stands for it and ends in updateOverlaps,
 * which asks the broadphase what touches the box from calcAabb. The answer is compared with
 * m_overlaps, and listeners hear first of what left and then of what came. Their verdicts are
 * stored with each overlap, and listAccepted derives the public list from them. Listeners may
 * change the world during these calls, so references are held until the calls are over.
 */
#include "platform/physkit/hkphantom.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/physkit/hkworld.h"
#include "platform/physkit/physkit_local.h"

hkSimpleShapePhantom::hkSimpleShapePhantom(const hkShape* shape, const hkTransform& transform,
                                           hkUint32 collisionFilterInfo)
    : hkShapePhantom(HK_WORLD_OBJECT_PHANTOM, shape), m_transform(transform) {
  if (!shape) physkit::debugPrint("physkit: phantom without a shape gets an empty one\n");
  if (!physkit::isFinite(m_transform)) {
    physkit::debugPrint("physkit: phantom transform that is not finite replaced by the identity\n");
    m_transform.setIdentity();
  }
  auto* object = new btCollisionObject;
  // Bullet computes an object's box from its collision shape, so a phantom without a shape still
  // has to be given one.
  object->setCollisionShape(shape ? shape->getImpl()->bt() : physkit::emptyShape());
  // Phantoms are seen, never pushed and never pushing.
  object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  object->setWorldTransform(physkit::toBt(m_transform));
  // The user pointer is a void*, so it has to be read back as the very type it was stored as;
  // hence the cast to the base class first.
  object->setUserPointer(static_cast<hkWorldObject*>(this));
  m_impl = new physkit::ObjectImpl;
  m_impl->m_object.reset(object);
  getCollidableRw()->setCollisionFilterInfo(collisionFilterInfo);
}

hkSimpleShapePhantom::~hkSimpleShapePhantom() = default;

// Without a shape the box shrinks to a single point, with minimum and maximum both at the
// translation.
void hkSimpleShapePhantom::calcAabb(hkAabb& aabb) const {
  const hkShape* shape = getCollidable()->getShape();
  if (shape) {
    shape->getAabb(m_transform, 0.0f, aabb);
  } else {
    aabb.m_min = m_transform.getTranslation();
    aabb.m_max = m_transform.getTranslation();
  }
}

// m_transform has to be set before updateOverlaps, which reads it through calcAabb. Outside a
// world the new place is still kept, and updateOverlaps returns at once. A listener called from
// there may drop the world's reference, so nothing here touches the phantom afterwards.
void hkSimpleShapePhantom::setTransform(const hkTransform& transform) {
  if (!physkit::isFinite(transform)) {
    physkit::debugPrint("physkit: phantom transform that is not finite refused\n");
    return;
  }
  m_transform = transform;
  m_impl->m_object->setWorldTransform(physkit::toBt(transform));
  physkit::refreshBounds(getWorld(), m_impl->m_object.get());
  updateOverlaps();
}

void hkSimpleShapePhantom::getPenetrations(hkCdBodyPairCollector& collector) const {
  if (getWorld()) physkit::collectPenetrations(*getWorld(), m_impl->m_object.get(), *getCollidable(), collector);
}

void hkSimpleShapePhantom::setShape(const hkShape* shape) {
  if (!shape) {
    physkit::debugPrint("physkit: phantom shape replacement by null refused\n");
    return;
  }
  // The simulation object points at the new shape before the old one can go.
  m_impl->m_object->setCollisionShape(shape->getImpl()->bt());
  replaceShape(shape);
  // Bullet's broadphase entry and cached pairs were made for the old shape. Refreshing the proxy
  // makes them anew, where updating the box alone would keep them.
  if (getWorld()) {
    physkit::simulationOf(getWorld())->refreshBroadphaseProxy(m_impl->m_object.get());
    updateOverlaps();
  }
}

// Keeps the rotation and replaces the translation; setTransform does the check for finite values.
void hkSimpleShapePhantom::setPosition(const hkVector4& position) {
  hkTransform t = m_transform;
  t.setTranslation(position);
  setTransform(t);
}

namespace {

// Gathers the hits and does nothing else, so that listeners, who may change the world, run after
// the broadphase has finished its walk.
struct ObjectsInBox : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* proxy) override {
    m_objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
  std::vector<const btCollisionObject*> m_objects;
};

// Swaps the bounds on each axis separately: minimum (3, 0, 0) with maximum (1, 2, 2) becomes (1,
// 0, 0) and (3, 2, 2). One component that is not finite discards the whole box.
hkAabb ordered(const hkAabb& in) {
  hkAabb out = in;
  if (!physkit::isFinite(in.m_min) || !physkit::isFinite(in.m_max)) {
    physkit::debugPrint("physkit: box that is not finite replaced by an empty one at the origin\n");
    return hkAabb();
  }
  for (int i = 0; i < 3; ++i) {
    if (out.m_min(i) > out.m_max(i)) std::swap(out.m_min(i), out.m_max(i));
  }
  return out;
}

}  // namespace

hkAabbPhantom::hkAabbPhantom(const hkAabb& aabb, hkUint32 collisionFilterInfo)
    : hkPhantom(HK_WORLD_OBJECT_PHANTOM, nullptr), m_aabb(ordered(aabb)) {
  auto* object = new btCollisionObject;
  object->setCollisionShape(physkit::emptyShape());
  object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  object->setUserPointer(static_cast<hkWorldObject*>(this));
  m_impl = new physkit::ObjectImpl;
  m_impl->m_object.reset(object);
  getCollidableRw()->setCollisionFilterInfo(collisionFilterInfo);
  // Places the Bullet object at the box's centre, which needs m_impl to be set up already.
  setAabb(m_aabb);
}

hkAabbPhantom::~hkAabbPhantom() = default;

// The Bullet object has an empty shape and carries just the centre, (2, 1, 1) for a box from (0,
// 0, 0) to (4, 2, 2). The extent lives in m_aabb, which updateOverlaps reads through calcAabb.
void hkAabbPhantom::setAabb(const hkAabb& aabb) {
  m_aabb = ordered(aabb);
  hkVector4 centre;
  centre.setInterpolate4(m_aabb.m_min, m_aabb.m_max, 0.5f);
  m_impl->m_object->setWorldTransform(btTransform(btQuaternion::getIdentity(), physkit::toBt(centre)));
  physkit::refreshBounds(getWorld(), m_impl->m_object.get());
  updateOverlaps();
}

void hkPhantom::addPhantomOverlapListener(hkPhantomOverlapListener* listener) {
  if (!listener) return;
  for (hkPhantomOverlapListener* l : m_overlapListeners) {
    if (l == listener) return;
  }
  m_overlapListeners.pushBack(listener);
}

void hkPhantom::removePhantomOverlapListener(hkPhantomOverlapListener* listener) {
  for (int i = 0; i < m_overlapListeners.getSize(); ++i) {
    if (m_overlapListeners[i] == listener) {
      m_overlapListeners.removeAtAndCopy(i);
      return;
    }
  }
}

// One rejection is enough to refuse the object, but the remaining listeners are still told. The
// result is reset before each call, so a listener doesn't see the answer of the one before it.
bool hkPhantom::announceAdded(hkWorldObject* other) {
  hkCollidableAddedEvent event;
  event.m_phantom = this;
  event.m_collidable = other->getCollidable();
  bool accepted = true;
  for (int i = 0; i < m_overlapListeners.getSize(); ++i) {
    event.m_collidableResult = HK_COLLIDABLE_ACCEPT;
    m_overlapListeners[i]->collidableAddedCallback(event);
    if (event.m_collidableResult != HK_COLLIDABLE_ACCEPT) accepted = false;
  }
  return accepted;
}

// Rejected overlaps are announced as well, with m_collidableWasAdded false.
void hkPhantom::announceRemoved(const Overlap& overlap) {
  hkCollidableRemovedEvent event;
  event.m_phantom = this;
  event.m_collidable = overlap.m_object->getCollidable();
  event.m_collidableWasAdded = overlap.m_accepted;
  for (int i = 0; i < m_overlapListeners.getSize(); ++i) m_overlapListeners[i]->collidableRemovedCallback(event);
}

// Rejected overlaps stay in m_overlaps and are left out here. If they were dropped there too, the
// next update would take them for new arrivals and announce them again.
void hkPhantom::listAccepted() {
  m_overlappingCollidables.clear();
  for (const Overlap& o : m_overlaps) {
    if (o.m_accepted) m_overlappingCollidables.pushBack(o.m_object->getCollidable());
  }
}

void hkPhantom::updateOverlaps() {
  hkWorld* world = getWorld();
  if (!world) return;
  // A listener may take this phantom out of the world, dropping the world's reference.
  addReference();
  hkAabb box;
  calcAabb(box);
  ObjectsInBox inBox;
  physkit::simulationOf(world)->getBroadphase()->aabbTest(physkit::toBt(box.m_min), physkit::toBt(box.m_max), inBox);

  const hkCollisionFilter* filter = world->getCollisionFilter();
  std::vector<hkWorldObject*> now;
  for (const btCollisionObject* object : inBox.m_objects) {
    hkWorldObject* other = physkit::ownerOf(object);
    if (!other || other == this || other->getWorld() != world) continue;
    if (filter->isCollisionEnabled(*getCollidable(), *other->getCollidable())) now.push_back(other);
  }

  // Listeners may change the world while they are told: everything named stays alive until then.
  std::vector<hkWorldObject*> kept;
  auto keep = [&kept](hkWorldObject* o) {
    o->addReference();
    kept.push_back(o);
  };
  std::vector<Overlap> gone;
  // Walks down from the end, so that a removal doesn't move an entry still to be visited.
  for (int i = m_overlaps.getSize() - 1; i >= 0; --i) {
    if (std::find(now.begin(), now.end(), m_overlaps[i].m_object) != now.end()) continue;
    gone.push_back(m_overlaps[i]);
    keep(m_overlaps[i].m_object);
    m_overlaps.removeAtAndCopy(i);
  }
  std::vector<hkWorldObject*> fresh;
  for (hkWorldObject* other : now) {
    bool known = false;
    for (const Overlap& o : m_overlaps) known = known || o.m_object == other;
    if (known) continue;
    fresh.push_back(other);
    keep(other);
  }
  // Works on copies, because a listener may cause m_overlaps to change during the call.
  for (const Overlap& o : gone) announceRemoved(o);
  for (hkWorldObject* other : fresh) {
    // A listener may have taken the object or this phantom out of the world meanwhile.
    if (other->getWorld() != world || getWorld() != world) continue;
    // Listed before the listeners hear of it, so a listener that takes the phantom out of the
    // world also hears of its removal.
    m_overlaps.pushBack({other, true});
    bool accepted = announceAdded(other);
    // The entry is looked up again instead of being remembered by index, since the listeners may
    // have caused entries to be removed. If this one is gone, the answer is dropped.
    for (Overlap& o : m_overlaps) {
      if (o.m_object == other) o.m_accepted = accepted;
    }
  }
  listAccepted();
  for (hkWorldObject* o : kept) o->removeReference();
  // May destroy the phantom if the world's reference went meanwhile, so it has to stay the last
  // statement.
  removeReference();
}

// Copies the entry before removing it, and rebuilds the public list before the listeners hear of
// the removal, so they no longer find the object there. An object that isn't listed is ignored.
void hkPhantom::forgetOverlap(const hkWorldObject* other) {
  for (int i = 0; i < m_overlaps.getSize(); ++i) {
    if (m_overlaps[i].m_object != other) continue;
    Overlap overlap = m_overlaps[i];
    m_overlaps.removeAtAndCopy(i);
    listAccepted();
    announceRemoved(overlap);
    return;
  }
}

void hkPhantom::forgetAllOverlaps() {
  while (!m_overlaps.isEmpty()) forgetOverlap(m_overlaps[m_overlaps.getSize() - 1].m_object);
}

// The type is checked first because static_cast does no check of its own.
hkPhantom* hkGetPhantom(const hkCollidable* collidable) {
  hkWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
  if (!owner || owner->getWorldObjectType() != HK_WORLD_OBJECT_PHANTOM) return nullptr;
  return static_cast<hkPhantom*>(owner);
}
