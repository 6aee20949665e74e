#pragma once
// A segment with start, end, direction (end - start) and a cached length.

#include "corelib/math_vector.h"

class CLine3 {
 public:
  CLine3() = default;
  CLine3(const CVector3& start, const CVector3& end) { Set(start, end); }
  void Set(const CVector3& start, const CVector3& end) {
    m_vStart = start;
    m_vEnd = end;
    m_vDir.Sub(end, start);
    m_bLengthValid = false;
  }
  float GetLengthSquared() const { return m_vDir.Dot(m_vDir); }
  // Computed once, then cached.
  float GetLength() const {
    if (!m_bLengthValid) {
      m_fLength = m_vDir.Length();
      m_bLengthValid = true;
    }
    return m_fLength;
  }

  CVector3 m_vStart{0.0f, 0.0f, 0.0f};
  CVector3 m_vEnd{0.0f, 0.0f, 0.0f};
  CVector3 m_vDir{0.0f, 0.0f, 0.0f};
  mutable float m_fLength = 0.0f;
  mutable bool m_bLengthValid = false;
};
