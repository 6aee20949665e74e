/*
 * Builds, multiplies and inverts 4x4 matrices and applies them to points. Points are row vectors
 * multiplied from the left, so translation sits in row 3 and in a product a times b, a takes
 * effect first. The append, prepend and multiply methods go through a local product, which lets
 * them write over their own operands.
 */
#include "gfxlib/transform.h"

#include <cstring>

namespace QelGL {

namespace {

// Determinants strictly between minus and plus this value count as singular. It is an absolute
// limit, so small scales fall under it: a uniform 0.02 gives 0.000008 and is not inverted.
constexpr float kSingularDeterminant = 0.00001f;

void MultInPlaceRight(MATRIX4* self, const MATRIX4* right) {
  MATRIX4 product;
  MultMatrix(self, right, &product);
  *self = product;
}

void MultInPlaceLeft(MATRIX4* self, const MATRIX4* left) {
  MATRIX4 product;
  MultMatrix(left, self, &product);
  *self = product;
}

// Expects a unit quaternion; another length would add scale or skew. A quarter turn about z has z
// = w = 0.7071, which makes row 0 equal to (0, 1, 0): the x axis turns to y. Row 3 is left for the
// caller to fill.
void SetRotationRows(MATRIX4& m, float x, float y, float z, float w) {
  m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
  m.m[0][1] = 2.0f * (x * y + w * z);
  m.m[0][2] = 2.0f * (x * z - w * y);
  m.m[0][3] = 0.0f;
  m.m[1][0] = 2.0f * (x * y - w * z);
  m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
  m.m[1][2] = 2.0f * (y * z + w * x);
  m.m[1][3] = 0.0f;
  m.m[2][0] = 2.0f * (x * z + w * y);
  m.m[2][1] = 2.0f * (y * z - w * x);
  m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
  m.m[2][3] = 0.0f;
}

// The determinant of the 3x3 minor left when row r and column c are struck out.
float Minor(const MATRIX4& a, int r, int c) {
  // Lists the three indices that remain; striking out row 1 gives rows 0, 2 and 3.
  int rows[3], cols[3];
  for (int i = 0, n = 0; i < 4; ++i)
    if (i != r) rows[n++] = i;
  for (int i = 0, n = 0; i < 4; ++i)
    if (i != c) cols[n++] = i;
  auto e = [&](int i, int j) { return a.m[rows[i]][cols[j]]; };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

float Cofactor(const MATRIX4& a, int r, int c) { return ((r + c) & 1) ? -Minor(a, r, c) : Minor(a, r, c); }

}  // namespace

// Writes out while still reading a and b, so out must be neither of them.
void MultMatrix(const MATRIX4* a, const MATRIX4* b, MATRIX4* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out->m[r][c] =
          a->m[r][0] * b->m[0][c] + a->m[r][1] * b->m[1][c] + a->m[r][2] * b->m[2][c] + a->m[r][3] * b->m[3][c];
}

void Transform::BuildIdentity() { BuildScale(1.0f, 1.0f, 1.0f, 1.0f); }

void Transform::BuildMatrix(const MATRIX4* m) { std::memcpy(this->m, m->m, sizeof this->m); }

void Transform::BuildScale(float sx, float sy, float sz, float sw) {
  std::memset(m, 0, sizeof m);
  m[0][0] = sx;
  m[1][1] = sy;
  m[2][2] = sz;
  m[3][3] = sw;
}

void Transform::BuildTranslate(float x, float y, float z) {
  BuildIdentity();
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
}

void Transform::BuildQT(float qx, float qy, float qz, float qw, float tx, float ty, float tz) {
  SetRotationRows(*this, qx, qy, qz, qw);
  m[3][0] = tx;
  m[3][1] = ty;
  m[3][2] = tz;
  m[3][3] = 1.0f;
}

// Takes the corner element from t->w, where BuildQT fixes it at 1; t->w has to be 1 for an
// ordinary translation.
void Transform::BuildQuatTrans(const COORD4* q, const COORD4* t) {
  SetRotationRows(*this, q->x, q->y, q->z, q->w);
  m[3][0] = t->x;
  m[3][1] = t->y;
  m[3][2] = t->z;
  m[3][3] = t->w;
}

void Transform::PostMult(const Transform& b, Transform* out) const {
  MATRIX4 product;
  MultMatrix(this, &b, &product);
  out->BuildMatrix(&product);
}

// Applies b after this transform, while PreMult applies its argument before it.
void Transform::PostMult(const Transform& b) { MultInPlaceRight(this, &b); }

void Transform::PreMult(const Transform& a) { MultInPlaceLeft(this, &a); }

void Transform::AppendMatrix(const MATRIX4* matrix) { MultInPlaceRight(this, matrix); }

void Transform::PrependMatrix(const MATRIX4* matrix) { MultInPlaceLeft(this, matrix); }

void Transform::AppendScale(float sx, float sy, float sz, float sw) {
  Transform scale;
  scale.BuildScale(sx, sy, sz, sw);
  MultInPlaceRight(this, &scale);
}

void Transform::AppendTranslate(float x, float y, float z) {
  Transform translate;
  translate.BuildTranslate(x, y, z);
  MultInPlaceRight(this, &translate);
}

// Divides the transposed cofactors by the determinant, which is expanded along row 0. All
// cofactors are computed before dst is written, so src and dst may be the same. For a singular
// matrix dst is left untouched, and the returned determinant is how a caller can tell.
float Transform::Invert(const Transform& src, Transform& dst) {
  float cofactors[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) cofactors[r][c] = Cofactor(src, r, c);
  const float determinant = src.m[0][0] * cofactors[0][0] + src.m[0][1] * cofactors[0][1] +
                            src.m[0][2] * cofactors[0][2] + src.m[0][3] * cofactors[0][3];
  if (determinant > -kSingularDeterminant && determinant < kSingularDeterminant) return determinant;
  const float scale = 1.0f / determinant;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) dst.m[r][c] = cofactors[c][r] * scale;
  return determinant;
}

// A singular matrix keeps its old value, and the caller gets no sign of it.
void Transform::Inverse() {
  const Transform copy(*this);
  Invert(copy, *this);
}

// A cheap inverse that holds only for a rotation plus translation, with no scale and with column 3
// at 0, 0, 0, 1, which it leaves as it is.
void Transform::OrthoInverse() {
  const Transform before(*this);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = before.m[c][r];
  // The new translation is the old one turned back and negated, read from the copy because the
  // rows are already transposed. For the quarter turn about z with translation (5, 0, 0) it is (0,
  // 5, 0).
  for (int i = 0; i < 3; ++i)
    m[3][i] = -(before.m[3][0] * before.m[i][0] + before.m[3][1] * before.m[i][1] + before.m[3][2] * before.m[i][2]);
}

void Transform::Transpose(const Transform& src, Transform& dst) {
  const Transform copy(src);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) dst.m[r][c] = copy.m[c][r];
}

// Treats the point as having w = 1 and does no divide by w. The local copy allows in and out to be
// the same object.
void Transform::TransformPoint(const COORD3& in, COORD3& out) const {
  const COORD3 p = in;
  out.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
  out.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
  out.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
}

// Here w scales the translation row, so w = 0 transforms a direction without moving it.
void Transform::TransformPoint(const COORD4& in, COORD4& out) const {
  const COORD4 p = in;
  out.x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + p.w * m[3][0];
  out.y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + p.w * m[3][1];
  out.z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + p.w * m[3][2];
  out.w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + p.w * m[3][3];
}

}  // namespace QelGL
