// Ray casts into the world: fractions, normals, shape keys and owners; closest and all hits.
#include "physkit_fixture.h"

namespace physkit_test {
namespace {

using RayCast = PhysWorld;

struct FloorHit {
  float m_x, m_y;
  float m_fromZ, m_toZ;
  hkShapeKey m_key;
  float m_fraction;
  float m_normalZ;
};

// Floor of 4 x 4 unit cells over [-2, 2] at z = 1.
TEST_F(RayCast, MeshHitGivesFractionNormalKeyAndOwner) {
  GridMesh grid(4, 2.0f, 1.0f);
  hkShape* shape = makeWorldShape(grid);
  int node = 0;
  addFixedBody(m_world, shape, &node, grid.m_triangles.data());
  shape->removeReference();

  const FloorHit cases[] = {
      {-1.5f, -1.8f, 11.0f, -9.0f, 0, 0.5f, 1.0f},   // cell (0, 0), below the diagonal
      {-1.8f, -1.5f, 11.0f, -9.0f, 1, 0.5f, 1.0f},   // cell (0, 0), above it
      {1.5f, 0.2f, 5.0f, -3.0f, 22, 0.5f, 1.0f},     // cell (3, 2)
      {0.7f, -0.5f, -9.0f, 11.0f, 12, 0.5f, -1.0f},  // from below: the normal faces the ray
      {-0.4f, 1.3f, 3.0f, 0.0f, 26, 2.0f / 3.0f, 1.0f},
  };
  for (const FloorHit& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m_x << ", " << c.m_y);
    hkWorldRayCastOutput hit = castClosest(hkVector4(c.m_x, c.m_y, c.m_fromZ), hkVector4(c.m_x, c.m_y, c.m_toZ));
    ASSERT_TRUE(hit.hasHit());
    EXPECT_NEAR(hit.m_hitFraction, c.m_fraction, 1e-4);
    EXPECT_NEAR(hit.m_normal(2), c.m_normalZ, 1e-4);
    EXPECT_NEAR(hit.m_normal(0), 0.0f, 1e-4);
    EXPECT_EQ(hit.m_shapeKey, c.m_key);
    EXPECT_EQ(propertyOf(hit, kOwnerProperty), &node);
    // The triangle property indexes the world's triangle records by shape key.
    auto* records = static_cast<const TriangleRecord*>(propertyOf(hit, kTriangleProperty));
    EXPECT_EQ(records[hit.m_shapeKey].m_surface, c.m_key);
  }
}

TEST_F(RayCast, MissesLeaveNoHit) {
  GridMesh grid(2, 2.0f, 1.0f);
  hkShape* shape = makeWorldShape(grid);
  int node = 0;
  addFixedBody(m_world, shape, &node, nullptr);
  shape->removeReference();

  EXPECT_FALSE(castClosest(hkVector4(3, 0, 5), hkVector4(3, 0, -5)).hasHit());    // beside the floor
  EXPECT_FALSE(castClosest(hkVector4(0, 0, 5), hkVector4(0, 0, 2)).hasHit());     // stops short
  EXPECT_FALSE(castClosest(hkVector4(0, 0, 5), hkVector4(0, 0, 5)).hasHit());     // zero length
  EXPECT_FALSE(castClosest(hkVector4(0, 0, NAN), hkVector4(0, 0, -5)).hasHit());  // not finite
}

// Disc data keeps its big-endian order; the mesh reads it as such.
TEST_F(RayCast, BigEndianSubpartReadsLikeHostOrder) {
  GridMesh grid(2, 2.0f, 1.0f, {0x11u, 0x22u}, [](int key) { return uint32_t(key == 6 ? 1 : 0); });
  auto swap32 = [](auto& v) {
    for (auto& w : v) {
      uint32_t x;
      std::memcpy(&x, &w, 4);
      x = __builtin_bswap32(x);
      std::memcpy(&w, &x, 4);
    }
  };
  std::vector<float> vertices = grid.m_vertices;
  std::vector<TriangleRecord> triangles = grid.m_triangles;
  std::vector<uint32_t> materialIndices = grid.m_materialIndices;
  std::vector<uint32_t> materials = grid.m_materials;
  swap32(vertices);
  swap32(materialIndices);
  swap32(materials);
  for (TriangleRecord& t : triangles) {
    for (uint16_t& v : t.m_v) v = __builtin_bswap16(v);
  }
  hkMeshShape::Subpart part = grid.subpart();
  part.m_vertexBase = vertices.data();
  part.m_indexBase = triangles.data();
  part.m_materialIndexBase = materialIndices.data();
  part.m_materialBase = materials.data();
  part.m_storedBigEndian = true;

  auto* mesh = new hkMeshShape(0.01f);
  ASSERT_TRUE(mesh->addSubpart(part));
  EXPECT_EQ(mesh->getNumChildShapes(), 8);
  EXPECT_EQ(mesh->getCollisionFilterInfo(6), 0x22u);
  EXPECT_EQ(mesh->getCollisionFilterInfo(5), 0x11u);
  int node = 0;
  addFixedBody(m_world, mesh, &node, nullptr);
  mesh->removeReference();

  hkWorldRayCastOutput hit = castClosest(hkVector4(1.5f, 0.2f, 5), hkVector4(1.5f, 0.2f, -3));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_shapeKey, 6u);
  EXPECT_NEAR(hit.m_hitFraction, 0.5f, 1e-4);
}

