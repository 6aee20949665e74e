// Triangle meshes of the physics kit, with the acceleration tree over them and the welder
// wrapper that static world bodies use.
#pragma once

#include "platform/physkit/hkshape.h"

// A triangle mesh made of subparts. The mesh copies the subparts' data when they are added,
// so the caller's arrays may go away afterwards. The shape key of a triangle is its index
// counted over all subparts in the order they were added.
class hkMeshShape : public hkShapeCollection {
 public:
  enum IndexStridingType { INDICES_INT16 = 1, INDICES_INT32 = 2 };
  enum MaterialIndexStridingType { MATERIAL_INDICES_INT8 = 1, MATERIAL_INDICES_INT16 = 2, MATERIAL_INDICES_INT32 = 3 };

  struct Subpart {
    const void* m_vertexBase = nullptr;  // three floats per vertex
    int m_vertexStriding = 12;
    int m_numVertices = 0;

    const void* m_indexBase = nullptr;  // three indices per triangle
    IndexStridingType m_stridingType = INDICES_INT16;
    int m_indexStriding = 8;
    int m_numTriangles = 0;

    // Optional: one material index per triangle, selecting a material whose first 32-bit
    // word is the triangle's collision filter word.
    const void* m_materialIndexBase = nullptr;
    MaterialIndexStridingType m_materialIndexStridingType = MATERIAL_INDICES_INT32;
    int m_materialIndexStriding = 4;
    const void* m_materialBase = nullptr;
    int m_materialStriding = 16;
    int m_numMaterials = 0;

    // Data that stays in the disc's big-endian order in memory (the compartments' collision
    // data) sets this; the host's own arrays leave it clear.
    bool m_storedBigEndian = false;
  };

  explicit hkMeshShape(hkReal radius = 0.01f);
  ~hkMeshShape() override;

  // Copies and checks the subpart; subparts are added before anything else takes a reference
  // on the mesh (a mesh in use is refused). False, with a debug print, when it has no vertices or no
  // triangles, a null array, a stride shorter than its element, a vertex that is not finite or
  // an index outside its vertices; the mesh is unchanged then. A material index outside the
  // materials gives the triangle filter word 0.
  bool addSubpart(const Subpart& part);

  int getNumSubparts() const;
  int getNumChildShapes() const override;  // the number of triangles
  hkUint32 getCollisionFilterInfo(hkShapeKey key) const override;
  hkReal getRadius() const { return m_radius; }

 private:
  hkReal m_radius;
};

// The collision tree code stored with the level's collision data. The simulation builds its
// own tree from the triangles, so the code is only kept.
class hkMoppCode : public hkReferencedObject {
 public:
  void initializeExternally(const void* data, int size) {
    m_data = data;
    m_size = size;
  }
  const void* getData() const { return m_data; }
  int getSize() const { return m_size; }

 private:
  const void* m_data = nullptr;
  int m_size = 0;
};

// A collection with an acceleration tree for ray casts and contacts. The tree is built from
// the collection's triangles; the stored code may be null and is not read.
class hkMoppBvTreeShape : public hkShape {
 public:
  hkMoppBvTreeShape(const hkShapeCollection* collection, const hkMoppCode* code);
  ~hkMoppBvTreeShape() override;
  const hkShapeCollection* getCollection() const override { return m_collection; }
  const hkShapeCollection* getShapeCollection() const { return m_collection; }

 private:
  const hkShapeCollection* m_collection;
  const hkMoppCode* m_code;
};

// Smooths contacts across the seams of the wrapped mesh; for queries it is its child.
class hkConvexWelderShape : public hkShape {
 public:
  explicit hkConvexWelderShape(const hkShape* child);
  ~hkConvexWelderShape() override;
  const hkShapeCollection* getCollection() const override { return m_child ? m_child->getCollection() : nullptr; }
  const hkShape* getChildShape() const { return m_child; }

 private:
  const hkShape* m_child;
};
