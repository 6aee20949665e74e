// The screen render context: the video mode, the one external frame buffer the video interface
// shows, the graphics command FIFO, the frame cycle paced against the graphics processor, and
// the per-frame volatile buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "gfxlib/rendercontextbase.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"

namespace QelGL {

class Device;
class GCBuffer;
class RenderContext;
class TAR;

// The kind of depth buffer a caller asks for; this console has only its own.
using DepthBufferType = int32_t;

// Screen-context operations that exist only on this console.
class RenderContextExtension : public RenderContextExtensionBase {
 public:
  explicit RenderContextExtension(RenderContext* context);

  // Set-up takes this mode (adjusted for overscan by the lines given) instead of the TV format's.
  static void SetRenderMode(GXRenderModeObj& mode, uint16_t overScanYAdjust);
  // Overrides of the mode's VI size for the next set-up; -1 keeps the mode's.
  void SetVISize(int width, int height);
  // x is kept to -40..40 and y to -16..16; after set-up it moves the picture at once.
  void SetVideoOrigin(int x, int y);
  // Ignored once the frame buffers are set up.
  void SetFifoSize(uint32_t size);
  // Ignored once the first volatile buffer exists.
  static void SetVolatileBufferSize(uint32_t size);
  // On: every display copy also clears the embedded frame buffer.
  static void SetScreenClearOptimization(bool on);
  static bool GetScreenClearOptimization();
  void GetXFBInformation(void*& frameBuffer, GXRenderModeObj*& mode) const;

  // Motion blur: the first call makes the 16-bit texture each frame is copied into, at half or
  // full the context's current size; a change of halfSize gives the texture a new image of the
  // other size. An amount of 0 or less turns the blur off. A later SetSize does not resize it.
  void EnableMotionBlur(float amount, bool halfSize);
  // The source rectangle and destination of the next texture copy; the box filter halves it.
  static void SetEFBCopy(int left, int top, int width, int height, int destinationWidth, int destinationHeight,
                         GXTexFmt format, uint8_t boxFilter);
  // Copies the frame buffer into the texture's image as the last SetEFBCopy set it up, with a
  // vertical blur or with no vertical filter, and gives the display copy its filter back.
  // Nothing is copied (debug print) before set-up or without a texture.
  void GetEFBAsTAR(TAR* texture, bool clear, bool pixelSync, bool blur);

  // Blocks until the graphics processor has run every queued command; the frame number then
  // moves on by 5, so every object drawn so far counts as no longer in use.
  static void WaitForDrawsToComplete();
  static bool GetDebugTokenEnable();
  // The next debug token, 0x8001 to 0xDFFF, cycling.
  static void SendDebugToken();

  // The buffer in use this frame; null before set-up.
  static GCBuffer* GetCurrentVolatileBuffer();
  // Until StopDataStuffing, the write-gather port writes into [destination, destination + bytes).
  static void StartDataStuffing(void* destination, uint32_t bytes);
  // The bytes go out in order, 32 at a time while they last, then 8, then one by one.
  static void StuffData(const void* source, uint32_t bytes);
  static void StopDataStuffing();

  static bool gIsDebugTokenEnabled;
  static uint8_t gDoScreenClear;
  static GCBuffer* gVolatileBuffers[2];
  static uint32_t gVolatileBufferSize;
  static uint32_t gCurrentVolatileBuffer;
  static bool gDataStuffing;

 private:
  friend class RenderContext;

  RenderContext* m_renderContext;
  GXGamma m_dispCopyGamma = GX_GM_1_0;
};

}  // namespace QelGL

namespace QelGLInternal {

class RenderContextPrivate : public RenderContextPrivateBase {
 public:
  using BreakCallback = void (*)(uint32_t value);

