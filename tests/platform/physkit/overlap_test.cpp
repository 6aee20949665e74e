// Phantom overlap listeners: collidables come and go as bodies and the phantom move, leave the
// world, or are refused by the filter or by a listener.
#include <algorithm>

#include "physkit_fixture.h"

namespace physkit_test {
namespace {

struct OverlapLog : hkPhantomOverlapListener {
  void collidableAddedCallback(const hkCollidableAddedEvent& event) override {
    m_added.push_back(event.m_collidable);
    if (m_reject) event.m_collidableResult = HK_COLLIDABLE_REJECT;
    if (m_removePhantom && event.m_phantom->getWorld()) {
      auto* phantom = const_cast<hkPhantom*>(event.m_phantom);
      phantom->getWorld()->removePhantom(phantom);
    }
  }
  void collidableRemovedCallback(const hkCollidableRemovedEvent& event) override {
    m_removed.push_back(event.m_collidable);
    m_removedWasAdded.push_back(event.m_collidableWasAdded);
  }
  std::vector<const hkCollidable*> m_added;
  std::vector<const hkCollidable*> m_removed;
  std::vector<bool> m_removedWasAdded;
  bool m_reject = false;
  bool m_removePhantom = false;
};

class Overlap : public PhysWorld {
 protected:
  hkSimpleShapePhantom* addSpherePhantom(const hkVector4& at, hkUint32 filterInfo = 0) {
    auto* sphere = new hkSphereShape(1.0f);
    hkTransform t;
    t.setIdentity();
    t.setTranslation(at);
    auto* phantom = new hkSimpleShapePhantom(sphere, t, filterInfo);
    sphere->removeReference();
    phantom->addPhantomOverlapListener(&m_log);
    m_world->addPhantom(phantom);
    phantom->removeReference();
    return phantom;
  }
  bool lists(const hkPhantom* phantom, const hkCollidable* c) {
    const auto& list = phantom->getOverlappingCollidables();
    return std::find(list.begin(), list.end(), c) != list.end();
  }

