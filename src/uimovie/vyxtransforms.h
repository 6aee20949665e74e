// Holds only what the start-up's identity transforms need so far.
#pragma once
// The 2-D matrix and colour transform of rendered instances.

struct VyxMatrix {
  float a, b, c, d, tx, ty;
};

struct VyxCXForm {
  float multiply[4];  // alpha, red, green, blue
  float add[4];
};
