#include "audiolib/sndplatform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

#include "audiolib/mixer.h"
#include "audiolib/sndaram.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "corelib/sysprint.h"
#include "platform/ar/ar.h"
#include "platform/ar/arq.h"
#include "platform/ax/ai.h"
#include "platform/ax/ax.h"
#include "platform/os/os.h"

namespace {

constexpr int kDspVoices = 48;
constexpr int kSilentBytes = 1280;
constexpr int kRampSamples = 320;  // 10 ms at 32 kHz: gain changes spread over one server tick
constexpr uint32_t kRepostTicks = 201;
constexpr int kCodecPcm16 = 7;
constexpr int kCodecAdpcm = 18;
constexpr int kMixBlockBytes = 672;  // 160 32-bit samples and 32-byte alignment

struct SNDDRVVOICE {
  float balances[6];
  volatile int sampleaddr;
  int8_t pktchan;
  uint8_t currentvol;
  uint8_t oldfinalvol;
  uint8_t freenextframe;
  uint32_t dmahandle;
  volatile uint8_t state;
  volatile uint8_t freed;
  AXVPB* paxvpb;
};

struct SNDDRVDMATYPE {
  volatile int handle;
  ARQRequest arq;
  uint32_t priority;
  uint8_t* source;
  uint32_t dest;
  uint32_t length;
  uint32_t tick;
};

struct SNDDRVMIXCHANNEL {
  AXVPB* axvpb;
  uint32_t mode;
  int input;
  int auxA;
  int auxB;
  uint16_t azimuth;
  bool lfe;
  uint16_t v, v1;
  // main L, R, S; aux A L, R, S; aux B L, R, S (current, target)
  uint16_t cur[9], tgt[9];
};

enum : uint32_t {
  kMixMuted = 0x4,
  kMixInputChanged = 0x10000000,
  kMixInputRamp = 0x20000000,
  kMixPanChanged = 0x40000000,
  kMixMixRamp = 0x80000000,
};
enum { kL, kR, kS, kAL, kAR, kAS, kBL, kBR, kBS };

// The driver's part of a packet channel: each channel's ring of two halves in audio RAM, fed from
// the packets through one transfer buffer per channel.
constexpr int kRingBytes = 3072;
constexpr int kHalfBytes = kRingBytes / 2;
struct SNDDRVPKTCHAN {
  uint8_t xferbuf[6][1600];
  uint8_t* pxferbuf[6];  // 32-byte aligned, 1,536 bytes
  int8_t mastervoice;    // -1: not playing on DSP voices
  uint8_t playbuf;       // the half the voices were last seen playing
  int8_t prebuffer;      // ticks to wait before the voices start
  uint8_t numchannels;
  uint32_t aramblock;
  uint32_t aramaddr[6];
  uint32_t aramaddrhalf;  // sample address of the middle of channel 0's ring
  int16_t framesinbuf[6];
  const uint8_t* ppacket[6];
  uint8_t havepacket;
  int packetbytestotal;
  int packetxferoffset;
};

struct SNDDRV {
  SNDDRVVOICE voice[80];
  SNDDRVPKTCHAN* pc[SNDPKTPLAY_MAXCHANNELS];
  float variabletimerincr;
  uint32_t silentaramaddr;
  uint32_t silentaramaddr16;
  uint32_t silentaramaddradpcm;
  alignas(32) uint8_t zerobuf[1568];
  OSThread thread;
  OSThreadQueue threadqueue;
  uint8_t threadstack[32768];
  volatile int dmatransferred;
  int dmaissued;
  SNDDRVDMATYPE dmablocks[SNDDRV_DMASLOTS];
  OSMutex mutex;
  bool mutexready;
  int8_t mixeractive;
  uint8_t freenextframe;
  volatile uint32_t frames;
  bool threadstarted;
  SNDDRVMIXCHANNEL mix[AX_MAX_VOICES];
  int mixchannels;
  void* punalignedmixbuf[6];
  int32_t* pmixbuf[6];  // the software mix of the next frame, one per mixer output channel
  int mixoutputs;
};

SNDDRV& Drv() {
  static SNDDRV* drv = [] {
    static SNDDRV d{};
    for (SNDDRVDMATYPE& slot : d.dmablocks) slot.handle = -1;
    OSInitMutex(&d.mutex);
    d.mutexready = true;
    return &d;
  }();
  return *drv;
}

bool g_aramInitialised = false;
int g_initResult = 0;
int g_reposts = 0;

SNDGLOBALSTATE& GS() { return SNDSYSI_globalstate(); }
uint8_t Clamp(int value, int low, int high) { return uint8_t(value < low ? low : value > high ? high : value); }
bool IsDsp(int voice) { return (SNDI_voice(voice).rendermode & 0x200) != 0; }
// A voice of the software range while the mixer runs.
bool IsSoftware(int voice) {
  return !IsDsp(voice) && (SNDI_voice(voice).rendermode & 0x004) && voice >= GS().sso.set.voicesdsp &&
         voice < GS().voicestotal && Drv().mixeractive;
}
int MixVoice(int voice) { return voice - GS().sso.set.voicesdsp; }
int Master(int voice) {
  const CHANPUB& c = SNDI_voice(voice);
  return c.masterchan >= 0 ? c.masterchan : voice;
}
int NumChan(int master) { return SNDI_voice(master).numchan < 1 ? 1 : SNDI_voice(master).numchan; }
int ChannelVoice(int master, int i) { return SNDI_voice(master).voices[i]; }
void DetachPacket(int master);
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// ---- Four-channel surround table ------------------------------------------------------------
// Every row keeps the sum of its squared gains at 32768^2 (equal power). The front pair pans by
// sine and cosine between front left (224) and front right (32); from there to the rear centre
// (128) the front speaker's power falls by cos^2 over 64 steps while the rest goes to the rear
// pair, split at a fixed 29.35 degrees between its near and far side up to 96 and then widening
// linearly to an even split at 128. The left half mirrors the right. The rows named by the
// design are stored exactly.
struct SurroundTable {
  uint16_t row[256][4];
  SurroundTable() {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kRearSplit = 29.35 * kPi / 180.0;
    for (int k = 0; k <= 128; ++k) {
      double l = 0, r = 0, ls = 0, rs = 0;
      if (k <= 32) {
        const double t = (k + 32) / 64.0 * kPi / 2;
        l = std::cos(t), r = std::sin(t);
      } else {
        const double front = k < 96 ? std::cos((k - 32) / 64.0 * kPi / 2) : 0.0;
        const double rear = std::sqrt(1.0 - front * front);
        const double split = k <= 96 ? kRearSplit : kRearSplit + (k - 96) / 32.0 * (kPi / 4 - kRearSplit);
        r = front, rs = rear * std::cos(split), ls = rear * std::sin(split);
      }
      Set(k, l, r, ls, rs);
      if (k > 0 && k < 128) Set(256 - k, r, l, rs, ls);
    }
    const uint16_t telling[][5] = {{0, 23170, 23170, 0, 0},  {32, 0, 32767, 0, 0},      {64, 0, 23170, 11357, 20196},
                                   {96, 0, 0, 16061, 28561}, {128, 0, 0, 23170, 23170}, {192, 23170, 0, 20196, 11357},
                                   {224, 32768, 0, 0, 0},    {255, 23612, 22719, 0, 0}};
    for (const auto& t : telling) {
      for (int c = 0; c < 4; ++c) row[t[0]][c] = t[c + 1];
    }
  }
  void Set(int k, double l, double r, double ls, double rs) {
    const double g[4] = {l, r, ls, rs};
    for (int c = 0; c < 4; ++c) row[k][c] = uint16_t(std::lround(g[c] * 32768.0));
  }
};
const SurroundTable kSurround;

// ---- DSP mixer -------------------------------------------------------------------------------

void MixerInit(int channels) {
  SNDDRV& d = Drv();
  d.mixchannels = channels;
  for (SNDDRVMIXCHANNEL& m : d.mix) {
    m = SNDDRVMIXCHANNEL{};
    m.mode = kMixInputChanged | kMixPanChanged;
  }
}

SNDDRVMIXCHANNEL* MixOf(int voice) {
  AXVPB* vpb = Drv().voice[voice].paxvpb;
  return vpb ? &Drv().mix[vpb->index] : nullptr;
}

void MixerSetPan(SNDDRVMIXCHANNEL& m, const float balances[6]) {
  if (Drv().mixchannels == 4) {
    const uint16_t* row = kSurround.row[m.azimuth >> 8];
    m.tgt[kL] = m.lfe ? 0 : row[0];
    m.tgt[kR] = m.lfe ? 0 : row[1];
    m.tgt[kBL] = m.lfe ? 0 : row[2];
    m.tgt[kBR] = m.lfe ? 0 : row[3];
  } else {
    m.tgt[kR] = uint16_t(balances[0] * 32767.0f);
    m.tgt[kL] = uint16_t(balances[1] * 32767.0f);
  }
  m.mode |= kMixPanChanged;
}

void MixerSetAuxA(SNDDRVMIXCHANNEL& m, int level) {
  m.auxA = level;
  m.tgt[kAL] = m.tgt[kAR] = uint16_t(level);
  if (Drv().mixchannels == 4) m.tgt[kAS] = m.tgt[kBS] = uint16_t(level);
  m.mode |= kMixPanChanged;
}

void MixerSetInput(SNDDRVMIXCHANNEL& m, int input) {
  m.input = input;
  m.mode |= kMixInputChanged;
}

uint32_t MixCtrlBits(const SNDDRVMIXCHANNEL& m, const int16_t delta[9]) {
  auto on = [&](int i) { return m.cur[i] != 0 || delta[i] != 0; };
  uint32_t c = 0;
  if (on(kL)) c |= AX_MIXCTRL_L;
  if (on(kR)) c |= AX_MIXCTRL_R;
  if (on(kS)) c |= AX_MIXCTRL_S;
  if (delta[kL] || delta[kR] || delta[kS]) c |= AX_MIXCTRL_RAMP;
  if (on(kAL)) c |= AX_MIXCTRL_AL;
  if (on(kAR)) c |= AX_MIXCTRL_AR;
  if (delta[kAL] || delta[kAR]) c |= AX_MIXCTRL_ALR_RAMP;
  if (on(kAS)) c |= AX_MIXCTRL_AS;
  if (delta[kAS]) c |= AX_MIXCTRL_AS_RAMP;
  if (on(kBL)) c |= AX_MIXCTRL_BL;
  if (on(kBR)) c |= AX_MIXCTRL_BR;
  if (delta[kBL] || delta[kBR]) c |= AX_MIXCTRL_BLR_RAMP;
  if (on(kBS)) c |= AX_MIXCTRL_BS;
  if (delta[kBS]) c |= AX_MIXCTRL_BS_RAMP;
  if (Drv().mixchannels == 4) c |= AX_MIXCTRL_4CHANNEL;
  return c;
}

void WriteMix(SNDDRVMIXCHANNEL& m, const int16_t delta[9]) {
  AXVoiceMix mix{};
  uint16_t* gains[9] = {&mix.vL,     &mix.vR,     &mix.vS,     &mix.vAuxAL, &mix.vAuxAR,
                        &mix.vAuxAS, &mix.vAuxBL, &mix.vAuxBR, &mix.vAuxBS};
  int16_t* deltas[9] = {&mix.vDeltaL,     &mix.vDeltaR,     &mix.vDeltaS,     &mix.vDeltaAuxAL, &mix.vDeltaAuxAR,
                        &mix.vDeltaAuxAS, &mix.vDeltaAuxBL, &mix.vDeltaAuxBR, &mix.vDeltaAuxBS};
  for (int i = 0; i < 9; ++i) *gains[i] = m.cur[i], *deltas[i] = delta[i];
  AXSetVoiceMix(m.axvpb, &mix);
  AXSetVoiceMixCtrl(m.axvpb, MixCtrlBits(m, delta));
}

// A ramp that ended leaves the engine at its target, written again without a delta so the gain
// stays there.
void SNDDRV_DSPMixerUpdate() {
  for (SNDDRVMIXCHANNEL& m : Drv().mix) {
    if (!m.axvpb) continue;
    if (m.mode & kMixInputRamp) {
      m.v = m.v1;
      m.mode &= ~kMixInputRamp;
      const AXVoiceVolume ve{m.v, 0};
      AXSetVoiceVe(m.axvpb, &ve);
    }
    if (m.mode & kMixInputChanged) {
      m.v1 = (m.mode & kMixMuted) ? 0 : uint16_t(m.input < 0 ? 0 : m.input > 0xFFFF ? 0xFFFF : m.input);
      const AXVoiceVolume ve{m.v, int16_t((int(m.v1) - int(m.v)) / kRampSamples)};
      AXSetVoiceVe(m.axvpb, &ve);
      m.mode = (m.mode & ~kMixInputChanged) | kMixInputRamp;
    }
    const int16_t none[9] = {};
    if (m.mode & kMixMixRamp) {
      std::memcpy(m.cur, m.tgt, sizeof(m.cur));
      m.mode &= ~kMixMixRamp;
      WriteMix(m, none);
    }
    if (m.mode & kMixPanChanged) {
      int16_t delta[9];
      for (int i = 0; i < 9; ++i) delta[i] = int16_t((int(m.tgt[i]) - int(m.cur[i])) / kRampSamples);
      WriteMix(m, delta);
      m.mode = (m.mode & ~kMixPanChanged) | kMixMixRamp;
    }
  }
}

// ---- AX voices -------------------------------------------------------------------------------

void DetachMix(int voice) {
  if (SNDDRVMIXCHANNEL* m = MixOf(voice)) *m = SNDDRVMIXCHANNEL{};
}

void ReleaseEntry(int voice) {
  if (SNDI_voice(voice).status != 0) SNDVOICEI_free(voice);
}

// dropped 0: normal free; 1: AX took this one; 2: a sibling was taken, free at the next serve.
void SNDDRV_freeaxvoice(int voice, int dropped) {
  SNDDRVVOICE& dv = Drv().voice[voice];
  DetachMix(voice);
  dv.sampleaddr = -1;
  ReleaseEntry(voice);
  if (dropped == 0) {
    if (dv.paxvpb) AXFreeVoice(dv.paxvpb);
    dv.paxvpb = nullptr;
  } else if (dropped == 2) {
    if (!dv.freed && !dv.freenextframe) {
      dv.freenextframe = 1;
      ++Drv().freenextframe;
    }
  } else {
    if (dv.freenextframe) {
      dv.freenextframe = 0;
      --Drv().freenextframe;
    }
    dv.paxvpb = nullptr;
  }
  dv.freed = 1;
}

void FreeSoundAxVoices(int master, int upto) {
  for (int i = 0; i < upto; ++i) SNDDRV_freeaxvoice(ChannelVoice(master, i), 0);
}

void SNDDRV_callbackdropvoice(void* p) {
  const int dropped = int(static_cast<AXVPB*>(p)->userContext);
  const int master = Master(dropped);
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    SNDDRVVOICE& dv = Drv().voice[v];
    if (dv.freed) continue;
    // The siblings cannot be freed inside the engine's callback: the serve frees them.
    SNDDRV_freeaxvoice(v, v == dropped ? 1 : 2);
    dv.state = 0;
  }
}

