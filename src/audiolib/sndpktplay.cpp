/*
 * Plays sound from packets the client hands over one by one, keeping them in a ring that lies in
 * the client's own memory. Calls run create, start, submit as space allows, stop, destroy. The
 * platform side pulls packets for each sound channel through SNDPKTPLAYI_get and reports played
 * frames through SNDPKTPLAYI_freeframes. Both only queue client callbacks in g_pkt, and
 * SNDPKTPLAYI_flushcallbackdata delivers them under the library lock. The channel with the fewest
 * packets taken decides how much can be submitted and when a packet is released.
 */
#include "audiolib/sndpktplay.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "audiolib/sndmem.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys_local.h"
#include "corelib/sysprint.h"

namespace {

constexpr int kPriority = 101;  // never stolen
// At least 32, and a power of two as the mask rounding below needs.
constexpr uintptr_t kPacketAlign = alignof(std::max_align_t) > 32 ? alignof(std::max_align_t) : 32;

struct SNDIPACKETCALLBACK {
  uint16_t type;  // 0 frames, 1 release
  uint16_t chan;
  int frames;
  void* psamples;
};

// Shared by all packet channels. A null ppc entry is a free slot; the others point into the memory
// given to SNDPKTPLAY_create.
struct SNDPACKETSTATE {
  int callbackindex;
  SNDIPACKETCALLBACK spcb[SNDPKTPLAY_MAXCALLBACKS];
  SNDPACKETCHAN* ppc[SNDPKTPLAY_MAXCHANNELS];
};

SNDPACKETSTATE g_pkt{};

// Limits only which slots create may fill; Chan accepts the whole array.
int PacketMaxChannels() { return std::min<int>(GS().sso.set.maxstreams, SNDPKTPLAY_MAXCHANNELS); }

SNDPACKETCHAN* Chan(int pktchan) {
  if (pktchan < 0 || pktchan >= SNDPKTPLAY_MAXCHANNELS) return nullptr;
  return g_pkt.ppc[pktchan];
}

int Channels(const SNDPACKETCHAN& pc) { return std::clamp<int>(pc.sampleformat.channels, 1, 6); }

// Rounded up so that what follows in the block stays aligned: with an alignment of 32, 33 bytes
// become 64.
int PlatformBytes() { return int((uint32_t(SNDPLATFORM_packetoverhead()) + kPacketAlign - 1) & ~(kPacketAlign - 1)); }
int ChanBytes() { return int((sizeof(SNDPACKETCHAN) + kPacketAlign - 1) & ~(kPacketAlign - 1)); }

void Queue(const SNDIPACKETCALLBACK& cb) {
  // A full queue is delivered at once: the caller holds the lock, as a delivery needs.
  if (g_pkt.callbackindex >= SNDPKTPLAY_MAXCALLBACKS) SNDPKTPLAYI_flushcallbackdata();
  g_pkt.spcb[g_pkt.callbackindex++] = cb;
}

// Leaves lastpackethandle alone, so packet handles run on across restarts of the same channel.
void ResetCounters(SNDPACKETCHAN& pc) {
  pc.masterReleasePacket = 0;
  pc.masterCurrentPacket = 0;
  for (int c = 0; c < 6; ++c) {
    pc.numPacketsProcessed[c] = 0;
    pc.playpacket[c] = 0;
    pc.outstandingpackets[c] = 0;
  }
  pc.releasepacket = 0;
  pc.submitpacket = 0;
  pc.outstandingframes = 0;
  pc.outstandingplatformframes = 0;
}

// count works as a packet number from 0: with channels at 3 and 2 packets taken, packet 1 is done
// (both exceed 1) but packet 2 is not.
bool AllTookMoreThan(const SNDPACKETCHAN& pc, uint32_t count) {
  for (int c = 0; c < Channels(pc); ++c) {
    if (pc.numPacketsProcessed[c] <= count) return false;
  }
  return true;
}

int16_t Next(const SNDPACKETCHAN& pc, int index) { return int16_t((index + 1) % pc.maxpackets); }

// Must run before SetUpChannel and PlaceChannels, which read numchan and programmedVol from the
// master.
void SetUpMaster(CHANPUB& m, const SNDSAMPLEFORMAT& sf, const SNDSAMPLEATTR& sa, const SNDPLAYOPTS& o, int mode) {
  m.frames = 0;
  m.sustainend = -1;
  m.samplerate = sf.samplerate;
  m.samplerep = sf.samplerep;
  m.numchan = uint8_t(std::clamp<int>(sf.channels, 1, 6));
  m.patnum = 0;
  m.bhandle = -1;  // removing a bank never stops a packet sound
  m.builtinazimuth = 0;
  m.initialdetune = sa.detune;
  m.progpitch = o.pitchmult;
  m.timemult = o.timemult;
  m.pitchbend = o.bend;
  m.detunepitch = 0;
  m.patchkey = 0;
  m.ppitchlfo = nullptr;
  m.pbendtable = nullptr;
  m.bendrange = int16_t(sa.bendrange * 100);
  m.programmedVol = float(o.vol) / 127.0f;
  m.rendermode = uint16_t(mode);
  if (m.pFxVolume) m.pFxVolume[0] = float(o.fxlevel0) / 127.0f;
}

void SetUpChannel(CHANPUB& c, const CHANPUB& m, const SNDSAMPLEATTR& sa, const SNDPLAYOPTS& o, int mode, int i) {
  c.rendermode = uint16_t(mode);
  c.drylevel = o.drylevel;
  c.builtinvol = sa.vol;
  c.programmedVol = m.programmedVol;
  // A constant envelope: full level in the upper 16 bits, no change per tick and the longest
  // possible duration.
  c.envvol = 127 << 16;
  c.envduration = INT_MAX;
  c.envpertick = 0;
  c.paenvelope = nullptr;
  c.numenvelopes = 0;
  c.curenvelope = 0;
  c.releaseenvelope = 0;
  c.pvoltable = nullptr;
  c.pvollfo = nullptr;
  c.vollfolength = 0;
  c.fadePer100Hz = 0;
  c.fadeTargetVol = 0;
  c.finalvol = c.programmedVol * SNDSYSI_mastervolume();
  c.isLfe = i == 5 ? 1 : 0;
  c.numchan = m.numchan;
  c.elevation = 0;
}

// Offsets are the sample's azimuths less the default ones for that channel count. The 16-bit
// subtraction wraps round the circle: 0x1000 less 0xF000 gives 0x2000. The options' azimuth and
// elevation count for mono only.
void PlaceChannels(CHANPUB& m, const SNDSAMPLEATTR& sa, const SNDPLAYOPTS& o) {
  const int n = m.numchan;
  for (int i = 0; i < n; ++i) m.azimuthOffsets[i] = uint16_t(sa.azimuth[i] - GS().srcchancfg3d[n - 1][i]);
  if (n == 1) {
    m.azimuth = uint16_t(o.azimuth + m.azimuthOffsets[0]);
    m.elevation = o.elevation;
    return;
  }
  // Has to come first, since the loop adds each offset to the default azimuth.
  Snd::Util::SetDefaultAzimuths(&m);
  for (int i = 0; i < n; ++i) {
    CHANPUB& c = SNDI_voice(m.voices[i]);
    c.azimuth = uint16_t(c.azimuth + m.azimuthOffsets[i]);
  }
}

// Passes over empty entries and voices whose status is already 0, so no voice is freed twice.
void FreeVoices(const CHANPUB& m) {
  for (int i = 0; i < m.numchan; ++i) {
    if (m.voices[i] >= 0 && SNDI_voice(m.voices[i]).status != 0) SNDVOICEI_free(m.voices[i]);
  }
}

}  // namespace