// Three floors at z = 0, 1, 2 added out of order; a ray from z = 5 down to z = -5.
TEST_F(RayCast, ClosestAndAllHitsSortedByFraction) {
  int nodes[3];
  for (int level : {1, 2, 0}) {
    GridMesh grid(1, 3.0f, float(level));
    hkShape* shape = makeWorldShape(grid);
    addFixedBody(m_world, shape, &nodes[level], nullptr);
    shape->removeReference();
  }
  hkWorldRayCastInput input;
  input.m_from.set(0.2f, 0.3f, 5.0f);
  input.m_to.set(0.2f, 0.3f, -5.0f);

  hkClosestRayHitCollector closest;
  closest.reset();
  m_world->castRay(input, closest);
  ASSERT_TRUE(closest.hasHit());
  EXPECT_NEAR(closest.getHit().m_hitFraction, 0.3f, 1e-4);
  EXPECT_EQ(propertyOf(closest.getHit(), kOwnerProperty), &nodes[2]);

  hkAllRayHitCollector all;
  m_world->castRay(input, all);
  ASSERT_EQ(all.getHits().getSize(), 3);
  all.sortHits();
  const float fractions[3] = {0.3f, 0.4f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(all.getHits()[i].m_hitFraction, fractions[i], 1e-4);
    EXPECT_EQ(propertyOf(all.getHits()[i], kOwnerProperty), &nodes[2 - i]);
  }

  // A collector reused without reset keeps its early-out: nothing beyond its hit is reported.
  hkClosestRayHitCollector again = closest;
  m_world->castRay(input, again);
  EXPECT_NEAR(again.getHit().m_hitFraction, 0.3f, 1e-4);
}

// A collector of its own, as game code derives them: drops hits on one owner.
class ExcludingCollector : public hkClosestRayHitCollector {
 public:
  explicit ExcludingCollector(const void* excluded) : m_excluded(excluded) {}
  void addRayHit(const hkCdBody& body, const hkShapeRayCastCollectorOutput& hit) override {
    const hkWorldObject* owner = body.getRootCollidable()->getOwner();
    if (owner->hasProperty(kOwnerProperty) && owner->getProperty(kOwnerProperty).getPtr() == m_excluded) return;
    hkClosestRayHitCollector::addRayHit(body, hit);
  }

 private:
  const void* m_excluded;
};

TEST_F(RayCast, DerivedCollectorSeesLeafAndRoot) {
  int near = 0, far = 0;
  hkRigidBody* nearBody = addBox(m_world, hkVector4(0, 0, 2), 0.5f, 0, HK_MOTION_FIXED);
  nearBody->addProperty(kOwnerProperty, hkPropertyValue(&near));
  hkRigidBody* farBody = addBox(m_world, hkVector4(0, 0, -2), 0.5f, 0, HK_MOTION_FIXED);
  farBody->addProperty(kOwnerProperty, hkPropertyValue(&far));

  hkWorldRayCastInput input;
  input.m_from.set(0, 0, 5);
  input.m_to.set(0, 0, -5);
  ExcludingCollector collector(&near);
  collector.reset();
  m_world->castRay(input, collector);
  ASSERT_TRUE(collector.hasHit());
  EXPECT_EQ(propertyOf(collector.getHit(), kOwnerProperty), &far);
  EXPECT_NEAR(collector.getHit().m_hitFraction, 0.65f, 1e-3);  // the top face of the far box at z = -1.5
  EXPECT_NEAR(collector.getHit().m_normal(2), 1.0f, 1e-3);
  EXPECT_EQ(collector.getHit().m_shapeKey, HK_INVALID_SHAPE_KEY);
}

}  // namespace
}  // namespace physkit_test
