// The library's 4x4 transform: its builders, products, inverses and point transforms.
#include "gfxlib/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using QelGL::Transform;

// Compares transforms with matrices written out row by row, sixteen values in memory order. Points
// are row vectors, so the translation sits in row 3 and a.PostMult(b) gives a times b, with a
// acting first. The first test runs a table of builders, products and inverses through ExpectNear.
// The others cover what Invert returns, source and target being the same object, and what becomes
// of w when points are transformed.
Transform Matrix(std::initializer_list<float> values) {
  Transform t;
  float* out = &t.m[0][0];
  for (float v : values) *out++ = v;
  return t;
}

// The tolerance is relative above 1 and absolute below: an expected 50000 may be off by 0.5, an
// expected 0.5 by 0.00001.
void ExpectNear(const MATRIX4& actual, const MATRIX4& expected, const char* what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], 1e-5f * std::max(1.0f, std::fabs(expected.m[r][c])))
          << what << " [" << r << "][" << c << "]";
}

// `build` is a function, so the work is done in the loop at the end of the test. The lambdas that
// capture the shared matrices by reference must therefore run while those are alive.
struct TransformCase {
  const char* name;
  std::function<Transform()> build;
  Transform expected;
};

Transform Identity() {
  Transform t;
  t.BuildIdentity();
  return t;
}

