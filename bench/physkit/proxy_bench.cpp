// 64 characters walking over the test world with a floor of 100,352 triangles (steps, a ramp,
// a slope, a wall, a slab and a loose box), one frame per iteration: the kit's character proxy,
// and beside it the simulation library's kinematic character controller making the same moves.
// Then rays through that world with 1,000 character phantoms standing in it: the closest-hit
// collector and a collector of the game's own kind.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/physkit/hkcharacterproxy.h"
#include "tests/platform/physkit/physkit_testworld.h"

namespace {

using physkit_test::GridMesh;
using physkit_test::TestLayout;
using physkit_test::TestWorld;

constexpr int kFloorCells = 224;  // 2 x 224 x 224 = 100,352 triangles
constexpr int kCharacters = 64;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 0.39f;
constexpr float kHeight = 1.88f;

// Character i starts on an 8 x 8 grid 4 m apart and walks at 3 m/s on a circle of 5 m radius.
hkVector4 startOf(int i) { return hkVector4(-14.0f + 4.0f * float(i % 8), -14.0f + 4.0f * float(i / 8), 0.01f); }
// The heading starts 0.7 rad apart from one character to the next and turns 0.01 rad a frame,
// which at 60 frames a second is 0.6 rad/s. At 3 m/s that gives the 5 m radius (3 / 0.6). Both
// scenes call this with their own frame count, so they ask for the same moves.
hkVector4 walkOf(int i, int frame) {
  float heading = 0.7f * float(i) + 0.01f * float(frame);
  return hkVector4(3.0f * std::cos(heading), 3.0f * std::sin(heading), 0.0f);
}

struct KitScene {
  hkWorld* m_world = nullptr;
  std::vector<hkCharacterProxy*> m_proxies;
  int m_frame = 0;

  KitScene() {
    hkBaseSystem::init();
    m_world = new hkWorld(hkWorldCinfo());
    TestWorld().build(m_world, kFloorCells);
    for (int i = 0; i < kCharacters; ++i) {
      // The two points are the centres of the end spheres, at z = 0.39 and z = 1.49. With the
      // radius added the capsule spans 0 to 1.88, so its origin is at the feet and startOf() can
      // be used as the position unchanged.
      auto* capsule = new hkCapsuleShape(hkVector4(0, 0, kRadius), hkVector4(0, 0, kHeight - kRadius), kRadius);
      auto* phantom = new hkSimpleShapePhantom(capsule, hkTransform::getIdentity());
      capsule->removeReference();
      m_world->addPhantom(phantom);
      hkCharacterProxyCinfo info;
      info.m_position = startOf(i);
      info.m_shapePhantom = phantom;
      info.m_keepDistance = 0.01f;
      m_proxies.push_back(new hkCharacterProxy(info));
      // This drops the creation reference of the phantom. The proxy's own creation reference stays
      // with m_proxies until the destructor releases it.
      phantom->removeReference();
    }
  }
  ~KitScene() {
    for (hkCharacterProxy* proxy : m_proxies) proxy->removeReference();
    m_world->removeReference();
  }

  void frame() {
    hkStepInfo step{kDt, 1.0f / kDt};
    for (int i = 0; i < kCharacters; ++i) {
      hkCharacterProxy* proxy = m_proxies[size_t(i)];
      hkSurfaceInfo support;
      proxy->checkSupport(hkVector4(0, 0, -1), support);
      hkVector4 v = walkOf(i, m_frame);
      // Without support the vertical speed carries over from the last frame and gains 9.8 / 60,
      // about 0.163 m/s, downwards. With support the zero from walkOf() stands, so fall speed does
      // not build up while walking.
      if (support.m_supportedState != hkSurfaceInfo::SUPPORTED) v(2) = proxy->getLinearVelocity()(2) - 9.8f * kDt;
      proxy->setLinearVelocity(v);
      proxy->integrate(step);
    }
    // The world steps once, after all the proxies have moved, so the frame time also covers
    // simulating the loose box.
    m_world->stepDeltaTime(kDt);
    ++m_frame;
  }
};

// The same world and moves for the library's own controller.
struct ReferenceScene {
  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btGhostPairCallback m_ghostPairs;
  btSequentialImpulseConstraintSolver m_solver;
  std::unique_ptr<btDiscreteDynamicsWorld> m_world;
  // The grid's vertices and m_indices are read in place by m_mesh, which stores only pointers.
  // Neither may be resized or freed while the mesh shape is in use.
  GridMesh m_grid{kFloorCells, TestLayout::kFloorHalf, 0.0f};
  std::vector<int> m_indices;
  std::unique_ptr<btTriangleIndexVertexArray> m_mesh;
  std::vector<std::unique_ptr<btCollisionShape>> m_shapes;
  std::vector<std::unique_ptr<btCollisionObject>> m_objects;
  std::vector<std::unique_ptr<btMotionState>> m_motionStates;
  std::vector<std::unique_ptr<btKinematicCharacterController>> m_characters;
  int m_frame = 0;

