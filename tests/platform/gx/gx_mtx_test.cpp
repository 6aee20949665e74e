// The matrix library against a plain double-precision reference: products, transposes,
// inverses (a singular one included), scale and translation, and the two projections.

#include "platform/gx/gx_mtx.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Ref = double[4][4];

// A 3 x 4 matrix as a 4 x 4 one with the row 0 0 0 1.
void Widen(const Mtx m, Ref out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = r < 3 ? m[r][c] : (c == 3 ? 1.0 : 0.0);
}

// The result must not be one of the operands, because each entry is zeroed and summed in place
// while a and b are still being read.
void Mul(const Ref a, const Ref b, Ref out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      out[r][c] = 0;
      for (int k = 0; k < 4; ++k) out[r][c] += a[r][k] * b[k][c];
    }
}

// Taking the matrix by reference keeps its array type, so one template serves both shapes. Callers
// pass 3 rows for a 3 x 4 matrix and 4 for a 4 x 4 one.
template <typename M>
void ExpectNear(const M& actual, const Ref expected, int rows, const char* what) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual[r][c], expected[r][c], 1e-4) << what << " [" << r << "][" << c << "]";
}

// Some affine matrices: rotation with translation, non-uniform scale with shear, identity.
const Mtx kAffine[] = {
    {{0.36f, 0.48f, -0.8f, 3.0f}, {-0.8f, 0.6f, 0.0f, -2.0f}, {0.48f, 0.64f, 0.6f, 0.5f}},
    {{2.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 3.0f, 0.25f, 0.0f}, {0.1f, 0.0f, 0.5f, -4.0f}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
};

TEST(Matrix, AffineProductsTransposesAndInversesMatchTheReference) {
  for (const Mtx& a : kAffine) {
    for (const Mtx& b : kAffine) {
      Ref ra, rb, rab;
      Widen(a, ra), Widen(b, rb), Mul(ra, rb, rab);
      Mtx ab;
      PSMTXConcat(a, b, ab);
      ExpectNear(ab, rab, 3, "PSMTXConcat");
      Mtx inPlace;
      PSMTXCopy(a, inPlace);
      // The result replaces the first operand here, so the product must not read back entries it
      // has already overwritten.
      PSMTXConcat(inPlace, b, inPlace);
      ExpectNear(inPlace, rab, 3, "PSMTXConcat over its operand");
    }
    Mtx inv;
    ASSERT_EQ(PSMTXInverse(a, inv), 1u);
    Ref ra, rinv, product;
    // The inverse is checked by multiplying back, which needs no second inversion routine to
    // compare with.
    Widen(a, ra), Widen(inv, rinv), Mul(ra, rinv, product);
    const Ref identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectNear(product, identity, 4, "a times its inverse");
    Mtx t, invX;
    PSMTXTranspose(a, t);
    ASSERT_EQ(PSMTXInvXpose(a, invX), 1u);
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(t[r][3], 0.0f);
      EXPECT_EQ(invX[r][3], 0.0f);
      for (int c = 0; c < 3; ++c) {
        // A transpose only moves values, so it must be exact. The inverse transpose is computed,
        // so it gets a small tolerance against the transposed inverse.
        EXPECT_EQ(t[r][c], a[c][r]);
        EXPECT_NEAR(invX[r][c], inv[c][r], 1e-5);
      }
    }
  }
}

TEST(Matrix, SingularInverseAnswersZeroAndLeavesTheResult) {
  // The determinant of the 3 x 3 part is 1 * (4 - 6) - 2 * (2 - 0) + 3 * (2 - 0) = 0. The last
  // column plays no part in it.
  const Mtx singular = {{1, 2, 3, 4}, {2, 4, 6, 5}, {0, 1, 1, 6}};  // row 1 = 2 x row 0 in the 3 x 3 part
  // The sevens are a marker: a failed inversion must leave them in place.
  Mtx out = {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};
  EXPECT_EQ(PSMTXInverse(singular, out), 0u);
  EXPECT_EQ(PSMTXInvXpose(singular, out), 0u);
  EXPECT_EQ(out[1][2], 7.0f);
}

