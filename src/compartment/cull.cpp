// Box tests of the compartments' culling.
#include "compartment/cull_local.h"

#include <cmath>

namespace {

// Both box forms are brought to centre, half-extents and axes and go through one classification
// against the planes picked by the mask. The result keeps three cases apart: -1 is outside, 0 is
// wholly inside, and a non-zero mask names the planes that cut the box. Anything contained in the
// box needs testing only against those planes.
constexpr int kMaxPlanes = 10;

// -1 when outside one tested plane, else the straddling mask; the box is given by its centre,
// half-extents and axes.
int Classify(const float c[3], const float e[3], const float axes[3][3], const CPlane* planes, uint32_t mask) {
  int straddling = 0;
  for (int i = 0; i < kMaxPlanes; ++i) {
    if (!(mask & (1u << i))) continue;
    const CPlane& p = planes[i];
    const float n[3] = {p.normal.x, p.normal.y, p.normal.z};
    float r = 0.0f;
    // With half-extents 1, 2, 3 on the world axes and normal (0, 1, 0), r is 2: s = 2.5 is
    // outside, s = -2 still straddles, s = -2.5 is inside.
    for (int a = 0; a < 3; ++a) r += std::fabs(n[0] * axes[a][0] + n[1] * axes[a][1] + n[2] * axes[a][2]) * e[a];
    const float s = n[0] * c[0] + n[1] * c[1] + n[2] * c[2] - p.distance;
    if (s > r) return -1;
    if (s >= -r) straddling |= 1 << i;
  }
  return straddling;
}

}  // namespace

int CullMinMaxBox(const float min[3], const float max[3], const CPlane* planes, uint32_t mask) {
  static const float kAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float c[3] = {(min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.5f};
  const float e[3] = {(max[0] - min[0]) * 0.5f, (max[1] - min[1]) * 0.5f, (max[2] - min[2]) * 0.5f};
  return Classify(c, e, kAxes, planes, mask);
}

int CullBox(const CptBox& box, const CPlane* planes, uint32_t mask) {
  float c[3], e[3], axes[3][3];
  for (int i = 0; i < 3; ++i) {
    c[i] = box.m_centre[i];
    e[i] = box.m_halfExtents[i];
    for (int j = 0; j < 3; ++j) axes[i][j] = box.m_axes[i][j];
  }
  return Classify(c, e, axes, planes, mask);
}

bool HiddenByAntiFrustum(const float min[3], const float max[3], const CPlane* planes, uint32_t mask) {
  return CullMinMaxBox(min, max, planes, mask) == 0;
}
