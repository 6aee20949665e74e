// The kit's memory hooks carry the simulation's own allocations once the kit starts.
#include <atomic>
#include <cstdlib>

#include "physkit_fixture.h"

namespace physkit_test {
namespace {

std::atomic<int> s_allocations{0};
std::atomic<int> s_frees{0};

void* countingMalloc(int size, int alignment) {
  ++s_allocations;
  size_t align = alignment < 16 ? 16 : size_t(alignment);
  size_t rounded = (size_t(size) + align - 1) / align * align;
  return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

void countingFree(void* p) {
  ++s_frees;
  std::free(p);
}

// The hooks stay installed for the rest of the process, as in the game; they are plain
// allocations, so later tests in the same process run on them unchanged.
TEST(MemoryHooks, SimulationAllocatesThroughTheHooks) {
  hkSystemMalloc = countingMalloc;
  hkSystemFree = countingFree;
  hkBaseSystem::init();
  auto* world = new hkWorld(hkWorldCinfo());
  GridMesh grid(2, 5.0f, 0.0f);
  hkShape* shape = makeWorldShape(grid);
  int node = 0;
  addFixedBody(world, shape, &node, nullptr);
  shape->removeReference();
  addBox(world, hkVector4(0, 0, 1));
  for (int i = 0; i < 30; ++i) world->stepDeltaTime(1.0f / 60.0f);
  world->removeReference();
  hkBaseSystem::quit();
  EXPECT_GT(s_allocations.load(), 0);
  EXPECT_GT(s_frees.load(), 0);
}

}  // namespace
}  // namespace physkit_test