// The last kPacketAlign covers the bytes create may skip to align the block. One ring entry always
// stays unused, so a client that wants 7 packets waiting asks for 8 here.
int SNDPKTPLAY_overhead(int maxpackets) {
  return PlatformBytes() + ChanBytes() + int(sizeof(SNDPACKETENTRY)) * maxpackets + int(kPacketAlign);
}

// Lays out the block as platform memory, then the SNDPACKETCHAN, then as many ring entries as
// still fit. Returns the slot number as the packet channel, or a negative error. The block stays
// the client's but must live until destroy, because g_pkt points into it.
int SNDPKTPLAY_create(SNDPKTRELEASEFN preleasefunc, SNDPKTFRAMESFN pframesfunc, void* clientdata, void* mem,
                      int memsize) {
  if (!mem) return SNDERR_NOVOICE;
  auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mem) + kPacketAlign - 1) & ~(kPacketAlign - 1));
  const int skipped = int(base - static_cast<uint8_t*>(mem));
  const int maxpackets = (memsize - skipped - PlatformBytes() - ChanBytes()) / int(sizeof(SNDPACKETENTRY));
  // The ring needs room for one packet being submitted beside one outstanding.
  if (maxpackets < 2) {
    SysPrintMsg("SNDPKTPLAY: %d bytes hold fewer than two packets\n", memsize);
    return SNDERR_NOVOICE;
  }
  SNDSYS_entercritical();
  int slot = -1;
  for (int i = 0; i < PacketMaxChannels(); ++i) {
    if (!g_pkt.ppc[i]) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    SNDSYS_leavecritical();
    return SNDERR_NOVOICE;
  }
  // Done before the slot is filled, so a failure here leaves it free.
  const int made = SNDPLATFORM_packetcreate(slot, base);
  if (made < 0) {
    SNDSYS_leavecritical();
    return made;
  }
  auto* pc = reinterpret_cast<SNDPACKETCHAN*>(base + PlatformBytes());
  std::memset(static_cast<void*>(pc), 0, sizeof(SNDPACKETCHAN));
  pc->pe = reinterpret_cast<SNDPACKETENTRY*>(base + PlatformBytes() + ChanBytes());
  // Ring indices are int16_t, so a larger block gains nothing beyond this.
  pc->maxpackets = int16_t(std::min(maxpackets, int(INT16_MAX)));
  pc->pplatformmem = base;
  pc->preleasefunc = preleasefunc;
  pc->pframesfunc = pframesfunc;
  pc->pclientdata = clientdata;
  pc->shandle = -1;
  pc->sampleformat.channels = 1;
  g_pkt.ppc[slot] = pc;
  SNDSYS_leavecritical();
  return slot;
}

