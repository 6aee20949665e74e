// Stepping the world: gravity, resting on a mesh floor, activation, impulses, motion types and
// collision listeners.
#include <cmath>

#include "physkit_fixture.h"

namespace physkit_test {
namespace {

class Simulation : public PhysWorld {
 protected:
  void addFloor() {
    GridMesh grid(4, 10.0f, 0.0f);
    hkShape* shape = makeWorldShape(grid);
    m_floorBody = addFixedBody(m_world, shape, &m_floor, nullptr);
    shape->removeReference();
  }

  int m_floor = 0;
  hkRigidBody* m_floorBody = nullptr;
};

TEST_F(Simulation, BoxFallsUnderGravityAndRestsOnMeshFloor) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(1, 1, 2.5f));
  EXPECT_TRUE(box->isActive());
  EXPECT_FALSE(m_floorBody->isActive());

  // Free fall for half a second: z = 2.5 - 9.8 / 2 * 0.25, v = -4.9.
  step(30);
  EXPECT_NEAR(box->getPosition()(2), 2.5f - 0.5f * 9.8f * 0.25f, 0.05f);
  EXPECT_NEAR(box->getLinearVelocity()(2), -4.9f, 0.05f);

  step(300);
  EXPECT_NEAR(box->getPosition()(2), 0.5f, 0.03f);
  EXPECT_NEAR(box->getPosition()(0), 1.0f, 0.05f);
  EXPECT_NEAR(box->getPosition()(1), 1.0f, 0.05f);
  EXPECT_LT(box->getLinearVelocity().length3(), 0.05f);

  // At rest long enough, the box goes to sleep; it can be woken.
  step(300);
  EXPECT_FALSE(box->isActive());
  box->forceActivate();
  EXPECT_TRUE(box->isActive());
}

TEST_F(Simulation, StepsThatAreNotPositiveDoNothing) {
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 10));
  for (hkReal dt : {0.0f, -0.1f, NAN, INFINITY}) m_world->stepDeltaTime(dt);
  EXPECT_EQ(box->getPosition()(2), 10.0f);
  EXPECT_EQ(box->getLinearVelocity()(2), 0.0f);
}

TEST_F(Simulation, PointImpulseChangesLinearAndAngularVelocity) {
  m_world->getImpl();
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 100));
  // Mass 10: an impulse of 10 through the centre gives 1 m/s.
  box->applyPointImpulse(hkVector4(10, 0, 0), hkVector4(0, 0, 100));
  EXPECT_NEAR(box->getLinearVelocity()(0), 1.0f, 1e-4);
  EXPECT_NEAR(box->getAngularVelocity().length3(), 0.0f, 1e-4);
  // Half a unit above the centre, the same impulse also turns the box about +y: torque 5 over
  // the unit cube's inertia 10 / 6 gives 3 rad/s.
  box->applyPointImpulse(hkVector4(10, 0, 0), hkVector4(0, 0, 100.5f));
  EXPECT_NEAR(box->getLinearVelocity()(0), 2.0f, 1e-4);
  EXPECT_NEAR(box->getAngularVelocity()(1), 3.0f, 1e-3);

  // A fixed body takes no impulse.
  hkRigidBody* wall = addBox(m_world, hkVector4(5, 0, 100), 0.5f, 0, HK_MOTION_FIXED);
  wall->applyPointImpulse(hkVector4(10, 0, 0), hkVector4(5, 0, 100));
  EXPECT_EQ(wall->getLinearVelocity().length3(), 0.0f);
}

TEST_F(Simulation, MotionTypesChangeHowTheBodyMoves) {
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 50));
  EXPECT_EQ(box->getMotionType(), HK_MOTION_DYNAMIC);

  box->setMotionType(HK_MOTION_FIXED);
  EXPECT_TRUE(box->isFixed());
  EXPECT_FALSE(box->isActive());
  step(30);
  EXPECT_EQ(box->getPosition()(2), 50.0f);
  box->setPosition(hkVector4(0, 0, 40));  // fixed and in a world: not moved
  EXPECT_EQ(box->getPosition()(2), 50.0f);

  // Key-framed: moves with its velocity, gravity does not act.
  box->setMotionType(HK_MOTION_KEYFRAMED);
  box->setLinearVelocity(hkVector4(2, 0, 0));
  step(60);
  EXPECT_NEAR(box->getPosition()(0), 2.0f, 1e-3);
  EXPECT_NEAR(box->getPosition()(2), 50.0f, 1e-4);

  box->setMotionType(HK_MOTION_DYNAMIC);
  EXPECT_TRUE(box->isActive());
  box->setLinearVelocity(hkVector4(0, 0, 0));
  step(30);
  EXPECT_LT(box->getPosition()(2), 49.0f);

  // Unknown motion types are refused.
  box->setMotionType(static_cast<hkMotionType>(3));
  EXPECT_EQ(box->getMotionType(), HK_MOTION_DYNAMIC);
}