  // One pending stop of the graphics processor: it stops when it reaches the FIFO address and
  // stays stopped until the CPU releases the stop.
  class GPBreak {
   public:
    // False (debug print) when the entry stayed pending or there is no FIFO.
    bool SetGPBreak(uint32_t value, BreakCallback callback);
    // Frees the entry and arms the hardware breakpoint at `next` when that is pending. False
    // when the entry was free.
    bool ReleaseGPBreak(GPBreak& next);
    void ProcessGPBreak();
    bool IsPending() const { return m_fifoAddress.load(std::memory_order_acquire) != 0; }
    uint32_t GetValue() const { return m_value; }
    // Pending with this value and callback.
    bool IsPendingFor(uint32_t value, BreakCallback callback) const {
      return IsPending() && m_value == value && m_callback == callback;
    }

    // The one hardware breakpoint is armed.
    static std::atomic<bool> gBreakSet;

   private:
    bool WaitUntilFree();

    std::atomic<uintptr_t> m_fifoAddress{0};  // 0: free
    uint32_t m_value = 0;
    BreakCallback m_callback = nullptr;
  };

  static constexpr uint32_t kGPBreakEntries = 128;

  explicit RenderContextPrivate(QelGL::RenderContext* context);
  ~RenderContextPrivate() override;

  // Gives the render state this context's cull, z-write and dither settings again.
  void SetRenderContextStates();

  // Null until EnableMotionBlur made it.
  QelGL::TAR* GetMotionBlurTexture() const { return m_motionBlurTexture; }
  // The amount the last EnableMotionBlur gave.
  float GetMotionBlurAmount() const { return m_motionBlurAmount; }
  // The texture holds the previous frame; the next EndFrame blends it in.
  bool IsMotionBlurCopyValid() const { return m_motionBlurCopyValid; }

  // Fills the ring entry at the head; false when the ring stayed full (nothing was set).
  static bool SetGPBreakPoint(uint32_t value, BreakCallback callback);
  // Releases the oldest pending stop; the processor runs on to the next one, if any.
  static void ReleaseGPBreakPoint();

  // Interrupt-time callbacks, installed by the set-up; they run holding the interrupt lock.
  static void ProcessGPBreakPoint();
  static void VSyncCallback(uint32_t retraceCount);
  static void BreakPtCallback(uint32_t value);
  static void ReceiveToken(uint16_t token);

  static GXRenderModeObj* gRenderMode;
  static uint16_t gOverScanYAdjust;
  static bool gFrameBuffersInitialized;
  static OSMessageQueue gMessageQueue;
  static OSMessage gMessages[1];
  static uint32_t gVSyncCallbackRefCount;
  static std::atomic<bool> gUseVSyncCallback;
  static std::atomic<bool> gDrawsDone;
  static std::atomic<bool> gEndFrameProcessed;
  static uint32_t gFlipRate;
  static GPBreak gGPBreaklist[kGPBreakEntries];
  static std::atomic<uint32_t> gGPBreakPointHead;
  static std::atomic<uint32_t> gGPBreakPointTail;
  static uint16_t gCurrentToken;
  static uint16_t gBreakToken;
  static int32_t gBreakTokenCount;

  // Visibility-test results, one per slot. The token's callback writes the counts, then the
  // valid flag with release order; a reader that sees the flag with acquire order sees them.
  static std::atomic<uint16_t> gPixPassedZTest[QelGL::RenderContextExtensionBase::kVisibilitySlots];
  static std::atomic<uint16_t> gPixSubmitted[QelGL::RenderContextExtensionBase::kVisibilitySlots];
  static std::atomic<uint8_t> gVisibilityValid[QelGL::RenderContextExtensionBase::kVisibilitySlots];
  // The breakpoint behind a visibility test's token: the processor stays there until the token
  // has been handled.
  static void VisibilityTestCallback(uint32_t slot);

 private:
  friend class QelGL::RenderContext;
  friend class QelGL::RenderContextExtension;