// Tries the render modes in turn until one has enough voices and the platform accepts the sound.
// Returns the sound handle or the last error. Packets submitted earlier are forgotten without a
// release callback, so submit after this call.
int SNDPKTPLAY_start(int pktchan, const SNDSAMPLEFORMAT* sf, const SNDSAMPLEATTR* sa, const SNDPLAYOPTS* opts) {
  SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc || !sf || !sa || !opts) return SNDERR_BADHANDLE;
  SNDPLAYOPTS o = *opts;
  SNDI_checkplayopts(&o);
  SNDSYS_entercritical();
  ResetCounters(*pc);
  pc->sampleformat = *sf;
  pc->sampleformat.channels = uint8_t(std::clamp<int>(sf->channels, 1, 6));
  // Only the pointers are taken; stop clears them without freeing the blocks.
  for (int i = 0; i < 6; ++i) pc->ptsdata[i] = sa->ptsdata[i];
  const int n = pc->sampleformat.channels;
  SNDIPATCHHEADER modes{};
  modes.rendermode = sa->rendermode;
  // The result when no mode finds voices; a platform refusal replaces it below.
  pc->shandle = SNDERR_NOVOICE;
  int index = 0;
  for (int mode; (mode = SNDI_validrendermode(&index, &modes)) != 0;) {
    int lo = 0, hi = 0;
    SNDPLATFORM_getvoicerange(mode, &lo, &hi);
    int handle = -1;
    const int master = SNDVOICEI_alloc(n, kPriority, &handle, lo, hi);
    if (master < 0) continue;
    pc->shandle = handle;
    CHANPUB& m = SNDI_voice(master);
    pc->masterpacketchan = int8_t(SNDPKTPLAYI_gethighchannel(master, n));
    SetUpMaster(m, pc->sampleformat, *sa, o, mode);
    for (int i = 0; i < n; ++i) SetUpChannel(SNDI_voice(m.voices[i]), m, *sa, o, mode, i);
    PlaceChannels(m, *sa, o);
    iSNDcalcpitch(master);
    const int result =
        SNDPLATFORM_packetplay(pktchan, master, o.timemult, o.lowpasscutoff, o.highpasscutoff, &pc->sampleformat, sa);
    if (result >= 0) break;
    // Gives the voices back so that the next mode can use them.
    FreeVoices(m);
    pc->shandle = result;
  }
  const int result = pc->shandle;
  SNDSYS_leavecritical();
  return result;
}

