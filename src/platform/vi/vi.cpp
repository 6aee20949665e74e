// The video interface state and its retraces. Everything here is guarded by the interrupt
// lock, as the retrace callbacks expect.

#include "platform/vi/vi.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/os.h"
#include "platform/vi/vi_host.h"

namespace {

// 59.94 Hz: 1001 / 60000 s per retrace.
constexpr std::chrono::nanoseconds kRetracePeriod{1001000000LL / 60};

struct Pending {
  void* frameBuffer = nullptr;
  bool black = false;
};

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
  bool threadRunning = false;
};

ViState s_vi;
std::atomic<VIHostRetraceListener> s_listener{nullptr};

void TellListener(u32 retraceCount) {
  if (VIHostRetraceListener l = s_listener.load()) {
    l(retraceCount);
  }
}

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
    next += kRetracePeriod;
    u32 count = 0;
    {
      Irq irq;
      if (!s_vi.realtime) {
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
  s_vi.threadRunning = pthread_create(&tid, &attr, RetraceThread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!s_vi.threadRunning) {
    OSReport("VI: the host refused the retrace thread; retraces stay headless\n");
    s_vi.realtime = false;
  }
}

}  // namespace

void VIInit() {}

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

void VIWaitForRetrace() {
  u32 count = 0;
  bool made = false;
  {
    Irq irq;
    if (!s_vi.realtime) {
      Retrace();
      count = s_vi.retraceCount;
      made = true;
    }
  }
  if (made) {
    TellListener(count);
    return;
  }
  Irq irq;
  u32 seen = s_vi.retraceCount;
  while (s_vi.retraceCount == seen) {
    OSSleepThread(&s_vi.retraceQueue);
  }
}

u32 VIGetNextField() {
  Irq irq;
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

void VIHostSetTvFormat(u32 format) {
  Irq irq;
  s_vi.tvFormat = format;
}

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
