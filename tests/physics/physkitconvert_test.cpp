/*
 * Converts matrices, quaternions and vectors to the kit's types and back, comparing components
 * each way. The game's matrix rows become rotation columns, and quaternions change the sign of w.
 */
#include "physics/physkitconvert.h"

#include <gtest/gtest.h>


namespace {

// A rotation of 90 degrees about Z (right becomes +Y) placed at (1, 2, 3).
CMatrix QuarterTurnAt123() {
  CMatrix m;
  const float rows[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = rows[r][c];
  return m;
}

TEST(PhysKitConvert, MatrixRowsBecomeTheRotationsColumns) {
  const CMatrix m = QuarterTurnAt123();
  const hkTransform t = Physics::ToKit(m);
  // The game transforms a point as x * right + y * front + z * up + position.
  const hkVector4 p = t.transformPoint(hkVector4(1, 0, 0));
  // The point (1, 0, 0) turns to (0, 1, 0), and adding the position gives (1, 3, 3). A transposed
  // rotation would give y 1 instead.
  EXPECT_NEAR(p(0), 1.0f, 1e-6f);
  EXPECT_NEAR(p(1), 3.0f, 1e-6f);
  EXPECT_NEAR(p(2), 3.0f, 1e-6f);
  const CMatrix back = Physics::FromKit(t);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(back.m[r][c], m.m[r][c]) << r << c;
}

TEST(PhysKitConvert, QuaternionsChangeTheSignOfW) {
  const CQuaternion q(0.5f, 0.1f, 0.2f, 0.3f);
  const hkQuaternion k = Physics::ToKit(q);
  EXPECT_EQ(k(0), 0.1f);
  EXPECT_EQ(k(1), 0.2f);
  EXPECT_EQ(k(2), 0.3f);
  EXPECT_EQ(k(3), -0.5f);
  const CQuaternion back = Physics::FromKit(k);
  // The sign is flipped again on the way back, so the round trip is exact.
  EXPECT_EQ(back.w, q.w);
  EXPECT_EQ(back.x, q.x);
  const CVector3 v = Physics::FromKit(Physics::ToKit(CVector3(1, 2, 3)));
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(Physics::ToKit(CVector3(1, 2, 3))(3), 0.0f);
}

}  // namespace
