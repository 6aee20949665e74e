#pragma once
// A meter drawn as a ring sector: the fill sweeps from the start angle towards the end angle in
// segments of 16 degrees, between the meter's radius and its radius plus the thickness.

#include <vector>

#include "gfx/sprite.h"
#include "userinterface/hudelements.h"

namespace hud {

class ArcMeter : public Meter {
 public:
  static constexpr float kSegmentRadians = 0.27925271f;
  static constexpr int kMaxSegments = 23;
  static constexpr int kVerticesPerSegment = 6;

  ArcMeter(int id, float progress) : Meter(id, progress) {}

  // Degrees, kept as radians.
  void SetThetaRange(float startDegrees, float endDegrees);
  void SetThickness(float thickness) { m_thickness = thickness; }
  // Nothing without a sprite, at no fill, or for a sweep under one segment.
  void DrawSprite(SpriteElement element) override;

  // The triangles of the last build.
  const std::vector<_spritepolyvert>& GetVertices() const { return m_vertices; }

 private:
  void Build(const SpriteElement& element, float progress);

  float m_lastProgress = -1.0f;
  float m_thetaStart = 0.0f;
  float m_thetaEnd = 0.0f;
  float m_thickness = 0.0f;
  float m_innerRadius = 0.0f;
  float m_outerRadius = 0.0f;
  std::vector<_spritepolyvert> m_vertices;
};

}  // namespace hud
