#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "corelib/alignptr_local.h"
#include "corelib/math_fun.h"
#include "corelib/math_line2.h"
#include "corelib/math_matrix.h"
#include "corelib/math_plane.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kEps = 1e-5f;

CMatrix Identity() {
  CMatrix m;
  return m.GetSlot(0);
}

CVector3 Transform(const CVector3& v, const CMatrix& m) {
  float out[3];
  MATRIX4_vect3mult3(&v.x, m.m, out);
  return CVector3(out[0], out[1], out[2]);
}

void ExpectVec(const CVector3& v, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

void ExpectMatrix(const CMatrix& a, const CMatrix& b, float eps = kEps) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "[" << i << "][" << j << "]";
}

CMatrix Mul(const CMatrix& a, const CMatrix& b) {
  CMatrix r;
  r.Multiply(a, b);
  return r;
}

CQuaternion AxisAngle(const CVector3& axis, float a) {
  const float s = std::sin(a / 2);
  return CQuaternion(std::cos(a / 2), axis.x * s, axis.y * s, axis.z * s);
}

void ExpectSameRotation(const CQuaternion& a, const CQuaternion& b) {
  const float sign = a.Dot(b) < 0 ? -1.0f : 1.0f;
  EXPECT_NEAR(a.w, sign * b.w, 1e-4f);
  EXPECT_NEAR(a.x, sign * b.x, 1e-4f);
  EXPECT_NEAR(a.y, sign * b.y, 1e-4f);
  EXPECT_NEAR(a.z, sign * b.z, 1e-4f);
}

TEST(MathMatrix, AxisRotationsAgreeWithVectorRotationsAndBuildRot) {
  struct Axis {
    CVector3 axis;
    void (CMatrix::*build)(float);
    void (CVector3::*rotate)(float);
  } const axes[] = {{{1, 0, 0}, &CMatrix::BuildRotX, &CVector3::RotateAboutX},
                    {{0, 1, 0}, &CMatrix::BuildRotY, &CVector3::RotateAboutY},
                    {{0, 0, 1}, &CMatrix::BuildRotZ, &CVector3::RotateAboutZ}};
  const CVector3 v(0.3f, -1.2f, 2.5f);
  for (const auto& ax : axes) {
    for (float a : {0.0f, 0.4f, kPi / 2, -2.0f, 3.0f}) {
      CMatrix byAxis, general;
      (byAxis.*ax.build)(a);
      general.BuildRot(ax.axis, a);
      ExpectMatrix(byAxis, general);
      CVector3 rotated = v;
      (rotated.*ax.rotate)(a);
      const CVector3 viaMatrix = Transform(v, byAxis);
      ExpectVec(viaMatrix, rotated.x, rotated.y, rotated.z, 1e-4f);
    }
  }
  // A quarter turn about Z takes right (X) to front (Y).
  CMatrix rz;
  rz.BuildRotZ(kPi / 2);
  ExpectVec(Transform(CVector3(1, 0, 0), rz), 0, 1, 0);
}

TEST(MathMatrix, ProductAppliesTheLeftMatrixFirst) {
  CMatrix rot, move;
  rot.BuildRotZ(kPi / 2);
  move.BuildTrans(CVector3(10, 0, 0));
  // Rotate, then move: (1,0,0) -> (0,1,0) -> (10,1,0).
  ExpectVec(Transform(CVector3(1, 0, 0), Mul(rot, move)), 10, 1, 0);
  // Move, then rotate: (1,0,0) -> (11,0,0) -> (0,11,0).
  ExpectVec(Transform(CVector3(1, 0, 0), Mul(move, rot)), 0, 11, 0);

  // The plain form may write over either input.
  CMatrix a = rot, b = move;
  MATRIX4_mult(a.m, b.m, a.m);
  ExpectMatrix(a, Mul(rot, move));
  float v[3] = {1, 0, 0};
  MATRIX4_vect3mult3(v, Mul(rot, move).m, v);
  ExpectVec(CVector3(v[0], v[1], v[2]), 10, 1, 0);

  // Rotate post-multiplies; PreTranslate moves along the matrix's own axes.
  CMatrix r = move;
  r.Rotate(CVector3(0, 0, 1), kPi / 2);
  ExpectMatrix(r, Mul(move, rot));
  CMatrix local = rot;
  local.PreTranslate(CVector3(2, 0, 0));  // along its right axis, which points at world Y
  ExpectVec(CVector3(local.m[3][0], local.m[3][1], local.m[3][2]), 0, 2, 0);
  local.Translate(CVector3(2, 0, 0));
  ExpectVec(CVector3(local.m[3][0], local.m[3][1], local.m[3][2]), 2, 2, 0);
}

