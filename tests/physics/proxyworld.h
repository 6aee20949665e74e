#pragma once
// The level world the character proxy tests walk in: a mesh floor at z 0 carrying triangle
// records, a 60 degree slope without them (so not climbable), and crates; plus the surface
// types the records name.

#include <cstdint>
#include <memory>
#include <vector>

#include "../platform/physkit/physkit_testworld.h"
#include "physics/surfacetype.h"
#include "testworld.h"

namespace proxy_test {

// Surface types: 0 climbable with sound 7, 1 not climbable with sound 5.
constexpr unsigned kClimbable = 0;
constexpr unsigned kSteep = 1;
constexpr int kClimbableSound = 7;
constexpr int kSteepSound = 5;

inline CDBMaterial Material(uint16_t flags, uint16_t sound) {
  CDBMaterial m{};
  m.m_uFlags = flags;
  m.m_uSoundIndex = sound;
  return m;
}

// One surface index for every triangle of the grid, laid out as the compartments store them.
inline std::vector<uint8_t> TriangleTable(const physkit_test::GridMesh& grid, uint16_t surface) {
  std::vector<uint8_t> table(grid.m_triangles.size() * kWorldTriangleRecordSize, 0);
  for (size_t k = 0; k < grid.m_triangles.size(); ++k) {
    table[k * kWorldTriangleRecordSize + kWorldTriangleMaterialOffset] = uint8_t(surface >> 8);
    table[k * kWorldTriangleRecordSize + kWorldTriangleMaterialOffset + 1] = uint8_t(surface);
  }
  return table;
}

class ProxyWorld {
 public:
  // The slope rises along +x from x = 4 to x = 6 in the lane |y| < 2.
  static constexpr float kSlopeStart = 4.0f;

  ProxyWorld() {
    CSurfaceType::InitClass(m_materials, 2);
    m_floor = AddMesh(kClimbable, 0.0f);
  }
  ~ProxyWorld() { CSurfaceType::InitClass(nullptr, 0); }

  hkWorld* World() const { return m_world.World(); }
  PhysicsTestWorld& Fixture() { return m_world; }
  hkRigidBody* Floor() const { return m_floor; }

  // A 40 m square mesh at height z whose triangles are all of the surface.
  hkRigidBody* AddMesh(uint16_t surface, float z) {
    m_meshes.push_back(std::make_unique<Mesh>(surface, z));
    hkShape* shape = physkit_test::makeWorldShape(m_meshes.back()->m_grid);
    hkRigidBody* body = m_world.AddFixedBody(shape, hkVector4(0, 0, 0), CLSN_ID_ALL);
    body->addProperty(Physics::kWorldTriangleProperty, hkPropertyValue(m_meshes.back()->m_table.data()));
    shape->removeReference();
    return body;
  }

  hkRigidBody* AddSlope() {
    const physkit_test::TestWedge wedge{kSlopeStart, kSlopeStart + 2, -2, 2, 2 * 1.73205f};
    std::vector<hkVector4> v = wedge.vertices();
    hkStridedVertices strided;
    strided.m_vertices = &v[0](0);
    strided.m_numVertices = int(v.size());
    strided.m_striding = sizeof(hkVector4);
    hkArray<hkVector4> planes;
    hkGeometryUtil::computePlanesFromVertices(strided, planes);
    auto* shape = new hkConvexVerticesShape(strided, planes, 0.0f);
    hkRigidBody* slope = m_world.AddFixedBody(shape, hkVector4(), CLSN_ID_ALL);
    shape->removeReference();
    return slope;
  }

  // A 1 m crate of 10 kg resting on the floor; the world holds the only reference.
  hkRigidBody* AddCrate(const hkVector4& centre, bool pushable) {
    auto* box = new hkBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkRigidBodyCinfo info;
    info.m_shape = box;
    info.m_position = centre;
    info.m_motionType = HK_MOTION_DYNAMIC;
    hkInertiaTensorComputer::setShapeVolumeMassProperties(box, 10.0f, info);
    auto* crate = new hkRigidBody(info);
    if (pushable) crate->addProperty(Physics::kPushableProperty, hkPropertyValue(1u));
    World()->addEntity(crate);
    crate->removeReference();
    box->removeReference();
    return crate;
  }

 private:
  CDBMaterial m_materials[2] = {Material(CSurfaceType::FLAG_CLIMBABLE, kClimbableSound), Material(0, kSteepSound)};
  struct Mesh {
    Mesh(uint16_t surface, float z) : m_grid(4, 20.0f, z), m_table(TriangleTable(m_grid, surface)) {}
    physkit_test::GridMesh m_grid;
    std::vector<uint8_t> m_table;
  };
  std::vector<std::unique_ptr<Mesh>> m_meshes;
  PhysicsTestWorld m_world;
  hkRigidBody* m_floor = nullptr;
};

}  // namespace proxy_test
