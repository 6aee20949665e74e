#include "audiolib/sndbank.h"

#include <cstring>

#include "audiolib/mtdec.h"
#include "audiolib/qellayer3.h"
#include "audiolib/sndaram.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys_local.h"
#include "audiolib/xadec.h"
#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "platform/os/os.h"

namespace {

constexpr int kPieceBytes = 4096;
constexpr int kAramSlack = 48;

int BankRefused(const char* what) {
  SysPrintMsg("SNDBANK: %s; bank refused\n", what);
  return SNDERR_BADDATA;
}

uint32_t BE32(const uint8_t* p) { return corelib::LoadBE<uint32_t>(p); }
uint16_t BE16(const uint8_t* p) { return corelib::LoadBE<uint16_t>(p); }
int NumPatches(const uint8_t* bank) { return BE16(bank + 6); }
uint32_t HdrSize(const uint8_t* bank) { return BE32(bank + 8); }
uint32_t SpuSize(const uint8_t* bank) { return BE32(bank + 12); }
uint32_t IopSize(const uint8_t* bank) { return BE32(bank + 16); }

// Patch i of a header whose table was checked, or null for an empty entry or one that points
// outside the header.
const uint8_t* PatchAt(const uint8_t* bank, uint32_t hdrsize, int i) {
  const uint32_t entry = uint32_t(BANK_HEADBYTES + 4 * i);
  const uint32_t offset = BE32(bank + entry);
  if (offset == 0) return nullptr;
  const uint64_t at = uint64_t(entry) + offset;
  return at < hdrsize ? bank + at : nullptr;
}

// Bytes one channel's data takes at least for the timbre's codec: exact for 16-bit PCM and DSP
// ADPCM; for XA ADPCM every 28 frames take a block of 15 bytes or more; the speech and layer-3
// codecs have frames of varying size, so their data must at least begin inside the bank (the
// speech frames and the layer-3 variant's frames are then walked in full by RunInside). Codecs
// without a decoder read nothing.
int64_t MinChannelBytes(int samplerep, int64_t frames) {
  if (frames <= 0) return 0;
  switch (samplerep) {
    case SNDCODEC_PCM16BE:
      return frames * 2;
    case SNDCODEC_DSPADPCM:
      return (frames + 13) / 14 * 8;
    case SNDCODEC_XAADPCM:
      return (frames + 27) / 28 * 15;
    case SNDCODEC_MT10:
    case SNDCODEC_MT5:
    case SNDCODEC_MP3:
    case SNDCODEC_LAYER3:
      return 1;
    default:
      return 0;
  }
}

bool LoopFits(const SNDIPATCHHEADER& h) {
  if (h.totalframes < 0) return false;
  if (h.sustainend < 0) return true;
  return h.sustainstart >= 0 && h.sustainstart <= h.sustainend && h.sustainend < h.totalframes;
}

bool Inside(int64_t at, int64_t bytes, int64_t size) { return at >= 0 && at <= size && bytes <= size - at; }

bool IsMt(const SNDIPATCHHEADER& h) { return h.samplerep == SNDCODEC_MT10 || h.samplerep == SNDCODEC_MT5; }

// The MT unpackers read a looping timbre's lead (up to the loop) and its loop body as codec
// version 1, a one-shot timbre by its data version.
int MtCodecVersion(const SNDIPATCHHEADER& h) { return h.sustainend >= 0 || h.platformver > 2 ? 1 : 0; }

// The data of `frames` frames at `at` lies inside the header. XA blocks are 15 or 61 bytes by their
// first byte, MT frames are read bit by bit, and layer-3 variant frames are as long as their side
// information says, so each run is walked within the header (the variant's with the decoder delay
// its player drops first).
bool RunInside(const SNDIPATCHHEADER& h, const uint8_t* bank, int64_t at, int64_t frames, uint32_t hdrsize) {
  if (frames <= 0) return Inside(at, MinChannelBytes(h.samplerep, frames), hdrsize);
  if (IsMt(h)) {
    return Inside(at, 0, hdrsize) && MTI_runbytes(bank + at, int64_t(hdrsize) - at, frames, MtCodecVersion(h)) >= 0;
  }
  if (h.samplerep == SNDCODEC_XAADPCM) {
    return Inside(at, 0, hdrsize) && XAI_runbytes(bank + at, int64_t(hdrsize) - at, frames) >= 0;
  }
  if (h.samplerep == SNDCODEC_LAYER3) {
    return Inside(at, 0, hdrsize) && QELL3I_runbytes(bank + at, int64_t(hdrsize) - at, frames) >= 0;
  }
  return Inside(at, MinChannelBytes(h.samplerep, frames), hdrsize);
}

// The samples a timbre's voices would read lie inside the bank: on DSP voices the channels follow
// one another in the sample data; on software voices each channel, and each channel's loop body
// (which counts from channel 0's data), lies inside the header.
int CheckSamples(const SNDIPATCHHEADER& h, const uint8_t* bank, const uint8_t* slot, uint32_t hdrsize,
                 uint32_t spubytes, int* firstoffset) {
  if (!LoopFits(h)) return BankRefused("a timbre's loop lies outside its frames");
  const int64_t bytes = MinChannelBytes(h.samplerep, h.totalframes);
  if (h.rendermode & kPlayLocDsp) {
    if (spubytes > 0 && !slot) return BankRefused("a DSP timbre has no audio-RAM address tag");
    if (*firstoffset == 0) *firstoffset = h.sampleoffset[0];
    const int64_t at = int64_t(h.sampleoffset[0]) - *firstoffset;
    if (!Inside(at, bytes * h.numchan, spubytes)) return BankRefused("a timbre's samples lie outside the sample data");
  }
  if ((h.rendermode & 0x004) || h.rendermode == 0) {
    const int64_t loopframes = h.sustainend >= 0 ? int64_t(h.sustainend) - h.sustainstart + 1 : 0;
    // A looping MT timbre plays its lead only up to the loop, and always reads its loop body from
    // the loop offset (the lead itself when the offset is 0).
    const bool mtloop = IsMt(h) && h.sustainend >= 0;
    const int64_t leadframes = mtloop ? h.sustainstart : h.totalframes;
    for (int c = 0; c < h.numchan; ++c) {
      if (!RunInside(h, bank, h.sampleoffset[c], leadframes, hdrsize)) {
        return BankRefused("a timbre's samples lie outside the header");
      }
      const int64_t loop = int64_t(h.sampleoffset[0]) + h.loopoffset[c];
      if (!RunInside(h, bank, loop, h.loopoffset[c] != 0 || mtloop ? loopframes : 0, hdrsize)) {
        return BankRefused("a timbre's loop data lies outside the header");
      }
    }
  }
  return 0;
}

bool Offer() { return GS().numuserdataclients > 0; }

// Runs fn(header, slot) on every timbre of every "PT" patch of a checked header.
template <typename Fn>
void ForEachTimbre(uint8_t* bank, Fn fn) {
  const uint32_t hdrsize = HdrSize(bank);
  const SNDIPATCHREGION region{bank, bank + hdrsize};
  for (int i = 0; i < NumPatches(bank); ++i) {
    const uint8_t* patch = PatchAt(bank, hdrsize, i);
    if (!patch || !SNDI_istaggedpatch(patch, uint32_t(region.hi - patch))) continue;
    const uint8_t* timbre = patch + 4;
    for (int more = 1; more > 0;) {
      SNDIPATCHHEADER h;
      uint8_t* slot = nullptr;
      more = SNDI_parsetimbre(&timbre, &h, region, &slot);
      if (more < 0) break;
      fn(h, slot);
    }
  }
}

}  // namespace

