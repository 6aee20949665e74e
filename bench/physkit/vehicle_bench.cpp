// Three raycast vehicles driving and eight list-shaped hulls on their treads, each hull with two
// upright actions and a contact listener called on every step as a tank's tread controller is,
// stepped for 600 frames (ten seconds) through the kit layer; and in the same run the same
// chassis and hull bodies stepped bare in the simulation library. Each iteration runs both; the
// counters give each one's time and the layer's overhead as the ratio of the two.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "bench/physkit/sidebyside.h"
#include "tests/platform/physkit/physkit_testvehicle.h"

namespace {

using physkit_test::TestVehicle;

constexpr int kVehicles = 3;
constexpr int kHulls = 8;
constexpr int kFrames = 600;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kFloorHalf = 400.0f;

const btVector3 kHullHalf(1.2f, 2.5f, 0.4f);
const btVector3 kTreadHalf(0.3f, 2.4f, 0.25f);
constexpr float kTreadX = 1.0f;
constexpr float kTreadZ = -0.6f;
constexpr float kHullMass = 20000.0f;

hkVector4 vehicleAt(int i) { return hkVector4(8.0f * float(i), 0.0f, 0.9f); }
hkVector4 hullAt(int i) { return hkVector4(8.0f * float(i % 4), -20.0f - 10.0f * float(i / 4), 1.2f); }

// Counts the hull's contact points on every step, as a tread controller walks them.
struct TreadCounter : hkCollisionListener {
  void contactProcessCallback(hkContactProcessEvent& event) override { m_points += event.m_numContactPoints; }
  long m_points = 0;
};

struct KitScene {
  hkWorld* m_world = nullptr;
  std::vector<std::unique_ptr<TestVehicle>> m_vehicles;
  TreadCounter m_counter;
  std::vector<hkRigidBody*> m_hulls;

  KitScene() {
    hkBaseSystem::init();
    m_world = new hkWorld(hkWorldCinfo());
    physkit_bench::addBoxFloor(m_world, kFloorHalf);
    for (int i = 0; i < kVehicles; ++i) {
      m_vehicles.push_back(std::make_unique<TestVehicle>(m_world, vehicleAt(i)));
      m_vehicles.back()->m_input->setAccelerator(1.0f);
      m_vehicles.back()->m_input->setSteering(i == 1 ? 0.0f : i == 0 ? 0.5f : -0.5f);
    }
    for (int i = 0; i < kHulls; ++i) addHull(hullAt(i));
  }
  ~KitScene() {
    for (hkRigidBody* hull : m_hulls) hull->removeCollisionListener(&m_counter);
    m_vehicles.clear();
    m_world->removeReference();
  }

  void addHull(const hkVector4& at) {
    auto hk = [](const btVector3& v) { return hkVector4(v.x(), v.y(), v.z()); };
    auto* body = new hkBoxShape(hk(kHullHalf), 0.05f);
    auto* tread = new hkBoxShape(hk(kTreadHalf), 0.05f);
    auto* left = new hkTransformShape(tread, hkTransform(hkQuaternion(0, 0, 0, 1), hkVector4(-kTreadX, 0, kTreadZ)));
    auto* right = new hkTransformShape(tread, hkTransform(hkQuaternion(0, 0, 0, 1), hkVector4(kTreadX, 0, kTreadZ)));
    const hkShape* children[] = {body, left, right};
    auto* list = new hkListShape(children, 3);
    list->setCollisionFilterInfo(0, 30);
    for (hkShape* s : std::initializer_list<hkShape*>{body, tread, left, right}) s->removeReference();
    hkRigidBodyCinfo info;
    info.m_shape = list;
    info.m_position = at;
    hkInertiaTensorComputer::setShapeVolumeMassProperties(list, kHullMass, info);
    auto* hull = new hkRigidBody(info);
    list->removeReference();
    m_world->addEntity(hull);
    hull->removeReference();
    hull->m_processContactCallbackDelay = 0;
    hull->addCollisionListener(&m_counter);
    m_hulls.push_back(hull);
    for (const hkVector4& axis : {hkVector4(1, 0, 0), hkVector4(0, 1, 0)}) {
      auto* upright = new hkReorientAction(hull, axis, hkVector4(0, 0, 1), 20.0f, 4.0f);
      m_world->addAction(upright);
      upright->removeReference();
    }
  }
};

// The same bodies with the simulation library's own objects, without vehicles, actions or
// listeners: the chassis boxes and the hulls' compounds, each held at its centre of mass.
struct ReferenceScene {
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btAxisSweep3 m_broadphase{btVector3(-2500, -2500, -2500), btVector3(2500, 2500, 2500), 16002};
  btSequentialImpulseConstraintSolver m_solver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_world;
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btRigidBody>> m_bodies;

  ReferenceScene() {
    m_config.setConvexConvexMultipointIterations(3, 3);
    m_world = std::make_unique<btDiscreteDynamicsWorld>(&m_dispatcher, &m_broadphase, &m_solver, &m_config);
    m_world->setGravity(btVector3(0, 0, -9.8f));
    m_world->getSolverInfo().m_numIterations = 4;
    m_world->getSolverInfo().m_tau = 0.6f;
    auto* floor = own(new btBoxShape(btVector3(kFloorHalf, kFloorHalf, 0.5f)));
    floor->setMargin(0);
    addBody(floor, 0.0f, btVector3(0, 0, -0.5f));
    auto* chassis = own(new btBoxShape(
        btVector3(physkit_test::kChassisHalfX, physkit_test::kChassisHalfY, physkit_test::kChassisHalfZ)));
    for (int i = 0; i < kVehicles; ++i) addBody(chassis, 1000.0f, bt(vehicleAt(i)));
    auto* body = own(new btBoxShape(kHullHalf));
    auto* tread = own(new btBoxShape(kTreadHalf));
    auto* hull = new btCompoundShape(true, 3);
    hull->addChildShape(btTransform::getIdentity(), body);
    hull->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(-kTreadX, 0, kTreadZ)), tread);
    hull->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(kTreadX, 0, kTreadZ)), tread);
    own(hull);
    for (int i = 0; i < kHulls; ++i) addBody(hull, kHullMass, bt(hullAt(i)));
  }
  ~ReferenceScene() {
    for (auto& b : m_bodies) m_world->removeRigidBody(b.get());
  }

  static btVector3 bt(const hkVector4& v) { return btVector3(v(0), v(1), v(2)); }
  template <class Shape>
  Shape* own(Shape* shape) {
    m_shapes.emplace_back(shape);
    return shape;
  }
  void addBody(btCollisionShape* shape, float mass, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, shape, inertia);
    ci.m_startWorldTransform.setOrigin(at);
    ci.m_angularDamping = 0.05f;
    m_bodies.push_back(std::make_unique<btRigidBody>(ci));
    m_world->addRigidBody(m_bodies.back().get());
  }
};

void BM_Vehicles3Hulls8_LayerAgainstBareBodies(benchmark::State& state) {
  physkit_bench::stepSideBySide<KitScene, ReferenceScene>(state, kFrames, kDt);
}
BENCHMARK(BM_Vehicles3Hulls8_LayerAgainstBareBodies)->Unit(benchmark::kMillisecond);

}  // namespace
