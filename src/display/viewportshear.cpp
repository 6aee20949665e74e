// Holds only what the renderer's views need so far.
#include "display/viewportshear_local.h"

#include "gfxlib/viewport.h"

void SetViewPortShearProjection(QelGL::ViewPort& viewPort, float a, float b) {
  QelGLInternal::ViewPortPrivate& p = viewPort.GetPrivate();
  // The two copies are laid out as transposes: row 0, column 2 of the GX matrix is m[2][0] in the
  // other, so each value is written twice.
  p.gxProjection[0][2] = -a;
  p.gxProjection[1][2] = b;
  p.projection.m[2][0] = -a;
  p.projection.m[2][1] = b;
  GXSetProjection(p.gxProjection, GX_PERSPECTIVE);
}

void SetViewPortShear(QelGL::ViewPort& viewPort, float a, float b) {
  QelGLInternal::ViewPortPrivate& p = viewPort.GetPrivate();
  p.shear[0] = a;
  p.shear[1] = b;
}