// Copies the packet's pointers and sizes, not its samples, so the client keeps the sample memory
// until the release callback. Returns a packet handle, or SNDERR_QUEUEFULL.
int SNDPKTPLAY_submit(int pktchan, const SNDPACKET* packet) {
  SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc || !packet) return SNDERR_BADHANDLE;
  const int n = Channels(*pc);
  for (int c = 0; c < n; ++c) {
    // The spare entry holds the packet that all channels have taken but whose release is still to
    // come; filling it would overwrite the pointer that callback needs.
    if (pc->outstandingpackets[c] >= pc->maxpackets - 1) return SNDERR_QUEUEFULL;
  }
  SNDSYS_entercritical();
  SNDPACKETENTRY& e = pc->pe[pc->submitpacket];
  const int handle = pc->lastpackethandle;
  e.handle = handle;
  e.numframes = packet->numframes;
  for (int c = 0; c < 6; ++c) e.psamples[c] = c < n ? packet->psamples[c] : nullptr;
  e.sizeofsamples = std::max(packet->sizeofsamples, 0);
  for (int c = 0; c < 6; ++c) e.channelbytes[c] = c < n ? std::max(packet->channelbytes[c], 0) : 0;
  for (int c = 0; c < n; ++c) pc->outstandingpackets[c] = int16_t(pc->outstandingpackets[c] + 1);
  // The low bit of numframes is the continuation flag, so the frame count is the rest.
  pc->outstandingframes = pc->outstandingframes + (packet->numframes >> 1);
  // Wraps to 0 so that a handle never looks like a negative error.
  pc->lastpackethandle = handle == INT_MAX ? 0 : handle + 1;
  pc->submitpacket = Next(*pc, pc->submitpacket);
  SNDSYS_leavecritical();
  return handle;
}

// Counts from the channel furthest behind: with 8 entries and 3 and 5 packets waiting, 8 - 1 - 5
// leaves room for 2.
int SNDPKTPLAY_submitspace(int pktchan) {
  const SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc) return SNDERR_BADHANDLE;
  int most = 0;
  for (int c = 0; c < Channels(*pc); ++c) most = std::max<int>(most, pc->outstandingpackets[c]);
  return pc->maxpackets - 1 - most;
}

// Frames not yet taken by all channels plus frames taken but not yet reported as played.
int SNDPKTPLAY_framesoutstanding(int pktchan) {
  const SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc) return SNDERR_BADHANDLE;
  return int(pc->outstandingframes + pc->outstandingplatformframes);
}

int SNDPKTPLAY_stop(int pktchan) {
  SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  if (pc->shandle >= 0) SNDstop(pc->shandle);
  // Delivers what is queued for every packet channel, not just this one, before stop returns.
  SNDPKTPLAYI_flushcallbackdata();
  pc->shandle = -1;
  for (void*& ts : pc->ptsdata) ts = nullptr;
  SNDSYS_leavecritical();
  return 0;
}

int SNDPKTPLAY_purge(int) { return SNDERR_PLATFORM; }

// Does not free the block; the client may reuse it after this returns.
int SNDPKTPLAY_destroy(int pktchan) {
  SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  if (pc->shandle >= 0) SNDstop(pc->shandle);
  SNDPLATFORM_packetdestroy(pktchan, pc->pplatformmem);
  // Callbacks of this channel still queued are dropped with it.
  int kept = 0;
  for (int i = 0; i < g_pkt.callbackindex; ++i) {
    if (g_pkt.spcb[i].chan != pktchan) g_pkt.spcb[kept++] = g_pkt.spcb[i];
  }
  g_pkt.callbackindex = kept;
  g_pkt.ppc[pktchan] = nullptr;
  SNDSYS_leavecritical();
  return 0;
}

