// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include "display/drawcontext.h"
#include "display/screen.h"

class CScreenQelGL : public CScreen {
 public:
  CScreenQelGL(int widthMode, int frameFormat, int depthFormat);
  void SetCurrent();
  // Waits until at least m_VblanksToWait retraces have passed since the frame began, ends the
  // frame and returns the number that passed.
  static int Wait();
  static CDrawContext* GetOrthographicDrawContext();
  // The 3D draw context (caller deletes it through DeleteDrawContext).
  static CDrawContext* NewDrawContext(CCamera* camera, const CViewport& viewport);
  static void DeleteDrawContext(CDrawContext* context);

 private:
  int m_widthMode;
  int m_frameFormat;
  int m_depthFormat;
};

extern CScreenQelGL g_screen;
extern CScreen* g_pScreen;
