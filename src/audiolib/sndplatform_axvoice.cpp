// AX voices: the voice engine's voices behind the library's DSP voices, taken for every channel
// of a sound, set up from its patch and given back when they stop or the engine drops one.
#include "audiolib/sndplatform_local.h"

namespace snddrv {
namespace {

// Reads byte by byte, so the data needs no alignment and the host's byte order does not matter:
// 0x12, 0x34 gives 0x1234.
uint16_t BE16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void DetachMix(int voice) {
  if (SNDDRVMIXCHANNEL* m = MixOf(voice)) *m = SNDDRVMIXCHANNEL{};
}

// Frees channels 0 up to but not including `upto`. A channel that never got an AX voice may be
// among them, as SNDDRV_freeaxvoice accepts a null one.
void FreeSoundAxVoices(int master, int upto) {
  for (int i = 0; i < upto; ++i) SNDDRV_freeaxvoice(ChannelVoice(master, i), 0);
}

// Called by the engine when it takes a voice for another sound. Losing one channel ends the whole
// sound: userContext holds the voice index given at acquisition, which leads to the master and
// from there to its siblings.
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

// Positions are in the units of the format, nibbles for ADPCM and 16-bit samples for PCM. Channel
// i starts at base + i * stride.
struct ChannelAddresses {
  uint32_t base;
  uint32_t stride;
  uint32_t silent;
  uint16_t format;
  uint16_t gain;
  bool adpcm;
};

// A frame holds 14 samples in 16 nibbles, so sample 28 gives 32, the start of the third frame. The
// product is 64-bit because s * 16 leaves the 32-bit range from sample 134,217,728 on.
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
    // With a start of 0, a loop to sample 28 gives 32, a frame header, and so becomes 34. A sound
    // without a loop gets the silent area as its loop address.
    addr.loopAddr = looping ? SkipHeader(start + AdpcmPosition(h.sustainstart)) : a.silent;
    addr.endAddr = SkipHeader(start + AdpcmPosition(endPos) - 2);
    // Playback starts behind the first frame's header, so the predictor and scale held there must
    // be handed over separately: byte 32 of the codebook, after sixteen big-endian coefficients.
    addr.currentAddr = start + 2;
    AXVoiceAdpcm adpcm{};
    if (const uint8_t* cb = h.pcodebookdata[i]) {
      for (int k = 0; k < 16; ++k) adpcm.coefs[k] = int16_t(BE16(cb + 2 * k));
      adpcm.predScale = cb[32];
    }
    AXSetVoiceAdpcm(vpb, &adpcm);
    AXVoiceAdpcmLoop loop{};
    // The decoder history at the loop point: two previous samples, then the predictor and scale.
    // Without it zeros are set, so nothing stays from the voice's previous use.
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
  // Set after the format and addresses, which must describe this sound once the voice runs.
  AXSetVoiceState(vpb, AX_PB_STATE_RUN);
  Drv().voice[v].state = 1;
}

}  // namespace

// The status check keeps an entry that is already free from being freed twice.
void ReleaseEntry(int voice) {
  if (SNDI_voice(voice).status != 0) SNDVOICEI_free(voice);
}

// `dropped` is 0 to return the AX voice now, 1 when the engine has already taken it, and 2 to
// leave it to the serve. In the last case paxvpb is kept, because the serve still needs it.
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
    // A voice waiting for the serve is taken off the count here, as the engine already has it
    // back.
    if (dv.freenextframe) {
      dv.freenextframe = 0;
      --Drv().freenextframe;
    }
    dv.paxvpb = nullptr;
  }
  dv.freed = 1;
}

float FxLevel(int voice, int bus) {
  const float* fx = SNDI_voice(voice).pFxVolume;
  return fx ? fx[bus] : 1.0f;
}

// All or nothing: if one channel finds no voice, those acquired before it are given back and 0 is
// returned. The master's priority applies to every channel.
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
    // Channel 5 is the LFE and gets no effect send. For the others a volume of 0.5 without an
    // effects table gives 16383; on the dry side, volume 1.0 with level 127 gives 32766.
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

int PlayDsp(const SNDIPATCHHEADER& h, int master) {
  SNDDRV& d = Drv();
  ChannelAddresses a{};
  const uint32_t aram = h.paudioramaddr ? *h.paudioramaddr : 0;
  if (h.samplerep == kCodecAdpcm) {
    // Channels lie one after another in whole frames. At byte 0x4000 with 100 samples, the base is
    // nibble 0x8000 and the stride 8 * 16 = 128, so channel 1 starts at 0x8080. The silent address
    // skips its frame header.
    a = {aram * 2, uint32_t((h.totalframes + 13) / 14) * 16, d.silentaramaddradpcm + 2, AX_PB_FORMAT_ADPCM, 0, true};
  } else if (h.samplerep == kCodecPcm16) {
    a = {aram / 2, uint32_t(h.totalframes), d.silentaramaddr16, AX_PB_FORMAT_PCM16, 0x800, false};
  } else {
    return SNDERR_NOVOICE;
  }
  d.voice[master].sampleaddr = int(a.base);
  // Every channel has its voice before the first one starts, so a failure leaves no part of the
  // sound playing.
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

}  // namespace snddrv

uint32_t SNDDRV_axpriority(int priority) {
  if (priority == 101) return AX_PRIORITY_HIGHEST;
  // Priorities other than 101 land in 1 to 30: 2 gives 1, 50 gives 16 and 100 gives 30.
  const int p = priority / 3;
  return uint32_t(p < 1 ? 1 : p > 30 ? 30 : p);
}
