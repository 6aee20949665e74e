// A compartment's collision data from arbitrary bytes through the physics layer's mesh reader:
// data that relocates becomes a triangle mesh of big-endian vertices, indices and materials (or
// is refused whole), wrapped as the level's static body wraps it; every triangle's filter word,
// the bounding box and rays across the mesh are then read.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compartment/cptimage.h"
#include "fuzz_seeds.h"
#include "platform/physkit/hkbase.h"
#include "platform/physkit/hkmeshshape.h"
#include "system/alloc.h"
#include "writers/compartment.h"

namespace {

volatile uint32_t g_sink;

hkMeshShape::Subpart SubpartOf(const CdbForPhysKit& data) {
  hkMeshShape::Subpart part;
  part.m_vertexBase = data.m_vertices.get();
  part.m_vertexStriding = sizeof(CDBVector);
  part.m_numVertices = data.m_numVertices;
  part.m_indexBase = data.m_triangles.get();
  part.m_stridingType = hkMeshShape::INDICES_INT16;
  part.m_indexStriding = sizeof(CDBTriForPhysKit);
  part.m_numTriangles = data.m_numTriangles;
  if (data.m_numMaterials > 0) {
    part.m_materialIndexBase = data.m_materialIndices.get();
    part.m_materialIndexStridingType = hkMeshShape::MATERIAL_INDICES_INT32;
    part.m_materialBase = data.m_materials.get();
    part.m_numMaterials = data.m_numMaterials;
  }
  part.m_storedBigEndian = true;
  return part;
}

void Query(const hkShape& shape, const hkMeshShape& mesh) {
  uint32_t sum = 0;
  for (int key = 0; key < mesh.getNumChildShapes() && key < 4096; ++key)
    sum += mesh.getCollisionFilterInfo(hkShapeKey(key));
  hkAabb box;
  shape.getAabb(hkTransform::getIdentity(), 0.1f, box);
  const float rays[][6] = {
      {-100, 1, 1, 100, 1, 1}, {1, -100, 1, 1, 100, 1}, {1, 1, -100, 1, 1, 100}, {2, 2, 50, 2, 2, -50}};
  for (const float* r : rays) {
    hkShapeRayCastInput in;
    in.m_from = hkVector4(r[0], r[1], r[2]);
    in.m_to = hkVector4(r[3], r[4], r[5]);
    hkShapeRayCastOutput out;
    if (shape.castRay(in, out)) sum += out.m_shapeKey;
  }
  g_sink = sum;
}

}  // namespace

// Seeds: a square of two triangles with materials and tree code, and a lone triangle without
// materials.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  tools::CdbDesc square;
  square.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
  square.triangles = {{{0, 1, 2}, 7}, {{0, 2, 3}, 9}};
  square.materialIndices = {0, 1};
  square.materials = {{0x11, 0, 0, 0}, {0x22, 0, 0, 0}};
  square.mopp = {1, 2, 3, 4};
  fuzzseeds::Write(folder, "square", tools::WriteCollisionData(square));
  tools::CdbDesc lone;
  lone.vertices = {{0, 0, 0}, {0, 4, 0}, {0, 0, 4}};
  lone.triangles = {{{0, 1, 2}, 1}};
  fuzzseeds::Write(folder, "lone", tools::WriteCollisionData(lone));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (hkBaseSystem::init(), true);
  fuzzseeds::RequireSetUp(ready, "collision_mesh");
  if (size < sizeof(CdbForPhysKit) || size > (1 << 20)) return 0;
  // Collision data holds 32-bit pointers: the block lives in the allocation API's arena.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size, ZNK_ALLOC_STD));
  if (!block) return 0;
  std::memcpy(block, data, size);
  auto* cdb = reinterpret_cast<CdbForPhysKit*>(block);
  if (CDB_Relocate(*cdb, uint32_t(size)) && cdb->m_numVertices > 0 && cdb->m_numTriangles > 0) {
    fuzzseeds::PassedFirstCheck();
    auto* mesh = new hkMeshShape(0.01f);
    if (mesh->addSubpart(SubpartOf(*cdb))) {
      auto* code = new hkMoppCode;
      code->initializeExternally(cdb->m_mopp.get(), int(cdb->m_moppSize));
      auto* tree = new hkMoppBvTreeShape(mesh, code);
      auto* welder = new hkConvexWelderShape(tree);
      Query(*welder, *mesh);
      welder->removeReference();
      tree->removeReference();
      code->removeReference();
    }
    mesh->removeReference();
  }
  ZNK_free(block);
  return 0;
}
