/*
 * Runs the display on the graphics library. SetCurrent fixes the size, starts the device, makes
 * the render contexts and the orthographic draw context, and leaves a frame open. From the first
 * Flip on, each Wait closes the open frame once enough retraces have passed and opens the next.
 * Draw contexts pair a camera and viewport with a library viewport, which has to go back to the
 * render context that made it. Shutdown takes everything down with the device last.
 */
#include "display/screenqelgl.h"

#include <cstdlib>
#include <new>

#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/drawcontextqelgl.h"
#include "gfx/fog.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/profile.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/texturerendercontext.h"
#include "gfxlib/viewport.h"
#include "loader/qrvloader.h"
#include "platform/vi/vi.h"
#include "system/alloc.h"
#include "system/profileoutput.h"

// Construction only stores sizes and formats; the device is not created until SetCurrent.
CScreenQelGL g_screen(SCREEN_WIDTH_640, FRAME_FORMAT_2, DEPTH_FORMAT_24);

namespace {

constexpr uint32_t kAllocFlags = 0x400;
constexpr uint32_t kTvFormatPal = 1;

void* QelGL_new(uint32_t size, const char* label) { return ZNK_alloc(label, size, kAllocFlags); }
void QelGL_delete(void* block, uint32_t /*size*/) { ZNK_free(block); }
int QelGL_abort() { return 0; }

}  // namespace

// The viewport's height of 224 holds only until SetUpOrthographicView replaces the rectangle with
// the render context's size.
CScreenQelGL::CScreenQelGL(EScreenWidth width, EFrameFormat frameFormat, EDepthFormat depthFormat)
    : CScreen(width, 448, frameFormat, depthFormat), m_viewport(0.0f, 0.0f, float(width), 224.0f, 0) {}

// Shutdown is pure in the base, so it has to run here, while this class's members still exist.
CScreenQelGL::~CScreenQelGL() { Shutdown(); }

// The two allocation overrides belong together: a block from ZNK_alloc must go back through
// ZNK_free. They need to be in place before the library makes its first allocation.
void CScreenQelGL::MemInit() {
  QelGL::Device::SetNewOverride(QelGL_new);
  QelGL::Device::SetDeleteOverride(QelGL_delete);
  QelGL::SetAbortHandler(QelGL_abort);
}

CScreen* CScreenQelGL::SetCurrent() {
  // Comes first because it changes the size that the safe area, the render context and the
  // orthographic view are computed from.
  if (QrvLoader::Instance()->m_tvFormat == kTvFormatPal) SetUpFor50Hz();
  SetupSafeArea();
  if (!StartDevice()) {
    SysPrintError("QelGL::Device initialization failed\n");
    std::exit(1);
  }
  m_pTextureRenderContext = m_pDevice->NewTextureRenderContext();
  m_pRenderContext = m_pDevice->NewRenderContext();
  m_pRenderContext->SetSize(float(m_width), float(m_height));
  m_pRenderContext->SetZBufferDepth(32);
  ChooseVideoMode();
  QelGL::RenderContextExtension& extension = m_pRenderContext->GetScreenExtension();
  extension.SetFifoSize(0x70000);
  QelGL::RenderContextExtension::SetVolatileBufferSize(0x50000);
  extension.EnableMotionBlur(0.0f, true);
  m_pRenderContext->SetSyncToVBL(true);
  m_pRenderContext->SetDepthBufferType(1);
  m_pRenderContext->SetupFrameBuffers();
  QelGLInterface::Init();
  SetUpOrthographicView();
  // A screen brought up a second time lets its first orthographic context go.
  DeleteDrawContext(m_pOrthoDrawContext);
  // Needs the camera and viewport that SetUpOrthographicView has just filled, and must exist
  // before ClearFrameBuffers draws through it.
  m_pOrthoDrawContext = NewDrawContext(m_orthoCamera, m_viewport);
  CFog& fog = g_fog[0];
  fog.SetColor(CColor{128, 128, 128, 128});
  fog.SetStart(80.0f);
  fog.SetEnd(100.0f);
  fog.SetMode(1);
  ClearFrameBuffers();
  // Publishing comes last, so the static sizes and scales carry the 50 Hz dimensions when those
  // were chosen.
  return CScreen::SetCurrent();
}

