// The world's collision filter: consulted for pairs, pairs with mesh triangles, rays against
// collidables and rays against triangles; a refusal keeps them apart.
#include <algorithm>
#include <utility>

#include "physkit_fixture.h"

namespace physkit_test {
namespace {

// Refuses listed pairs of filter words (in either order) and listed (ray word, target word).
class WordFilter : public hkCollisionFilter {
 public:
  // Counts the call first, so a refused pair is counted too. The lookup uses the two bodies' own
  // words; the words of single triangles are left to the overload below.
  bool isCollisionEnabled(const hkCollidable& a, const hkCollidable& b) const override {
    ++m_pairCalls;
    return !pairRefused(a.getCollisionFilterInfo(), b.getCollisionFilterInfo());
  }
  bool isCollisionEnabled(const hkCollisionInput&, const hkCdBody& a, const hkCdBody& b,
                          const hkShapeCollection& collection, hkShapeKey key) const override {
    ++m_leafPairCalls;
    // Here b is the child taken from the collection, so the key it carries and the key passed in
    // must agree.
    EXPECT_EQ(b.getShapeKey(), key);
    // A body that is not itself a child of a collection is judged by its root's word; a child
    // counts as word 0. With {5, 300} listed, a plain box of word 5 is refused by a triangle of
    // word 300 and allowed by one of word 0.
    hkUint32 wordA = a.getShapeKey() == HK_INVALID_SHAPE_KEY ? a.getRootCollidable()->getCollisionFilterInfo() : 0;
    return !pairRefused(wordA, collection.getCollisionFilterInfo(key));
  }
  bool isCollisionEnabled(const hkShapeRayCastInput& input, const hkShapeCollection& collection,
                          hkShapeKey key) const override {
    ++m_rayLeafCalls;
    return !rayRefused(input.m_filterInfo, collection.getCollisionFilterInfo(key));
  }
  bool isCollisionEnabled(const hkWorldRayCastInput& input, const hkCollidable& collidable) const override {
    ++m_rayCalls;
    return !rayRefused(input.m_filterInfo, collidable.getCollisionFilterInfo());
  }

  std::vector<std::pair<hkUint32, hkUint32>> m_refusedPairs;
  std::vector<std::pair<hkUint32, hkUint32>> m_refusedRays;
  // Mutable because the filter's callbacks are const and still have to count.
  mutable int m_pairCalls = 0;
  mutable int m_leafPairCalls = 0;
  mutable int m_rayLeafCalls = 0;
  mutable int m_rayCalls = 0;

 private:
  bool pairRefused(hkUint32 a, hkUint32 b) const {
    // Looks for both orders, since a caller may pass the bodies either way round: {5, 6} also
    // refuses a = 6, b = 5.
    return std::find(m_refusedPairs.begin(), m_refusedPairs.end(), std::make_pair(a, b)) != m_refusedPairs.end() ||
           std::find(m_refusedPairs.begin(), m_refusedPairs.end(), std::make_pair(b, a)) != m_refusedPairs.end();
  }
  // Order matters here, unlike in pairRefused: {1, 7} refuses ray word 1 on target word 7, not ray
  // word 7 on target word 1.
  bool rayRefused(hkUint32 ray, hkUint32 target) const {
    return std::find(m_refusedRays.begin(), m_refusedRays.end(), std::make_pair(ray, target)) != m_refusedRays.end();
  }
};

class Filter : public PhysWorld {
 protected:
  void SetUp() override {
    PhysWorld::SetUp();
    // The fixture keeps the reference that new gives, beside the one the world takes, so a test
    // can read the counters even after the world has dropped the filter.
    m_filter = new WordFilter;
    m_world->setCollisionFilter(m_filter);
  }
  void TearDown() override {
    m_filter->removeReference();
    PhysWorld::TearDown();
  }

  // A floor at z = 0 whose triangles take filter word 300 on the left half (x < 0), 0 elsewhere.
  void addSplitFloor(hkUint32 bodyWord = 0) {
    // Two triangles share a cell, so key / 2 is the cell and % 4 its column; columns 0 and 1 pick
    // entry 1 of the word list. Key 9 is cell 4, column 0, word 300; key 5 is cell 2, column 2,
    // word 0.
    GridMesh grid(4, 4.0f, 0.0f, {0u, 300u}, [](int key) { return uint32_t((key / 2) % 4 < 2 ? 1 : 0); });
    hkShape* shape = makeWorldShape(grid);
    // bodyWord belongs to the whole body and is separate from the triangles' words. The address of
    // m_floor marks the owner that the ray tests read back.
    addFixedBody(m_world, shape, &m_floor, nullptr, bodyWord);
    shape->removeReference();
  }

  WordFilter* m_filter = nullptr;
  int m_floor = 0;
};

TEST_F(Filter, RayRefusedByCollidableGoesThrough) {
  hkRigidBody* top = addBox(m_world, hkVector4(0, 0, 2), 0.5f, 7, HK_MOTION_FIXED);
  addBox(m_world, hkVector4(0, 0, -2), 0.5f, 8, HK_MOTION_FIXED);

  hkWorldRayCastOutput hit = castClosest(hkVector4(0, 0, 5), hkVector4(0, 0, -5), 1);
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_rootCollidable, top->getCollidable());
  EXPECT_GT(m_filter->m_rayCalls, 0);

