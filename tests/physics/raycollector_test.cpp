// A ray collector of the game's own kind over the level's world and filter: it sees every
// candidate hit with its leaf and root, keeps the nearest, shortens the cast by its early-out
// and is cleared through the base class.
#include <gtest/gtest.h>

#include <vector>

#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"
#include "testworld.h"

namespace {

struct Seen {
  hkReal m_fraction;
  hkShapeKey m_key;
  const hkCollidable* m_root;
  const void* m_owner;
  hkReal m_earlyOutThen;
};

class OwnCollector : public hkRayHitCollector {
 public:
  void addRayHit(const hkCdBody& body, const hkShapeRayCastCollectorOutput& hit) override {
    // The parents lead to the root collidable.
    const hkCdBody* root = &body;
    while (root->getParent()) root = root->getParent();
    EXPECT_EQ(root, body.getRootCollidable());
    const hkWorldObject* owner = body.getRootCollidable()->getOwner();
    m_seen.push_back({hit.m_hitFraction, body.getShapeKey(), body.getRootCollidable(),
                      owner->getProperty(Physics::kOwnerProperty).getPtr(), m_earlyOutHitFraction});
    if (hit.m_hitFraction < m_nearest) m_nearest = hit.m_hitFraction;
    if (m_earlyOut) m_earlyOutHitFraction = m_nearest;
  }
  void reset() override {
    hkRayHitCollector::reset();
    m_seen.clear();
    m_nearest = 1.0f;
  }

  bool m_earlyOut = false;
  hkReal m_nearest = 1.0f;
  std::vector<Seen> m_seen;
};

// Along +y from the origin: walls at y = 8, 2, 6 (added in that order), a character's capsule
// phantom (id 27) at y = 4, and at y = 3 a wall of two boxes in a list whose second child
// (key 1) lies on the ray.
class OwnRayCollector : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i : {3, 0, 2})
      m_world.AddFixedBox(hkVector4(2, 0.1f, 2), hkVector4(0, 2.0f + 2.0f * i, 0), 0, &m_walls[i]);
    auto* capsule = new hkCapsuleShape(hkVector4(0, 0, -0.5f), hkVector4(0, 0, 0.5f), 0.4f);
    m_world.AddPhantom(capsule, hkVector4(0, 4, 0), 27, &m_soldier);
    capsule->removeReference();

    auto* box = new hkBoxShape(hkVector4(0.5f, 0.1f, 1), 0.0f);
    hkTransform left, right;
    left.setIdentity();
    left.setTranslation(hkVector4(-1, 0, 0));
    right.setIdentity();
    right.setTranslation(hkVector4(0.2f, 0, 0));
    const hkShape* children[2] = {new hkTransformShape(box, left), new hkTransformShape(box, right)};
    box->removeReference();
    auto* list = new hkListShape(children, 2);
    for (const hkShape* child : children) child->removeReference();
    m_world.AddFixedBody(list, hkVector4(0, 3, 0), 0, &m_list);
    list->removeReference();
  }

  hkWorldRayCastInput ray() const {
    hkWorldRayCastInput input;
    input.m_from.set(0, 0, 0);
    input.m_to.set(0, 10, 0);
    input.m_filterInfo = 4;  // a ray the mask table lets meet id 27
    input.m_enableShapeCollectionFilter = 1;
    return input;
  }

  PhysicsTestWorld m_world;
  int m_walls[4] = {}, m_soldier = 0, m_list = 0;
};

TEST_F(OwnRayCollector, SeesEveryCandidateWithItsRootAndOwner) {
  OwnCollector collector;
  m_world.World()->castRay(ray(), collector);
  ASSERT_EQ(collector.m_seen.size(), 5u);
  int owners = 0;
  for (const Seen& s : collector.m_seen) {
    if (s.m_owner == &m_list) {
      EXPECT_EQ(s.m_key, 1u);
      EXPECT_NEAR(s.m_fraction, 0.29f, 1e-3);
    } else {
      EXPECT_EQ(s.m_key, HK_INVALID_SHAPE_KEY);
    }
    if (s.m_owner == &m_soldier) {
      EXPECT_NE(hkGetPhantom(s.m_root), nullptr);
    }
    owners += s.m_owner != nullptr;
  }
  EXPECT_EQ(owners, 5);
  EXPECT_NEAR(collector.m_nearest, 0.19f, 1e-3);  // the wall at y = 2, face at 1.9
}

TEST_F(OwnRayCollector, EarlyOutShortensTheRestOfTheCast) {
  OwnCollector collector;
  collector.m_earlyOut = true;
  m_world.World()->castRay(ray(), collector);
  ASSERT_FALSE(collector.m_seen.empty());
  for (const Seen& s : collector.m_seen) EXPECT_LE(s.m_fraction, s.m_earlyOutThen);
  EXPECT_NEAR(collector.m_nearest, 0.19f, 1e-3);

  // Cleared through the base: the next cast starts over.
  hkRayHitCollector& base = collector;
  base.reset();
  EXPECT_TRUE(collector.m_seen.empty());
  EXPECT_EQ(collector.m_earlyOutHitFraction, 1.0f);
  EXPECT_EQ(collector.m_nearest, 1.0f);

  hkClosestRayHitCollector closest;
  m_world.World()->castRay(ray(), closest);
  hkRayHitCollector& closestBase = closest;
  closestBase.reset();
  EXPECT_FALSE(closest.hasHit());
}

}  // namespace
