// Collision listeners hearing real contacts: added with the other body's material and speed,
// process calls at the body's delay, removed on separation, and the point's user value between.
#include <algorithm>

#include "physkit_fixture.h"

namespace physkit_test {
namespace {

constexpr hkReal kContactDt = 1.0f / 60.0f;

class Contacts : public PhysWorld {
 protected:
  // A fixed 20 x 20 slab whose top is at z = 0.
  void addFloor() {
    auto* shape = new hkBoxShape(hkVector4(10, 10, 0.5f), 0.0f);
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position.set(0, 0, -0.5f);
    info.m_motionType = HK_MOTION_FIXED;
    info.m_friction = 0.8f;
    info.m_restitution = 0.0f;
    m_floor = new hkRigidBody(info);
    shape->removeReference();
    m_world->addEntity(m_floor);
    m_floor->removeReference();
  }

  hkRigidBody* addBall(const hkVector4& position) {
    auto* shape = new hkSphereShape(0.25f);
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = position;
    info.m_restitution = 0.0f;
    hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 2.0f, info);
    auto* body = new hkRigidBody(info);
    shape->removeReference();
    m_world->addEntity(body);
    body->removeReference();
    return body;
  }

  hkRigidBody* m_floor = nullptr;
};

// Tags every new point with its own value and checks the value comes back with the point.
struct TaggingListener : hkCollisionListener {
  void contactPointAddedCallback(hkContactPointAddedEvent& event) override {
    ++m_added;
    m_speed = std::min(m_speed, event.m_projectedVelocity);
    m_material = event.m_materialB;
    m_other = event.m_bodyB->getRootCollidable();
    event.m_contactPointProperties->m_userData = 100 + hkUlong(m_added);
    m_live.push_back(100 + hkUlong(m_added));
  }
  void contactProcessCallback(hkContactProcessEvent& event) override {
    ++m_processed;
    for (int i = 0; i < event.m_numContactPoints; ++i) {
      hkUlong value = event.m_contactPointProperties[i]->m_userData;
      if (std::find(m_live.begin(), m_live.end(), value) == m_live.end()) ++m_strangers;
    }
  }
  void contactPointRemovedCallback(hkContactPointRemovedEvent& event) override {
    ++m_removed;
    m_removedOther = event.m_collidableB;
    auto it = std::find(m_live.begin(), m_live.end(), event.m_contactPointProperties->m_userData);
    if (it == m_live.end()) {
      ++m_strangers;
    } else {
      m_live.erase(it);
    }
  }

  int m_added = 0;
  int m_processed = 0;
  int m_removed = 0;
  int m_strangers = 0;  // values seen that no live point was given
  hkReal m_speed = 0.0f;
  hkMaterial m_material{-1, -1};
  const hkCollidable* m_other = nullptr;
  const hkCollidable* m_removedOther = nullptr;
  std::vector<hkUlong> m_live;
};

TEST_F(Contacts, DroppedBoxIsAddedProcessedAndRemovedWithItsUserValues) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 0.5f + 1.25f));
  box->m_processContactCallbackDelay = 0;
  TaggingListener listener;
  box->addCollisionListener(&listener);

  int steps = 0;
  while (listener.m_added == 0 && steps < 120) {
    m_world->stepDeltaTime(kContactDt);
    ++steps;
  }
  // The box lands flat: one added call for each of its four corners, all in one step.
  ASSERT_EQ(listener.m_added, 4);
  int landed = listener.m_added;
  // It fell 1.25: sqrt(2 * 9.8 * 1.25) = 4.95 towards the floor, give or take a step of fall.
  EXPECT_LT(listener.m_speed, -4.6f);
  EXPECT_GT(listener.m_speed, -5.3f);
  EXPECT_EQ(listener.m_other, m_floor->getCollidable());
  EXPECT_FLOAT_EQ(listener.m_material.m_friction, 0.8f);
  EXPECT_FLOAT_EQ(listener.m_material.m_restitution, 0.0f);
  EXPECT_EQ(listener.m_processed, 1);

  step(20);
  EXPECT_EQ(listener.m_added, landed);
  EXPECT_EQ(listener.m_processed, 21);
  EXPECT_EQ(listener.m_removed, 0);

  // Lifted clear of the floor: every point goes, each with the value set when it came.
  box->setPosition(hkVector4(0, 0, 5));
  box->setLinearVelocity(hkVector4(0, 0, 0));
  step(1);
  EXPECT_EQ(listener.m_removed, landed);
  EXPECT_TRUE(listener.m_live.empty());
  EXPECT_EQ(listener.m_strangers, 0);
  EXPECT_EQ(listener.m_removedOther, m_floor->getCollidable());
  EXPECT_EQ(listener.m_processed, 21);
  box->removeCollisionListener(&listener);
}

