// The overhead map's transform: corners onto the 1000 x 1000 square, clamping, the default
// corners of a level whose corners enclose nothing, and directions.
#include "userinterface/overheadmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game_logic/game.h"
#include "game_logic/levelinfo.h"
#include "gamerecords/level.h"
#include "platform/os/persistent.h"

namespace {

constexpr float kOvmTolerance = 0.01f;

void ExpectMapPoint(const CVector3& world, float x, float y) {
  CVector3 map;
  OverheadMap::GetSingleton().GetMapCoord(world, map);
  EXPECT_NEAR(map.x, x, kOvmTolerance) << world.x << "," << world.y;
  EXPECT_NEAR(map.y, y, kOvmTolerance) << world.x << "," << world.y;
}

// A rectangle 200 wide along world x and 100 deep along world y from c0 = (10, 20): c3 lies
// along x, c1 along y.
void SetOvmRectangle() {
  OverheadMap::GetSingleton().SetBoundingBox(CVector3(10, 20, 0), CVector3(10, 120, 0), CVector3(210, 120, 0),
                                             CVector3(210, 20, 0));
}

TEST(OverheadMap, CornersMapOntoTheSquareAndOutsidePointsClampToItsBorder) {
  SetOvmRectangle();
  ExpectMapPoint(CVector3(10, 20, 0), 0, 0);
  ExpectMapPoint(CVector3(210, 20, 0), 0, 1000);   // along the c0-c3 edge: map y
  ExpectMapPoint(CVector3(10, 120, 0), 1000, 0);   // along the c0-c1 edge: map x
  ExpectMapPoint(CVector3(110, 70, 0), 500, 500);  // the middle
  ExpectMapPoint(CVector3(-50, 70, 0), 500, 0);    // beyond c0's side
  ExpectMapPoint(CVector3(900, 500, 0), 1000, 1000);
  CVector3 map;
  OverheadMap::GetSingleton().GetMapCoord(CVector3(10, 20, 7), map);
  EXPECT_NEAR(map.z, 7.0f, kOvmTolerance);  // height passes through
}

TEST(OverheadMap, ARotatedAreaStillPutsItsFirstCornerAtTheOrigin) {
  // The same kind of area turned by 90 degrees: c3 lies along world +y.
  OverheadMap::GetSingleton().SetBoundingBox(CVector3(0, 0, 0), CVector3(-50, 0, 0), CVector3(-50, 100, 0),
                                             CVector3(0, 100, 0));
  ExpectMapPoint(CVector3(0, 0, 0), 0, 0);
  ExpectMapPoint(CVector3(0, 100, 0), 0, 1000);
  ExpectMapPoint(CVector3(-50, 0, 0), 1000, 0);
}

TEST(OverheadMap, DirectionsSwapAxesAndTheZeroDirectionStaysZero) {
  SetOvmRectangle();
  CVector3 d;
  OverheadMap::GetSingleton().GetMapDirection(CVector3(0, 0, 0), d);
  EXPECT_EQ(d.x, 0.0f);
  EXPECT_EQ(d.y, 0.0f);
  EXPECT_EQ(d.z, 0.0f);
  OverheadMap::GetSingleton().GetMapDirection(CVector3(3, 0, 5), d);
  EXPECT_NEAR(d.x, 0.0f, 1e-4f);
  EXPECT_NEAR(d.y, 1.0f, 1e-4f);
  EXPECT_EQ(d.z, 0.0f);
}

TEST(OverheadMap, AnAreaWithoutDepthStillGivesFiniteCoordinates) {
  // The fourth corner on the first: that edge has no length to scale to 1000.
  OverheadMap::GetSingleton().SetBoundingBox(CVector3(0, 0, 0), CVector3(0, 100, 0), CVector3(0, 100, 0),
                                             CVector3(0, 0, 0));
  // Scaling by 1000 over no length would turn the first corner itself into no number at all.
  CVector3 map;
  OverheadMap::GetSingleton().GetMapCoord(CVector3(0, 0, 0), map);
  EXPECT_EQ(map.x, 0.0f);
  EXPECT_EQ(map.y, 0.0f);
  OverheadMap::GetSingleton().GetMapCoord(CVector3(7, 30, 0), map);
  EXPECT_TRUE(std::isfinite(map.x) && std::isfinite(map.y));
}

TEST(OverheadMap, StartupTakesTheLevelsCornersOrTheDefaultsWhenTheyEncloseNothing) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));  // selecting a level notes it in the settings
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  const bool ownTable = !levels.HasTable();
  if (ownTable) {
    ASSERT_TRUE(levels.Init(4));
  }
  Level* level = levels.AddLevel("7_7", Level::SINGLEPLAYER);
  ASSERT_NE(level, nullptr);
  ASSERT_NE(levels.SelectLevel(level->m_id), nullptr);

  const float corners[4][2] = {{10, 20}, {10, 120}, {210, 120}, {210, 20}};
  std::copy(&corners[0][0], &corners[0][0] + 8, &level->m_corners[0][0]);
  OverheadMap::Startup();
  ExpectMapPoint(CVector3(110, 70, 0), 500, 500);

  for (auto& corner : level->m_corners) corner[0] = 5, corner[1] = 5;  // all coincide
  OverheadMap::Startup();
  ExpectMapPoint(CVector3(-183.381f, -3.04f, 0), 0, 0);
  ExpectMapPoint(CVector3(-183.381f, -193.517f, 0), 0, 1000);  // the fourth corner
  ExpectMapPoint(CVector3(67.852f, -3.04f, 0), 1000, 0);       // the second

  if (ownTable) levels.Shutdown();
  OSHostUnmapPersistent();
}

}  // namespace
