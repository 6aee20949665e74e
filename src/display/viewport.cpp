/*
 * Keeps a rectangle with its derived width and height, and builds the clip matrix from it on
 * demand. SetRect clears m_clipToViewValid, so the next GetTMClipToView rebuilds the matrix;
 * change the rectangle through SetRect, not through the fields.
 */
#include "display/viewport.h"

const int CViewport::s_viewportToPlayerIndex[kNumSlots] = {0, 0, 1, 0, 1, 0, 1, 2, 0, 1, 2, 3};

CViewport::CViewport() { m_tmClipToView.GetSlot(0); }

CViewport::CViewport(float left, float top, float right, float bottom, int index)
    : m_left(left),
      m_top(top),
      m_right(right),
      m_bottom(bottom),
      m_width(right - left),
      m_height(bottom - top),
      m_index(index) {
  m_tmClipToView.GetSlot(0);
}

void CViewport::SetRect(float left, float top, float right, float bottom) {
  m_left = left;
  m_top = top;
  m_right = right;
  m_bottom = bottom;
  m_width = right - left;
  m_height = bottom - top;
  m_clipToViewValid = false;
  m_shapeChanged = true;
}

int CViewport::GetPlayerIndex() const {
  return m_index >= 0 && m_index < kNumSlots ? s_viewportToPlayerIndex[m_index] : 0;
}

const CMatrix& CViewport::GetTMClipToView() {
  if (m_clipToViewValid) return m_tmClipToView;
  CMatrix& m = m_tmClipToView;
  m.GetSlot(0);
  m.m[0][0] = m_width;
  m.m[1][1] = m_height;
  // With left 0.5 and right 1, x is scaled by 0.5 and shifted by 0.5, so -1..1 lands on 0..1.
  m.m[3][0] = m_left + m_right - 1.0f;
  m.m[3][1] = 1.0f - (m_top + m_bottom);
  m_clipToViewValid = true;
  return m;
}
