// Phantom overlap listeners: collidables come and go as bodies and the phantom move, leave the
// world, or are refused by the filter or by a listener.
#include <algorithm>
#include <cmath>

#include "physkit_fixture.h"

namespace physkit_test {
namespace {

// Writes down each event in the order it comes and can answer in two ways: by rejecting the
// collidable or by taking the phantom out of the world during the callback. Entry i of m_removed
// belongs to entry i of m_removedWasAdded. The stored pointers are for comparing only, as a body
// may be gone by the time a test looks at them.
struct OverlapLog : hkPhantomOverlapListener {
  void collidableAddedCallback(const hkCollidableAddedEvent& event) override {
    m_added.push_back(event.m_collidable);
    // The event is const, but its result field can still be written, and that is how a listener
    // answers. The collidable was logged above, so a rejected one still shows in m_added.
    if (m_reject) event.m_collidableResult = HK_COLLIDABLE_REJECT;
    // Another added event may arrive after the first has already taken the phantom out; its world
    // is then null and there is nothing to remove it from.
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
    // Listening starts before the phantom enters the world, so overlaps found while it is being
    // added are logged too.
    phantom->addPhantomOverlapListener(&m_log);
    m_world->addPhantom(phantom);
    // From here the world holds the only reference. The returned pointer is good while the phantom
    // stays in the world; a test that removes it and goes on using it must take a reference first.
    phantom->removeReference();
    return phantom;
  }
  bool lists(const hkPhantom* phantom, const hkCollidable* c) {
    const auto& list = phantom->getOverlappingCollidables();
    return std::find(list.begin(), list.end(), c) != list.end();
  }

  // A member of the fixture, so that it outlives the test body: phantoms left in the world still
  // point to it as their listener.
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

  // Moving the phantom reports the loss inside the call, with no step between. The box spans x 0
  // to 1, far from a sphere of radius 1 at x = 10.
  phantom->setPosition(hkVector4(10, 0, 20));
  ASSERT_EQ(m_log.m_removed.size(), 1u);
  EXPECT_TRUE(m_log.m_removedWasAdded[0]);
  EXPECT_TRUE(phantom->getOverlappingCollidables().isEmpty());

