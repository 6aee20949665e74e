// The level's view settings: every camera of the scene sees from 0.05 to the level's far
// distance.
#include <gtest/gtest.h>

#include "game_logic/leveldata.h"
#include "game_logic/levelload.h"
#include "gfx/camera.h"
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
  first->m_clipMode = second->m_clipMode = 0;
  CScene::AddCamera(first);
  CScene::AddCamera(second);
  ASSERT_EQ(CScene::GetNumCameras(), 2);

  LoadLevelSettings();
  for (CCamera* camera : {first, second}) {
    EXPECT_EQ(camera->m_clipMode, 1);
    EXPECT_FLOAT_EQ(camera->m_near, 0.05f);
    EXPECT_FLOAT_EQ(camera->m_far, 321.5f);
  }
  CScene::Shutdown();  // deletes the cameras
  Level::Reset();
}

}  // namespace
}  // namespace load_test