// Which children of a list-shaped body touched, as its listener hears them.
struct ChildListener : hkCollisionListener {
  void contactPointAddedCallback(hkContactPointAddedEvent& event) override {
    m_keys.push_back(event.m_bodyA->getShapeKey());
  }
  std::vector<hkShapeKey> m_keys;
};

TEST_F(Contacts, ChildrenOfABodyOffItsCentreOfMassAreNamedByTheirKeys) {
  addFloor();
  // Two boxes in a list, one at x = -1 and a larger one at x = 2: the centre of mass is off
  // the frame's origin.
  auto* small = new hkBoxShape(hkVector4(0.3f, 0.3f, 0.3f), 0.05f);
  auto* large = new hkBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.05f);
  auto* left = new hkTransformShape(small, hkTransform(hkQuaternion(0, 0, 0, 1), hkVector4(-1, 0, 0)));
  auto* right = new hkTransformShape(large, hkTransform(hkQuaternion(0, 0, 0, 1), hkVector4(2, 0, 0.2f)));
  const hkShape* children[] = {left, right};
  auto* list = new hkListShape(children, 2);
  for (hkShape* s : std::initializer_list<hkShape*>{small, large, right}) s->removeReference();
  hkRigidBodyCinfo info;
  info.m_shape = list;
  info.m_position.set(0, 0, 1.0f);
  hkInertiaTensorComputer::setShapeVolumeMassProperties(list, 10.0f, info);
  ASSERT_GT(info.m_centerOfMass(0), 0.5f);
  auto* body = new hkRigidBody(info);
  list->removeReference();
  m_world->addEntity(body);
  body->removeReference();
  left->removeReference();  // the list holds it

  // Rays stop above the floor.
  hkWorldRayCastOutput hit = castClosest(hkVector4(2, 0, 5), hkVector4(2, 0, 0.5f));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_rootCollidable, body->getCollidable());
  EXPECT_EQ(hit.m_shapeKey, 1u);
  EXPECT_EQ(castClosest(hkVector4(-1, 0, 5), hkVector4(-1, 0, 0.5f)).m_shapeKey, 0u);
  // A child moved inside the list is found at its new place once the body's box is brought up
  // to date by a step.
  left->setTransform(hkTransform(hkQuaternion(0, 0, 0, 1), hkVector4(-3, 0, 0)));
  step(1);
  EXPECT_FALSE(castClosest(hkVector4(-1, 0, 5), hkVector4(-1, 0, 0.5f)).hasHit());
  EXPECT_EQ(castClosest(hkVector4(-3, 0, 5), hkVector4(-3, 0, 0.5f)).m_shapeKey, 0u);
  left->setTransform(hkTransform(hkQuaternion(0, 0, 0, 1), hkVector4(-1, 0, 0)));

  ChildListener listener;
  body->addCollisionListener(&listener);
  step(90);
  body->removeCollisionListener(&listener);
  // Both boxes land.
  EXPECT_NE(std::find(listener.m_keys.begin(), listener.m_keys.end(), 1u), listener.m_keys.end());
  EXPECT_NE(std::find(listener.m_keys.begin(), listener.m_keys.end(), 0u), listener.m_keys.end());
  for (hkShapeKey key : listener.m_keys) EXPECT_LE(key, 1u);
}

TEST_F(Contacts, ProcessCallsComeEveryDelayPlusOneSteps) {
  struct Case {
    hkUint16 m_delay;
    int m_expected;  // over 30 steps at rest
  };
  for (Case c : {Case{0, 30}, Case{1, 15}, Case{2, 10}, Case{29, 1}}) {
    SCOPED_TRACE(c.m_delay);
    TearDown();
    SetUp();
    addFloor();
    hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 0.6f));
    box->m_processContactCallbackDelay = c.m_delay;
    TaggingListener listener;
    box->addCollisionListener(&listener);
    step(60);
    ASSERT_GT(listener.m_added, 0);
    int before = listener.m_processed;
    step(30);
    EXPECT_EQ(listener.m_processed - before, c.m_expected);
    box->removeCollisionListener(&listener);
  }
}

