/*
 * Checks the ray, vision-line and snap queries against a small known scene, then the creation of
 * the level's physics world and the memory hooks of the kit. The queries take no world argument:
 * they work on the global Physics::g_phkWorld, which is set while a PhysicsTestWorld lives and
 * null otherwise. The fixture therefore owns such a world, while the tests about worlds control
 * its lifetime themselves. Expected fractions are the distance to the surface divided by the
 * length of the ray.
 */
#include "physics/physkitbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../platform/physkit/physkit_fixture.h"
#include "corelib/mem.h"
#include "physics/collisionfilter.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkworld.h"
#include "testworld.h"

namespace {

using physkit_test::GridMesh;
using physkit_test::makeWorldShape;

// Stand-ins for the scene nodes that own kit objects; only their addresses are compared.
SceneNode* Node(int& tag) { return reinterpret_cast<SceneNode*>(&tag); }

// The triangle table of a grid: 8-byte records, the surface index big-endian at byte 6.
std::vector<uint8_t> TriangleTable(const GridMesh& grid, uint16_t surface) {
  // The table starts zeroed, so just the two surface bytes of each record are filled in. The
  // literal 8 used as the stride below has to agree with kWorldTriangleRecordSize.
  std::vector<uint8_t> table(grid.m_triangles.size() * kWorldTriangleRecordSize, 0);
  for (size_t k = 0; k < grid.m_triangles.size(); ++k) {
    // Surface 0x0102 is stored as 1 then 2; reading it in the wrong byte order would give 0x0201,
    // which is why the floor uses a number with two different bytes.
    table[k * 8 + 6] = uint8_t(surface >> 8);
    table[k * 8 + 7] = uint8_t(surface);
  }
  return table;
}

// A floor at z 0 and a ceiling at z 4 (meshes owned by two compartments, with triangle tables),
// and two owned boxes and one ownerless box standing on the x axis at height 1.
class QueryWorld : public ::testing::Test {
 protected:
  QueryWorld()
      : m_floorMesh(4, 20.0f, 0.0f),
        m_ceilingMesh(4, 20.0f, 4.0f),
        m_floorTable(TriangleTable(m_floorMesh, 0x0102)),
        m_ceilingTable(TriangleTable(m_ceilingMesh, 3)) {
    AddMesh(m_floorMesh, m_floor, m_floorTable);
    AddMesh(m_ceilingMesh, m_ceiling, m_ceilingTable);
    const hkVector4 half(0.5f, 0.5f, 0.5f);
    // With half extents of 0.5 the box at x 2 begins at 1.5 and the one at x 4 at 3.5. A ray from
    // the origin to x 10 meets them at 0.15 and 0.35.
    m_world.AddFixedBox(half, hkVector4(2, 0, 1), CLSN_ID_ALL, Node(m_boxA));
    m_world.AddFixedBox(half, hkVector4(4, 0, 1), CLSN_ID_ALL, Node(m_boxB));
    // Without a node there is nothing an exclusion could match, so this box blocks whatever is
    // excluded.
    m_world.AddFixedBox(half, hkVector4(-4, 0, 1), CLSN_ID_ALL);
  }

  void AddMesh(const GridMesh& grid, int& owner, const std::vector<uint8_t>& table) {
    hkShape* shape = makeWorldShape(grid);
    hkRigidBody* body = m_world.AddFixedBody(shape, hkVector4(0, 0, 0), CLSN_ID_ALL, Node(owner));
    // The property carries a bare pointer into the vector, so the table must neither be resized
    // nor destroyed while the body can be hit.
    body->addProperty(Physics::kWorldTriangleProperty, hkPropertyValue(table.data()));
    // The body holds its own reference to the shape; this gives up the one from creation, so the
    // shape goes away with the body.
    shape->removeReference();
  }

