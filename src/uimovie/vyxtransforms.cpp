/*
 * Composes affine matrices into a local result, so storing it cannot disturb an input still being
 * read.
 */
#include "uimovie/vyxtransforms.h"

void multMatrix(const VyxMatrix& A, const VyxMatrix& B, VyxMatrix& out) {
  const VyxMatrix r{A.a * B.a + A.c * B.b, A.b * B.a + A.d * B.b,          A.a * B.c + A.c * B.d,
                    A.b * B.c + A.d * B.d, A.a * B.tx + A.c * B.ty + A.tx, A.b * B.tx + A.d * B.ty + A.ty};
  out = r;
}
