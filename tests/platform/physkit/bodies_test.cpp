// Rigid bodies as the ragdoll and object code use them: prototypes copied through their
// construction info, angular impulses, fixed bodies moved through key-framed motion.
#include "physkit_fixture.h"

namespace physkit_test {
namespace {

class Bodies : public PhysWorld {};

hkRigidBody* makeCapsulePrototype() {
  auto* capsule = new hkCapsuleShape(hkVector4(0, 0, -0.3f), hkVector4(0, 0, 0.3f), 0.1f);
  hkRigidBodyCinfo info;
  info.m_shape = capsule;
  info.m_mass = -1.0f;
  info.m_qualityType = 2;
  info.m_motionType = static_cast<hkMotionType>(0);
  info.m_mass = 4.0f;
  info.m_linearDamping = 0.1f;
  info.m_angularDamping = 0.2f;
  info.m_friction = 0.7f;
  info.m_motionType = HK_MOTION_SIMULATED;
  hkInertiaTensorComputer::setShapeVolumeMassProperties(capsule, 4.0f, info);
  auto* body = new hkRigidBody(info);
  capsule->removeReference();
  return body;
}

TEST_F(Bodies, CapsulePrototypeCopiedOntoANewBodyKeepsItsValuesAndFalls) {
  hkRigidBody* prototype = makeCapsulePrototype();
  hkRigidBodyCinfo info;
  prototype->getCinfo(info);
  info.m_position.set(1, 2, 10);
  info.m_collisionFilterInfo = 19;
  auto* body = new hkRigidBody(info);
  prototype->removeReference();

  hkRigidBodyCinfo copy;
  body->getCinfo(copy);
  EXPECT_EQ(copy.m_motionType, HK_MOTION_SIMULATED);
  EXPECT_EQ(copy.m_qualityType, 2);
  EXPECT_FLOAT_EQ(copy.m_mass, 4.0f);
  EXPECT_FLOAT_EQ(body->getMassInv(), 0.25f);
  EXPECT_NEAR(copy.m_linearDamping, 0.1f, 1e-6);
  EXPECT_NEAR(copy.m_angularDamping, 0.2f, 1e-6);
  EXPECT_FLOAT_EQ(copy.m_friction, 0.7f);
  EXPECT_FLOAT_EQ(copy.m_restitution, 0.4f);
  EXPECT_EQ(copy.m_collisionFilterInfo, 19u);
  EXPECT_EQ(copy.m_shape, info.m_shape);
  EXPECT_TRUE(body->isSimulated());

  m_world->addEntity(body);
  body->removeReference();
  step(30);
  // Half a second of fall (1.2 units), slowed a little by the linear damping.
  EXPECT_LT(body->getPosition()(2), 10.0f - 1.0f);
  EXPECT_GT(body->getPosition()(2), 10.0f - 0.5f * 9.8f * 0.25f - 0.05f);
  EXPECT_LT(body->getLinearVelocity()(2), -4.0f);
}

TEST_F(Bodies, KeyframedAndFixedBodiesHaveNoInverseMass) {
  hkRigidBody* keyframed = addBox(m_world, hkVector4(0, 0, 0), 0.5f, 0, HK_MOTION_KEYFRAMED);
  hkRigidBody* fixed = addBox(m_world, hkVector4(5, 0, 0), 0.5f, 0, HK_MOTION_FIXED);
  hkRigidBody* dynamic = addBox(m_world, hkVector4(10, 0, 0));
  EXPECT_EQ(keyframed->getMassInv(), 0.0f);
  EXPECT_EQ(fixed->getMassInv(), 0.0f);
  EXPECT_FLOAT_EQ(dynamic->getMassInv(), 0.1f);
}

TEST_F(Bodies, AngularImpulseTurnsABodyByTheInverseInertia) {
  // A 2 x 1 x 0.5 box turned a quarter about z: world x runs along the box's own y.
  auto* shape = new hkBoxShape(hkVector4(1.0f, 0.5f, 0.25f), 0.05f);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_position.set(0, 0, 50);
  info.m_rotation.set(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
  info.m_angularDamping = 0.0f;
  hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 10.0f, info);
  auto* body = new hkRigidBody(info);
  shape->removeReference();
  m_world->addEntity(body);
  body->removeReference();

  body->applyAngularImpulse(hkVector4(2, 0, 0));
  EXPECT_NEAR(body->getAngularVelocity()(0), 2.0f / info.m_inertiaTensor(1, 1), 1e-4);
  EXPECT_NEAR(body->getAngularVelocity()(1), 0.0f, 1e-5);
  body->applyAngularImpulse(hkVector4(0, 0, -3));
  EXPECT_NEAR(body->getAngularVelocity()(2), -3.0f / info.m_inertiaTensor(2, 2), 1e-4);
  EXPECT_EQ(body->getLinearVelocity().length3(), 0.0f);

  // Not finite: refused.
  body->applyAngularImpulse(hkVector4(NAN, 0, 0));
  EXPECT_TRUE(std::isfinite(body->getAngularVelocity()(0)));
}

TEST_F(Bodies, FixedBodyMovedThroughKeyframedMotionIsFoundThereAndStaysFixed) {
  hkRigidBody* fixed = addBox(m_world, hkVector4(0, 0, 0), 0.5f, 0, HK_MOTION_FIXED);
  // In a world a fixed body is not moved directly.
  fixed->setPosition(hkVector4(5, 0, 0));
  EXPECT_EQ(fixed->getPosition()(0), 0.0f);

  fixed->setMotionType(HK_MOTION_KEYFRAMED);
  fixed->setPosition(hkVector4(5, 0, 3));
  fixed->setMotionType(HK_MOTION_FIXED);
  EXPECT_TRUE(fixed->isFixed());
  EXPECT_FALSE(fixed->isActive());

  hkWorldRayCastOutput hit = castClosest(hkVector4(5, 0, 10), hkVector4(5, 0, -10));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_rootCollidable, fixed->getCollidable());
  EXPECT_NEAR(10.0f - 20.0f * hit.m_hitFraction, 3.5f, 0.01f);
  EXPECT_FALSE(castClosest(hkVector4(0, 0, 10), hkVector4(0, 0, -10)).hasHit());