  // Declaration order matters. The tables are built from the meshes and so come after them, and
  // the world comes last so that it is destroyed first, before the tables its bodies point into.
  GridMesh m_floorMesh, m_ceilingMesh;
  std::vector<uint8_t> m_floorTable, m_ceilingTable;
  // The values are never used; each int lends its distinct address as an owner.
  int m_floor = 0, m_ceiling = 0, m_boxA = 0, m_boxB = 0;
  PhysicsTestWorld m_world;
};

TEST_F(QueryWorld, CastRayReportsTheNearestHitAndLeavesTheFractionOnAMiss) {
  float fraction = 0.5f;
  EXPECT_TRUE(Physics::CastRay(CVector3(0, 0, 1), CVector3(10, 0, 1), fraction, CLSN_ID_ALL));
  EXPECT_NEAR(fraction, 0.15f, 1e-3f);
  fraction = 0.123f;
  // At y 5 the ray passes beside the boxes, which reach only to y 0.5, and runs parallel to floor
  // and ceiling. The odd value 0.123 shows that a miss writes nothing.
  EXPECT_FALSE(Physics::CastRay(CVector3(0, 5, 1), CVector3(10, 5, 1), fraction, CLSN_ID_ALL));
  EXPECT_EQ(fraction, 0.123f);
  // A ray that collides with nothing misses everything.
  EXPECT_FALSE(Physics::CastRay(CVector3(0, 0, 1), CVector3(10, 0, 1), fraction, CLSN_ID_NONE));
  EXPECT_EQ(fraction, 0.123f);
}

// Unlike CastRay, a clear line writes the fraction 1. Excluding box A alone moves the hit from
// 0.15 to box B at 0.35, and the ray falling from z 1 to z -1 crosses the floor at 0.5.
TEST_F(QueryWorld, VisionLineIgnoresOnlyTheExcludedNodes) {
  struct Case {
    const char* name;
    CVector3 to;
    SceneNode* first;
    SceneNode* second;
    bool blocked;
    float fraction;
  };
  const Case cases[] = {
      {"no exclusions", CVector3(10, 0, 1), nullptr, nullptr, true, 0.15f},
      {"both boxes ignored", CVector3(10, 0, 1), Node(m_boxA), Node(m_boxB), false, 1.0f},
      {"order of the two does not matter", CVector3(10, 0, 1), Node(m_boxB), Node(m_boxA), false, 1.0f},
      {"first box ignored", CVector3(10, 0, 1), Node(m_boxA), nullptr, true, 0.35f},
      {"second slot alone", CVector3(10, 0, 1), nullptr, Node(m_boxA), true, 0.35f},
      {"ownerless box always blocks", CVector3(-10, 0, 1), Node(m_boxA), Node(m_boxB), true, 0.35f},
      {"floor ignored, ray into it", CVector3(0, 5, -1), Node(m_floor), nullptr, false, 1.0f},
      {"floor not ignored", CVector3(0, 5, -1), Node(m_ceiling), nullptr, true, 0.5f},
  };
  for (const Case& c : cases) {
    // Starts outside the valid range, so an output that was not written would be noticed.
    float fraction = -1.0f;
    EXPECT_EQ(Physics::CheckVisionLineToEnvironment(CVector3(0, 0, 1), c.to, c.first, &fraction, c.second, CLSN_ID_ALL),
              c.blocked)
        << c.name;
    EXPECT_NEAR(fraction, c.fraction, 1e-3f) << c.name;
  }
  // The fraction is optional; a null pointer must still give the answer.
  EXPECT_TRUE(Physics::CheckVisionLineToEnvironment(CVector3(0, 0, 1), CVector3(10, 0, 1), nullptr, nullptr, nullptr,
                                                    CLSN_ID_ALL));
}

// Looks both up and down within the distance and moves only z. From z 1 with reach 3 the floor is
// at fraction 1/3 and the ceiling at 1, so the floor wins; from z 2 both are at 2/3 and the
// ceiling is taken.
TEST_F(QueryWorld, SnapMovesToTheNearerSurfaceAndUpOnATie) {
  struct Case {
    float z, distance;
    bool hit;
    float snappedZ;
  };
  const Case cases[] = {{2.0f, 3.0f, true, 4.0f},   // equal fractions: the ceiling
                        {1.0f, 3.0f, true, 0.0f},   // floor nearer
                        {3.5f, 3.0f, true, 4.0f},   // ceiling nearer
                        {0.5f, 0.2f, false, 0.5f},  // nothing in reach
                        {2.0f, 1.0f, false, 2.0f}};
  for (const Case& c : cases) {
    // Position 7, 7 is clear of the boxes, so only floor and ceiling can be found.
    CVector3 position(7.0f, 7.0f, c.z);
    EXPECT_EQ(Physics::SnapPositionToEnvironment(position, c.distance, CLSN_ID_ALL), c.hit) << c.z;
    EXPECT_NEAR(position.z, c.snappedZ, 1e-3f) << c.z;
    EXPECT_EQ(position.x, 7.0f);
    EXPECT_EQ(position.y, 7.0f);
  }
}

// Walks a hit back to its world object's triangle table, as the bullets and drops do.
class MaterialCollector : public hkClosestRayHitCollector {
 public:
  void addRayHit(const hkCdBody& body, const hkShapeRayCastCollectorOutput& hit) override {
    // Overwritten on each reported hit, so it holds the material of the hit reported last.
    m_material = WorldTriangleMaterialOf(&body);
    hkClosestRayHitCollector::addRayHit(body, hit);
  }
  // The start value tells a ray that hit nothing apart from a hit without a table, which gives 0.
  unsigned m_material = ~0u;
};

TEST_F(QueryWorld, HitTrianglesReadTheirSurfaceFromTheTable) {
  MaterialCollector floor;
  hkWorldRayCastInput input;
  input.m_from = hkVector4(1, 7, 1);
  input.m_to = hkVector4(1, 7, -1);
  m_world.World()->castRay(input, floor);
  EXPECT_EQ(floor.m_material, 0x0102u);
  // A second collector, because the first still holds the floor's hit.
  MaterialCollector box;
  input.m_from = hkVector4(0, 0, 1);
  input.m_to = hkVector4(10, 0, 1);
  m_world.World()->castRay(input, box);
  EXPECT_EQ(box.m_material, 0u);  // a box has no triangle table
}

// Requires that earlier tests have released their worlds. Without a world even the vision line
// leaves its fraction alone, whereas a clear line in a world sets it to 1. Releasing when there is
// no world must do nothing.
TEST(PhysKitWorld, QueriesWithoutAWorldMissAndLeaveTheirOutputs) {
  ASSERT_EQ(Physics::g_phkWorld, nullptr);
  float fraction = 0.25f;
  EXPECT_FALSE(Physics::CastRay(CVector3(0, 0, 1), CVector3(0, 0, -1), fraction, CLSN_ID_ALL));
  EXPECT_FALSE(Physics::CheckVisionLineToEnvironment(CVector3(0, 0, 1), CVector3(0, 0, -1), nullptr, &fraction, nullptr,
                                                     CLSN_ID_ALL));
  EXPECT_EQ(fraction, 0.25f);
  CVector3 position(1, 2, 3);
  EXPECT_FALSE(Physics::SnapPositionToEnvironment(position, 10.0f, CLSN_ID_ALL));
  EXPECT_EQ(position.z, 3.0f);
  ReleasePhysKitWorld();
  EXPECT_EQ(Physics::g_phkWorld, nullptr);
}

TEST(PhysKitWorld, TheLevelsWorldHasGravityAndTheGameFilter) {
  hkWorldCinfo info = Physics::LevelWorldCinfo();
  // Differs from the level's own gravity, so reading it back proves that the passed description is
  // used.
  info.m_gravity = hkVector4(0.0f, 1.0f, -3.0f);
  {
    PhysicsTestWorld world(info);
    ASSERT_NE(Physics::g_phkWorld, nullptr);
    EXPECT_EQ(world.World()->getGravity()(1), 1.0f);
    EXPECT_EQ(world.World()->getGravity()(2), -3.0f);
    const auto* filter = dynamic_cast<const PrivateCollisionGroupFilter*>(world.World()->getCollisionFilter());
    ASSERT_NE(filter, nullptr);
    // Tries row 4 of the filter against ids 1 to 31: the seven listed must collide with a ray and
    // the rest must not.
    for (unsigned id = 1; id <= 31; ++id) {
      const bool row4 = id == 1 || id == 14 || id == 15 || id == 17 || id == 18 || id == 29 || id == 30;
      EXPECT_EQ(filter->isRaycastCollisionEnabled(4, EClsnId(id)), row4) << id;
    }
  }
  // A second world replaces the first.
  InitPhysKitBase();
  ASSERT_TRUE(CreatePhysKitWorld(info));
  // Created without releasing the first. Reading -9.8 instead of -3 shows the replacement, and the
  // single release afterwards must leave no world.
  ASSERT_TRUE(CreatePhysKitWorld(Physics::LevelWorldCinfo()));
  ASSERT_NE(Physics::g_phkWorld, nullptr);
  EXPECT_EQ(Physics::g_phkWorld->getGravity()(2), -9.8f);
  ReleasePhysKitWorld();
  EXPECT_EQ(Physics::g_phkWorld, nullptr);
  ShutdownPhysKitBase();
}

// Exact comparisons are fine here because the values are plain constants, not results of
// arithmetic.
TEST(PhysKitWorld, TheLevelDescriptionHoldsTheTable) {
  const hkWorldCinfo info = Physics::LevelWorldCinfo();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info.m_gravity(i), i == 2 ? -9.8f : 0.0f);
    EXPECT_EQ(info.m_broadPhaseWorldMin(i), -2500.0f);
    EXPECT_EQ(info.m_broadPhaseWorldMax(i), 2500.0f);
  }
  EXPECT_TRUE(info.m_enableSimulationIslands);
  EXPECT_EQ(info.m_broadPhaseQuerySize, 1024);
  EXPECT_EQ(info.m_broadPhaseNumMarkers, 0);
  EXPECT_EQ(info.m_solverTau, 0.6f);
  EXPECT_EQ(info.m_solverDamp, 1.0f);
  EXPECT_EQ(info.m_solverIterations, 4);
  EXPECT_FALSE(info.m_enableBackstepping);
  EXPECT_EQ(info.m_backstepAllowPenetrationDepth, -0.03f);
  EXPECT_EQ(info.m_backstepIncrementalPenetration, 0.3f);
  EXPECT_EQ(info.m_minimumDivisibleDeltaTime, 0.001f);
  EXPECT_EQ(info.m_collisionTolerance, 0.2f);
  EXPECT_TRUE(info.m_useTims);
  EXPECT_EQ(info.m_convexManifoldWeldTolerance, 0.025f);
  EXPECT_EQ(info.m_convexManifoldDriftTolerance, 0.4f);
  EXPECT_EQ(info.m_convexWelderCullingPlaneTolerance, 0.01f);
  EXPECT_EQ(info.m_convexWelderAcosTolerance, 0.999f);
  EXPECT_TRUE(info.m_boxBoxUseAggresiveCompletion);
  EXPECT_EQ(info.m_iterativeLinearCastEarlyOutDistance, 0.01f);
  EXPECT_EQ(info.m_iterativeLinearCastMaxIterations, 20);
  EXPECT_TRUE(info.m_enableDeactivation);
  EXPECT_EQ(info.m_highFrequencyDeactivationPeriod, 0.2f);
  EXPECT_EQ(info.m_lowFrequencyDeactivationPeriod, 10.0f);
}