  static void ReleaseFrame();
  static void WaitForFrameRelease();
  static void RewindCurrentVolatileBuffer();
  static void ReceiveVisibilityResult(uint32_t slot);
  void MotionBlurStep();
  // The previous frame's copy over the whole frame buffer, at the blur amount's alpha.
  void DrawMotionBlurPoly();
  void FreeMotionBlurTexture();

  GXRenderModeObj* m_renderMode = nullptr;
  QelGL::RenderContext* m_renderContext;
  float m_width = 640.0f;
  float m_height = 448.0f;
  int32_t m_viWidth = -1;
  int32_t m_viHeight = -1;
  int32_t m_viXOrigin = -1;
  int32_t m_viYOrigin = -1;
  uint32_t m_frameBufferBytes = 0;
  GXRenderModeObj m_renderModeCopy = {};
  void* m_fifo = nullptr;
  void* m_externalFrameBuffer = nullptr;
  std::atomic<uint32_t> m_blackFrames{0};  // counted down by frame releases in interrupts
  uint32_t m_fifoSize = 0x40000;
  QelGL::TAR* m_motionBlurTexture = nullptr;
  float m_motionBlurAmount = 0.0f;
  bool m_motionBlurCopyValid = false;
  bool m_motionBlurHalfSize = true;
  bool m_syncToRetrace = true;
  bool m_cullClockwise = false;
  bool m_zWrites = true;
  bool m_dither = true;
};

}  // namespace QelGLInternal

namespace QelGL {

// The screen render context.
class RenderContext : public RenderContextBase {
 public:
  explicit RenderContext(Device* device);
  // Waits for the graphics processor and the video interface to let go of the frame buffer
  // before freeing it.
  ~RenderContext() override;

  void SetSize(float width, float height);
  void GetSize(float& width, float& height) const override;
  // On (the default): each frame's picture is released at a vertical retrace.
  void SetSyncToVBL(bool sync);

  // The context's depth-write default, given to the render state at once. Always true.
  bool SetZWritesEnable(bool enable);
  bool GetZWritesEnable(bool& enable) const;
  // The depth format follows the video mode: nothing to set.
  void SetZBufferDepth(int /*bits*/) {}
  // Only the one depth buffer exists: always false.
  bool SetDepthBufferType(DepthBufferType /*type*/) { return false; }

  // Video mode, frame-buffer checks (a size the mode cannot show stops the program), frame
  // buffer, and once per program the FIFO, the volatile buffer and the frame callbacks.
  // Always true.
  bool SetupFrameBuffers();

  // Makes this the device's current screen context and gives the render state its settings.
  void BeginFrame() override;
  // Waits until the previous frame is released, then queues this frame's release and its
  // display copy. The first EndFrame after set-up does not wait.
  void EndFrame() override;

  Device* GetDevice() const { return m_device; }
  RenderContextExtension& GetScreenExtension() { return m_extension; }
  QelGLInternal::RenderContextPrivate& GetScreenPrivate() { return m_private; }
  // Frame releases still to come before the picture is switched on.
  uint32_t GetBlackFrames() const { return m_private.m_blackFrames.load(std::memory_order_acquire); }

  // The library's frame counter: +1 per EndFrame, +5 per WaitForDrawsToComplete. An object
  // last drawn in frame F may be freed without waiting once the counter is past F + 1.
  static uint32_t gCurrentFrameNumber;

 private:
  friend class RenderContextExtension;

  void ChooseVideoMode();
  void ApplyVIOverrides();
  void CheckFrameBufferSize();
  void AllocateExternalFrameBuffer();
  void LetGoOfExternalFrameBuffer();
  void SetUpOnce();
  static void ForgetWhatWasSent();
  void SetUpVolatileBuffer();
  void SetUpCopies();
  void FreeVolatileBuffers();

  RenderContextExtension m_extension;
  QelGLInternal::RenderContextPrivate m_private;
  Device* m_device;
};

}  // namespace QelGL