// Each 50 Hz retrace counts as 1.1988 game frames.
void CScreenQelGL::SetUpFor50Hz() {
  m_width = 512;
  m_height = 528;
  m_sTickPerSecond = 50.0f;
  m_sTickPerSecondInv = 0.02f;
  // 59.94 / 50 = 1.1988, which keeps game time at the same speed with fewer retraces per second.
  m_sTickValue = 1.1988f;
  m_sVideoMode = 1;
  // The size has changed, so a matrix cached for the old one must be rebuilt.
  m_tmViewToScreenValid = false;
}

bool CScreenQelGL::StartDevice() {
  m_pDevice = new QelGL::Device();
  return m_pDevice && m_pDevice->Init();
}

void CScreenQelGL::ChooseVideoMode() {
  QelGL::RenderContextExtension& extension = m_pRenderContext->GetScreenExtension();
  // The mode follows the format the video interface reports, while the frame size was settled
  // earlier from the loader's m_tvFormat. Both 50 Hz PAL and EURGB60 take the PAL mode, with a
  // fixed video width of 660 in place of m_width.
  switch (VIGetTvFormat()) {
    case VI_NTSC:
      SysPrintMsg("Setting screen mode: NTSC\n");
      m_pRenderMode = &GXNtsc480IntDf;
      QelGL::RenderContextExtension::SetRenderMode(*m_pRenderMode, 16);
      extension.SetVISize(m_width, m_height);
      extension.SetVideoOrigin(0, 0);
      break;
    case VI_PAL:
    case VI_EURGB60:
      SysPrintMsg("Setting screen mode: PAL\n");
      m_pRenderMode = &GXPal528IntDf;
      QelGL::RenderContextExtension::SetRenderMode(*m_pRenderMode, 0);
      extension.SetVISize(660, m_height);
      extension.SetVideoOrigin(-10, 0);
      break;
    case VI_MPAL:
      SysPrintMsg("Setting screen mode: MPAL\n");
      m_pRenderMode = &GXMpal480IntDf;
      QelGL::RenderContextExtension::SetRenderMode(*m_pRenderMode, 16);
      extension.SetVISize(m_width, m_height);
      extension.SetVideoOrigin(0, 0);
      break;
    default:
      // The console halts here; the host program ends.
      SysPrintError("ERROR! Unsupported video format.\n");
      std::exit(1);
  }
}

void CScreenQelGL::SetUpOrthographicView() {
  float w = 0.0f, h = 0.0f;
  m_pRenderContext->GetSize(w, h);
  m_viewport.SetRect(0.0f, 0.0f, w, h);
  m_orthoCamera.m_near = 0.0001f;
  m_orthoCamera.m_far = 10000.0f;
  // Near and far are written straight into the camera's fields, so the projection has to be marked
  // stale by hand.
  m_orthoCamera.MarkProjectionStale();
  // Takes half extents: a 640 by 448 context gives 320 and 224.
  m_orthoCamera.SetOrthographic(w * 0.5f, h * 0.5f);
}

void CScreenQelGL::BeginFrame() {
  m_pRenderContext->BeginFrame();
  ++g_beginEndNestLevel;
}

void CScreenQelGL::EndFrame() {
  m_pRenderContext->EndFrame();
  --g_beginEndNestLevel;
}

// Three frames cleared through the orthographic view; the fourth is left open for the game.
void CScreenQelGL::ClearFrameBuffers() {
  BeginFrame();
  SetClear(true);
  if (m_pOrthoDrawContext) {
    m_pOrthoDrawContext->BeginDraw(true);
    m_pOrthoDrawContext->EndDraw();
  }
  EndFrame();
  BeginFrame();
  if (m_pOrthoDrawContext) {
    m_pOrthoDrawContext->BeginDraw(true);
    m_pOrthoDrawContext->EndDraw();
  }
  EndFrame();
  BeginFrame();
  EndFrame();
  // Four begins against three ends leave the nesting level one higher. The first Wait after a Flip
  // ends this frame.
  BeginFrame();
}

void CScreenQelGL::SetClear(bool clear) {
  // The base keeps the flag that GetClear returns; the library's clear optimisation is switched
  // with it so the two agree.
  CScreen::SetClear(clear);
  QelGL::RenderContextExtension::SetScreenClearOptimization(clear);
}

