#pragma once
// The screen: the renderer's owner of the display. It keeps the frame-buffer size and the
// title-safe mapping of 2D coordinates, paces the frames against the vertical retrace and hands
// out draw contexts for cameras and viewports. One screen is current at a time.

#include <cstdint>

#include "corelib/color.h"
#include "corelib/math_matrix.h"

class CCamera;
class CDrawContext;
class CViewport;

// The width in pixels.
enum EScreenWidth : int32_t { SCREEN_WIDTH_640 = 640 };
enum EFrameFormat : int32_t { FRAME_FORMAT_0 = 0, FRAME_FORMAT_1 = 1, FRAME_FORMAT_2 = 2 };
// 0: 16-bit, 1: 24-bit, 2: 32-bit depth values.
enum EDepthFormat : int32_t { DEPTH_FORMAT_16 = 0, DEPTH_FORMAT_24 = 1, DEPTH_FORMAT_32 = 2 };

class CScreen {
 public:
  CScreen(EScreenWidth width, int height, EFrameFormat frameFormat, EDepthFormat depthFormat);
  // The previous current screen comes back when this one was current.
  virtual ~CScreen();
  CScreen(const CScreen&) = delete;
  CScreen& operator=(const CScreen&) = delete;

  // Publishes this screen's size and makes it current; returns the screen current before.
  virtual CScreen* SetCurrent();
  virtual void Shutdown() = 0;
  // Asks for the buffer swap the next Wait performs.
  virtual void Flip();
  // Retraces since the previous Wait, at least 1. The base has no display to wait for.
  virtual int Wait();
  // Whether views clear colour as well as depth.
  virtual void SetClear(bool clear);
  virtual void SetClearColor(const CColor& colour);
  virtual bool GetClear() const;
  virtual const CColor& GetClearColor() const;
  // View (clip) space to frame-buffer pixels and depth-buffer values, cached.
  virtual const CMatrix& GetTMViewToScreen() const;
  virtual CDrawContext* GetOrthographicDrawContext() = 0;
  virtual CDrawContext* NewDrawContext(const CCamera& camera, const CViewport& viewport) = 0;
  virtual CDrawContext* NewTextureContext(const CCamera& camera, const CViewport& viewport) = 0;
  // A null context is ignored.
  virtual void DeleteDrawContext(CDrawContext* context) = 0;
  virtual void Clear();
  virtual int CaptureCB();

  // Nothing to bring up before SetCurrent.
  static void Init();
  // The frame timer starts again from the current retrace.
  static void ResetTimer();
  // The retrace count now.
  static uint32_t GetVSyncs();

  // The largest value of the depth format: 0x7FFF, 0x7FFFFF, 0x7FFFFFFF, or 0 for an unknown one.
  uint32_t GetDepthBufferMax() const;
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  static CScreen* m_spScreen;
  static int m_sWidth;
  static int m_sHeight;
  static float m_sWidthScale;
  static float m_sHeightScale;
  // 0: 60 Hz, 1: 50 Hz.
  static int m_sVideoMode;
  // The retrace count at the last sample.
  static uint32_t m_sFrameNum;
  // Game frames (1/59.94 s) one retrace stands for.
  static float m_sTickValue;
  static float m_sTickPerSecond;
  static float m_sTickPerSecondInv;
  // A 2D coordinate x is drawn at x * m_2dXScale + m_2dXDisp (likewise y): the title-safe area.
  static float m_2dXScale;
  static float m_2dYScale;
  static float m_2dXDisp;
  static float m_2dYDisp;
  // Retraces a frame lasts at least.
  static int m_VblanksToWait;

 protected:
  // The title-safe mapping of the 2D coordinates for this screen's size.
  void SetupSafeArea();

  CColor m_clearColor = {0, 0, 0, 255};
  int m_width;
  int m_height;
  EFrameFormat m_frameFormat;
  EDepthFormat m_depthFormat;
  mutable CMatrix m_tmViewToScreen;
  mutable bool m_tmViewToScreenValid = false;
  bool m_clear = true;
};

// The retrace count at the end of the previous frame, and whether a swap was asked for.
extern uint32_t g_WaitFrameNum;
extern int g_bSwap;
// How many graphics frames are open.
extern int g_beginEndNestLevel;
