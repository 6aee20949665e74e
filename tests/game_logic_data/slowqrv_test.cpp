// Slow motion: the step scale over the effect's phases and the end event.
#include "game_logic/slowqrv.h"

#include <gtest/gtest.h>

namespace gamedata_test {
namespace {

TEST(SlowQrv, RampsHoldsAndReturnsToOne) {
  SlowQRV_Start(10, 450, 10, 0.1f, nullptr);
  EXPECT_FLOAT_EQ(g_slowQrvTimer, 470.0f);
  std::vector<float> scales;
  for (int tick = 0; tick < 480; ++tick) {
    float dt = 1.0f;
    SlowQRV_Update(dt);
    scales.push_back(dt);
  }
  EXPECT_FLOAT_EQ(scales[0], 1.0f);  // the ramp in starts at 1
  EXPECT_NEAR(scales[5], 0.55f, 1e-4);
  EXPECT_FLOAT_EQ(scales[10], 0.1f);
  EXPECT_FLOAT_EQ(scales[459], 0.1f);
  EXPECT_NEAR(scales[465], 0.55f, 1e-4);
  EXPECT_FLOAT_EQ(scales[470], 1.0f);
  EXPECT_FLOAT_EQ(g_slowQrvTimer, 0.0f);
  EXPECT_FLOAT_EQ(g_slowQrvCrntScalar, 1.0f);
}

TEST(SlowQrv, ClampsItsArguments) {
  SlowQRV_Start(-5, 100000, 700, 0.0f, nullptr);
  EXPECT_FLOAT_EQ(g_slowQrvRampIn, 0.0f);
  EXPECT_FLOAT_EQ(g_slowQrvHold, 90000.0f);
  EXPECT_FLOAT_EQ(g_slowQrvRampOut, 600.0f);
  EXPECT_FLOAT_EQ(g_slowQrvScalar, 0.001f);
  // No ramp in: the first frame is already held.
  float dt = 1.0f;
  SlowQRV_Update(dt);
  EXPECT_FLOAT_EQ(dt, 0.001f);
  SlowQRV_Stop();
  EXPECT_FLOAT_EQ(g_slowQrvTimer, 0.0f);
  dt = 1.0f;
  SlowQRV_Update(dt);
  EXPECT_FLOAT_EQ(dt, 1.0f);
}

}  // namespace
}  // namespace gamedata_test
