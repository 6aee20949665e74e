// Holds only what start-up, the level and frame loops and the mesh materials need so far.
#pragma once

// A colour of four floats, 1.0 full.
struct CNormColor {
  float r, g, b, a;
};

class GlobalColorModifier {
 public:
  static void InitClass();
  // The scale the mesh materials multiply their colours by.
  static void SetScale(const CNormColor& scale) { s_Scale = scale; }
  static const CNormColor& GetScale() { return s_Scale; }

 private:
  static CNormColor s_Scale;
};
