// Ten ragdolls of 11 capsules and 10 joints each, pushed over onto a floor and stepped for 600
// frames (ten seconds): through the kit layer, and in the same run the same bodies and joints
// built directly in the simulation library, with a pair filter and a contact hook doing what the
// layer's do. Each iteration runs both; the counters give each one's time and the layer's
// overhead as the ratio of the two.
#include <BulletDynamics/ConstraintSolver/btConeTwistConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/physkit/sidebyside.h"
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
    physkit_bench::addBoxFloor(m_world, 40.0f);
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

// What the layer's broad-phase filter does for every new pair: objects without an owner and
// pairs of bodies that never move are turned away, the rest go to a filter (the layer's world
// filter lets everything meet).
struct ReferencePairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    if (!a->getUserPointer() || !b->getUserPointer()) return false;
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    return (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0;
  }
};

// The layer's contact hook: after collision detection, every manifold with points is looked at
// for bodies with listeners (none here, as in the layer's scene).
struct ReferenceWorld : btDiscreteDynamicsWorld {
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  void performDiscreteCollisionDetection() override {
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    btDispatcher* dispatcher = getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
      btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
      if (manifold->getNumContacts() == 0) continue;
      m_listened += manifold->getBody0()->getUserIndex() + manifold->getBody1()->getUserIndex();
    }
  }
  long m_listened = 0;
};

// The layer's near callback: the pair goes to the narrow phase as usual.
void referenceNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The same scene with the simulation library's own objects and settings as the layer makes them.
struct ReferenceScene {
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btAxisSweep3 m_broadphase{btVector3(-2500, -2500, -2500), btVector3(2500, 2500, 2500), 16002};
  btSequentialImpulseConstraintSolver m_solver;
  ReferencePairFilter m_pairFilter;
  std::unique_ptr<ReferenceWorld> m_world;
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> m_constraints;

  ReferenceScene() {
    m_config.setConvexConvexMultipointIterations(3, 3);
    m_dispatcher.setNearCallback(referenceNearCallback);
    m_world = std::make_unique<ReferenceWorld>(&m_dispatcher, &m_broadphase, &m_solver, &m_config);
    m_world->getPairCache()->setOverlapFilterCallback(&m_pairFilter);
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
    m_bodies.back()->setUserPointer(this);  // every body has an owner, as the layer's do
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
      btVector3 inChild = pivot - child->getWorldTransform().getOrigin();
      btVector3 inParent = pivot - parent->getWorldTransform().getOrigin();
      // As the layer joins them: the pivot, cone and twist on a cone joint, the plane limits and
      // friction on a second joint whose frames put the plane axis on z.
      float cone = physkit_test::kRagdollCone;
      float planeLimit = physkit_test::kRagdollPlane;
      float twistLimit = physkit_test::kRagdollTwist;
      auto* coneJoint =
          new btConeTwistConstraint(*parent, *child, btTransform(basis, inParent), btTransform(basis, inChild));
      coneJoint->setLimit(cone, cone, twistLimit, 1.0f, 0.8f, 1.0f);
      for (int axis = 0; axis < 3; ++axis) coneJoint->setParam(BT_CONSTRAINT_ERP, 0.8f, axis);
      coneJoint->setOverrideNumSolverIterations(20);
      btMatrix3x3 planeBasis(x.x(), y.cross(x).x(), y.x(), x.y(), y.cross(x).y(), y.y(), x.z(), y.cross(x).z(), y.z());
      auto* planeJoint = new btGeneric6DofSpring2Constraint(*parent, *child, btTransform(planeBasis, inParent),
                                                            btTransform(planeBasis, inChild), RO_XYZ);
      planeJoint->setLinearLowerLimit(btVector3(1, 1, 1));
      planeJoint->setLinearUpperLimit(btVector3(-1, -1, -1));
      planeJoint->setAngularLowerLimit(btVector3(1, -planeLimit, 1));
      planeJoint->setAngularUpperLimit(btVector3(-1, planeLimit, -1));
      for (int axis = 3; axis < 6; ++axis) planeJoint->setParam(BT_CONSTRAINT_STOP_ERP, 0.8f, axis);
      planeJoint->setOverrideNumSolverIterations(20);
      for (int axis = 3; axis < 6; ++axis) {
        planeJoint->enableMotor(axis, true);
        planeJoint->setTargetVelocity(axis, 0.0f);
        planeJoint->setMaxMotorForce(axis, 0.5f);
      }
      for (btTypedConstraint* joint :
           {static_cast<btTypedConstraint*>(coneJoint), static_cast<btTypedConstraint*>(planeJoint)}) {
        m_constraints.emplace_back(joint);
        m_world->addConstraint(joint, true);
      }
    }
    bodies[1]->applyCentralImpulse(btVector3(0, 15, 0));
  }
};

void BM_Ragdolls10_LayerAgainstDirect(benchmark::State& state) {
  physkit_bench::stepSideBySide<KitScene, ReferenceScene>(state, kFrames, kDt);
}
BENCHMARK(BM_Ragdolls10_LayerAgainstDirect)->Unit(benchmark::kMillisecond);

}  // namespace
