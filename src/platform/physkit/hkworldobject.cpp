/*
 * Keeps the shape reference and the small property list behind each world object. The constructor
 * and destructor bracket the shape's lifetime with one reference, which replaceShape moves to a
 * new shape. Properties sit unsorted, so each lookup is a linear scan, and keys stay unique
 * because adding overwrites a match.
 */
#include "platform/physkit/hkworldobject.h"

#include "platform/physkit/physkit_local.h"

hkWorldObject::hkWorldObject(hkWorldObjectType type, const hkShape* shape)
    : m_objectType(type), m_collidable(this, shape) {
  if (shape) shape->addReference();
}

hkWorldObject::~hkWorldObject() {
  // The simulation object goes first: it points at the shape's simulation form.
  delete m_impl;
  m_impl = nullptr;
  if (m_collidable.getShape()) m_collidable.getShape()->removeReference();
}

void hkWorldObject::replaceShape(const hkShape* shape) {
  // The new reference comes first: if the same shape is passed again and this object holds its
  // last reference, dropping first would delete it.
  if (shape) shape->addReference();
  if (m_collidable.getShape()) m_collidable.getShape()->removeReference();
  m_collidable.m_shape = shape;
}

void hkWorldObject::addProperty(hkUint32 key, hkPropertyValue value) {
  for (Property& p : m_properties) {
    if (p.m_key == key) {
      p.m_value = value;
      return;
    }
  }
  m_properties.pushBack({key, value});
}

hkPropertyValue hkWorldObject::removeProperty(hkUint32 key) {
  for (int i = 0; i < m_properties.getSize(); ++i) {
    if (m_properties[i].m_key != key) continue;
    hkPropertyValue value = m_properties[i].m_value;
    m_properties.removeAtAndCopy(i);
    return value;
  }
  return hkPropertyValue();
}

bool hkWorldObject::hasProperty(hkUint32 key) const {
  for (const Property& p : m_properties) {
    if (p.m_key == key) return true;
  }
  return false;
}

hkPropertyValue hkWorldObject::getProperty(hkUint32 key) const {
  for (const Property& p : m_properties) {
    if (p.m_key == key) return p.m_value;
  }
  return hkPropertyValue();
}
