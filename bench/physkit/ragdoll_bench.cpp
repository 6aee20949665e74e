// Ten ragdolls of 11 capsules and 10 joints each, pushed over onto a floor and stepped for 600
// frames (ten seconds) per iteration: through the kit layer, and beside it the same bodies and
// joints built directly in the simulation library, so the layer's overhead shows as the ratio.
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "tests/platform/physkit/physkit_testragdoll.h"

namespace {

using physkit_test::TestBone;
using physkit_test::TestRagdoll;

constexpr int kRagdolls = 10;
constexpr int kFrames = 600;
constexpr float kDt = 1.0f / 60.0f;

hkVector4 offsetOf(int i) { return hkVector4(3.0f * float(i % 5), 3.0f * float(i / 5), 0.3f); }

struct KitScene {
  hkWorld* m_world = nullptr;
  std::vector<std::unique_ptr<TestRagdoll>> m_ragdolls;

  KitScene() {
    hkBaseSystem::init();
    m_world = new hkWorld(hkWorldCinfo());
    auto* shape = new hkBoxShape(hkVector4(40, 40, 0.5f), 0.0f);
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position.set(0, 0, -0.5f);
    info.m_motionType = HK_MOTION_FIXED;
    auto* floor = new hkRigidBody(info);
    shape->removeReference();
    m_world->addEntity(floor);
    floor->removeReference();
    for (int i = 0; i < kRagdolls; ++i) {
      m_ragdolls.push_back(std::make_unique<TestRagdoll>(m_world, offsetOf(i)));
      m_ragdolls.back()->m_bodies[1]->applyLinearImpulse(hkVector4(0, 15, 0));
    }
  }
  ~KitScene() {
    m_ragdolls.clear();
    m_world->removeReference();
  }
};

// The same scene with the simulation library's own objects and settings as the layer makes them.
struct ReferenceScene {
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btAxisSweep3 m_broadphase{btVector3(-2500, -2500, -2500), btVector3(2500, 2500, 2500), 16002};
  btSequentialImpulseConstraintSolver m_solver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_world;
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> m_constraints;

  ReferenceScene() {
    m_config.setConvexConvexMultipointIterations(3, 3);
    m_world = std::make_unique<btDiscreteDynamicsWorld>(&m_dispatcher, &m_broadphase, &m_solver, &m_config);
    m_world->setGravity(btVector3(0, 0, -9.8f));
    m_world->getSolverInfo().m_numIterations = 4;
    m_world->getSolverInfo().m_tau = 0.6f;
    m_world->getSolverInfo().m_damping = 1.0f;
    auto* floorShape = new btBoxShape(btVector3(40, 40, 0.5f));
    floorShape->setMargin(0);
    m_shapes.emplace_back(floorShape);
    addBody(floorShape, 0.0f, btVector3(0, 0, -0.5f));
    for (int i = 0; i < kRagdolls; ++i) addRagdoll(offsetOf(i));
  }

  ~ReferenceScene() {
    for (auto& c : m_constraints) m_world->removeConstraint(c.get());
    for (auto& b : m_bodies) m_world->removeRigidBody(b.get());
  }

  btRigidBody* addBody(btCollisionShape* shape, float mass, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform.setOrigin(at);
    ci.m_friction = 0.5f;
    ci.m_restitution = 0.4f;
    ci.m_angularDamping = 0.05f;
    m_bodies.push_back(std::make_unique<btRigidBody>(ci));
    m_world->addRigidBody(m_bodies.back().get());
    return m_bodies.back().get();
  }

  static btVector3 bt(const float (&v)[3]) { return btVector3(v[0], v[1], v[2]); }

  void addRagdoll(const hkVector4& offset) {
    btVector3 shift(offset(0), offset(1), offset(2));
    const std::vector<TestBone>& bones = physkit_test::testRagdollBones();
    std::vector<btRigidBody*> bodies;
    for (const TestBone& bone : bones) {
      // Held at its centre of mass, the middle of the capsule, as the layer holds its bodies.
      btVector3 half = (bt(bone.m_to) - bt(bone.m_from)) * 0.5f;
      btVector3 centres[2] = {-half, half};
      btScalar radii[2] = {physkit_test::kRagdollRadius, physkit_test::kRagdollRadius};
      auto* shape = new btMultiSphereShape(centres, radii, 2);
      m_shapes.emplace_back(shape);
      bodies.push_back(addBody(shape, physkit_test::kRagdollMass, bt(bone.m_from) + half + shift));
    }
    for (size_t i = 1; i < bones.size(); ++i) {
      hkVector4 twist, plane;
      physkit_test::testBoneAxes(bones[i], twist, plane);
      btVector3 x(twist(0), twist(1), twist(2));
      btVector3 y(plane(0), plane(1), plane(2));
      y = (y - x * x.dot(y)).normalized();
      btVector3 z = x.cross(y);
      btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
      btRigidBody* child = bodies[i];
      btRigidBody* parent = bodies[size_t(bones[i].m_parent)];
      btVector3 pivot = bt(bones[i].m_from) + shift;
      btTransform frameA(basis, pivot - child->getWorldTransform().getOrigin());
      btTransform frameB(basis, pivot - parent->getWorldTransform().getOrigin());
      auto* joint = new btGeneric6DofSpring2Constraint(*child, *parent, frameA, frameB, RO_XYZ);
      joint->setLinearLowerLimit(btVector3(0, 0, 0));
      joint->setLinearUpperLimit(btVector3(0, 0, 0));
      float cone = physkit_test::kRagdollCone;
      float planeLimit = physkit_test::kRagdollPlane;
      float twistLimit = physkit_test::kRagdollTwist;
      joint->setAngularLowerLimit(btVector3(-twistLimit, -cone, -planeLimit));
      joint->setAngularUpperLimit(btVector3(twistLimit, cone, planeLimit));
      for (int axis = 0; axis < 6; ++axis) joint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
      joint->setOverrideNumSolverIterations(20);
      for (int axis = 3; axis < 6; ++axis) {
        joint->enableMotor(axis, true);
        joint->setTargetVelocity(axis, 0.0f);
        joint->setMaxMotorForce(axis, 0.5f);
      }
      m_constraints.emplace_back(joint);
      m_world->addConstraint(joint, true);
    }
    bodies[1]->applyCentralImpulse(btVector3(0, 15, 0));
  }
};

void BM_KitRagdolls10(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<KitScene>();
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) scene->m_world->stepDeltaTime(kDt);
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KitRagdolls10)->Unit(benchmark::kMillisecond);

void BM_ReferenceRagdolls10(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<ReferenceScene>();
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) scene->m_world->stepSimulation(kDt, 0);
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReferenceRagdolls10)->Unit(benchmark::kMillisecond);

}  // namespace