TEST_F(Simulation, KeyframedBodyPushesDynamicBody) {
  addFloor();
  hkRigidBody* pusher = addBox(m_world, hkVector4(-3, 0, 0.5f), 0.5f, 0, HK_MOTION_KEYFRAMED);
  hkRigidBody* crate = addBox(m_world, hkVector4(0, 0, 0.5f));
  step(30);
  // Drive the pusher to x = 1 over one second of steps.
  for (int i = 0; i < 60; ++i) {
    hkQuaternion identity;
    hkKeyFrameUtility::applyHardKeyFrame(hkVector4(-3 + 4.0f * float(i + 1) / 60.0f, 0, 0.5f), identity, 60.0f, pusher);
    m_world->stepDeltaTime(1.0f / 60.0f);
  }
  EXPECT_NEAR(pusher->getPosition()(0), 1.0f, 1e-3);
  EXPECT_NEAR(pusher->getPosition()(2), 0.5f, 1e-3);
  EXPECT_GT(crate->getPosition()(0), 1.8f);
}

TEST_F(Simulation, ARotationReadsBackInTheSignItWasGiven) {
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 5), 0.5f, 0, HK_MOTION_KEYFRAMED);
  EXPECT_EQ(box->getRotation()(3), 1.0f);
  box->setRotation(hkQuaternion(0, 0, 0, -1));
  EXPECT_EQ(box->getRotation()(3), -1.0f);
  // A key frame's target sets the sign the turned body reads back in.
  const float s = std::sin(0.1f), c = std::cos(0.1f);  // a turn of 0.2 about z
  hkKeyFrameUtility::applyHardKeyFrame(hkVector4(0, 0, 5), hkQuaternion(0, 0, -s, -c), 60.0f, box);
  m_world->stepDeltaTime(1.0f / 60.0f);
  EXPECT_NEAR(box->getRotation()(2), -s, 1e-3f);
  EXPECT_NEAR(box->getRotation()(3), -c, 1e-3f);
}

struct RecordingListener : hkCollisionListener {
  void contactPointAddedCallback(hkContactPointAddedEvent& event) override {
    ++m_added;
    m_lastOther = event.m_bodyB->getRootCollidable();
    m_lastKey = event.m_bodyB->getShapeKey();
    m_lastSelf = event.m_bodyA->getRootCollidable();
    m_lastNormal = event.m_contactPoint->m_normal;
    m_lastPosition = event.m_contactPoint->m_position;
    m_minVelocity = std::min(m_minVelocity, event.m_projectedVelocity);
  }
  void contactProcessCallback(hkContactProcessEvent& event) override {
    ++m_processed;
    EXPECT_GT(event.m_numContactPoints, 0);
  }
  int m_added = 0;
  int m_processed = 0;
  const hkCollidable* m_lastOther = nullptr;
  const hkCollidable* m_lastSelf = nullptr;
  hkShapeKey m_lastKey = HK_INVALID_SHAPE_KEY;
  hkVector4 m_lastNormal;
  hkVector4 m_lastPosition;
  hkReal m_minVelocity = 0.0f;
};

TEST_F(Simulation, ContactListenerHearsImpactsOnTheFloor) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(2.5f, 2.5f, 3));
  box->m_processContactCallbackDelay = 0;  // process calls on every step
  RecordingListener listener;
  box->addCollisionListener(&listener);
  box->addCollisionListener(&listener);  // once only
  step(45);                              // it lands after about 0.71 s
  ASSERT_GT(listener.m_added, 0);
  int landed = listener.m_added;
  EXPECT_EQ(listener.m_lastSelf, box->getCollidable());
  EXPECT_EQ(listener.m_lastOther, m_floorBody->getCollidable());
  // The floor's triangle under the box: cell (2, 2) of 5-unit cells, k = 10.
  EXPECT_TRUE(listener.m_lastKey == 20u || listener.m_lastKey == 21u) << listener.m_lastKey;
  EXPECT_NEAR(listener.m_lastNormal(2), 1.0f, 1e-3);  // towards the box
  EXPECT_NEAR(listener.m_lastPosition(2), 0.0f, 0.05f);
  // It landed at about sqrt(2 * 9.8 * 2.5) = 7 m/s.
  EXPECT_LT(listener.m_minVelocity, -5.0f);
  EXPECT_GT(listener.m_processed, 0);

  // Once the box has settled, its resting contact is processed every step and new points no
  // longer appear.
  step(200);
  EXPECT_GE(listener.m_added, landed);
  int added = listener.m_added;
  int processed = listener.m_processed;
  step(10);
  EXPECT_EQ(listener.m_added, added);
  EXPECT_GE(listener.m_processed, processed + 10);

  box->removeCollisionListener(&listener);
  step(10);
  EXPECT_GE(listener.m_processed, processed + 10);
  EXPECT_LT(listener.m_processed, processed + 20);
}

