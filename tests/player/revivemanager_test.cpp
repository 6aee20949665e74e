/*
 * Exercises a ReviveManager in two separate halves: a count held between zero and its maximum, and
 * a table of five points addressed by handles 1 to 5, where 0 means that no slot is free. Each
 * test builds its own manager, then changes it step by step, so later expectations rest on the
 * calls before them.
 */
#include "player/revivemanager_local.h"

#include <gtest/gtest.h>

namespace revive_test {
namespace {

TEST(ReviveManager, CountsStayWithinTheMaximum) {
  ReviveManager revives;
  EXPECT_EQ(revives.GetRevives(), 0);
  EXPECT_EQ(revives.GetMaxRevives(), 1);
  revives.Init(12, 9);
  EXPECT_EQ(revives.GetRevives(), 9);
  EXPECT_FALSE(revives.AddRevive(1)) << "at the maximum";
  EXPECT_EQ(revives.GetRevives(), 9);
  revives.SetRevives(2);
  // From 2, adding 20 counts as a success though only 7 fit; false is for a count already full.
  EXPECT_TRUE(revives.AddRevive(20));
  EXPECT_EQ(revives.GetRevives(), 9);
  revives.SetRevives(2);
  revives.RemoveRevive(5);
  EXPECT_EQ(revives.GetRevives(), 0);
}

TEST(ReviveManager, FiveActivePointsByHandleTheClosestFirst) {
  ReviveManager revives;
  EXPECT_EQ(revives.GetClosestRevive(CVector3(0.0f, 0.0f, 0.0f), false), nullptr) << "no active point";
  const float xs[] = {10.0f, 3.0f, -3.0f, 8.0f, 999999.0f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(revives.AddRevivePoint(CVector3(xs[i], 0.0f, 0.0f)), i + 1);
  EXPECT_EQ(revives.AddRevivePoint(CVector3(1.0f, 0.0f, 0.0f)), 0) << "a sixth";
  EXPECT_EQ(revives.FindFreeHandle(), 0);
  // 3 and -3 are as near: the first wins.
  EXPECT_EQ(revives.GetClosestRevive(CVector3(0.0f, 0.0f, 0.0f), false), revives.GetRevivePoint(2));
  // This leaves 10 at handle 1 and 8 at handle 4, with 999999 too far to count, so 4 is the
  // closest. Handle 2 is the lower of the two freed.
  revives.RemoveRevivePoint(2);
  revives.RemoveRevivePoint(3);
  EXPECT_EQ(revives.GetClosestRevive(CVector3(0.0f, 0.0f, 0.0f), false), revives.GetRevivePoint(4));
  EXPECT_EQ(revives.FindFreeHandle(), 2);
  // Handles outside 1..5 (0 from a refused add) are ignored.
  for (int handle : {0, 6, -1}) {
    EXPECT_EQ(revives.GetRevivePoint(handle), nullptr) << handle;
    revives.RemoveRevivePoint(handle);
  }
  revives.Reset();
  EXPECT_EQ(revives.GetClosestRevive(CVector3(0.0f, 0.0f, 0.0f), false), nullptr);
  // Only points nearer than 999999 are ever the closest.
  revives.AddRevivePoint(CVector3(999999.0f, 0.0f, 0.0f));
  EXPECT_EQ(revives.GetClosestRevive(CVector3(0.0f, 0.0f, 0.0f), false), nullptr);
}

}  // namespace
}  // namespace revive_test
