// The animated-light manager: the pool sized from the level data, lights made from filed
// definitions into the scene, and their end through the destructor queue.
#include "display/animlightmanager.h"

#include <gtest/gtest.h>

#include <vector>

#include "corelib/sysprint_host.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"

namespace {

// Compared with everything Init prints, so the double spaces and the closing newline count, and
// another message from Init would fail the test too.
constexpr char kClampMessage[] =
    "CAnimLightManager::Init: AnimLightPoolSize is greater than maximum allowed anim lights.  Clamping to "
    "MAX_NUM_ANIM_LIGHTS.\n";

// A constant light whose colours are all the same. Only the radius varies, which lets a test tell
// from a light which definition it was made from.
CAnimLightDef Def(float radius) {
  const CColor4f c = {1.0f, 2.0f, 3.0f, 0.0f};
  return CAnimLightDef(CAnimLightDef::Constant, 0, radius, 10.0f, 20.0f, CAnimLightDef::Linear, 1.0f, 1.0f, 0.0f, 1, c,
                       c, c, c, c, c, c, c, c, c);
}

// A pure translation along x, so a light's world position gives back the number passed in.
CMatrix At(float x) {
  CMatrix m;
  m.BuildTrans(CVector3(x, 0.0f, 0.0f));
  return m;
}

// The manager, the scene, the destructor queue and the level data are all shared static state, so
// each test starts and ends by resetting them.
class AnimLightManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    // InitWithPool writes through this pointer, so a null one stops the test before its body runs.
    ASSERT_NE(Level::GetLevelData(), nullptr);
  }
  // The queue is cleared first because it may still hold lights whose nodes belong to the
  // manager's pool, which Shutdown ends. The level's pool size goes back to 0 so that it does not
  // carry over into another test.
  void TearDown() override {
    CDestructorQueue::Clear();
    CAnimLightManager::Shutdown();
    CScene::Reset();
    Level::GetLevelData()->m_field116 = 0;
  }
  // Init with that pool size in the level data; the debug print it made.
  static std::string InitWithPool(int size) {
    // Has to be set before Init, which takes the pool size from here.
    Level::GetLevelData()->m_field116 = size;
    // Verbose printing is on only around Init, so that its message reaches the captured stderr and
    // other tests stay quiet.
    SysPrintMsgSetVerbose(true);
    ::testing::internal::CaptureStderr();
    CAnimLightManager::Init();
    std::string printed = ::testing::internal::GetCapturedStderr();
    SysPrintMsgSetVerbose(false);
    return printed;
  }
};

TEST_F(AnimLightManagerTest, PoolSizeComesFromTheLevelWithinZeroTo128) {
  struct Case {
    int levelSize, poolSize;
    bool message;
  } cases[] = {{4, 4, false}, {128, 128, false}, {200, 128, true}, {-5, 0, false}, {0, 0, false}};
  // Init runs again for each case without a Shutdown, so it must replace the previous size. 128 is
  // the largest size taken as it is; 200 is cut to 128 with the message, while -5 becomes 0
  // silently.
  for (const Case& c : cases) {
    EXPECT_EQ(InitWithPool(c.levelSize), c.message ? kClampMessage : "") << c.levelSize;
    EXPECT_EQ(CAnimLightManager::GetSingleton().GetPoolSize(), c.poolSize) << c.levelSize;
  }
  // A pool of none refuses every light.
  CAnimLightManager::_AddAnimLightDef(Def(1.0f), 7);
  // Relies on the last case having left a pool of 0. Id 7 has a definition by now, so the null
  // comes from the empty pool and not from an unknown id.
  EXPECT_EQ(CAnimLightManager::CreateAnimLight(7, At(0.0f)), nullptr);
}

TEST_F(AnimLightManagerTest, LightsComeFromTheFirstDefinitionOfAnIdIntoTheScene) {
  InitWithPool(4);
  CAnimLightManager::_AddAnimLightDef(Def(3.0f), 7);
  CAnimLightManager::_AddAnimLightDef(Def(9.0f), 7);  // dropped
  // No definition was added under id 8, so no light is made although the pool has room.
  EXPECT_EQ(CAnimLightManager::CreateAnimLight(8, At(0.0f)), nullptr);

  CAnimLight* light = CAnimLightManager::CreateAnimLight(7, At(5.0f));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->m_radius, 3.0f);
  // The light points at the manager's own definition instead of holding a separate one.
  EXPECT_EQ(light->m_def, CAnimLightManager::GetSingleton().FindAnimLightDef(7));
  EXPECT_EQ(light->GetWorldPosition().x, 5.0f);
  EXPECT_EQ(light->m_priority, 1u);
  EXPECT_TRUE(CScene::IsNodeInScene(*light));
  EXPECT_EQ(CScene::GetNumLights(), 1);

  // Given up: out of the scene at once, its node freed when the queue destroys it.
  CAnimLightManager::DestroyAnimLight(*light);
  // The light may still be read here because its node stays in use until the queue runs, which is
  // why the count below is still 1. After Execute the pointer must not be used.
  EXPECT_FALSE(CScene::IsNodeInScene(*light));
  EXPECT_EQ(light->m_markedForDestruction, 1);
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), 1);
  CDestructorQueue::Execute();
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), 0);
}

