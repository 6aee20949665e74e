#include "player/player.h"

#include <gtest/gtest.h>

#include "platform/os/persistent.h"
#include "player/playertuning.h"

namespace {

TEST(PlayerDeath, FollowsTheHealthAndTheRespawn) {
  // The respawn reads the game settings in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  Player player;
  EXPECT_FALSE(player.IsDead());
  player.ModifyHealth(-99.0f);
  EXPECT_FALSE(player.IsDead());
  player.ModifyHealth(-5.0f);  // down to 0, not below
  EXPECT_TRUE(player.IsDead());
  EXPECT_EQ(player.GetHealth(), 0.0f);
  player.ModifyHealth(50.0f);  // healing does not bring it back
  EXPECT_TRUE(player.IsDead());
  player.Respawn();
  EXPECT_FALSE(player.IsDead());
  EXPECT_EQ(player.GetHealth(), player.GetHealthMax());
  OSHostUnmapPersistent();
}

TEST(PlayerTuning, HitBoxesKeepTheirSizeUntilTheTuningIsRead) {
  for (const PlayerTuning::HitBoxScale& scale : g_playerTuning.m_hitBoxScale) {
    EXPECT_EQ(scale.m_head, 1.0f);
    EXPECT_EQ(scale.m_torso, 1.0f);
    EXPECT_EQ(scale.m_arm, 1.0f);
    EXPECT_EQ(scale.m_leg, 1.0f);
  }
}

}  // namespace
