// The tread controller on a hull in a world without gravity: each case hands it one step's
// contacts and measures the push they gave the hull over one physics step.

#include "object/treadcontroller_local.h"

#include <gtest/gtest.h>

#include <vector>

#include "corelib/random.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "tests/physics/testworld.h"

namespace {

constexpr hkReal kTreadStep = 1.0f / 60.0f;
constexpr hkReal kTreadHullMass = 2.0f;

hkWorldCinfo TreadWeightless() {
  hkWorldCinfo info = Physics::LevelWorldCinfo();
  info.m_gravity = hkVector4(0.0f, 0.0f, 0.0f);
  return info;
}

class TreadController : public ::testing::Test {
 protected:
  void SetUp() override {
    MathFunSRandom(7);
    m_leftShape = new hkBoxShape(hkVector4(0.3f, 2.0f, 0.3f), 0.0f);
    m_rightShape = new hkBoxShape(hkVector4(0.3f, 2.0f, 0.3f), 0.0f);
    m_ground = m_world.AddFixedBox(hkVector4(1.0f, 1.0f, 1.0f), hkVector4(0.0f, 0.0f, -50.0f), 1);
  }
  void TearDown() override {
    delete m_controller;
    if (m_hull) {
      m_world.World()->removeEntity(m_hull);
      m_hull->removeReference();
    }
    m_leftShape->removeReference();
    m_rightShape->removeReference();
  }
  // A box hull, upright or on its back, with its controller.
  void MakeHull(bool onItsBack = false) {
    hkBoxShape* box = new hkBoxShape(hkVector4(1.0f, 2.0f, 0.5f), 0.0f);
    hkRigidBodyCinfo info;
    info.m_shape = box;
    info.m_mass = kTreadHullMass;
    info.m_angularDamping = 0.0f;
    if (onItsBack) info.m_rotation = hkQuaternion(1.0f, 0.0f, 0.0f, 0.0f);  // half a turn about x
    m_hull = new hkRigidBody(info);
    box->removeReference();
    m_world.World()->addEntity(m_hull);
    m_controller = new CTreadController(m_hull, m_leftShape, m_rightShape);
  }
  // One process call with points tagged "L", "R" or "-" (no tread), all under the hull at
  // `x` with the ground's normal; then one step. The hull's speed gained along y.
  hkReal PushFrom(const char* tags, hkReal x = 0.0f) {
    std::vector<hkContactPoint> points;
    std::vector<hkContactPointProperties> properties;
    for (const char* t = tags; *t; ++t) {
      hkContactPoint p;
      p.m_position = hkVector4(x, 0.0f, -0.5f);
      p.m_normal = hkVector4(0.0f, 0.0f, 1.0f);
      points.push_back(p);
      hkContactPointProperties q;
      if (*t == 'L') q.m_userData = reinterpret_cast<hkUlong>(m_leftShape);
      if (*t == 'R') q.m_userData = reinterpret_cast<hkUlong>(m_rightShape);
      properties.push_back(q);
    }
    std::vector<hkContactPointProperties*> pointers;
    for (hkContactPointProperties& q : properties) pointers.push_back(&q);
    hkContactProcessEvent event;
    event.m_collidableA = m_hull->getCollidable();
    event.m_collidableB = m_ground->getCollidable();
    event.m_contactPoints = points.data();
    event.m_contactPointProperties = pointers.data();
    event.m_numContactPoints = int(points.size());
    const hkReal before = m_hull->getLinearVelocity()(1);
    m_controller->contactProcessCallback(event);
    m_world.World()->stepDeltaTime(kTreadStep);
    return m_hull->getLinearVelocity()(1) - before;
  }
  void RunTreads(hkReal left, hkReal right) {
    m_controller->setLeftVelocity(hkVector4(0.0f, left, 0.0f));
    m_controller->setRightVelocity(hkVector4(0.0f, right, 0.0f));
  }