// Kept at namespace scope because the observer is a plain function pointer and cannot carry state.
std::vector<std::string> s_labels;
void RecordLabel(Vantmem::AllocFreeRecord* record) {
  // A record may have no label. Matching on the source path keeps out other allocations, and ties
  // the test to the name and folder of that file.
  if (record->label && std::strstr(record->label, "physics/physkitbase.cpp:")) s_labels.push_back(record->label);
}

// Blocks above the pool size reach the memory manager, whose observer sees their label.
TEST(PhysKitAlloc, TheKitAllocatesThroughTheHooksUnderTheirLabel) {
  // Must come before the first kit allocation here, since it installs the two hooks checked next.
  FixPhysKitAlloc();
  EXPECT_EQ(hkSystemMalloc, &hkMyMalloc);
  EXPECT_EQ(hkSystemFree, &hkMyFree);
  Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = RecordLabel;
  void* block = hkSystemMalloc(4096, 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
  hkSystemFree(block);
  // Exactly one label: the allocation reports once, and the free adds none.
  ASSERT_EQ(s_labels.size(), 1u);
  s_labels.clear();
  {
    // The second half lets the kit allocate by itself, through building a mesh shape, adding a
    // body and stepping.
    PhysicsTestWorld world;
    GridMesh grid(8, 10.0f, 0.0f);
    hkShape* shape = makeWorldShape(grid);
    world.AddFixedBody(shape, hkVector4(0, 0, 0), CLSN_ID_ALL);
    shape->removeReference();
    for (int i = 0; i < 10; ++i) world.World()->stepDeltaTime(1.0f / 60.0f);
  }
  // Cleared so that allocations in later tests are no longer recorded.
  Vantmem::gAllocFreeCallbacks[Vantmem::kAllocBegin] = nullptr;
  EXPECT_FALSE(s_labels.empty());
}

}  // namespace
