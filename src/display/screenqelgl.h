#pragma once
// The screen over the graphics library: brings the library up for the console's TV mode, ends and
// begins the graphics frame at the right vertical retrace, and makes draw contexts over library
// viewports.

#include "display/camera.h"
#include "display/screen.h"
#include "display/viewport.h"
#include "platform/gx/gx.h"

namespace QelGL {
class Device;
class DynamicLoader;
class RenderContext;
class RenderContextBase;
class TextureRenderContext;
}  // namespace QelGL

class CScreenQelGL : public CScreen {
 public:
  // The base is always given height 448.
  CScreenQelGL(EScreenWidth width, EFrameFormat frameFormat, EDepthFormat depthFormat);
  // Shuts down first.
  ~CScreenQelGL() override;

  // Brings the display up: TV mode, device, render contexts, the orthographic draw context, the
  // first fog's defaults and three cleared frames, leaving one frame open. A device that cannot
  // start or a TV format without a mode ends the program.
  CScreen* SetCurrent() override;
  void Shutdown() override;
  // Waits until at least m_VblanksToWait retraces have passed since the previous Wait, ends the
  // open frame and begins the next (only once a frame has been flipped); returns the retraces.
  int Wait() override;
  void SetClear(bool clear) override;
  CDrawContext* GetOrthographicDrawContext() override { return m_pOrthoDrawContext; }
  // Puts another context in the orthographic one's place (tests record the 2D pass through it);
  // returns the one it replaces, which the caller puts back.
  CDrawContext* ExchangeOrthographicDrawContext(CDrawContext* context) {
    CDrawContext* previous = m_pOrthoDrawContext;
    m_pOrthoDrawContext = context;
    return previous;
  }
  // Null when the library has no viewport to give or the allocation fails.
  CDrawContext* NewDrawContext(const CCamera& camera, const CViewport& viewport) override;
  CDrawContext* NewTextureContext(const CCamera& camera, const CViewport& viewport) override;
  void DeleteDrawContext(CDrawContext* context) override;

  // Routes the graphics library's allocations to the labelled allocator.
  static void MemInit();

  GXRenderModeObj* GetGXRenderModeObj() const { return m_pRenderMode; }
  QelGL::RenderContext* GetRenderContext() const { return m_pRenderContext; }
  QelGL::Device* GetDevice() const { return m_pDevice; }
  const CViewport& GetViewport() const { return m_viewport; }
  const CCamera& GetOrthographicCamera() const { return m_orthoCamera; }

 private:
  void SetUpFor50Hz();
  bool StartDevice();
  void ChooseVideoMode();
  void SetUpOrthographicView();
  void ClearFrameBuffers();
  void BeginFrame();
  void EndFrame();
  CDrawContext* NewContextOn(QelGL::RenderContextBase* target, const CCamera& camera, const CViewport& viewport);

  QelGL::Device* m_pDevice = nullptr;
  QelGL::RenderContext* m_pRenderContext = nullptr;
  QelGL::TextureRenderContext* m_pTextureRenderContext = nullptr;
  QelGL::DynamicLoader* m_pDynamicLoader = nullptr;
  CCamera m_orthoCamera;
  CViewport m_viewport;
  CDrawContext* m_pOrthoDrawContext = nullptr;
  GXRenderModeObj* m_pRenderMode = nullptr;
};

extern CScreenQelGL g_screen;
