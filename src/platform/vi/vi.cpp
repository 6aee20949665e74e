// The video interface state and its retraces. Everything here is guarded by the interrupt
// lock, as the retrace callbacks expect.

#include "platform/vi/vi.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/os/os.h"
#include "platform/vi/vi_host.h"

namespace {

// 59.94 Hz: 1001 / 60000 s per retrace.
constexpr std::chrono::nanoseconds kRetracePeriod{1001000000LL / 60};

// The buffer and its black flag are copied together, so a retrace takes both from the same flush.
struct Pending {
  void* frameBuffer = nullptr;
  bool black = false;
};

// A display setting moves through three stages: the setters write given, VIFlush copies given to
// flushed, and Retrace copies flushed to shown. Of two flushes between retraces, only the second
// one is seen.
struct ViState {
  u32 tvFormat = VI_NTSC;
  u32 retraceCount = 0;
  Pending given;    // as set by the callers
  Pending flushed;  // as of the last flush: what the next retrace shows
  Pending shown;    // what the last retrace showed
  bool configured = false;
  GXRenderModeObj mode{};
  VIRetraceCallback pre = nullptr;
  VIRetraceCallback post = nullptr;
  OSThreadQueue retraceQueue{};
  bool realtime = false;
  // Stays true after real time is switched off, until the thread next wakes and ends. Switching
  // back on before then keeps that thread instead of starting a second one.
  bool threadRunning = false;
};

ViState s_vi;
// Atomic because TellListener reads it without the interrupt lock.
std::atomic<VIHostRetraceListener> s_listener{nullptr};

// The listener mixes audio, which waits for threads that take the interrupt lock: a thread that
// waits for a retrace with interrupts disabled gives the lock up meanwhile, as a sleeping thread does.
void TellListener(u32 retraceCount) {
  VIHostRetraceListener l = s_listener.load();
  if (l == nullptr) {
    return;
  }
  // OSDisableInterrupts returns the state before the call, so FALSE means the caller already had
  // interrupts off. Only then are they turned off again after the listener returns.
  const bool held = OSDisableInterrupts() == FALSE;
  OSEnableInterrupts();
  l(retraceCount);
  if (held) {
    OSDisableInterrupts();
  }
}

// Holds the interrupt lock for a scope. It restores the earlier level rather than enabling, so a
// VI call made from a retrace callback leaves the lock held.
class Irq {
 public:
  Irq() : m_level(OSDisableInterrupts()) {}
  ~Irq() { OSRestoreInterrupts(m_level); }
  Irq(const Irq&) = delete;
  Irq& operator=(const Irq&) = delete;