TEST(MathMatrix, RowsAreRightFrontUpPosition) {
  CMatrix m = Identity();
  m.SetRight(CVector3(0, 1, 0));
  m.SetFront(CVector3(-1, 0, 0));
  m.SetUp(CVector3(0, 0, 1));
  m.SetPos(CVector3(5, 6, 7));
  // A point one unit forward of the object lies along its front row, from its position.
  ExpectVec(Transform(CVector3(0, 1, 0), m), 4, 6, 7);
  ExpectVec(TransformPoint(CVector3(0, 1, 0), m), 4, 6, 7);
  // A direction turns with the rows but is not moved by the position.
  ExpectVec(TransformDirection(CVector3(0, 1, 0), m), -1, 0, 0);
  ExpectVec(TransformDirection(CVector3(2, 0, 3), m), 0, 2, 3);
  ExpectVec(m.GetRow(0), 0, 1, 0);
  ExpectVec(m.GetRow(1), -1, 0, 0);
  ExpectVec(m.GetRow(3), 5, 6, 7);
  // A Y-up frame (right X, up Y, front -Z in its own terms) becomes the Z-up one.
  CMatrix y = Identity();
  y.YUpToZUp();
  ExpectVec(CVector3(y.m[0][0], y.m[0][1], y.m[0][2]), -1, 0, 0);
  ExpectVec(CVector3(y.m[1][0], y.m[1][1], y.m[1][2]), 0, 0, 1);
  ExpectVec(CVector3(y.m[2][0], y.m[2][1], y.m[2][2]), 0, 1, 0);
}

TEST(MathMatrix, InversesUndoTheMatrix) {
  CMatrix rot, move, scale;
  rot.BuildRot(CVector3(0.6f, 0.0f, 0.8f), 1.1f);
  move.BuildTrans(CVector3(3, -4, 5));
  scale.BuildScale(CVector3(2, 0.5f, 4));
  const CMatrix rigid = Mul(rot, move);
  const CMatrix affine = Mul(scale, rigid);

  CMatrix inv;
  ASSERT_TRUE(inv.Inverse(affine));
  ExpectMatrix(Mul(affine, inv), Identity());
  ExpectMatrix(Mul(inv, affine), Identity());

  CMatrix fast, full;
  fast.FastInverse(rigid);
  ASSERT_TRUE(full.Inverse(rigid));
  ExpectMatrix(fast, full);
  ExpectMatrix(Mul(rigid, fast), Identity());
}

TEST(MathMatrix, InverseOfASingularMatrixLeavesTheDestination) {
  CMatrix singular;
  singular.BuildTrans(CVector3(1, 2, 3));
  singular.m[1][0] = singular.m[1][1] = singular.m[1][2] = 0;  // zero front row
  CMatrix dest;
  dest.BuildScale(CVector3(7, 8, 9));
  const CMatrix before = dest;
  EXPECT_FALSE(dest.Inverse(singular));
  EXPECT_EQ(std::memcmp(dest.m, before.m, sizeof dest.m), 0);
  // Rows that are tiny but independent are not singular.
  CMatrix tiny;
  tiny.BuildScale(CVector3(1e-3f, 1e-3f, 1e-3f));
  EXPECT_TRUE(dest.Inverse(tiny));
  EXPECT_NEAR(dest.m[0][0], 1000.0f, 0.1f);
}

