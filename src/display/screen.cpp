// Holds only what start-up and the level and frame loops call so far.
#include "display/screen.h"

#include "platform/vi/vi.h"

int CScreen::m_sWidth = 640;
int CScreen::m_sHeight = 480;
int CScreen::m_VblanksToWait = 1;
float CScreen::m_sTickValue = 1.0f;
float CScreen::m_sTickPerSecondInv = 1.0f / 59.94f;
uint32_t CScreen::s_frameStartRetrace = 0;

void CScreen::Init() {
  VIInit();
  ResetTimer();
}

void CScreen::ResetTimer() { s_frameStartRetrace = VIGetRetraceCount(); }

// The swap happens at the next retrace.
void CScreen::Flip() { VIFlush(); }

void CScreen::SetClearColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  m_clearColor[0] = r;
  m_clearColor[1] = g;
  m_clearColor[2] = b;
  m_clearColor[3] = a;
}
