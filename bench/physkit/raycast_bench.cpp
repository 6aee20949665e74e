// Ray casts per second against one fixed mesh body of 100,352 triangles (a wavy 224 x 224
// terrain), through the world as the game casts them: nearest hit, and all hits sorted.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkworld.h"

namespace {

constexpr int kCells = 224;
// The terrain spans 1,000 m, which makes each cell about 4.46 m wide.
constexpr float kHalf = 500.0f;

struct Terrain {
  std::vector<float> m_vertices;
  std::vector<int32_t> m_triangles32;  // three vertex indices and a spare word each

  Terrain() {
    // Both loops include the last index, since 224 cells need 225 vertices a side, 50,625 in all.
    // The heights stay within 3 m of zero.
    for (int j = 0; j <= kCells; ++j) {
      for (int i = 0; i <= kCells; ++i) {
        float x = -kHalf + 2 * kHalf * float(i) / kCells;
        float y = -kHalf + 2 * kHalf * float(j) / kCells;
        m_vertices.insert(m_vertices.end(), {x, y, 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.04f)});
      }
    }
    // Vertices are stored row by row, so one step in j is 225 indices: at(0, 1) is 225 and at(1,
    // 1) is 226.
    auto at = [](int i, int j) { return int32_t(j * (kCells + 1) + i); };
    for (int j = 0; j < kCells; ++j) {
      for (int i = 0; i < kCells; ++i) {
        // The two triangles share the cell's diagonal and both wind counter-clockwise seen from
        // above. The first cell gives 0, 1, 226 and 0, 226, 225.
        m_triangles32.insert(m_triangles32.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), 0});
        m_triangles32.insert(m_triangles32.end(), {at(i, j), at(i + 1, j + 1), at(i, j + 1), 0});
      }
    }
  }
};

// The world with the terrain body, and a fixed set of rays: a quarter straight down, the rest
// long and nearly level so they cross the waves several times.
struct Scene {
  hkWorld* m_world = nullptr;
  std::vector<hkWorldRayCastInput> m_rays;

  Scene() {
    Terrain terrain;
    hkBaseSystem::init();
    m_world = new hkWorld(hkWorldCinfo());
    auto* mesh = new hkMeshShape(0.01f);
    hkMeshShape::Subpart part;
    part.m_vertexBase = terrain.m_vertices.data();
    part.m_numVertices = int(terrain.m_vertices.size() / 3);
    part.m_indexBase = terrain.m_triangles32.data();
    part.m_stridingType = hkMeshShape::INDICES_INT32;
    // Four 32-bit words make 16 bytes per triangle, the spare word included. The count below
    // divides by 4 for the same reason, and both must change if the layout does.
    part.m_indexStriding = 16;
    part.m_numTriangles = int(terrain.m_triangles32.size() / 4);
    mesh->addSubpart(part);
    auto* tree = new hkMoppBvTreeShape(mesh, nullptr);
    auto* welded = new hkConvexWelderShape(tree);
    hkRigidBodyCinfo info;
    info.m_shape = welded;
    info.m_motionType = HK_MOTION_FIXED;
    auto* body = new hkRigidBody(info);
    m_world->addEntity(body);
    // Each creation reference is released once the next owner is in place: the world for the body,
    // then the chain of shapes from the outermost inwards.
    body->removeReference();
    welded->removeReference();
    tree->removeReference();
    mesh->removeReference();

    std::mt19937 random(1234);
    std::uniform_real_distribution<float> across(-kHalf * 0.9f, kHalf * 0.9f);
    std::uniform_real_distribution<float> reach(-200.0f, 200.0f);
    for (int i = 0; i < 4096; ++i) {
      hkWorldRayCastInput ray;
      float x = across(random), y = across(random);
      // The vertical rays run from z = 10 to z = -10, beyond the 3 m waves on both sides, so each
      // crosses the surface. The others start within 450 m of the centre and shift by up to 200 m
      // on each axis, so some end past the terrain's edge at 500 m.
      if (i % 4 == 0) {
        ray.m_from.set(x, y, 10.0f);
        ray.m_to.set(x, y, -10.0f);
      } else {
        ray.m_from.set(x, y, 1.0f);
        ray.m_to.set(x + reach(random), y + reach(random), -1.0f);
      }
      ray.m_enableShapeCollectionFilter = 1;
      m_rays.push_back(ray);
    }
  }
  ~Scene() { m_world->removeReference(); }
};

Scene& scene() {
  // Built on first use and shared by both benchmarks, which keeps the tree building out of their
  // timed loops.
  static Scene s_scene;
  return s_scene;
}

void BM_ClosestHit(benchmark::State& state) {
  Scene& s = scene();
  size_t next = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    hkClosestRayHitCollector collector;
    collector.reset();
    s.m_world->castRay(s.m_rays[next], collector);
    hits += collector.hasHit();
    next = (next + 1) % s.m_rays.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_ClosestHit);

void BM_AllHitsSorted(benchmark::State& state) {
  Scene& s = scene();
  size_t next = 0;
  int64_t hits = 0;
  hkAllRayHitCollector collector;
  for (auto _ : state) {
    // The one collector serves all the casts, so it must be emptied here or the hits of earlier
    // rays would be sorted and counted again.
    collector.reset();
    s.m_world->castRay(s.m_rays[next], collector);
    // Sorting is inside the timed loop and is part of the measured cost.
    collector.sortHits();
    // Every hit counts here, so hits/ray can exceed 1, unlike in BM_ClosestHit.
    hits += collector.getHits().getSize();
    next = (next + 1) % s.m_rays.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hits/ray"] = benchmark::Counter(double(hits) / double(state.iterations()));
}
BENCHMARK(BM_AllHitsSorted);

}  // namespace

BENCHMARK_MAIN();