// A light reused by an object starts its definition's keys over.
TEST_F(AnimLightManagerTest, GenerateFromDefRestartsTheKeys) {
  InitWithPool(2);
  const CColor4f c = {1.0f, 1.0f, 1.0f, 0.0f};
  CAnimLightManager::_AddAnimLightDef(CAnimLightDef(CAnimLightDef::Loop, 0, 2.0f, 10.0f, 20.0f, CAnimLightDef::Linear,
                                                    0.5f, 0.5f, 0.0f, 2, c, c, c, c, c, c, c, c, c, c),
                                      9);
  CAnimLight* light = CAnimLightManager::CreateAnimLight(9, At(0.0f));
  ASSERT_NE(light, nullptr);
  // Puts the light late in its 0.5 period, on the way from key 1 back to key 0, so that each value
  // checked below differs from its starting one.
  light->m_time = 0.4f;
  light->m_fromKey = 1;
  light->m_toKey = 0;
  light->GenerateFromDef();
  EXPECT_EQ(light->m_time, 0.0f);
  EXPECT_EQ(light->m_fromKey, 0);
  EXPECT_EQ(light->m_toKey, 1);
  EXPECT_FLOAT_EQ(light->m_period, 0.5f);
}

TEST_F(AnimLightManagerTest, AFullPoolRefusesTheNextLightAndAFreedNodeIsTakenAgain) {
  // 200 is clamped to 128, the same number as MAX_NUM_ANIM_LIGHTS, so the loop below fills the
  // pool exactly.
  InitWithPool(200);
  CAnimLightManager::_AddAnimLightDef(Def(1.0f), 7);
  std::vector<CAnimLight*> lights;
  for (int i = 0; i < CAnimLightManager::MAX_NUM_ANIM_LIGHTS; ++i) {
    lights.push_back(CAnimLightManager::CreateAnimLight(7, At(float(i))));
    ASSERT_NE(lights.back(), nullptr) << i;
  }
  EXPECT_EQ(CAnimLightManager::CreateAnimLight(7, At(0.0f)), nullptr);  // the 129th
  CAnimLightManager::DestroyAnimLight(*lights[3]);
  // Giving up the light only queues it. Without this run its node would still be taken and the
  // next light refused.
  CDestructorQueue::Execute();
  EXPECT_NE(CAnimLightManager::CreateAnimLight(7, At(0.0f)), nullptr);
}

// A light observing a node follows it and goes when the node is given up.
TEST_F(AnimLightManagerTest, ALightFollowsTheNodeItObserves) {
  InitWithPool(2);
  CAnimLightManager::_AddAnimLightDef(Def(1.0f), 7);
  CAnimLight* light = CAnimLightManager::CreateAnimLight(7, At(0.0f));
  ASSERT_NE(light, nullptr);
  // A bare node to observe; it is never added to the scene.
  struct Carrier : SceneNode {
  } carrier;
  carrier.SetTMLocalToWorld(At(12.0f));
  light->SetSubject(&carrier);
  // The event is sent by hand. On it the light takes over the carrier's position, moving from 0 to
  // 12.
  carrier.NotifyObservers(SUBJECT_EVENT_1);
  EXPECT_EQ(light->GetWorldPosition().x, 12.0f);
  // Only the notice is sent and the carrier itself lives on; the light answers by marking and
  // queueing itself, and its node is freed when the queue runs.
  carrier.NotifyObservers(SUBJECT_MARKED_FOR_DESTRUCTION);
  EXPECT_EQ(light->m_markedForDestruction, 1);
  EXPECT_TRUE(CDestructorQueue::IsQueued(light));
  CDestructorQueue::Execute();
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), 0);
}

TEST_F(AnimLightManagerTest, ResetDestroysEveryLightAndForgetsTheDefinitions) {
  InitWithPool(4);
  CAnimLightManager::_AddAnimLightDef(Def(1.0f), 7);
  ASSERT_NE(CAnimLightManager::CreateAnimLight(7, At(0.0f)), nullptr);
  ASSERT_NE(CAnimLightManager::CreateAnimLight(7, At(1.0f)), nullptr);
  // Unlike DestroyAnimLight, this needs no later run of the queue by the caller: both lights are
  // gone from the pool and the scene on return. Definitions must be added again before new lights
  // can be made.
  CAnimLightManager::Reset();
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), 0);
  EXPECT_EQ(CScene::GetNumLights(), 0);
  EXPECT_EQ(CAnimLightManager::GetSingleton().FindAnimLightDef(7), nullptr);
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetPoolSize(), 4);  // the pool stays for the level
}

}  // namespace
