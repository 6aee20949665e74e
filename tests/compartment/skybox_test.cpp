// The sky box: one at a time in its static buffer, drawn only when the level names a mesh (the
// screen clears every frame otherwise), following the camera's position but not its turns.
#include "scene/skybox.h"

#include <gtest/gtest.h>

#include "game_logic/level.h"
#include "game_logic/leveldata.h"
#include "gfx/screen.h"

namespace {

class SkyBox : public ::testing::Test {
 protected:
  void SetUp() override {
    Level::InitClass();
    CSkyBox::InitClass();
  }
  void TearDown() override {
    CSkyBox::DestroyInstance();
    Level::ShutdownClass();
  }
  CScreen m_screen;
};

TEST_F(SkyBox, WithoutAMeshTheSkyDrawsNothingAndTheScreenClears) {
  m_screen.SetClear(false);
  CSkyBox* sky = CSkyBox::CreateInstance(&m_screen);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(CSkyBox::GetInstance(), sky);
  EXPECT_FALSE(sky->IsDrawEnabled());
  EXPECT_TRUE(m_screen.GetClear());
}

TEST_F(SkyBox, TheSkyFollowsTheCameraPositionAndKeepsItsOrientation) {
  static int meshA, meshB;
  Level::LevelSpecificData* data = Level::GetLevelData();
  ASSERT_NE(data, nullptr);
  data->m_field6 = &meshA;
  data->m_field8 = 1, data->m_field9 = 2, data->m_field10 = 3;
  CSkyBox* sky = CSkyBox::CreateInstance(&m_screen);
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->IsDrawEnabled());
  EXPECT_FALSE(sky->HasSecondMesh());
  EXPECT_FALSE(m_screen.GetClear());
  const CMatrix m = sky->GetDrawMatrix(CVector3(10, 20, 30));
  EXPECT_FLOAT_EQ(m.m[3][0], 11.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 33.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
  EXPECT_EQ(new CSkyBox(&m_screen), nullptr);  // the buffer holds one sky

  data->m_field7 = &meshB;
  sky = CSkyBox::CreateInstance(&m_screen);  // replaces the first
  ASSERT_NE(sky, nullptr);
  EXPECT_TRUE(sky->HasSecondMesh());
  CSkyBox::DestroyInstance();
  EXPECT_EQ(CSkyBox::GetInstance(), nullptr);
  EXPECT_TRUE(m_screen.GetClear());
}

}  // namespace
