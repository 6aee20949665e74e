/*
 * Builds, combines and inverts row-major matrices for row vectors. The builders start from the
 * identity and overwrite the elements that differ, and rotation angles first pass through the
 * integer angle. Products and both inverses are computed into a local and then copied, so a matrix
 * may be source and target at once. Rotate goes through the shared s_TempMat, and InitClass
 * restores _Mat_Unit from the constant _Mat_Data.
 */
#include "corelib/math_matrix.h"

#include <cmath>
#include <cstring>

#include "corelib/math_fun.h"

namespace {

constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// Angles beyond about 804 radians do not fit the integer angle and become INT32_MIN, which is
// exactly -128 turns, so the result is close to no rotation.
void SinCosOfRadians(float a, float* s, float* c) { MathSinCos(MathRadiansToAngle(a), s, c); }

}  // namespace

int CMatrix::s_ClassInit = 0;
CMatrix CMatrix::s_TempMat;

const CMatrix _Mat_Data = [] {
  CMatrix id;
  std::memcpy(id.m, kIdentity, sizeof id.m);
  return id;
}();
// Must stay below _Mat_Data, which it copies: initialisation at start-up follows the order of
// definition.
CMatrix _Mat_Unit = _Mat_Data;
const float identitymatrix4[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

void CMatrix::InitClass() {
  _Mat_Unit = _Mat_Data;
  s_ClassInit = 1;
}

void CMatrix::SetIdentity() { std::memcpy(m, kIdentity, sizeof m); }

CMatrix& CMatrix::GetSlot(int n) {
  if (n == 0) SetIdentity();
  return *this;
}

void CMatrix::BuildTrans(const CVector3& v) {
  SetIdentity();
  SetRow(3, v);
}

void CMatrix::BuildScale(const CVector3& v) {
  SetIdentity();
  m[0][0] = v.x;
  m[1][1] = v.y;
  m[2][2] = v.z;
}

void CMatrix::BuildRotX(float a) {
  float s, c;
  SinCosOfRadians(a, &s, &c);
  SetIdentity();
  m[1][1] = c, m[1][2] = s;
  m[2][1] = -s, m[2][2] = c;
}

void CMatrix::BuildRotY(float a) {
  float s, c;
  SinCosOfRadians(a, &s, &c);
  SetIdentity();
  m[0][0] = c, m[0][2] = -s;
  m[2][0] = s, m[2][2] = c;
}

void CMatrix::BuildRotZ(float a) {
  float s, c;
  SinCosOfRadians(a, &s, &c);
  SetIdentity();
  m[0][0] = c, m[0][1] = s;
  m[1][0] = -s, m[1][1] = c;
}

// For axis (1, 0, 0) this reduces to BuildRotX; an axis that is not of unit length no longer gives
// a pure rotation.
void CMatrix::BuildRot(const CVector3& axis, float a) {
  float s, c;
  SinCosOfRadians(a, &s, &c);
  const float t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  SetIdentity();
  m[0][0] = t * x * x + c, m[0][1] = t * x * y + s * z, m[0][2] = t * x * z - s * y;
  m[1][0] = t * x * y - s * z, m[1][1] = t * y * y + c, m[1][2] = t * y * z + s * x;
  m[2][0] = t * x * z + s * y, m[2][1] = t * y * z - s * x, m[2][2] = t * z * z + c;
}

void CMatrix::Multiply(const CMatrix& a, const CMatrix& b) { MATRIX4_mult(a.m, b.m, m); }

void CMatrix::Translate(const CVector3& v) {
  m[3][0] += v.x;
  m[3][1] += v.y;
  m[3][2] += v.z;
}

void CMatrix::PreTranslate(const CVector3& v) {
  for (int col = 0; col < 3; ++col) m[3][col] += v.x * m[0][col] + v.y * m[1][col] + v.z * m[2][col];
}

// The product covers row 3 too, so the position also swings about the origin.
void CMatrix::Rotate(const CVector3& axis, float a) {
  s_TempMat.BuildRot(axis, a);
  const CMatrix self = *this;
  Multiply(self, s_TempMat);
}

// Transposing undoes a rotation but not a scale: a diagonal of 2 would stay 2 instead of becoming
// 0.5. The new position is minus the old one projected on each source row, so without rotation (1,
// 2, 3) becomes (-1, -2, -3).
void CMatrix::FastInverse(const CMatrix& src) {
  CMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = src.m[j][i];
    r.m[i][3] = 0.0f;
  }
  const float* t = src.m[3];
  for (int j = 0; j < 3; ++j) r.m[3][j] = -(t[0] * src.m[j][0] + t[1] * src.m[j][1] + t[2] * src.m[j][2]);
  r.m[3][3] = 1.0f;
  *this = r;
}

