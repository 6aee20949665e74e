/*
 * Checks that the explode-in-hand action turns a new grenade's in-hand mark from false to true,
 * and that it accepts null.
 */
#include "tools/testing/records/gamescripts.h"

#include <gtest/gtest.h>

#include "gamescripts/grenadescript.h"
#include "weapons/thrownbullet.h"

namespace {

TEST(GrenadeScript, ExplodeInHandMarksTheGrenade) {
  CThrownBullet grenade;
  EXPECT_FALSE(grenade.IsExplodedInHand());
  GrenadeScript::Action_ExplodeInHand(&grenade);
  EXPECT_TRUE(grenade.IsExplodedInHand());
  GrenadeScript::Action_ExplodeInHand(nullptr);
}

}  // namespace
