#pragma once
// The 4 x 4 product every step down a skeleton's hierarchy takes, through a replaceable pointer.

#include "corelib/math_matrix.h"

namespace Dornal::Character::Math {

// out = b x a over all four rows and columns; out may be a or b.
void Multiply(CMatrix* out, const CMatrix* a, CMatrix* b);

// Starts as Multiply.
extern void (*MatrixMultiply)(CMatrix* out, const CMatrix* a, CMatrix* b);

}  // namespace Dornal::Character::Math
