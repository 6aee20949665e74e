#pragma once
// The 2-D matrix, colour transform and rectangle of drawn instances. A point (x, y) maps through
// a matrix to (a·x + c·y + tx, b·x + d·y + ty). Colour multipliers are fractions (1 leaves a
// channel unchanged); additions are fractions of full intensity.

struct VyxMatrix {
  float a, b, c, d, tx, ty;
};

struct VyxCXForm {
  float multiply[4];  // alpha, red, green, blue
  float add[4];
};

struct VyxRect {
  float left, top, right, bottom;
};

// out = A·B: B applies first, then A. `out` may be `A` or `B`.
void multMatrix(const VyxMatrix& A, const VyxMatrix& B, VyxMatrix& out);