// A listener that removes its own body from the world when it hears the first contact.
struct RemovingListener : hkCollisionListener {
  void contactPointAddedCallback(hkContactPointAddedEvent& event) override {
    hkWorldObject* self = event.m_bodyA->getRootCollidable()->getOwner();
    if (self->getWorld()) self->getWorld()->removeEntity(static_cast<hkEntity*>(self));
  }
};

TEST_F(Simulation, ListenerMayRemoveItsBody) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(0.5f, 0.5f, 1));
  RemovingListener listener;
  box->addCollisionListener(&listener);
  EXPECT_EQ(m_world->getNumEntities(), 2);
  step(60);
  EXPECT_EQ(m_world->getNumEntities(), 1);
}

TEST_F(Simulation, ValuesThatAreNotFiniteAreRefused) {
  addFloor();
  hkRigidBody* box = addBox(m_world, hkVector4(1, 1, 2));
  const hkVector4 bad(NAN, 0, INFINITY);
  box->setPosition(bad);
  box->setLinearVelocity(bad);
  box->setAngularVelocity(bad);
  box->applyPointImpulse(bad, hkVector4(1, 1, 2));
  box->applyPointImpulse(hkVector4(1, 0, 0), bad);
  box->applyForce(bad);
  hkKeyFrameUtility::applyHardKeyFrame(bad, hkQuaternion(), 60.0f, box);
  auto* sphere = new hkSphereShape(1.0f);
  auto* phantom = new hkSimpleShapePhantom(sphere, hkTransform::getIdentity());
  sphere->removeReference();
  m_world->addPhantom(phantom);
  phantom->removeReference();
  phantom->setPosition(bad);
  EXPECT_EQ(phantom->getTransform().getTranslation()(0), 0.0f);

  step(120);
  EXPECT_NEAR(box->getPosition()(0), 1.0f, 0.05f);
  EXPECT_NEAR(box->getPosition()(2), 0.5f, 0.03f);
}

TEST_F(Simulation, WorldAddsAndRemovesOnlyWhatIsRight) {
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 1));
  box->addReference();
  EXPECT_EQ(m_world->addEntity(box), nullptr);  // already in
  EXPECT_EQ(m_world->addEntity(nullptr), nullptr);
  EXPECT_TRUE(m_world->removeEntity(box));
  EXPECT_EQ(box->getWorld(), nullptr);
  EXPECT_FALSE(box->isActive());
  EXPECT_FALSE(m_world->removeEntity(box));  // not in
  EXPECT_EQ(box->getReferenceCount(), 1);
  box->removeReference();
}

}  // namespace
}  // namespace physkit_test

