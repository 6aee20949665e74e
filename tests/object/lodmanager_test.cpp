// The level-of-detail manager: its controller table, the levels a pass hands out by distance
// from each camera, the skins chosen per view, sniper mode, and a soldier's controller.
#include "object/lodmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/posemesh.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "object/soldierobject.h"
#include "platform/os/persistent.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "testing/draw_context.h"

namespace {

// Exercises the level-of-detail manager with controllers that either ignore their levels, like
// this one, or record them. The first fixture works on the controller table and the sniper flags
// alone; the second adds cameras and a mapped persistent memory. There a test registers a
// controller, calls Update, which measures distances and hands out skeleton and AI levels, then
// Draw, which picks the skin for one camera's view. The manager is a single shared instance, so
// Init must come before any use and Shutdown ends each test. Level 0 is the finest and higher
// numbers are coarser.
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
  // The same controller may be registered twice; the table does not filter duplicates.
  for (LODController* controller : {&a, &b, &a, &c}) EXPECT_TRUE(Manager().Register(controller));
  // The table goes from a, b, a, c to b, a, c here and to a, c after the next call, so the a found
  // at index 0 below is the second registration.
  Manager().Unregister(&a);
  Manager().Unregister(&b);
  Manager().Unregister(&b);  // no longer there
  ASSERT_EQ(Manager().GetNumControllers(), 2);
  EXPECT_EQ(Manager().GetController(0), &a);
  EXPECT_EQ(Manager().GetController(1), &c);
  // An index past the end or below zero gives null, so a caller may probe without checking the
  // count first.
  EXPECT_EQ(Manager().GetController(2), nullptr);
  EXPECT_EQ(Manager().GetController(-1), nullptr);
  EXPECT_FALSE(Manager().Register(nullptr));
}

TEST_F(LODManagerTest, AFullTableRefusesAndShutdownEmptiesIt) {
  // One more than the table holds: the last element is the one to be refused. The vector is sized
  // once and never grows, so the registered addresses stay valid.
  std::vector<StillController> controllers(LODManager::kMaxControllers + 1);
  for (int i = 0; i < LODManager::kMaxControllers; ++i) ASSERT_TRUE(Manager().Register(&controllers[size_t(i)]));
  EXPECT_FALSE(Manager().Register(&controllers.back()));
  EXPECT_EQ(Manager().GetNumControllers(), LODManager::kMaxControllers);
  LODManager::Shutdown();
  EXPECT_EQ(LODManager::GetInstance(), nullptr);
  // Init after Shutdown starts with an empty table; nothing registered before carries over.
  LODManager::Init();
  EXPECT_EQ(Manager().GetNumControllers(), 0);
}

TEST_F(LODManagerTest, SniperModeIsPerCamera) {
  CCamera first, second;
  Manager().EnterSniperMode(&first);
  // Entering twice does not count up: the single exit below is enough to end sniping for this
  // camera.
  Manager().EnterSniperMode(&first);
  EXPECT_TRUE(Manager().IsSniping(&first));
  EXPECT_FALSE(Manager().IsSniping(&second));
  Manager().ExitSniperMode(&second);  // was not sniping: nothing
  // Without an argument the question is whether any camera is sniping.
  EXPECT_TRUE(Manager().IsSniping());
  Manager().ExitSniperMode(&first);
  EXPECT_FALSE(Manager().IsSniping());
  // A null camera is ignored, so it cannot switch the mode on for the argument-free query.
  Manager().EnterSniperMode(nullptr);
  EXPECT_FALSE(Manager().IsSniping());
}

// A character standing where the test puts it, recording the levels it is given.
class SpyController : public LODController {
 public:
  explicit SpyController(const CVector3& at = CVector3(0.0f, 0.0f, 0.0f)) : m_at(at) {}
  void GetPosition(CVector3& out) override { out = m_at; }
  void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD level) override { m_skin = level; }
  void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD level) override { m_skeleton = level; }
  void SelectAILOD(AI::IAIObject::AI_LOD level) override { m_ai = level; }
  void ForceCurrentLODToHigh() override {}
  void Interrupt() override { ++m_interrupts; }

  // Public so that a test can move the character between passes; the manager asks for the position
  // through GetPosition.
  CVector3 m_at;
  // Real levels start at 0, so -1 means that no level has been handed out yet.
  int m_skin = -1, m_skeleton = -1, m_ai = -1, m_interrupts = 0;
};