void SNDBANKI_offerbank(uint8_t* bank, int type, int bhandle) {
  if (!Offer()) return;
  ForEachTimbre(bank, [&](SNDIPATCHHEADER& h, uint8_t*) { SNDI_offeruserdata(type, &h, bhandle, 0); });
}

namespace {

// Image of `size` bytes: head, header, other-processor and sample data all inside it.
int CheckImage(const uint8_t* bank, int size) {
  if (!bank || size < BANK_HEADBYTES) return BankRefused("a bank is shorter than its head");
  const uint64_t total = uint64_t(HdrSize(bank)) + IopSize(bank) + SpuSize(bank);
  if (HdrSize(bank) > uint32_t(size) || total > uint64_t(size)) return BankRefused("a bank is longer than its bytes");
  if (SpuSize(bank) > 0x7FFFFFFF - 64) return BankRefused("a bank's sample data is too large");
  return SNDBANKI_checkheader(bank, HdrSize(bank), SpuSize(bank));
}

int UploadAndWait(uint8_t* src, uint32_t aram, int size) {
  for (int done = 0; done < size;) {
    const int piece = size - done < kPieceBytes ? size - done : kPieceBytes;
    const int dma = SNDPLATFORM_download(kPlayLocDsp, src + done, aram + uint32_t(done), piece);
    if (dma < 0) {
      OSYieldThread();
      continue;
    }
    while (!SNDPLATFORM_downloadcomplete(dma)) OSYieldThread();
    done += piece;
  }
  return 0;
}

uint8_t g_loadingSentinel;

}  // namespace

