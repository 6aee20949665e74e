#include "platform/physkit/hkphantom.h"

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

hkPhantom* hkGetPhantom(const hkCollidable* collidable) {
  hkWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
  if (!owner || owner->getWorldObjectType() != HK_WORLD_OBJECT_PHANTOM) return nullptr;
  return static_cast<hkPhantom*>(owner);
}
