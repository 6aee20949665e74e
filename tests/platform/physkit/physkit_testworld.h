// The physics kit's test world, shared by the tests and the benchmark (no test framework
// here): a meshed floor with a step, a ramp, a steep slope, a wall, a low slab and a loose box,
// each in its own lane along +x so a walk meets one of them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/physkit/hkconvexverticesshape.h"
#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkworld.h"

namespace physkit_test {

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
  mesh->addSubpart(grid.subpart());
  auto* code = new hkMoppCode;
  auto* tree = new hkMoppBvTreeShape(mesh, code);
  auto* welded = new hkConvexWelderShape(tree);
  mesh->removeReference();
  code->removeReference();
  tree->removeReference();
  return welded;
}

// A box by its corners; fixed unless said otherwise.
struct TestBox {
  hkVector4 m_min;
  hkVector4 m_max;
  bool m_dynamic = false;
};

// A wedge over x in [x0, x1] and y in [y0, y1] rising from the floor at x0 to `height` at x1.
struct TestWedge {
  float m_x0, m_x1, m_y0, m_y1, m_height;
  std::vector<hkVector4> vertices() const {
    return {hkVector4(m_x0, m_y0, 0), hkVector4(m_x1, m_y0, 0), hkVector4(m_x1, m_y0, m_height),
            hkVector4(m_x0, m_y1, 0), hkVector4(m_x1, m_y1, 0), hkVector4(m_x1, m_y1, m_height)};
  }
};

// Where things are. The floor spans +-kFloorHalf at z = 0; each lane is a y value at which a
// walk along +x from x = 0 meets its object at x = 4.
struct TestLayout {
  static constexpr float kFloorHalf = 20.0f;
  static constexpr float kStepLane = -12.0f;  // 0.3 m step, x 4..8 (its far edge drops back)
  static constexpr float kRampLane = -6.0f;   // 30 degree ramp, x 4..8
  static constexpr float kSlopeLane = 0.0f;   // 60 degree slope, x 4..6
  static constexpr float kWallLane = 6.0f;    // wall face at x = 6, 3 m high
  static constexpr float kSlabLane = 12.0f;   // slab underside 1.4 m up, x 4..8
  static constexpr float kBoxLane = 17.0f;    // loose 1 m box centred at x = 4
  static constexpr float kStepHeight = 0.3f;
  static constexpr float kSlabUnderside = 1.4f;
  static constexpr float kWallFace = 6.0f;

  static std::vector<TestBox> boxes() {
    return {
        {hkVector4(4, kStepLane - 2, 0), hkVector4(8, kStepLane + 2, kStepHeight)},
        {hkVector4(kWallFace, kWallLane - 2, 0), hkVector4(kWallFace + 1, kWallLane + 2, 3)},
        {hkVector4(4, kSlabLane - 2, kSlabUnderside), hkVector4(8, kSlabLane + 2, kSlabUnderside + 0.2f)},
        {hkVector4(3.5f, kBoxLane - 0.5f, 0), hkVector4(4.5f, kBoxLane + 0.5f, 1), true},
    };
  }
  static std::vector<TestWedge> wedges() {
    // tan 30 = 0.57735, tan 60 = 1.73205
    return {{4, 8, kRampLane - 2, kRampLane + 2, 4 * 0.57735f}, {4, 6, kSlopeLane - 2, kSlopeLane + 2, 2 * 1.73205f}};
  }
};

// The objects of a test world in a kit world; each fixed one carries its own owner property
// (key 1) pointing at its member here, so a contact or hit names what it met.
struct TestWorld {
  static constexpr hkUint32 kOwner = 1;

  hkRigidBody* m_floor = nullptr;
  hkRigidBody* m_step = nullptr;
  hkRigidBody* m_wall = nullptr;
  hkRigidBody* m_slab = nullptr;
  hkRigidBody* m_box = nullptr;
  hkRigidBody* m_ramp = nullptr;
  hkRigidBody* m_slope = nullptr;

  // floorCells: the floor is floorCells x floorCells cells of two triangles each. The world
  // holds the only references to the bodies.
  void build(hkWorld* world, int floorCells = 8) {
    GridMesh grid(floorCells, TestLayout::kFloorHalf, 0.0f);
    hkShape* floor = makeWorldShape(grid);
    m_floor = add(world, floor, hkVector4(), HK_MOTION_FIXED, &m_floor);
    floor->removeReference();
    hkRigidBody** boxes[] = {&m_step, &m_wall, &m_slab, &m_box};
    std::vector<TestBox> layout = TestLayout::boxes();
    for (size_t i = 0; i < layout.size(); ++i) {
      hkVector4 half, centre;
      half.setSub4(layout[i].m_max, layout[i].m_min);
      half.mul4(0.5f);
      centre.setInterpolate4(layout[i].m_min, layout[i].m_max, 0.5f);
      auto* shape = new hkBoxShape(half, 0.0f);
      *boxes[i] = add(world, shape, centre, layout[i].m_dynamic ? HK_MOTION_DYNAMIC : HK_MOTION_FIXED, boxes[i]);
      shape->removeReference();
    }
    hkRigidBody** wedges[] = {&m_ramp, &m_slope};
    std::vector<TestWedge> wedgeLayout = TestLayout::wedges();
    for (size_t i = 0; i < wedgeLayout.size(); ++i) {
      std::vector<hkVector4> v = wedgeLayout[i].vertices();
      hkStridedVertices strided;
      strided.m_vertices = &v[0](0);
      strided.m_numVertices = static_cast<int>(v.size());
      strided.m_striding = sizeof(hkVector4);
      hkArray<hkVector4> planes;
      hkGeometryUtil::computePlanesFromVertices(strided, planes);
      auto* shape = new hkConvexVerticesShape(strided, planes, 0.0f);
      *wedges[i] = add(world, shape, hkVector4(), HK_MOTION_FIXED, wedges[i]);
      shape->removeReference();
    }
  }

  // The member a collidable's owner property points at; null for anything else.
  hkRigidBody** memberOf(const hkCollidable* collidable) const {
    const hkWorldObject* owner = collidable ? collidable->getOwner() : nullptr;
    if (!owner || !owner->hasProperty(kOwner)) return nullptr;
    return static_cast<hkRigidBody**>(owner->getProperty(kOwner).getPtr());
  }

 private:
  static hkRigidBody* add(hkWorld* world, const hkShape* shape, const hkVector4& at, hkMotionType type, void* owner) {
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = at;
    info.m_motionType = type;
    if (type == HK_MOTION_DYNAMIC) hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 10.0f, info);
    auto* body = new hkRigidBody(info);
    body->addProperty(kOwner, hkPropertyValue(owner));
    world->addEntity(body);
    body->removeReference();
    return body;
  }
};

}  // namespace physkit_test
