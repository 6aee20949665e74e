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

// Returns the phantom a collidable belongs to, or null when it belongs to something else.
hkPhantom* hkGetPhantom(const hkCollidable* collidable);
