/*
 * Tracks live audio-RAM blocks in a table sorted by address and hands out the gaps between them.
 * SNDARAM_init must supply the table and SNDARAM_setpool the bounds before an allocation can
 * succeed. The SNDPLATFORM calls reach this table only when their hook is unset.
 */
#include "audiolib/sndaram.h"

#include "audiolib/sndmem.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndutil_local.h"

namespace {

SNDARAMSTATE g_aram{};

uint32_t EndOf(const SNDARAMREC& rec) { return rec.addr + uint32_t(rec.size); }

}  // namespace

void SNDARAM_init(int maxallocs) {
  if (maxallocs < 0) maxallocs = 0;
  // The counts are 16-bit, so a larger value would wrap in the cast below.
  if (maxallocs > 0xFFFF) maxallocs = 0xFFFF;
  SNDSYS_entercritical();
  g_aram.pr = static_cast<SNDARAMREC*>(SNDMEMI_allocz(maxallocs * int(sizeof(SNDARAMREC))));
  SNDSYS_leavecritical();
  g_aram.maxallocs = g_aram.pr ? uint16_t(maxallocs) : 0;
  g_aram.numallocs = 0;
}

void SNDARAM_setpool(uint32_t addr, int size) {
  // Starting no lower than byte 32 keeps unit 0 out of the pool, so address 0 can mean failure.
  // With addr 100 and size 100 the units run from 4 up to 6, bytes 128 to 192.
  const uint32_t start = addr > 32 ? addr : 32;
  g_aram.startaddr = (start + 31) / 32;
  const uint64_t end = uint64_t(addr) + uint64_t(size > 0 ? size : 0);
  g_aram.endaddr = uint32_t(end / 32);
}

uint32_t SNDARAM_alloc(int size) {
  if (!g_aram.pr || g_aram.numallocs >= g_aram.maxallocs || size < 0) return 0;
  const uint32_t units = (uint32_t(size) + 31) / 32;
  int position = g_aram.numallocs;
  uint32_t gapStart = g_aram.startaddr;
  bool found = false;
  for (int i = 0; i < g_aram.numallocs; ++i) {
    uint32_t gapEnd = g_aram.pr[i].addr < g_aram.endaddr ? g_aram.pr[i].addr : g_aram.endaddr;
    if (GapFits(gapStart, gapEnd, units)) {
      position = i;
      found = true;
      break;
    }
    // Moves only forward, so a block below the pool's start can't pull the gap back.
    if (EndOf(g_aram.pr[i]) > gapStart) gapStart = EndOf(g_aram.pr[i]);
  }
  if (!found && !GapFits(gapStart, g_aram.endaddr, units)) return 0;
  // Shifts from the top down so no record is overwritten before it is copied.
  for (int i = g_aram.numallocs; i > position; --i) g_aram.pr[i] = g_aram.pr[i - 1];
  g_aram.pr[position] = SNDARAMREC{gapStart, int32_t(units)};
  ++g_aram.numallocs;
  return gapStart * 32;
}

void SNDARAM_free(uint32_t addr) {
  if (!g_aram.pr) return;
  const uint32_t unit = addr / 32;
  for (int i = 0; i < g_aram.numallocs; ++i) {
    if (g_aram.pr[i].addr != unit) continue;
    for (int k = i; k + 1 < g_aram.numallocs; ++k) g_aram.pr[k] = g_aram.pr[k + 1];
    --g_aram.numallocs;
    return;
  }
}

void SNDARAM_restore() {
  if (!g_aram.pr) return;
  SNDSYS_entercritical();
  SNDMEMI_free(g_aram.pr);
  SNDSYS_leavecritical();
  // Clears the pool bounds too, so both setup calls are needed again.
  g_aram = SNDARAMSTATE{};
}

const SNDARAMSTATE& SNDARAM_state() { return g_aram; }

uint32_t SNDPLATFORM_memalloc(int, int size) {
  const int rounded = (size + 31) & ~31;
  if (const auto hook = SNDSYS_options().vec.aramalloc) return hook(rounded);
  return SNDARAM_alloc(rounded);
}

void SNDPLATFORM_memfree(int, uint32_t addr) {
  if (const auto hook = SNDSYS_options().vec.aramfree) {
    hook(addr);
    return;
  }
  SNDARAM_free(addr);
}
