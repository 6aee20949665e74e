// View frustums: built in camera space, moved into the world by the camera's matrix.
#include "display/frustum.h"

#include <cmath>

#include "display/camera.h"
#include "display/screen.h"
#include "display/viewport.h"

namespace {

// Guard band of the rasteriser, in pixels from the screen's centre.
constexpr float kGuardBand = 2047.9375f;

// A plane through the eye with the normal given, made unit unless it has length 0.
CPlane Unit(float x, float y, float z, float distance) {
  CPlane p;
  p.normal = CVector3(x, y, z);
  const float length = p.normal.Length();
  if (length != 0.0f) p.normal.Scale(p.normal, 1.0f / length);
  p.unused = 0.0f;
  p.distance = distance;
  return p;
}

// The four side planes from the horizontal and vertical extents; the viewport's y shear tilts
// the top and bottom planes by s.
void SetSides(CPlane* out, float ex, float ey, float s) {
  out[0] = Unit(-1.0f, -ex, 0.0f, 0.0f);
  out[1] = Unit(1.0f, -ex, 0.0f, 0.0f);
  out[2] = Unit(0.0f, -ey - s, 1.0f, 0.0f);
  out[3] = Unit(0.0f, -ey + s, -1.0f, 0.0f);
}

float ShearOf(const CViewport* viewport, float ey) { return viewport ? ey * viewport->m_shearY : 0.0f; }

}  // namespace

void CFrustum::Set(const CCamera& camera, const CScreen& /*screen*/, const CViewport& viewport) {
  const float ex = camera.m_extentX, ey = camera.m_extentY;
  const float s = ShearOf(&viewport, ey);
  m_planes[PLANE_NEAR] = Unit(0.0f, -1.0f, 0.0f, -camera.m_near);
  m_planes[PLANE_FAR] = Unit(0.0f, 1.0f, 0.0f, camera.m_far);
  SetSides(&m_planes[PLANE_LEFT], ex, ey, s);
  // Without a screen size the guard band is the view itself.
  const float gx = CScreen::m_sWidth > 0 ? 2.0f * ex * kGuardBand / float(CScreen::m_sWidth) : ex;
  const float gy = CScreen::m_sHeight > 0 ? 2.0f * ey * kGuardBand / float(CScreen::m_sHeight) : ey;
  SetSides(&m_planes[6], gx, gy, s);
}

void CFrustum::Set(float ex, float ey, float nearDistance, float farDistance, const CViewport* viewport) {
  m_planes[PLANE_NEAR] = Unit(0.0f, -1.0f, 0.0f, nearDistance);
  m_planes[PLANE_FAR] = Unit(0.0f, 1.0f, 0.0f, farDistance);
  SetSides(&m_planes[PLANE_LEFT], ex, ey, ShearOf(viewport, ey));
  for (int i = 0; i < 4; ++i) m_planes[6 + i] = m_planes[PLANE_LEFT + i];
}

void CFrustum::Transform(const CMatrix& m) {
  for (CPlane& p : m_planes) {
    p.Transform(m);
    const float length = p.normal.Length();
    if (length != 0.0f) p.normal.Scale(p.normal, 1.0f / length);
  }
}
