#pragma once
// CQuaternion: a rotation as (w, x, y, z), scalar first. Its matrix (GetMatrix) is laid out
// for row vectors, so the quaternion made for (axis, a) gives BuildRot(axis, -a), and
// GetMatrix(a * b) = GetMatrix(a) * GetMatrix(b): a is applied first.

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

struct CQuaternion {
  float w, x, y, z;

  CQuaternion() = default;  // components left uninitialised
  constexpr CQuaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  void Set(float x_, float y_, float z_, float w_) { w = w_, x = x_, y = y_, z = z_; }
  // Divides by the length; a zero quaternion is the caller's fault.
  void Normalize();
  // Hamilton products: this = this * q, this = a * b.
  void Multiply(const CQuaternion& q);
  void Multiply(const CQuaternion& a, const CQuaternion& b);
  // Writes the rotation into rows 0-2 and row 3 = (0, 0, 0, 1).
  void GetMatrix(CMatrix& m) const;
  // The inverse of GetMatrix for a rotation matrix; normalised.
  void SetFromMatrix(const CMatrix& m);
  // qz(a) * qy(c) * qx(b), each about a world axis.
  void SetFromEuler(float a, float b, float c);
  // out = v * GetMatrix(this).
  void Rotate(CVector3& out, const CVector3& v) const;
  void Rotate(CVector3& v) const { Rotate(v, v); }
  // Spherical interpolation from q (t = 0) to p (t = 1) along the shorter arc; p is negated
  // when the two lie in opposite hemispheres. The result is not normalised.
  void Slerp(const CQuaternion& p, const CQuaternion& q, float t);

  float Dot(const CQuaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
};
