/*
 * Swaps the operands so that CMatrix computes b x a, through a replaceable pointer.
 */
#include "character/charmath.h"

namespace Dornal::Character::Math {

void Multiply(CMatrix* out, const CMatrix* a, CMatrix* b) { out->Multiply(*b, *a); }

void (*MatrixMultiply)(CMatrix* out, const CMatrix* a, CMatrix* b) = Multiply;

}  // namespace Dornal::Character::Math
