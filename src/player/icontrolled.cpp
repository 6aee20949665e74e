/*
 * Works out a point on the five-point response curve by repeated interpolation on a copy, so the
 * stored control points stay as set.
 */
#include "player/icontrolled.h"

#include <iterator>

void IControlContext::CBezierCurve::Initialize(const CVector2& p0, const CVector2& p1, const CVector2& p2,
                                               const CVector2& p3, const CVector2& p4) {
  m_points[0] = p0;
  m_points[1] = p1;
  m_points[2] = p2;
  m_points[3] = p3;
  m_points[4] = p4;
}

CVector2 IControlContext::CBezierCurve::StepCurve(float t) const {
  CVector2 p[5];
  std::copy(std::begin(m_points), std::end(m_points), p);
  // Four levels of interpolation between neighbours leave the curve's point in p[0].
  for (int level = 4; level > 0; --level) {
    // Going upwards reads p[i + 1] before this level overwrites it, so one array serves all
    // levels.
    for (int i = 0; i < level; ++i) {
      p[i] = CVector2(p[i].x + (p[i + 1].x - p[i].x) * t, p[i].y + (p[i + 1].y - p[i].y) * t);
    }
  }
  if (p[0].y < 0.0f) p[0].y = 0.0f;
  return p[0];
}
