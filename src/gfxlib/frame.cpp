// The screen context's frame cycle. The CPU builds frame N+1 while the graphics processor draws
// frame N, no further: EndFrame N+1 waits for the release of frame N. Each frame ends with a
// draw-sync token and a processor breakpoint right before its display copy; the breakpoint
// callback releases the frame at once, or, synchronised to the retrace, the next retrace does.
// A release lets the processor run into the display copy and posts the one message EndFrame
// waits for.
#include <csignal>

#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/profiler_local.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/viewport.h"
#include "platform/vi/vi.h"

namespace QelGLInternal {

GXRenderModeObj* RenderContextPrivate::gRenderMode = nullptr;
uint16_t RenderContextPrivate::gOverScanYAdjust = 0;
bool RenderContextPrivate::gFrameBuffersInitialized = false;
OSMessageQueue RenderContextPrivate::gMessageQueue = {};
OSMessage RenderContextPrivate::gMessages[1] = {};
uint32_t RenderContextPrivate::gVSyncCallbackRefCount = 0;
std::atomic<bool> RenderContextPrivate::gUseVSyncCallback{false};
std::atomic<bool> RenderContextPrivate::gDrawsDone{false};
std::atomic<bool> RenderContextPrivate::gEndFrameProcessed{true};
uint32_t RenderContextPrivate::gFlipRate = 1;
uint16_t RenderContextPrivate::gCurrentToken = 0x8000;
uint16_t RenderContextPrivate::gBreakToken = 0;
int32_t RenderContextPrivate::gBreakTokenCount = 1;

namespace {

constexpr uint16_t kEndOfFrameToken = 0x8000;
constexpr uint16_t kLastDebugToken = 0xDFFF;
constexpr uint16_t kTokenKindMask = 0xF000;
constexpr uint16_t kVisibilityToken = 0x4000;
constexpr uint16_t kVisibilitySlotMask = 0x0FFF;
// Retraces EndFrame waits for the previous frame's release before it reports the processor
// stuck and goes on (two seconds).
constexpr uint32_t kMaxReleaseRetraces = 120;

QelGL::RenderContext* CurrentScreenContext() {
  QelGL::Device* device = QelGL::Device::Get();
  return device ? device->GetCurrentRenderContext() : nullptr;
}

}  // namespace

void RenderContextPrivate::SetRenderContextStates() {
  QelGL::GeoPrimStateExtension::gZWritesEnable = m_zWrites;
  QelGL::GeoPrimStateExtension::gCullClockwise = m_cullClockwise;
  QelGL::GeoPrimStateExtension::SetRenderContextStates();
  if (QelGL::RenderContextExtensionBase::gEnableDestinationAlpha) GXSetDither(m_dither);
}

// Holding the interrupt lock; from the breakpoint or the retrace interrupt.
void RenderContextPrivate::ReleaseFrame() {
  gDrawsDone.store(false, std::memory_order_release);
  ReleaseGPBreakPoint();
  if (QelGL::RenderContext* context = CurrentScreenContext()) {
    std::atomic<uint32_t>& blackFrames = context->GetScreenPrivate().m_blackFrames;
    if (blackFrames.load(std::memory_order_acquire) != 0 && blackFrames.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      VISetBlack(false);
      VIFlush();
    }
  }
  gEndFrameProcessed.store(true, std::memory_order_release);
  // A message already waiting is enough: this one is dropped.
  OSSendMessage(&gMessageQueue, nullptr, OS_MESSAGE_NOBLOCK);
}

void RenderContextPrivate::BreakPtCallback(uint32_t /*value*/) {
  if (gUseVSyncCallback.load(std::memory_order_acquire))
    gDrawsDone.store(true, std::memory_order_release);
  else
    ReleaseFrame();
}

void RenderContextPrivate::VSyncCallback(uint32_t /*retraceCount*/) {
  static uint32_t s_retraces = 0;
  ++s_retraces;
  if (!gDrawsDone.load(std::memory_order_acquire) || s_retraces < gFlipRate) return;
  const bool released = gEndFrameProcessed.load(std::memory_order_acquire);
  if (!(released && gUseVSyncCallback.load(std::memory_order_acquire))) ReleaseFrame();
  s_retraces = 0;
}

void RenderContextPrivate::ReceiveToken(uint16_t token) {
  if ((token & kTokenKindMask) == kVisibilityToken) ReceiveVisibilityResult(token & kVisibilitySlotMask);
}

// The console blocks in the message queue until an interrupt posts the release. Here nothing
// may make retraces but this thread (headless, each retrace wait makes one), so the wait is a
// wait for retraces; in real time they come from the retrace thread at their beat. The lock is
// held from the check to the wait so a release between the two cannot be missed.
void RenderContextPrivate::WaitForFrameRelease() {
  BOOL level = OSDisableInterrupts();
  for (uint32_t retraces = 0; !OSReceiveMessage(&gMessageQueue, nullptr, OS_MESSAGE_NOBLOCK); ++retraces) {
    if (retraces == kMaxReleaseRetraces) {
      QelGL::PrintMessage(0, "RenderContext::EndFrame() - the previous frame was not released; going on\n");
      break;
    }
    VIWaitForRetrace();
  }
  OSRestoreInterrupts(level);
}

}  // namespace QelGLInternal

namespace QelGL {

using RP = QelGLInternal::RenderContextPrivate;

bool RenderContextExtension::gIsDebugTokenEnabled = false;
uint8_t RenderContextExtension::gDoScreenClear = 1;

void RenderContext::BeginFrame() {
  GXInvalidateVtxCache();
  GXInvalidateTexAll();
  QelGLInternal::DevicePrivate::SetCurrentRenderContext(this);
  m_private.SetRenderContextStates();
  ViewPortExtension::gpFirstViewPort = nullptr;
}

void RenderContext::EndFrame() {
  Profiler::ProcessProfile();
  m_private.MotionBlurStep();
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetColorUpdate(GX_TRUE);
  RP::gUseVSyncCallback.store(m_private.m_syncToRetrace, std::memory_order_release);
  RP::WaitForFrameRelease();
  RP::gEndFrameProcessed.store(false, std::memory_order_release);
  GXSetDrawSync(QelGLInternal::kEndOfFrameToken);
  // The processor stops here, after this frame's drawing and before its display copy.
  RP::SetGPBreakPoint(0, RP::BreakPtCallback);
  GXCopyDisp(m_private.m_externalFrameBuffer, RenderContextExtension::gDoScreenClear);
  GXFlush();
  RenderContextExtension::gCurrentVolatileBuffer ^= 1;
  RP::RewindCurrentVolatileBuffer();
  ++gCurrentFrameNumber;
}

void RenderContextExtension::WaitForDrawsToComplete() {
  GXDrawDone();
  RenderContext::gCurrentFrameNumber += 5;
}

bool RenderContextExtension::GetDebugTokenEnable() { return gIsDebugTokenEnabled; }

void RenderContextExtension::SendDebugToken() {
  if (RP::gCurrentToken == QelGLInternal::kLastDebugToken) RP::gCurrentToken = QelGLInternal::kEndOfFrameToken;
  ++RP::gCurrentToken;
  GXSetDrawSync(RP::gCurrentToken);
  if (RP::gCurrentToken != RP::gBreakToken) return;
  // Only a debugger sets the break token and count.
  if (--RP::gBreakTokenCount > 0) return;
  PrintMessage(0, "QelGL::RenderContextExtension::SendDebugToken -- Your token breakpoint has been reached.\n");
  std::raise(SIGTRAP);
}

}  // namespace QelGL