  // The filter reads its list on each call, so the next cast sees the change without the world
  // being told.
  m_filter->m_refusedRays = {{1, 7}};
  hit = castClosest(hkVector4(0, 0, 5), hkVector4(0, 0, -5), 1);
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_rootCollidable->getCollisionFilterInfo(), 8u);
  // The lower box has its top at z = -1.5, so the ray from 5 to -5 travels 6.5 of its 10 units.
  EXPECT_NEAR(hit.m_hitFraction, 0.65f, 1e-3);
  // Another ray word is not refused.
  EXPECT_EQ(castClosest(hkVector4(0, 0, 5), hkVector4(0, 0, -5), 2).m_rootCollidable, top->getCollidable());
}

TEST_F(Filter, RayRefusedByTriangleGoesThroughOnlyWhenLeavesAreFiltered) {
  addSplitFloor();
  addBox(m_world, hkVector4(-2, 0, -2), 0.5f, 8, HK_MOTION_FIXED);
  m_filter->m_refusedRays = {{1, 300}};
  const hkVector4 from(-2, 0.3f, 5), to(-2, 0.3f, -5);

  // With leaf filtering off the triangle words are not consulted, and the floor's own word 0 is
  // not refused, so the ray stops at the floor.
  hkWorldRayCastOutput plain = castClosest(from, to, 1, false);
  ASSERT_TRUE(plain.hasHit());
  EXPECT_EQ(propertyOf(plain, kOwnerProperty), &m_floor);
  EXPECT_EQ(m_filter->m_rayLeafCalls, 0);

  // The same ray now skips the triangles of word 300 and goes on to the box of word 8 below the
  // floor.
  hkWorldRayCastOutput filtered = castClosest(from, to, 1, true);
  ASSERT_TRUE(filtered.hasHit());
  EXPECT_EQ(filtered.m_rootCollidable->getCollisionFilterInfo(), 8u);
  EXPECT_GT(m_filter->m_rayLeafCalls, 0);

  // The right half's triangles carry word 0 and still stop the ray.
  hkWorldRayCastOutput right = castClosest(hkVector4(2, 0.3f, 5), hkVector4(2, 0.3f, -5), 1, true);
  ASSERT_TRUE(right.hasHit());
  EXPECT_EQ(propertyOf(right, kOwnerProperty), &m_floor);
}

TEST_F(Filter, RefusedPairFallsThroughAndFilterUpdateTakesEffect) {
  // Word 6 is on the floor's body. Both boxes fall on the right half, where the triangles carry
  // word 0, so only the body words decide.
  addSplitFloor(6);
  m_filter->m_refusedPairs = {{5, 6}};
  hkRigidBody* refused = addBox(m_world, hkVector4(2, 2, 2), 0.5f, 5);
  hkRigidBody* allowed = addBox(m_world, hkVector4(2, -2, 2), 0.5f, 4);
  step(90);
  EXPECT_LT(refused->getPosition()(2), -1.0f);
  EXPECT_NEAR(allowed->getPosition()(2), 0.5f, 0.05f);
  EXPECT_GT(m_filter->m_pairCalls, 0);

  // The resting box takes the refused word: once the world is told, it drops through.
  allowed->getCollidableRw()->setCollisionFilterInfo(5);
  m_world->updateCollisionFilterOnEntity(allowed);
  // A box at rest may have gone to sleep, and a sleeping body would hang in place even with its
  // support gone.
  allowed->forceActivate();
  step(60);
  EXPECT_LT(allowed->getPosition()(2), -1.0f);
}

TEST_F(Filter, RefusedTrianglesLetTheBoxThrough) {
  addSplitFloor();
  // The floor's body word stays 0, so the pair of bodies is allowed and the decision falls to each
  // triangle. Both boxes carry word 5; only the half they land on differs.
  m_filter->m_refusedPairs = {{5, 300}};
  hkRigidBody* left = addBox(m_world, hkVector4(-2, 0.3f, 2), 0.5f, 5);
  hkRigidBody* right = addBox(m_world, hkVector4(2, 0.3f, 2), 0.5f, 5);
  step(90);
  EXPECT_LT(left->getPosition()(2), -1.0f);
  EXPECT_NEAR(right->getPosition()(2), 0.5f, 0.05f);
  EXPECT_GT(m_filter->m_leafPairCalls, 0);
}

TEST_F(Filter, WorldKeepsItsOwnReference) {
  // One reference from new, held by the fixture, and one taken by the world.
  EXPECT_EQ(m_filter->getReferenceCount(), 2);
  m_world->setCollisionFilter(nullptr);
  EXPECT_EQ(m_filter->getReferenceCount(), 1);
  // Clearing the filter must not leave the world with a null one.
  EXPECT_NE(m_world->getCollisionFilter(), nullptr);
}

}  // namespace
}  // namespace physkit_test