int SNDBANKI_checkheader(const uint8_t* bank, uint32_t hdrbytes, uint32_t spubytes) {
  if (hdrbytes < BANK_HEADBYTES) return BankRefused("a bank header is shorter than its head");
  const int n = NumPatches(bank);
  const uint32_t hdrsize = HdrSize(bank);
  if (n > BANK_MAXPATCHES) return BankRefused("a bank has more than 512 patches");
  if (hdrsize > hdrbytes || hdrsize < uint32_t(BANK_HEADBYTES + 4 * n))
    return BankRefused("a bank's patch table does not fit");
  const SNDIPATCHREGION region{bank, bank + hdrsize};
  int firstoffset = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t entry = uint32_t(BANK_HEADBYTES + 4 * i);
    if (BE32(bank + entry) == 0) continue;
    const uint8_t* patch = PatchAt(bank, hdrsize, i);
    if (!patch) return BankRefused("a patch offset points outside the header");
    const uint32_t avail = uint32_t(region.hi - patch);
    if (SNDI_isgenericpatch(patch, avail)) {
      SNDSAMPLEFORMAT sf;
      SNDSAMPLEATTR sa;
      SNDSAMPLEDESC sd;
      const int r = SNDI_patchtohdrgen(patch, region, &sf, &sa, &sd);
      if (r < 0) return r;
      // Its one timbre plays on software voices from the samples its tags name.
      const uint8_t* timbre = patch + 8;
      SNDIPATCHHEADER h;
      const int more = SNDI_parsetimbre(&timbre, &h, region, nullptr);
      if (more < 0) return more;
      h.rendermode = 0x004;
      const int checked = CheckSamples(h, bank, nullptr, hdrsize, spubytes, &firstoffset);
      if (checked < 0) return checked;
      continue;
    }
    if (!SNDI_istaggedpatch(patch, avail)) return BankRefused("a patch starts with neither PT nor GSTR");
    const uint8_t* timbre = patch + 4;
    for (int more = 1; more > 0;) {
      SNDIPATCHHEADER h;
      uint8_t* slot = nullptr;
      more = SNDI_parsetimbre(&timbre, &h, region, &slot);
      if (more < 0) return more;
      const int r = CheckSamples(h, bank, slot, hdrsize, spubytes, &firstoffset);
      if (r < 0) return r;
    }
  }
  return 0;
}

BANKLIST* SNDBANKI_slot(int b) {
  auto* list = static_cast<BANKLIST*>(GS().banklist);
  if (!list || b < 0 || b >= GS().sso.set.maxbanks) return nullptr;
  return &list[b];
}

int SNDBANKI_valid(int b) {
  const BANKLIST* s = SNDBANKI_slot(b);
  if (!s || !s->phdr) return SNDERR_BADHANDLE;
  return s->locked ? SNDERR_BUSY : 0;
}

SNDIPATCHREGION SNDBANKI_header(int b) {
  if (SNDBANKI_valid(b) != 0) return {nullptr, nullptr};
  uint8_t* bank = SNDBANKI_slot(b)->phdr;
  return {bank, bank + HdrSize(bank)};
}

int SNDBANKI_takeslot(uint8_t* phdr) {
  SNDSYS_entercritical();
  for (int i = 0; i < GS().sso.set.maxbanks; ++i) {
    BANKLIST* s = SNDBANKI_slot(i);
    if (!s || s->phdr) continue;
    s->phdr = phdr ? phdr : &g_loadingSentinel;
    s->locked = 1;
    s->pspuram = 0;
    SNDSYS_leavecritical();
    return i;
  }
  SNDSYS_leavecritical();
  SysPrintMsg("SNDBANK: no free bank slot\n");
  return SNDERR_NOVOICE;
}

void SNDBANKI_freeslot(int b) {
  SNDSYS_entercritical();
  if (BANKLIST* s = SNDBANKI_slot(b)) {
    if (s->pspuram) SNDPLATFORM_memfree(kPlayLocDsp, s->pspuram);
    *s = BANKLIST{};
  }
  SNDSYS_leavecritical();
}

void SNDBANKI_resolve(uint8_t* bank, uint32_t aramblock, int bhandle) {
  int firstoffset = 0;
  const bool offer = Offer();
  ForEachTimbre(bank, [&](SNDIPATCHHEADER& h, uint8_t* slot) {
    if (!(h.rendermode & kPlayLocDsp)) return;
    uint32_t addr = SNDI_aramaddr(slot);
    h.paudioramaddr = slot ? &addr : nullptr;
    SNDPLATFORM_asyncresolvetimbre(&h, aramblock, &firstoffset);
    SNDI_setaramaddr(slot, addr);
    h.paudioramaddr = nullptr;
    if (offer) SNDI_offeruserdata(0, &h, bhandle, 0);
  });
}