TEST(MathMatrix, OrthonormalizeKeepsRightAndSquaresTheRest) {
  CMatrix m = Identity();
  m.SetRight(CVector3(2, 0, 0));
  m.SetFront(CVector3(1, 3, 0));
  m.SetUp(CVector3(1, 1, 5));
  m.SetPos(CVector3(9, 9, 9));
  m.Orthonormalize();
  ExpectVec(CVector3(m.m[0][0], m.m[0][1], m.m[0][2]), 1, 0, 0);
  ExpectVec(CVector3(m.m[1][0], m.m[1][1], m.m[1][2]), 0, 1, 0);
  ExpectVec(CVector3(m.m[2][0], m.m[2][1], m.m[2][2]), 0, 0, 1);
  ExpectVec(CVector3(m.m[3][0], m.m[3][1], m.m[3][2]), 9, 9, 9);
  // A row that vanishes stays zero rather than turning into NaN.
  CMatrix z = Identity();
  z.SetFront(CVector3(3, 0, 0));
  z.Orthonormalize();
  ExpectVec(CVector3(z.m[1][0], z.m[1][1], z.m[1][2]), 0, 0, 0);
}

TEST(MathMatrix, EulerExtraction) {
  struct Case {
    void (CMatrix::*build)(float);
    float a, b, c;  // expected from ToEulerXYZ for an angle of 0.4
  } const cases[] = {
      {&CMatrix::BuildRotX, -0.4f, 0, 0}, {&CMatrix::BuildRotY, 0, 0.4f, 0}, {&CMatrix::BuildRotZ, 0, 0, 0.4f}};
  for (const auto& c : cases) {
    CMatrix m;
    (m.*c.build)(0.4f);
    float a, b, cc;
    m.ToEulerXYZ(a, b, cc);
    EXPECT_NEAR(a, c.a, kEps);
    EXPECT_NEAR(b, c.b, kEps);
    EXPECT_NEAR(cc, c.c, kEps);
  }
  // ZXY undoes RotZ(c) * RotX(a) * RotY(b).
  CMatrix rx, ry, rz;
  rx.BuildRotX(0.3f);
  ry.BuildRotY(0.5f);
  rz.BuildRotZ(0.7f);
  float a, b, c;
  Mul(Mul(rz, rx), ry).ToEulerZXY(a, b, c);
  EXPECT_NEAR(a, 0.3f, 1e-4f);
  EXPECT_NEAR(b, 0.5f, 1e-4f);
  EXPECT_NEAR(c, 0.7f, 1e-4f);
  // Gimbal lock: m02 = 1 exactly.
  CMatrix lock = Identity();
  lock.m[0][0] = 0, lock.m[0][2] = 1, lock.m[2][0] = -1, lock.m[2][2] = 0;
  lock.ToEulerXYZ(a, b, c);
  EXPECT_FLOAT_EQ(a, kPi / 2);
  EXPECT_FLOAT_EQ(b, 0);
  EXPECT_FLOAT_EQ(c, 0);
}

