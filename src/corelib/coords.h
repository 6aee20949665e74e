#pragma once
// The plain maths records the graphics library shares with the game: a 4x4 matrix (row-major,
// element [r][c] at float r x 4 + c, points as row vectors with the translation in row 3) and
// points of two, three and four floats.

struct MATRIX4 {
  float m[4][4];
};

struct COORD2 {
  float x, y;
};

struct COORD3 {
  float x, y, z;
};

struct COORD4 {
  float x, y, z, w;
};
