// Value types of the physics kit: four-component vectors, quaternions, rotations, transforms
// and boxes. Z is up. Transforms keep the rotation as three columns, as the kit does.
#pragma once

#include <cmath>
#include <cstdint>

using hkReal = float;
using hkUint8 = uint8_t;
using hkUint16 = uint16_t;
using hkUint32 = uint32_t;
using hkInt32 = int32_t;
using hkUlong = uintptr_t;
using hkBool = bool;

class hkVector4 {
 public:
  hkVector4() = default;
  hkVector4(hkReal x, hkReal y, hkReal z, hkReal w = 0.0f) : m_quad{x, y, z, w} {}

  void set(hkReal x, hkReal y, hkReal z, hkReal w = 0.0f) {
    m_quad[0] = x;
    m_quad[1] = y;
    m_quad[2] = z;
    m_quad[3] = w;
  }
  void setZero4() { set(0, 0, 0, 0); }
  void setAll(hkReal v) { set(v, v, v, v); }

  // Index 0..3; callers keep within range.
  hkReal operator()(int i) const { return m_quad[i]; }
  hkReal& operator()(int i) { return m_quad[i]; }

  void setAdd4(const hkVector4& a, const hkVector4& b) {
    for (int i = 0; i < 4; ++i) m_quad[i] = a.m_quad[i] + b.m_quad[i];
  }
  void setSub4(const hkVector4& a, const hkVector4& b) {
    for (int i = 0; i < 4; ++i) m_quad[i] = a.m_quad[i] - b.m_quad[i];
  }
  void setMul4(hkReal s, const hkVector4& v) {
    for (int i = 0; i < 4; ++i) m_quad[i] = s * v.m_quad[i];
  }
  void setNeg4(const hkVector4& v) { setMul4(-1.0f, v); }
  // this = a + (b - a) * t, on all four components.
  void setInterpolate4(const hkVector4& a, const hkVector4& b, hkReal t) {
    for (int i = 0; i < 4; ++i) m_quad[i] = a.m_quad[i] + (b.m_quad[i] - a.m_quad[i]) * t;
  }
  void setCross(const hkVector4& a, const hkVector4& b) {
    set(a(1) * b(2) - a(2) * b(1), a(2) * b(0) - a(0) * b(2), a(0) * b(1) - a(1) * b(0), 0.0f);
  }
  void add4(const hkVector4& v) { setAdd4(*this, v); }
  void sub4(const hkVector4& v) { setSub4(*this, v); }
  void mul4(hkReal s) { setMul4(s, *this); }
  void addMul4(hkReal s, const hkVector4& v) {
    for (int i = 0; i < 4; ++i) m_quad[i] += s * v.m_quad[i];
  }

  hkReal dot3(const hkVector4& v) const { return m_quad[0] * v(0) + m_quad[1] * v(1) + m_quad[2] * v(2); }
  hkReal dot4(const hkVector4& v) const { return dot3(v) + m_quad[3] * v(3); }
  hkReal lengthSquared3() const { return dot3(*this); }
  hkReal length3() const { return std::sqrt(lengthSquared3()); }
  // A zero vector stays zero.
  void normalize3() {
    hkReal len = length3();
    if (len > 0.0f) {
      for (int i = 0; i < 3; ++i) m_quad[i] /= len;
    }
  }

 private:
  hkReal m_quad[4] = {0, 0, 0, 0};
};

// (x, y, z, w) with w the scalar part.
class hkQuaternion {
 public:
  hkQuaternion() = default;
  hkQuaternion(hkReal x, hkReal y, hkReal z, hkReal w) : m_vec(x, y, z, w) {}
  void set(hkReal x, hkReal y, hkReal z, hkReal w) { m_vec.set(x, y, z, w); }
  void setIdentity() { m_vec.set(0, 0, 0, 1); }
  hkReal operator()(int i) const { return m_vec(i); }
  const hkVector4& getImag() const { return m_vec; }
  hkReal getReal() const { return m_vec(3); }
  // A zero quaternion stays zero.
  void normalize();

  hkVector4 m_vec{0, 0, 0, 1};
};

// 3 x 3 rotation held as three columns.
class hkRotation {
 public:
  hkRotation() { setIdentity(); }
  void setIdentity();
  void setCols(const hkVector4& c0, const hkVector4& c1, const hkVector4& c2);
  const hkVector4& getColumn(int i) const { return m_col[i]; }
  hkVector4& getColumn(int i) { return m_col[i]; }
  // A zero quaternion gives the identity.
  void set(const hkQuaternion& q);
  // Rotation times vector (xyz), w of the result 0.
  hkVector4 multiply(const hkVector4& v) const;

 private:
  hkVector4 m_col[3];
};

// 3 x 3 matrix held as three columns (inertia tensors).
class hkMatrix3 {
 public:
  void setZero() { m_col[0] = m_col[1] = m_col[2] = hkVector4(); }
  void setDiagonal(hkReal m00, hkReal m11, hkReal m22) {
    setZero();
    m_col[0](0) = m00;
    m_col[1](1) = m11;
    m_col[2](2) = m22;
  }
  // Row and column 0..2; callers keep within range.
  hkReal operator()(int row, int col) const { return m_col[col](row); }
  hkReal& operator()(int row, int col) { return m_col[col](row); }
  const hkVector4& getColumn(int i) const { return m_col[i]; }

 private:
  hkVector4 m_col[3];
};

class hkTransform {
 public:
  hkTransform() = default;
  hkTransform(const hkQuaternion& q, const hkVector4& t) { set(q, t); }
  void setIdentity() {
    m_rotation.setIdentity();
    m_translation.setZero4();
  }
  void set(const hkQuaternion& q, const hkVector4& t) {
    m_rotation.set(q);
    m_translation = t;
  }
  const hkRotation& getRotation() const { return m_rotation; }
  hkRotation& getRotation() { return m_rotation; }
  void setRotation(const hkRotation& r) { m_rotation = r; }
  void setRotation(const hkQuaternion& q) { m_rotation.set(q); }
  const hkVector4& getTranslation() const { return m_translation; }
  void setTranslation(const hkVector4& t) { m_translation = t; }
  // Point transform: rotation x p + translation.
  hkVector4 transformPoint(const hkVector4& p) const;

  static const hkTransform& getIdentity();

 private:
  hkRotation m_rotation;
  hkVector4 m_translation;
};

struct hkAabb {
  hkVector4 m_min;
  hkVector4 m_max;
};
