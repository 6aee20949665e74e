#pragma once
// The colour types the renderer shares: bytes, floats on a 0 to 255 scale, and floats on a 0 to 1
// scale.

#include <cstdint>

// Four bytes red, green, blue, alpha.
struct CColor {
  uint8_t r, g, b, a;
};

// Four floats red, green, blue, alpha on a 0 to 255 scale (light colours, filter settings).
struct CColor4f {
  float r, g, b, a;
};

// Four floats red, green, blue, alpha on a 0 to 1 scale.
struct CNormColor {
  float r, g, b, a;
};
