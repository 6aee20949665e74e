// A* paths per second over a written network of 10,000 areas: a grid of 100 x 100 squares of
// 1 m with three walls of closed squares, each with one gap, between paths from fixed random
// starts to fixed random ends. Each item is one point-to-point search with its trimming,
// smoothing and optimisation, as a path request runs it.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/pathfindermanager.h"
#include "ai/pathfinderstrategy.h"
#include "writers/navblock.h"

namespace {

using AI::Pathfinding::CDefaultPathfinderStrategy;
using AI::Pathfinding::PathfinderManager;

constexpr int kSide = 100;
constexpr int kWalls[] = {25, 50, 75};  // columns of closed squares
constexpr int kPairs = 256;

// The block's converted offsets are 32-bit pointers: it lives in the program's static data.
alignas(16) uint8_t s_block[4 << 20];

bool ImportGrid() {
  tools::NavBlockWriter w;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      bool open = true;
      for (int i = 0; i < 3; ++i) open = open && !(x == kWalls[i] && y != (i * 37 + 20) % kSide);
      w.AddSquare(float(x), float(y), 1.0f, 0.0f, open);
    }
  }
  const std::vector<uint8_t> bytes = w.Build();
  if (bytes.size() > sizeof s_block) return false;
  std::memcpy(s_block, bytes.data(), bytes.size());
  PathfinderManager::Init();
  return PathfinderManager::ImportAreaPathNodeNetwork(s_block, uint32_t(bytes.size()));
}

struct Pair {
  CVector3 start, end;
};

std::vector<Pair> Pairs() {
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24) * float(kSide);
  };
  std::vector<Pair> pairs;
  for (int i = 0; i < kPairs; ++i) {
    const float sx = next(), sy = next(), ex = next(), ey = next();
    pairs.push_back({CVector3(sx, sy, 0.0f), CVector3(ex, ey, 0.0f)});
  }
  return pairs;
}

void BM_AStarPathsOverTenThousandAreas(benchmark::State& state) {
  if (!ImportGrid()) {
    state.SkipWithError("the network was not imported");
    return;
  }
  const std::vector<Pair> pairs = Pairs();
  size_t i = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const Pair& p = pairs[i++ % pairs.size()];
    CDefaultPathfinderStrategy strategy(p.start, p.end, 500.0f, CDefaultPathfinderStrategy::kGoalRequired);
    found += PathfinderManager::Instance().ExecuteStrategy(nullptr, strategy, 1) == 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
  PathfinderManager::Shutdown();
}
BENCHMARK(BM_AStarPathsOverTenThousandAreas)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
