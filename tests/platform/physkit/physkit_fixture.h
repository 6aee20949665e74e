// Small worlds and meshes for the physics kit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkworld.h"

namespace physkit_test {

constexpr hkUint32 kOwnerProperty = 1;
constexpr hkUint32 kTriangleProperty = 3;

// Triangle records as the world's collision data lays them out: three vertex indices and the
// surface index, 16 bits each.
struct TriangleRecord {
  uint16_t m_v[3];
  uint16_t m_surface;
};

// A square floor of n x n cells at height z spanning [-half, half] on x and y; cell (i, j) has
// triangles 2k (lower right) and 2k + 1 (upper left), k = j * n + i. Each triangle's material is
// picked by materialOf(key); materials hold one filter word each.
struct GridMesh {
  std::vector<float> m_vertices;
  std::vector<TriangleRecord> m_triangles;
  std::vector<uint32_t> m_materialIndices;
  std::vector<uint32_t> m_materials;  // 4 words each: the filter word first

  GridMesh(int n, float half, float z, const std::vector<uint32_t>& filterWords = {0},
           uint32_t (*materialOf)(int key) = nullptr) {
    for (int j = 0; j <= n; ++j) {
      for (int i = 0; i <= n; ++i) {
        m_vertices.push_back(-half + 2 * half * float(i) / float(n));
        m_vertices.push_back(-half + 2 * half * float(j) / float(n));
        m_vertices.push_back(z);
      }
    }
    auto at = [n](int i, int j) { return uint16_t(j * (n + 1) + i); };
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < n; ++i) {
        m_triangles.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, uint16_t(2 * (j * n + i))});
        m_triangles.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}, uint16_t(2 * (j * n + i) + 1)});
      }
    }
    for (size_t k = 0; k < m_triangles.size(); ++k) m_materialIndices.push_back(materialOf ? materialOf(int(k)) : 0);
    for (uint32_t w : filterWords) m_materials.insert(m_materials.end(), {w, 0, 0, 0});
  }

  hkMeshShape::Subpart subpart() const {
    hkMeshShape::Subpart p;
    p.m_vertexBase = m_vertices.data();
    p.m_vertexStriding = 12;
    p.m_numVertices = int(m_vertices.size() / 3);
    p.m_indexBase = m_triangles.data();
    p.m_stridingType = hkMeshShape::INDICES_INT16;
    p.m_indexStriding = 8;
    p.m_numTriangles = int(m_triangles.size());
    p.m_materialIndexBase = m_materialIndices.data();
    p.m_materialIndexStriding = 4;
    p.m_materialBase = m_materials.data();
    p.m_materialStriding = 16;
    p.m_numMaterials = int(m_materials.size() / 4);
    return p;
  }
};

// Mesh -> tree -> welder, as the static world bodies are built. The caller owns the reference.
inline hkShape* makeWorldShape(const GridMesh& grid) {
  auto* mesh = new hkMeshShape(0.01f);
  EXPECT_TRUE(mesh->addSubpart(grid.subpart()));
  auto* code = new hkMoppCode;
  auto* tree = new hkMoppBvTreeShape(mesh, code);
  auto* welded = new hkConvexWelderShape(tree);
  mesh->removeReference();
  code->removeReference();
  tree->removeReference();
  return welded;
}

// A fixed body over the shape, added to the world, with the owner and triangle properties.
inline hkRigidBody* addFixedBody(hkWorld* world, const hkShape* shape, const void* owner, const void* triangles,
                                 hkUint32 filterInfo = 0) {
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_motionType = HK_MOTION_FIXED;
  info.m_collisionFilterInfo = filterInfo;
  auto* body = new hkRigidBody(info);
  body->addProperty(kOwnerProperty, hkPropertyValue(owner));
  if (triangles) body->addProperty(kTriangleProperty, hkPropertyValue(triangles));
  world->addEntity(body);
  body->removeReference();
  return body;
}

inline hkRigidBody* addBox(hkWorld* world, const hkVector4& position, hkReal half = 0.5f, hkUint32 filterInfo = 0,
                           hkMotionType type = HK_MOTION_DYNAMIC) {
  auto* box = new hkBoxShape(hkVector4(half, half, half), 0.05f);
  hkRigidBodyCinfo info;
  info.m_shape = box;
  info.m_position = position;
  info.m_motionType = type;
  info.m_collisionFilterInfo = filterInfo;
  hkInertiaTensorComputer::setShapeVolumeMassProperties(box, 10.0f, info);
  auto* body = new hkRigidBody(info);
  box->removeReference();
  world->addEntity(body);
  body->removeReference();
  return body;
}

// A world as the level set-up makes it; released at the end of the test.
class PhysWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    hkBaseSystem::init();
    hkWorldCinfo info;
    info.m_collisionTolerance = 0.2f;
    m_world = new hkWorld(info);
  }
  void TearDown() override {
    m_world->removeReference();
    hkBaseSystem::quit();
  }

  void step(int frames, hkReal seconds = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) m_world->stepDeltaTime(seconds);
  }

  hkWorldRayCastOutput castClosest(const hkVector4& from, const hkVector4& to, hkUint32 filterInfo = 0,
                                   bool filterLeaves = false) {
    hkWorldRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    input.m_filterInfo = filterInfo;
    input.m_enableShapeCollectionFilter = filterLeaves ? 1 : 0;
    hkClosestRayHitCollector collector;
    collector.reset();
    m_world->castRay(input, collector);
    return collector.getHit();
  }

  hkWorld* m_world = nullptr;
};

inline void* propertyOf(const hkWorldRayCastOutput& hit, hkUint32 key) {
  return hit.m_rootCollidable->getOwner()->getProperty(key).getPtr();
}

}  // namespace physkit_test
