/*
 * Turns the shown fill of a meter into a list of triangles and draws it with the element's sprite.
 * DrawSprite calls Build when the fill differs from that of the last build, and otherwise reuses
 * the cached vertices, which are already in screen coordinates.
 */
#include "userinterface/arcmeter_local.h"

#include <algorithm>
#include <cmath>

#include "display/screen.h"
#include "userinterface/hudunits_local.h"

namespace hud {

namespace {

// What is left of a sweep after its last segment may be rounding only.
constexpr float kSweepEpsilon = 1e-5f;

}  // namespace

void ArcMeter::SetThetaRange(float startDegrees, float endDegrees) {
  m_thetaStart = startDegrees * kRadiansPerDegree;
  m_thetaEnd = endDegrees * kRadiansPerDegree;
}

void ArcMeter::DrawSprite(SpriteElement element) {
  const float progress = GetShown();
  if (!element.sprite || progress <= 0.0f) return;
  // The remembered fill starts at -1 and the fill is above 0 here, so the first draw builds.
  if (progress != m_lastProgress) Build(element, progress);
  if (m_vertices.empty()) return;
  const QelGL::Colour colour{m_colour.r, m_colour.g, m_colour.b, m_colour.a};
  // Build leaves the colour empty; setting it on each draw lets it change without a rebuild.
  for (_spritepolyvert& v : m_vertices) v.colour = colour;
  element.sprite->DrawPoly(m_vertices.data(), int(m_vertices.size()), CSprite::POLY_TRIANGLES);
}

void ArcMeter::Build(const SpriteElement& e, float progress) {
  m_lastProgress = progress;
  m_vertices.clear();
  const float sweep = progress * (m_thetaEnd - m_thetaStart);
  m_innerRadius = GetRadius();
  m_outerRadius = GetRadius() + m_thickness;
  // A range of 90 degrees at a fill of 0.1 sweeps 9 degrees and stays empty; at 0.25 it sweeps
  // 22.5, giving segments of 16 and 6.5.
  if (std::floor(std::fabs(sweep) / kSegmentRadians) == 0.0f) return;

  const float ws = CScreen::m_sWidthScale, hs = CScreen::m_sHeightScale;
  // An aligned meter has its offset in its position already.
  const CVector3 offset = IsPlacedByAlignment() ? CVector3(0.0f, 0.0f, 0.0f) : m_offset;
  const float cx = m_viewX + m_position.x + offset.x * ws + m_width * ws * 0.5f + m_pivot.x;
  const float cy = m_viewY + m_position.y + offset.y * hs + m_height * hs * 0.5f + m_pivot.y;
  const auto at = [&](float r, float a, float u, float v) {
    return _spritepolyvert{u, v, cx + r * std::cos(a) * ws, cy - r * std::sin(a) * hs, 1.0f, {}};
  };
  const float direction = sweep < 0.0f ? -1.0f : 1.0f;
  float left = std::fabs(sweep);
  float a0 = m_thetaStart;
  // A full circle needs 22.5 segments, so the limit of 23 covers it.
  for (int n = 0; n < kMaxSegments && left > kSweepEpsilon; ++n) {
    const float step = std::min(kSegmentRadians, left);
    const float a1 = a0 + direction * step;
    const _spritepolyvert outer0 = at(m_outerRadius, a0, e.u0, e.v0);
    const _spritepolyvert outer1 = at(m_outerRadius, a1, e.u1, e.v0);
    const _spritepolyvert inner1 = at(m_innerRadius, a1, e.u1, e.v1);
    const _spritepolyvert inner0 = at(m_innerRadius, a0, e.u0, e.v1);
    // Two triangles share the diagonal from outer0 to inner1, and each segment spans the sprite's
    // whole texture rectangle.
    m_vertices.insert(m_vertices.end(), {outer0, outer1, inner1, outer0, inner1, inner0});
    left -= step;
    a0 = a1;
  }
}

}  // namespace hud