// Radians per degree (pi / 180), since the cameras keep m_fovX in radians: 70 degrees is about
// 1.222.
constexpr float kDegrees = 0.017453292f;

// Cameras in the scene at the given places, looking at everything.
class LODPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    CScene::Reset();
    LODManager::Init();
    // At 70 degrees distances count as they are; the sniper test narrows the angle to scale them.
    for (CCamera& camera : m_cameras) camera.m_fovX = 70.0f * kDegrees;
  }
  // The multiplayer flag is cleared again because the last case of the flags test leaves it on.
  void TearDown() override {
    LODManager::Shutdown();
    CScene::Reset();
    g_GameSettings.SetMultiplayer(false);
    OSHostUnmapPersistent();
  }
  // Takes at most two places, the size of m_cameras. The scene is given the addresses of the
  // fixture's own cameras, so a test can later zoom them directly.
  void AddCameras(std::initializer_list<CVector3> places) {
    int i = 0;
    for (const CVector3& at : places) {
      m_cameras[i].SetPosition(at);
      CScene::AddCamera(&m_cameras[i++]);
    }
  }
  // A view through the camera whose frustum holds everything.
  void DrawThrough(CCamera& camera) {
    tools::TestDrawContext context(camera);
    CPlane planes[CDrawContext::kNumFrustumPlanes];
    // Every plane gets the same huge offset, so characters a few hundred units away at most are
    // inside all of them.
    for (CPlane& plane : planes) plane = {CVector3(0.0f, 0.0f, 1.0f), 0.0f, 1e6f};
    context.SetFrustumPlanes(planes);
    Manager().Draw(context);
  }
  static LODManager& Manager() { return *LODManager::GetInstance(); }

  CCamera m_cameras[2];
};

TEST_F(LODPasses, TheTablesGiveLevelsByWholeUnitsOfDistance) {
  struct Case {
    float distance;
    int visual, ai;
  } const cases[] = {
      {0.0f, 0, 0},  {4.9f, 0, 0},  {5.0f, 1, 0},  {8.9f, 1, 0},  {9.0f, 2, 0},  {30.9f, 2, 0},
      {31.0f, 2, 1}, {60.9f, 2, 1}, {61.0f, 3, 1}, {80.5f, 3, 1}, {81.0f, 4, 2}, {500.0f, 4, 2},
  };
  AddCameras({CVector3(1.0f, 2.0f, 3.0f)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // Offset from the camera along y alone, so the distance between the two is exactly the case's
    // value.
    SpyController soldier(CVector3(1.0f, 2.0f + c.distance, 3.0f));
    ASSERT_TRUE(Manager().Register(&soldier));
    LODManager::Reset();  // the next update passes at once
    Manager().Update(0.0f);
    EXPECT_EQ(soldier.m_skeleton, c.visual);
    EXPECT_EQ(soldier.m_ai, c.ai);
    // Update gives only skeleton and AI levels; the skin is chosen when a view is drawn, so it can
    // be checked only after this.
    DrawThrough(m_cameras[0]);
    EXPECT_EQ(soldier.m_skin, c.visual);
    // Taken out before it goes out of scope, so the next case's pass measures only its own
    // controller.
    Manager().Unregister(&soldier);
  }
  EXPECT_EQ(LODManager::DistanceToOTIndex(-1.0f), 0);
  // Converting NaN or a float too large for an int is undefined in C++, so these inputs have to be
  // caught before the conversion. Results stay within 0 to 99.
  EXPECT_EQ(LODManager::DistanceToOTIndex(NAN), 0);
  EXPECT_EQ(LODManager::DistanceToOTIndex(1e30f), 99);
}

TEST_F(LODPasses, PassesRunTwiceASecondAndAtOnceAfterAReset) {
  AddCameras({CVector3(0.0f, 0.0f, 0.0f)});
  SpyController soldier(CVector3(0.0f, 50.0f, 0.0f));
  Manager().Register(&soldier);
  Manager().Update(1.0f);  // the first update passes
  EXPECT_EQ(soldier.m_skeleton, 2);
  EXPECT_TRUE(Manager().IsRunning());
  soldier.m_at = CVector3(0.0f, 1.0f, 0.0f);
  // Update counts in sixtieths of a second: 29 steps of 1.0 stay below the 30 that make half a
  // second, and the next one reaches it.
  for (int frame = 0; frame < 29; ++frame) Manager().Update(1.0f);
  EXPECT_EQ(soldier.m_skeleton, 2) << "29 frames are under half a second";
  Manager().Update(1.0f);
  EXPECT_EQ(soldier.m_skeleton, 0);

  // While running, a new controller gets its levels as it registers.
  SpyController late(CVector3(0.0f, 50.0f, 0.0f));
  Manager().Register(&late);
  EXPECT_EQ(late.m_skeleton, 4) << "no pass has measured it yet";
  EXPECT_EQ(late.m_ai, 2);
  LODManager::Reset();
  EXPECT_FALSE(Manager().IsRunning());
  Manager().Update(0.0f);
  EXPECT_EQ(late.m_skeleton, 2);
  EXPECT_EQ(late.m_ai, 1);
}

// The skeleton follows the nearest camera, each view's skin its own camera, and the AI the level
// the last camera of the pass gave.
TEST_F(LODPasses, TwoCamerasShareOutSkeletonSkinsAndAI) {
  AddCameras({CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 73.0f, 0.0f)});
  // The soldier is 3 units from the first camera and 70 from the second. By the distance tables
  // that is visual 0 and AI 0 for the first, visual 3 and AI 1 for the second.
  SpyController soldier(CVector3(0.0f, 3.0f, 0.0f));
  Manager().Register(&soldier);
  Manager().Update(0.0f);
  EXPECT_EQ(Manager().GetNumReferencePoints(), 2);
  EXPECT_EQ(soldier.m_skeleton, 0);
  EXPECT_EQ(soldier.m_ai, 1);
  DrawThrough(m_cameras[0]);
  EXPECT_EQ(soldier.m_skin, 0);
  DrawThrough(m_cameras[1]);
  EXPECT_EQ(soldier.m_skin, 3);
  // A view through a camera the manager does not know draws no controller.
  CCamera stranger;
  // Cleared to the unset mark, so that a level handed out by the stranger's view would show.
  soldier.m_skin = -1;
  DrawThrough(stranger);
  EXPECT_EQ(soldier.m_skin, -1);
}

