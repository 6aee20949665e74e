/*
 * Combines and blends rotations held as quaternions and converts them to and from matrices. Rotate
 * goes through GetMatrix and multiplies the vector as a row, so in a product a * b the rotation a
 * applies first. The conversions expect unit quaternions or pure rotation matrices; SetFromMatrix
 * normalises its result, while Multiply and Slerp do not.
 */
#include "corelib/math_quaternion.h"

#include <cmath>

void CQuaternion::Normalize() {
  const float inv = 1.0f / std::sqrt(Dot(*this));
  w *= inv, x *= inv, y *= inv, z *= inv;
}

void CQuaternion::Multiply(const CQuaternion& q) {
  const CQuaternion self = *this;
  Multiply(self, q);
}

void CQuaternion::Multiply(const CQuaternion& a, const CQuaternion& b) {
  const CQuaternion r(a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z),  //
                      a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y),  //
                      a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),  //
                      a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x));
  *this = r;
}

// With row vectors a positive angle turns the opposite way to CMatrix's builders: a quarter turn
// about z gives m[0][1] = -1, where BuildRotZ gives 1.
void CQuaternion::GetMatrix(CMatrix& m) const {
  m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  m.m[0][1] = 2.0f * (x * y - w * z);
  m.m[0][2] = 2.0f * (x * z + w * y);
  m.m[1][0] = 2.0f * (x * y + w * z);
  m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  m.m[1][2] = 2.0f * (y * z - w * x);
  m.m[2][0] = 2.0f * (x * z - w * y);
  m.m[2][1] = 2.0f * (y * z + w * x);
  m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  for (int i = 0; i < 3; ++i) m.m[i][3] = 0.0f, m.m[3][i] = 0.0f;
  m.m[3][3] = 1.0f;
}

void CQuaternion::SetFromMatrix(const CMatrix& mat) {
  const auto& m = mat.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  // For a rotation the trace is 4 * w * w - 1, so in this branch s is 2 * w and greater than 1.
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f);
    const float k = 0.5f / s;
    w = s * 0.5f;
    x = (m[2][1] - m[1][2]) * k;
    y = (m[0][2] - m[2][0]) * k;
    z = (m[1][0] - m[0][1]) * k;
  } else {
    // Work from the largest diagonal element so that s stays well away from 0.
    int i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    static constexpr int kNext[3] = {1, 2, 0};
    const int j = kNext[i], l = kNext[j];
    // This is twice v[i]. A half turn about z, with diagonal (-1, -1, 1), picks i = 2 and gives s
    // = 2, so z = 1 and w = 0.
    const float s = std::sqrt(m[i][i] - m[j][j] - m[l][l] + 1.0f);
    const float k = 0.5f / s;
    float v[3];
    v[i] = s * 0.5f;
    v[j] = (m[j][i] + m[i][j]) * k;
    v[l] = (m[l][i] + m[i][l]) * k;
    w = (m[l][j] - m[j][l]) * k;
    x = v[0], y = v[1], z = v[2];
  }
  Normalize();
}

namespace {

CQuaternion AxisQuaternion(int axis, float t) {
  const float s = std::sin(t * 0.5f), c = std::cos(t * 0.5f);
  CQuaternion q(c, 0.0f, 0.0f, 0.0f);
  (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = s;
  return q;
}

}  // namespace

// Turns by a about z, then c about y, then b about x, so the argument order is not the order of
// application.
void CQuaternion::SetFromEuler(float a, float b, float c) {
  Multiply(AxisQuaternion(2, a), AxisQuaternion(1, c));
  Multiply(AxisQuaternion(0, b));
}

void CQuaternion::Rotate(CVector3& out, const CVector3& v) const {
  CMatrix m;
  GetMatrix(m);
  const CVector3 r(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                   v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                   v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
  out = r;
}

// The weight t belongs to p: t = 0 gives q and t = 1 gives p, or its negation when the dot product
// is negative. Both signs stand for the same rotation, and the flip makes the blend take the
// shorter arc.
void CQuaternion::Slerp(const CQuaternion& p, const CQuaternion& q, float t) {
  CQuaternion from = p;
  float d = p.Dot(q);
  if (d < 0.0f) {
    from = CQuaternion(-p.w, -p.x, -p.y, -p.z);
    d = -d;
  }
  float wq, wp;
  // A dot product rounded above 1 also fails this test and so never reaches acos.
  if (1.0f - d > 0.0005f) {
    const float theta = std::acos(d);
    const float sinTheta = std::sin(theta);
    wq = std::sin((1.0f - t) * theta) / sinTheta;
    wp = std::sin(t * theta) / sinTheta;
  } else {
    // Nearly equal: straight-line blend avoids dividing by a tiny sine.
    wq = 1.0f - t;
    wp = t;
  }
  const CQuaternion r(q.w * wq + from.w * wp, q.x * wq + from.x * wp, q.y * wq + from.y * wp, q.z * wq + from.z * wp);
  *this = r;
}