bool CMatrix::Inverse(const CMatrix& src) {
  const auto& s = src.m;
  // The determinant's six products, summed by sign, so that the singularity test can
  // compare the determinant with the size of its terms.
  float pos = 0.0f, neg = 0.0f;
  const float terms[6] = {s[0][0] * s[1][1] * s[2][2],  s[0][1] * s[1][2] * s[2][0],  s[0][2] * s[1][0] * s[2][1],
                          -s[0][2] * s[1][1] * s[2][0], -s[0][1] * s[1][0] * s[2][2], -s[0][0] * s[1][2] * s[2][1]};
  for (float t : terms) (t >= 0.0f ? pos : neg) += t;
  // pos - neg is the sum of the terms' magnitudes, so the ratio below measures cancellation, not
  // size: a uniform scale of 0.001 has a determinant of 1e-9 but a ratio of 1, and is accepted.
  const float det = pos + neg;
  if (det == 0.0f || std::fabs(det / (pos - neg)) < 1e-15f) return false;

  const float inv = 1.0f / det;
  CMatrix r;
  r.m[0][0] = (s[1][1] * s[2][2] - s[1][2] * s[2][1]) * inv;
  r.m[0][1] = -(s[0][1] * s[2][2] - s[0][2] * s[2][1]) * inv;
  r.m[0][2] = (s[0][1] * s[1][2] - s[0][2] * s[1][1]) * inv;
  r.m[1][0] = -(s[1][0] * s[2][2] - s[1][2] * s[2][0]) * inv;
  r.m[1][1] = (s[0][0] * s[2][2] - s[0][2] * s[2][0]) * inv;
  r.m[1][2] = -(s[0][0] * s[1][2] - s[0][2] * s[1][0]) * inv;
  r.m[2][0] = (s[1][0] * s[2][1] - s[1][1] * s[2][0]) * inv;
  r.m[2][1] = -(s[0][0] * s[2][1] - s[0][1] * s[2][0]) * inv;
  r.m[2][2] = (s[0][0] * s[1][1] - s[0][1] * s[1][0]) * inv;
  for (int i = 0; i < 3; ++i) r.m[i][3] = 0.0f;
  // Needs the finished 3x3 part of r: the new position is the old one taken through it and
  // negated.
  for (int j = 0; j < 3; ++j) r.m[3][j] = -(s[3][0] * r.m[0][j] + s[3][1] * r.m[1][j] + s[3][2] * r.m[2][j]);
  r.m[3][3] = 1.0f;
  *this = r;
  return true;
}

// The right row keeps its direction, front loses its part along right, and up loses its parts
// along both. Up is projected, not rebuilt by a cross product, so a mirrored matrix stays
// mirrored.
void CMatrix::Orthonormalize() {
  const CVector3 r0 = Unit(GetRow(0));

  const CVector3 row1 = GetRow(1);
  CVector3 r1, step;
  step.Scale(r0, row1.Dot(r0));
  r1.Sub(row1, step);
  r1 = Unit(r1);

  // Both projections use row 2 as it was, not the partly reduced vector.
  const CVector3 row2 = GetRow(2);
  CVector3 r2 = row2;
  step.Scale(r0, row2.Dot(r0));
  r2.Sub(r2, step);
  step.Scale(r1, row2.Dot(r1));
  r2.Sub(r2, step);
  r2 = Unit(r2);

  SetRow(0, r0);
  SetRow(1, r1);
  SetRow(2, r2);
}

void CMatrix::ToEulerXYZ(float& a, float& b, float& c) const {
  constexpr float kHalfPi = 1.5707964f;
  if (m[0][2] >= 1.0f) {
    a = kHalfPi, b = std::atan2(m[1][0], m[1][1]), c = 0.0f;
  } else if (m[0][2] <= -1.0f) {
    a = -kHalfPi, b = -std::atan2(m[1][0], m[1][1]), c = 0.0f;
  } else {
    a = std::asin(-m[1][2]), b = std::atan2(-m[0][2], m[2][2]), c = std::atan2(m[0][1], m[0][0]);
  }
}

void CMatrix::ToEulerZXY(float& a, float& b, float& c) const {
  constexpr float kHalfPi = 1.5707964f;
  // At either pole cos(a) is 0 and the atan2 arguments of the general case vanish, so b is fixed
  // at 0. Using >= also keeps a value rounded past 1 out of asin.
  if (m[2][1] >= 1.0f) {
    a = -kHalfPi, b = 0.0f, c = std::atan2(-m[1][0], m[0][0]);
  } else if (m[2][1] <= -1.0f) {
    a = kHalfPi, b = 0.0f, c = -std::atan2(-m[1][0], m[0][0]);
  } else {
    // Undoes BuildRotZ(c) * BuildRotX(a) * BuildRotY(b), where m[2][1] is -sin(a); the common
    // factor cos(a) is positive and cancels in both atan2 calls.
    a = std::asin(-m[2][1]), b = std::atan2(m[2][0], m[2][2]), c = std::atan2(m[0][1], m[1][1]);
  }
}

// The negation and the exchange each flip handedness, so together they preserve it; the position
// row is not touched.
void CMatrix::YUpToZUp() {
  for (int col = 0; col < 3; ++col) {
    m[0][col] = -m[0][col];
    const float front = m[1][col];
    m[1][col] = m[2][col];
    m[2][col] = front;
  }
}

void CMatrix::Perspective(float sx, float sy, float n, float f) {
  SetIdentity();
  m[0][0] = 1.0f / (sx * n);
  m[1][1] = 1.0f / (sy * n);
  // Depth runs from -1 at n to 1 at f after the divide by w = z / n. With n = 1 and f = 3 this is
  // 2 and m[3][2] is -3, so z = 1 gives -1 / 1 and z = 3 gives 3 / 3.
  m[2][2] = (f + n) / (n * (f - n));
  m[2][3] = 1.0f / n;
  m[3][2] = -2.0f * f / (f - n);
  m[3][3] = 0.0f;
}

void CMatrix::Orthographic(float sx, float sy, float n, float f) {
  SetIdentity();
  m[0][0] = 1.0f / sx;
  m[1][1] = 1.0f / sy;
  m[2][2] = 2.0f / (f - n);
  m[3][2] = (f + n) / (f - n);
  m[3][3] = 0.0f;
}

void MATRIX4_mult(const float a[4][4], const float b[4][4], float out[4][4]) {
  float r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memcpy(out, r, sizeof r);
}

// The fourth component is taken as 1 and the fourth column is ignored, so no perspective divide
// takes place.
void MATRIX4_vect3mult3(const float v[3], const float m[4][4], float out[3]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + m[3][j];
  std::memcpy(out, r, sizeof r);
}
