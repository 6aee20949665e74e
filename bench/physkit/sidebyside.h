// Times a scene stepped through the kit layer against the same scene built directly in the
// simulation library. Both scenes are made fresh for every iteration (outside the timing) and
// stepped one after the other in it, so both meet the same machine load; the iteration's time is
// the two together. The counters give each one's time per run and the layer's overhead as the
// ratio of the two.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"

namespace physkit_bench {

// A fixed box floor with its top face at z = 0, `half` metres each way; the world holds the only
// reference.
inline void addBoxFloor(hkWorld* world, float half) {
  auto* shape = new hkBoxShape(hkVector4(half, half, 0.5f), 0.0f);
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_position.set(0, 0, -0.5f);
  info.m_motionType = HK_MOTION_FIXED;
  auto* floor = new hkRigidBody(info);
  shape->removeReference();
  world->addEntity(floor);
  floor->removeReference();
}

// Kit has m_world (the layer's world), Reference has m_world (the library's dynamics world).
template <class Kit, class Reference>
void stepSideBySide(benchmark::State& state, int frames, float seconds) {
  auto timed = [frames](auto&& stepOnce) {
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) stepOnce();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double layer = 0.0;
  double direct = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto kit = std::make_unique<Kit>();
    auto reference = std::make_unique<Reference>();
    state.ResumeTiming();
    layer += timed([&] { kit->m_world->stepDeltaTime(seconds); });
    direct += timed([&] { reference->m_world->stepSimulation(seconds, 0); });
    state.PauseTiming();
    kit.reset();
    reference.reset();
    state.ResumeTiming();
  }
  double runs = double(state.iterations());
  state.counters["layer_ms"] = benchmark::Counter(1000.0 * layer / runs);
  state.counters["direct_ms"] = benchmark::Counter(1000.0 * direct / runs);
  state.counters["overhead_ratio"] = benchmark::Counter(direct > 0.0 ? layer / direct : 0.0);
}

}  // namespace physkit_bench
