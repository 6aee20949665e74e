#pragma once
// CMatrix: 4x4 single-precision matrix, row-major, used with row vectors (v * M). Rows are
// right, front, up and position; the world is Z-up with Y forward. A product a * b applies
// a first, so a child's world matrix is its local matrix times its parent's world matrix.
// Every operation here keeps the fourth column (0, 0, 0, 1) except the projection builders.

#include <cstdint>

#include "corelib/math_vector.h"

class CMatrix {
 public:
  float m[4][4];

  CMatrix() = default;  // elements left uninitialised
  CMatrix(const CMatrix&) = default;
  CMatrix& operator=(const CMatrix&) = default;

  // n = 0 sets the identity; any other n leaves the matrix as it is.
  CMatrix& GetSlot(int n);

  // Row 0 right, 1 front, 2 up, 3 position; the fourth column is left out.
  CVector3 GetRow(int row) const { return CVector3(m[row][0], m[row][1], m[row][2]); }

  void SetRight(const CVector3& v) { SetRow(0, v); }
  void SetFront(const CVector3& v) { SetRow(1, v); }
  void SetUp(const CVector3& v) { SetRow(2, v); }
  void SetPos(const CVector3& v) { SetRow(3, v); }

  void BuildTrans(const CVector3& v);
  void BuildScale(const CVector3& v);
  // Rotations take radians, which go through the integer angle (MathSinCos).
  void BuildRotX(float a);
  void BuildRotY(float a);
  void BuildRotZ(float a);
  // Rotation about `axis`, used as given (callers pass a unit axis).
  void BuildRot(const CVector3& axis, float a);

  // this = a * b over all four rows and columns.
  void Multiply(const CMatrix& a, const CMatrix& b);
  // Moves the position in world axes.
  void Translate(const CVector3& v);
  // Moves the position along the matrix's own axes.
  void PreTranslate(const CVector3& v);
  // this = this * BuildRot(axis, a). Uses the shared scratch matrix: main thread only.
  void Rotate(const CVector3& axis, float a);

  // Inverse of a rigid matrix (rotation and translation only).
  void FastInverse(const CMatrix& src);
  // Inverse of an affine matrix. A singular src leaves this unchanged and returns false.
  bool Inverse(const CMatrix& src);
  // Gram-Schmidt on the right, front and up rows; a zero row stays unnormalised.
  void Orthonormalize();

  void ToEulerXYZ(float& a, float& b, float& c) const;
  void ToEulerZXY(float& a, float& b, float& c) const;
  // Turns a Y-up matrix into Z-up: right negated, front and up exchanged.
  void YUpToZUp();

  void Perspective(float sx, float sy, float n, float f);
  void Orthographic(float sx, float sy, float n, float f);

  static void InitClass();

  static int s_ClassInit;
  static CMatrix s_TempMat;

 private:
  void SetRow(int row, const CVector3& v) { m[row][0] = v.x, m[row][1] = v.y, m[row][2] = v.z; }
  void SetIdentity();
};

// The identity, kept as data: _Mat_Unit is copied from _Mat_Data by CMatrix::InitClass.
extern const CMatrix _Mat_Data;
extern CMatrix _Mat_Unit;
extern const float identitymatrix4[4][4];

// out = a * b (4x4); out may be a or b.
void MATRIX4_mult(const float a[4][4], const float b[4][4], float out[4][4]);
// out = v * m for a point (row 3 added); out may be v. Vectors are three floats.
void MATRIX4_vect3mult3(const float v[3], const float m[4][4], float out[3]);

// The vector always comes first, as in the product v * m with a row vector.
// p * m for a point: the matrix's position (row 3) is added.
inline CVector3 TransformPoint(const CVector3& p, const CMatrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}
// v * m for a direction: the 3 x 3 part only, so the position does not move it.
inline CVector3 TransformDirection(const CVector3& v, const CMatrix& m) {
  return CVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}
