#pragma once
// A draw context for tests that need none of the graphics library: it binds a camera, a viewport
// and the game's screen like any context, files and runs render bins, takes its visibility
// planes from the bound camera or from the test, and logs its depth clears instead of clearing.
// Header only: the suites that use it link the display module already.

#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/screenqelgl.h"
#include "display/viewport.h"

namespace tools {

class TestDrawContext : public CDrawContext {
 public:
  explicit TestDrawContext(CCamera& camera = DefaultCamera(), CViewport& viewport = DefaultViewport())
      : CDrawContext(camera, viewport, g_screen) {
    // Until a camera is bound the visibility tests see identity matrices.
    CMatrix identity;
    identity.GetSlot(0);
    SetViewMatrix(identity);
    SetProjectionMatrix(identity);
  }

  void BeginDraw(bool /*clear*/) override { ++m_begins; }
  void EndDraw() override { ++m_ends; }
  void ClearZBuffer() override { ++m_zBufferClears; }
  void ClearAlphaBuffer(int /*alpha*/) override {}
  // Against the first six planes the visibility tests use.
  bool IsSphereInView(const CVector3& centre, float radius) override {
    for (int i = 0; i < kNumFrustumPlanes; ++i) {
      const CPlane& plane = GetFrustumPlane(i);
      if (plane.normal.Dot(centre) - plane.distance - radius > 0.0f) return false;
    }
    return true;
  }

  int GetNumZBufferClears() const { return m_zBufferClears; }
  int m_begins = 0;
  int m_ends = 0;

  static CCamera& DefaultCamera() {
    static CCamera s_camera;
    return s_camera;
  }
  static CViewport& DefaultViewport() {
    static CViewport s_viewport(0.0f, 0.0f, 640.0f, 448.0f, 0);
    return s_viewport;
  }

 private:
  int m_zBufferClears = 0;
};

}  // namespace tools
