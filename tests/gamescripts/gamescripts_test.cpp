#include "tools/testing/records/gamescripts.h"

#include <gtest/gtest.h>

#include "gamescripts/grenadescript.h"
#include "weapons/thrownbullet.h"

namespace {

TEST(GrenadeScript, ExplodeInHandMarksTheGrenade) {
  CThrownBullet grenade;
  EXPECT_EQ(grenade.m_bExplodedInHand, 0);
  GrenadeScript::Action_ExplodeInHand(&grenade);
  EXPECT_EQ(grenade.m_bExplodedInHand, 1);
  GrenadeScript::Action_ExplodeInHand(nullptr);
}

}  // namespace
