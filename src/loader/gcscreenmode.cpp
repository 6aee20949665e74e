/*
 * Brings up the video output and the graphics processor for one TV format and leaves a black
 * picture on the screen. InitDisplay picks the format from the console and passes it to
 * SetGraphicsMode, which looks up the mode, configures VI, starts GX on the static FIFO, sets the
 * copy state and then clears the frame buffer. The buffers are static, so setting another mode
 * uses the same memory again.
 */
#include "loader/gcscreenmode_local.h"

#include "platform/os/os.h"
#include "platform/vi/vi.h"

namespace {

// The largest frame the video modes show: 640 pixels (a multiple of 16) by PAL's 574 lines,
// two bytes a pixel.
constexpr u32 kFrameBufferBytes = 640 * 574 * 2;
// GX and VI need the frame buffer, and GX the FIFO, on a 32-byte boundary.
alignas(32) u8 s_frameBuffer[kFrameBufferBytes];
alignas(32) u8 s_fifo[GCScreenMode::kFifoSize];

struct TvFormatMode {
  u32 tvFormat;
  const GXRenderModeObj* mode;
};
const TvFormatMode kModes[] = {
    {VI_NTSC, &GXNtsc480IntDf},
    {VI_PAL, &GXPal528IntDf},
    {VI_MPAL, &GXMpal480IntDf},
    {VI_EURGB60, &GXEurgb60Hz480IntDf},
};

const GXRenderModeObj* ModeFor(u32 tvFormat) {
  for (const TvFormatMode& m : kModes) {
    if (m.tvFormat == tvFormat) return m.mode;
  }
  return nullptr;
}

void SetUpCopies(const GXRenderModeObj* mode) {
  GXSetScissor(0, 0, mode->fbWidth, mode->efbHeight);
  GXSetDispCopySrc(0, 0, mode->fbWidth, mode->efbHeight);
  // The line count returned for the scale is the height the copy really produces, so the
  // destination is sized by it and not by xfbHeight.
  const u32 lines = GXSetDispCopyYScale(GXGetYScaleFactor(mode->efbHeight, mode->xfbHeight));
  GXSetDispCopyDst(mode->fbWidth, u16(lines));
  GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_TRUE, mode->vfilter);
  if (mode->aa) {
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  } else {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  }
  GXSetFieldMode(mode->field_rendering, mode->xfbHeight < mode->viHeight ? GX_TRUE : GX_FALSE);
  GXSetViewport(0, 0, mode->fbWidth, mode->efbHeight, 0, 1);
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
}

}  // namespace

GCScreenMode* GCScreenMode::Instance() {
  static GCScreenMode s_instance;
  return &s_instance;
}

const GXRenderModeObj* GCScreenMode::InitDisplay() {
  u32 tvFormat = VIGetTvFormat();
  // The EURGB60 row of kModes is therefore reached only by calling SetGraphicsMode directly.
  if (tvFormat == VI_EURGB60) tvFormat = VI_PAL;
  m_frameBuffer = s_frameBuffer;
  m_fifo = s_fifo;
  return SetGraphicsMode(tvFormat);
}

const GXRenderModeObj* GCScreenMode::SetGraphicsMode(u32 tvFormat) {
  const GXRenderModeObj* mode = ModeFor(tvFormat);
  // The console's loader stops here for good; the host one ends the process.
  if (!mode) OSPanic(__FILE__, __LINE__, "ERROR! Unknown television format!\n");
  if (!m_frameBuffer) m_frameBuffer = s_frameBuffer;
  if (!m_fifo) m_fifo = s_fifo;
  VIConfigure(mode);
  GXInit(m_fifo, kFifoSize);
  SetUpCopies(mode);

  // Black before the picture is shown, then once more with the display on.
  GXCopyDisp(m_frameBuffer, GX_TRUE);
  // The copy must have finished before VI is pointed at the buffer.
  GXDrawDone();
  VISetNextFrameBuffer(m_frameBuffer);
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  // The first copy took whatever the embedded frame buffer held and cleared it afterwards; this
  // one brings the cleared black into the frame buffer before blanking is lifted.
  GXCopyDisp(m_frameBuffer, GX_TRUE);
  GXDrawDone();
  VISetBlack(FALSE);
  VIFlush();
  VIWaitForRetrace();
  return mode;
}
