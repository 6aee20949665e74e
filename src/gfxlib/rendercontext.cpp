// The screen context's settings and the set-up of its video mode, frame buffer, FIFO and
// volatile buffer.
#include "gfxlib/rendercontext.h"

#include <cstring>

#include "gfxlib/allochooks.h"
#include "gfxlib/device.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/services.h"
#include "gfxlib/viewport.h"
#include "platform/vi/vi.h"

namespace QelGL {

namespace {

using RP = QelGLInternal::RenderContextPrivate;

constexpr const char* kSourceName = "rendercontext";
constexpr uint16_t kMinFrameBufferHeight = 128;
// The video interface's black in its Y Cb Y Cr layout, as the big-endian word 0x10801080.
constexpr uint8_t kBlackPixelPair[4] = {0x10, 0x80, 0x10, 0x80};
// How far the picture may move from the mode's origin.
constexpr int kMaxOriginX = 40;
constexpr int kMaxOriginY = 16;

// A configuration the console cannot show: the program does not go on.
[[noreturn]] void Fail(const char* message) {
  // The handler runs first because OSPanic does not come back.
  CallAbortHandler();
  OSPanic(kSourceName, __LINE__, "%s", message);
}

// 640 stays 640 and 641 becomes 656. The result is cut to 16 bits, so a width above 65520 would
// come out as 0.
uint16_t RoundUpTo16(uint16_t width) { return static_cast<uint16_t>((width + 15) & ~15); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct TvFormatMode {
  uint32_t format;
  const char* message;
  GXRenderModeObj* mode;
  uint16_t overScanYAdjust;
};

// Consulted when no mode was given through SetRenderMode; a TV format without a row here ends in
// Fail.
const TvFormatMode kTvFormatModes[] = {
    {VI_NTSC, "VI_NTSC\n", &GXNtsc480IntDf, 16},
    {VI_PAL, "VI_PAL\n", &GXPal528IntDf, 0},
    {VI_MPAL, "VI_MPAL\n", &GXMpal480IntDf, 16},
};

}  // namespace

uint32_t RenderContext::gCurrentFrameNumber = 0;

RenderContextExtension::RenderContextExtension(RenderContext* context)
    : RenderContextExtensionBase(context), m_renderContext(context) {}

void RenderContextExtension::SetRenderMode(GXRenderModeObj& mode, uint16_t overScanYAdjust) {
  // Only the address is kept, so the caller's mode must stay alive until SetupFrameBuffers has
  // copied it. The setting is static and so applies to whichever context is set up next.
  RP::gRenderMode = &mode;
  RP::gOverScanYAdjust = overScanYAdjust;
}

void RenderContextExtension::SetVISize(int width, int height) {
  m_renderContext->m_private.m_viWidth = width;
  m_renderContext->m_private.m_viHeight = height;
}

void RenderContextExtension::SetVideoOrigin(int x, int y) {
  RP& p = m_renderContext->m_private;
  // The clamped offset is shifted to start at 0: x = 0 gives 40, x = -100 gives 0 and x = 100
  // gives 80. The result is therefore never -1, the value that means no override in
  // ApplyVIOverrides.
  const int originX = Clamp(x, -kMaxOriginX, kMaxOriginX) + kMaxOriginX;
  const int originY = Clamp(y, -kMaxOriginY, kMaxOriginY) + kMaxOriginY;
  // Before set-up there is no mode to change, so the origin waits in the private part for
  // ApplyVIOverrides.
  if (!p.m_renderMode) {
    p.m_viXOrigin = originX;
    p.m_viYOrigin = originY;
    return;
  }
  p.m_renderMode->viXOrigin = static_cast<uint16_t>(originX);
  p.m_renderMode->viYOrigin = static_cast<uint16_t>(originY);
  VIConfigure(p.m_renderMode);
  VIFlush();
}

void RenderContextExtension::SetFifoSize(uint32_t size) {
  // After set-up m_fifoSize must go on matching the allocated FIFO, because the destructor passes
  // it to QelGLFree.
  if (!RP::gFrameBuffersInitialized) m_renderContext->m_private.m_fifoSize = size;
}

void RenderContextExtension::SetVolatileBufferSize(uint32_t size) {
  if (!gVolatileBuffers[0]) gVolatileBufferSize = size;
}

void RenderContextExtension::SetScreenClearOptimization(bool on) { gDoScreenClear = on ? 1 : 0; }

bool RenderContextExtension::GetScreenClearOptimization() { return gDoScreenClear == 1; }

void RenderContextExtension::GetXFBInformation(void*& frameBuffer, GXRenderModeObj*& mode) const {
  frameBuffer = m_renderContext->m_private.m_externalFrameBuffer;
  mode = m_renderContext->m_private.m_renderMode;
}

// The base receives references to two members that are not constructed yet; this works because its
// constructor only stores their addresses.
RenderContext::RenderContext(Device* device)
    : RenderContextBase(kScreenContext, m_extension, m_private), m_extension(this), m_private(this), m_device(device) {}

RenderContext::~RenderContext() {
  if (m_private.m_externalFrameBuffer) LetGoOfExternalFrameBuffer();
  FreeVolatileBuffers();
  if (m_private.m_externalFrameBuffer) {
    QelGLInternal::QelGLFree(m_private.m_externalFrameBuffer, m_private.m_frameBufferBytes);
  }
  if (m_private.m_fifo) QelGLInternal::QelGLFree(m_private.m_fifo, m_private.m_fifoSize);
  m_private.m_externalFrameBuffer = nullptr;
  m_private.m_fifo = nullptr;
  // The FIFO is gone, so the next SetupFrameBuffers has to go through SetUpOnce again and make a
  // new one.
  RP::gFrameBuffersInitialized = false;
  DeleteAllViewPorts();
}

// Queued commands may still read the volatile buffer or copy into the frame buffer, and the video
// interface still scans it out: all of them finish with it before it may be freed.
void RenderContext::LetGoOfExternalFrameBuffer() {
  GXDrawDone();
  // The null address takes effect only at a retrace after the flush, hence the wait before
  // returning.
  VISetNextFrameBuffer(nullptr);
  VIFlush();
  VIWaitForRetrace();
}

void RenderContext::FreeVolatileBuffers() {
  // The loop variable refers to the array slot itself, so the null reaches gVolatileBuffers and a
  // later SetUpOnce makes a new buffer. The size is cleared only after QelGLFree has used it.
  for (GCBuffer*& buffer : RenderContextExtension::gVolatileBuffers) {
    if (!buffer) continue;
    QelGLInternal::QelGLFree(buffer->mbegin, buffer->msize);
    buffer->msize = 0;
    delete buffer;
    buffer = nullptr;
  }
}

void RenderContext::SetSize(float width, float height) {
  m_private.m_width = width;
  m_private.m_height = height;
}

void RenderContext::GetSize(float& width, float& height) const {
  width = m_private.m_width;
  height = m_private.m_height;
}

void RenderContext::SetSyncToVBL(bool sync) {
  m_private.m_syncToRetrace = sync;
  RP::gUseVSyncCallback.store(sync, std::memory_order_release);
}

// Each step needs the one before: the overrides and checks edit the chosen mode, the buffer size
// comes from the checked mode, and the copies need a started graphics processor. A repeated call
// redoes everything except SetUpOnce.
bool RenderContext::SetupFrameBuffers() {
  ChooseVideoMode();
  // The picture stays black while the mode changes; the count of 1 lets one frame release pass
  // before it is switched on.
  VISetBlack(true);
  m_private.m_blackFrames.store(1, std::memory_order_release);
  ApplyVIOverrides();
  CheckFrameBufferSize();
  AllocateExternalFrameBuffer();
  VIConfigure(m_private.m_renderMode);
  if (!RP::gFrameBuffersInitialized) SetUpOnce();
  SetUpCopies();
  // GX_TRUE clears the embedded frame buffer after the copy, so the first frame does not draw over
  // leftover colour and depth.
  GXCopyDisp(m_private.m_externalFrameBuffer, GX_TRUE);
  VISetNextFrameBuffer(m_private.m_externalFrameBuffer);
  VIFlush();
  // Two retraces cover both fields of an interlaced mode, such as those in kTvFormatModes.
  VIWaitForRetrace();
  VIWaitForRetrace();
  RP::gFrameBuffersInitialized = true;
  return true;
}

// Whatever the source, the result ends up in m_renderModeCopy, so later overrides never alter the
// caller's mode or the platform's shared mode objects.
void RenderContext::ChooseVideoMode() {
  GXRenderModeObj* chosen = RP::gRenderMode;
  uint16_t overScanYAdjust = RP::gOverScanYAdjust;
  if (!chosen) {
    const uint32_t format = VIGetTvFormat();
    for (const TvFormatMode& m : kTvFormatModes) {
      if (m.format != format) continue;
      PrintMessage(0, "%s", m.message);
      chosen = m.mode;
      overScanYAdjust = m.overScanYAdjust;
    }
    if (!chosen) Fail("Invalid TV format\n");
  } else {
    m_private.m_renderModeCopy = *chosen;
  }
  // The adjustment comes off both the top and the bottom: with 16 lines, NTSC's 480 become 448,
  // which is also the default m_height.
  GXAdjustForOverscan(chosen, &m_private.m_renderModeCopy, 0, overScanYAdjust);
  m_private.m_renderMode = &m_private.m_renderModeCopy;
}

void RenderContext::ApplyVIOverrides() {
  GXRenderModeObj& mode = m_private.m_renderModeCopy;
  if (m_private.m_viWidth != -1) mode.viWidth = static_cast<uint16_t>(m_private.m_viWidth);
  if (m_private.m_viHeight != -1) {
    // The external buffer gets the same height as the displayed area. This must happen before
    // CheckFrameBufferSize and AllocateExternalFrameBuffer, which both read xfbHeight.
    mode.viHeight = static_cast<uint16_t>(m_private.m_viHeight);
    mode.xfbHeight = static_cast<uint16_t>(m_private.m_viHeight);
  }
  if (m_private.m_viXOrigin != -1) mode.viXOrigin = static_cast<uint16_t>(m_private.m_viXOrigin);
  if (m_private.m_viYOrigin != -1) mode.viYOrigin = static_cast<uint16_t>(m_private.m_viYOrigin);
}

void RenderContext::CheckFrameBufferSize() {
  GXRenderModeObj& mode = m_private.m_renderModeCopy;
  // Fractions are dropped, so 448.9 counts as 448. Going through int keeps a small negative size
  // defined: -1 wraps to 65535 and is then too large for an ordinary mode.
  const auto width = static_cast<uint16_t>(static_cast<int>(m_private.m_width));
  const auto height = static_cast<uint16_t>(static_cast<int>(m_private.m_height));
  if (width > mode.viWidth)
    Fail("Error : Width of frame buffer set by RenderContext::SetSize() must not exceed the width of the VI.\n");
  mode.fbWidth = width;
  // Equal heights pass. The display copy can stretch the picture vertically up to xfbHeight but
  // cannot shrink it.
  if (height > mode.xfbHeight)
    Fail(
        "Error : Height of frame buffer set by RenderContest::SetSize() must be less than the external frame buffer "
        "height.\n");
  if (height < kMinFrameBufferHeight) Fail("Error : The height of the frame buffer must be a minimum of 128 pixels\n");
  if (height % 2 != 0) Fail("Error : The height of the frame buffer must a multiple of 2 (i.e. an even number)\n");
  mode.efbHeight = height;
}

void RenderContext::AllocateExternalFrameBuffer() {
  const GXRenderModeObj& mode = m_private.m_renderModeCopy;
  // Two bytes per pixel: 640 by 448 needs 573440 bytes. The width is rounded just as in
  // SetUpCopies, so the copy's line length matches the allocation.
  const uint32_t bytes = uint32_t{RoundUpTo16(mode.fbWidth)} * mode.xfbHeight * 2;
  // Only a buffer that is too small is replaced. A larger one is kept along with its recorded
  // size, since QelGLFree must be given the size that was allocated.
  if (m_private.m_externalFrameBuffer && m_private.m_frameBufferBytes < bytes) {
    LetGoOfExternalFrameBuffer();
    QelGLInternal::QelGLFree(m_private.m_externalFrameBuffer, m_private.m_frameBufferBytes);
    m_private.m_externalFrameBuffer = nullptr;
  }
  if (m_private.m_externalFrameBuffer) return;
  auto* buffer = static_cast<uint8_t*>(QelGLInternal::QelGLMalloc(bytes, "FrameBuffer"));
  for (uint32_t i = 0; i + sizeof kBlackPixelPair <= bytes; i += sizeof kBlackPixelPair)
    std::memcpy(buffer + i, kBlackPixelPair, sizeof kBlackPixelPair);
  // The video interface reads main memory, not the data cache, so the black pixels have to be
  // written back first.
  DCFlushRange(buffer, bytes);
  m_private.m_externalFrameBuffer = buffer;
  m_private.m_frameBufferBytes = bytes;
}

// The processor starts afresh: the library's records of what it sent before describe a state
// the processor no longer has (a device started again in the same run would otherwise skip the
// vertex descriptor a draw needs, or a screen clear it believes done).
void RenderContext::ForgetWhatWasSent() {
  GeoPrimStateExtension::gStateInitialized = false;
  GeoPrimStateExtension::gVertexFormat = 0;
  GeoPrimStateExtension::gVertexDataType = 0;
  QelGLInternal::ViewPortPrivate::gScreenColour = QelGLInternal::ViewPortPrivate::kUnknownScreenColour;
}

void RenderContext::SetUpOnce() {
  m_private.m_fifo = QelGLInternal::QelGLMalloc(m_private.m_fifoSize, "FIFO");
  // Commands reach the FIFO past the data cache; a stale dirty line written back later would
  // overwrite them.
  DCInvalidateRange(m_private.m_fifo, m_private.m_fifoSize);
  GXInit(m_private.m_fifo, m_private.m_fifoSize);
  // This has to follow GXInit, which resets the processor state those records describe.
  ForgetWhatWasSent();
  GXSetMisc(GX_MT_XF_FLUSH, 8);
  GXSetDispCopyGamma(m_extension.m_dispCopyGamma);
  PrintMessage(0, "Using a double buffered volatile buffer of size %i each\n",
               static_cast<int>(RenderContextExtension::gVolatileBufferSize));
  if (!RenderContextExtension::gVolatileBuffers[0]) SetUpVolatileBuffer();
  RP::RewindCurrentVolatileBuffer();
  // 0xFFFFFF is the farthest 24-bit depth, so after a clear anything nearer passes the depth test.
  GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
  VISetPostRetraceCallback(RP::VSyncCallback);
  GXSetDrawSyncCallback(RP::ReceiveToken);
  GXSetBreakPtCallback(RP::ProcessGPBreakPoint);
  // The queue is started only when no context holds a count. The private part's destructor gives
  // its count back, so a context made afterwards gets a fresh queue with its first message.
  if (RP::gVSyncCallbackRefCount == 0) {
    OSInitMessageQueue(&RP::gMessageQueue, RP::gMessages, 1);
    // The first EndFrame has no earlier frame to wait for.
    OSSendMessage(&RP::gMessageQueue, nullptr, OS_MESSAGE_NOBLOCK);
  }
  ++RP::gVSyncCallbackRefCount;
}

void RenderContext::SetUpVolatileBuffer() {
  auto* buffer = new GCBuffer("QelGL::GCBuffer");
  RenderContextExtension::gVolatileBuffers[0] = buffer;
  const uint32_t size = RenderContextExtension::gVolatileBufferSize;
  buffer->mbegin = static_cast<uint8_t*>(QelGLInternal::QelGLMalloc(size, "QelGL::GCBuffer::mbegin"));
  buffer->mcurrent = buffer->mbegin;
  buffer->msize = size;
  if (buffer->mbegin) return;
  // The size goes back to 0 before the abort handler runs, so the registered buffer does not claim
  // memory it lacks.
  buffer->msize = 0;
  PrintMessage(0, "RenderContext::SetupFrameBuffers() - Could not allocate a GCBuffer of size %d for volatile data\n",
               static_cast<int>(size));
  CallAbortHandler();
  OSPanic(kSourceName, __LINE__, "Could not allocate a GCBuffer of size %d for volatile data\n",
          static_cast<int>(size));
}

// Sends the mode's sizes, copy filter and pixel format to the processor; it reads the mode only
// after overrides and checks have settled it.
void RenderContext::SetUpCopies() {
  const GXRenderModeObj& mode = *m_private.m_renderMode;
  GXSetViewport(0.0f, 0.0f, mode.fbWidth, mode.xfbHeight, 0.0f, 1.0f);
  GXSetScissor(0, 0, mode.fbWidth, mode.efbHeight);
  const uint16_t width16 = RoundUpTo16(mode.fbWidth);
  GXSetDispCopySrc(0, 0, width16, mode.efbHeight);
  GXSetDispCopyDst(width16, mode.xfbHeight);
  // The factor makes efbHeight lines fill xfbHeight: 448 to 448 needs no stretch, 448 to 528 about
  // 1.18.
  GXSetDispCopyYScale(GXGetYScaleFactor(mode.efbHeight, mode.xfbHeight));
  GXSetCopyFilter(mode.aa, mode.sample_pattern, GX_TRUE, mode.vfilter);
  // Antialiasing works only with the 16-bit colour and depth format, so it takes precedence over
  // destination alpha.
  if (mode.aa) {
    GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  } else if (RenderContextExtensionBase::gEnableDestinationAlpha) {
    // Keeping alpha leaves 6 bits per channel, which is why the dither setting matters in this
    // branch.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetDither(m_private.m_dither);
  } else {
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  }
}

}  // namespace QelGL

namespace QelGLInternal {

RenderContextPrivate::RenderContextPrivate(QelGL::RenderContext* context)
    : RenderContextPrivateBase(context), m_renderContext(context) {}

RenderContextPrivate::~RenderContextPrivate() {
  // The count is still 0 if no set-up ever ran, and then there is no callback to remove.
  if (gVSyncCallbackRefCount != 0) {
    --gVSyncCallbackRefCount;
    VISetPostRetraceCallback(nullptr);
  }
  FreeMotionBlurTexture();
}

}  // namespace QelGLInternal
