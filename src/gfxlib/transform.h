// The library's 4x4 matrix: row-major, points as row vectors (p' = p x M), translation in row 3;
// a x b applies a first. The graphics processor takes the transposes.
#pragma once

#include "corelib/coords.h"

namespace QelGL {

// out := a x b; out must be neither input.
void MultMatrix(const MATRIX4* a, const MATRIX4* b, MATRIX4* out);

class Transform : public MATRIX4 {
 public:
  Transform() = default;  // elements left as they are
  explicit Transform(const MATRIX4& m) : MATRIX4(m) {}

  void BuildIdentity();
  void BuildMatrix(const MATRIX4* m);
  void BuildScale(float sx, float sy, float sz, float sw);
  void BuildTranslate(float x, float y, float z);
  // Rotation of the unit quaternion in rows 0 to 2, row 3 := (tx, ty, tz, 1).
  void BuildQT(float qx, float qy, float qz, float qw, float tx, float ty, float tz);
  // Rotation of q in rows 0 to 2, row 3 := all four components of t.
  void BuildQuatTrans(const COORD4* q, const COORD4* t);

  void PostMult(const Transform& b, Transform* out) const;  // out := this x b
  void PostMult(const Transform& b);                        // this := this x b
  void PreMult(const Transform& a);                         // this := a x this
  void AppendMatrix(const MATRIX4* m);
  void PrependMatrix(const MATRIX4* m);
  void AppendScale(float sx, float sy, float sz, float sw);
  void AppendTranslate(float x, float y, float z);

  // Returns the determinant of src; a matrix whose determinant lies strictly within
  // +-0.00001 counts as singular and leaves dst unchanged.
  static float Invert(const Transform& src, Transform& dst);
  void Inverse();
  // For a rotation and translation only; column 3 is left as it was.
  void OrthoInverse();
  // src and dst may be the same object.
  static void Transpose(const Transform& src, Transform& dst);

  // out := (in, 1) x this, first three components, not divided by w; in may be out.
  void TransformPoint(const COORD3& in, COORD3& out) const;
  // out := in x this; in may be out.
  void TransformPoint(const COORD4& in, COORD4& out) const;
};

}  // namespace QelGL
