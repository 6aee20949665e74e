// Object pools: slot layout, serials, the next-free hint, recycling past the ratio, and the
// pools that could not be made.
#include "object/gameobjectfactory.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <vector>

#include "scene/destructorqueue.h"
#include "scene/scenenode.h"

namespace {

// Counts its destructions; recycles itself the way the short-lived pooled objects do.
struct Probe : SceneNode, IGameObject {
  explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
  ~Probe() override { ++*m_destroyed; }
  void IGO_Recycle() override {
    ++m_recycles;
    MarkForDestruction(1);
  }
  void Destroy() override { IGO_Destroy(); }
  int* m_destroyed;
  int m_recycles = 0;
};

Probe* Create(GameObjectFactory& pool, int* destroyed, unsigned char** slotOut = nullptr) {
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;
  auto* probe = new (memory) Probe(destroyed);
  pool.FinishCreation(probe, slot);
  if (slotOut) *slotOut = slot;
  return probe;
}

const GameObjectFactory::SlotHeader& HeaderOf(const Probe* probe) {
  return *reinterpret_cast<const GameObjectFactory::SlotHeader*>(probe->m_pSlot);
}

TEST(GameObjectFactory, StrideIsTheHeaderPadPlusTheObjectRoundedTo16) {
  struct Case {
    int objectBytes, stride;
  } cases[] = {{100, 144}, {768, 800}, {1, 48}, {16, 48}};
  for (const Case& c : cases) {
    GameObjectFactory pool;
    ASSERT_EQ(pool.Init("Stride", c.objectBytes, 2, 0.0f), 1);
    EXPECT_EQ(pool.Stride(), c.stride) << c.objectBytes;
    unsigned char *first = nullptr, *second = nullptr;
    unsigned char* memory = pool.GetMemoryForInstance(first);
    pool.GetMemoryForInstance(second);
    EXPECT_EQ(second - first, c.stride);
    EXPECT_EQ(memory - first, GameObjectFactory::kBufStartPadSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
    pool.Reset();
  }
}

TEST(GameObjectFactory, AFreshPoolFillsSlotsInOrderThenRefuses) {
  GameObjectFactory pool;
  ASSERT_EQ(pool.Init("Fill", int(sizeof(Probe)), 5, 0.0f), 1);
  int destroyed = 0;
  std::vector<Probe*> made;
  for (int i = 0; i < 5; ++i) made.push_back(Create(pool, &destroyed));
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(made[i], nullptr);
    EXPECT_EQ(HeaderOf(made[i]).serial, uint32_t(i + 1));
    EXPECT_EQ(HeaderOf(made[i]).factory, &pool);
    EXPECT_EQ(HeaderOf(made[i]).object, static_cast<IGameObject*>(made[i]));
    if (i > 0) {
      EXPECT_EQ(made[i]->m_pSlot - made[i - 1]->m_pSlot, pool.Stride());
    }
  }
  EXPECT_EQ(Create(pool, &destroyed), nullptr);
  EXPECT_EQ(pool.GetNumUsed(), 5);
  EXPECT_EQ(pool.GetHighWaterMark(), 5);

  // A freed slot of a full pool is the next one taken.
  unsigned char* slot3 = made[3]->m_pSlot;
  made[3]->IGO_Destroy();
  EXPECT_EQ(destroyed, 1);
  unsigned char* slot = nullptr;
  Probe* again = Create(pool, &destroyed, &slot);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(slot, slot3);
  EXPECT_EQ(HeaderOf(again).serial, 6u);

  // Reset destroys each live object once and keeps counting serials.
  pool.Reset();
  EXPECT_EQ(destroyed, 6);
  EXPECT_EQ(pool.GetNumUsed(), 0);
  Probe* after = Create(pool, &destroyed);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(HeaderOf(after).serial, 7u);

  pool.FreeGameObject(nullptr);
  pool.FreeGameObject(after);
  pool.FreeGameObject(after);  // already back: refused, not destroyed again
  EXPECT_EQ(destroyed, 7);
  pool.Shutdown();
  pool.Shutdown();
  EXPECT_EQ(Create(pool, &destroyed), nullptr);
}

TEST(GameObjectFactory, PastTheRatioTheOldestLiveObjectIsQueuedOnce) {
  CDestructorQueue::InitClass();
  GameObjectFactory pool;
  ASSERT_EQ(pool.Init("Recycled", int(sizeof(Probe)), 128, 0.84375f), 1);
  int destroyed = 0;
  std::vector<Probe*> made;
  for (int i = 0; i < 108; ++i) made.push_back(Create(pool, &destroyed));
  // The earliest object went back already, so the oldest live one is the second.
  made[0]->IGO_Destroy();
  made[0] = Create(pool, &destroyed);  // 107 live before the request: below the ratio
  for (Probe* p : made) EXPECT_EQ(p->m_recycles, 0);
  // 108 live of 128 reaches the ratio: each further request asks the oldest again.
  for (int i = 0; i < 3; ++i) ASSERT_NE(Create(pool, &destroyed), nullptr);
  EXPECT_EQ(made[1]->m_recycles, 3);
  EXPECT_TRUE(CDestructorQueue::IsQueued(made[1]));
  EXPECT_EQ(made[2]->m_recycles, 0);
  CDestructorQueue::Execute();
  EXPECT_EQ(destroyed, 2);  // the one given back by hand, then the recycled one, once
  EXPECT_EQ(pool.GetNumUsed(), 110);
  pool.Shutdown();
  CDestructorQueue::Reset();
}

TEST(GameObjectFactory, PoolsThatCouldNotBeMadeAnswerNull) {
  int destroyed = 0;
  GameObjectFactory empty;
  EXPECT_EQ(empty.Init("Empty", 64, 0, 0.0f), 1);
  EXPECT_EQ(empty.GetCapacity(), 0);
  EXPECT_EQ(Create(empty, &destroyed), nullptr);
  EXPECT_EQ(empty.Init("Negative", 64, -3, 0.0f), 1);
  EXPECT_EQ(Create(empty, &destroyed), nullptr);

  GameObjectFactory huge;  // far more than the arena holds
  EXPECT_EQ(huge.Init("Huge", 1 << 24, 1 << 10, 0.0f), 0);
  EXPECT_EQ(huge.GetCapacity(), 0);
  EXPECT_EQ(Create(huge, &destroyed), nullptr);
  EXPECT_EQ(huge.Init("TooBig", INT_MAX, 1, 0.0f), 0);
  EXPECT_EQ(huge.Init("Nothing", 0, 4, 0.0f), 0);
  EXPECT_EQ(Create(huge, &destroyed), nullptr);
}

TEST(GameObjectFactory, PoolsListThemselvesWhileTheyExist) {
  auto listed = [](const GameObjectFactory* pool) {
    for (const GameObjectFactory* p = GameObjectFactory::s_pGameObjectFactoryList; p; p = p->Next())
      if (p == pool) return true;
    return false;
  };
  auto* pool = new GameObjectFactory;
  EXPECT_EQ(GameObjectFactory::s_pGameObjectFactoryList, pool);
  delete pool;
  EXPECT_FALSE(listed(pool));
}

}  // namespace
