/*
 * Builds triangle mesh shapes for Bullet from caller-supplied arrays and filters their triangles
 * one by one during collision. addSubpart checks a part, decodes it into its own MeshPart and
 * rebuilds the tree over the parts so far. Triangles are numbered by shape keys that run on from
 * one part to the next, and a key leads back to the triangle's filter word. When Bullet asks
 * FilteredMeshShape for triangles while a pair is being worked on, TriangleFilter uses that key to
 * ask the world's filter. The tree and welder shapes at the end hold a reference to the shape they
 * wrap.
 */
#include "platform/physkit/hkmeshshape.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include "platform/os/byteorder.h"
#include "platform/physkit/hkworldobject.h"
#include "platform/physkit/physkit_local.h"

namespace physkit {
namespace {

// Limits of the simulation's compressed tree: triangle indexes fit in 21 bits, parts in 10.
constexpr int kMaxTrianglesPerPart = (1 << 21) - 1;
constexpr int kMaxParts = 1 << 10;

uint32_t loadU32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? byteorder::LoadBE<uint32_t>(p) : byteorder::LoadLE<uint32_t>(p);
}

uint16_t loadU16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? byteorder::LoadBE<uint16_t>(p) : byteorder::LoadLE<uint16_t>(p);
}

float loadFloat(const uint8_t* p, bool bigEndian) {
  return bigEndian ? byteorder::LoadBE<float>(p) : byteorder::LoadLE<float>(p);
}

// One part, decoded to native byte order. m_filterInfo has one word per triangle, so its size is
// also the part's triangle count. Bullet reads the vertices and indices in place, so they must not
// change while a tree stands on them.
struct MeshPart {
  std::vector<btScalar> m_vertices;  // x, y, z
  std::vector<int> m_indices;        // three per triangle
  std::vector<hkUint32> m_filterInfo;
  // Shape key of the part's first triangle. Parts of 10 and 5 triangles start at 0 and 10.
  int m_firstKey = 0;
};

// The mesh with its tree. Per-triangle filtering happens here: while the narrow phase works
// on a pair, only the triangles the world's filter lets meet the other body are handed on.
class FilteredMeshShape : public btBvhTriangleMeshShape {
 public:
  // The two flags ask for quantized boxes and for the tree to be built at once, so the mesh
  // interface must be filled before this runs.
  FilteredMeshShape(btStridingMeshInterface* mesh, const hkMeshShape* owner)
      : btBvhTriangleMeshShape(mesh, true, true), m_owner(owner) {}
  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                           const btVector3& aabbMax) const override;

 private:
  // A plain pointer: the owner holds this tree through its impl, so a counted reference would keep
  // both alive for good.
  const hkMeshShape* m_owner;
};

struct MeshShapeImpl : ShapeImpl {
  using ShapeImpl::ShapeImpl;
  // Before the first subpart there is no tree, and the empty shape takes its place.
  btCollisionShape* bt() const override { return m_tree ? static_cast<btCollisionShape*>(m_tree.get()) : emptyShape(); }
  // Turns Bullet's part and triangle numbers into a key: triangle 3 of a part that starts at 10 is
  // key 13. Numbers out of range give the invalid key.
  hkShapeKey keyFor(int part, int index) const override {
    if (part < 0 || part >= static_cast<int>(m_parts.size()) || index < 0) return HK_INVALID_SHAPE_KEY;
    if (index >= static_cast<int>(m_parts[static_cast<size_t>(part)]->m_filterInfo.size())) return HK_INVALID_SHAPE_KEY;
    return static_cast<hkShapeKey>(m_parts[static_cast<size_t>(part)]->m_firstKey + index);
  }
  // Keys run on without gaps, so the end of the last part is the total.
  int numTriangles() const {
    return m_parts.empty() ? 0 : m_parts.back()->m_firstKey + static_cast<int>(m_parts.back()->m_filterInfo.size());
  }
  hkUint32 filterInfo(hkShapeKey key) const;
  void rebuild(hkReal radius);

  // The order of these members matters. They are destroyed from the last to the first, so the tree
  // goes before the arrays it reads, and the arrays before the part data they point into.
  std::vector<std::unique_ptr<MeshPart>> m_parts;
  std::unique_ptr<btTriangleIndexVertexArray> m_arrays;
  std::unique_ptr<FilteredMeshShape> m_tree;
  std::unique_ptr<btTriangleInfoMap> m_edges;
};