TEST_F(Contacts, ShorterDelayTakesOverAtOnce) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 0.6f));
  TaggingListener listener;
  box->addCollisionListener(&listener);
  step(60);
  int before = listener.m_processed;  // the default delay: one call in 65536 steps
  EXPECT_LE(before, 1);
  box->m_processContactCallbackDelay = 0;
  step(5);
  EXPECT_EQ(listener.m_processed - before, 5);
  box->removeCollisionListener(&listener);
}

TEST_F(Contacts, BodyLeavingTheWorldHasItsPointsRemovedAfterTheNextStep) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 0.6f));
  box->addReference();
  TaggingListener listener;
  m_floor->addCollisionListener(&listener);  // heard from the floor's side
  step(60);
  ASSERT_GT(listener.m_added, 0);
  EXPECT_EQ(listener.m_other, box->getCollidable());
  m_world->removeEntity(box);
  EXPECT_EQ(listener.m_removed, 0);
  step(1);
  EXPECT_EQ(listener.m_removed, listener.m_added);
  EXPECT_EQ(listener.m_removedOther, box->getCollidable());
  box->removeReference();
  m_floor->removeCollisionListener(&listener);
}

TEST_F(Contacts, FixedBodyMovedThroughKeyframedMotionEveryStepKeepsItsContacts) {
  addFloor();
  // A fixed pedestal on the floor and a box resting on it, as a ragdoll's fixed root body
  // moved under its pelvis every frame.
  hkRigidBody* pedestal = addBox(m_world, hkVector4(0, 0, 0.5f), 0.5f, 0, HK_MOTION_FIXED);
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 1.5f), 0.3f);
  box->m_processContactCallbackDelay = 0;
  step(60);
  TaggingListener listener;
  box->addCollisionListener(&listener);
  step(1);
  int added = listener.m_added;
  int processed = listener.m_processed;
  ASSERT_GT(added, 0);
  ASSERT_GT(processed, 0);
  for (int i = 0; i < 30; ++i) {
    pedestal->setMotionType(HK_MOTION_KEYFRAMED);
    // Placed again each step, a little further along each time.
    pedestal->setPosition(hkVector4(0.0002f * hkReal(i), 0, 0.5f));
    pedestal->setMotionType(HK_MOTION_FIXED);
    m_world->stepDeltaTime(kContactDt);
  }
  // The points found before the switches last through them: nothing removed, nothing new, a
  // process call every step, and the box still rests on the pedestal.
  EXPECT_EQ(listener.m_added, added);
  EXPECT_EQ(listener.m_removed, 0);
  EXPECT_EQ(listener.m_processed - processed, 30);
  EXPECT_NEAR(box->getPosition()(2), 1.3f, 0.03f);
  EXPECT_TRUE(pedestal->isFixed());
  box->removeCollisionListener(&listener);
}

TEST_F(Contacts, SwitchingMotionTypeDropsOnlyThePairsTheNewTypeCannotHave) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 0.6f));
  box->m_processContactCallbackDelay = 0;
  TaggingListener listener;
  box->addCollisionListener(&listener);
  step(60);
  int landed = listener.m_added;
  ASSERT_GT(landed, 0);
  // Key-framed and fixed bodies do not meet: its points with the floor go.
  box->setMotionType(HK_MOTION_KEYFRAMED);
  box->setLinearVelocity(hkVector4(0, 0, 0));
  step(1);
  EXPECT_EQ(listener.m_removed, landed);
  // Simulated again, resting where it is: it meets the floor at once and does not fall through.
  box->setMotionType(HK_MOTION_DYNAMIC);
  step(30);
  EXPECT_GT(listener.m_added, landed);
  EXPECT_NEAR(box->getPosition()(2), 0.5f, 0.03f);
  box->removeCollisionListener(&listener);
}

}  // namespace
}  // namespace physkit_test