float FxLevel(int voice, int bus) {
  const float* fx = SNDI_voice(voice).pFxVolume;
  return fx ? fx[bus] : 1.0f;
}

int AcquireAxVoices(int master) {
  CHANPUB& mc = SNDI_voice(master);
  const uint32_t priority = SNDDRV_axpriority(mc.priority);
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    CHANPUB& c = SNDI_voice(v);
    SNDDRVVOICE& dv = Drv().voice[v];
    AXVPB* vpb = AXAcquireVoice(priority, SNDDRV_callbackdropvoice, uintptr_t(v));
    if (!vpb) {
      dv.freed = 1;
      FreeSoundAxVoices(master, i + 1);
      return 0;
    }
    dv.paxvpb = vpb;
    dv.freed = 0;
    const int send = i == 5 ? 0 : int(uint16_t(c.finalvol * FxLevel(v, 0) * 32767.0f));
    const int dry = int(c.finalvol * float(c.drylevel) * 258.0f);
    SNDI_aztospkrvol(c.azimuth, dv.balances);
    SNDDRVMIXCHANNEL& m = Drv().mix[vpb->index];
    m = SNDDRVMIXCHANNEL{};
    m.axvpb = vpb;
    m.azimuth = c.azimuth;
    m.lfe = i == 5;
    MixerSetInput(m, dry);
    MixerSetAuxA(m, send);
    MixerSetPan(m, dv.balances);
  }
  return 1;
}

