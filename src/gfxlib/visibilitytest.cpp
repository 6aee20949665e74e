// Visibility tests: the graphics processor counts the pixels a group of draws submitted to the
// depth test and the pixels that passed it. A test's stop sends a token carrying its slot with a
// processor breakpoint right behind it, so no later draw moves the counters before the token's
// callback has read them; the callback then lets the processor go on.
//
// Which comes first, the token's callback or the processor reaching the breakpoint, depends on
// when the processor runs the commands: whichever of the two comes second lets it go.
#include "gfxlib/rendercontext.h"

namespace QelGL {

bool RenderContextExtensionBase::gVisibilityTestStarted = false;

namespace {

using RP = QelGLInternal::RenderContextPrivate;

constexpr uint16_t kVisibilityTokenKind = 0x4000;

bool IsSlot(int slot) { return slot >= 0 && slot < RenderContextExtensionBase::kVisibilitySlots; }

}  // namespace

void RenderContextExtensionBase::StartVisibilityTest() {
  gVisibilityTestStarted = true;
  GXClearPixMetric();
}

bool RenderContextExtensionBase::StopVisibilityTest(int slot) {
  if (!gVisibilityTestStarted || !IsSlot(slot)) return false;
  gVisibilityTestStarted = false;
  GXPixModeSync();
  BOOL level = OSDisableInterrupts();
  RP::gVisibilityValid[slot].store(0, std::memory_order_relaxed);
  GXSetDrawSync(static_cast<uint16_t>(slot | kVisibilityTokenKind));
  RP::SetGPBreakPoint(static_cast<uint32_t>(slot), RP::VisibilityTestCallback);
  OSRestoreInterrupts(level);
  return true;
}

bool RenderContextExtensionBase::GetVisibilityTestResult(int slot, uint16_t& passed, uint16_t& submitted) {
  passed = submitted = 0;
  if (!IsSlot(slot) || RP::gVisibilityValid[slot].load(std::memory_order_acquire) == 0) return false;
  passed = RP::gPixPassedZTest[slot].load(std::memory_order_relaxed);
  submitted = RP::gPixSubmitted[slot].load(std::memory_order_relaxed);
  return true;
}

}  // namespace QelGL

namespace QelGLInternal {

std::atomic<uint16_t> RenderContextPrivate::gPixPassedZTest[QelGL::RenderContextExtensionBase::kVisibilitySlots];
std::atomic<uint16_t> RenderContextPrivate::gPixSubmitted[QelGL::RenderContextExtensionBase::kVisibilitySlots];
std::atomic<uint8_t> RenderContextPrivate::gVisibilityValid[QelGL::RenderContextExtensionBase::kVisibilitySlots];

// The counters are 32 bits wide; each slot keeps the sum of their low halves, modulo 65,536.
void RenderContextPrivate::ReceiveVisibilityResult(uint32_t slot) {
  u32 topIn = 0, topOut = 0, bottomIn = 0, bottomOut = 0, clocksIn = 0, copyClocks = 0;
  GXReadPixMetric(&topIn, &topOut, &bottomIn, &bottomOut, &clocksIn, &copyClocks);
  const auto low = [](u32 v) { return v & 0xFFFFu; };
  gPixPassedZTest[slot].store(static_cast<uint16_t>(low(topOut) + low(bottomOut)), std::memory_order_relaxed);
  gPixSubmitted[slot].store(static_cast<uint16_t>(low(topIn) + low(bottomIn)), std::memory_order_relaxed);
  gVisibilityValid[slot].store(1, std::memory_order_release);
  // The processor waits at the test's breakpoint only once that is armed and reached; before
  // that, the breakpoint's own callback lets it go.
  const uint32_t tail = gGPBreakPointTail.load(std::memory_order_acquire);
  if (gGPBreaklist[tail].IsPendingFor(slot, VisibilityTestCallback)) ReleaseGPBreakPoint();
}

void RenderContextPrivate::VisibilityTestCallback(uint32_t slot) {
  if (slot < QelGL::RenderContextExtensionBase::kVisibilitySlots &&
      gVisibilityValid[slot].load(std::memory_order_acquire) != 0)
    ReleaseGPBreakPoint();
}

}  // namespace QelGLInternal
