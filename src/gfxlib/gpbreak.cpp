// The ring of pending graphics-processor breakpoints. The processor has one hardware breakpoint:
// it is armed at the oldest pending entry (the tail), and each release re-arms it at the next
// pending entry or disarms it, so the processor stops at every pending breakpoint in FIFO order
// and each stop lasts until the CPU releases it.
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "platform/vi/vi.h"

namespace QelGLInternal {

RenderContextPrivate::GPBreak RenderContextPrivate::gGPBreaklist[kGPBreakEntries];
std::atomic<uint32_t> RenderContextPrivate::gGPBreakPointHead{0};
std::atomic<uint32_t> RenderContextPrivate::gGPBreakPointTail{0};
std::atomic<bool> RenderContextPrivate::GPBreak::gBreakSet{false};

namespace {

// Retraces a full ring is given to drain before the new breakpoint is refused (two seconds).
constexpr uint32_t kMaxRingWaitRetraces = 120;

uint32_t NextEntry(uint32_t index) { return (index + 1) % RenderContextPrivate::kGPBreakEntries; }

}  // namespace

bool RenderContextPrivate::SetGPBreakPoint(uint32_t value, BreakCallback callback) {
  const uint32_t head = gGPBreakPointHead.load(std::memory_order_acquire);
  if (!gGPBreaklist[head].SetGPBreak(value, callback)) return false;
  gGPBreakPointHead.store(NextEntry(head), std::memory_order_release);
  return true;
}

void RenderContextPrivate::ReleaseGPBreakPoint() {
  BOOL level = OSDisableInterrupts();
  const uint32_t tail = gGPBreakPointTail.load(std::memory_order_acquire);
  const uint32_t next = NextEntry(tail);
  if (gGPBreaklist[tail].IsPending()) {
    // The tail moves before the breakpoint is re-armed: the processor may reach the next stop
    // within the arming call, and its interrupt must find that entry at the tail.
    gGPBreakPointTail.store(next, std::memory_order_release);
    gGPBreaklist[tail].ReleaseGPBreak(gGPBreaklist[next]);
  }
  OSRestoreInterrupts(level);
}

void RenderContextPrivate::ProcessGPBreakPoint() {
  gGPBreaklist[gGPBreakPointTail.load(std::memory_order_acquire)].ProcessGPBreak();
}

// A pending entry is never overwritten: the ring drains as the processor passes its stops, and
// those are released by retraces (a frame's end) and by the tokens in front of them.
bool RenderContextPrivate::GPBreak::WaitUntilFree() {
  for (uint32_t retraces = 0; IsPending(); ++retraces) {
    if (retraces == kMaxRingWaitRetraces) {
      QelGL::PrintMessage(0, "RenderContext - all %u breakpoints stay pending; breakpoint refused\n",
                          static_cast<unsigned>(kGPBreakEntries));
      return false;
    }
    GXFlush();
    VIWaitForRetrace();
  }
  return true;
}

bool RenderContextPrivate::GPBreak::SetGPBreak(uint32_t value, BreakCallback callback) {
  if (!WaitUntilFree()) return false;
  GXFlush();
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  if (!write) {
    QelGL::PrintMessage(0, "RenderContext - no command FIFO yet; breakpoint refused\n");
    return false;
  }
  m_value = value;
  m_callback = callback;
  // With interrupts off, so a release in an interrupt never sees a half-filled entry.
  BOOL level = OSDisableInterrupts();
  m_fifoAddress.store(reinterpret_cast<uintptr_t>(write), std::memory_order_release);
  if (!gBreakSet.load(std::memory_order_acquire)) {
    gBreakSet.store(true, std::memory_order_release);
    GXEnableBreakPt(write);
  }
  OSRestoreInterrupts(level);
  return true;
}

bool RenderContextPrivate::GPBreak::ReleaseGPBreak(GPBreak& next) {
  if (!IsPending()) return false;
  // Freed before the breakpoint moves, for the same reason the tail moves first.
  m_fifoAddress.store(0, std::memory_order_release);
  if (next.IsPending()) {
    gBreakSet.store(true, std::memory_order_release);
    GXEnableBreakPt(reinterpret_cast<void*>(next.m_fifoAddress.load(std::memory_order_acquire)));
  } else {
    gBreakSet.store(false, std::memory_order_release);
    GXDisableBreakPt();
  }
  return true;
}

void RenderContextPrivate::GPBreak::ProcessGPBreak() {
  if (IsPending() && m_callback) m_callback(m_value);
}

}  // namespace QelGLInternal
