#pragma once
// The clipping planes of a view: planes 0 near, 1 far, 2 left, 3 right, 4 top, 5 bottom, 6 to 9
// the four side planes widened to the guard band. Normals point out of the frustum: a point p
// is inside a plane when normal . p <= distance.

#include "corelib/math_matrix.h"
#include "corelib/math_plane.h"

class CCamera;
class CScreen;
class CViewport;

class CFrustum {
 public:
  static constexpr int kNumPlanes = 10;
  enum EPlane { PLANE_NEAR = 0, PLANE_FAR = 1, PLANE_LEFT = 2, PLANE_RIGHT = 3, PLANE_TOP = 4, PLANE_BOTTOM = 5 };

  // The camera's view frustum in camera space (Y forward), from its extents and near and far
  // distances; the guard-band planes follow the screen's size.
  void Set(const CCamera& camera, const CScreen& screen, const CViewport& viewport);
  // A frustum in camera space whose sides open at the tangents ex and ey; plane 0's distance
  // is nearDistance as given (the near plane lies at depth -nearDistance), plane 1's is
  // farDistance. Planes 6 to 9 copy planes 2 to 5. A null viewport counts as one without shear.
  void Set(float ex, float ey, float nearDistance, float farDistance, const CViewport* viewport);
  // Moves every plane by the matrix and renormalises its normal (the distance is kept).
  void Transform(const CMatrix& m);

  CPlane m_planes[kNumPlanes] = {};
};