  // Rejected by the listener: told, but not listed; its removal says it was never added.
  m_log.m_reject = true;
  phantom->setPosition(hkVector4(0, 0, 20));
  EXPECT_EQ(m_log.m_added.size(), 2u);
  EXPECT_FALSE(lists(phantom, box->getCollidable()));
  // The phantom does not list the box, yet its departure is still told; the flag is what tells a
  // rejected collidable from an accepted one.
  m_world->removeEntity(box);
  ASSERT_EQ(m_log.m_removed.size(), 2u);
  EXPECT_FALSE(m_log.m_removedWasAdded[1]);
}

TEST_F(Overlap, NewShapeChangesWhatTheRayAndTheOverlapsFind) {
  hkSimpleShapePhantom* phantom = addSpherePhantom(hkVector4(0, 0, 20));
  // The box spans x 2 to 3: out of reach for the sphere of radius 1, within reach for the one of
  // radius 2.2.
  hkRigidBody* box = addBox(m_world, hkVector4(2.5f, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  step(1);
  EXPECT_TRUE(m_log.m_added.empty());
  auto* bigger = new hkSphereShape(2.2f);
  // The new shape is tested against the world at once; the added event is expected without a step.
  phantom->setShape(bigger);
  bigger->removeReference();
  EXPECT_EQ(phantom->getCollidable()->getShape(), bigger);
  ASSERT_EQ(m_log.m_added.size(), 1u);
  EXPECT_EQ(m_log.m_added[0], box->getCollidable());
  hkWorldRayCastOutput hit = castClosest(hkVector4(0, 0, 30), hkVector4(0, 0, 20));
  ASSERT_TRUE(hit.hasHit());
  // The ray ends at the sphere's centre, so it meets the surface after 10 - 2.2 = 7.8 of its 10
  // units, at fraction 0.78.
  EXPECT_NEAR(hit.m_hitFraction, (10.0f - 2.2f) / 10.0f, 1e-3);
  phantom->setShape(nullptr);  // refused
  EXPECT_EQ(phantom->getCollidable()->getShape(), bigger);
}

TEST_F(Overlap, FallingBodyPassesThrough) {
  addSpherePhantom(hkVector4(0, 0, 20));
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 24), 0.25f);
  // The phantom stays still, so both events must come from stepping the world. Exactly one of each
  // is expected, however many steps the box spends inside.
  step(120);
  EXPECT_LT(box->getPosition()(2), 15.0f);
  ASSERT_EQ(m_log.m_added.size(), 1u);
  ASSERT_EQ(m_log.m_removed.size(), 1u);
  EXPECT_EQ(m_log.m_removed[0], box->getCollidable());
}

class RefuseWords : public hkNullCollisionFilter {
 public:
  // Word 13 on either side refuses the pair. Overriding one overload hides the base's others of
  // the same name, which the using declaration brings back.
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
  // Same centre as the phantom, so nothing but the filter can keep the two apart.
  addBox(m_world, hkVector4(0, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  step(2);
  EXPECT_TRUE(m_log.m_added.empty());
  EXPECT_TRUE(phantom->getOverlappingCollidables().isEmpty());
}

TEST_F(Overlap, ListenerMayTakeThePhantomOutOfTheWorld) {
  hkSimpleShapePhantom* phantom = addSpherePhantom(hkVector4(0, 0, 20));
  // addSpherePhantom leaves the world as sole owner, so the removal inside the callback would
  // destroy the phantom that the checks below still read.
  phantom->addReference();
  addBox(m_world, hkVector4(0, 0, 20), 0.5f, 0, HK_MOTION_FIXED);
  // A second overlapping box, so the world still has another one to deal with when the first event
  // takes the phantom away.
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
    // Asks the query to stop after this pair, which keeps m_pairs at 1 when more bodies are
    // touched.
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
  // This crate starts at x = 5.5 and the sphere ends at 3.1, so it must not turn up; if it did,
  // the else branch below would fail on it.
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
      // Four by four cells of two triangles each give the keys 0 to 31.
      EXPECT_LT(pair.m_shapeKeyB, 32u);
    } else {
      EXPECT_EQ(pair.m_rootCollidableB, near->getCollidable());
      // A plain box is not a child of a collection, so it has no key to give.
      EXPECT_EQ(pair.m_shapeKeyB, HK_INVALID_SHAPE_KEY);
      ++nearPairs;
    }
  }
  // The sphere's footprint on the floor (radius 2.8) covers triangles of the four middle cells.
  EXPECT_GE(floorPairs, 4);
  EXPECT_EQ(nearPairs, 1);