TEST(MathMatrix, ProjectionsAndClassInit) {
  CMatrix p;
  p.Perspective(2, 4, 1, 3);
  EXPECT_FLOAT_EQ(p.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(p.m[1][1], 0.25f);
  EXPECT_FLOAT_EQ(p.m[2][2], 2.0f);
  EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(p.m[3][2], -3.0f);
  EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);
  CMatrix o;
  o.Orthographic(2, 4, 1, 3);
  EXPECT_FLOAT_EQ(o.m[0][0], 0.5f);
  EXPECT_FLOAT_EQ(o.m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(o.m[3][2], 2.0f);
  EXPECT_FLOAT_EQ(o.m[2][3], 0.0f);
  EXPECT_FLOAT_EQ(o.m[3][3], 0.0f);

  _Mat_Unit.m[1][2] = 5;
  CMatrix::InitClass();
  EXPECT_EQ(CMatrix::s_ClassInit, 1);
  ExpectMatrix(_Mat_Unit, Identity(), 0);
  EXPECT_EQ(std::memcmp(identitymatrix4, Identity().m, sizeof identitymatrix4), 0);
  // GetSlot resets only slot 0.
  CMatrix g = p;
  g.GetSlot(1);
  ExpectMatrix(g, p, 0);
}

TEST(MathMatrix, AnglesGoThroughTheIntegerUnit) {
  EXPECT_EQ(MathRadiansToAngle(kPi / 2), 4194304);  // a quarter of 2^24
  EXPECT_EQ(MathRadiansToAngle(-1e-7f), 0);         // truncated toward zero
  EXPECT_EQ(MathRadiansToAngle(NAN), INT32_MIN);
  EXPECT_EQ(MathRadiansToAngle(1e30f), INT32_MIN);
  float s, c;
  MathSinCos(4194304, &s, &c);
  EXPECT_NEAR(s, 1.0f, kEps);
  EXPECT_NEAR(c, 0.0f, kEps);
  MathSinCos(-8388608, &s, &c);  // half a turn back
  EXPECT_NEAR(s, 0.0f, kEps);
  EXPECT_NEAR(c, -1.0f, kEps);
  // A NaN angle builds (nearly) the identity instead of poisoning the matrix.
  CMatrix m;
  m.BuildRotZ(NAN);
  ExpectMatrix(m, Identity(), 1e-4f);
}

TEST(MathQuaternion, QuarterTurnAboutZRotatesRightToMinusFront) {
  const CQuaternion q(std::cos(kPi / 4), 0, 0, std::sin(kPi / 4));
  CVector3 v(1, 0, 0);
  q.Rotate(v);
  ExpectVec(v, 0, -1, 0);
  CMatrix fromQ, built;
  q.GetMatrix(fromQ);
  built.BuildRot(CVector3(0, 0, 1), -kPi / 2);
  ExpectMatrix(fromQ, built);
}

TEST(MathQuaternion, ProductMatchesMatrixProductAndMatrixRoundTrips) {
  const CVector3 axisA(0.0f, 0.6f, 0.8f), axisB(1, 0, 0);
  const CQuaternion a = AxisAngle(axisA, 0.9f), b = AxisAngle(axisB, -1.3f);
  CQuaternion ab;
  ab.Multiply(a, b);
  CMatrix ma, mb, mab;
  a.GetMatrix(ma);
  b.GetMatrix(mb);
  ab.GetMatrix(mab);
  ExpectMatrix(mab, Mul(ma, mb));
  CQuaternion inPlace = a;
  inPlace.Multiply(b);
  ExpectSameRotation(inPlace, ab);

  // Each branch of SetFromMatrix: positive trace, and a half turn about each axis.
  const struct {
    CVector3 axis;
    float angle;
  } cases[] = {{axisA, 0.9f}, {{1, 0, 0}, kPi}, {{0, 1, 0}, kPi}, {{0, 0, 1}, kPi}, {{0.48f, 0.6f, 0.64f}, 2.8f}};
  for (const auto& c : cases) {
    const CQuaternion q = AxisAngle(c.axis, c.angle);
    CMatrix m;
    q.GetMatrix(m);
    CQuaternion back;
    back.SetFromMatrix(m);
    ExpectSameRotation(back, q);
  }
}

TEST(MathQuaternion, SetFromEulerIsZThenYThenX) {
  const float a = 0.7f, b = -0.4f, c = 1.2f;
  CQuaternion q;
  q.SetFromEuler(a, b, c);
  CQuaternion expect;
  expect.Multiply(AxisAngle(CVector3(0, 0, 1), a), AxisAngle(CVector3(0, 1, 0), c));
  expect.Multiply(AxisAngle(CVector3(1, 0, 0), b));
  ExpectSameRotation(q, expect);
  // As matrices: the axis rotations with opposite angles, Z applied first.
  CMatrix rz, ry, rx, m;
  rz.BuildRotZ(-a);
  ry.BuildRotY(-c);
  rx.BuildRotX(-b);
  q.GetMatrix(m);
  ExpectMatrix(m, Mul(Mul(rz, ry), rx), 1e-4f);
}

TEST(MathQuaternion, SlerpEndsAndMiddle) {
  const CQuaternion q = AxisAngle(CVector3(0, 0, 1), 0.0f);
  const CQuaternion p = AxisAngle(CVector3(0, 0, 1), kPi / 2);
  CQuaternion r;
  r.Slerp(p, q, 0);
  ExpectSameRotation(r, q);
  EXPECT_NEAR(r.w, q.w, 1e-6f);
  r.Slerp(p, q, 1);
  EXPECT_NEAR(r.w, p.w, 1e-6f);
  EXPECT_NEAR(r.z, p.z, 1e-6f);
  r.Slerp(p, q, 0.5f);
  ExpectSameRotation(r, AxisAngle(CVector3(0, 0, 1), kPi / 4));
  EXPECT_NEAR(r.Dot(r), 1.0f, 1e-5f);

  // Opposite hemispheres: p is negated, so t = 1 gives -p.
  const CQuaternion negP(-p.w, -p.x, -p.y, -p.z);
  r.Slerp(negP, q, 1);
  EXPECT_NEAR(r.w, p.w, 1e-6f);
  EXPECT_NEAR(r.z, p.z, 1e-6f);

  // Nearly equal: straight blend, not normalised.
  const CQuaternion near = AxisAngle(CVector3(0, 0, 1), 0.01f);
  r.Slerp(near, q, 0.5f);
  EXPECT_NEAR(r.w, (near.w + q.w) / 2, 1e-7f);
  EXPECT_NEAR(r.z, (near.z + q.z) / 2, 1e-7f);
}

TEST(MathVector, LengthsDistancesAndLerp) {
  CVector3 zero(0, 0, 0);
  zero.SetLength(5);
  ExpectVec(zero, 0, 0, 0, 0);
  CVector3 v(3, 0, 4);
  v.SetLength(10);
  ExpectVec(v, 6, 0, 8);
  ExpectVec(Unit(CVector3(0, 3, -4)), 0, 0.6f, -0.8f);
  ExpectVec(Unit(CVector3(0, 0, 0)), 0, 0, 0, 0);
  // Right-handed: right x front is up, and the order matters.
  ExpectVec(Cross(CVector3(1, 0, 0), CVector3(0, 1, 0)), 0, 0, 1, 0);
  ExpectVec(Cross(CVector3(0, 1, 0), CVector3(1, 0, 0)), 0, 0, -1, 0);
  ExpectVec(Cross(CVector3(1, 2, 3), CVector3(4, 5, 6)), -3, 6, -3, 0);
  const CVector3 a(1, 1, 1), b(4, 5, 13);
  EXPECT_FLOAT_EQ(a.DistanceSquared(b), 169.0f);  // 3, 4, 12 apart
  EXPECT_FLOAT_EQ(a.Distance(b), 13.0f);
  EXPECT_FLOAT_EQ(a.DistanceXY(b), 5.0f);
  EXPECT_FLOAT_EQ(a.DistanceSquaredXY(b), 25.0f);

  CVector2 l;
  l.Lerp(CVector2(0, 0), CVector2(8, 4), 0.25f);  // three quarters of the way from a to b
  EXPECT_FLOAT_EQ(l.x, 6.0f);
  EXPECT_FLOAT_EQ(l.y, 3.0f);

  float x = 1, z = 0;
  MathFunRotateAboutY(x, z, kPi / 2);
  EXPECT_NEAR(x, 0, kEps);
  EXPECT_NEAR(z, -1, kEps);
}

TEST(MathFun, AnglesAndClamp) {
  EXPECT_EQ(std::bit_cast<uint32_t>(kMathFunPi), 0x40490FDCu);
  EXPECT_EQ(std::bit_cast<uint32_t>(kMathFunHalfPi), 0x3FC90FDCu);
  EXPECT_NEAR(MathFunNormalizeAngleNegativePiToPi(7.0f), 0.7168f, 1e-4f);
  EXPECT_NEAR(MathFunNormalizeAngleNegativePiToPi(-7.0f), -0.7168f, 1e-4f);
  EXPECT_NEAR(MathFunNormalizeAngleNegativePiToPi(4.0f), 4.0f - 2 * kPi, 1e-5f);
  EXPECT_FLOAT_EQ(MathFunNormalizeAngleNegativePiToPi(1.0f), 1.0f);

  EXPECT_EQ(MathFunAtan2F(0, 0), kMathFunHalfPi);
  EXPECT_EQ(MathFunAtan2F(1, 0), -kMathFunHalfPi);
  // atan2(-a, b) in every quadrant.
  for (float a : {0.5f, -0.5f, 2.0f})
    for (float b : {0.7f, -0.7f}) EXPECT_NEAR(MathFunAtan2F(a, b), std::atan2(-a, b), 1e-6f) << a << "," << b;

  EXPECT_EQ(MathFunClamp(5, 1, 3), 3);
  EXPECT_EQ(MathFunClamp(0, 4, 2), 4);
  EXPECT_EQ(MathFunClamp(2.5f, 1.0f, 3.0f), 2.5f);
  EXPECT_TRUE(MathFunCloseToZero(-0.1f, 0.1f));
  EXPECT_FALSE(MathFunCloseToZero(0.11f, 0.1f));
}

// Headings of ground vectors: (dx, dy) points along (-sin h, cos h), h in [-pi, pi]. Straight
// behind (0, -1) takes the -pi branch, since dx = 0 is not below 0.
TEST(MathFun, Atan2FGivesTheHeadingOfTheEightCompassDirections) {
  struct Case {
    const char* name;
    float dx, dy, heading;
  } const cases[] = {
      {"N", 0, 1, 0},     {"NE", 1, 1, -kPi / 4},      {"E", 1, 0, -kPi / 2}, {"SE", 1, -1, -3 * kPi / 4},
      {"S", 0, -1, -kPi}, {"SW", -1, -1, 3 * kPi / 4}, {"W", -1, 0, kPi / 2}, {"NW", -1, 1, kPi / 4},
  };
  for (const Case& c : cases) {
    for (float scale : {1.0f, 0.001f, 250.0f}) {
      SCOPED_TRACE(std::string(c.name) + " x" + std::to_string(scale));
      const float h = MathFunAtan2F(c.dx * scale, c.dy * scale);
      EXPECT_NEAR(h, c.heading, 1e-6f);
      // The heading turns +Y into the vector's direction.
      const float length = std::sqrt(c.dx * c.dx + c.dy * c.dy);
      EXPECT_NEAR(-std::sin(h), c.dx / length, 1e-6f);
      EXPECT_NEAR(std::cos(h), c.dy / length, 1e-6f);
    }
  }
}

// On the X axis the heading is exactly pi/2 or -pi/2 (the single-precision constants); the zero
// vector and both signed zeros of dy count as dy = 0 with dx <= 0.
TEST(MathFun, Atan2FOnTheXAxisIsAQuarterTurn) {
  struct Case {
    float dx, dy, heading;
  } const cases[] = {
      {0, 0, kMathFunHalfPi},           {-0.0f, 0, kMathFunHalfPi},   {0, -0.0f, kMathFunHalfPi},
      {-3, 0, kMathFunHalfPi},          {-1e-30f, 0, kMathFunHalfPi}, {3, 0, -kMathFunHalfPi},
      {1e-30f, -0.0f, -kMathFunHalfPi},
  };
  for (const Case& c : cases) EXPECT_EQ(MathFunAtan2F(c.dx, c.dy), c.heading) << c.dx << "," << c.dy;
}

TEST(MathPlaneLine, PlaneTransformAndNormalize) {
  CPlane pl{CVector3(0, 0, 1), 0, 2};  // z = 2
  CMatrix m;
  m.BuildRotX(kPi / 2);  // up (Z) turns to -Y
  m.Translate(CVector3(0, 5, 0));
  pl.Transform(m);
  ExpectVec(pl.normal, 0, -1, 0);
  EXPECT_NEAR(pl.distance, -3.0f, kEps);  // the point (0, 3, 0): -y = -3

  CPlane p2{CVector3(0, 3, 4), 0, 10};
  p2.Normalize();
  ExpectVec(p2.normal, 0, 0.6f, 0.8f);
  EXPECT_NEAR(p2.distance, 10.0f, 1e-5f);
}

TEST(MathPlaneLine, SegmentIntersectionAndClosestPoint) {
  const CLine2 a{CVector2(0, 0), CVector2(4, 0)};
  const CLine2 b{CVector2(1, -1), CVector2(1, 3)};
  CVector2 hit(-1, -1);
  ASSERT_TRUE(a.Intersect(b, 0, &hit));
  EXPECT_FLOAT_EQ(hit.x, 1);
  EXPECT_FLOAT_EQ(hit.y, 0);
  // The margin trims the ends: t = 0.25 is outside [0.3, 0.7].
  EXPECT_FALSE(a.Intersect(b, 0.3f, nullptr));
  EXPECT_FALSE(a.Intersect(CLine2{CVector2(0, 1), CVector2(4, 1)}, 0, nullptr));  // parallel

  // Parallel pairs never give a point, whatever the margin, and leave `out` alone: apart, the
  // same line overlapping, and running the other way. Intersect is the segment test (the margin
  // trims both ends) rather than one over whole lines; callers that want the corner of two
  // headings build segments long enough to hold it (10 units either side of each point).
  const CLine2 parallels[] = {{CVector2(0, 1), CVector2(4, 1)},
                              {CVector2(1, 0), CVector2(3, 0)},
                              {CVector2(4, -2), CVector2(0, -2)},
                              {CVector2(-2, 0), CVector2(6, 0)}};
  for (const CLine2& p : parallels) {
    for (float margin : {0.0f, 0.001f, -0.5f}) {
      CVector2 untouched(7, 7);
      EXPECT_FALSE(a.Intersect(p, margin, &untouched)) << p.start.x << "," << p.start.y << " margin " << margin;
      EXPECT_EQ(untouched.x, 7);
      EXPECT_EQ(untouched.y, 7);
    }
  }
  const CLine2 diagonal{CVector2(-1, -1), CVector2(1, 1)};
  EXPECT_FALSE(diagonal.Intersect(CLine2{CVector2(-1, 0), CVector2(2, 3)}, 0.001f, nullptr));
  // A corner: from 10 behind to 10 ahead of (0, 0) heading +Y, and of (5, 5) heading -X.
  const CLine2 alongY{CVector2(0, -10), CVector2(0, 10)};
  const CLine2 alongX{CVector2(15, 5), CVector2(-5, 5)};
  ASSERT_TRUE(alongY.Intersect(alongX, 0.001f, &hit));
  EXPECT_FLOAT_EQ(hit.x, 0);
  EXPECT_FLOAT_EQ(hit.y, 5);

  CVector2 closest;
  EXPECT_FLOAT_EQ(a.GetClosestPointSquared(CVector2(2, 3), &closest), 9);
  EXPECT_FLOAT_EQ(closest.x, 2);
  EXPECT_FLOAT_EQ(a.GetClosestPointSquared(CVector2(-3, 4), &closest), 25);
  EXPECT_FLOAT_EQ(closest.x, 0);
  EXPECT_FLOAT_EQ(a.GetClosestPointSquared(CVector2(7, 0), nullptr), 9);
  EXPECT_FALSE(a.IsDegenerate());
  EXPECT_TRUE((CLine2{CVector2(1, 1), CVector2(1, 1)}.IsDegenerate()));
}

// Ties and unordered pairs keep the first argument: the sign of a zero and a NaN show which.
TEST(MathFun, MinMaxKeepTheFirstArgumentOnTiesAndUnorderedPairs) {
  const float nan = std::nanf("");
  struct Case {
    float a, b, min, max;
  } cases[] = {
      {1.0f, 2.0f, 1.0f, 2.0f},  {2.0f, 1.0f, 1.0f, 2.0f},    {-3.0f, -3.0f, -3.0f, -3.0f},
      {0.0f, -0.0f, 0.0f, 0.0f}, {-0.0f, 0.0f, -0.0f, -0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::bit_cast<uint32_t>(min<float>(c.a, c.b)), std::bit_cast<uint32_t>(c.min)) << c.a << " " << c.b;
    EXPECT_EQ(std::bit_cast<uint32_t>(max<float>(c.a, c.b)), std::bit_cast<uint32_t>(c.max)) << c.a << " " << c.b;
  }
  EXPECT_TRUE(std::isnan(min<float>(nan, 1.0f)));
  EXPECT_TRUE(std::isnan(max<float>(nan, 1.0f)));
  EXPECT_EQ(min<float>(1.0f, nan), 1.0f);
  EXPECT_EQ(max<float>(1.0f, nan), 1.0f);
}

TEST(AlignPtr, MovesUpToTheNextMultipleAndLeavesAlignedPointers) {
  alignas(128) static char buffer[512];
  struct Case {
    int offset, to16, to128;
  } cases[] = {{0, 0, 0}, {1, 16, 128}, {16, 16, 128}, {17, 32, 128}, {128, 128, 128}, {129, 144, 256}};
  for (const Case& c : cases) {
    char* p16 = buffer + c.offset;
    char* p128 = buffer + c.offset;
    _AlignPtr16<char>(p16);
    _AlignPtr128<char>(p128);
    EXPECT_EQ(p16 - buffer, c.to16) << c.offset;
    EXPECT_EQ(p128 - buffer, c.to128) << c.offset;
  }
}

}  // namespace
