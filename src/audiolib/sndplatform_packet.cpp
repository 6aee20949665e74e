// Packet channels: each channel's ring of two halves in audio RAM, refilled from the packet
// player's packets half by half while the DSP voices loop over it; software voices take the
// packets through the mixer instead.
#include <algorithm>
#include <cstring>
#include <new>

#include "audiolib/sndaram.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform_local.h"

using namespace snddrv;

namespace snddrv {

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

}  // namespace snddrv

namespace {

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
  return StartSoftwareChannels(master, timemult, lowpass, highpass);
}

}  // namespace

namespace snddrv {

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

}  // namespace snddrv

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
  if (m.rendermode & kPlayLocDsp) {
    result = PlayPacketDsp(pktchan, voice, *sf);
  } else if (IsSoftware(voice)) {
    result = PlayPacketSoftware(voice, *sa, timemult, lowpass, highpass);
  }
  if (result < 0) DetachPacket(voice);
  return result;
}
