// Collision shapes of the physics kit: convex primitives, lists of shapes, transform wrappers,
// and the ray input and output shared by shape and world ray casts.
#pragma once

#include "platform/physkit/hkbase.h"

namespace physkit {
struct ShapeImpl;
}

class hkShapeCollection;
class hkRayShapeCollectionFilter;

// Shape kinds as getType() answers them.
enum hkShapeType : int {
  HK_SHAPE_INVALID = 0,
  HK_SHAPE_SPHERE = 1,
  HK_SHAPE_CAPSULE = 2,
  HK_SHAPE_BOX = 3,
  HK_SHAPE_CONVEX_VERTICES = 4,
  HK_SHAPE_LIST = 10,
  HK_SHAPE_TRIANGLE_COLLECTION = 11,
  HK_SHAPE_BV_TREE = 12,
  HK_SHAPE_CONVEX_WELDER = 13,
  HK_SHAPE_TRANSFORM = 21,
};

// A ray in a shape's own frame. Shape-collection filtering is asked for by setting the filter.
struct hkShapeRayCastInput {
  hkVector4 m_from;
  hkVector4 m_to;
  hkUint32 m_filterInfo = 0;
  const hkRayShapeCollectionFilter* m_rayShapeCollectionFilter = nullptr;
};

struct hkShapeRayCastCollectorOutput {
  hkVector4 m_normal;           // unit normal of the hit surface, facing the ray's start
  hkReal m_hitFraction = 1.0f;  // 0..1 along from-to
  int m_extraInfo = -1;
};

struct hkShapeRayCastOutput : hkShapeRayCastCollectorOutput {
  hkShapeKey m_shapeKey = HK_INVALID_SHAPE_KEY;
  void reset() { *this = hkShapeRayCastOutput(); }
  bool hasHit() const { return m_hitFraction < 1.0f; }
};

class hkShape : public hkReferencedObject {
 public:
  hkShapeType getType() const { return m_type; }
  hkUlong getUserData() const { return m_userData; }
  void setUserData(hkUlong data) { m_userData = data; }

  // Box around the shape placed by the transform, grown by the tolerance on every side.
  void getAabb(const hkTransform& localToWorld, hkReal tolerance, hkAabb& out) const;
  // Ray in the shape's frame. True when it hits nearer than results.m_hitFraction (start it at
  // 1.0); results then hold that hit. For a collection the shape key names the leaf hit.
  bool castRay(const hkShapeRayCastInput& input, hkShapeRayCastOutput& results) const;

  // The collection that names this shape's leaves by key: itself, or the collection a wrapper
  // passes through; null for a single convex shape.
  virtual const hkShapeCollection* getCollection() const { return nullptr; }

  // The simulation's form of the shape; for use inside this layer only.
  physkit::ShapeImpl* getImpl() const { return m_impl; }

 protected:
  explicit hkShape(hkShapeType type) : m_type(type) {}
  ~hkShape() override;

  physkit::ShapeImpl* m_impl = nullptr;

 private:
  hkShapeType m_type;
  hkUlong m_userData = 0;
};

// A shape whose leaves are named by shape keys, each with its own collision filter word.
class hkShapeCollection : public hkShape {
 public:
  const hkShapeCollection* getCollection() const override { return this; }
  virtual int getNumChildShapes() const = 0;
  // Filter word of the leaf; 0 for a key that names no leaf.
  virtual hkUint32 getCollisionFilterInfo(hkShapeKey key) const = 0;

 protected:
  using hkShape::hkShape;
};

class hkSphereShape : public hkShape {
 public:
  // A radius that is not positive and finite becomes 0.01, with a debug print.
  explicit hkSphereShape(hkReal radius);
  hkReal getRadius() const { return m_radius; }

 private:
  hkReal m_radius;
};

// The half extents are the outer surface; the convex radius rounds the corners inside it.
class hkBoxShape : public hkShape {
 public:
  // Half extents below 0.001 (or not finite) become 0.001, with a debug print.
  explicit hkBoxShape(const hkVector4& halfExtents, hkReal convexRadius = 0.05f);
  const hkVector4& getHalfExtents() const { return m_halfExtents; }

 private:
  hkVector4 m_halfExtents;
};

// Segment from A to B swept by the radius.
class hkCapsuleShape : public hkShape {
 public:
  // A radius that is not positive and finite becomes 0.01, with a debug print.
  hkCapsuleShape(const hkVector4& vertexA, const hkVector4& vertexB, hkReal radius);
  const hkVector4& getVertex(int i) const { return i == 0 ? m_vertexA : m_vertexB; }
  hkReal getRadius() const { return m_radius; }

 private:
  hkVector4 m_vertexA;
  hkVector4 m_vertexB;
  hkReal m_radius;
};

// Wraps a child with a writable transform (child frame to this shape's frame).
class hkTransformShape : public hkShape {
 public:
  hkTransformShape(const hkShape* child, const hkTransform& transform);
  ~hkTransformShape() override;
  const hkShape* getChildShape() const { return m_child; }
  const hkTransform& getTransform() const { return m_transform; }
  // Moves the child; lists that hold this shape follow.
  void setTransform(const hkTransform& transform);

 private:
  const hkShape* m_child;
  hkTransform m_transform;
};

// A list of child shapes; the shape key of a child is its index. The list takes a reference
// on every child.
class hkListShape : public hkShapeCollection {
 public:
  // Null children are skipped with a debug print.
  hkListShape(const hkShape* const* children, int numChildren);
  ~hkListShape() override;
  int getNumChildShapes() const override { return m_children.getSize(); }
  // Null for a key outside the list.
  const hkShape* getChildShape(hkShapeKey key) const;
  hkUint32 getCollisionFilterInfo(hkShapeKey key) const override;
  // Ignored for a key outside the list.
  void setCollisionFilterInfo(hkShapeKey key, hkUint32 filterInfo);

 private:
  struct Child {
    const hkShape* m_shape;
    hkUint32 m_filterInfo;
  };
  hkArray<Child> m_children;
};
