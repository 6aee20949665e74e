// Hull and chassis controls: a list-shaped hull whose named children tag its contacts and rays,
// per-child filter words against rays, the centre of mass moved in place, and a body that
// never sleeps unless forced.
#include <cstdint>
#include <utility>
#include <vector>

#include "physkit_fixture.h"

namespace physkit_test {
namespace {

// The filter words of the game's tables that these tests use: 1 the world, 15 a chassis, 19 a
// wheel or suspension ray, 30 a hull part; 0 meets everything.
class TableFilter : public hkCollisionFilter {
 public:
  static bool meets(hkUint32 a, hkUint32 b) {
    if (a == 0 || b == 0) return true;
    constexpr std::pair<hkUint32, hkUint32> kPairs[] = {{1, 15}, {1, 19}, {15, 30}, {30, 30}, {15, 15}};
    for (auto [x, y] : kPairs) {
      if ((a == x && b == y) || (a == y && b == x)) return true;
    }
    return false;
  }
  bool isCollisionEnabled(const hkCollidable& a, const hkCollidable& b) const override {
    return meets(a.getCollisionFilterInfo(), b.getCollisionFilterInfo());
  }
  // Body a is the other body's root here.
  bool isCollisionEnabled(const hkCollisionInput&, const hkCdBody& a, const hkCdBody&,
                          const hkShapeCollection& collection, hkShapeKey key) const override {
    return meets(a.getRootCollidable()->getCollisionFilterInfo(), collection.getCollisionFilterInfo(key));
  }
  bool isCollisionEnabled(const hkShapeRayCastInput& input, const hkShapeCollection& collection,
                          hkShapeKey key) const override {
    return meets(input.m_filterInfo, collection.getCollisionFilterInfo(key));
  }
  bool isCollisionEnabled(const hkWorldRayCastInput& input, const hkCollidable& collidable) const override {
    return meets(input.m_filterInfo, collidable.getCollisionFilterInfo());
  }
};

// Name identifiers as the collision data gives them: the first word of a shape's user data.
constexpr uint32_t kLeftName = 0x4d033852;
constexpr uint32_t kRightName = 0xadec2b90;
constexpr hkShapeKey kBodyKey = 0;
constexpr hkShapeKey kLeftKey = 1;
constexpr hkShapeKey kRightKey = 2;

uint32_t nameOf(const hkShape* shape) {
  return shape && shape->getUserData() ? *reinterpret_cast<const uint32_t*>(shape->getUserData()) : 0;
}

class Hull : public PhysWorld {
 protected:
  void SetUp() override {
    PhysWorld::SetUp();
    auto* filter = new TableFilter;
    m_world->setCollisionFilter(filter);
    filter->removeReference();
    GridMesh grid(4, 20.0f, 0.0f);
    hkShape* floor = makeWorldShape(grid);
    addFixedBody(m_world, floor, nullptr, nullptr, 1);
    floor->removeReference();
  }

