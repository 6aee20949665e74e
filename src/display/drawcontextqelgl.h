#pragma once
// The draw context over a graphics-library viewport. Only the screen makes and deletes them: it
// creates the library viewport for the context and gives it back before the context goes.

#include "display/drawcontext.h"

namespace QelGL {
class DrawArray;
class GeoPrimState;
class ViewPort;
}  // namespace QelGL

class CDrawContextQelGL : public CDrawContext {
 public:
  CDrawContextQelGL(const CCamera& camera, const CViewport& viewport, const CScreen& screen,
                    QelGL::ViewPort* libraryViewport, float depthMax);
  ~CDrawContextQelGL() override;

  // Vertices the immediate draw array's buffers hold.
  static constexpr int kImmediateVertices = 200;

  // The shared primitive state of the renderer's immediate drawing and the draw array over it
  // ("Coordinates", "Colours", "Parameters" and the model-view-projection "MVMatrix"); a second
  // call does nothing.
  static void InitClass();
  static bool IsClassInitialised() { return s_bInitialised; }
  static QelGL::GeoPrimState* GetSharedState() { return s_pSharedState; }
  // Null before InitClass.
  static QelGL::DrawArray* GetDrawArray() { return s_pDrawArray; }
  // The context of the main view.
  static CDrawContext* GetCurrentDrawContext();

  // Camera space (x right, y front, z up) to the library's eye space (looking down -z, y up).
  static CMatrix CameraToEye();
  // For an orthographic camera: screen space with depth turned round (a scale by (1, 1, -1)).
  static CMatrix ScreenToEye();

  // View matrix = world-to-camera times camera-to-eye (screen-to-eye for an orthographic camera); the library viewport
  // is reshaped only when the viewport changed and its projection rebuilt only when the camera's changed.
  void BeginDraw(bool clear) override;
  void EndDraw() override;
  void ClearZBuffer() override;
  void ClearAlphaBuffer(int alpha) override;
  bool IsSphereInView(const CVector3& centre, float radius) override;

  QelGL::ViewPort* GetViewPort() const { return m_pViewPort; }
  // The screen has given the library viewport back.
  void ReleaseViewPort() { m_pViewPort = nullptr; }

 private:
  void ApplyShape();
  void ApplyProjection();

  QelGL::ViewPort* m_pViewPort;
  float m_depthMax;

  static bool s_bInitialised;
  static QelGL::GeoPrimState* s_pSharedState;
  static QelGL::DrawArray* s_pDrawArray;
};

// The 3D context of the main view, made per level by the main loop.
extern CDrawContext* g_pDrawContext;
