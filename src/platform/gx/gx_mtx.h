#pragma once
// The matrix library on the graphics layer's Mtx (3 x 4, affine) and Mtx44: row-major, points
// are column vectors (p' = M p) with the translation in the last column. Results may be written
// over an operand.

#include <cmath>

#include "platform/gx/gx.h"

namespace gxi {
inline void MtxIdentity(Mtx m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

}  // namespace gxi

inline void PSMTXCopy(const Mtx src, Mtx dst) {
  if (src == dst) return;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) dst[r][c] = src[r][c];
}

// ab = a b (the affine matrices' fourth row is 0 0 0 1).
inline void PSMTXConcat(const Mtx a, const Mtx b, Mtx ab) {
  Mtx t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + (c == 3 ? a[r][3] : 0.0f);
  PSMTXCopy(t, ab);
}

// The transpose of the 3 x 3 part; the translation becomes 0.
inline void PSMTXTranspose(const Mtx src, Mtx xpose) {
  Mtx t;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) t[r][c] = src[c][r];
    t[r][3] = 0.0f;
  }
  PSMTXCopy(t, xpose);
}

// The inverse of an affine matrix; 0 (inv untouched) when it is singular, else 1.
inline u32 PSMTXInverse(const Mtx src, Mtx inv) {
  const f32(*m)[4] = src;
  f32 c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  f32 c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  f32 c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  f32 det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  if (det == 0.0f) return 0;
  f32 d = 1.0f / det;
  Mtx t;
  t[0][0] = c00 * d;
  t[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * d;
  t[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * d;
  t[1][0] = c01 * d;
  t[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * d;
  t[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * d;
  t[2][0] = c02 * d;
  t[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * d;
  t[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * d;
  for (int r = 0; r < 3; ++r) t[r][3] = -(t[r][0] * m[0][3] + t[r][1] * m[1][3] + t[r][2] * m[2][3]);
  PSMTXCopy(t, inv);
  return 1;
}

// The inverse transpose of the 3 x 3 part (the matrix for normals), translation 0; 0 (invX
// untouched) when it is singular, else 1.
inline u32 PSMTXInvXpose(const Mtx src, Mtx invX) {
  Mtx inv;
  if (!PSMTXInverse(src, inv)) return 0;
  PSMTXTranspose(inv, invX);
  return 1;
}

inline void PSMTXScale(Mtx m, f32 x, f32 y, f32 z) {
  gxi::MtxIdentity(m);
  m[0][0] = x;
  m[1][1] = y;
  m[2][2] = z;
}

inline void PSMTXTrans(Mtx m, f32 x, f32 y, f32 z) {
  gxi::MtxIdentity(m);
  m[0][3] = x;
  m[1][3] = y;
  m[2][3] = z;
}

// dst = (translation by x, y, z) src.
inline void PSMTXTransApply(const Mtx src, Mtx dst, f32 x, f32 y, f32 z) {
  PSMTXCopy(src, dst);
  dst[0][3] += x;
  dst[1][3] += y;
  dst[2][3] += z;
}

namespace gxi {
inline void Mtx44Copy(const Mtx44 src, Mtx44 dst) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) dst[r][c] = src[r][c];
}
}  // namespace gxi

// ab = a b.
inline void PSMTX44Concat(const Mtx44 a, const Mtx44 b, Mtx44 ab) {
  Mtx44 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
  gxi::Mtx44Copy(t, ab);
}

inline void PSMTX44Transpose(const Mtx44 src, Mtx44 xpose) {
  Mtx44 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[r][c] = src[c][r];
  gxi::Mtx44Copy(t, xpose);
}

// A perspective projection: fovY the vertical field of view in degrees, aspect width over
// height; eye-space depth -n maps to -1 and -f to 0 after the divide, as the processor takes it.
inline void C_MTXPerspective(Mtx44 m, f32 fovY, f32 aspect, f32 n, f32 f) {
  const f32 c = 1.0f / std::tan(fovY * 0.5f * 3.14159265358979f / 180.0f);
  const f32 range = 1.0f / (f - n);
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) m[r][k] = 0.0f;
  m[0][0] = c / aspect;
  m[1][1] = c;
  m[2][2] = -n * range;
  m[2][3] = -(f * n) * range;
  m[3][2] = -1.0f;
}

// An orthographic projection of the box [l, r] x [b, t] x [-n, -f] onto x, y in [-1, 1] and
// depth in [-1, 0].
inline void C_MTXOrtho(Mtx44 m, f32 t, f32 b, f32 l, f32 r, f32 n, f32 f) {
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) m[i][k] = 0.0f;
  m[0][0] = 2.0f / (r - l);
  m[0][3] = -(r + l) / (r - l);
  m[1][1] = 2.0f / (t - b);
  m[1][3] = -(t + b) / (t - b);
  m[2][2] = -1.0f / (f - n);
  m[2][3] = -f / (f - n);
  m[3][3] = 1.0f;
}