  // A body box on top (child 0, filter word 30), the left tread a box behind a transform
  // (child 1) and the right tread a capsule placed by its own ends (child 2); the treads reach
  // 0.4 lower than the body.
  hkRigidBody* addHull(const hkVector4& at, hkUint32 treadFilterInfo = 0) {
    auto* body = new hkBoxShape(hkVector4(1.0f, 1.5f, 0.3f), 0.05f);
    auto* leftTread = new hkBoxShape(hkVector4(0.2f, 1.4f, 0.2f), 0.05f);
    leftTread->setUserData(reinterpret_cast<hkUlong>(&kLeftName));
    auto* left = new hkTransformShape(leftTread, hkTransform(hkQuaternion(0, 0, 0, 1), hkVector4(-0.8f, 0, -0.5f)));
    auto* right = new hkCapsuleShape(hkVector4(0.8f, -1.2f, -0.5f), hkVector4(0.8f, 1.2f, -0.5f), 0.2f);
    right->setUserData(reinterpret_cast<hkUlong>(&kRightName));
    const hkShape* children[] = {body, left, right};
    auto* list = new hkListShape(children, 3);
    for (hkShape* s : std::initializer_list<hkShape*>{body, leftTread, left, right}) s->removeReference();
    hkRigidBodyCinfo info;
    info.m_shape = list;
    info.m_position = at;
    hkInertiaTensorComputer::setShapeVolumeMassProperties(list, 1000.0f, info);
    auto* hull = new hkRigidBody(info);
    m_world->addEntity(hull);
    hull->removeReference();
    // As the tank's set-up does: every child but the treads gets 30, then the filter is updated.
    list->setCollisionFilterInfo(kBodyKey, 30);
    list->setCollisionFilterInfo(kLeftKey, treadFilterInfo);
    list->setCollisionFilterInfo(kRightKey, treadFilterInfo);
    m_world->updateCollisionFilterOnEntity(hull);
    list->removeReference();  // the body holds it
    return hull;
  }
};

// The leaf a ray hit first, with its parent chain.
struct LeafHit : hkRayHitCollector {
  void addRayHit(const hkCdBody& body, const hkShapeRayCastCollectorOutput& hit) override {
    if (hit.m_hitFraction >= m_earlyOutHitFraction) return;
    m_earlyOutHitFraction = hit.m_hitFraction;
    m_key = body.getShapeKey();
    m_name = nameOf(body.getShape());
    m_root = body.getRootCollidable();
    m_wrapped = body.getParent() && body.getParent()->getShape() &&
                body.getParent()->getShape()->getType() == HK_SHAPE_TRANSFORM;
  }
  hkShapeKey m_key = HK_INVALID_SHAPE_KEY;
  uint32_t m_name = 0;
  const hkCollidable* m_root = nullptr;
  bool m_wrapped = false;
};

LeafHit castDown(const hkWorld* world, hkReal x, hkUint32 filterInfo) {
  hkWorldRayCastInput input;
  input.m_from.set(x, 0, 5);
  input.m_to.set(x, 0, -1);
  input.m_filterInfo = filterInfo;
  input.m_enableShapeCollectionFilter = 1;
  LeafHit hit;
  world->castRay(input, hit);
  return hit;
}

TEST_F(Hull, RaysMeetTheChildrenTheFilterTablesLetThrough) {
  hkRigidBody* hull = addHull(hkVector4(0, 0, 3));
  struct Case {
    hkReal m_x;
    hkUint32 m_ray;
    bool m_hitsHull;
    hkShapeKey m_key;
    uint32_t m_name;
    bool m_wrapped;
  };
  const Case cases[] = {
      {0.0f, 15, true, kBodyKey, 0, false},            // a chassis word meets a hull part
      {0.0f, 19, false, 0, 0, false},                  // a wheel ray passes the part to the floor
      {-0.8f, 19, true, kLeftKey, kLeftName, true},    // ... and stops at the tread behind it
      {0.8f, 19, true, kRightKey, kRightName, false},  // the other tread, no wrapper
      {-0.8f, 0, true, kBodyKey, 0, false},            // word 0 meets everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.m_x << " ray " << c.m_ray);
    LeafHit hit = castDown(m_world, c.m_x, c.m_ray);
    ASSERT_NE(hit.m_root, nullptr);
    EXPECT_EQ(hit.m_root == hull->getCollidable(), c.m_hitsHull);
    if (!c.m_hitsHull) continue;
    EXPECT_EQ(hit.m_key, c.m_key);
    EXPECT_EQ(hit.m_name, c.m_name);
    EXPECT_EQ(hit.m_wrapped, c.m_wrapped);
  }
}

// The children of the hull that touched, as its listener hears them.
struct TreadListener : hkCollisionListener {
  void contactPointAddedCallback(hkContactPointAddedEvent& event) override {
    const hkCdBody* hull = event.m_bodyA;
    m_touches.push_back({hull->getShapeKey(), nameOf(hull->getShape())});
    // A point records the tread that made it, for the process calls.
    event.m_contactPointProperties->m_userData = nameOf(hull->getShape());
  }
  void contactProcessCallback(hkContactProcessEvent& event) override {
    for (int i = 0; i < event.m_numContactPoints; ++i)
      m_processed.push_back(event.m_contactPointProperties[i]->m_userData);
  }
  std::vector<std::pair<hkShapeKey, uint32_t>> m_touches;
  std::vector<hkUlong> m_processed;
};

TEST_F(Hull, ContactsNameTheTreadThatTouched) {
  hkRigidBody* hull = addHull(hkVector4(0, 0, 1.2f));
  hull->m_processContactCallbackDelay = 0;
  TreadListener listener;
  hull->addCollisionListener(&listener);
  step(90);
  hull->removeCollisionListener(&listener);
  // It rests on its treads, the body clear of the floor.
  EXPECT_NEAR(hull->getPosition()(2), 0.7f, 0.05f);
  bool left = false, right = false;
  for (auto [key, name] : listener.m_touches) {
    EXPECT_NE(key, kBodyKey);
    EXPECT_EQ(name, key == kLeftKey ? kLeftName : kRightName);
    left = left || key == kLeftKey;
    right = right || key == kRightKey;
  }
  EXPECT_TRUE(left);
  EXPECT_TRUE(right);
  ASSERT_FALSE(listener.m_processed.empty());
  for (hkUlong name : listener.m_processed) EXPECT_TRUE(name == kLeftName || name == kRightName);
}

TEST_F(Hull, ChildrenMeetOnlyWhatTheirFilterWordsAllow) {
  // Treads of word 30 meet no floor of word 1: the hull falls through; treads of word 0 hold it
  // up while its body part, of word 30, hangs above the floor.
  hkRigidBody* through = addHull(hkVector4(-5, 0, 1.2f), 30);
  hkRigidBody* resting = addHull(hkVector4(5, 0, 1.2f), 0);
  step(90);
  EXPECT_LT(through->getPosition()(2), -1.0f);
  EXPECT_NEAR(resting->getPosition()(2), 0.7f, 0.05f);
}

// A cube on the floor, its centre of mass moved after it was made.
hkRigidBody* addCube(hkWorld* world, hkReal x, int deactivator) {
  auto* shape = new hkBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.05f);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_position.set(x, 0, 0.5f);
  info.m_rigidBodyDeactivatorType = deactivator;
  hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 100.0f, info);
  auto* body = new hkRigidBody(info);
  shape->removeReference();
  world->addEntity(body);
  body->removeReference();
  return body;
}

