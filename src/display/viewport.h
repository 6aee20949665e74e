// Holds only what start-up and the level and frame loops call so far.
#pragma once

// A rectangle of the screen in pixels (or, for the end-of-round display, in screen fractions).
class CViewport {
 public:
  CViewport() = default;
  CViewport(float x, float y, float width, float height) : m_x(x), m_y(y), m_width(width), m_height(height) {}
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_width = 0.0f;
  float m_height = 0.0f;
};
