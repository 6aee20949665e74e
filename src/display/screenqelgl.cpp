// Holds only what start-up and the level and frame loops call so far.
#include "display/screenqelgl.h"

#include "platform/vi/vi.h"

CScreenQelGL g_screen(640, 2, 1);
CScreen* g_pScreen = &g_screen;

CScreenQelGL::CScreenQelGL(int widthMode, int frameFormat, int depthFormat)
    : m_widthMode(widthMode), m_frameFormat(frameFormat), m_depthFormat(depthFormat) {}

void CScreenQelGL::SetCurrent() { g_pScreen = this; }

int CScreenQelGL::Wait() {
  const int wanted = m_VblanksToWait < 1 ? 1 : m_VblanksToWait;
  while (static_cast<int>(VIGetRetraceCount() - s_frameStartRetrace) < wanted) VIWaitForRetrace();
  const uint32_t now = VIGetRetraceCount();
  const int passed = static_cast<int>(now - s_frameStartRetrace);
  s_frameStartRetrace = now;
  return passed;
}

CDrawContext* CScreenQelGL::GetOrthographicDrawContext() {
  static CDrawContext s_ortho;
  return &s_ortho;
}

CDrawContext* CScreenQelGL::NewDrawContext(CCamera* camera, const CViewport& viewport) {
  CDrawContext* context = new CDrawContext;
  context->SetCamera(camera);
  context->SetViewport(viewport);
  return context;
}

void CScreenQelGL::DeleteDrawContext(CDrawContext* context) { delete context; }
