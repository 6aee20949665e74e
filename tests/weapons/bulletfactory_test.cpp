// The bullet factory: recycling the oldest bullet once, refusing on a full pool or a missing
// definition without keeping a slot, and the definition arrays.
#include <gtest/gtest.h>

#include "bullet_fixture.h"
#include "scene/observer.h"
#include "weapons/thrownbullet.h"

namespace {

// Counts the marked-for-destruction events of the bullet it observes.
class MarkCounter : public IBasicObserver {
 public:
  void HandleEvent(ISubject* /*subject*/, ESubjectEvent event) override {
    if (event & SUBJECT_MARKED_FOR_DESTRUCTION) ++m_marks;
  }
  int m_marks = 0;
};

class BulletFactoryTest : public BulletTest {
 protected:
  CBullet* Create(const char* def, bool projectile) {
    return g_BulletFactory.CreateBullet(Crc(def), 0, projectile, kOrigin, kAlongY, 1.0f, static_cast<EClsnId>(1), 0.5f,
                                        nullptr, 0xffffffff);
  }
};

TEST_F(BulletFactoryTest, EarliestLiveBulletIsMarkedOnceAtTheRecycleRatio) {
  LoadProjectileDefs();
  GameObjectFactory& pool = g_BulletFactory.GetProjectilePool();
  EXPECT_EQ(pool.GetCapacity(), 128);
  CBullet* first = Create("Rifle", true);
  ASSERT_NE(first, nullptr);
  MarkCounter counter;
  counter.SetSubject(first);
  for (int i = 1; i < 108; ++i) ASSERT_NE(Create("Rifle", true), nullptr);
  EXPECT_EQ(counter.m_marks, 0);
  EXPECT_FALSE(CDestructorQueue::IsQueued(first));

  // 108 of 128 live (0.84375): the next request recycles the oldest, which stays in its slot
  // until the destructor queue runs, so the request after it finds it again.
  CBullet* second = nullptr;
  for (CBullet* b : {Create("Rifle", true), Create("Rifle", true), Create("Rifle", true)}) {
    ASSERT_NE(b, nullptr);
    if (!second) second = b;
  }
  EXPECT_EQ(counter.m_marks, 1);
  EXPECT_TRUE(CDestructorQueue::IsQueued(first));
  EXPECT_EQ(pool.GetNumUsed(), 111);
  counter.SetSubject(nullptr);
  CDestructorQueue::Execute();
  EXPECT_EQ(pool.GetNumUsed(), 110);
}

TEST_F(BulletFactoryTest, FullPoolAndMissingDefinitionGiveNullAndKeepTheLiveCount) {
  LoadProjectileDefs();
  g_BulletFactory.AllocateThrownDefsArray(1);
  ThrownBulletProperties* grenade = g_BulletFactory.AddThrownDef();
  ASSERT_NE(grenade, nullptr);
  grenade->m_nameCrc = Crc("Grenade");

  GameObjectFactory& projectiles = g_BulletFactory.GetProjectilePool();
  EXPECT_EQ(Create("Missing", true), nullptr);
  EXPECT_EQ(projectiles.GetNumUsed(), 0);
  EXPECT_EQ(Create("Rifle", false), nullptr);  // a projectile name is not a thrown definition

  GameObjectFactory& thrown = g_BulletFactory.GetThrownPool();
  EXPECT_EQ(thrown.GetCapacity(), 16);
  for (int i = 0; i < 16; ++i) {
    CBullet* b = Create("Grenade", false);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->AsThrown(), nullptr);
  }
  EXPECT_EQ(Create("Grenade", false), nullptr);
  EXPECT_EQ(thrown.GetNumUsed(), 16);
  EXPECT_EQ(Create("Missing", false), nullptr);
  EXPECT_EQ(thrown.GetNumUsed(), 16);
}

TEST_F(BulletFactoryTest, DefinitionArraysRefuseBeyondTheirCountAndGoAtShutdown) {
  g_BulletFactory.AllocateProjectileDefsArray(2);
  EXPECT_NE(g_BulletFactory.AddProjectileDef(), nullptr);
  EXPECT_NE(g_BulletFactory.AddProjectileDef(), nullptr);
  EXPECT_EQ(g_BulletFactory.AddProjectileDef(), nullptr);
  g_BulletFactory.AllocateThrownDefsArray(0);
  EXPECT_EQ(g_BulletFactory.AddThrownDef(), nullptr);
  g_BulletFactory.Init();
  EXPECT_TRUE(g_BulletFactory.IsInitialised());
  g_BulletFactory.Shutdown();
  EXPECT_FALSE(g_BulletFactory.IsInitialised());
  EXPECT_EQ(g_BulletFactory.GetNumProjectileDefs(), 0u);
  EXPECT_EQ(g_BulletFactory.AddProjectileDef(), nullptr);
  g_BulletFactory.Shutdown();  // twice is harmless
}

TEST_F(BulletFactoryTest, ResetDestroysEveryLiveBullet) {
  LoadProjectileDefs();
  for (int i = 0; i < 5; ++i) ASSERT_NE(Create("Rifle", true), nullptr);
  g_BulletFactory.Reset();
  EXPECT_EQ(g_BulletFactory.GetProjectilePool().GetNumUsed(), 0);
  EXPECT_EQ(CScene::GetNumRenderNodes(), 0);
  EXPECT_EQ(CScene::GetRoot()->GetFirstChild(), nullptr);
}

}  // namespace