struct ChannelAddresses {
  uint32_t base;
  uint32_t stride;
  uint32_t silent;
  uint16_t format;
  uint16_t gain;
  bool adpcm;
};

uint32_t AdpcmPosition(int32_t s) { return uint32_t(int64_t(s) * 16 / 14); }

// Frame headers take the first two nibbles of every 16; an address on one moves past it.
uint32_t SkipHeader(uint32_t addr) {
  if ((addr & 0xF) == 0) return addr + 2;
  if ((addr & 0xF) == 1) return addr + 1;
  return addr;
}

void StartDspChannel(const SNDIPATCHHEADER& h, const ChannelAddresses& a, int i, int v) {
  AXVPB* vpb = Drv().voice[v].paxvpb;
  const bool looping = h.sustainend >= 0;
  const int32_t endPos = looping ? h.sustainend : h.totalframes - 1;
  const uint32_t start = a.base + uint32_t(i) * a.stride;
  AXVoiceAddr addr{};
  addr.loopFlag = looping ? 1 : 0;
  if (a.adpcm) {
    addr.loopAddr = looping ? SkipHeader(start + AdpcmPosition(h.sustainstart)) : a.silent;
    addr.endAddr = SkipHeader(start + AdpcmPosition(endPos) - 2);
    addr.currentAddr = start + 2;
    AXVoiceAdpcm adpcm{};
    if (const uint8_t* cb = h.pcodebookdata[i]) {
      for (int k = 0; k < 16; ++k) adpcm.coefs[k] = int16_t(BE16(cb + 2 * k));
      adpcm.predScale = cb[32];
    }
    AXSetVoiceAdpcm(vpb, &adpcm);
    AXVoiceAdpcmLoop loop{};
    if (looping && h.ploopstatedata[i]) {
      const uint8_t* ls = h.ploopstatedata[i];
      loop.loopYn1 = int16_t(BE16(ls));
      loop.loopYn2 = int16_t(BE16(ls + 2));
      loop.loopPredScale = BE16(ls + 4);
    }
    AXSetVoiceAdpcmLoop(vpb, &loop);
  } else {
    addr.loopAddr = looping ? start + uint32_t(h.sustainstart) : a.silent;
    addr.endAddr = start + uint32_t(endPos) - 2;
    addr.currentAddr = start;
  }
  AXSetVoiceSrcType(vpb, AX_SRC_TYPE_LINEAR);
  AXSetVoiceFormat(vpb, a.format, a.gain);
  AXSetVoiceAddr(vpb, &addr);
  AXSetVoiceState(vpb, AX_PB_STATE_RUN);
  Drv().voice[v].state = 1;
}

int PlayDsp(const SNDIPATCHHEADER& h, int master) {
  SNDDRV& d = Drv();
  ChannelAddresses a{};
  const uint32_t aram = h.paudioramaddr ? *h.paudioramaddr : 0;
  if (h.samplerep == kCodecAdpcm) {
    a = {aram * 2, uint32_t((h.totalframes + 13) / 14) * 16, d.silentaramaddradpcm + 2, AX_PB_FORMAT_ADPCM, 0, true};
  } else if (h.samplerep == kCodecPcm16) {
    a = {aram / 2, uint32_t(h.totalframes), d.silentaramaddr16, AX_PB_FORMAT_PCM16, 0x800, false};
  } else {
    return SNDERR_NOVOICE;
  }
  d.voice[master].sampleaddr = int(a.base);
  if (!AcquireAxVoices(master)) return SNDERR_NOVOICE;
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    Snd::Hal::SetPan(v);
    Snd::Hal::SetVol(v);
    SNDPLATFORM_setfxlevel(v, 0);
    d.voice[v].sampleaddr = int(a.base + uint32_t(i) * a.stride);
    StartDspChannel(h, a, i, v);
  }
  SNDPLATFORM_setpitch(master);
  return 0;
}

// ---- Software voices ------------------------------------------------------------------------

// Sample data for the software mixer is read from main memory; without it nothing can play.
int PlaySoftware(const SNDIPATCHHEADER& h, const uint8_t* sampledata, int master, int timemult, int lowpass,
                 int highpass) {
  if (!gSndMixer.playinit || !gSndMixer.play || !sampledata) return SNDERR_NOVOICE;
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    gSndMixer.playinit(MixVoice(v), h.samplerep, 1, sampledata + h.sampleoffset[i],
                       sampledata + h.sampleoffset[0] + h.loopoffset[i], h.ptimestretchdata[i], h.numchan,
                       h.totalframes, h.sustainstart, h.sustainend, nullptr, nullptr, h.platformver, i,
                       h.timestretchsize[i]);
    Snd::Hal::SetPan(v);
  }
  SNDPLATFORM_setpitch(master);
  SNDPLATFORM_timemult(master, timemult);
  SNDPLATFORM_lowpass(master, lowpass);
  SNDPLATFORM_highpass(master, highpass);
  for (int i = 0; i < NumChan(master); ++i) gSndMixer.play(MixVoice(ChannelVoice(master, i)));
  return 0;
}