// Finds the part whose key range holds the key. A key outside the ranges gives filter word 0.
hkUint32 MeshShapeImpl::filterInfo(hkShapeKey key) const {
  for (const auto& part : m_parts) {
    hkShapeKey first = static_cast<hkShapeKey>(part->m_firstKey);
    if (key >= first && key - first < part->m_filterInfo.size()) return part->m_filterInfo[key - first];
  }
  return 0;
}

void MeshShapeImpl::rebuild(hkReal radius) {
  // The old tree points at the old arrays, which the assignment below frees, so it has to go
  // first.
  m_tree.reset();
  m_edges.reset();
  m_arrays = std::make_unique<btTriangleIndexVertexArray>();
  for (const auto& part : m_parts) {
    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(part->m_filterInfo.size());
    // Bullet stores these pointers and copies nothing; the data stays owned by the MeshPart.
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(part->m_indices.data());
    mesh.m_triangleIndexStride = 3 * sizeof(int);
    mesh.m_numVertices = static_cast<int>(part->m_vertices.size() / 3);
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(part->m_vertices.data());
    mesh.m_vertexStride = 3 * sizeof(btScalar);
    m_arrays->addIndexedMesh(mesh, PHY_INTEGER);
  }
  m_tree = std::make_unique<FilteredMeshShape>(m_arrays.get(), static_cast<const hkMeshShape*>(m_owner));
  m_tree->setMargin(radius);
  // Edge information lets contacts on the seams between triangles be welded.
  m_edges = std::make_unique<btTriangleInfoMap>();
  // This also hands the tree a pointer to the map, which is why m_edges is kept as long as the
  // tree.
  btGenerateInternalEdgeInfo(m_tree.get(), m_edges.get());
}

// Stands between Bullet's tree walk and the real callback for one query. It lives on the stack
// there, so plain references to the bodies and the filter are enough.
class TriangleFilter : public btTriangleCallback {
 public:
  TriangleFilter(btTriangleCallback* inner, const hkMeshShape* mesh, const hkCollidable& meshBody,
                 const hkCollidable& other, const hkCollisionFilter& filter)
      : m_inner(inner), m_mesh(mesh), m_meshBody(meshBody), m_other(other), m_filter(filter) {}

  void processTriangle(btVector3* triangle, int partId, int triangleIndex) override {
    hkShapeKey key = m_mesh->getImpl()->keyFor(partId, triangleIndex);
    // Names the single triangle as a child of the mesh's body, so the filter can judge it by its
    // own key.
    hkCdBody leaf(m_mesh, key, &m_meshBody);
    // A triangle without a valid key is passed on unfiltered, not dropped. The cast picks the form
    // of isCollisionEnabled that takes a collection and a key.
    if (key != HK_INVALID_SHAPE_KEY && !static_cast<const hkShapeCollectionFilter&>(m_filter).isCollisionEnabled(
                                           hkCollisionInput(), m_other, leaf, *m_mesh, key)) {
      return;
    }
    m_inner->processTriangle(triangle, partId, triangleIndex);
  }

 private:
  btTriangleCallback* m_inner;
  const hkMeshShape* m_mesh;
  const hkCollidable& m_meshBody;
  const hkCollidable& m_other;
  const hkCollisionFilter& m_filter;
};

void FilteredMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                            const btVector3& aabbMax) const {
  const PairContext* pair = currentPair();
  if (!pair || !pair->m_filter) {
    btBvhTriangleMeshShape::processAllTriangles(callback, aabbMin, aabbMax);
    return;
  }
  // The mesh may be on either side of the pair, so its side is found by comparing shapes.
  bool meshIsA = pair->m_a->getCollisionShape() == this;
  const hkWorldObject* meshOwner = ownerOf(meshIsA ? pair->m_a : pair->m_b);
  const hkWorldObject* otherOwner = ownerOf(meshIsA ? pair->m_b : pair->m_a);
  // If an owner is unknown, or neither body's own shape is this one, the filter cannot be asked
  // properly and the triangles go through unfiltered.
  if (!meshOwner || !otherOwner || (!meshIsA && pair->m_b->getCollisionShape() != this)) {
    btBvhTriangleMeshShape::processAllTriangles(callback, aabbMin, aabbMax);
    return;
  }
  TriangleFilter filtered(callback, m_owner, *meshOwner->getCollidable(), *otherOwner->getCollidable(),
                          *pair->m_filter);
  // The base is named explicitly; an unqualified call would come back to this override and never
  // end.
  btBvhTriangleMeshShape::processAllTriangles(&filtered, aabbMin, aabbMax);
}

// Checks and decodes one caller-supplied part. It keeps a reference, so the Subpart must outlive
// the reader. check must pass before read, which relies on its counts, pointers and strides.
struct SubpartReader {
  const hkMeshShape::Subpart& m_part;

