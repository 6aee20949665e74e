// The collision filter: four interfaces the world consults for every pair of collidables, every
// pair of a collidable and a leaf of a shape collection, and every ray against either. A filter
// for a world derives from hkCollisionFilter and so from all four.
#pragma once

#include "platform/physkit/hkcollidable.h"

// Context of a pair test; the filters here need nothing from it.
struct hkCollisionInput {};

struct hkWorldRayCastInput {
  hkVector4 m_from;
  hkVector4 m_to;
  // Non-zero: leaves of shape collections are filtered too (through the world's filter).
  hkUint32 m_enableShapeCollectionFilter = 0;
  hkUint32 m_filterInfo = 0;
};

class hkCollidableCollidableFilter {
 public:
  virtual ~hkCollidableCollidableFilter() = default;
  virtual bool isCollisionEnabled(const hkCollidable& a, const hkCollidable& b) const = 0;
};

class hkShapeCollectionFilter {
 public:
  virtual ~hkShapeCollectionFilter() = default;
  // Body b is a leaf of collection bCollection with key bKey; body a is the other side (with a
  // key of its own when it is a leaf of a collection too).
  virtual bool isCollisionEnabled(const hkCollisionInput& input, const hkCdBody& a, const hkCdBody& b,
                                  const hkShapeCollection& bCollection, hkShapeKey bKey) const = 0;
};

class hkRayShapeCollectionFilter {
 public:
  virtual ~hkRayShapeCollectionFilter() = default;
  virtual bool isCollisionEnabled(const hkShapeRayCastInput& input, const hkShapeCollection& collection,
                                  hkShapeKey key) const = 0;
};

class hkRayCollidableFilter {
 public:
  virtual ~hkRayCollidableFilter() = default;
  virtual bool isCollisionEnabled(const hkWorldRayCastInput& input, const hkCollidable& collidable) const = 0;
};

class hkCollisionFilter : public hkReferencedObject,
                          public hkCollidableCollidableFilter,
                          public hkShapeCollectionFilter,
                          public hkRayShapeCollectionFilter,
                          public hkRayCollidableFilter {
 public:
  using hkCollidableCollidableFilter::isCollisionEnabled;
  using hkRayCollidableFilter::isCollisionEnabled;
  using hkRayShapeCollectionFilter::isCollisionEnabled;
  using hkShapeCollectionFilter::isCollisionEnabled;
};

// The filter of a world that was given none: everything meets everything.
class hkNullCollisionFilter : public hkCollisionFilter {
 public:
  bool isCollisionEnabled(const hkCollidable&, const hkCollidable&) const override { return true; }
  bool isCollisionEnabled(const hkCollisionInput&, const hkCdBody&, const hkCdBody&, const hkShapeCollection&,
                          hkShapeKey) const override {
    return true;
  }
  bool isCollisionEnabled(const hkShapeRayCastInput&, const hkShapeCollection&, hkShapeKey) const override {
    return true;
  }
  bool isCollisionEnabled(const hkWorldRayCastInput&, const hkCollidable&) const override { return true; }
};
