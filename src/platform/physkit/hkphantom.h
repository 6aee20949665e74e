// Phantoms: world objects that rays and filters see but that never push or get pushed.
#pragma once

#include "platform/physkit/hkworldobject.h"

enum hkPhantomType { HK_PHANTOM_AABB = 0, HK_PHANTOM_SIMPLE_SHAPE = 1 };

class hkPhantom : public hkWorldObject {
 public:
  virtual hkPhantomType getType() const = 0;
  virtual void calcAabb(hkAabb& aabb) const = 0;

 protected:
  using hkWorldObject::hkWorldObject;
};

// A shape placed by a transform.
class hkSimpleShapePhantom : public hkPhantom {
 public:
  // A null shape gives a phantom with an empty shape, with a debug print.
  hkSimpleShapePhantom(const hkShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo = 0);

  hkPhantomType getType() const override { return HK_PHANTOM_SIMPLE_SHAPE; }
  void calcAabb(hkAabb& aabb) const override;
  const hkTransform& getTransform() const { return m_transform; }
  void setTransform(const hkTransform& transform);
  void setPosition(const hkVector4& position);

 protected:
  ~hkSimpleShapePhantom() override;

 private:
  hkTransform m_transform;
};

// A box standing in the world for queries of what lies in it; it has no shape, so rays and
// bodies pass through it.
class hkAabbPhantom : public hkPhantom {
 public:
  // A box whose minimum is above its maximum on some axis is kept with the two swapped there.
  explicit hkAabbPhantom(const hkAabb& aabb, hkUint32 collisionFilterInfo = 0);

  hkPhantomType getType() const override { return HK_PHANTOM_AABB; }
  void calcAabb(hkAabb& aabb) const override { aabb = m_aabb; }
  const hkAabb& getAabb() const { return m_aabb; }
  void setAabb(const hkAabb& aabb);

 protected:
  ~hkAabbPhantom() override;

 private:
  hkAabb m_aabb;
};

// Returns the phantom a collidable belongs to, or null when it belongs to something else.
hkPhantom* hkGetPhantom(const hkCollidable* collidable);