  bool check() const;
  bool read(MeshPart& out) const;
  hkUint32 materialFilterInfo(int triangle, int& badIndexes) const;
};

bool SubpartReader::check() const {
  const hkMeshShape::Subpart& p = m_part;
  // Three indices take 12 bytes as 32-bit values or 6 as 16-bit ones; a smaller stride would make
  // triangles overlap.
  int indexSize = p.m_stridingType == hkMeshShape::INDICES_INT32 ? 12 : 6;
  int materialIndexSize = p.m_materialIndexStridingType == hkMeshShape::MATERIAL_INDICES_INT8    ? 1
                          : p.m_materialIndexStridingType == hkMeshShape::MATERIAL_INDICES_INT16 ? 2
                                                                                                 : 4;
  if (p.m_numVertices <= 0 || p.m_numTriangles <= 0) return false;
  if (!p.m_vertexBase || !p.m_indexBase) return false;
  if (p.m_vertexStriding < 12 || p.m_indexStriding < indexSize) return false;
  if (p.m_stridingType != hkMeshShape::INDICES_INT16 && p.m_stridingType != hkMeshShape::INDICES_INT32) return false;
  if (p.m_numTriangles > kMaxTrianglesPerPart || p.m_numMaterials < 0) return false;
  // Material indices are optional, so their stride matters only when there is an array.
  if (p.m_materialIndexBase && p.m_materialIndexStriding < materialIndexSize) return false;
  // Each material must have room for the 4-byte filter word read from its start.
  if (p.m_numMaterials > 0 && (!p.m_materialBase || p.m_materialStriding < 4)) return false;
  return true;
}

// Follows triangle to material index to material, whose first four bytes are the filter word. With
// index 2 and a material stride of 16, bytes 32 to 35 are read. A part without materials gives 0.
hkUint32 SubpartReader::materialFilterInfo(int triangle, int& badIndexes) const {
  const hkMeshShape::Subpart& p = m_part;
  if (!p.m_materialIndexBase || p.m_numMaterials <= 0) return 0;
  const uint8_t* at =
      static_cast<const uint8_t*>(p.m_materialIndexBase) + size_t(triangle) * size_t(p.m_materialIndexStriding);
  uint32_t material = p.m_materialIndexStridingType == hkMeshShape::MATERIAL_INDICES_INT8 ? *at
                      : p.m_materialIndexStridingType == hkMeshShape::MATERIAL_INDICES_INT16
                          ? loadU16(at, p.m_storedBigEndian)
                          : loadU32(at, p.m_storedBigEndian);
  // The index is unsigned, so a stored -1 of 32 bits reads as a huge number and is caught here
  // too.
  if (material >= static_cast<uint32_t>(p.m_numMaterials)) {
    ++badIndexes;
    return 0;
  }
  return loadU32(static_cast<const uint8_t*>(p.m_materialBase) + size_t(material) * size_t(p.m_materialStriding),
                 p.m_storedBigEndian);
}

// On failure out may be half filled; addSubpart then throws it away, and the mesh stays as it was.
bool SubpartReader::read(MeshPart& out) const {
  const hkMeshShape::Subpart& p = m_part;
  bool be = p.m_storedBigEndian;
  out.m_vertices.resize(size_t(p.m_numVertices) * 3);
  for (int v = 0; v < p.m_numVertices; ++v) {
    // Widened before multiplying, as count times stride can exceed an int.
    const uint8_t* at = static_cast<const uint8_t*>(p.m_vertexBase) + size_t(v) * size_t(p.m_vertexStriding);
    for (int c = 0; c < 3; ++c) {
      float f = loadFloat(at + 4 * c, be);
      if (!std::isfinite(f)) {
        debugPrint("physkit: mesh vertex %d is not finite\n", v);
        return false;
      }
      out.m_vertices[size_t(v) * 3 + size_t(c)] = f;
    }
  }
  out.m_indices.resize(size_t(p.m_numTriangles) * 3);
  out.m_filterInfo.resize(size_t(p.m_numTriangles));
  int badMaterials = 0;
  for (int t = 0; t < p.m_numTriangles; ++t) {
    const uint8_t* at = static_cast<const uint8_t*>(p.m_indexBase) + size_t(t) * size_t(p.m_indexStriding);
    for (int c = 0; c < 3; ++c) {
      uint32_t index =
          p.m_stridingType == hkMeshShape::INDICES_INT32 ? loadU32(at + 4 * c, be) : loadU16(at + 2 * c, be);
      // Bullet would follow such an index past the end of the vertices, so the whole part is
      // refused. A bad material index merely costs the triangle its filter word.
      if (index >= static_cast<uint32_t>(p.m_numVertices)) {
        debugPrint("physkit: mesh triangle %d names vertex %u of %d\n", t, index, p.m_numVertices);
        return false;
      }
      out.m_indices[size_t(t) * 3 + size_t(c)] = static_cast<int>(index);
    }
    out.m_filterInfo[size_t(t)] = materialFilterInfo(t, badMaterials);
  }
  if (badMaterials > 0)
    debugPrint("physkit: %d mesh triangles name no material; they take filter word 0\n", badMaterials);
  return true;
}

}  // namespace
}  // namespace physkit