TEST(Matrix, ScaleAndTranslationGiveTheTexturePlacement) {
  // Scale by (-0.866, -0.866, 0) then move by (0.5, 0.92, 1): s = 0.5 - 0.866 x, t = 0.92 - 0.866 y, q = 1.
  Mtx m;
  PSMTXScale(m, -0.866f, -0.866f, 0.0f);
  // The matrix is both source and result, and the move is added to its last column. The zero scale
  // in the third row leaves only the translation there, so q is 1 for every point.
  PSMTXTransApply(m, m, 0.5f, 0.92f, 1.0f);
  const Ref expected = {{-0.866, 0, 0, 0.5}, {0, -0.866, 0, 0.92}, {0, 0, 0, 1.0}};
  ExpectNear(m, expected, 3, "scale then translation");
  Mtx t;
  PSMTXTrans(t, 1, 2, 3);
  const Ref moved = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
  ExpectNear(t, moved, 3, "PSMTXTrans");
}

TEST(Matrix, FourByFourProductAndTranspose) {
  const Mtx44 a = {{1, 2, 3, 4}, {0, 1, 0, 2}, {5, 0, 1, 0}, {0, 0, -1, 0}};
  const Mtx44 b = {{2, 0, 0, 1}, {0, 3, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}};
  Ref ra, rb, rab;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ra[r][c] = a[r][c], rb[r][c] = b[r][c];
  Mul(ra, rb, rab);
  Mtx44 ab;
  PSMTX44Concat(a, b, ab);
  ExpectNear(ab, rab, 4, "PSMTX44Concat");
  Mtx44 t;
  PSMTX44Transpose(a, t);
  // The second transpose works over its own operand, and two of them must give back the original
  // matrix.
  PSMTX44Transpose(t, t);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t[r][c], a[r][c]);
}

// Projects an eye-space point: x, y and depth after the divide.
void Project(const Mtx44 p, f32 x, f32 y, f32 z, f32 out[3]) {
  // The fourth component is the divisor, so the point must not make it zero. In perspective that
  // excludes points at the eye's own depth.
  f32 v[4];
  for (int r = 0; r < 4; ++r) v[r] = p[r][0] * x + p[r][1] * y + p[r][2] * z + p[r][3];
  for (int k = 0; k < 3; ++k) out[k] = v[k] / v[3];
}

TEST(Matrix, ProjectionsMapTheirVolumeAsTheProcessorTakesIt) {
  Mtx44 p;
  C_MTXPerspective(p, 90.0f, 2.0f, 1.0f, 100.0f);
  f32 o[3];
  // The eye looks down negative z. Depth after the divide runs from -1 at the near plane to 0 at
  // the far one, not from -1 to 1.
  Project(p, 0, 0, -1.0f, o);
  EXPECT_NEAR(o[2], -1.0f, 1e-5) << "near plane";
  Project(p, 0, 0, -100.0f, o);
  EXPECT_NEAR(o[2], 0.0f, 1e-5) << "far plane";
  // With a 90 degree view, half the height at distance 10 is 10 * tan 45 = 10, and the aspect of 2
  // makes half the width 20, so this point lands on the corner (1, 1).
  Project(p, 20.0f, 10.0f, -10.0f, o);  // 45 degrees up; across, the aspect widens the view
  EXPECT_NEAR(o[0], 1.0f, 1e-5);
  EXPECT_NEAR(o[1], 1.0f, 1e-5);

  // The arguments are top, bottom, left, right, near and far. With top 0 and bottom 480, y grows
  // downwards as on a screen.
  C_MTXOrtho(p, 0.0f, 480.0f, 0.0f, 640.0f, 0.0f, 1.0f);
  Project(p, 0, 0, 0, o);
  EXPECT_NEAR(o[0], -1.0f, 1e-6);
  EXPECT_NEAR(o[1], 1.0f, 1e-6) << "top is y 0";
  EXPECT_NEAR(o[2], -1.0f, 1e-6);
  // The opposite corner on the far plane, which completes the check of both ends of each axis.
  Project(p, 640, 480, -1.0f, o);
  EXPECT_NEAR(o[0], 1.0f, 1e-6);
  EXPECT_NEAR(o[1], -1.0f, 1e-6);
  EXPECT_NEAR(o[2], 0.0f, 1e-6);
}

}  // namespace