  PhysicsTestWorld m_world{TreadWeightless()};
  hkBoxShape* m_leftShape = nullptr;
  hkBoxShape* m_rightShape = nullptr;
  hkRigidBody* m_ground = nullptr;
  hkRigidBody* m_hull = nullptr;
  CTreadController* m_controller = nullptr;
};

// One push per tread and step (5 per unit of mass, against the slip of a tread running
// forwards under a still hull), whatever the number of its points; untagged points push
// nothing, and a step without left points pushes only the right tread.
TEST_F(TreadController, OnePointPerTreadIsPushedAgainstTheSlip) {
  MakeHull();
  struct Case {
    const char* tags;
    int pushes;
  };
  const Case cases[] = {{"LLLRRR", 2}, {"RRR", 1}, {"L", 1}, {"", 0}};
  const hkReal onePush = 5.0f * kTreadStep;
  for (const Case& c : cases) {
    m_hull->setLinearVelocity(hkVector4(0.0f, 0.0f, 0.0f));
    m_hull->setAngularVelocity(hkVector4(0.0f, 0.0f, 0.0f));
    RunTreads(1.0f, 1.0f);
    EXPECT_NEAR(PushFrom(c.tags), c.pushes * onePush, 1e-4f) << c.tags;
  }
  // Untagged points never count for a tread: with one right point and three untagged ones
  // the right pick misses it in some steps and never pushes twice.
  int pushed = 0;
  for (int i = 0; i < 40; ++i) {
    m_hull->setLinearVelocity(hkVector4(0.0f, 0.0f, 0.0f));
    m_hull->setAngularVelocity(hkVector4(0.0f, 0.0f, 0.0f));
    const hkReal gain = PushFrom("R---");
    EXPECT_TRUE(gain < 1e-4f || std::fabs(gain - onePush) < 1e-4f) << gain;
    pushed += gain > 1e-4f ? 1 : 0;
  }
  EXPECT_GT(pushed, 0);
  EXPECT_LT(pushed, 40);
}

TEST_F(TreadController, ALeftOnlyStepTurnsTheHull) {
  MakeHull();
  RunTreads(1.0f, 0.0f);
  // The left tread's point at the hull's left side: the push along y turns the hull right.
  EXPECT_GT(PushFrom("L", -1.0f), 0.0f);
  EXPECT_LT(m_hull->getAngularVelocity()(2), 0.0f);
}

// A resting tank (filtered energy and tread speeds low) takes nothing; a tread speed above
// the rest limit pushes again.
TEST_F(TreadController, ARestingTankGetsNoTreadForces) {
  MakeHull();
  RunTreads(0.005f, -0.005f);
  EXPECT_EQ(PushFrom("LLRR"), 0.0f);
  RunTreads(0.05f, 0.0f);
  EXPECT_GT(std::fabs(PushFrom("LLRR")), 0.0f);
}

TEST_F(TreadController, ATankOnItsBackGetsNoTreadForces) {
  MakeHull(true);
  RunTreads(1.0f, 1.0f);
  EXPECT_EQ(PushFrom("LLRR"), 0.0f);
}

// The filter weighs each of the last four steps by its length.
TEST_F(TreadController, TheEnergyFilterWeighsTheLastFourStepsByLength) {
  MakeHull();
  CTreadController::CLpfEnergyAction energy(m_hull);
  EXPECT_EQ(energy.getLpfEnergy(), 0.0f);
  const struct {
    hkReal speed;
    hkReal step;
  } samples[] = {{100.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {3.0f, 2.0f}, {4.0f, 4.0f}};
  for (const auto& s : samples) {
    m_hull->setLinearVelocity(hkVector4(s.speed, 0.0f, 0.0f));
    m_hull->setAngularVelocity(hkVector4(0.0f, 0.0f, 10.0f));
    hkStepInfo step;
    step.m_deltaTime = s.step;
    energy.applyAction(step);
  }
  // The first sample has left the ring: (1 + 2 + 3 x 2 + 4 x 4) / 8, plus 0.1 x 10.
  EXPECT_NEAR(energy.getLpfLinearVelocity()(0), 25.0f / 8.0f, 1e-5f);
  EXPECT_NEAR(energy.getLpfEnergy(), 25.0f / 8.0f + 1.0f, 1e-5f);
}

TEST_F(TreadController, TheExtraGravityIsTheHullsMassTimesTheVector) {
  MakeHull();
  CSuperGravity gravity(m_hull, hkVector4(0.0f, 0.0f, -3.0f));
  EXPECT_FLOAT_EQ(gravity.getForce()(2), -3.0f * kTreadHullMass);
  hkStepInfo step;
  step.m_deltaTime = kTreadStep;
  gravity.applyAction(step);
  m_world.World()->stepDeltaTime(kTreadStep);
  EXPECT_NEAR(m_hull->getLinearVelocity()(2), -3.0f * kTreadStep, 1e-4f);
}

}  // namespace