// Runs fn(mixer voice, channel) on every channel of a software sound; false for other voices.
template <typename Fn>
bool ForSoftwareChannels(int voice, Fn fn) {
  if (!IsSoftware(voice)) return false;
  const int master = Master(voice);
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    if (v >= 0 && IsSoftware(v)) fn(MixVoice(v), i);
  }
  return true;
}

// ---- DMA -------------------------------------------------------------------------------------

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

// Takes back the transfers still queued from [from, to) (every one without a range) and waits
// for one being copied, whose callback frees its slot. Afterwards none of them reads a source
// the caller may free, and no slot's record still belongs to the queue when the next start
// marks every slot free and posts through them again. Interrupts must be enabled: the callback
// needs them.
void FinishTransfers(const uint8_t* from = nullptr, const uint8_t* to = nullptr) {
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

// ---- Driver thread and frame callback --------------------------------------------------------

void* SNDDRV_thread(void*) {
  SNDDRV& d = Drv();
  uint32_t seen = 0;
  for (;;) {
    while (seen != d.frames) {
      ++seen;
      gMutexLockFn();
      SNDGLOBALSTATE& gs = GS();
      if (gs.profileenter) gs.profileenter("snddrv");
      if (d.mixeractive && gSndMixer.slice) {
        gSndMixer.slice(d.pmixbuf, AI_FRAME_SAMPLES);
        SNDPKTPLAYI_flushcallbackdata();
      }
      if (seen & 1) {
        SNDSYSI_100hzserver();
        SNDSYSI_variabletimerstep();
      }
      if (gs.profileleave) gs.profileleave("snddrv");
      gMutexUnlockFn();
    }
    const BOOL level = OSDisableInterrupts();
    if (seen == d.frames) OSSleepThread(&d.threadqueue);
    OSRestoreInterrupts(level);
  }
  return nullptr;
}

// The DSP voices' effect sends (aux buffer 0) feed the active effect buses.
void FeedWetBuses(const int32_t* sends) {
  const SNDMIXSTATE& mix = MIXI_state();
  for (int b = 0; b < mix.numbuses; ++b) {
    float* wet = mix.wetbusactive[b] ? MIX_getwetbuffer(b) : nullptr;
    if (!wet) continue;
    for (int i = 0; i < int(AI_FRAME_SAMPLES); ++i) wet[i] = float(sends[i]);
  }
}

void CopyMix(int32_t* dst, const int32_t* src) {
  if (src) {
    std::memcpy(dst, src, AI_FRAME_SAMPLES * sizeof(int32_t));
  } else {
    std::memset(dst, 0, AI_FRAME_SAMPLES * sizeof(int32_t));
  }
}

// The software mix replaces the aux buffers, so the DSP voices' effect sends are heard only
// through the effect buses, never a second time dry. Mixer channels are numbered clockwise from
// the front (stereo: right, left; four: front right, rear right, rear left, front left).
void SNDDRV_audiocallback(void* data, void*) {
  SNDDRV& d = Drv();
  auto** buffers = static_cast<int32_t**>(data);
  const bool four = AXGetMode() == AX_MODE_4CHANNEL;
  const int count = four ? 4 : 3;
  if (!d.mixeractive) {
    for (int b = 0; b < count; ++b) std::memset(buffers[b], 0, AI_FRAME_SAMPLES * sizeof(int32_t));
  } else {
    FeedWetBuses(buffers[0]);
    const int32_t* mix[6] = {};
    for (int c = 0; c < d.mixoutputs && c < 6; ++c) mix[c] = d.pmixbuf[c];
    if (four) {
      CopyMix(buffers[1], mix[0]);
      CopyMix(buffers[2], mix[2]);
      CopyMix(buffers[0], mix[3]);
      CopyMix(buffers[3], mix[1]);
    } else {
      CopyMix(buffers[1], mix[0]);
      CopyMix(buffers[0], mix[1]);
      CopyMix(buffers[2], nullptr);
    }
  }
  d.frames = d.frames + 1;
  OSWakeupThread(&d.threadqueue);
}

void StartThread() {
  SNDDRV& d = Drv();
  d.freenextframe = 0;
  d.frames = 0;
  OSInitThreadQueue(&d.threadqueue);
  if (!OSCreateThread(&d.thread, SNDDRV_thread, nullptr, d.threadstack + sizeof(d.threadstack), sizeof(d.threadstack),
                      1, OS_THREAD_ATTR_DETACH)) {
    SysPrintMsg("SNDDRV: the driver thread was not made\n");
    return;
  }
  OSResumeThread(&d.thread);
  d.threadstarted = true;
  // The first frame must find the thread asleep, so every frame gets its turn in step with the
  // clock.
  for (;;) {
    const BOOL level = OSDisableInterrupts();
    const bool asleep = d.thread.state == OS_THREAD_STATE_WAITING;
    OSRestoreInterrupts(level);
    if (asleep) break;
    OSYieldThread();
  }
}

void FreeMixBlocks() {
  SNDDRV& d = Drv();
  for (int c = 0; c < 6; ++c) {
    SNDMEMI_free(d.punalignedmixbuf[c]);
    d.punalignedmixbuf[c] = nullptr;
    d.pmixbuf[c] = nullptr;
  }
  d.mixoutputs = 0;
}

// Mono output still mixes two channels. A mixer without heap stays off (debug print).
void StartMixer() {
  SNDDRV& d = Drv();
  const SNDSYSSET& set = GS().sso.set;
  SNDSYS_linkmaincpumixer();
  const MIXCONFIG mc{set.outputrate, SNDDRV_mixvoicefree, set.voicesmaincpu,
                     set.outputchannels == 1 ? 2 : set.outputchannels, 0};
  if (gSndMixer.create(&mc) < 0) return;
  SNDSYS_entercritical();
  bool made = true;
  d.mixoutputs = mc.outputchannels < 6 ? mc.outputchannels : 6;
  for (int c = 0; c < d.mixoutputs && made; ++c) {
    d.punalignedmixbuf[c] = SNDMEMI_allocz(kMixBlockBytes);
    made = d.punalignedmixbuf[c] != nullptr;
    if (!made) break;
    d.pmixbuf[c] =
        reinterpret_cast<int32_t*>((reinterpret_cast<uintptr_t>(d.punalignedmixbuf[c]) + 31) & ~uintptr_t(31));
    std::memset(d.pmixbuf[c], 0, AI_FRAME_SAMPLES * sizeof(int32_t));
  }
  if (made) {
    d.mixeractive = 1;
  } else {
    SysPrintMsg("SNDDRV: no heap for the software mix\n");
    FreeMixBlocks();
    gSndMixer.restore();
  }
  SNDSYS_leavecritical();
}

// Under the library lock, so the driver thread is never in the middle of a slice.
void StopMixer() {
  SNDDRV& d = Drv();
  SNDSYS_entercritical();
  if (d.mixeractive) {
    d.mixeractive = 0;
    FreeMixBlocks();
    if (gSndMixer.restore) gSndMixer.restore();
  }
  SNDSYS_leavecritical();
}

bool AnySoftwareMode(const SNDSYSSET& set) {
  for (int i = 0; i < set.numrendermodes && i < 6; ++i) {
    if (set.rendermode[i] & 0x004) return true;
  }
  return false;
}

// The thread is cancelled while the caller holds the library mutex, so it is never stopped in
// the middle of its turn.
void StopThread() {
  SNDDRV& d = Drv();
  if (!d.threadstarted) return;
  SNDI_mutexlock();
  OSCancelThread(&d.thread);
  SNDI_mutexunlock();
  d.threadstarted = false;
}

// ---- Packet channels --------------------------------------------------------------------------

void DetachPacket(int master) {
  if (master < 0 || master >= 80) return;
  SNDDRV& d = Drv();
  const int pktchan = d.voice[master].pktchan;
  if (pktchan < 0) return;
  if (SNDDRVPKTCHAN* p = d.pc[pktchan]) {
    if (p->mastervoice == master) p->mastervoice = -1;
  }
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    if (v >= 0 && v < 80) d.voice[v].pktchan = -1;
  }
  d.voice[master].pktchan = -1;
}

