// The level's view settings: every camera of the scene sees from 0.05 to the level's far
// distance, the four fogs take the level's; and the single player that the player phase makes.
#include <gtest/gtest.h>

#include "display/camera.h"
#include "game_logic/frameloop.h"
#include "game_logic/levelload.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/fog.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "scene/scene.h"

namespace load_test {
namespace {

TEST(LevelSettings, EveryCameraSeesAsFarAsTheLevel) {
  Level::InitClass();
  Level::LevelSpecificData* data = Level::GetLevelData();
  ASSERT_NE(data, nullptr);
  data->m_farClip = 321.5f;
  auto* first = new CCamera;
  auto* second = new CCamera;
  first->m_projectionChanged = second->m_projectionChanged = false;
  CScene::AddCamera(first);
  CScene::AddCamera(second);
  ASSERT_EQ(CScene::GetNumCameras(), 2);

  LoadLevelSettings();
  for (CCamera* camera : {first, second}) {
    EXPECT_TRUE(camera->m_projectionChanged);
    EXPECT_FALSE(camera->m_cameraToClipValid);
    EXPECT_FLOAT_EQ(camera->m_near, 0.05f);
    EXPECT_FLOAT_EQ(camera->m_far, 321.5f);
  }
  CScene::Shutdown();  // deletes the cameras
  Level::Reset();
}

TEST(LevelSettings, AllFourFogsTakeTheLevels) {
  Level::InitClass();
  Level::LevelSpecificData* data = Level::GetLevelData();
  ASSERT_NE(data, nullptr);
  data->m_fogColorR = 0x1c8;  // the low byte counts
  data->m_fogColorG = 20;
  data->m_fogColorB = 30;
  data->m_fogStart = 15.0f;
  data->m_fogEnd = 90.0f;
  data->m_field19 = 25.0f;
  data->m_field20 = 80.0f;
  LoadLevelSettings();
  for (const CFog& fog : g_fog) {
    EXPECT_EQ(fog.m_color[0], 0xc8);
    EXPECT_EQ(fog.m_color[1], 20);
    EXPECT_EQ(fog.m_color[2], 30);
    EXPECT_EQ(fog.m_color[3], 255);
    EXPECT_FLOAT_EQ(fog.m_start, 15.0f);
    EXPECT_FLOAT_EQ(fog.m_end, 90.0f);
    EXPECT_FLOAT_EQ(fog.m_nearDensity, 0.25f);
    EXPECT_FLOAT_EQ(fog.m_farDensity, 0.8f);
  }
  Level::Reset();
}

}  // namespace
}  // namespace load_test

namespace load_test {
namespace {

// The player phase in single player: one player on pad 0, seen through one camera on the
// full screen, and the HUD switched by the profile's option.
TEST(PlayerPhase, TheSinglePlayerAndItsCamera) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  g_GameSettings.SetMultiplayer(false);
  for (bool hud : {true, false}) {
    SCOPED_TRACE(hud ? "HUD on" : "HUD off");
    g_GameSettings.GetProfile()->m_optionBits = hud ? 0x0800 : 0x1000;
    g_FixupCallbacks[8].m_function();
    ASSERT_EQ(CScene::GetNumAvatars(), 1);
    ASSERT_EQ(CScene::GetNumCameras(), 1);
    Player* player = CScene::GetAvatarPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetPlayerIndex(), 0);
    ASSERT_EQ(player->GetNumControllers(), 1);
    EXPECT_EQ(player->GetController(0)->GetControllerID(), 0);
    EXPECT_EQ(player->GetPad(), 0);
    CCamera* camera = CScene::GetCamera(0);
    EXPECT_EQ(player->GetCamera(), camera);
    EXPECT_EQ(camera->m_viewportIndex, 0);
    EXPECT_FLOAT_EQ(camera->m_near, 0.4f);
    EXPECT_FLOAT_EQ(camera->m_far, 200.0f);
    EXPECT_EQ(g_bDrawHUD, hud ? 1 : 0);
    CScene::Shutdown();  // deletes the player and the camera
  }
  OSHostUnmapPersistent();
}

}  // namespace
}  // namespace load_test
