/*
 * Holds the state every screen shares: the current screen, its published size and scales, the
 * retrace counters and the 2D safe-area mapping. SetCurrent publishes a screen's size and
 * remembers the one it replaced, which the destructor can bring back. Flip only raises a flag, and
 * the base Wait neither waits nor touches the counters, so real pacing is left to a derived class.
 */
#include "display/screen.h"

#include <cstdio>

#include "platform/vi/vi.h"

CScreen* CScreen::m_spScreen = nullptr;
int CScreen::m_sWidth = 0;
int CScreen::m_sHeight = 0;
float CScreen::m_sWidthScale = 0.0f;
float CScreen::m_sHeightScale = 0.0f;
int CScreen::m_sVideoMode = 0;
uint32_t CScreen::m_sFrameNum = 0;
float CScreen::m_sTickValue = 1.0f;
float CScreen::m_sTickPerSecond = 59.94f;
float CScreen::m_sTickPerSecondInv = 0.016683351f;
float CScreen::m_2dXScale = 1.0f;
float CScreen::m_2dYScale = 1.0f;
float CScreen::m_2dXDisp = 0.0f;
float CScreen::m_2dYDisp = 0.0f;
int CScreen::m_VblanksToWait = 3;

uint32_t g_WaitFrameNum = 0;
int g_bSwap = 0;
int g_beginEndNestLevel = 0;

namespace {
CScreen* g_prevScreen = nullptr;
}

CScreen::CScreen(EScreenWidth width, int height, EFrameFormat frameFormat, EDepthFormat depthFormat)
    : m_width(width), m_height(height), m_frameFormat(frameFormat), m_depthFormat(depthFormat) {}

// Only one earlier screen is remembered. The second branch drops that pointer when the remembered
// screen dies first, so it cannot be restored later.
CScreen::~CScreen() {
  if (m_spScreen == this) {
    m_spScreen = g_prevScreen;
    g_prevScreen = nullptr;
  } else if (g_prevScreen == this) {
    g_prevScreen = nullptr;
  }
}

CScreen* CScreen::SetCurrent() {
  m_sWidth = m_width;
  m_sHeight = m_height;
  // The factors are 1/640 and 1/448: a 640 by 448 screen gives 1 and 1, a 512 by 528 one 0.8 and
  // about 1.18.
  m_sWidthScale = float(m_width) * 0.0015625f;
  m_sHeightScale = float(m_height) * 0.002232143f;
  CScreen* const previous = m_spScreen;
  // Without this test, a repeated call would record the screen as its own predecessor.
  if (m_spScreen != this) {
    g_prevScreen = m_spScreen;
    m_spScreen = this;
  }
  return previous;
}

void CScreen::Init() {}

// Once the first frame has been flipped, every later Wait ends a frame.
void CScreen::Flip() { g_bSwap = 1; }

int CScreen::Wait() { return 1; }

void CScreen::SetClear(bool clear) { m_clear = clear; }
void CScreen::SetClearColor(const CColor& colour) { m_clearColor = colour; }
bool CScreen::GetClear() const { return m_clear; }
const CColor& CScreen::GetClearColor() const { return m_clearColor; }
void CScreen::Clear() {}

int CScreen::CaptureCB() {
  std::printf("CScreen::CaptureCB() does nothing...\n");
  return 0;
}

void CScreen::ResetTimer() {
  g_WaitFrameNum = VIGetRetraceCount();
  // One ahead of the wait count, so a difference taken before the next sample is one frame, not
  // zero.
  m_sFrameNum = g_WaitFrameNum + 1;
}

uint32_t CScreen::GetVSyncs() {
  m_sFrameNum = VIGetRetraceCount();
  return m_sFrameNum;
}

uint32_t CScreen::GetDepthBufferMax() const {
  switch (m_depthFormat) {
    case DEPTH_FORMAT_16:
      return 0x7FFF;
    case DEPTH_FORMAT_24:
      return 0x7FFFFF;
    case DEPTH_FORMAT_32:
      return 0x7FFFFFFF;
  }
  return 0;
}

// For 640 by 448 the margins are 22.5 and about 33.6, giving edges 22, 617, 33 and 414. The x
// scale is 595/640 and the shift 22, so x = 0 lands on 22 and x = 640 on 617.
void CScreen::SetupSafeArea() {
  const float w = float(m_width);
  const float h = float(m_height);
  const float mx = w * 0.03515625f;
  const float my = h * 0.07499999f;
  const int left = int(mx);
  const int top = int(my);
  const int right = int(w - mx);
  const int bottom = int(h - my);
  m_2dXScale = float(right - left) / w;
  m_2dYScale = float(bottom - top) / h;
  m_2dXDisp = float(right) - w * m_2dXScale;
  m_2dYDisp = float(bottom) - h * m_2dYScale;
}

const CMatrix& CScreen::GetTMViewToScreen() const {
  // The cached matrix depends on the size, so code that changes m_width or m_height must clear the
  // flag.
  if (m_tmViewToScreenValid) return m_tmViewToScreen;
  // Both halvings in integers, as the frame-buffer size is.
  const float sx = float(m_width / 2);
  const float sy = float(-m_height / 2);
  const float sz = float(GetDepthBufferMax()) * -0.03125f;
  CMatrix& m = m_tmViewToScreen;
  m.BuildTrans(CVector3(0.0f, 0.0f, -1.0f));
  // Scales whole columns, so the centre has to be written afterwards or it would be scaled too.
  // The negative sy flips the y axis.
  for (int row = 0; row < 4; ++row) {
    m.m[row][0] *= sx;
    m.m[row][1] *= sy;
    m.m[row][2] *= sz;
  }
  // The rasteriser's coordinates are centred on 2048.
  m.m[3][0] = 2048.0f;
  m.m[3][1] = 2048.0f;
  m_tmViewToScreenValid = true;
  return m;
}