TEST(TransformTest, Cases) {
  // `a` adds twice x to y and then moves by (3, 4, 5); `b` scales by (2, 3, 4) and then moves by
  // (1, 1, 1). The two orders give different results, so a swapped product can't pass.
  const Transform a = Matrix({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
  const Transform b = Matrix({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 1, 1, 1});
  // Row 3 is the translation of `a` sent through `b`: (3 * 2 + 1, 4 * 3 + 1, 5 * 4 + 1) = (7, 13,
  // 21).
  const Transform ab = Matrix({2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 7, 13, 21, 1});
  // Here the translation of `b` goes through `a`: (1 + 3, 2 + 1 + 4, 1 + 5) = (4, 7, 6).
  const Transform ba = Matrix({2, 4, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 4, 7, 6, 1});
  const TransformCase cases[] = {
      {"BuildScale", [] { Transform t; t.BuildScale(2, 3, 4, 5); return t; },
       Matrix({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5})},
      {"BuildTranslate", [] { Transform t; t.BuildTranslate(7, 8, 9); return t; },
       Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1})},
      {"BuildQT of the unit quaternion is a translation", [] { Transform t; t.BuildQT(0, 0, 0, 1, 7, 8, 9); return t; },
       Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1})},
      {"BuildQuatTrans keeps the translation's w",
       [] {
         // The translation's w of 4 must arrive in m[3][3], where BuildQT leaves 1.
         const COORD4 q = {0, 0, 0, 1}, t = {1, 2, 3, 4};
         Transform m;
         m.BuildQuatTrans(&q, &t);
         return m;
       },
       Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 4})},
      {"PostMult into another", [&] { Transform out; a.PostMult(b, &out); return out; }, ab},
      {"PostMult in place", [&] { Transform t = a; t.PostMult(b); return t; }, ab},
      {"PreMult", [&] { Transform t = a; t.PreMult(b); return t; }, ba},
      {"AppendMatrix", [&] { Transform t = a; t.AppendMatrix(&b); return t; }, ab},
      {"PrependMatrix", [&] { Transform t = a; t.PrependMatrix(&b); return t; }, ba},
      {"AppendScale", [&] { Transform t = a; t.AppendScale(2, 3, 4, 1); return t; },
       Matrix({2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 6, 12, 20, 1})},
      {"AppendTranslate", [&] { Transform t = a; t.AppendTranslate(1, 1, 1); return t; },
       Matrix({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1})},
      {"Transpose in place",
       [] {
         Transform t = Matrix({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
         // Source and target are the same object, so an entry overwritten before its mirror entry
         // was read would show up as a wrong value.
         Transform::Transpose(t, t);
         return t;
       },
       Matrix({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16})},
      {"Inverse of a product", [&] { Transform t = ab; t.Inverse(); t.PreMult(ab); return t; }, Identity()},
      {"Inverse with determinant 0.00002 inverts",
       [] { Transform t; t.BuildScale(0.00002f, 1, 1, 1); t.Inverse(); return t; },
       Matrix({50000, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"Inverse with determinant 0.000005 is singular and unchanged",
       [] { Transform t; t.BuildScale(0.000005f, 1, 1, 1); t.Inverse(); return t; },
       Matrix({0.000005f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
      {"OrthoInverse of a translation", [] { Transform t; t.BuildTranslate(1, 2, 3); t.OrthoInverse(); return t; },
       Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1})},
      {"OrthoInverse of a rotation and translation leaves column 3",
       [] {
         Transform t;
         t.BuildQT(0, 0, 0.7071068f, 0.7071068f, 1, 2, 3);
         // A 9 in column 3 shows that OrthoInverse neither clears this column nor moves it when it
         // transposes the rotation.
         t.m[0][3] = 9;
         t.OrthoInverse();
         return t;
       },
       // The rotation by -90 degrees about z; the translation -(1, 2, 3) rotated back.
       Matrix({0, -1, 0, 9, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1})},
  };
  for (const TransformCase& c : cases) ExpectNear(c.build(), c.expected, c.name);
}

TEST(TransformTest, InvertReturnsTheDeterminantAndLeavesTheTargetWhenSingular) {
  Transform src;
  src.BuildScale(2, 3, 4, 1);
  // Filled with sevens so that a written target can be told from an untouched one.
  Transform dst = Matrix({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
  // The determinant of a scale is the product of its factors: 2 * 3 * 4 * 1 = 24.
  EXPECT_FLOAT_EQ(Transform::Invert(src, dst), 24.0f);
  EXPECT_FLOAT_EQ(dst.m[1][1], 1.0f / 3.0f);

  // A small negative determinant counts as singular too, so its size matters and not its sign. It
  // is still returned as it is.
  src.BuildScale(1, 1, -0.000005f, 1);
  const Transform before = dst;
  EXPECT_FLOAT_EQ(Transform::Invert(src, dst), -0.000005f);
  ExpectNear(dst, before, "singular");
}

TEST(TransformTest, TransformPoint) {
  Transform rot;
  // The quaternion holds the sine and cosine of 45 degrees, half the angle, which makes a quarter
  // turn about z: (1, 0, 0) goes to (0, 1, 0).
  rot.BuildQT(0, 0, 0.7071068f, 0.7071068f, 0, 0, 0);
  COORD3 p = {1, 0, 0};
  rot.TransformPoint(p, p);  // in place
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  EXPECT_NEAR(p.z, 0.0f, 1e-6f);

  // A projective matrix: column 3 gives w, which a three-component transform does not divide by.
  const Transform projective = Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -1, 5, 0, 0, 0});
  COORD3 q = {1, 2, 4};
  projective.TransformPoint(q, q);
  // x is 1 + 5 = 6. Divided by the w of -4 it would be -1.5.
  EXPECT_FLOAT_EQ(q.x, 6.0f);
  EXPECT_FLOAT_EQ(q.y, 2.0f);
  EXPECT_FLOAT_EQ(q.z, 4.0f);

  COORD4 h = {1, 2, 4, 1};
  projective.TransformPoint(h, h);
  EXPECT_FLOAT_EQ(h.x, 6.0f);
  // The four-component form hands w out, -1 * 4 = -4, and leaves the division to the caller.
  EXPECT_FLOAT_EQ(h.w, -4.0f);
}

// The animation code hands its joint rotations over as quaternions.
TEST(TransformTest, BuildQuatTransOfAQuarterTurnAboutZ) {
  const float h = std::sqrt(0.5f);
  const COORD4 q = {0, 0, h, h}, t = {10, 20, 30, 1};
  Transform m;
  m.BuildQuatTrans(&q, &t);
  // The point is turned first and then moved: (0, 1, 0) turns into (-1, 0, 0), and adding (10, 20,
  // 30) gives (9, 20, 30).
  const struct {
    COORD3 in, out;
  } cases[] = {{{1, 0, 0}, {10, 21, 30}}, {{0, 1, 0}, {9, 20, 30}}, {{0, 0, 1}, {10, 20, 31}}};
  for (const auto& c : cases) {
    COORD3 out;
    m.TransformPoint(c.in, out);
    EXPECT_NEAR(out.x, c.out.x, 1e-5f);
    EXPECT_NEAR(out.y, c.out.y, 1e-5f);
    EXPECT_NEAR(out.z, c.out.z, 1e-5f);
  }
  // Without the translation (1, 0, 0) goes to (0, 1, 0).
  const COORD4 none = {0, 0, 0, 1};
  m.BuildQuatTrans(&q, &none);
  COORD3 x;
  m.TransformPoint(COORD3{1, 0, 0}, x);
  EXPECT_NEAR(x.x, 0.0f, 1e-6f);
  EXPECT_NEAR(x.y, 1.0f, 1e-6f);
  EXPECT_NEAR(x.z, 0.0f, 1e-6f);
}

}  // namespace