  FirstPair first;
  // The first query found at least five pairs, four from the floor and one from the crate, so a
  // count of 1 shows that the early out was obeyed.
  big->getPenetrations(first);
  EXPECT_EQ(first.m_pairs, 1);
  m_world->removePhantom(big);
  big->removeReference();
}

struct PhantomShapeCase {
  const char* m_name;
  // A plain function pointer, which a lambda without captures converts to. Each call makes a new
  // shape, and the caller must release its reference.
  hkShape* (*m_make)();
};

// Each phantom shape sweeps past a fixed crate, then a crate falls through it.
TEST_F(Overlap, EveryPhantomShapeSeesBodiesComeAndGo) {
  const PhantomShapeCase cases[] = {
      {"sphere", [] { return static_cast<hkShape*>(new hkSphereShape(0.8f)); }},
      {"capsule",
       [] { return static_cast<hkShape*>(new hkCapsuleShape(hkVector4(0, 0, -0.5f), hkVector4(0, 0, 0.5f), 0.4f)); }},
      {"box", [] { return static_cast<hkShape*>(new hkBoxShape(hkVector4(0.6f, 0.6f, 0.6f), 0.0f)); }},
  };
  // Each case gets its own lane, at y -40, -20 and 0, because the crates and fallen bodies of
  // earlier cases stay in the world.
  float y = -40.0f;
  for (const PhantomShapeCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    OverlapLog log;
    hkShape* shape = c.m_make();
    auto* phantom = new hkSimpleShapePhantom(shape, hkTransform::getIdentity());
    shape->removeReference();
    phantom->addPhantomOverlapListener(&log);
    phantom->setPosition(hkVector4(-6, y, 20));
    m_world->addPhantom(phantom);
    hkRigidBody* crate = addBox(m_world, hkVector4(0, y, 20), 0.5f, 0, HK_MOTION_FIXED);
    // Sweeps from x = -6 to 6 in steps of 0.5, right across the crate at 0. No world step runs, so
    // the events come from setPosition alone.
    for (int i = 0; i <= 24; ++i) phantom->setPosition(hkVector4(-6.0f + 0.5f * float(i), y, 20));
    // Comparing whole lists also checks that the crate was reported once, not again at each
    // position inside it.
    EXPECT_EQ(log.m_added, std::vector<const hkCollidable*>{crate->getCollidable()});
    EXPECT_EQ(log.m_removed, std::vector<const hkCollidable*>{crate->getCollidable()});

    // A body falling through it.
    log = OverlapLog();
    // The log was emptied by assignment, so the phantom's listener pointer still holds. At x = 10
    // the phantom is clear of the crate, and only the falling body can add entries.
    phantom->setPosition(hkVector4(10, y, 20));
    hkRigidBody* falling = addBox(m_world, hkVector4(10, y, 23), 0.2f);
    step(120);
    EXPECT_EQ(log.m_added, std::vector<const hkCollidable*>{falling->getCollidable()});
    EXPECT_EQ(log.m_removed, std::vector<const hkCollidable*>{falling->getCollidable()});
    // The phantom has to go before this round ends, since its listener is a local of the loop
    // body.
    m_world->removePhantom(phantom);
    phantom->removeReference();
    y += 20.0f;
  }
}

// The navigation blocker's box: what lies in the box counts, wherever it points; the box itself
// has no rotation to ignore, a rotated body counts by its own box.
TEST_F(Overlap, AabbPhantomReportsWhatIsInItsBox) {
  hkRigidBody* inside = addBox(m_world, hkVector4(1, 1, 1), 0.3f, 0, HK_MOTION_FIXED);
  // Unturned, this box would start at x = 2.5, just outside the phantom's 2.4.
  hkRigidBody* turned = addBox(m_world, hkVector4(2.8f, 1, 1), 0.3f, 0, HK_MOTION_KEYFRAMED);
  // A quaternion takes the sine and cosine of half the angle: 0.3927 radians is 22.5 degrees.
  turned->setRotation(hkQuaternion(0, 0, std::sin(0.3926991f), std::cos(0.3926991f)));  // 45 degrees
  addBox(m_world, hkVector4(6, 1, 1), 0.3f, 0, HK_MOTION_FIXED);
  hkAabb box;
  box.m_min.set(0, 0, 0);
  box.m_max.set(2.4f, 2, 2);
  auto* phantom = new hkAabbPhantom(box);
  phantom->addPhantomOverlapListener(&m_log);
  // Overlaps with bodies already in the world are found while the phantom is added, so the checks
  // below need no step.
  m_world->addPhantom(phantom);
  // The turned box reaches 2.8 - 0.3 * sqrt 2 = 2.38 < 2.4 only when turned.
  EXPECT_TRUE(lists(phantom, inside->getCollidable()));
  EXPECT_TRUE(lists(phantom, turned->getCollidable()));
  EXPECT_EQ(phantom->getOverlappingCollidables().getSize(), 2);
  hkAabb out;
  phantom->calcAabb(out);
  // An exact comparison: the phantom gives back the box it was made with, with no margin added.
  EXPECT_EQ(out.m_max(0), 2.4f);
  m_world->removePhantom(phantom);
  // Taking the phantom out reports a removal for each of the two bodies it listed.
  EXPECT_EQ(m_log.m_removed.size(), 2u);
  phantom->removeReference();
}

TEST_F(Overlap, BoxAndCapsulePhantomsAnswerTheirTypeAndBox) {
  // With the radius added at both ends the capsule runs from z = 0 to 1.88 in its own frame.
  auto* capsule = new hkCapsuleShape(hkVector4(0, 0, 0.39f), hkVector4(0, 0, 1.49f), 0.39f);
  // Half of 90 degrees is 0.7854 radians. Turned about y, the capsule's length lies along x, so
  // the box runs from x = 1 to 2.88 and reaches 0.39 to each side in y and z.
  hkTransform lying(hkQuaternion(0, std::sin(0.7853982f), 0, std::cos(0.7853982f)), hkVector4(1, 2, 3));  // z to x
  auto* phantom = new hkSimpleShapePhantom(capsule, lying);
  capsule->removeReference();
  EXPECT_EQ(phantom->getType(), HK_PHANTOM_SIMPLE_SHAPE);
  hkAabb box;
  // The phantom is not in a world here; its shape and transform are enough for the box.
  phantom->calcAabb(box);
  EXPECT_NEAR(box.m_min(0), 1.0f, 1e-3);
  EXPECT_NEAR(box.m_max(0), 1.0f + 1.88f, 1e-3);
  EXPECT_NEAR(box.m_min(2), 3.0f - 0.39f, 1e-3);
  EXPECT_NEAR(box.m_max(1), 2.0f + 0.39f, 1e-3);
  phantom->removeReference();

  hkAabb given;
  given.m_min.set(-1, -2, -3);
  given.m_max.set(1, 2, 3);
  auto* aabb = new hkAabbPhantom(given);
  EXPECT_EQ(aabb->getType(), HK_PHANTOM_AABB);
  aabb->calcAabb(box);
  EXPECT_EQ(box.m_min(1), -2.0f);
  EXPECT_EQ(box.m_max(2), 3.0f);
  aabb->removeReference();
}

// Rays meet a phantom where it is now and only while the filter lets its word meet theirs.
class RefuseRaysOn : public hkNullCollisionFilter {
 public:
  // Looks only at the target's word, so whatever word the ray carries it passes through a phantom
  // of word 13.
  bool isCollisionEnabled(const hkWorldRayCastInput&, const hkCollidable& c) const override {
    return c.getCollisionFilterInfo() != 13;
  }
  using hkNullCollisionFilter::isCollisionEnabled;
};

TEST_F(Overlap, MovedAndRefilteredPhantomsMeetRaysAccordingly) {
  auto* filter = new RefuseRaysOn;
  m_world->setCollisionFilter(filter);
  filter->removeReference();
  hkSimpleShapePhantom* phantom = addSpherePhantom(hkVector4(0, 0, 0));
  auto down = [this](float x) { return castClosest(hkVector4(x, 0, 10), hkVector4(x, 0, -10)).hasHit(); };
  EXPECT_TRUE(down(0));
  // The move goes through the base class pointer and must shift what rays find just as a call on
  // the phantom's own type does.
  hkShapePhantom* shaped = phantom;  // as the navigation blocker places it
  shaped->setPosition(hkVector4(5, 0, 0));
  EXPECT_FALSE(down(0));
  EXPECT_TRUE(down(5));
  // A copy, so changing it moves nothing until setTransform hands it back.
  hkTransform t = phantom->getTransform();
  t.setTranslation(hkVector4(-5, 0, 0));
  phantom->setTransform(t);
  EXPECT_FALSE(down(5));
  EXPECT_TRUE(down(-5));
  phantom->getCollidableRw()->setCollisionFilterInfo(13);
  // The word is written straight into the collidable, so the world has to be told afterwards, here
  // and again when the word goes back to 0.
  m_world->updateCollisionFilterOnPhantom(phantom);
  EXPECT_FALSE(down(-5));
  phantom->getCollidableRw()->setCollisionFilterInfo(0);
  m_world->updateCollisionFilterOnPhantom(phantom);
  EXPECT_TRUE(down(-5));
}

// Added, listened to, queried and removed with every creator reference dropped on the way, as
// the game's triggers and melee do: the sanitizer sees nothing left and nothing used after.
TEST_F(Overlap, PhantomsComeAndGoWithTheirReferences) {
  addBox(m_world, hkVector4(0, 0, 0), 0.5f, 0, HK_MOTION_FIXED);
  for (int round = 0; round < 3; ++round) {
    auto* sphere = new hkSphereShape(0.25f);
    hkTransform at;
    at.setIdentity();
    auto* phantom = new hkSimpleShapePhantom(sphere, at, 20);
    sphere->removeReference();
    phantom->addPhantomOverlapListener(&m_log);
    m_world->addPhantom(phantom);
    hkAllCdBodyPairCollector all;
    phantom->getPenetrations(all);
    EXPECT_EQ(all.getHits().getSize(), 1);
    if (round == 1) {
      auto* bigger = new hkSphereShape(0.3f);
      // The larger sphere still overlaps the same box, so the swap brings no further event, and
      // the totals below stay at one added and one removed per round.
      phantom->setShape(bigger);
      bigger->removeReference();  // the phantom holds the only one left
    }
    m_world->removePhantom(phantom);
    // The creator's reference is still held, so this second call gets a live phantom; it must not
    // be dropped before this line.
    EXPECT_FALSE(m_world->removePhantom(phantom));  // a second removal is refused
    phantom->removeReference();
  }
  EXPECT_EQ(m_world->getNumPhantoms(), 0);
  EXPECT_EQ(m_log.m_added.size(), 3u);
  EXPECT_EQ(m_log.m_removed.size(), 3u);
}

}  // namespace
}  // namespace physkit_test
