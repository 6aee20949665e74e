// DMA: transfers from main memory to audio RAM through the DMA queue, one slot per pending
// transfer, posted again when one has waited too long.
#include <climits>

#include "audiolib/sndplatform_local.h"
#include "corelib/sysprint.h"

using namespace snddrv;

namespace {

constexpr uint32_t kRepostTicks = 201;

int g_reposts = 0;

void SNDDRV_dmcallback(uintptr_t request) {
  const int handle = int(reinterpret_cast<ARQRequest*>(request)->owner);
  SNDDRV& d = Drv();
  d.dmatransferred = handle;
  for (SNDDRVDMATYPE& slot : d.dmablocks) {
    if (slot.handle == handle) slot.handle = -1;
  }
}

int FreeDmaSlot() {
  for (int i = 0; i < SNDDRV_DMASLOTS; ++i) {
    if (Drv().dmablocks[i].handle == -1) return i;
  }
  return -1;
}

}  // namespace

namespace snddrv {

// Takes back the transfers still queued from [from, to) (every one without a range) and waits
// for one being copied, whose callback frees its slot. Afterwards none of them reads a source
// the caller may free, and no slot's record still belongs to the queue when the next start
// marks every slot free and posts through them again. Interrupts must be enabled: the callback
// needs them.
void FinishTransfers(const uint8_t* from, const uint8_t* to) {
  SNDDRV& d = Drv();
  for (;;) {
    bool copying = false;
    const BOOL level = OSDisableInterrupts();
    for (SNDDRVDMATYPE& b : d.dmablocks) {
      if (b.handle == -1 || (from && (b.source < from || b.source >= to))) continue;
      if (ARQRemoveRequest(&b.arq)) {
        b.handle = -1;
      } else {
        copying = true;
      }
    }
    OSRestoreInterrupts(level);
    if (!copying) return;
    OSYieldThread();
  }
}

}  // namespace snddrv

int SNDDRV_dmapost(uint32_t priority, void* src, uint32_t dst, int size, int failindex) {
  SNDDRV& d = Drv();
  // Exactly the caller's bytes: rounding the length up to whole 32-byte units would read past
  // the end of a source that is not padded (the audio-RAM blocks themselves are whole units).
  const uint32_t length = uint32_t(size < 0 ? 0 : size);
  const BOOL level = OSDisableInterrupts();
  int slot = failindex;
  if (slot < 0) {
    slot = FreeDmaSlot();
    if (slot < 0) {
      OSRestoreInterrupts(level);
      SysPrintMsg("SNDDRV: all %d transfer slots are pending\n", SNDDRV_DMASLOTS);
      return SNDERR_NOVOICE;
    }
    SNDDRVDMATYPE& b = d.dmablocks[slot];
    b.handle = d.dmaissued;
    d.dmaissued = d.dmaissued == INT_MAX ? 0 : d.dmaissued + 1;
  }
  SNDDRVDMATYPE& b = d.dmablocks[slot];
  b.priority = priority;
  b.source = static_cast<uint8_t*>(src);
  b.dest = dst;
  b.length = length;
  b.tick = GS().audiotick;
  const int handle = b.handle;
  if (!ARQPostRequest(&b.arq, uint32_t(handle), ARQ_TYPE_MRAM_TO_ARAM, priority, uintptr_t(src), dst, length,
                      SNDDRV_dmcallback)) {
    b.handle = -1;
    OSRestoreInterrupts(level);
    return SNDERR_NOVOICE;
  }
  OSRestoreInterrupts(level);
  return handle;
}

int SNDPLATFORM_download(int, void* src, uint32_t aramdst, int size) {
  DCFlushRange(src, uint32_t(size));
  return SNDDRV_dmapost(ARQ_PRIORITY_LOW, src, aramdst, size, -1);
}

int SNDPLATFORM_downloadcomplete(int handle) {
  if (handle < 0) return 1;  // a transfer that was never posted
  SNDDRV& d = Drv();
  const BOOL level = OSDisableInterrupts();
  for (int i = 0; i < SNDDRV_DMASLOTS; ++i) {
    SNDDRVDMATYPE& b = d.dmablocks[i];
    if (b.handle != handle) continue;
    if (GS().audiotick - b.tick >= kRepostTicks && ARQRemoveRequest(&b.arq)) {
      ++g_reposts;
      SNDDRV_dmapost(b.priority, b.source, b.dest, int(b.length), i);
    }
    OSRestoreInterrupts(level);
    return 0;
  }
  OSRestoreInterrupts(level);
  return 1;
}

int SNDPLATFORMHOST_reposts() { return g_reposts; }
