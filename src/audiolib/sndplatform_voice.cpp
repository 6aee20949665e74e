// The voice calls: each goes to the DSP voices or to the software mixer by the voice's render
// mode.
#include "audiolib/mixer.h"
#include "audiolib/sndplatform_local.h"

using namespace snddrv;

// Gives the voices a render mode may use as a range whose upper end is excluded. Software voices
// are numbered straight after the DSP ones, and lo equal to hi means no voice can be had.
void SNDPLATFORM_getvoicerange(int rendermode, int* lo, int* hi) {
  const SNDGLOBALSTATE& gs = GS();
  *lo = *hi = 0;
  if (rendermode & kPlayLocDsp) {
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
  // A header that gives no channel count still plays as mono, so the later loops over channels run
  // at least once.
  m.numchan = uint8_t(pph->numchan < 1 ? 1 : pph->numchan);
  if (m.rendermode & kPlayLocDsp) return PlayDsp(*pph, voice);
  if (IsSoftware(voice)) {
    return PlaySoftware(*pph, static_cast<const uint8_t*>(sampledata), voice, timemult, lowpasscutoff, highpasscutoff);
  }
  return SNDERR_NOVOICE;
}

int SNDPLATFORM_asyncresolvetimbre(SNDIPATCHHEADER* pph, uint32_t aramblock, int* firstoffset) {
  // The first call stores its own offset as the base, and later calls place their samples relative
  // to it. With a block at 0x1000, a base of 0x200 and an offset of 0x500, the address is 0x1300.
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
    // A channel without a live hardware voice has nothing to halt, so just its table entry is
    // released and the loop goes on.
    if (!dv.paxvpb || dv.freed) {
      ReleaseEntry(v);
      continue;
    }
    // The hardware voice is halted before it is handed back, so it does not go on running once
    // freed.
    AXSetVoiceState(dv.paxvpb, AX_PB_STATE_STOP);
    SNDDRV_freeaxvoice(v, 0);
    dv.state = 0;
  }
  return 0;
}

int SNDPLATFORM_setpitch(int voice) {
  const CHANPUB& m = SNDI_voice(voice);
  if (!IsDsp(voice)) {
    // A finalpitch of 4096 is unity and the mixer's step is 16.16 fixed point. At 24000 Hz into
    // 48000 Hz, rate is 16384 and 4096 * 16384 >> 11 gives 32768, half a source frame per output
    // frame.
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
    // One missing hardware voice makes the call report an error, but the other channels still get
    // their new ratio.
    if (!vpb) {
      result = SNDERR_BADHANDLE;
      continue;
    }
    AXSetVoiceSrcRatio(vpb, ratio);
  }
  return result;
}

int SNDPLATFORM_getcurframe(int voice) {
  if (IsSoftware(voice)) return MIX_getframe(MixVoice(voice));
  if (!IsDsp(voice)) return SNDERR_NOTAPPLICABLE;
  const SNDDRVVOICE& dv = Drv().voice[voice];
  if (!dv.paxvpb) return SNDERR_BADHANDLE;
  const int64_t current = AXGetVoiceCurrentAddr(dv.paxvpb);
  // ADPCM addresses count nibbles, and 16 of them hold 14 samples after a two-nibble header, hence
  // 7/8: an advance of 32 nibbles is 28 frames.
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
    // On the DSP path bus 0 alone has a send, and the LFE channel gets none; other buses are
    // accepted without effect.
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
  // 258 is about 32767 / 127, so full volume at dry level 127 gives 32766, just inside the 16-bit
  // range.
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
  // An LFE voice keeps the zeroed balances, so it has no share in the panned speakers.
  if (c.isLfe) {
  } else if (SNDI_folddowntarget() == FOLDDOWNTARGET_MONO) {
    bal[0] = bal[1] = 0.7071068f;
  } else {
    SNDI_aztospkrvol(c.azimuth, bal);
  }
  if (IsSoftware(voice)) {
    if (GS().sso.set.outputchannels > 2 && !c.isLfe) {
      // With more than two outputs the surround table replaces the balances worked out above. The
      // high byte of the azimuth picks the row: 0x4000 reads row 64.
      const uint16_t* row = kSurround.row[c.azimuth >> 8];
      const float g[6] = {float(row[1]), float(row[3]), float(row[2]), float(row[0]), 0.0f, 0.0f};
      for (int i = 0; i < 6; ++i) bal[i] = g[i] / 32767.0f;
    }
    // The mixer gets the balances through the dry gains, so those must be set again for the pan to
    // be heard.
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