  step(30);
  EXPECT_EQ(fixed->getPosition()(2), 3.0f);
  EXPECT_EQ(fixed->getLinearVelocity().length3(), 0.0f);
}

TEST_F(Bodies, BodyWithItsFrameAtOneEndTurnsAboutItsCentreOfMass) {
  // A capsule from its frame's origin 1 along x: the centre of mass is at x = 0.5.
  auto* shape = new hkCapsuleShape(hkVector4(0, 0, 0), hkVector4(1, 0, 0), 0.1f);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_position.set(0, 0, 50);
  info.m_angularDamping = 0.0f;
  hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 2.0f, info);
  EXPECT_NEAR(info.m_centerOfMass(0), 0.5f, 1e-5);
  auto* body = new hkRigidBody(info);
  shape->removeReference();
  m_world->addEntity(body);
  body->removeReference();
  EXPECT_NEAR(body->getCenterOfMassInWorld()(0), 0.5f, 1e-5);
  EXPECT_NEAR(body->getPosition()(0), 0.0f, 1e-5);

  // Half a turn about z: the centre stays (gravity aside), the frame swings round to x = 1.
  const hkReal spin = 3.14159265f / 0.5f;
  body->setAngularVelocity(hkVector4(0, 0, spin));
  step(30);
  EXPECT_NEAR(body->getCenterOfMassInWorld()(0), 0.5f, 1e-3);
  EXPECT_NEAR(body->getPosition()(0), 1.0f, 0.01f);
  EXPECT_NEAR(body->getPosition()(1), 0.0f, 0.01f);

  // Rays find the shape where the frame says it is.
  hkTransform placed(hkQuaternion(0, 0, 0, 1), hkVector4(10, 0, 50));
  body->setTransform(placed);
  EXPECT_NEAR(body->getPosition()(0), 10.0f, 1e-5);
  hkWorldRayCastOutput hit = castClosest(hkVector4(10.9f, 0, 60), hkVector4(10.9f, 0, 40));
  ASSERT_TRUE(hit.hasHit());
  EXPECT_EQ(hit.m_rootCollidable, body->getCollidable());
  EXPECT_FALSE(castClosest(hkVector4(9.5f, 0, 60), hkVector4(9.5f, 0, 40)).hasHit());

  // A new centre moves the turning point, not the body.
  hkRigidBodyCinfo again;
  body->getCinfo(again);
  again.m_centerOfMass.set(0.2f, 0, 0);
  body->updateFromCinfo(again);
  EXPECT_NEAR(body->getPosition()(0), 10.0f, 1e-4);
  EXPECT_NEAR(body->getCenterOfMassInWorld()(0), 10.2f, 1e-4);
  EXPECT_TRUE(castClosest(hkVector4(10.9f, 0, 60), hkVector4(10.9f, 0, 40)).hasHit());
}

TEST_F(Bodies, UserDataStaysWithTheBody) {
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 0));
  EXPECT_EQ(box->getUserData(), 0u);
  box->setUserData(0xdeadbeefu);
  step(2);
  EXPECT_EQ(box->getUserData(), 0xdeadbeefu);
}

}  // namespace
}  // namespace physkit_test
