/*
 * Controller data passes through two arrays: the sampling callback fills s_samples, and PAD_update
 * copies that to gPadStatus, which the query functions read. Code outside the callback touches
 * s_samples only with interrupts off, so a sample cannot arrive halfway through a copy. PAD_init
 * installs the callback; PAD_restore removes it and resets both arrays.
 */
#include "corelib/pad.h"

#include "platform/os/os.h"

namespace {

PADStatus s_samples[PAD_MAX_CONTROLLERS];   // written by the sampling callback
PADStatus gPadStatus[PAD_MAX_CONTROLLERS];  // latched, read by the game
bool s_started = false;
PADSamplingCallback s_previous = nullptr;

void ClearAll() {
  for (int i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    s_samples[i] = PADStatus{};
    s_samples[i].err = PAD_ERR_NO_CONTROLLER;
    gPadStatus[i] = s_samples[i];
  }
}

// Interrupt context: a transfer error keeps the previous sample.
void iPADVBLUpdate() {
  PADStatus read[PAD_MAX_CONTROLLERS];
  PADRead(read);
  PADClamp(read);
  for (int i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    if (read[i].err != PAD_ERR_TRANSFER) s_samples[i] = read[i];
  }
}

}  // namespace

int PAD_init() {
  // A second pass would save iPADVBLUpdate as its own predecessor, and PAD_restore would then
  // leave it installed.
  if (s_started) return 1;
  BOOL level = OSDisableInterrupts();
  ClearAll();
  OSRestoreInterrupts(level);
  PADInit();
  s_previous = PADSetSamplingCallback(iPADVBLUpdate);
  SISetSamplingRate(0);
  s_started = true;
  return 1;
}

int PAD_restore() {
  if (!s_started) return 1;
  // The callback goes first, so that no later sample overwrites the records cleared below.
  PADSetSamplingCallback(s_previous);
  SISetSamplingRate(0);
  BOOL level = OSDisableInterrupts();
  ClearAll();
  OSRestoreInterrupts(level);
  s_started = false;
  return 1;
}

int PAD_update(int /*arg*/, int /*lateness*/) {
  BOOL level = OSDisableInterrupts();
  for (int i = 0; i < PAD_MAX_CONTROLLERS; ++i) gPadStatus[i] = s_samples[i];
  OSRestoreInterrupts(level);

  u32 resetMask = 0;
  for (int i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    const u32 type = SIProbe(i);
    level = OSDisableInterrupts();
    if (type == SI_GC_CONTROLLER || type == SI_GC_CORDLESS) {
      if (gPadStatus[i].err == PAD_ERR_NO_CONTROLLER) {
        resetMask |= PADChanBit(i);
        // Once marked not ready, the port is not reset again by the next update unless a newer
        // sample reports it absent.
        s_samples[i].err = PAD_ERR_NOT_READY;
      }
    } else {
      s_samples[i].err = PAD_ERR_NO_CONTROLLER;
    }
    OSRestoreInterrupts(level);
  }
  if (resetMask) PADReset(resetMask);
  return 0;
}

const PADStatus* PAD_getdataptr(int port) {
  if (port < 0 || port >= PAD_MAX_CONTROLLERS) return nullptr;
  return &gPadStatus[port];
}

int PAD_active(int port) {
  const PADStatus* s = PAD_getdataptr(port);
  return s && s->err == PAD_ERR_NONE ? 1 : 0;
}

// PAD_active also rejects ports outside 0-3, so the array is indexed only in range.
uint32_t PAD_state(int port) { return PAD_active(port) ? gPadStatus[port].button : 0; }

int PAD_scan(uint32_t mask) {
  for (int i = 0; i < PAD_MAX_CONTROLLERS; ++i) {
    if (PAD_active(i) && (gPadStatus[i].button & mask)) return 1;
  }
  return 0;
}
