#include "physics/collisionfilter.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkworld.h"

namespace {

// The pair table as ids that collide with each id (rows 1 to 31).
const std::vector<std::set<unsigned>> kPairs = {
    {},
    {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 19, 20, 21, 22, 23, 31},
    {1, 2, 3, 4, 5, 10, 12, 15, 16, 20, 23, 24, 26, 28, 29, 30, 31},
    {1, 2, 7, 9, 11, 12, 15, 23, 26, 28, 29, 30, 31},
    {1, 2, 6, 9, 12, 14, 15, 18, 21, 22, 24, 27, 29, 30},
    {1, 2, 6, 8, 15, 17, 22, 25, 27, 29, 30, 31},
    {1, 4, 5, 12, 15, 23, 26, 28, 29, 30, 31},
    {1, 3, 8, 12, 14, 15, 22, 25, 27, 29, 30},
    {5, 7},
    {1, 3, 4, 12, 14, 15, 18, 20, 22, 24, 27, 29, 30},
    {1, 2, 15, 17, 20, 22, 25, 27, 29, 30, 31},
    {1, 3, 12, 14, 15, 20, 22, 25, 27, 29, 30},
    {1, 2, 3, 4, 6, 7, 9, 11, 12, 15, 22, 23, 26, 30, 31},
    {1, 22, 23, 26, 30},
    {4, 7, 9, 11, 20, 31},
    {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 15, 20, 22, 23, 26, 30, 31},
    {2, 31},
    {5, 10, 20, 31},
    {4, 9, 20},
    {1},
    {1, 2, 9, 10, 11, 14, 15, 17, 18, 21, 24, 25, 27, 29, 30, 31},
    {1, 4, 20},
    {1, 4, 5, 7, 9, 10, 11, 12, 13, 15, 22, 23, 26, 30},
    {1, 2, 3, 6, 12, 13, 15, 22, 23, 26, 30, 31},
    {2, 4, 9, 20, 31},
    {5, 7, 10, 11, 20},
    {2, 3, 6, 12, 13, 15, 22, 23, 26, 30, 31},
    {4, 5, 7, 9, 10, 11, 20},
    {2, 3, 6, 31},
    {2, 3, 4, 5, 6, 7, 9, 10, 11, 20, 31},
    {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 20, 22, 23, 26, 30, 31},
    {1, 2, 3, 5, 6, 10, 12, 14, 15, 16, 17, 20, 23, 24, 26, 28, 29, 30, 31},
};

EClsnId Id(uint32_t v) { return static_cast<EClsnId>(v); }

TEST(CollisionFilterTest, PairTableIsSymmetricAndMatchesEveryRow) {
  PrivateCollisionGroupFilter filter;
  for (unsigned a = 1; a <= 31; ++a) {
    for (unsigned b = 1; b <= 31; ++b) {
      bool expected = kPairs[b].count(a) != 0;
      EXPECT_EQ(filter.isCollisionEnabled(Id(a), Id(b)), expected) << a << " " << b;
      EXPECT_EQ(kPairs[a].count(b) != 0, expected) << "table not symmetric at " << a << " " << b;
    }
  }
}

TEST(CollisionFilterTest, PairRuleSpecialWords) {
  PrivateCollisionGroupFilter filter;
  struct Case {
    uint32_t a, b;
    bool enabled;
  };
  const Case cases[] = {
      {0, 8, true},  // id 0 collides with everything
      {8, 0, true},
      {0, 0, true},
      {0, 255, false},  // 255 collides with nothing
      {255, 1, false},
      {0x00050001, 0x00050002, false},  // same non-zero group
      {0x00050002, 0x00050002, false},
      {0x00050001, 0x00060002, true},  // different groups: the table decides
      {0x00050000, 0x00050000, false},
      {0x80000045, 19, true},  // surface mode: flags within 0x45
      {19, 0x80000045, true},
      {0x80000046, 19, false},
      {0x80000001, 0x80000001, false},  // both in surface mode
      {0x80000001, 0, true},            // id 0 offers every flag
      {32, 1, false},                   // ids outside the table collide with nothing
      {1, 32, false},
      {1, 0x1234, false},
      {0x80000001, 40, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter.isCollisionEnabled(Id(c.a), Id(c.b)), c.enabled) << std::hex << c.a << " " << c.b;
  }
}

TEST(CollisionFilterTest, RayRule) {
  PrivateCollisionGroupFilter filter;
  const std::set<unsigned> row4 = {1, 14, 15, 17, 18, 29, 30};
  for (unsigned id = 1; id <= 31; ++id) {
    EXPECT_EQ(filter.isRaycastCollisionEnabled(4, Id(id)), row4.count(id) != 0) << id;
    for (unsigned row : {1u, 2u, 3u, 5u, 6u}) EXPECT_EQ(filter.isRaycastCollisionEnabled(row, Id(id)), id == 1);
  }
  EXPECT_TRUE(filter.isRaycastCollisionEnabled(3, Id(0)));
  EXPECT_FALSE(filter.isRaycastCollisionEnabled(3, Id(255)));
  EXPECT_FALSE(filter.isRaycastCollisionEnabled(3, Id(0x00070000 | 255)));
  EXPECT_TRUE(filter.isRaycastCollisionEnabled(2, Id(0x80000077)));  // row 2 offers 0x77
  EXPECT_FALSE(filter.isRaycastCollisionEnabled(1, Id(0x80000077)));
  // Rows outside 1..6 and ids outside the table hit nothing.
  EXPECT_FALSE(filter.isRaycastCollisionEnabled(0, Id(1)));
  EXPECT_FALSE(filter.isRaycastCollisionEnabled(7, Id(1)));
  EXPECT_FALSE(filter.isRaycastCollisionEnabled(0x3fff, Id(1)));
  EXPECT_FALSE(filter.isRaycastCollisionEnabled(4, Id(32)));
}

// Rays of a world with the filter installed: a ray word with bit 14 uses the ray table, any
// other ray word the pair rule; mesh triangles are judged by their material's word.
TEST(CollisionFilterTest, WorldRaysAreFilteredByObjectAndTriangleWords) {
  hkBaseSystem::init();
  hkWorld* world = new hkWorld(hkWorldCinfo());
  PrivateCollisionGroupFilter* filter = CollisionGroupFilter::CreateCollisionFilter();
  world->setCollisionFilter(filter, false);
  filter->removeReference();

  // Two triangles side by side on z = 0: x < 0 of material 0 (id 14), x > 0 of material 1 (id 2).
  const float vertices[] = {-2, -1, 0, 0, -1, 0, 0, 1, 0, 2, -1, 0, 2, 1, 0};
  const int32_t triangles[] = {0, 1, 2, 1, 3, 4};
  const int32_t materialIndex[] = {0, 1};
  const uint32_t materials[] = {14, 0, 0, 0, 2, 0, 0, 0};
  hkMeshShape* mesh = new hkMeshShape(0.01f);
  hkMeshShape::Subpart part;
  part.m_vertexBase = vertices;
  part.m_numVertices = 5;
  part.m_indexBase = triangles;
  part.m_stridingType = hkMeshShape::INDICES_INT32;
  part.m_indexStriding = 12;
  part.m_numTriangles = 2;
  part.m_materialIndexBase = materialIndex;
  part.m_materialBase = materials;
  part.m_materialStriding = 16;
  part.m_numMaterials = 2;
  ASSERT_TRUE(mesh->addSubpart(part));
  hkMoppBvTreeShape* tree = new hkMoppBvTreeShape(mesh, nullptr);
  hkRigidBodyCinfo info;
  info.m_shape = tree;
  info.m_motionType = HK_MOTION_FIXED;
  hkRigidBody* body = new hkRigidBody(info);
  world->addEntity(body);

  auto hits = [&](float x, uint32_t rayWord) {
    hkWorldRayCastInput input;
    input.m_from = hkVector4(x, 0, 5);
    input.m_to = hkVector4(x, 0, -5);
    input.m_enableShapeCollectionFilter = 1;
    input.m_filterInfo = rayWord;
    hkClosestRayHitCollector collector;
    world->castRay(input, collector);
    return collector.hasHit();
  };
  EXPECT_TRUE(hits(-0.5f, 0x4004));  // ray row 4 hits id 14
  EXPECT_FALSE(hits(1.5f, 0x4004));  // ...but not id 2
  EXPECT_FALSE(hits(-0.5f, 2));      // id 2 does not collide with 14
  EXPECT_TRUE(hits(1.5f, 2));        // id 2 collides with 2
  EXPECT_FALSE(hits(1.5f, 255));
  body->getCollidableRw()->setCollisionFilterInfo(255);  // the body's own word: nothing
  world->updateCollisionFilterOnEntity(body);
  EXPECT_FALSE(hits(1.5f, 0));

  body->removeReference();
  tree->removeReference();
  mesh->removeReference();
  world->removeReference();
  hkBaseSystem::quit();
}

}  // namespace
