// Bullet ray casts per second through the scene's fast collision pass, against one fixed mesh
// body of 100,352 triangles (a wavy 224 x 224 terrain) owned by a scene node: a projectile's
// nearest-hit destination ray, and a thrown charge's all-hits ray with its hit handed over.
// Beside them, the world queries on the same mesh and rays: the plain nearest-hit ray and the
// vision line that ignores two scene nodes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "physics/physkitbase.h"
#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "volume/collision.h"

namespace {

constexpr int kCells = 224;
constexpr float kHalf = 500.0f;

class Ground : public SceneNode {
 public:
  void HandleBulletCollision(CBullet&, const CCollision&) override { ++m_hits; }
  int64_t m_hits = 0;
};

class BenchBullet : public CBullet {
 public:
  explicit BenchBullet(bool projectile) : m_projectile(projectile) {}
  CProjectileBullet* AsProjectile() override {
    return m_projectile ? reinterpret_cast<CProjectileBullet*>(this) : nullptr;
  }
  CThrownBullet* AsThrown() override { return m_projectile ? nullptr : reinterpret_cast<CThrownBullet*>(this); }
  void GetVelocity(CVector3& out) const override { out = m_velocity; }
  void OnCollision(const CCollision& c) override { c.m_pNodeA->HandleBulletCollision(*this, c); }
  bool m_projectile;
  CVector3 m_velocity{0.0f, 0.0f, 0.0f};
};

struct Terrain {
  hkWorld* m_world = nullptr;
  Ground m_ground;
  std::vector<CVector3> m_starts;
  std::vector<CVector3> m_reaches;

  Terrain() {
    std::vector<float> vertices;
    std::vector<int32_t> triangles;
    for (int j = 0; j <= kCells; ++j) {
      for (int i = 0; i <= kCells; ++i) {
        float x = -kHalf + 2 * kHalf * float(i) / kCells;
        float y = -kHalf + 2 * kHalf * float(j) / kCells;
        vertices.insert(vertices.end(), {x, y, 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f)});
      }
    }
    auto at = [](int i, int j) { return int32_t(j * (kCells + 1) + i); };
    for (int j = 0; j < kCells; ++j) {
      for (int i = 0; i < kCells; ++i) {
        triangles.insert(triangles.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1)});
        triangles.insert(triangles.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
    InitPhysKitBase();
    CreatePhysKitWorld(Physics::LevelWorldCinfo());
    m_world = Physics::g_phkWorld;
    auto* mesh = new hkMeshShape(0.01f);
    hkMeshShape::Subpart part;
    part.m_vertexBase = vertices.data();
    part.m_numVertices = int(vertices.size() / 3);
    part.m_indexBase = triangles.data();
    part.m_stridingType = hkMeshShape::INDICES_INT32;
    part.m_indexStriding = 12;
    part.m_numTriangles = int(triangles.size() / 3);
    mesh->addSubpart(part);
    auto* tree = new hkMoppBvTreeShape(mesh, nullptr);
    hkRigidBodyCinfo info;
    info.m_shape = tree;
    info.m_motionType = HK_MOTION_FIXED;
    auto* body = new hkRigidBody(info);
    body->addProperty(Physics::kOwnerProperty, hkPropertyValue(static_cast<const void*>(&m_ground)));
    m_world->addEntity(body);
    body->removeReference();
    tree->removeReference();
    mesh->removeReference();

    std::mt19937 random(1234);
    std::uniform_real_distribution<float> across(-kHalf * 0.8f, kHalf * 0.8f);
    std::uniform_real_distribution<float> reach(-200.0f, 200.0f);
    for (int i = 0; i < 4096; ++i) {
      m_starts.emplace_back(across(random), across(random), 10.0f);
      m_reaches.emplace_back(reach(random), reach(random), -11.0f);
    }
  }
};

Terrain& terrain() {
  static Terrain s_terrain;
  return s_terrain;
}

// Falling straight down from 10 above the ground, slowly enough that the step never reaches
// the destination: one nearest-hit ray per call.
void BM_ProjectileDestinationRay(benchmark::State& state) {
  Terrain& t = terrain();
  BenchBullet bullet(true);
  bullet.m_velocity = CVector3(0.0f, 0.0f, -3.0f);
  bullet.m_fLifetime = 10.0f;
  size_t next = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    bullet.m_bDestinationValid = 0;
    bullet.SetCollisionId(static_cast<EClsnId>(1));
    bullet.SetPosition(t.m_starts[next]);
    CScene::UpdateProjectileBullet(bullet, 1.0f);
    hits += bullet.GetCollisionId() != CLSN_ID_NONE;
    next = (next + 1) % t.m_starts.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_ProjectileDestinationRay);

// Long, nearly level flights that cross the waves several times: one all-hits ray, sorted,
// with the first hit handed to the ground.
void BM_ThrownAllHits(benchmark::State& state) {
  Terrain& t = terrain();
  BenchBullet bullet(false);
  size_t next = 0;
  const int64_t before = t.m_ground.m_hits;
  for (auto _ : state) {
    bullet.SetCollisionId(static_cast<EClsnId>(1));
    bullet.SetPosition(CVector3(t.m_starts[next].x, t.m_starts[next].y, 1.0f));
    bullet.m_velocity = CVector3(t.m_reaches[next].x, t.m_reaches[next].y, -2.0f);
    CScene::UpdateThrownBullet(bullet, 1.0f);
    next = (next + 1) % t.m_starts.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/ray"] = benchmark::Counter(double(t.m_ground.m_hits - before) / double(state.iterations()));
}
BENCHMARK(BM_ThrownAllHits);

// From 10 above the ground down across it: every ray ends below the terrain.
CVector3 QueryEnd(const Terrain& t, size_t i) {
  return CVector3(t.m_starts[i].x + t.m_reaches[i].x, t.m_starts[i].y + t.m_reaches[i].y, t.m_reaches[i].z);
}

void BM_CastRay(benchmark::State& state) {
  Terrain& t = terrain();
  size_t next = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    float fraction = 1.0f;
    hits += Physics::CastRay(t.m_starts[next], QueryEnd(t, next), fraction, static_cast<EClsnId>(1));
    benchmark::DoNotOptimize(fraction);
    next = (next + 1) % t.m_starts.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_CastRay);

// The same rays with two excluded nodes that are not the ground, so every hit is judged and kept.
void BM_VisionLineTwoExcluded(benchmark::State& state) {
  Terrain& t = terrain();
  Ground first, second;
  size_t next = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    float fraction = 1.0f;
    hits += Physics::CheckVisionLineToEnvironment(t.m_starts[next], QueryEnd(t, next), &first, &fraction, &second,
                                                  static_cast<EClsnId>(1));
    benchmark::DoNotOptimize(fraction);
    next = (next + 1) % t.m_starts.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_VisionLineTwoExcluded);

}  // namespace

BENCHMARK_MAIN();
