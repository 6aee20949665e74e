#include "platform/physkit/hkphantom.h"

#include <utility>

#include "platform/physkit/physkit_local.h"

hkSimpleShapePhantom::hkSimpleShapePhantom(const hkShape* shape, const hkTransform& transform,
                                           hkUint32 collisionFilterInfo)
    : hkPhantom(HK_WORLD_OBJECT_PHANTOM, shape), m_transform(transform) {
  if (!shape) physkit::debugPrint("physkit: phantom without a shape gets an empty one\n");
  auto* object = new btCollisionObject;
  object->setCollisionShape(shape ? shape->getImpl()->bt() : physkit::emptyShape());
  // Phantoms are seen, never pushed and never pushing.
  object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  object->setWorldTransform(physkit::toBt(transform));
  object->setUserPointer(static_cast<hkWorldObject*>(this));
  m_impl = new physkit::ObjectImpl;
  m_impl->m_object.reset(object);
  getCollidableRw()->setCollisionFilterInfo(collisionFilterInfo);
}

hkSimpleShapePhantom::~hkSimpleShapePhantom() = default;

void hkSimpleShapePhantom::calcAabb(hkAabb& aabb) const {
  const hkShape* shape = getCollidable()->getShape();
  if (shape) {
    shape->getAabb(m_transform, 0.0f, aabb);
  } else {
    aabb.m_min = m_transform.getTranslation();
    aabb.m_max = m_transform.getTranslation();
  }
}

void hkSimpleShapePhantom::setTransform(const hkTransform& transform) {
  m_transform = transform;
  m_impl->m_object->setWorldTransform(physkit::toBt(transform));
  physkit::refreshBounds(getWorld(), m_impl->m_object.get());
}

void hkSimpleShapePhantom::setPosition(const hkVector4& position) {
  hkTransform t = m_transform;
  t.setTranslation(position);
  setTransform(t);
}

namespace {

hkAabb ordered(const hkAabb& in) {
  hkAabb out = in;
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
  setAabb(m_aabb);
}

hkAabbPhantom::~hkAabbPhantom() = default;

void hkAabbPhantom::setAabb(const hkAabb& aabb) {
  m_aabb = ordered(aabb);
  hkVector4 centre;
  centre.setInterpolate4(m_aabb.m_min, m_aabb.m_max, 0.5f);
  m_impl->m_object->setWorldTransform(btTransform(btQuaternion::getIdentity(), physkit::toBt(centre)));
  physkit::refreshBounds(getWorld(), m_impl->m_object.get());
}

hkPhantom* hkGetPhantom(const hkCollidable* collidable) {
  hkWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
  if (!owner || owner->getWorldObjectType() != HK_WORLD_OBJECT_PHANTOM) return nullptr;
  return static_cast<hkPhantom*>(owner);
}