  ReferenceScene() {
    // Ghost objects learn of their overlaps through this callback. Without it their pair lists
    // stay empty and the controllers' sweeps would find no floor or walls.
    m_broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&m_ghostPairs);
    m_world = std::make_unique<btDiscreteDynamicsWorld>(&m_dispatcher, &m_broadphase, &m_solver, &m_config);
    m_world->setGravity(btVector3(0, 0, -9.8f));
    for (const auto& t : m_grid.m_triangles) m_indices.insert(m_indices.end(), {t.m_v[0], t.m_v[1], t.m_v[2]});
    // Both strides are 12 bytes: three ints for a triangle and three floats for a vertex. The
    // vertex array is flat, so its size is divided by 3 to get the count.
    m_mesh = std::make_unique<btTriangleIndexVertexArray>(int(m_grid.m_triangles.size()), m_indices.data(),
                                                          3 * int(sizeof(int)), int(m_grid.m_vertices.size() / 3),
                                                          m_grid.m_vertices.data(), 3 * int(sizeof(float)));
    addBody(new btBvhTriangleMeshShape(m_mesh.get(), true), btVector3(0, 0, 0), 0.0f);
    for (const physkit_test::TestBox& box : TestLayout::boxes()) {
      btVector3 lo(box.m_min(0), box.m_min(1), box.m_min(2)), hi(box.m_max(0), box.m_max(1), box.m_max(2));
      // The box shape takes half extents about its own centre, so the body is placed at the
      // midpoint of the two corners.
      auto* shape = new btBoxShape((hi - lo) * 0.5f);
      shape->setMargin(0.0f);
      addBody(shape, (lo + hi) * 0.5f, box.m_dynamic ? 10.0f : 0.0f);
    }
    for (const physkit_test::TestWedge& wedge : TestLayout::wedges()) {
      auto* hull = new btConvexHullShape();
      // Passing false puts off the bounding box update for each point. The recalcLocalAabb() call
      // after the loop is therefore required, or the hull would keep stale bounds.
      for (const hkVector4& v : wedge.vertices()) hull->addPoint(btVector3(v(0), v(1), v(2)), false);
      hull->recalcLocalAabb();
      addBody(hull, btVector3(0, 0, 0), 0.0f);
    }
    for (int i = 0; i < kCharacters; ++i) {
      // The height argument here is the distance between the sphere centres: 1.88 - 0.78 = 1.10 m.
      // The two caps bring the total back to 1.88 m, as in KitScene.
      auto* capsule = new btCapsuleShapeZ(kRadius, kHeight - 2 * kRadius);
      m_shapes.emplace_back(capsule);
      auto* ghost = new btPairCachingGhostObject;
      hkVector4 at = startOf(i);
      // This capsule is centred on its origin, not on its feet, so it is lifted by half its
      // height. A start at z = 0.01 becomes a centre at z = 0.95.
      ghost->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at(0), at(1), at(2) + kHeight / 2)));
      ghost->setCollisionShape(capsule);
      ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
      m_objects.emplace_back(ghost);
      auto* character = new btKinematicCharacterController(ghost, capsule, 0.35f, btVector3(0, 0, 1));
      character->setGravity(btVector3(0, 0, -9.8f));
      // The mask takes in static and default bodies but not the character group, so the
      // controllers do not collide with one another.
      m_world->addCollisionObject(ghost, btBroadphaseProxy::CharacterFilter,
                                  btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
      m_world->addAction(character);
      m_characters.emplace_back(character);
    }
  }
  // The members declared after m_world are destroyed before it, so the characters and objects must
  // be taken out of the world here while they still exist. upcast() gives null for the ghosts,
  // which go out as plain collision objects.
  ~ReferenceScene() {
    for (auto& c : m_characters) m_world->removeAction(c.get());
    for (auto& o : m_objects) {
      if (btRigidBody* body = btRigidBody::upcast(o.get())) {
        m_world->removeRigidBody(body);
      } else {
        m_world->removeCollisionObject(o.get());
      }
    }
  }

  // Takes ownership of the shape and keeps the motion state and body as well. A mass of zero makes
  // the body static, and its inertia then stays zero.
  void addBody(btCollisionShape* shape, const btVector3& at, float mass) {
    m_shapes.emplace_back(shape);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    auto* state = new btDefaultMotionState(btTransform(btQuaternion::getIdentity(), at));
    m_motionStates.emplace_back(state);
    auto* body = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, state, shape, inertia));
    m_objects.emplace_back(body);
    m_world->addRigidBody(body);
  }

  void frame() {
    for (int i = 0; i < kCharacters; ++i) {
      hkVector4 v = walkOf(i, m_frame);
      // The controller takes a displacement per step, not a velocity: 3 m/s times 1/60 s is 0.05
      // m.
      m_characters[size_t(i)]->setWalkDirection(btVector3(v(0), v(1), v(2)) * kDt);
    }
    // With zero substeps the library advances by exactly kDt in a single step, without
    // accumulating time, so one call is one frame. The characters move inside it because they were
    // added as actions.
    m_world->stepSimulation(kDt, 0);
    ++m_frame;
  }
};

