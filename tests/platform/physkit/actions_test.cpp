// Actions run by the world's step: when they run and with what, which the world refuses, and the
// reorient action holding a body upright.
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "physkit_fixture.h"
#include "platform/physkit/hkaction.h"

namespace physkit_test {
namespace {

using Actions = PhysWorld;

// Records the step lengths it is run with.
class CountingAction : public hkUnaryAction {
 public:
  explicit CountingAction(hkEntity* body) : hkUnaryAction(body) {}
  void applyAction(const hkStepInfo& stepInfo) override {
    m_steps.push_back(stepInfo.m_deltaTime);
    m_inverses.push_back(stepInfo.m_invDeltaTime);
  }
  std::vector<hkReal> m_steps;
  std::vector<hkReal> m_inverses;
};

TEST_F(Actions, AUnaryActionRunsOncePerStepWithItsLength) {
  hkRigidBody* box = addBox(m_world, hkVector4(0, 0, 5));
  auto* action = new CountingAction(box);
  ASSERT_EQ(m_world->addAction(action), action);
  EXPECT_EQ(action->getWorld(), m_world);
  step(3, 1.0f / 60.0f);
  step(2, 1.0f / 30.0f);
  m_world->stepDeltaTime(0.0f);  // ignored by the world: no run either
  ASSERT_EQ(action->m_steps.size(), 5u);
  EXPECT_FLOAT_EQ(action->m_steps[0], 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(action->m_steps[4], 1.0f / 30.0f);
  EXPECT_FLOAT_EQ(action->m_inverses[4], 30.0f);

  // Asleep, the body's action rests with it.
  box->forceDeactivate();
  step(1);
  size_t runs = action->m_steps.size();
  step(5);
  EXPECT_EQ(action->m_steps.size(), runs);

  // A body leaving the world takes its action out.
  m_world->removeEntity(box);
  EXPECT_EQ(action->getWorld(), nullptr);
  EXPECT_EQ(m_world->getNumActions(), 0);
  action->removeReference();
}

TEST_F(Actions, TheWorldRefusesActionsItCannotRun) {
  hkRigidBody* inWorld = addBox(m_world, hkVector4(0, 0, 5));
  auto* shape = new hkBoxShape(hkVector4(0.5f, 0.5f, 0.5f));
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  auto* outside = new hkRigidBody(info);
  shape->removeReference();

  auto* bodiless = new CountingAction(nullptr);
  auto* onOutsider = new CountingAction(outside);
  auto* twice = new CountingAction(inWorld);
  auto* zeroAxis = new hkReorientAction(inWorld, hkVector4(0, 0, 0), hkVector4(0, 0, 1), 10.0f, 1.0f);
  auto* parallel = new hkReorientAction(inWorld, hkVector4(0, 0, 2), hkVector4(0, 0, 1), 10.0f, 1.0f);
  auto* notFinite =
      new hkReorientAction(inWorld, hkVector4(1, 0, 0), hkVector4(0, 0, 1), std::numeric_limits<hkReal>::infinity(), 1);
  EXPECT_EQ(m_world->addAction(nullptr), nullptr);
  for (hkAction* refused : std::initializer_list<hkAction*>{bodiless, onOutsider, zeroAxis, parallel, notFinite}) {
    EXPECT_EQ(m_world->addAction(refused), nullptr);
    refused->removeReference();
  }
  EXPECT_EQ(m_world->addAction(twice), twice);
  EXPECT_EQ(m_world->addAction(twice), nullptr);
  EXPECT_EQ(m_world->getNumActions(), 1);
  EXPECT_TRUE(m_world->removeAction(twice));
  EXPECT_FALSE(m_world->removeAction(twice));
  twice->removeReference();
  outside->removeReference();
}

// A tall box standing on the floor, turned 30 degrees about X.
hkRigidBody* addTiltedPost(hkWorld* world) {
  auto* shape = new hkBoxShape(hkVector4(0.2f, 0.2f, 1.0f), 0.05f);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  hkReal half = std::numbers::pi_v<hkReal> / 12.0f;  // half of 30 degrees
  info.m_rotation.set(std::sin(half), 0, 0, std::cos(half));
  info.m_position.set(0, 0, 1.1f);
  hkInertiaTensorComputer::setShapeVolumeMassProperties(shape, 50.0f, info);
  auto* body = new hkRigidBody(info);
  shape->removeReference();
  world->addEntity(body);
  body->removeReference();
  return body;
}

hkReal upright(const hkRigidBody* body) {
  hkRotation r;
  r.set(body->getRotation());
  return r.getColumn(2)(2);  // the body's Z axis against the world's
}

TEST_F(Actions, AReorientActionBringsATiltedBodyUpright) {
  auto* floor = new hkBoxShape(hkVector4(20, 20, 0.5f), 0.0f);
  hkRigidBodyCinfo info;
  info.m_shape = floor;
  info.m_position.set(0, 0, -0.5f);
  info.m_motionType = HK_MOTION_FIXED;
  auto* floorBody = new hkRigidBody(info);
  floor->removeReference();
  m_world->addEntity(floorBody);
  floorBody->removeReference();

  // Left alone, the post falls over.
  hkRigidBody* fallen = addTiltedPost(m_world);
  step(240);
  EXPECT_LT(upright(fallen), 0.5f);
  m_world->removeEntity(fallen);

  hkRigidBody* held = addTiltedPost(m_world);
  EXPECT_NEAR(upright(held), std::cos(std::numbers::pi_v<hkReal> / 6.0f), 1e-4f);
  auto* action = new hkReorientAction(held, hkVector4(1, 0, 0), hkVector4(0, 0, 1), 40.0f, 8.0f);
  ASSERT_EQ(m_world->addAction(action), action);
  action->removeReference();
  step(240);
  EXPECT_GT(upright(held), 0.999f);
  EXPECT_LT(held->getAngularVelocity().length3(), 0.05f);
}

}  // namespace
}  // namespace physkit_test