TEST_F(Hull, ABodyTipsTheWayItsCentreOfMassLies) {
  struct Case {
    hkReal m_offsetX;
    hkReal m_tilt;  // the body's X axis against world Z after the fall
  };
  const Case cases[] = {{0.8f, -1.0f}, {-0.8f, 1.0f}, {0.2f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_offsetX);
    hkRigidBody* cube = addCube(m_world, 0.0f, HK_DEACTIVATOR_NEVER);
    cube->setCenterOfMassLocal(hkVector4(c.m_offsetX, 0, 0));
    EXPECT_NEAR(cube->getPosition()(0), 0.0f, 1e-5f);  // the frame stays where it was
    EXPECT_NEAR(cube->getCenterOfMassInWorld()(0), c.m_offsetX, 1e-5f);
    step(180);
    hkRotation r;
    r.set(cube->getRotation());
    EXPECT_NEAR(r.getColumn(0)(2), c.m_tilt, 0.1f);
    m_world->removeEntity(cube);
  }
}

TEST_F(Hull, ANeverSleepingBodySleepsOnlyWhenForced) {
  hkRigidBody* sleeper = addCube(m_world, -3.0f, 2);
  hkRigidBody* chassis = addCube(m_world, 3.0f, HK_DEACTIVATOR_NEVER);
  EXPECT_EQ(chassis->getRigidBodyDeactivatorType(), HK_DEACTIVATOR_NEVER);
  step(600);
  EXPECT_FALSE(sleeper->isActive());
  EXPECT_TRUE(chassis->isActive());

  chassis->setLinearVelocity(hkVector4(1, 0, 0));
  chassis->forceDeactivate();
  step(1);
  EXPECT_FALSE(chassis->isActive());
  hkVector4 parked = chassis->getPosition();
  step(120);
  EXPECT_FALSE(chassis->isActive());
  EXPECT_NEAR(chassis->getPosition()(0), parked(0), 1e-5f);

  // A force at a point wakes it, and it stays awake at rest again.
  chassis->applyForce(hkVector4(0, 0, 500), hkVector4(3.4f, 0, 1.0f));
  EXPECT_TRUE(chassis->isActive());
  step(600);
  EXPECT_TRUE(chassis->isActive());
}

}  // namespace
}  // namespace physkit_test
