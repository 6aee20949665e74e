#pragma once
// A global colour scale and offset and a local light direction, published to the material code
// under "GlobalColorScale", "GlobalColorOffset" and "LocalLightDirection".

#include "corelib/color.h"

class GlobalColorModifier {
 public:
  // Scale and offset to their defaults, then the three names registered.
  static void InitClass();
  static void SetDefaults();
  static void SetScale(const CNormColor& colour) { scale = colour; }
  static void SetOffset(const CNormColor& colour) { offset = colour; }
  static const CNormColor& GetScale() { return scale; }
  static const CNormColor& GetOffset() { return offset; }

  static CNormColor scale;
  static CNormColor offset;
  static const CNormColor defaultScale;
  static const CNormColor defaultOffset;
};

// (1, 0, 0), never changed.
extern float LocalLightDirection[3];
