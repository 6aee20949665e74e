// Penetration queries: a shape at a transform asked against the test world (a stance that
// does or does not fit under the slab), the first-hit collector past rejected pairs, and a
// phantom's own query naming every body inside it.
#include "physkit_fixture.h"
#include "platform/physkit/hkphantom.h"

namespace physkit_test {
namespace {

class PairQuery : public PhysWorld {
 protected:
  void SetUp() override {
    PhysWorld::SetUp();
    m_scene.build(m_world);
  }

  // A soldier's capsule from the feet up to `top`, radius 0.39.
  static hkCapsuleShape* capsule(float top) {
    return new hkCapsuleShape(hkVector4(0, 0, 0.39f), hkVector4(0, 0, top - 0.39f), 0.39f);
  }
  static hkTransform at(const hkVector4& position) {
    hkTransform t;
    t.setIdentity();
    t.setTranslation(position);
    return t;
  }

  TestWorld m_scene;
};

struct StanceCase {
  const char* m_name;
  float m_top;
  bool m_fits;
};

// Feet 0.01 above the floor under the slab (underside 1.4 m): standing (capsule to 1.35 + 0.39)
// reaches into it, crouched (to 0.74 + 0.39) stays clear.
TEST_F(PairQuery, StandingUnderTheSlabPenetratesCrouchingDoesNot) {
  const StanceCase cases[] = {{"standing", 1.35f + 0.39f, false}, {"crouched", 0.74f + 0.39f, true}};
  for (const StanceCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    hkCapsuleShape* shape = capsule(c.m_top);
    hkAllCdBodyPairCollector all;
    m_world->getPenetrations(shape, at(hkVector4(6, TestLayout::kSlabLane, 0.01f)), 0, all);
    if (c.m_fits) {
      EXPECT_EQ(all.getHits().getSize(), 0);
    } else {
      ASSERT_EQ(all.getHits().getSize(), 1);
      EXPECT_EQ(all.getHits()[0].m_rootCollidableB, m_scene.m_slab->getCollidable());
      EXPECT_EQ(all.getHits()[0].m_rootCollidableA->getOwner(), nullptr);
      EXPECT_EQ(all.getHits()[0].m_rootCollidableA->getCollisionFilterInfo(), 0u);
    }
    hkFirstCdBodyPairCollector first;
    m_world->getPenetrations(shape, at(hkVector4(6, TestLayout::kSlabLane, 0.01f)), 0, first);
    EXPECT_EQ(first.hasHit(), !c.m_fits);
    shape->removeReference();
  }
}

// Rejects the first pairs it is offered, as the stance test skips other characters.
struct RejectingFirstHit : hkFirstCdBodyPairCollector {
  void addCdBodyPair(const hkCdBody& a, const hkCdBody& b) override {
    m_offered.push_back(b.getRootCollidable());
    m_offeredKeys.push_back(b.getShapeKey());
    if (static_cast<int>(m_offered.size()) <= m_rejections) return;
    hkFirstCdBodyPairCollector::addCdBodyPair(a, b);
  }
  int m_rejections = 2;
  std::vector<const hkCollidable*> m_offered;
  std::vector<hkShapeKey> m_offeredKeys;
};

TEST_F(PairQuery, FirstHitStopsAtTheFirstPairItAccepts) {
  // Sunk 5 cm into the floor at a grid corner (six triangles meet there) and into the slab.
  hkCapsuleShape* shape = capsule(1.35f + 0.39f);
  RejectingFirstHit collector;
  m_world->getPenetrations(shape, at(hkVector4(5, 10, -0.05f)), 0, collector);
  ASSERT_EQ(collector.m_offered.size(), 3u);
  EXPECT_TRUE(collector.hasHit());
  EXPECT_TRUE(collector.m_earlyOut);
  EXPECT_EQ(collector.getHit().m_rootCollidableB, collector.m_offered[2]);
  EXPECT_EQ(collector.getHit().m_shapeKeyB, collector.m_offeredKeys[2]);

  collector.reset();
  EXPECT_FALSE(collector.hasHit());
  EXPECT_FALSE(collector.m_earlyOut);
  shape->removeReference();
}

// Everything the query meets is judged by the world's filter with the query's word.
class RefuseWord : public hkNullCollisionFilter {
 public:
  bool isCollisionEnabled(const hkCollidable& a, const hkCollidable& b) const override {
    return a.getCollisionFilterInfo() != 7 && b.getCollisionFilterInfo() != 7;
  }
  using hkNullCollisionFilter::isCollisionEnabled;
};

TEST_F(PairQuery, TheWorldsFilterJudgesTheQuerysWord) {
  auto* filter = new RefuseWord;
  m_world->setCollisionFilter(filter);
  filter->removeReference();
  hkCapsuleShape* shape = capsule(1.35f + 0.39f);
  for (hkUint32 word : {0u, 7u}) {
    hkAllCdBodyPairCollector all;
    m_world->getPenetrations(shape, at(hkVector4(6, TestLayout::kSlabLane, 0.01f)), word, all);
    EXPECT_EQ(all.getHits().getSize(), word == 7 ? 0 : 1);
  }
  // No shape, or a place that is not finite, finds nothing.
  hkAllCdBodyPairCollector none;
  m_world->getPenetrations(nullptr, at(hkVector4(6, TestLayout::kSlabLane, 0.01f)), 0, none);
  m_world->getPenetrations(shape, at(hkVector4(NAN, 0, 0)), 0, none);
  EXPECT_EQ(none.getHits().getSize(), 0);
  shape->removeReference();
}

// A melee sphere added, asked and removed: both crates inside it, another proxy's capsule too.
TEST_F(PairQuery, SpherePhantomFindsEveryBodyInside) {
  hkRigidBody* a = addBox(m_world, hkVector4(0, 3, 1.0f), 0.1f, 0, HK_MOTION_FIXED);
  hkRigidBody* b = addBox(m_world, hkVector4(0.15f, 3.1f, 1.1f), 0.1f, 0, HK_MOTION_FIXED);
  hkCapsuleShape* shape = capsule(1.88f);
  auto* other = new hkSimpleShapePhantom(shape, at(hkVector4(-0.5f, 3, 0.01f)));
  shape->removeReference();
  m_world->addPhantom(other);
  other->removeReference();

  auto* sphere = new hkSphereShape(0.25f);
  auto* melee = new hkSimpleShapePhantom(sphere, at(hkVector4(-0.1f, 3.05f, 1.05f)), 20);
  sphere->removeReference();
  m_world->addPhantom(melee);
  hkAllCdBodyPairCollector all;
  melee->getPenetrations(all);
  m_world->removePhantom(melee);
  melee->removeReference();

  std::vector<const hkCollidable*> found;
  for (const hkRootCdBodyPair& pair : all.getHits()) found.push_back(pair.m_rootCollidableB);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(std::find(found.begin(), found.end(), a->getCollidable()), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), b->getCollidable()), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), other->getCollidable()), found.end());
}

}  // namespace
}  // namespace physkit_test
