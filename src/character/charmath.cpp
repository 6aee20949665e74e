#include "character/charmath.h"

namespace Dornal::Character::Math {

void Multiply(CMatrix* out, const CMatrix* a, CMatrix* b) {
  CMatrix product;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      product.m[i][j] =
          b->m[i][0] * a->m[0][j] + b->m[i][1] * a->m[1][j] + b->m[i][2] * a->m[2][j] + b->m[i][3] * a->m[3][j];
  *out = product;
}

void (*MatrixMultiply)(CMatrix* out, const CMatrix* a, CMatrix* b) = Multiply;

}  // namespace Dornal::Character::Math
