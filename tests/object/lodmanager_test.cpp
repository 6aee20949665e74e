// The level-of-detail manager's controller table and sniper mode.
#include "object/lodmanager.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/camera.h"

namespace {

class StillController : public LODController {
 public:
  void GetPosition(CVector3& out) override { out = CVector3(0.0f, 0.0f, 0.0f); }
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD) override {}
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD) override {}
  void SelectAILOD(AI::IAIObject::AI_LOD) override {}
  void ForceCurrentLODToHigh() override {}
  void Interrupt() override {}
};

class LODManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LODManager::Init();
    ASSERT_NE(LODManager::GetInstance(), nullptr);
  }
  void TearDown() override { LODManager::Shutdown(); }
  static LODManager& Manager() { return *LODManager::GetInstance(); }
};

TEST_F(LODManagerTest, UnregisterTakesTheFirstMatchAndKeepsTheOrder) {
  StillController a, b, c;
  for (LODController* controller : {&a, &b, &a, &c}) EXPECT_TRUE(Manager().Register(controller));
  Manager().Unregister(&a);
  Manager().Unregister(&b);
  Manager().Unregister(&b);  // no longer there
  ASSERT_EQ(Manager().GetNumControllers(), 2);
  EXPECT_EQ(Manager().GetController(0), &a);
  EXPECT_EQ(Manager().GetController(1), &c);
  EXPECT_EQ(Manager().GetController(2), nullptr);
  EXPECT_EQ(Manager().GetController(-1), nullptr);
  EXPECT_FALSE(Manager().Register(nullptr));
}

TEST_F(LODManagerTest, AFullTableRefusesAndShutdownEmptiesIt) {
  std::vector<StillController> controllers(LODManager::kMaxControllers + 1);
  for (int i = 0; i < LODManager::kMaxControllers; ++i) ASSERT_TRUE(Manager().Register(&controllers[size_t(i)]));
  EXPECT_FALSE(Manager().Register(&controllers.back()));
  EXPECT_EQ(Manager().GetNumControllers(), LODManager::kMaxControllers);
  LODManager::Shutdown();
  EXPECT_EQ(LODManager::GetInstance(), nullptr);
  LODManager::Init();
  EXPECT_EQ(Manager().GetNumControllers(), 0);
}

TEST_F(LODManagerTest, SniperModeIsPerCamera) {
  CCamera first, second;
  Manager().EnterSniperMode(&first);
  Manager().EnterSniperMode(&first);
  EXPECT_TRUE(Manager().IsSniping(&first));
  EXPECT_FALSE(Manager().IsSniping(&second));
  Manager().ExitSniperMode(&second);  // was not sniping: nothing
  EXPECT_TRUE(Manager().IsSniping());
  Manager().ExitSniperMode(&first);
  EXPECT_FALSE(Manager().IsSniping());
  Manager().EnterSniperMode(nullptr);
  EXPECT_FALSE(Manager().IsSniping());
}

}  // namespace