void PostHalf(SNDDRVPKTCHAN& p, int c, int half) {
  DCFlushRange(p.pxferbuf[c], kHalfBytes);
  SNDDRV_dmapost(ARQ_PRIORITY_HIGH, p.pxferbuf[c], p.aramaddr[c] + uint32_t(half) * kHalfBytes, kHalfBytes, -1);
}

// Takes the next packet of every channel; false when none is outstanding. The packet player is
// asked even then: asking is what releases the packet every channel has used up, and the last
// packet of a stream that stalls or ends would otherwise be held until another one came.
bool TakePacket(int pktchan, SNDDRVPKTCHAN& p) {
  const SNDPACKETCHAN* pc = SNDPKTPLAYI_channel(pktchan);
  if (!pc) return false;
  for (int c = 0; c < p.numchannels; ++c) {
    if (pc->outstandingpackets[c] > 0) continue;
    int frames = 0, continuation = 0;
    SNDPKTPLAYI_get(pktchan, c, &frames, &continuation);  // nothing to take: only releases
    return false;
  }
  int frames = 0, continuation = 0;
  for (int c = 0; c < p.numchannels; ++c) {
    const void* data = SNDPKTPLAYI_get(pktchan, c, &frames, &continuation);
    p.ppacket[c] = data == SNDPKTPLAYI_nodata() ? nullptr : static_cast<const uint8_t*>(data);
  }
  p.packetbytestotal = frames * 2;
  p.packetxferoffset = 0;
  p.havepacket = 1;
  return true;
}

// Fills the half named by playbuf from the packets, silence where they run out: a stalled
// stream keeps its voices running.
void SNDDRV_fillbufwithpackets(int pktchan, SNDDRVPKTCHAN& p) {
  const int half = p.playbuf;
  int filled = 0;
  while (filled < kHalfBytes) {
    if (!p.havepacket && !TakePacket(pktchan, p)) break;
    const int take = std::min(kHalfBytes - filled, p.packetbytestotal - p.packetxferoffset);
    for (int c = 0; c < p.numchannels && take > 0; ++c) {
      if (p.ppacket[c]) {
        std::memcpy(p.pxferbuf[c] + filled, p.ppacket[c] + p.packetxferoffset, size_t(take));
      } else {
        std::memset(p.pxferbuf[c] + filled, 0, size_t(take));
      }
    }
    filled += take;
    p.packetxferoffset += take;
    p.framesinbuf[half] = int16_t(p.framesinbuf[half] + take / 2);
    if (p.packetxferoffset >= p.packetbytestotal) p.havepacket = 0;
  }
  for (int c = 0; c < p.numchannels; ++c) {
    if (filled < kHalfBytes) std::memcpy(p.pxferbuf[c] + filled, Drv().zerobuf, size_t(kHalfBytes - filled));
    PostHalf(p, c, half);
  }
}

void StartRing(SNDDRVPKTCHAN& p) {
  const int master = p.mastervoice;
  for (int c = 0; c < p.numchannels; ++c) {
    const int v = ChannelVoice(master, c);
    AXVPB* vpb = Drv().voice[v].paxvpb;
    if (!vpb) continue;
    Snd::Hal::SetPan(v);
    Snd::Hal::SetVol(v);
    AXSetVoiceFormat(vpb, AX_PB_FORMAT_PCM16, 0x800);
    AXVoiceAddr addr{};
    addr.loopFlag = 1;
    addr.loopAddr = p.aramaddr[c] / 2;
    addr.currentAddr = p.aramaddr[c] / 2;
    addr.endAddr = (p.aramaddr[c] + kRingBytes - 2) / 2;
    AXSetVoiceAddr(vpb, &addr);
    AXSetVoiceState(vpb, AX_PB_STATE_RUN);
  }
}

// The first step of every tick: start rings whose prebuffer ran out, refill the half the voices
// have just left.
void ServePacketRings() {
  SNDDRV& d = Drv();
  for (int i = 0; i < SNDPKTPLAY_MAXCHANNELS; ++i) {
    SNDDRVPKTCHAN* p = d.pc[i];
    if (!p || p->mastervoice < 0) continue;
    bool started = p->prebuffer < 0;
    if (!started) {
      p->prebuffer = int8_t(p->prebuffer - 1);
      if (p->prebuffer < 0) StartRing(*p);
    }
    const AXVPB* vpb = d.voice[ChannelVoice(p->mastervoice, 0)].paxvpb;
    const int playing = started && vpb && AXGetVoiceCurrentAddr(vpb) > p->aramaddrhalf ? 1 : 0;
    if (playing == p->playbuf) continue;
    const int played = p->playbuf;
    if (p->framesinbuf[played] > 0) {
      for (int c = 0; c < p->numchannels; ++c) SNDPKTPLAYI_freeframes(i, c, p->framesinbuf[played]);
    }
    p->framesinbuf[played] = 0;
    SNDDRV_fillbufwithpackets(i, *p);
    p->playbuf = uint8_t(playing);
  }
}

int PlayPacketDsp(int pktchan, int master, const SNDSAMPLEFORMAT& sf) {
  SNDDRV& d = Drv();
  SNDDRVPKTCHAN* p = d.pc[pktchan];
  if (!p || sf.samplerep != kCodecPcm16) return SNDERR_NOVOICE;
  p->mastervoice = -1;
  std::memset(p->framesinbuf, 0, sizeof(p->framesinbuf));
  p->havepacket = 0;
  for (const uint8_t*& pp : p->ppacket) pp = nullptr;
  p->prebuffer = 2;
  p->playbuf = 1;
  p->numchannels = uint8_t(NumChan(master));
  if (!AcquireAxVoices(master)) return SNDERR_NOVOICE;
  p->aramaddrhalf = (p->aramaddr[0] / 2 + (p->aramaddr[0] + kRingBytes - 2) / 2) / 2;
  for (int c = 0; c < p->numchannels; ++c) {
    const int v = ChannelVoice(master, c);
    // The first half starts silent; the zeros come from the driver's own buffer, as the
    // transfer buffer is refilled before this transfer may have run.
    std::memset(p->pxferbuf[c], 0, kHalfBytes);
    SNDDRV_dmapost(ARQ_PRIORITY_HIGH, d.zerobuf, p->aramaddr[c], kHalfBytes, -1);
    AXSetVoiceSrcType(d.voice[v].paxvpb, AX_SRC_TYPE_LINEAR);
    d.voice[v].sampleaddr = int(p->aramaddr[c] / 2);
    d.voice[v].state = 1;
  }
  SNDPLATFORM_setpitch(master);
  p->mastervoice = int8_t(master);
  return 0;
}

