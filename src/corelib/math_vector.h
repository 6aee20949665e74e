#pragma once
// Vector value types: row vectors of 32-bit floats. The world is Z-up with Y forward, so
// the "XY" operations measure in the horizontal plane.

struct CVector2 {
  float x, y;

  CVector2() = default;  // components left uninitialised, as for plain floats
  constexpr CVector2(float x_, float y_) : x(x_), y(y_) {}

  void Add(const CVector2& v) { x += v.x, y += v.y; }
  void Add(const CVector2& a, const CVector2& b) { x = a.x + b.x, y = a.y + b.y; }
  void Sub(const CVector2& a, const CVector2& b) { x = a.x - b.x, y = a.y - b.y; }
  void Scale(const CVector2& v, float s) { x = v.x * s, y = v.y * s; }
  float Dot(const CVector2& v) const { return x * v.x + y * v.y; }
  float DistanceSquared(const CVector2& v) const;
  float Distance(const CVector2& v) const;
  float Length() const;
  // A vector of length 0 is left as it is.
  void SetLength(float length);
  // this = b + (a - b) * t: t = 0 gives b, t = 1 gives a.
  void Lerp(const CVector2& a, const CVector2& b, float t);
};

struct CVector3 {
  float x, y, z;

  CVector3() = default;  // components left uninitialised, as for plain floats
  constexpr CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  void Add(const CVector3& v) { x += v.x, y += v.y, z += v.z; }
  void Add(const CVector3& a, const CVector3& b) { x = a.x + b.x, y = a.y + b.y, z = a.z + b.z; }
  void Sub(const CVector3& a, const CVector3& b) { x = a.x - b.x, y = a.y - b.y, z = a.z - b.z; }
  void Scale(const CVector3& v, float s) { x = v.x * s, y = v.y * s, z = v.z * s; }
  float Dot(const CVector3& v) const { return x * v.x + y * v.y + z * v.z; }
  float DistanceSquared(const CVector3& v) const;
  float Distance(const CVector3& v) const;
  // In the horizontal plane: z is ignored.
  float DistanceSquaredXY(const CVector3& v) const;
  float DistanceXY(const CVector3& v) const;
  float Length() const;
  // A vector of length 0 is left as it is.
  void SetLength(float length);
  // Rotations by `a` radians about the world axes.
  void RotateAboutX(float a);
  void RotateAboutY(float a);
  void RotateAboutZ(float a);
};

struct CVector4 {
  CVector4() = default;  // components left uninitialised, as for plain floats
  constexpr CVector4(float x_, float y_, float z_, float w_) : m_x(x_), m_y(y_), m_z(z_), m_w(w_) {}

  float x() const { return m_x; }
  float y() const { return m_y; }
  float z() const { return m_z; }
  float w() const { return m_w; }

  float m_x, m_y, m_z, m_w;
};

// a x b, right-handed: Cross(right, front) is up.
inline CVector3 Cross(const CVector3& a, const CVector3& b) {
  return CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// v scaled to length 1; a vector of length 0 is returned as it is.
CVector3 Unit(const CVector3& v);
