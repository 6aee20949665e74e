/*
 * Checks the slot bookkeeping of the compass: beads fill the slots in ascending order, a full
 * compass answers -1, and a slot freed by a removal is given out again.
 */
#include <gtest/gtest.h>

#include "userinterface/compass.h"

namespace {

TEST(Compass, BeadsTakeASlotUntilNoneIsLeft) {
  hud::Compass compass;
  const CVector3 where(1.0f, 2.0f, 3.0f);
  for (int i = 0; i < hud::Compass::kNumBeads; ++i) EXPECT_EQ(compass.AddCompassBead(100 + i, 1, where, 0, nullptr), i);
  EXPECT_EQ(compass.AddCompassBead(999, 1, where, 0, nullptr), -1);
  // Bead 103 was the fourth one added, so slot 3 is now the single free one.
  compass.RemoveCompassBead(103);
  EXPECT_EQ(compass.GetBeadObject(3), nullptr);
  EXPECT_EQ(compass.AddCompassBead(999, 2, where, 0, nullptr), 3);
  ASSERT_NE(compass.GetBeadObject(3), nullptr);
  EXPECT_EQ(compass.GetBeadObject(3)->id, 999u);
  EXPECT_EQ(compass.GetBeadObject(-1), nullptr);
  EXPECT_EQ(compass.GetBeadObject(hud::Compass::kNumBeads), nullptr);
  compass.RemoveCompassBead(12345);  // not shown: nothing
  EXPECT_EQ(compass.GetNumBeads(), hud::Compass::kNumBeads);
}

}  // namespace