int PlayPacketSoftware(int master, const SNDSAMPLEATTR& sa, int timemult, int lowpass, int highpass) {
  if (!gSndMixer.playinit || !gSndMixer.play) return SNDERR_NOVOICE;
  const CHANPUB& m = SNDI_voice(master);
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    gSndMixer.playinit(MixVoice(v), m.samplerep, 0, nullptr, nullptr, sa.ptsdata[i], NumChan(master), 0, -1, -1,
                       nullptr, nullptr, sa.platformver, i, sa.tsdatasize[i]);
    Snd::Hal::SetPan(v);
  }
  SNDPLATFORM_setpitch(master);
  SNDPLATFORM_timemult(master, timemult);
  SNDPLATFORM_lowpass(master, lowpass);
  SNDPLATFORM_highpass(master, highpass);
  for (int i = 0; i < NumChan(master); ++i) gSndMixer.play(MixVoice(ChannelVoice(master, i)));
  return 0;
}

}  // namespace

SNDMIXERENTRY gSndMixer{};

void* Snd::Hal::SetCustomFx(GlobalFxProcessor* fx, const void* fxdefinition, int size) {
  if (!gSndMixer.initreverb) return nullptr;
  return gSndMixer.initreverb(GS().sso.set.outputrate, fx->busId, fxdefinition, size);
}
void* Snd::Hal::Reset(GlobalFxProcessor* fx) {
  return gSndMixer.restorereverb ? gSndMixer.restorereverb(fx->busId, fx->instanceHandle) : nullptr;
}
bool MIX_anybuseffect() { return gSndMixer.anybuseffect && gSndMixer.anybuseffect(); }

void SNDI_mutexalloc() {
  SNDDRV& d = Drv();
  if (!d.mutexready) {
    OSInitMutex(&d.mutex);
    d.mutexready = true;
  }
}
void SNDI_mutexlock() { OSLockMutex(&Drv().mutex); }
void SNDI_mutexunlock() { OSUnlockMutex(&Drv().mutex); }
void SNDI_mutexfree() {}

int SNDPLATFORM_outputcaps(SNDSYSOPTS* opts) {
  SNDSYSCAP& cap = opts->cap;
  cap.outputratemin = 32000;
  cap.outputratemax = 32000;
  cap.outputchannelsmin = 1;
  cap.outputchannelsmax = 4;
  cap.voicesmaincpumax = 32;
  cap.voicesdspmax = kDspVoices;
  cap.numrendermodes = 2;
  cap.rendermode[0] = 0x220;
  cap.rendermode[1] = 0x24;

  SNDSYSSET& set = opts->set;
  set.numrendermodes = 2;
  set.rendermode[0] = 0x220;
  set.rendermode[1] = 0x24;
  set.voicesdsp = kDspVoices;
  set.voicesmaincpu = 8;
  set.maxstreams = 8;
  set.outputrate = 32000;
  set.outputchannels = 2;
  set.initaram = 1;
  set.outputspdifmode = 1;
  // The pool ends at 8 MB: the VM heap takes the audio RAM from the base + 8 MB up.
  set.arampooladdr = ARGetBaseAddress() + 256;
  set.arampoolsize = int32_t(0x800000 - set.arampooladdr);
  return 0;
}

int SNDPLATFORM_outputset(SNDSYSOPTS* opts) {
  SNDGLOBALSTATE& gs = GS();
  SNDSYSSET set = opts->set;
  set.outputrate = 32000;
  set.outputchannels = Clamp(set.outputchannels, gs.sso.cap.outputchannelsmin, gs.sso.cap.outputchannelsmax);
  set.voicesmaincpu = Clamp(set.voicesmaincpu, 0, 32);
  set.voicesdsp = Clamp(set.voicesdsp, 0, kDspVoices);
  set.maxstreams = Clamp(set.maxstreams, 0, 32);
  if (gs.installed) {
    gs.sso.set = gs.prevset;
    return 0;
  }
  gs.voicestotal = int16_t(set.voicesmaincpu + set.voicesdsp);
  gs.sso.set = set;
  return 0;
}

int SNDPLATFORM_ModeSetUp(SNDSYSOPTS* opts, Snd::OutputMode mode) {
  switch (mode) {
    case Snd::OUTPUTMODE_MONO:
      opts->set.outputchannels = 1;
      break;
    case Snd::OUTPUTMODE_STEREO:
      opts->set.outputchannels = 2;
      break;
    case Snd::OUTPUTMODE_PROLOGIC2:
      opts->set.outputchannels = 4;
      break;
    default:
      break;
  }
  return 0;
}

int SNDPLATFORM_init(Snd::StartMode mode) {
  if (g_initResult < 0) return g_initResult;
  SNDDRV& d = Drv();
  SNDSYSSET& set = GS().sso.set;
  MixerInit(set.outputchannels);
  float period = set.updateperiod == -1.0f ? 20.0f : set.updateperiod;
  if (!(period >= 10.0f)) period = 10.0f;
  if (period > 100.0f) period = 100.0f;
  d.variabletimerincr = 10.0f / period;
  if (set.initaram && !g_aramInitialised) {
    ARInit(nullptr, 0);
    ARQInit();
    g_aramInitialised = true;
  }
  for (SNDDRVDMATYPE& slot : d.dmablocks) slot.handle = -1;
  if (mode == Snd::COLD) {
    SNDVOICEI_reset();
    const SNDSYSVEC& vec = GS().sso.vec;
    if (!(vec.aramalloc && vec.aramfree)) {
      SNDARAM_init(set.maxbanks + (set.maxstreams < set.voicesdsp ? set.maxstreams : set.voicesdsp) + 2);
      SNDARAM_setpool(set.arampooladdr, set.arampoolsize);
    }
    d.silentaramaddr = SNDPLATFORM_memalloc(0, kSilentBytes);
    d.silentaramaddr16 = d.silentaramaddr / 2;
    d.silentaramaddradpcm = d.silentaramaddr * 2;
    std::memset(d.zerobuf, 0, sizeof(d.zerobuf));
    SNDDRV_dmapost(ARQ_PRIORITY_HIGH, d.zerobuf, d.silentaramaddr, kSilentBytes, -1);
    SNDDRV_dmapost(ARQ_PRIORITY_HIGH, d.zerobuf, ARGetBaseAddress(), 256, -1);
  }
  AIInit(nullptr);
  AXInit();
  AXSetCompressor(0);
  if (set.outputchannels > 2) {
    AXSetMode(AX_MODE_4CHANNEL);
    set.outputchannels = 4;
    d.mixchannels = 4;
  } else {
    AXSetMode(AX_MODE_STEREO);
  }
  for (int v = 0; v < kDspVoices; ++v) {
    d.voice[v] = SNDDRVVOICE{};
    d.voice[v].sampleaddr = -1;
    d.voice[v].pktchan = -1;
    d.voice[v].freed = 1;
  }
  if (AnySoftwareMode(set) && !d.mixeractive) StartMixer();
  StartThread();
  AXRegisterAuxACallback(SNDDRV_audiocallback, nullptr);
  GS().installed = 1;
  return 0;
}

int SNDPLATFORM_restore(Snd::StartMode mode) {
  AXRegisterAuxACallback(nullptr, nullptr);
  StopMixer();
  if (mode == Snd::COLD) SNDARAM_restore();
  StopThread();
  FinishTransfers();
  AXQuit();
  return 0;
}

