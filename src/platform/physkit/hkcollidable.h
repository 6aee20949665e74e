// Collision bodies as the kit hands them to filters, collectors and listeners: a body is a
// shape with the key it has in its parent; the root of the chain is the collidable of a world
// object.
#pragma once

#include "platform/physkit/hkshape.h"

class hkCollidable;
class hkWorldObject;

class hkCdBody {
 public:
  hkCdBody() = default;
  hkCdBody(const hkShape* shape, hkShapeKey key, const hkCdBody* parent)
      : m_shape(shape), m_shapeKey(key), m_parent(parent), m_root(parent ? parent->getRootCollidable() : nullptr) {}

  const hkShape* getShape() const { return m_shape; }
  // The key this body's shape has in its parent collection; HK_INVALID_SHAPE_KEY at the root.
  hkShapeKey getShapeKey() const { return m_shapeKey; }
  const hkCdBody* getParent() const { return m_parent; }
  // Kept as a pointer, so a copy of a collidable made as a plain body still names it.
  const hkCollidable* getRootCollidable() const { return m_root; }

 protected:
  const hkShape* m_shape = nullptr;
  hkShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
  const hkCdBody* m_parent = nullptr;
  const hkCollidable* m_root = nullptr;
};

// The root body of a world object: its shape, its collision filter word and its owner.
class hkCollidable : public hkCdBody {
 public:
  hkCollidable(hkWorldObject* owner, const hkShape* shape)
      : hkCdBody(shape, HK_INVALID_SHAPE_KEY, nullptr), m_owner(owner) {
    m_root = this;
  }
  hkCollidable(const hkCollidable&) = delete;
  hkCollidable& operator=(const hkCollidable&) = delete;

  hkUint32 getCollisionFilterInfo() const { return m_filterInfo; }
  // Takes effect on existing pairs after the world's updateCollisionFilterOn... call.
  void setCollisionFilterInfo(hkUint32 info) { m_filterInfo = info; }
  // The world object this collidable belongs to (null only for a bare shape cast).
  hkWorldObject* getOwner() const { return m_owner; }

 private:
  friend class hkWorldObject;  // replaces the shape of its own collidable

  hkWorldObject* m_owner;
  hkUint32 m_filterInfo = 0;
};