 private:
  BOOL m_level;
};

// One retrace. Interrupt lock held.
void Retrace() {
  // Counted first, so that both callbacks and the woken threads see this retrace's number. A
  // VIFlush made in the pre callback still reaches this retrace; one made in the post callback
  // waits for the next.
  ++s_vi.retraceCount;
  if (s_vi.pre != nullptr) {
    s_vi.pre(s_vi.retraceCount);
  }
  s_vi.shown = s_vi.flushed;
  if (s_vi.post != nullptr) {
    s_vi.post(s_vi.retraceCount);
  }
  OSWakeupThread(&s_vi.retraceQueue);
}

void* RetraceThread(void*) {
  auto next = std::chrono::steady_clock::now() + kRetracePeriod;
  for (;;) {
    std::this_thread::sleep_until(next);
    // Stepped from the last deadline, not from the current time, so late wake-ups do not add up.
    // After a stall the overdue retraces follow one another without sleeping.
    next += kRetracePeriod;
    u32 count = 0;
    {
      Irq irq;
      if (!s_vi.realtime) {
        // Cleared under the same lock as the test above, so StartRetraceThread either finds a
        // thread that will go on or starts a new one.
        s_vi.threadRunning = false;
        return nullptr;
      }
      Retrace();
      count = s_vi.retraceCount;
    }
    TellListener(count);
  }
}

// Interrupt lock held.
void StartRetraceThread() {
  if (s_vi.threadRunning) {
    return;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  // The caller's lock keeps the new thread from reaching its own use of the flag before this
  // assignment is done.
  s_vi.threadRunning = pthread_create(&tid, &attr, RetraceThread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!s_vi.threadRunning) {
    OSReport("VI: the host refused the retrace thread; retraces stay headless\n");
    // Without this, VIHostWaitForRetraces would sleep for retraces that no thread makes.
    s_vi.realtime = false;
  }
}

}  // namespace

void VIInit() {}

// The mode skips the flush stages and applies at once. Null keeps the mode already set.
void VIConfigure(const GXRenderModeObj* rm) {
  if (rm == nullptr) {
    return;
  }
  Irq irq;
  s_vi.mode = *rm;
  s_vi.configured = true;
}

void VIFlush() {
  Irq irq;
  s_vi.flushed = s_vi.given;
}

void VISetBlack(BOOL black) {
  Irq irq;
  s_vi.given.black = black != FALSE;
}

void VISetNextFrameBuffer(void* fb) {
  Irq irq;
  s_vi.given.frameBuffer = fb;
}

void* VIGetNextFrameBuffer() {
  Irq irq;
  return s_vi.given.frameBuffer;
}

void* VIGetCurrentFrameBuffer() {
  Irq irq;
  return s_vi.shown.frameBuffer;
}

u32 VIGetRetraceCount() {
  Irq irq;
  return s_vi.retraceCount;
}

void VIWaitForRetrace() { VIHostWaitForRetraces(1); }

void VIHostWaitForRetraces(u32 n) {
  bool headless;
  {
    Irq irq;
    headless = !s_vi.realtime;
  }
  if (headless) {
    // Each retrace is told to the listener outside the interrupt lock, as it happens.
    for (u32 i = 0; i < n; ++i) {
      u32 count;
      {
        Irq irq;
        Retrace();
        count = s_vi.retraceCount;
      }
      TellListener(count);
    }
    return;
  }
  Irq irq;
  u32 seen = s_vi.retraceCount;
  // The unsigned difference survives a wrap of the count: from 0xFFFFFFFF to 1 is 2 retraces. Each
  // retrace wakes the queue, so a wait for several goes round the loop again.
  while (s_vi.retraceCount - seen < n) {
    OSSleepThread(&s_vi.retraceQueue);
  }
}

u32 VIGetNextField() {
  Irq irq;
  // The field follows the parity of the coming retrace: at count 0 the next is 1, odd, so below;
  // at count 1 it is 2, so above.
  return (s_vi.retraceCount + 1) % 2 == 0 ? VI_FIELD_ABOVE : VI_FIELD_BELOW;
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb) {
  Irq irq;
  VIRetraceCallback old = s_vi.pre;
  s_vi.pre = cb;
  return old;
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb) {
  Irq irq;
  VIRetraceCallback old = s_vi.post;
  s_vi.post = cb;
  return old;
}

u32 VIGetTvFormat() {
  Irq irq;
  return s_vi.tvFormat;
}

bool VIHostTvFormatFromName(const char* name, u32* format) {
  static const struct {
    const char* name;
    u32 format;
  } kFormats[] = {{"ntsc", VI_NTSC}, {"pal", VI_PAL}, {"mpal", VI_MPAL}, {"eurgb60", VI_EURGB60}};
  if (name == nullptr) {
    return false;
  }
  for (const auto& f : kFormats) {
    if (std::strcmp(name, f.name) == 0) {
      *format = f.format;
      return true;
    }
  }
  return false;
}

void VIHostSetTvFormat(u32 format) {
  Irq irq;
  s_vi.tvFormat = format;
}

// Switching off only clears the flag; the thread sees it at its next beat and ends itself.
void VIHostSetRealtime(bool realtime) {
  Irq irq;
  s_vi.realtime = realtime;
  if (realtime) {
    StartRetraceThread();
  }
}

const GXRenderModeObj* VIHostGetRenderMode() {
  Irq irq;
  return s_vi.configured ? &s_vi.mode : nullptr;
}

bool VIHostIsBlack() {
  Irq irq;
  return s_vi.shown.black;
}

void VIHostSetRetraceListener(VIHostRetraceListener listener) { s_listener.store(listener); }

namespace {

u8 Clamp8(s32 v) { return static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// One pixel of BT.601 video-range YCbCr as RGB.
void YuvToRgb(s32 y, s32 cb, s32 cr, u8* out) {
  const s32 c = 298 * (y - 16), d = cb - 128, e = cr - 128;
  out[0] = Clamp8((c + 409 * e + 128) >> 8);
  out[1] = Clamp8((c - 100 * d - 208 * e + 128) >> 8);
  out[2] = Clamp8((c + 516 * d + 128) >> 8);
  out[3] = 255;
}

}  // namespace

bool VIHostReadShownYuv422(std::vector<u8>* rgba, u32* width, u32* height) {
  Irq irq;
  if (!s_vi.configured || (s_vi.shown.frameBuffer == nullptr && !s_vi.shown.black)) {
    return false;
  }
  const u32 w = s_vi.mode.fbWidth, h = s_vi.mode.xfbHeight;
  // Rows are padded to 16 pixels of two bytes: a width of 650 becomes 656 pixels, or 1312 bytes.
  const size_t stride = (static_cast<size_t>(w) + 15) / 16 * 16 * 2;
  rgba->assign(static_cast<size_t>(w) * h * 4, 0);
  for (size_t i = 3; i < rgba->size(); i += 4) {
    (*rgba)[i] = 255;
  }
  *width = w;
  *height = h;
  // Tested before the buffer is touched, since a black screen may have a null frame buffer.
  if (s_vi.shown.black) {
    return true;
  }
  const u8* fb = static_cast<const u8*>(s_vi.shown.frameBuffer);
  for (u32 y = 0; y < h; ++y) {
    const u8* row = fb + y * stride;
    u8* out = rgba->data() + static_cast<size_t>(y) * w * 4;
    for (u32 x = 0; x < w; ++x) {
      // Steps back to the even pixel of the pair. Pixel 5 uses the pair at byte 8, takes its luma
      // from pair[2] and shares the chroma with pixel 4.
      const u8* pair = row + (x & ~1u) * 2;  // Y0 Cb Y1 Cr
      YuvToRgb(pair[(x & 1) * 2], pair[1], pair[3], out + x * 4);
    }
  }
  return true;
}