int SNDPLATFORM_outputlatency() { return SNDERR_PLATFORM; }

int SNDPROFILE_outputlatency() { return Snd::System::IsInited() ? SNDPLATFORM_outputlatency() : 0; }

uint32_t SNDDRV_axpriority(int priority) {
  if (priority == 101) return AX_PRIORITY_HIGHEST;
  const int p = priority / 3;
  return uint32_t(p < 1 ? 1 : p > 30 ? 30 : p);
}

void iSNDserve() {
  SNDDRV& d = Drv();
  ServePacketRings();
  const int dsp = GS().sso.set.voicesdsp;
  for (int v = 0; v < dsp && GS().chan; ++v) {
    SNDDRVVOICE& dv = d.voice[v];
    if (dv.freed || dv.state != 1 || dv.sampleaddr < 0 || !dv.paxvpb || dv.pktchan >= 0) continue;
    if (!AXIsVoiceStopped(dv.paxvpb)) continue;
    const int master = Master(v);
    for (int i = 0; i < NumChan(master); ++i) {
      const int c = ChannelVoice(master, i);
      if (!d.voice[c].freed) SNDDRV_freeaxvoice(c, 0);
      d.voice[c].state = 0;
    }
  }
  for (int v = 0; v < kDspVoices && d.freenextframe > 0; ++v) {
    SNDDRVVOICE& dv = d.voice[v];
    if (!dv.freenextframe) continue;
    dv.freenextframe = 0;
    --d.freenextframe;
    if (dv.paxvpb) AXFreeVoice(dv.paxvpb);
    dv.paxvpb = nullptr;
    dv.freed = 1;
  }
  SNDDRV_DSPMixerUpdate();
  SNDPKTPLAYI_flushcallbackdata();
}

void SNDPLATFORM_getvoicerange(int rendermode, int* lo, int* hi) {
  const SNDGLOBALSTATE& gs = GS();
  *lo = *hi = 0;
  if (rendermode & 0x200) {
    *lo = 0;
    *hi = gs.sso.set.voicesdsp;
  } else if (rendermode & 0x004) {
    // Software voices exist only while the mixer runs.
    *lo = *hi = gs.sso.set.voicesdsp;
    if (Drv().mixeractive) *hi = gs.voicestotal;
  }
}

int SNDPLATFORM_playtimbre(const SNDIPATCHHEADER* pph, void* sampledata, int voice, int timemult, int lowpasscutoff,
                           int highpasscutoff) {
  CHANPUB& m = SNDI_voice(voice);
  m.frames = uint32_t(pph->totalframes);
  m.samplerate = pph->samplerate;
  m.numchan = uint8_t(pph->numchan < 1 ? 1 : pph->numchan);
  if (m.rendermode & 0x200) return PlayDsp(*pph, voice);
  if (IsSoftware(voice)) {
    return PlaySoftware(*pph, static_cast<const uint8_t*>(sampledata), voice, timemult, lowpasscutoff, highpasscutoff);
  }
  return SNDERR_NOVOICE;
}

int SNDPLATFORM_asyncresolvetimbre(SNDIPATCHHEADER* pph, uint32_t aramblock, int* firstoffset) {
  if (*firstoffset == 0) *firstoffset = pph->sampleoffset[0];
  if (pph->paudioramaddr) *pph->paudioramaddr = aramblock + uint32_t(pph->sampleoffset[0] - *firstoffset);
  return 0;
}

int SNDPLATFORM_stop(int voice) {
  DetachPacket(Master(voice));
  if (!IsDsp(voice)) {
    for (int i = 0; i < NumChan(voice); ++i) {
      const int v = ChannelVoice(voice, i);
      if (v < 0) continue;
      if (IsSoftware(v) && gSndMixer.stop) gSndMixer.stop(MixVoice(v));
      ReleaseEntry(v);
    }
    return 0;
  }
  const int master = Master(voice);
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    SNDDRVVOICE& dv = Drv().voice[v];
    if (!dv.paxvpb || dv.freed) {
      ReleaseEntry(v);
      continue;
    }
    AXSetVoiceState(dv.paxvpb, AX_PB_STATE_STOP);
    SNDDRV_freeaxvoice(v, 0);
    dv.state = 0;
  }
  return 0;
}

int SNDPLATFORM_setpitch(int voice) {
  const CHANPUB& m = SNDI_voice(voice);
  if (!IsDsp(voice)) {
    const uint64_t rate = uint64_t(m.samplerate) * 32768u / uint64_t(GS().sso.set.outputrate);
    const auto pitch = uint32_t(uint64_t(m.finalpitch) * rate >> 11);
    ForSoftwareChannels(voice, [pitch](int mv, int) {
      if (gSndMixer.pitch) gSndMixer.pitch(mv, pitch);
    });
    return 0;
  }
  const uint32_t rate = uint32_t(m.samplerate) * 4096u / 32000u;
  const float ratio = float((uint32_t(m.finalpitch) * rate) >> 12) / 4096.0f;
  int result = 0;
  for (int i = 0; i < NumChan(voice); ++i) {
    AXVPB* vpb = Drv().voice[ChannelVoice(voice, i)].paxvpb;
    if (!vpb) {
      result = SNDERR_BADHANDLE;
      continue;
    }
    AXSetVoiceSrcRatio(vpb, ratio);
  }
  return result;
}

int SNDPLATFORM_timemult(int voice, int timemult) {
  ForSoftwareChannels(voice, [timemult](int mv, int) { MIX_settimemult(mv, timemult); });
  return 0;
}

// The cutoff in Hz becomes the one-pole coefficient: cutoff / half the output rate.
int SNDPLATFORM_lowpass(int voice, int cutoff) {
  const float x = float(cutoff) / float(GS().sso.set.outputrate / 2);
  ForSoftwareChannels(voice, [x](int mv, int) { MIX_setlowpass(mv, x); });
  return 0;
}

int SNDPLATFORM_highpass(int voice, int cutoff) {
  ForSoftwareChannels(voice, [cutoff](int mv, int) { MIX_sethighpass(mv, cutoff); });
  return 0;
}

// A filter the mixer could not add is reported with its failure. A sound is filtered on all its
// channels or on none: the channels that took the filter before one failed give it back (a new
// filter goes before those of its priority, so the removal by priority takes that one).
int SNDPLATFORM_filteradd(int voice, SNDFILTERDEF* def) {
  if (IsDsp(voice)) return SNDERR_NOTAPPLICABLE;
  int result = 0;
  int added[std::extent_v<decltype(CHANPUB::voices)>];
  size_t count = 0;
  ForSoftwareChannels(voice, [&](int mv, int channel) {
    if (result < 0 || count == std::size(added)) return;
    result = MIX_filteradd(mv, channel, def);
    if (result >= 0) added[count++] = mv;
  });
  if (result < 0) {
    for (size_t i = 0; i < count; ++i) MIX_filterremove(added[i], def->priority);
  }
  return result < 0 ? result : 0;
}

int SNDPLATFORM_filterremove(int voice, int priority) {
  ForSoftwareChannels(voice, [priority](int mv, int) { MIX_filterremove(mv, priority); });
  return 0;
}