namespace physkit_test {
namespace {

struct VolumeCase {
  const char* m_name;
  hkShape* m_shape;
  hkVector4 m_diagonal;  // inertia for mass 6
  hkVector4 m_centre;
};

hkShape* offsetCube() {
  std::vector<hkVector4> v;
  for (int k = 0; k < 8; ++k) v.emplace_back((k & 1) ? 2.0f : 0.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f);
  hkStridedVertices strided;
  strided.m_vertices = &v[0](0);
  strided.m_numVertices = 8;
  hkArray<hkVector4> planes;
  hkGeometryUtil::computePlanesFromVertices(strided, planes);
  return new hkConvexVerticesShape(strided, planes, 0.0f);
}

hkShape* shiftedBox() {
  auto* box = new hkBoxShape(hkVector4(1, 2, 3), 0.0f);
  hkTransform t;
  t.setIdentity();
  t.setTranslation(hkVector4(0, 0, 5));
  auto* shape = new hkTransformShape(box, t);
  box->removeReference();
  return shape;
}

// Mass 6 in each: box m/3 (b^2 + c^2); sphere 2/5 m r^2; cube of side 2, m/6 (4 + 4); the
// capsule's axial and cross moments from its cylinder and end caps.
TEST_F(Simulation, ConstructionInfoCarriesTheShapesVolumeInertia) {
  const VolumeCase cases[] = {
      {"box", new hkBoxShape(hkVector4(1, 2, 3), 0.0f), hkVector4(26, 20, 10), hkVector4()},
      {"sphere", new hkSphereShape(1.0f), hkVector4(2.4f, 2.4f, 2.4f), hkVector4()},
      {"hull", offsetCube(), hkVector4(4, 4, 4), hkVector4(1, 0, 0)},
      {"transformed", shiftedBox(), hkVector4(26, 20, 10), hkVector4(0, 0, 5)},
      // r = 1, length 2: cylinder volume 2 pi, caps 4/3 pi; axial 6 (2pi/2 + 4/3pi 2/5) / V,
      // across 6 (2pi (3 + 4)/12 + 4/3pi (2/5 + 1 + 3/4)) / V, V = 10/3 pi.
      {"capsule", new hkCapsuleShape(hkVector4(0, 0, -1), hkVector4(0, 0, 1), 1.0f),
       hkVector4(6 * (7.0f / 6 + 4.0f / 3 * 2.15f) / (10.0f / 3), 6 * (7.0f / 6 + 4.0f / 3 * 2.15f) / (10.0f / 3),
                 6 * (1 + 4.0f / 3 * 0.4f) / (10.0f / 3)),
       hkVector4()},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    hkRigidBodyCinfo info;
    info.m_shape = c.m_shape;
    hkInertiaTensorComputer::setShapeVolumeMassProperties(c.m_shape, 6.0f, info);
    EXPECT_EQ(info.m_mass, 6.0f);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(info.m_inertiaTensor(i, i), c.m_diagonal(i), 1e-3f * c.m_diagonal(i));
      EXPECT_NEAR(info.m_inertiaTensor(i, (i + 1) % 3), 0.0f, 1e-4f);
      EXPECT_NEAR(info.m_centerOfMass(i), c.m_centre(i), 1e-4f);
    }
    auto* body = new hkRigidBody(info);
    hkRigidBodyCinfo back;
    body->getCinfo(back);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(back.m_inertiaTensor(i, i), info.m_inertiaTensor(i, i));
      EXPECT_EQ(back.m_centerOfMass(i), info.m_centerOfMass(i));
    }
    body->removeReference();
    c.m_shape->removeReference();
  }
}

TEST_F(Simulation, UpdateFromCinfoIsReadBack) {
  auto* shape = new hkBoxShape(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 3.0f, info);
  auto* body = new hkRigidBody(info);
  shape->removeReference();
  m_world->addEntity(body);

  hkRigidBodyCinfo changed;
  body->getCinfo(changed);
  changed.m_mass = 12.0f;
  changed.m_inertiaTensor.setDiagonal(1, 2, 3);
  changed.m_centerOfMass.set(0, 0, 0.25f);
  changed.m_friction = 0.9f;
  changed.m_restitution = 0.1f;
  changed.m_linearDamping = 0.2f;
  body->updateFromCinfo(changed);
  hkRigidBodyCinfo back;
  body->getCinfo(back);
  EXPECT_EQ(back.m_mass, 12.0f);
  EXPECT_EQ(back.m_inertiaTensor(1, 1), 2.0f);
  EXPECT_EQ(back.m_centerOfMass(2), 0.25f);
  EXPECT_NEAR(back.m_friction, 0.9f, 1e-6);
  EXPECT_NEAR(back.m_restitution, 0.1f, 1e-6);
  EXPECT_NEAR(back.m_linearDamping, 0.2f, 1e-6);

  // A tensor without a positive diagonal falls back to the shape's own (mass 12: 2 each).
  changed.m_inertiaTensor.setDiagonal(-1, 0, NAN);
  body->updateFromCinfo(changed);
  body->getCinfo(back);
  EXPECT_NEAR(back.m_inertiaTensor(0, 0), 2.0f, 1e-4);
  m_world->removeEntity(body);
  body->removeReference();
}

TEST_F(Simulation, KeyframedBoxIsAtItsTargetAfterOneStep) {
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 3), 0.5f, 0, HK_MOTION_KEYFRAMED);
  hkQuaternion turned(0, 0, std::sin(0.25f), std::cos(0.25f));  // 0.5 rad about z
  hkKeyFrameUtility::applyHardKeyFrame(hkVector4(0.3f, -0.2f, 3.1f), turned, 60.0f, box);
  m_world->stepDeltaTime(1.0f / 60.0f);
  EXPECT_NEAR(box->getPosition()(0), 0.3f, 1e-4);
  EXPECT_NEAR(box->getPosition()(1), -0.2f, 1e-4);
  EXPECT_NEAR(box->getPosition()(2), 3.1f, 1e-4);
  hkQuaternion q = box->getRotation();
  EXPECT_NEAR(std::fabs(q(2)), std::sin(0.25f), 1e-4);
  EXPECT_NEAR(std::fabs(q(3)), std::cos(0.25f), 1e-4);
}

}  // namespace
}  // namespace physkit_test