// Hands channel chan its next packet, or null when none waits. In stereo, once both channels have
// taken packet 0 its frames move to the platform count, and the next call from either channel
// queues its release. frames and continuation must not be null; bytes may be.
const void* SNDPKTPLAYI_get(int pktchan, int chan, int* frames, int* continuation, int* bytes) {
  SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc || chan < 0 || chan >= Channels(*pc)) return nullptr;
  // Every packet all channels have taken is finished once one of them asks for more.
  while (pc->masterReleasePacket != pc->masterCurrentPacket && AllTookMoreThan(*pc, pc->masterReleasePacket)) {
    if (pc->preleasefunc) {
      Queue({1, uint16_t(pktchan), 0, const_cast<void*>(pc->pe[pc->releasepacket].psamples[0])});
    }
    pc->releasepacket = Next(*pc, pc->releasepacket);
    pc->masterReleasePacket = pc->masterReleasePacket + 1;
  }
  // Tested after the release loop, so the last packet is released even when nothing follows it.
  if (pc->outstandingpackets[chan] <= 0) return nullptr;
  const SNDPACKETENTRY& e = pc->pe[pc->playpacket[chan]];
  *frames = int(e.numframes >> 1);
  *continuation = int(e.numframes & 1);
  // A channel without its own byte count uses the packet's common size.
  if (bytes) *bytes = e.channelbytes[chan] > 0 ? e.channelbytes[chan] : e.sizeofsamples;
  pc->playpacket[chan] = Next(*pc, pc->playpacket[chan]);
  pc->numPacketsProcessed[chan] = pc->numPacketsProcessed[chan] + 1;
  pc->outstandingpackets[chan] = int16_t(pc->outstandingpackets[chan] - 1);
  // True only for the call by the last channel to take this packet, so its frames move once and
  // not once per channel.
  if (AllTookMoreThan(*pc, pc->masterCurrentPacket)) {
    pc->masterCurrentPacket = pc->masterCurrentPacket + 1;
    const uint32_t f = e.numframes >> 1;
    pc->outstandingframes = pc->outstandingframes - std::min(f, uint32_t(pc->outstandingframes));
    pc->outstandingplatformframes = pc->outstandingplatformframes + f;
  }
  // Null already means an empty ring, so a packet without samples for this channel gets a marker
  // address instead.
  return e.psamples[chan] ? e.psamples[chan] : SNDPKTPLAYI_nodata();
}

const void* SNDPKTPLAYI_nodata() {
  static const uint8_t kNoData = 0;
  return &kNoData;
}

// Only the master packet channel counts; otherwise a stereo packet's frames would be subtracted
// twice.
void SNDPKTPLAYI_freeframes(int pktchan, int chan, int frames) {
  SNDPACKETCHAN* pc = Chan(pktchan);
  if (!pc || chan != pc->masterpacketchan || frames <= 0) return;
  const auto f = uint32_t(frames);
  pc->outstandingplatformframes = pc->outstandingplatformframes - std::min(f, uint32_t(pc->outstandingplatformframes));
  if (pc->pframesfunc) Queue({0, uint16_t(pktchan), frames, nullptr});
}

void SNDPKTPLAYI_flushcallbackdata() {
  // A callback may submit or queue more; the queue is taken as it stands first.
  const int count = g_pkt.callbackindex;
  SNDIPACKETCALLBACK pending[SNDPKTPLAY_MAXCALLBACKS];
  std::memcpy(pending, g_pkt.spcb, sizeof(SNDIPACKETCALLBACK) * size_t(count));
  g_pkt.callbackindex = 0;
  for (int i = 0; i < count; ++i) {
    const SNDIPACKETCALLBACK& cb = pending[i];
    const SNDPACKETCHAN* pc = Chan(cb.chan);
    // Looked up afresh for each entry, as an earlier callback may have destroyed the channel.
    if (!pc) continue;
    if (cb.type == 1) {
      if (pc->preleasefunc) pc->preleasefunc(cb.psamples, pc->pclientdata);
    } else if (pc->pframesfunc) {
      pc->pframesfunc(cb.chan, cb.frames, pc->pclientdata);
    }
  }
}

int SNDPKTPLAYI_voicetopackethandle(int voice) {
  for (int i = 0; i < SNDPKTPLAY_MAXCHANNELS; ++i) {
    const SNDPACKETCHAN* pc = g_pkt.ppc[i];
    if (pc && pc->shandle >= 0 && SNDVOICEI_get(pc->shandle) == voice) return i;
  }
  return -1;
}

// Returns the position within the sound, not the voice number: voices 4, 9 and 7 give 1.
int SNDPKTPLAYI_gethighchannel(int voice, int channels) {
  const CHANPUB& m = SNDI_voice(voice);
  int best = 0;
  for (int i = 1; i < channels && i < 6; ++i) {
    if (m.voices[i] > m.voices[best]) best = i;
  }
  return best;
}

SNDPACKETCHAN* SNDPKTPLAYI_channel(int pktchan) { return Chan(pktchan); }