// With a previous count of 100 and a minimum of 3, the loop runs until the count reaches 103 and
// the result is 3. If the work already took until 105, nothing is waited for and the result is 5.
// Before the first Flip no retrace is sampled here; the result comes from whatever m_sFrameNum
// last held.
int CScreenQelGL::Wait() {
  if (g_bSwap) {
    {
      QPROFILE("End Frame Wait");
      // A negative minimum waits for nothing.
      const uint32_t wanted = m_VblanksToWait > 0 ? uint32_t(m_VblanksToWait) : 0u;
      for (;;) {
        m_sFrameNum = VIGetRetraceCount();
        // The unsigned difference stays right when the retrace counter wraps: from 0xFFFFFFFF to 2
        // is 3.
        if (m_sFrameNum - g_WaitFrameNum >= wanted) break;
        VIWaitForRetrace();
      }
      // Before SetCurrent there is no graphics frame to end.
      if (m_pRenderContext) EndFrame();
    }
    if (m_pRenderContext) BeginFrame();
    should_write();
  }
  const int frames = int(m_sFrameNum - g_WaitFrameNum);
  g_WaitFrameNum = m_sFrameNum;
  // Callers get at least 1 even when no retrace has passed since the last call.
  return frames > 0 ? frames : 1;
}

CDrawContext* CScreenQelGL::NewContextOn(QelGL::RenderContextBase* target, const CCamera& camera,
                                         const CViewport& viewport) {
  // The render contexts are null until SetCurrent has made them, so an earlier request returns
  // null.
  if (!target) return nullptr;
  QelGL::ViewPort* libraryViewport = target->NewViewPort();
  if (!libraryViewport) return nullptr;
  libraryViewport->SetBackgroundColour(QelGL::Colour{0x00, 0x00, 0x00, 0xFF});
  libraryViewport->SetGuardBandScale(2.0f);
  libraryViewport->SetEnableModelSphereCull(0);
  libraryViewport->SetShape(viewport.m_left, viewport.m_top, viewport.m_width, viewport.m_height, 0.0f, 1.0f);
  const display::ScopedAllocLabel label(DISPLAY_ALLOC_LABEL("Screen"));
  CDrawContext* context =
      new (std::nothrow) CDrawContextQelGL(camera, viewport, *this, libraryViewport, float(GetDepthBufferMax()));
  // With no draw context to own it, the library viewport would be left behind in the target.
  if (!context) target->DeleteViewPort(libraryViewport);
  return context;
}

CDrawContext* CScreenQelGL::NewDrawContext(const CCamera& camera, const CViewport& viewport) {
  return NewContextOn(m_pRenderContext, camera, viewport);
}

CDrawContext* CScreenQelGL::NewTextureContext(const CCamera& camera, const CViewport& viewport) {
  return NewContextOn(m_pTextureRenderContext, camera, viewport);
}

void CScreenQelGL::DeleteDrawContext(CDrawContext* context) {
  if (!context) return;
  // The cast relies on the context having come from NewDrawContext or NewTextureContext, which
  // both make this type.
  auto* qelgl = static_cast<CDrawContextQelGL*>(context);
  if (QelGL::ViewPort* libraryViewport = qelgl->GetViewPort()) {
    // Asking the viewport for its own context lets one path serve both screen and texture
    // contexts.
    libraryViewport->GetContext()->DeleteViewPort(libraryViewport);
    qelgl->ReleaseViewPort();
  }
  delete context;
}

// Goes from dependent to owner: the orthographic context's viewport is returned while its render
// context lives, and the render context while the device does. Each pointer is cleared, so the
// destructor's call after an explicit Shutdown does nothing.
void CScreenQelGL::Shutdown() {
  if (m_pOrthoDrawContext) {
    DeleteDrawContext(m_pOrthoDrawContext);
    m_pOrthoDrawContext = nullptr;
  }
  if (m_pRenderContext) {
    m_pDevice->DeleteRenderContext(m_pRenderContext);
    m_pRenderContext = nullptr;
  }
  if (m_pDynamicLoader) {
    delete m_pDynamicLoader;
    m_pDynamicLoader = nullptr;
  }
  if (m_pDevice) {
    delete m_pDevice;
    m_pDevice = nullptr;
    m_pTextureRenderContext = nullptr;  // the device destroyed it with its other contexts
  }
}