using physkit::debugPrint;

hkMeshShape::hkMeshShape(hkReal radius) : hkShapeCollection(HK_SHAPE_TRIANGLE_COLLECTION), m_radius(radius) {
  if (!std::isfinite(m_radius) || m_radius < 0.0f) {
    debugPrint("physkit: mesh radius %f replaced by 0.01\n", static_cast<double>(radius));
    m_radius = 0.01f;
  }
  m_impl = new physkit::MeshShapeImpl(this);
}

// The impl is deleted while the mesh is still whole, because its tree points back at it.
hkMeshShape::~hkMeshShape() {
  delete m_impl;
  m_impl = nullptr;
}

bool hkMeshShape::addSubpart(const Subpart& part) {
  auto* impl = static_cast<physkit::MeshShapeImpl*>(m_impl);
  // A count above 1 means that someone besides the creator holds the mesh. Rebuilding would delete
  // the tree they may be using.
  if (getReferenceCount() > 1) {
    debugPrint("physkit: subpart refused: the mesh is in use\n");
    return false;
  }
  physkit::SubpartReader reader{part};
  if (!reader.check() || static_cast<int>(impl->m_parts.size()) >= physkit::kMaxParts) {
    debugPrint("physkit: mesh subpart refused (%d vertices, %d triangles)\n", part.m_numVertices, part.m_numTriangles);
    return false;
  }
  auto mesh = std::make_unique<physkit::MeshPart>();
  if (!reader.read(*mesh)) {
    debugPrint("physkit: mesh subpart refused\n");
    return false;
  }
  // Must come before the push, because numTriangles reads the last part in the list. After parts
  // of 10 and 5 triangles, the new one starts at 15.
  mesh->m_firstKey = impl->numTriangles();
  impl->m_parts.push_back(std::move(mesh));
  // The tree is made anew over the parts for each one added, so adding many parts repeats the work
  // on the earlier ones.
  impl->rebuild(m_radius);
  return true;
}

int hkMeshShape::getNumSubparts() const {
  return static_cast<int>(static_cast<physkit::MeshShapeImpl*>(m_impl)->m_parts.size());
}

// Each triangle counts as one child shape, with keys from 0 up to this number less one.
int hkMeshShape::getNumChildShapes() const { return static_cast<physkit::MeshShapeImpl*>(m_impl)->numTriangles(); }

hkUint32 hkMeshShape::getCollisionFilterInfo(hkShapeKey key) const {
  return static_cast<physkit::MeshShapeImpl*>(m_impl)->filterInfo(key);
}

hkMoppBvTreeShape::hkMoppBvTreeShape(const hkShapeCollection* collection, const hkMoppCode* code)
    : hkShape(HK_SHAPE_BV_TREE), m_collection(collection), m_code(code) {
  if (!m_collection) debugPrint("physkit: tree shape without a collection\n");
  // The references taken here are given back in the destructor, under the same null checks.
  if (m_collection) m_collection->addReference();
  if (m_code) m_code->addReference();
  m_impl = new physkit::ForwardShapeImpl(this, m_collection);
}

hkMoppBvTreeShape::~hkMoppBvTreeShape() {
  // The impl was made from the collection, so it goes before the reference that may be the
  // collection's last.
  delete m_impl;
  m_impl = nullptr;
  if (m_collection) m_collection->removeReference();
  if (m_code) m_code->removeReference();
}

hkConvexWelderShape::hkConvexWelderShape(const hkShape* child) : hkShape(HK_SHAPE_CONVEX_WELDER), m_child(child) {
  if (!m_child) debugPrint("physkit: welder shape without a child\n");
  if (m_child) m_child->addReference();
  m_impl = new physkit::ForwardShapeImpl(this, m_child);
}

hkConvexWelderShape::~hkConvexWelderShape() {
  // As with the tree shape, the impl goes before the child it was built on is released.
  delete m_impl;
  m_impl = nullptr;
  if (m_child) m_child->removeReference();
}