int SNDbankadd(int* pbhandle, void* pbank, int size) {
  GS().bankremove = SNDBANKI_restoreremove;
  auto* bank = static_cast<uint8_t*>(pbank);
  const int check = CheckImage(bank, size);
  if (check < 0) return check;
  const int b = SNDBANKI_takeslot(bank);
  if (b < 0) return b;
  *pbhandle = b;
  const uint32_t spusize = SpuSize(bank);
  if (spusize) {
    SNDSYS_entercritical();
    const uint32_t aram = SNDPLATFORM_memalloc(kPlayLocDsp, int(spusize) + kAramSlack);
    SNDBANKI_slot(b)->pspuram = aram;
    SNDSYS_leavecritical();
    if (!aram) {
      SNDBANKI_freeslot(b);
      SysPrintMsg("SNDBANK: no audio RAM for %u bytes of samples\n", unsigned(spusize));
      return SNDERR_NOMEMORY;
    }
    UploadAndWait(bank + HdrSize(bank) + IopSize(bank), aram, int(spusize));
    SNDSYS_entercritical();
    SNDBANKI_resolve(bank, aram, b);
    SNDSYS_leavecritical();
  }
  SNDBANKI_offerbank(bank, 0, b);
  SNDBANKI_slot(b)->locked = 0;
  return spusize || IopSize(bank) ? 7 : 8;
}

int SNDbankremove(int b) {
  if (b == -1) {
    for (int i = 0; i < GS().sso.set.maxbanks; ++i) {
      if (SNDBANKI_valid(i) == 0) SNDbankremove(i);
    }
    return 0;
  }
  if (SNDBANKI_valid(b) != 0) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  CHANPUB* chan = SNDI_chan();
  for (int v = 0; chan && v < GS().voicestotal; ++v) {
    const CHANPUB& c = chan[v];
    if (c.status != 0 && c.masterchan < 0 && c.handle >= 0 && c.bhandle == b) SNDstop(c.handle);
  }
  SNDBANKI_offerbank(SNDBANKI_slot(b)->phdr, 2, b);
  SNDBANKI_freeslot(b);
  SNDSYS_leavecritical();
  return 0;
}

namespace {

// The patch of a bank in use, or null for a bad bank or patch number or an empty entry.
const uint8_t* BankPatch(int b, int patnum, SNDIPATCHREGION* region) {
  if (SNDBANKI_valid(b) != 0) return nullptr;
  *region = SNDBANKI_header(b);
  const uint8_t* bank = region->lo;
  if (patnum < 0 || patnum >= NumPatches(bank)) return nullptr;
  return PatchAt(bank, uint32_t(region->hi - bank), patnum);
}

}  // namespace

int SNDBANK_play(int b, int patnum, SNDPLAYOPTS* opts) {
  SNDSYS_entercritical();
  SNDIPATCHREGION region{};
  const uint8_t* patch = BankPatch(b, patnum, &region);
  int result = SNDERR_BADHANDLE;
  if (patch) {
    SNDI_checkplayopts(opts);
    result = SNDBANKI_playpatch(const_cast<uint8_t*>(region.lo), patch, region, b, patnum, opts);
  }
  SNDSYS_leavecritical();
  return result;
}

int SNDBANK_patchinfo(int b, int patnum, SNDSAMPLEFORMAT* sf, SNDSAMPLEATTR* sa, SNDSAMPLEDESC* sd) {
  SNDSYS_entercritical();
  SNDIPATCHREGION region{};
  const uint8_t* patch = BankPatch(b, patnum, &region);
  int result = SNDERR_BADHANDLE;
  if (patch) {
    result = SNDI_patchtohdr(region.lo, patch, region, sf, sa, sd, nullptr);
    if (result == 0) SNDI_freetsdata(sa);
  }
  SNDSYS_leavecritical();
  return result;
}

int SNDbankheadersize(int b) {
  const SNDIPATCHREGION r = SNDBANKI_header(b);
  return r.lo ? int(r.hi - r.lo) : SNDERR_BADHANDLE;
}

int SNDbankheadercopy(void* mem, int b) {
  SNDSYS_entercritical();
  const SNDIPATCHREGION r = SNDBANKI_header(b);
  if (!r.lo || !mem) {
    SNDSYS_leavecritical();
    return SNDERR_BADHANDLE;
  }
  std::memmove(mem, r.lo, size_t(r.hi - r.lo));
  SNDBANKI_slot(b)->phdr = static_cast<uint8_t*>(mem);
  SNDSYS_leavecritical();
  return 0;
}
