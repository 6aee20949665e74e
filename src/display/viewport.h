#pragma once
// A view's rectangle of the frame buffer, in pixels, with its split-screen slot. Slots 0 full
// screen, 1 and 2 upper and lower halves, 3 and 4 left and right halves, 5 to 7 three quarters
// for three players, 8 to 11 the four quarters.

#include "corelib/math_matrix.h"

class CViewport {
 public:
  static constexpr int kNumSlots = 12;

  // An empty rectangle whose shape is still to be applied.
  CViewport();
  CViewport(float left, float top, float right, float bottom, int index);

  void SetRect(float left, float top, float right, float bottom);
  // The player drawn in this viewport's slot; 0 for a slot outside 0..11.
  int GetPlayerIndex() const;
  // Clip space (x, y in -1..1) to view pixels, cached until the rectangle changes.
  const CMatrix& GetTMClipToView();

  CMatrix m_tmClipToView;
  float m_left = 0.0f;
  float m_top = 0.0f;
  float m_right = 0.0f;
  float m_bottom = 0.0f;
  float m_shearX = 0.0f;
  float m_shearY = 0.0f;
  float m_width = 0.0f;
  float m_height = 0.0f;
  int m_index = 0;
  bool m_clipToViewValid = false;
  // The library viewport must be reshaped before the next view.
  bool m_shapeChanged = true;

  // The player drawn in each slot.
  static const int s_viewportToPlayerIndex[kNumSlots];
};