void BM_KitProxies64(benchmark::State& state) {
  // The scene is built before the timed loop and carries on from one iteration to the next, so
  // setup is not measured.
  KitScene scene;
  for (auto _ : state) scene.frame();
  // An item is one character's move, so items per second is 64 times the frames/s counter.
  state.SetItemsProcessed(state.iterations() * kCharacters);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KitProxies64)->Unit(benchmark::kMicrosecond);

void BM_ReferenceControllers64(benchmark::State& state) {
  ReferenceScene scene;
  for (auto _ : state) scene.frame();
  state.SetItemsProcessed(state.iterations() * kCharacters);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceControllers64)->Unit(benchmark::kMicrosecond);

// The test world with 1,000 capsule phantoms standing on it, each owning itself by key 1, and
// rays across the field at chest height or down onto it.
struct CrowdScene {
  hkWorld* m_world = nullptr;
  std::vector<hkWorldRayCastInput> m_rays;

  CrowdScene() {
    hkBaseSystem::init();
    m_world = new hkWorld(hkWorldCinfo());
    TestWorld().build(m_world, kFloorCells);
    // The fixed seed gives the same crowd and rays on every run. Adding or reordering draws from
    // this generator changes everything drawn after them.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> across(-19.0f, 19.0f);
    for (int i = 0; i < 1000; ++i) {
      auto* capsule = new hkCapsuleShape(hkVector4(0, 0, kRadius), hkVector4(0, 0, kHeight - kRadius), kRadius);
      hkTransform at;
      at.setIdentity();
      at.setTranslation(hkVector4(across(random), across(random), 0.01f));
      auto* phantom = new hkSimpleShapePhantom(capsule, at);
      capsule->removeReference();
      phantom->addProperty(TestWorld::kOwner, hkPropertyValue(phantom));
      m_world->addPhantom(phantom);
      phantom->removeReference();
    }
    for (int i = 0; i < 4096; ++i) {
      hkWorldRayCastInput ray;
      float x = across(random), y = across(random);
      // One ray in four, 1,024 of the 4,096, drops from z = 5 to z = -1. The others run from z =
      // 1.2 to z = 1.0, below the capsule tops at 1.89, so phantoms can block them.
      if (i % 4 == 0) {
        ray.m_from.set(x, y, 5.0f);
        ray.m_to.set(x, y, -1.0f);
      } else {
        ray.m_from.set(x, y, 1.2f);
        ray.m_to.set(across(random), across(random), 1.0f);
      }
      ray.m_enableShapeCollectionFilter = 1;
      m_rays.push_back(ray);
    }
  }
  ~CrowdScene() { m_world->removeReference(); }
};

CrowdScene& crowd() {
  // Built on the first call and then shared by both crowd benchmarks, so they cast the same rays
  // into the same world and the setup happens once.
  static CrowdScene s_scene;
  return s_scene;
}

// As the game's collectors do: the nearest hit not owned by an excluded object.
class ExcludingCollector : public hkClosestRayHitCollector {
 public:
  void addRayHit(const hkCdBody& body, const hkShapeRayCastCollectorOutput& hit) override {
    const hkWorldObject* owner = body.getRootCollidable()->getOwner();
    // The test comes before the base class sees the hit, so an excluded object can't become the
    // nearest one and hide what lies behind it. With m_excluded null the property is not looked up
    // and every hit passes on.
    if (m_excluded && owner->getProperty(TestWorld::kOwner).getPtr() == m_excluded) return;
    hkClosestRayHitCollector::addRayHit(body, hit);
  }
  void reset() override {
    hkClosestRayHitCollector::reset();
    // The exclusion is cleared too, so it has to be set after reset(), not before.
    m_excluded = nullptr;
  }
  const void* m_excluded = nullptr;
};

template <class Collector>
void castThroughTheCrowd(benchmark::State& state) {
  CrowdScene& s = crowd();
  size_t next = 0;
  int64_t hits = 0;
  Collector collector;
  for (auto _ : state) {
    collector.reset();
    s.m_world->castRay(s.m_rays[next], collector);
    // hasHit() adds at most one per ray, so hits/ray is the share of rays that hit something.
    hits += collector.hasHit();
    next = (next + 1) % s.m_rays.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}

void BM_CrowdClosestHit(benchmark::State& state) { castThroughTheCrowd<hkClosestRayHitCollector>(state); }
BENCHMARK(BM_CrowdClosestHit);

void BM_CrowdOwnCollector(benchmark::State& state) { castThroughTheCrowd<ExcludingCollector>(state); }
BENCHMARK(BM_CrowdOwnCollector);

}  // namespace