int SNDPLATFORM_getcurframe(int voice) {
  if (IsSoftware(voice)) return MIX_getframe(MixVoice(voice));
  if (!IsDsp(voice)) return SNDERR_NOTAPPLICABLE;
  const SNDDRVVOICE& dv = Drv().voice[voice];
  if (!dv.paxvpb) return SNDERR_BADHANDLE;
  const int64_t current = AXGetVoiceCurrentAddr(dv.paxvpb);
  if (SNDI_voice(voice).samplerep == kCodecAdpcm) return int((current * 7 - int64_t(dv.sampleaddr) * 7) >> 3);
  return int(current - dv.sampleaddr);
}

int SNDPLATFORM_setfxlevel(int voice, int bus) {
  if (IsSoftware(voice)) {
    SNDMIX_setwetgain(MixVoice(voice), bus, SNDI_voice(voice).finalvol * FxLevel(voice, bus));
    return 0;
  }
  if (!IsDsp(voice)) return SNDERR_PLATFORM;
  if (SNDDRVMIXCHANNEL* m = MixOf(voice)) {
    if (bus == 0 && !m->lfe) MixerSetAuxA(*m, int(SNDI_voice(voice).finalvol * FxLevel(voice, bus) * 32767.0f));
  }
  return 0;
}

namespace Snd::Hal {

void SetVolInternal(int voice) {
  const CHANPUB& c = SNDI_voice(voice);
  if (IsSoftware(voice)) {
    const float* bal = Drv().voice[voice].balances;
    const float dry = c.finalvol * float(c.drylevel) / 127.0f;
    for (int ch = 0; ch < Drv().mixoutputs; ++ch) SNDMIX_setdrygain(MixVoice(voice), ch, dry * bal[ch]);
    return;
  }
  if (!IsDsp(voice)) return;
  if (SNDDRVMIXCHANNEL* m = MixOf(voice)) MixerSetInput(*m, int(c.finalvol * float(c.drylevel) * 258.0f));
}

void SetVol(int voice) {
  SetVolInternal(voice);
  if (IsDsp(voice)) SNDPLATFORM_setfxlevel(voice, 0);
  if (IsSoftware(voice)) {
    for (int bus = 0; bus < SNDSYSI_numfxbuses(); ++bus) SNDPLATFORM_setfxlevel(voice, bus);
  }
}

void SetDry(int voice) { SetVol(voice); }

void SetPan(int voice) {
  CHANPUB& c = SNDI_voice(voice);
  float* bal = Drv().voice[voice].balances;
  for (int i = 0; i < 6; ++i) bal[i] = 0.0f;
  if (c.isLfe) {
  } else if (SNDI_folddowntarget() == FOLDDOWNTARGET_MONO) {
    bal[0] = bal[1] = 0.7071068f;
  } else {
    SNDI_aztospkrvol(c.azimuth, bal);
  }
  if (IsSoftware(voice)) {
    if (GS().sso.set.outputchannels > 2 && !c.isLfe) {
      const uint16_t* row = kSurround.row[c.azimuth >> 8];
      const float g[6] = {float(row[1]), float(row[3]), float(row[2]), float(row[0]), 0.0f, 0.0f};
      for (int i = 0; i < 6; ++i) bal[i] = g[i] / 32767.0f;
    }
    SetVol(voice);
    return;
  }
  if (!IsDsp(voice)) return;
  if (SNDDRVMIXCHANNEL* m = MixOf(voice)) {
    m->azimuth = c.azimuth;
    MixerSetPan(*m, bal);
  }
}

}  // namespace Snd::Hal

void SNDDRV_mixvoicefree(int mixvoice) { SNDVOICEI_free(GS().sso.set.voicesdsp + mixvoice); }

int SNDDRV_getmastervoice(int mixvoice) { return Master(GS().sso.set.voicesdsp + mixvoice); }

int SNDDRV_getsamplechan(int mixvoice) {
  const int voice = GS().sso.set.voicesdsp + mixvoice;
  const int master = Master(voice);
  for (int i = 0; i < NumChan(master); ++i) {
    if (ChannelVoice(master, i) == voice) return i;
  }
  return 0;
}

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

SNDDRVVOICESTATE SNDDRV_voicestate(int voice) {
  const SNDDRVVOICE& dv = Drv().voice[voice];
  SNDDRVVOICESTATE s{dv.sampleaddr, dv.state, dv.freed, dv.freenextframe, dv.paxvpb, {}};
  std::memcpy(s.balances, dv.balances, sizeof(s.balances));
  return s;
}

uint32_t SNDDRV_framecount() { return Drv().frames; }
int SNDDRV_mixeractive() { return Drv().mixeractive; }

void SNDPLATFORMHOST_setinitresult(int result) { g_initResult = result; }
int SNDPLATFORMHOST_reposts() { return g_reposts; }

int SNDPLATFORM_packetoverhead() { return int(sizeof(SNDDRVPKTCHAN)); }

int SNDPLATFORM_packetcreate(int pktchan, void* mem) {
  if (pktchan < 0 || pktchan >= SNDPKTPLAY_MAXCHANNELS) return SNDERR_BADHANDLE;
  auto* p = new (mem) SNDDRVPKTCHAN{};
  p->aramblock = SNDPLATFORM_memalloc(0, 6 * kRingBytes);
  if (p->aramblock == 0) return SNDERR_NOMEMORY;
  for (int c = 0; c < 6; ++c) {
    p->aramaddr[c] = p->aramblock + uint32_t(c) * kRingBytes;
    p->pxferbuf[c] = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p->xferbuf[c]) + 31) & ~uintptr_t(31));
  }
  p->mastervoice = -1;
  Drv().pc[pktchan] = p;
  return 0;
}

void SNDPLATFORM_packetdestroy(int pktchan, void* mem) {
  if (pktchan < 0 || pktchan >= SNDPKTPLAY_MAXCHANNELS) return;
  auto* p = static_cast<SNDDRVPKTCHAN*>(mem);
  if (Drv().pc[pktchan] == p) Drv().pc[pktchan] = nullptr;
  // Its refills are copied out of this record, which goes back to the caller, into its ring,
  // which goes back to the pool.
  if (p) FinishTransfers(reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(p + 1));
  if (p && p->aramblock) SNDPLATFORM_memfree(0, p->aramblock);
  if (p) p->aramblock = 0;
}

int SNDPLATFORM_packetplay(int pktchan, int voice, int timemult, int lowpass, int highpass, const SNDSAMPLEFORMAT* sf,
                           const SNDSAMPLEATTR* sa) {
  CHANPUB& m = SNDI_voice(voice);
  m.frames = 0;
  m.samplerate = sf->samplerate;
  m.numchan = uint8_t(sf->channels < 1 ? 1 : sf->channels);
  SNDDRV& d = Drv();
  for (int i = 0; i < NumChan(voice); ++i) {
    const int v = ChannelVoice(voice, i);
    if (v >= 0 && v < 80) d.voice[v].pktchan = int8_t(pktchan);
  }
  int result = SNDERR_NOVOICE;
  if (m.rendermode & 0x200) {
    result = PlayPacketDsp(pktchan, voice, *sf);
  } else if (IsSoftware(voice)) {
    result = PlayPacketSoftware(voice, *sa, timemult, lowpass, highpass);
  }
  if (result < 0) DetachPacket(voice);
  return result;
}