TEST_F(LODPasses, FlagsAndMultiplayerLimitTheLevels) {
  struct Case {
    const char* what;
    uint32_t setting;
    bool multiplayer;
    float distance;
    int visual, ai;
  } const cases[] = {
      {"full detail setting", LODController::kSettingFull, false, 90.0f, 4, 2},
      {"no top level: 4 shows as 3, AI 2 as 1", LODController::kSettingNoTopLevel, false, 90.0f, 3, 1},
      {"not procedural: at most 2, AI full", LODController::kSettingNotProcedural, false, 90.0f, 2, 0},
      {"not procedural, near", LODController::kSettingNotProcedural, false, 6.0f, 1, 0},
      {"an unknown setting changes nothing", 0x12345678, false, 90.0f, 4, 2},
      {"multiplayer AI is full", LODController::kSettingFull, true, 90.0f, 4, 0},
  };
  AddCameras({CVector3(0.0f, 0.0f, 0.0f)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_GameSettings.SetMultiplayer(c.multiplayer);
    SpyController soldier(CVector3(c.distance, 0.0f, 0.0f));
    soldier.SetLODSetting(c.setting);
    Manager().Register(&soldier);
    // From the second case on the manager is already running, so an update of 0 would not pass by
    // itself; the reset makes it measure the new soldier.
    LODManager::Reset();
    Manager().Update(0.0f);
    DrawThrough(m_cameras[0]);
    EXPECT_EQ(soldier.m_skeleton, c.visual);
    EXPECT_EQ(soldier.m_skin, c.visual);
    EXPECT_EQ(soldier.m_ai, c.ai);
    Manager().Unregister(&soldier);
  }
}

// Zooming a sniping camera from 70 to 35 degrees halves the distances of what it saw, and a
// change of more than 20 percent passes in the same frame.
TEST_F(LODPasses, ASnipingCameraZoomsDetailInAndForcesAPass) {
  AddCameras({CVector3(0.0f, 0.0f, 0.0f)});
  SpyController seen(CVector3(0.0f, 16.0f, 0.0f));
  Manager().Register(&seen);
  Manager().Update(0.0f);
  Manager().EnterSniperMode(&m_cameras[0]);
  EXPECT_TRUE(Manager().IsSniping(&m_cameras[0]));
  // The zoom applies to what the camera saw, so the soldier must be drawn and marked visible
  // before the angle changes.
  DrawThrough(m_cameras[0]);
  ASSERT_TRUE(seen.IsVisible());
  EXPECT_EQ(seen.m_skeleton, 2);

  m_cameras[0].m_fovX = 35.0f * kDegrees;
  Manager().Update(1.0f);
  // The 16 units gave level 2 before (9 up to 31); counted as 8 they fall into level 1 (5 up to
  // 9).
  EXPECT_EQ(seen.m_skeleton, 1) << "16 units seen at half the field of view count as 8";
  EXPECT_EQ(seen.m_interrupts, 1);

  seen.m_at = CVector3(0.0f, 40.0f, 0.0f);
  m_cameras[0].m_fovX = 38.0f * kDegrees;  // under 20 percent: no pass this frame
  Manager().Update(1.0f);
  // From 35 to 38 degrees is a change of about 9 percent, so the move to 40 units is not measured
  // yet.
  EXPECT_EQ(seen.m_skeleton, 1);
  for (int frame = 0; frame < 30; ++frame) Manager().Update(1.0f);
  // 40 * 38 / 70 is about 21.7, which lies in the range of level 2.
  EXPECT_EQ(seen.m_skeleton, 2) << "40 units at 38 of 70 degrees";

  Manager().ExitSniperMode(&m_cameras[0]);
  EXPECT_FALSE(Manager().IsSniping());
  LODManager::Reset();
  Manager().Update(0.0f);
  EXPECT_EQ(seen.m_skeleton, 2) << "40 units once the scope is down";
  // The AI level tells the two distances apart: the tables give 1 for 40 units but 0 for the
  // zoomed 21.7, while the skeleton level is 2 for both.
  EXPECT_EQ(seen.m_ai, 1);
}

// The soldier's controller hands the levels to its render node and its animation.
TEST_F(LODPasses, ASoldiersLevelsReachItsBody) {
  uint8_t bytes[16] = {};
  Level::InitClass();
  // Set before the factory starts; the single soldier of this test needs one skinned node.
  Level::GetLevelData()->m_skinnedRenderNodeCount = 1;
  RenderNodeFactory::Init();
  AddCameras({CVector3(0.0f, 0.0f, 0.0f)});
  auto soldier = std::make_unique<CSoldierObject>(nullptr);
  ASSERT_NE(soldier->GetSkinnedRenderNode(), nullptr);
  CSkinnedRenderNode& node = *soldier->GetSkinnedRenderNode();
  // Only levels 0 to 2 get a mesh, yet at 70 units the node still reports level 3 as selected.
  for (int level = 0; level <= 2; ++level)
    node.BindMeshLOD(Dornal::Anim::Pose::Mesh::Alloc(bytes, sizeof bytes), CSkinnedRenderNode::SKIN_LOD(level));
  soldier->SetPosition(CVector3(0.0f, 70.0f, 0.0f));
  soldier->InitLOD();
  soldier->InitLOD();  // once only
  ASSERT_EQ(Manager().GetNumControllers(), 1);
  ASSERT_EQ(Manager().GetController(0), soldier->GetLODController());
  Manager().Update(0.0f);
  DrawThrough(m_cameras[0]);
  EXPECT_EQ(node.GetSelectedLOD(), CSkinnedRenderNode::SKIN_LOD_3);
  EXPECT_EQ(soldier->GetAnimationController().GetLodLevel(), 3);

  // Acts at once on both the node and the animation, without waiting for an Update or a Draw.
  soldier->GetLODController()->ForceCurrentLODToHigh();
  EXPECT_EQ(node.GetSelectedLOD(), CSkinnedRenderNode::SKIN_LOD_0);
  EXPECT_EQ(soldier->GetAnimationController().GetLodLevel(), 0);

  // Destroying the soldier takes its controller out of the table. This happens while the manager,
  // the factory and the level still exist.
  soldier.reset();
  EXPECT_EQ(Manager().GetNumControllers(), 0);
  RenderNodeFactory::Shutdown();
  Level::ShutdownClass();
}

}  // namespace