  OverlapLog m_log;
};

TEST_F(Overlap, BodiesComeAndGoAsThingsMove) {
  hkSimpleShapePhantom* phantom = addSpherePhantom(hkVector4(0, 0, 20));
  hkRigidBody* box = addBox(m_world, hkVector4(0.5f, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  EXPECT_TRUE(m_log.m_added.empty());  // found at the next step
  step(1);
  ASSERT_EQ(m_log.m_added.size(), 1u);
  EXPECT_EQ(m_log.m_added[0], box->getCollidable());
  EXPECT_TRUE(lists(phantom, box->getCollidable()));
  step(3);
  EXPECT_EQ(m_log.m_added.size(), 1u);  // still there: no new event

  phantom->setPosition(hkVector4(10, 0, 20));
  ASSERT_EQ(m_log.m_removed.size(), 1u);
  EXPECT_TRUE(m_log.m_removedWasAdded[0]);
  EXPECT_TRUE(phantom->getOverlappingCollidables().isEmpty());

  // Rejected by the listener: told, but not listed; its removal says it was never added.
  m_log.m_reject = true;
  phantom->setPosition(hkVector4(0, 0, 20));
  EXPECT_EQ(m_log.m_added.size(), 2u);
  EXPECT_FALSE(lists(phantom, box->getCollidable()));
  m_world->removeEntity(box);
  ASSERT_EQ(m_log.m_removed.size(), 2u);
  EXPECT_FALSE(m_log.m_removedWasAdded[1]);
}

TEST_F(Overlap, NewShapeChangesWhatTheRayAndTheOverlapsFind) {
  hkSimpleShapePhantom* phantom = addSpherePhantom(hkVector4(0, 0, 20));
  hkRigidBody* box = addBox(m_world, hkVector4(2.5f, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  step(1);
  EXPECT_TRUE(m_log.m_added.empty());
  auto* bigger = new hkSphereShape(2.2f);
  phantom->setShape(bigger);
  bigger->removeReference();
  EXPECT_EQ(phantom->getCollidable()->getShape(), bigger);
  ASSERT_EQ(m_log.m_added.size(), 1u);
  EXPECT_EQ(m_log.m_added[0], box->getCollidable());
  hkWorldRayCastOutput hit = castClosest(hkVector4(0, 0, 30), hkVector4(0, 0, 20));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_NEAR(hit.m_hitFraction, (10.0f - 2.2f) / 10.0f, 1e-3);
  phantom->setShape(nullptr);  // refused
  EXPECT_EQ(phantom->getCollidable()->getShape(), bigger);
}

TEST_F(Overlap, FallingBodyPassesThrough) {
  addSpherePhantom(hkVector4(0, 0, 20));
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 24), 0.25f);
  step(120);
  EXPECT_LT(box->getPosition()(2), 15.0f);
  ASSERT_EQ(m_log.m_added.size(), 1u);
  ASSERT_EQ(m_log.m_removed.size(), 1u);
  EXPECT_EQ(m_log.m_removed[0], box->getCollidable());
}

class RefuseWords : public hkNullCollisionFilter {
 public:
  bool isCollisionEnabled(const hkCollidable& a, const hkCollidable& b) const override {
    return a.getCollisionFilterInfo() != 13 && b.getCollisionFilterInfo() != 13;
  }
  using hkNullCollisionFilter::isCollisionEnabled;
};

TEST_F(Overlap, FilterKeepsRefusedPairsApart) {
  auto* filter = new RefuseWords;
  m_world->setCollisionFilter(filter);
  filter->removeReference();
  hkSimpleShapePhantom* phantom = addSpherePhantom(hkVector4(0, 0, 20), 13);
  addBox(m_world, hkVector4(0, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  step(2);
  EXPECT_TRUE(m_log.m_added.empty());
  EXPECT_TRUE(phantom->getOverlappingCollidables().isEmpty());
}

TEST_F(Overlap, ListenerMayTakeThePhantomOutOfTheWorld) {
  hkSimpleShapePhantom* phantom = addSpherePhantom(hkVector4(0, 0, 20));
  phantom->addReference();
  addBox(m_world, hkVector4(0, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  addBox(m_world, hkVector4(0.2f, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  m_log.m_removePhantom = true;
  step(2);
  EXPECT_EQ(phantom->getWorld(), nullptr);
  EXPECT_EQ(m_world->getNumPhantoms(), 0);
  EXPECT_TRUE(phantom->getOverlappingCollidables().isEmpty());
  phantom->removeReference();
}

struct FirstPair : hkCdBodyPairCollector {
  void addCdBodyPair(const hkCdBody&, const hkCdBody&) override {
    ++m_pairs;
    m_earlyOut = true;
  }
  int m_pairs = 0;
};

// A blast sphere over a floor: it finds the floor's triangles under it and the crate inside it.
TEST_F(Overlap, PenetrationsNameEveryBodyTouched) {
  GridMesh grid(4, 8.0f, 0.0f);
  hkShape* floorShape = makeWorldShape(grid);
  int floor = 0;
  hkRigidBody* floorBody = addFixedBody(m_world, floorShape, &floor, nullptr);
  floorShape->removeReference();
  hkRigidBody* near = addBox(m_world, hkVector4(1.5f, 0, 0.5f), 0.5f, 0, HK_MOTION_FIXED);
  addBox(m_world, hkVector4(6, 0, 0.5f), 0.5f, 0, HK_MOTION_FIXED);
  auto* sphere = new hkSphereShape(3.0f);
  hkTransform at;
  at.setIdentity();
  at.setTranslation(hkVector4(0.1f, 0.2f, 1));
  auto* big = new hkSimpleShapePhantom(sphere, at);
  sphere->removeReference();
  m_world->addPhantom(big);

  hkAllCdBodyPairCollector all;
  big->getPenetrations(all);
  int floorPairs = 0, nearPairs = 0;
  for (const hkRootCdBodyPair& pair : all.getHits()) {
    EXPECT_EQ(pair.m_rootCollidableA, big->getCollidable());
    if (pair.m_rootCollidableB == floorBody->getCollidable()) {
      ++floorPairs;
      EXPECT_LT(pair.m_shapeKeyB, 32u);
    } else {
      EXPECT_EQ(pair.m_rootCollidableB, near->getCollidable());
      EXPECT_EQ(pair.m_shapeKeyB, HK_INVALID_SHAPE_KEY);
      ++nearPairs;
    }
  }
  // The sphere's footprint on the floor (radius 2.8) covers triangles of the four middle cells.
  EXPECT_GE(floorPairs, 4);
  EXPECT_EQ(nearPairs, 1);

  FirstPair first;
  big->getPenetrations(first);
  EXPECT_EQ(first.m_pairs, 1);
  m_world->removePhantom(big);
  big->removeReference();
}

}  // namespace
}  // namespace physkit_test
