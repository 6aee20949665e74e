/*
 * Plays queued files and memory images as one continuous sound, by moving chunks from a stream
 * reader to a packet player. Queue calls tie a request to the reader's input; the periodic service
 * then takes chunks, turns headers into a format and submits data chunks as packets. The player
 * reports back through two callbacks, one returning chunks to the reader and one counting played
 * frames and finishing requests. A header with a different format waits until the old sound has
 * drained, then the player is restarted. Channel state lies in the caller's memory, found through
 * a handle table and mostly changed inside the SNDSYS critical section.
 */
#include "audiolib/sndstrm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys_local.h"
#include "corelib/byteorder.h"
#include "corelib/sysprint.h"

namespace {

constexpr int kMaxChannels = 32;
constexpr int kStartBudget = 8;  // chunks per service while not playing
constexpr int kMaxFrameRounds = 200;
constexpr uint32_t kMaxBufferedBytes = 4000000;
// This is 65536 / 360, so a full turn fills 16 bits and 90 degrees becomes 16384.
constexpr float kDegreesToAzimuth = 182.04445f;
constexpr size_t kStreamAlign = alignof(std::max_align_t);

// Indexed by stream handle; a null entry is a free slot.
SNDSTREAMCHANNEL* g_channels[kMaxChannels];
// Counts live channels, so the service is registered with the first one and removed with the last.
int g_live = 0;

int StreamMaxChannels() { return std::min<int>(GS().sso.set.maxstreams, kMaxChannels); }
// The mask works because an alignment is a power of two: with 16, a size of 20 becomes 32.
size_t AlignUp(size_t n) { return (n + kStreamAlign - 1) & ~(kStreamAlign - 1); }

SNDSTREAMCHANNEL* Channel(int h) {
  if (h < 0 || h >= kMaxChannels) return nullptr;
  return g_channels[h];
}

// The cast relies on the link node being the first member of a request. A null node stays null, so
// an empty list gives a null head.
SNDSTREAMREQUEST* AsRequest(SNDLINKNODE* node) { return reinterpret_cast<SNDSTREAMREQUEST*>(node); }
SNDSTREAMREQUEST* Head(const SNDSTREAMCHANNEL& ch) { return AsRequest(ch.allocatedrequests.phead); }

// Block layout: channel record, bus levels, requests, release ring, packet player, reader.
struct Layout {
  size_t fx, requests, releases, packets, reader, end;
};
// The overhead calls and Create both size the block from here, so they must agree on the arguments
// and on the number of effect buses. The reader's part has no size of its own: it gets whatever
// follows the end.
Layout LayoutOf(int maxrequests, int maxchunks) {
  Layout l{};
  l.fx = AlignUp(sizeof(SNDSTREAMCHANNEL));
  l.requests = l.fx + AlignUp(sizeof(float) * size_t(std::max(SNDSYSI_numfxbuses(), 1)));
  l.releases = l.requests + AlignUp(sizeof(SNDSTREAMREQUEST) * size_t(maxrequests));
  l.packets = l.releases + AlignUp(sizeof(SNDSTREAMRELEASE) * size_t(maxchunks + 1));
  l.reader = l.packets + AlignUp(size_t(SNDPKTPLAY_overhead(maxchunks)));
  l.end = l.reader;
  return l;
}

// A request handle holds the channel in its low byte and a serial above it: 0x305 is channel 5,
// serial 0x300. The channel is passed out even when the request is gone, so a caller can tell a
// finished request from a dead stream.
SNDSTREAMREQUEST* FindRequest(int requesthandle, SNDSTREAMCHANNEL** out) {
  if (requesthandle < 0) return nullptr;
  SNDSTREAMCHANNEL* ch = Channel(requesthandle & 0xFF);
  if (out) *out = ch;
  if (!ch) return nullptr;
  for (SNDLINKNODE* n = ch->allocatedrequests.phead; n; n = n->pnext) {
    if (AsRequest(n)->sndrequesthandle == requesthandle) return AsRequest(n);
  }
  return nullptr;
}

void FreeRequest(SNDSTREAMCHANNEL& ch, SNDSTREAMREQUEST* r) {
  SNDLINKI_remove(&ch.allocatedrequests, &r->node);
  SNDLINKI_push(&ch.freerequests, &r->node);
  // Without this the next header would follow a link of a request that now lies on the free list.
  // With null, parsing resumes at the head of the queue.
  if (ch.parsingrequest == r) ch.parsingrequest = nullptr;
}

// ---- Release side table -------------------------------------------------------------------

// False when the table is full: the chunk then cannot be submitted, as its release would be lost.
bool PushRelease(SNDSTREAMCHANNEL& ch, const void* psamples, void* chunk) {
  if (ch.releasecount >= ch.maxreleases) return false;
  // The table is a ring, so the slot after the newest entry wraps: with 5 slots, head 3 and 4
  // entries, the new one goes to slot 2.
  const int at = (ch.releasehead + ch.releasecount) % ch.maxreleases;
  ch.releases[at] = {psamples, chunk};
  ++ch.releasecount;
  return true;
}

// Takes back the newest entry, so it is right only straight after the PushRelease it undoes.
void DropLastRelease(SNDSTREAMCHANNEL& ch) {
  if (ch.releasecount > 0) --ch.releasecount;
}

// Packets are released in the order they were submitted; the entry is found by its samples.
void* TakeRelease(SNDSTREAMCHANNEL& ch, const void* psamples) {
  for (int k = 0; k < ch.releasecount; ++k) {
    const int at = (ch.releasehead + k) % ch.maxreleases;
    if (ch.releases[at].psamples != psamples) continue;
    void* chunk = ch.releases[at].chunk;
    // Entries older than the match move up one slot to fill its place, then the head steps on.
    // Taking B from A, B, C leaves A, C in their old order.
    for (int j = k; j > 0; --j) {
      ch.releases[(ch.releasehead + j) % ch.maxreleases] = ch.releases[(ch.releasehead + j - 1) % ch.maxreleases];
    }
    ch.releasehead = (ch.releasehead + 1) % ch.maxreleases;
    --ch.releasecount;
    return chunk;
  }
  return nullptr;
}

// Returns the chunks oldest first. The player must have been stopped by then, as its packets point
// into these chunks, and the reader must still exist.
void ReleaseAll(SNDSTREAMCHANNEL& ch) {
  for (; ch.releasecount > 0; --ch.releasecount) {
    STREAM_release(ch.streamhandle, ch.releases[ch.releasehead].chunk);
    ch.releasehead = (ch.releasehead + 1) % ch.maxreleases;
  }
  ch.releasehead = 0;
}

// ---- Packet callbacks (driver thread, lock held) --------------------------------------------

void ReleaseCallback(void* psamples, void* clientdata) {
  // The client data is the stream handle, not a pointer, so a callback for a slot that is empty
  // finds null and does nothing.
  SNDSTREAMCHANNEL* ch = Channel(int(reinterpret_cast<intptr_t>(clientdata)));
  if (!ch) return;
  // A chunk already returned by ReleaseAll is no longer in the table, so it is not released a
  // second time.
  if (void* chunk = TakeRelease(*ch, psamples)) STREAM_release(ch->streamhandle, chunk);
}

// Spends the played frames on the requests in queue order. If 1000 frames were played and the head
// had 300 left, it takes 300 and is freed, and the next request gets the other 700.
void FramesCallback(int, int frames, void* clientdata) {
  SNDSTREAMCHANNEL* ch = Channel(int(reinterpret_cast<intptr_t>(clientdata)));
  if (!ch) return;
  auto left = uint32_t(frames < 0 ? 0 : frames);
  for (int round = 0;; ++round) {
    SNDSTREAMREQUEST* r = Head(*ch);
    if (!r) return;
    // A head request that takes no frames would hold this loop.
    if (round >= kMaxFrameRounds) {
      FreeRequest(*ch, r);
      return;
    }
    const uint32_t take = std::min(left, uint32_t(r->outstandingframes));
    r->currentframe = r->currentframe + take;
    r->outstandingframes = r->outstandingframes - take;
    left -= take;
    // This test comes before the check for frames left, so a request with a total of 0, as a bad
    // header leaves it, is finished even by a call with no frames. A total of -1 is still unknown
    // and does not pass.
    if (r->totalframes >= 0 && r->currentframe >= uint32_t(r->totalframes)) {
      FreeRequest(*ch, r);
      continue;
    }
    if (left == 0) return;
  }
}

// ---- Playing ----------------------------------------------------------------------------------

uint16_t StoredAzimuth(float degrees) { return uint16_t(int32_t(std::lround(degrees * kDegreesToAzimuth))); }

// Chooses among three placements: the default angle takes the fold-down table's position, an angle
// set for one channel is used as it is, and an angle set for the whole stream is shifted by the
// voice's spacing. A spacing of 32 adds 8192, or 45 degrees. The tables are indexed by n - 1, so n
// must be 1 to 6.
uint16_t VoiceAzimuth(const SNDSTREAMCHANNEL& ch, int n, int i, bool placeAll, float allDegrees) {
  const int src = gVoiceIndexToChannelLut[n - 1][i];
  const StreamSourceChannelState& s = ch.sourceChannelState[src];
  const float degrees = placeAll ? allDegrees : s.azimuth;
  if (degrees == SNDSTRM_AZIMUTH_DEFAULT) return uint16_t(gAzimuthFoldDownLut[SNDI_folddowntarget()][n - 1][i] << 8);
  const bool direct = !placeAll && s.isDirect;
  return uint16_t(StoredAzimuth(degrees) + (direct ? 0 : gAzimuthSpacingsLut[n - 1][i] * 256));
}

void ApplyVol(int voice, float vol) {
  CHANPUB& c = SNDI_voice(voice);
  c.programmedVol = vol;
  // The HAL reads finalvol, so it must be written before SetVol runs.
  c.finalvol = vol * SNDSYSI_mastervolume();
  Snd::Hal::SetVol(voice);
}

// Starts the player with the current format and options, then puts the levels, angles and filter
// kept on the channel onto the new voices. The caller must have moved the wanted format into cursf
// and cursa first.
void SNDSTRMI_startstream(SNDSTREAMCHANNEL& ch) {
  ch.shandle = SNDPKTPLAY_start(ch.packetinstancehandle, &ch.cursf, &ch.cursa, &ch.po);
  ch.state = 1;
  if (ch.shandle < 0) return;
  const int master = SNDVOICEI_get(ch.shandle);
  if (master < 0) return;
  const CHANPUB& m = SNDI_voice(master);
  const int n = std::clamp<int>(m.numchan, 1, 6);
  for (int i = 0; i < n; ++i) {
    const int v = m.voices[i];
    CHANPUB& c = SNDI_voice(v);
    for (int b = 0; b < SNDSYSI_numfxbuses() && c.pFxVolume; ++b) c.pFxVolume[b] = ch.pFxVolume[b];
    ApplyVol(v, ch.sourceChannelState[gVoiceIndexToChannelLut[n - 1][i]].vol);
    // Until an azimuth has been set on the stream, the voices keep the position the player's start
    // gave them.
    if (ch.useOldAzimuthBehaviour) continue;
    c.azimuth = VoiceAzimuth(ch, n, i, false, 0.0f);
    Snd::Hal::SetPan(v);
  }
  if (ch.filter[0].filter) SNDCTRL_filteradd(ch.shandle, &ch.filter[0]);
}

bool SameFormat(const SNDSAMPLEFORMAT& a, const SNDSAMPLEFORMAT& b) {
  return a.samplerate == b.samplerate && a.channels == b.channels && a.samplerep == b.samplerep;
}
// Time-stretch and user data are left out of the comparison; ParseHeader tests for time-stretch
// data separately.
bool SameAttributes(const SNDSAMPLEATTR& a, const SNDSAMPLEATTR& b) {
  return a.detune == b.detune && a.priority == b.priority && a.vol == b.vol && a.pan == b.pan &&
         a.fxlevel0 == b.fxlevel0 && a.bendrange == b.bendrange && a.platformver == b.platformver &&
         a.rendermode == b.rendermode && std::memcmp(a.azimuth, b.azimuth, sizeof(a.azimuth)) == 0;
}
bool HasTimeStretch(const SNDSAMPLEATTR& a) {
  for (const void* p : a.ptsdata) {
    if (p) return true;
  }
  return false;
}

// The waiting format becomes the playing one; the playing one's time-stretch copies go.
void MakeNewCurrent(SNDSTREAMCHANNEL& ch) {
  // The old copies are freed before the struct copy overwrites their pointers. Clearing the
  // pointers in newsa afterwards leaves cursa as the one owner, so a later free of newsa cannot
  // free them too.
  SNDI_freetsdata(&ch.cursa);
  ch.cursf = ch.newsf;
  ch.cursa = ch.newsa;
  for (int i = 0; i < 6; ++i) {
    ch.newsa.ptsdata[i] = nullptr;
    ch.newsa.tsdatasize[i] = 0;
  }
}

// ---- Parsing ----------------------------------------------------------------------------------

uint32_t ChunkBytes(const uint8_t* chunk) { return corelib::LoadLE<uint32_t>(chunk + 4) & 0x00FFFFFF; }

void GiveBack(SNDSTREAMCHANNEL& ch, void* chunk) { STREAM_release(ch.streamhandle, chunk); }

void ParseHeader(SNDSTREAMCHANNEL& ch, uint8_t* chunk, uint32_t size) {
  // Headers carry no request handle and are matched by order: each belongs to the request after
  // the last one parsed, or to the head if none is being parsed.
  SNDSTREAMREQUEST* r = ch.parsingrequest ? AsRequest(ch.parsingrequest->node.pnext) : Head(ch);
  if (!r) {
    SysPrintMsg("SNDSTRM: a stream header arrived for no request\n");
    GiveBack(ch, chunk);
    return;
  }
  // Set before the patch is read, so even a bad header uses up its request and the next header
  // goes to the one after it.
  ch.parsingrequest = r;
  const SNDIPATCHREGION region{chunk + 8, chunk + size};
  SNDSAMPLEDESC sd{};
  uint8_t generic = 0;
  SNDI_freetsdata(&ch.newsa);
  if (size <= 8 || SNDI_patchtohdr(nullptr, chunk + 8, region, &ch.newsf, &ch.newsa, &sd, &generic) < 0) {
    SysPrintMsg("SNDSTRM: a stream header holds no patch\n");
    ch.newsf = SNDSAMPLEFORMAT{};
    // A total of zero lets the frames callback finish this request without playing it, and a zero
    // data rate keeps IsHeld from waiting on it.
    r->totalframes = 0;
    r->avgdatarate = 0;
    GiveBack(ch, chunk);
    return;
  }
  r->isgeneric = generic;
  r->continuation = 0;
  r->totalframes = int(sd.totalframes);
  SNDIPATCHHEADER offer{};
  // Packs the blocks that are present to the front: with slots 0 and 2 filled, they are offered as
  // entries 0 and 1.
  for (int i = 0; i < 4; ++i) {
    if (!ch.newsa.puserdata[i]) continue;
    offer.puserdata[offer.numuserdata] = ch.newsa.puserdata[i];
    offer.userdatasize[offer.numuserdata] = ch.newsa.userdatasize[i];
    ++offer.numuserdata;
  }
  SNDI_offeruserdata(3, &offer, ch.shandle, r->sndrequesthandle);
  // The blocks lie in the chunk, which goes back now.
  for (int i = 0; i < 4; ++i) {
    ch.newsa.puserdata[i] = nullptr;
    ch.newsa.userdatasize[i] = 0;
  }
  GiveBack(ch, chunk);
  r->avgdatarate = SNDSTRMI_calcdatarate(ch.newsf);
  // A matching header changes nothing in the player, so its packets join the current sound without
  // a restart. Time-stretch data counts as a change even when the rest matches.
  if (!SameFormat(ch.newsf, ch.cursf) || !SameAttributes(ch.newsa, ch.cursa) || HasTimeStretch(ch.newsa)) {
    // A sample rate of 0 means nothing has played since the last reset, so there is no old sound
    // to drain and the new format takes over at once. Otherwise state 2 makes ServeChannel wait.
    if (ch.cursf.samplerate != 0) {
      ch.state = 2;
      return;
    }
    MakeNewCurrent(ch);
  }
  if (ch.state != 1) SNDSTRMI_startstream(ch);
}

// Bytes one frame of one channel takes in a data chunk; 0 where a codec's frames vary.
int BytesPerFrame(int samplerep) { return samplerep == SNDCODEC_PCM16BE ? 2 : 0; }

// Where a codec's frames vary, a channel's data runs to the next channel's start or to the chunk's
// end, so no channel's decoder reads past its data.
uint32_t ChannelBytes(const uint8_t* chunk, uint32_t table, int n, uint32_t size, int channel) {
  // The 32-bit sums rely on ParseData having checked every channel's start against the chunk size
  // first.
  const uint32_t start = table + corelib::LoadBE<uint32_t>(chunk + 12 + 4 * channel);
  uint32_t end = size;
  for (int j = 0; j < n; ++j) {
    const uint32_t other = table + corelib::LoadBE<uint32_t>(chunk + 12 + 4 * j);
    // The nearest later start wins, so channels may lie in any order. For two channels in a
    // 220-byte chunk the table ends at 20; offsets 0 and 120 give extents of 120 and 80 bytes.
    if (other > start && other < end) end = other;
  }
  return end - start;
}

void ParseData(SNDSTREAMCHANNEL& ch, uint8_t* chunk, uint32_t size) {
  SNDSTREAMREQUEST* r = ch.parsingrequest;
  const int n = ch.newsf.channels;
  if (!r || n < 1 || n > 6) {
    SysPrintMsg("SNDSTRM: a data chunk arrived for no parsed header\n");
    GiveBack(ch, chunk);
    return;
  }
  // Channel offsets count from the end of this table, not from the chunk's start. Tag, size and
  // frame count take 12 bytes, so stereo data begins at byte 20.
  const uint32_t table = 12 + 4 * uint32_t(n);
  if (size < table) {
    SysPrintMsg("SNDSTRM: a data chunk of %u bytes is too short for its channel offsets\n", size);
    GiveBack(ch, chunk);
    return;
  }
  const uint32_t frames = corelib::LoadBE<uint32_t>(chunk + 8);
  if (frames == 0) {
    GiveBack(ch, chunk);
    return;
  }
  // Computed in 64 bits because a damaged frame count could wrap: 0x80000000 frames of 2 bytes
  // would come out as 0 in 32 bits and pass the bounds check.
  const uint64_t bytes = uint64_t(frames) * uint64_t(BytesPerFrame(ch.newsf.samplerep));
  SNDPACKET packet{};
  packet.ssf = ch.newsf;
  packet.numframes = SNDPKTPLAY_packframes(frames & 0x7FFFFFFF, r->continuation);
  for (int i = 0; i < n; ++i) {
    const uint64_t start = uint64_t(table) + corelib::LoadBE<uint32_t>(chunk + 12 + 4 * i);
    // Where a codec's frames vary, bytes is 0 and the first test would let a start at the very end
    // pass; the second one rejects it.
    if (start + bytes > size || start >= size) {
      SysPrintMsg("SNDSTRM: channel %d's data of %u frames lies outside its %u-byte chunk\n", i, frames, size);
      GiveBack(ch, chunk);
      return;
    }
    packet.psamples[i] = chunk + start;
  }
  if (BytesPerFrame(ch.newsf.samplerep)) {
    packet.sizeofsamples = int(bytes);
  } else {
    // Each channel is bounded by its own extent; the common size is the smallest of them.
    uint32_t smallest = size - table;
    for (int i = 0; i < n; ++i) {
      const uint32_t own = ChannelBytes(chunk, table, n, size, i);
      packet.channelbytes[i] = int(own);
      smallest = std::min(smallest, own);
    }
    packet.sizeofsamples = int(smallest);
  }
  // The entry is made before the submit, so the chunk can be found whenever the player releases
  // it. It is keyed by channel 0's samples, the pointer ReleaseCallback is expected to bring back.
  if (!PushRelease(ch, packet.psamples[0], chunk)) {
    SysPrintMsg("SNDSTRM: %d data chunks are already out; one is given back unplayed\n", ch.releasecount);
    GiveBack(ch, chunk);
    return;
  }
  // Counted before the submit as well; a refused packet takes back the count, the release entry
  // and the chunk, so no trace of it stays.
  r->outstandingframes = r->outstandingframes + frames;
  if (SNDPKTPLAY_submit(ch.packetinstancehandle, &packet) < 0) {
    SysPrintMsg("SNDSTRM: the packet ring is full; a data chunk is given back\n");
    r->outstandingframes = r->outstandingframes - frames;
    DropLastRelease(ch);
    GiveBack(ch, chunk);
    return;
  }
  // Later packets of this request are marked as continuing it, and SNDSTRM_requeststatus now sees
  // it as begun.
  r->continuation = 1;
}

// True when the chunk was a header.
bool ParseChunk(SNDSTREAMCHANNEL& ch, uint8_t* chunk) {
  // The size is the low 24 bits of its word and includes the 8 bytes of tag and size. These two
  // words are little-endian, while the fields of a data chunk are big-endian.
  const uint32_t size = ChunkBytes(chunk);
  const uint32_t tag = corelib::LoadLE<uint32_t>(chunk);
  if (size < 8) {
    GiveBack(ch, chunk);
    return false;
  }
  if (tag == SNDSTRM_TAG_DATA) {
    ParseData(ch, chunk, size);
    return false;
  }
  if (tag == SNDSTRM_TAG_HEADER) {
    ParseHeader(ch, chunk, size);
    return true;
  }
  // Unknown chunks are skipped but still go back to the reader, as a chunk kept here would hold
  // its space in the buffer.
  GiveBack(ch, chunk);
  return false;
}

bool FreeSlotsRemain(const SNDSTREAMCHANNEL& ch) { return ch.freerequests.items > 0; }

// Says whether the request being parsed must wait for more data. A negative hold lasts until
// SNDSTRM_modifyhold changes it, zero is no hold, and a positive one is the milliseconds to buffer
// first. The data rate comes from the header, so the hold takes effect after that is parsed.
bool IsHeld(SNDSTREAMCHANNEL& ch) {
  SNDSTREAMREQUEST* r = ch.parsingrequest;
  if (!r || r->avgdatarate == 0) return false;
  if (r->holdtime < 0) return true;
  if (r->holdtime == 0) return false;
  const uint64_t ready = std::min<uint32_t>(STREAM_gettable(ch.streamhandle), kMaxBufferedBytes);
  // Turns buffered bytes into playing time: 88200 bytes at 176400 bytes a second are 500 ms.
  const uint64_t ms = ready * 1000 / r->avgdatarate;
  const int state = STREAM_state(ch.streamhandle);
  if (ms >= uint64_t(r->holdtime) || state == 2) {
    // Clearing the hold makes the decision final, so a later dip in the buffer does not stop the
    // request again.
    r->holdtime = 0;
    return false;
  }
  // With no free request slot nothing more can be queued, so if the reader is also in state 0 the
  // hold is dropped rather than kept.
  if (FreeSlotsRemain(ch) || state != 0) return true;
  r->holdtime = 0;
  return false;
}

// Does one service step for a channel: finish a pending format change, respect a hold, then parse
// as many chunks as there is room for.
void ServeChannel(SNDSTREAMCHANNEL& ch) {
  if (ch.state == 2) {
    // The new format may not start while frames of the old one are still to be played; the next
    // service call looks again.
    if (SNDPKTPLAY_framesoutstanding(ch.packetinstancehandle) > 0) return;
    // The start below reads cursf and cursa, so the waiting format must be moved there first.
    MakeNewCurrent(ch);
    SNDPKTPLAY_stop(ch.packetinstancehandle);
    ch.shandle = -1;
    // The old sound has played out and its player starts afresh: any chunk it still holds goes
    // back now, or it never would.
    ReleaseAll(ch);
    SNDSTRMI_startstream(ch);
  }
  if (IsHeld(ch)) return;
  int budget = kStartBudget;
  if (ch.state == 1) {
    // While playing, the player's free packet slots set the limit, so chunks that could not be
    // submitted stay in the reader.
    budget = SNDPKTPLAY_submitspace(ch.packetinstancehandle);
    if (budget <= 0) return;
  }
  for (int taken = 0; taken < budget; ++taken) {
    auto* chunk = static_cast<uint8_t*>(STREAM_get(ch.streamhandle));
    if (!chunk) return;
    // Stops after a header, so that its hold or format change is dealt with before its first data
    // chunk is taken.
    if (ParseChunk(ch, chunk)) return;
  }
}

// Empties the channel but keeps its volumes, angles, filter and options for the next sound. The
// player stops first, then the chunks it was reading go back, and then the reader is killed. A
// tap's reader belongs to the caller and is left running. The last request serial is also kept, so
// old request handles do not match new requests.
void ResetChannel(SNDSTREAMCHANNEL& ch) {
  if (ch.shandle >= 0) SNDPKTPLAY_stop(ch.packetinstancehandle);
  ch.shandle = -1;
  ReleaseAll(ch);
  if (!ch.fromtap) STREAM_kill(ch.streamhandle);
  SNDI_freetsdata(&ch.newsa);
  SNDI_freetsdata(&ch.cursa);
  while (SNDLINKNODE* n = SNDLINKI_pop(&ch.allocatedrequests)) SNDLINKI_push(&ch.freerequests, n);
  ch.state = 0;
  ch.parsingrequest = nullptr;
  ch.cursf = ch.newsf = SNDSAMPLEFORMAT{};
  ch.cursa = ch.newsa = SNDSAMPLEATTR{};
}

void DestroyAll() {
  for (int h = 0; h < kMaxChannels; ++h) {
    if (g_channels[h]) SNDSTRM_destroy(h);
  }
}

int Create(STREAMTAP* tap, const SNDPLAYOPTS* opts, int maxrequests, int maxchunks, void* mem, int memsize) {
  if (!mem || !opts || maxrequests < 1 || maxchunks < 1) return SNDERR_NOVOICE;
  // The caller's memory may start anywhere, so the block begins at the next aligned address; the
  // bytes skipped count against its size.
  auto* base = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(mem)));
  const size_t skipped = size_t(base - static_cast<uint8_t*>(mem));
  const Layout l = LayoutOf(maxrequests, maxchunks);
  if (memsize < 0 || size_t(memsize) < skipped + l.end) return SNDERR_NOVOICE;
  const size_t rest = size_t(memsize) - skipped - l.end;
  // Held from the slot search until the channel is in the table, so two creates cannot take the
  // same slot.
  SNDSYS_entercritical();
  int h = -1;
  for (int i = 0; i < StreamMaxChannels(); ++i) {
    if (!g_channels[i]) {
      h = i;
      break;
    }
  }
  if (h < 0) {
    SNDSYS_leavecritical();
    return SNDERR_NOVOICE;
  }
  auto* ch = new (base) SNDSTREAMCHANNEL{};
  SNDLINKI_init(&ch->allocatedrequests);
  SNDLINKI_init(&ch->freerequests);
  auto* requests = reinterpret_cast<SNDSTREAMREQUEST*>(base + l.requests);
  for (int i = 0; i < maxrequests; ++i) {
    new (&requests[i]) SNDSTREAMREQUEST{};
    SNDLINKI_push(&ch->freerequests, &requests[i].node);
  }
  ch->releases = reinterpret_cast<SNDSTREAMRELEASE*>(base + l.releases);
  ch->maxreleases = maxchunks + 1;
  // The slot number goes to the player as client data, and the callbacks look the channel up by
  // it.
  const int pkt = SNDPKTPLAY_create(ReleaseCallback, FramesCallback, reinterpret_cast<void*>(intptr_t(h)),
                                    base + l.packets, int(l.reader - l.packets));
  if (pkt < 0) {
    SNDSYS_leavecritical();
    return pkt;
  }
  ch->packetinstancehandle = pkt;
  if (tap) {
    ch->streamhandle = tap;
    ch->fromtap = 1;
  } else {
    // An owned reader is built in the memory left after the layout, so a larger block means a
    // larger stream buffer. Its request count must match the one in SNDSTRM_overhead.
    ch->streamhandle =
        STREAM_create(maxrequests + 2, 1, 1, base + l.reader, uint32_t(std::min<size_t>(rest, INT32_MAX)));
    if (!ch->streamhandle) {
      // The packet player already exists here and must be destroyed again; the table entry has not
      // been written yet.
      SNDPKTPLAY_destroy(pkt);
      SNDSYS_leavecritical();
      return SNDERR_NOVOICE;
    }
  }
  ch->lastsndrequesthandle = 0;
  ch->shandle = -1;
  ch->po = *opts;
  ch->pFxVolume = reinterpret_cast<float*>(base + l.fx);
  // Levels of 0 to 127 become gains of 0 to 1, so 64 is about 0.504. At least one level is stored,
  // even with no effect buses.
  for (int b = 0; b < std::max(SNDSYSI_numfxbuses(), 1); ++b) ch->pFxVolume[b] = float(opts->fxlevel0) / 127.0f;
  for (int i = 0; i < 6; ++i) {
    StreamSourceChannelState& s = ch->sourceChannelState[i];
    s.azimuth = SNDSTRM_AZIMUTH_DEFAULT;
    s.isDirect = 0;
    s.sourceChannel = uint8_t(i);
    s.vol = float(opts->vol) / 127.0f;
  }
  ch->useOldAzimuthBehaviour = 1;
  g_channels[h] = ch;
  if (g_live++ == 0) {
    iSNDserveraddclient(SNDSTRMI_service);
    GS().streamrestore = DestroyAll;
  }
  if (!tap) STREAM_setgreedylevel(ch->streamhandle, STREAM_buffersize(ch->streamhandle) / 3);
  SNDSYS_leavecritical();
  SNDSTRM_purge(h);
  return h;
}

// Records a request for input the reader has already accepted under id; 0 means it refused.
// CheckQueue must have passed first, as neither the channel nor the popped request is tested here.
int Queue(int h, int holdtime, uint32_t id) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (id == 0) return SNDERR_STREAMQUEUE;
  SNDSYS_entercritical();
  auto* r = AsRequest(SNDLINKI_pop(&ch->freerequests));
  *r = SNDSTREAMREQUEST{};
  r->streamrequestid = id;
  // Steps of 256 leave the low byte free for the stream handle: the first request on stream 3 gets
  // 259. The sum is made unsigned and restarts at 0 when it turns negative, because negative
  // handles are rejected.
  int serial = int(uint32_t(ch->lastsndrequesthandle) + 256u);
  if (serial < 0) serial = 0;
  ch->lastsndrequesthandle = serial;
  r->sndrequesthandle = serial | h;
  r->holdtime = holdtime;
  r->totalframes = -1;  // unknown until its header is parsed: the frames callback must not finish it
  SNDLINKI_pushtail(&ch->allocatedrequests, &r->node);
  const int handle = r->sndrequesthandle;
  SNDSYS_leavecritical();
  return handle;
}

// Runs before the reader is given anything, so no file is queued there without a request to go
// with it.
int CheckQueue(int h) {
  const SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  if (ch->freerequests.items <= 0) return SNDERR_QUEUEFULL;
  return 0;
}

// The sound's master voice, or -1.
int MasterOf(const SNDSTREAMCHANNEL& ch) { return ch.shandle >= 0 ? SNDVOICEI_get(ch.shandle) : -1; }

// For example, 22050 frames at 44100 Hz are 500 ms; an unknown rate gives 0 instead of a division
// by zero.
int RoundMs(uint64_t frames, uint32_t rate) { return rate ? int(std::llround(double(frames) * 1000.0 / rate)) : 0; }

}  // namespace

int SNDSTRM_overheadtap(int maxrequests, int maxchunks) {
  // The extra alignment covers the bytes Create may skip at the start of an unaligned block.
  return int(LayoutOf(maxrequests, maxchunks).end + kStreamAlign);
}

int SNDSTRM_overhead(int maxrequests, int maxchunks) {
  return SNDSTRM_overheadtap(maxrequests, maxchunks) + int(STREAM_overhead(maxrequests + 2, 1, 1));
}

// Gives bytes per second for the hold and buffered-time estimates. Stereo at 48000 Hz in
// representation 10 is 96000 * 136 / 256 = 51000. Other codecs return 0, which turns both
// estimates off.
uint32_t SNDSTRMI_calcdatarate(const SNDSAMPLEFORMAT& sf) {
  const uint64_t cr = uint64_t(sf.channels) * sf.samplerate;
  switch (sf.samplerep) {
    case 7:
      return uint32_t(cr * 2);
    case 10:
      return uint32_t(cr * 136 / 256);
    case 4:
      return uint32_t(cr * 51 / 256);
    case 22:
      return uint32_t(cr * 102 / 256);
    case 16:
    case 23:
      return uint32_t(sf.channels) * 8;
    default:
      return 0;
  }
}

int SNDSTRM_create(const SNDPLAYOPTS* opts, int maxrequests, int maxchunks, void* mem, int memsize) {
  return Create(nullptr, opts, maxrequests, maxchunks, mem, memsize);
}

int SNDSTRM_createtap(STREAMTAP* reader, const SNDPLAYOPTS* opts, int maxrequests, int maxchunks, void* mem,
                      int memsize) {
  if (!reader) return SNDERR_BADHANDLE;
  return Create(reader, opts, maxrequests, maxchunks, mem, memsize);
}

int SNDSTRM_destroy(int h) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  // Purging first stops the sound and returns its chunks while the player and the reader still
  // exist.
  SNDSTRM_purge(h);
  SNDSYS_entercritical();
  for (StreamSourceChannelState& s : ch->sourceChannelState) {
    // A running fade has its timer linked into this channel's memory, which the caller may reuse
    // after this call, so it must be unlinked.
    if (s.fader.incrementPerUpdate != 0.0f) SNDSYSI_unlinkvariabletimer(&s.fader.client);
    s.fader.incrementPerUpdate = 0.0f;
  }
  if (--g_live == 0) {
    iSNDserverremoveclient(SNDSTRMI_service);
    GS().streamrestore = nullptr;
  }
  SNDPKTPLAY_destroy(ch->packetinstancehandle);
  g_channels[h] = nullptr;
  // The reader is noted under the lock and destroyed after it, when the channel can no longer be
  // found. A tap's reader stays with its owner.
  STREAMTAP* reader = ch->fromtap ? nullptr : ch->streamhandle;
  SNDSYS_leavecritical();
  if (reader) STREAM_destroy(reader);
  return 0;
}

int SNDSTRM_queuefile(int h, int holdtime, const char* filename, int offset) {
  if (const int bad = CheckQueue(h); bad < 0) return bad;
  if (!filename) return SNDERR_STREAMQUEUE;
  return Queue(h, holdtime, STREAM_queuefile(Channel(h)->streamhandle, filename, uint32_t(offset), SNDSTRM_TAG_END));
}

int SNDSTRM_queuemem(int h, int holdtime, const void* addr, int offset, int size) {
  if (const int bad = CheckQueue(h); bad < 0) return bad;
  if (!addr) return SNDERR_STREAMQUEUE;
  // An offset equal to the size leaves nothing to play and is refused, and so is an empty image.
  if (offset < 0 || size < 0 || offset >= size) {
    SysPrintMsg("SNDSTRM: offset %d lies outside a memory image of %d bytes\n", offset, size);
    return SNDERR_STREAMQUEUE;
  }
  const auto* block = static_cast<const uint8_t*>(addr) + offset;
  return Queue(h, holdtime,
               STREAM_queuemem(Channel(h)->streamhandle, block, 0, SNDSTRM_TAG_END, uint32_t(size - offset)));
}

int SNDSTRM_queuerequestid(int h, int holdtime, int requestid) {
  if (const int bad = CheckQueue(h); bad < 0) return bad;
  return Queue(h, holdtime, uint32_t(requestid));
}

int SNDSTRM_purge(int h) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  ResetChannel(*ch);
  SNDSYS_leavecritical();
  return 0;
}

int SNDSTRM_modifyhold(int requesthandle, int holdtime) {
  SNDSYS_entercritical();
  SNDSTREAMREQUEST* r = FindRequest(requesthandle, nullptr);
  // Setting 0 lets a held request go at the next service call.
  if (r) r->holdtime = int16_t(holdtime);
  SNDSYS_leavecritical();
  return r ? 0 : SNDERR_BADHANDLE;
}

int SNDSTRM_status(int h, SNDSTREAMSTATUS* status) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch || !status) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  *status = SNDSTREAMSTATUS{};
  status->outstandingrequests = ch->allocatedrequests.items;
  const SNDSTREAMREQUEST* head = Head(*ch);
  status->currentrequest = head ? head->sndrequesthandle : 0;
  const int frames = std::max(SNDPKTPLAY_framesoutstanding(ch->packetinstancehandle), 0);
  status->timebuffered = ch->cursf.samplerate ? int(int64_t(frames) * 1000 / ch->cursf.samplerate) : 0;
  // When the player holds nothing, the time is estimated from the bytes waiting in the reader, as
  // IsHeld does it.
  if (status->timebuffered == 0 && head && head->avgdatarate) {
    const uint64_t ready = std::min<uint32_t>(STREAM_gettable(ch->streamhandle), kMaxBufferedBytes);
    status->timebuffered = int(ready * 1000 / head->avgdatarate);
  }
  SNDSYS_leavecritical();
  return 0;
}

int SNDSTRM_requeststatus(int requesthandle, SNDREQUESTSTATUS* status) {
  if (!status) return SNDERR_BADHANDLE;
  *status = SNDREQUESTSTATUS{};
  SNDSYS_entercritical();
  SNDSTREAMCHANNEL* ch = nullptr;
  const SNDSTREAMREQUEST* r = FindRequest(requesthandle, &ch);
  if (!ch) {
    SNDSYS_leavecritical();
    return SNDERR_BADHANDLE;
  }
  if (!r) {
    // The channel exists but the request is not in its list, so it has finished or been purged, or
    // the handle did not come from this stream.
    status->state = 3;
  } else if (!r->continuation) {
    status->state = 0;
  } else {
    const bool head = r == Head(*ch);
    status->state = head ? 2 : 1;
    // The head is what sounds now, in the current format; a later request may already have the
    // waiting one.
    const uint32_t rate = head ? ch->cursf.samplerate : ch->newsf.samplerate;
    const uint32_t total = r->totalframes > 0 ? uint32_t(r->totalframes) : 0;
    status->currenttime = RoundMs(r->currentframe, rate);
    status->timetoend = RoundMs(total > r->currentframe ? total - r->currentframe : 0, rate);
    status->timebuffered = RoundMs(r->outstandingframes, rate);
  }
  SNDSYS_leavecritical();
  return 0;
}

int SNDSTRM_setvol(int h, Snd::Channel channel, float vol) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch || channel < Snd::CHANNEL_ALL || channel >= Snd::CHANNEL_MAX) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  for (int i = 0; i < 6; ++i) {
    if (channel != Snd::CHANNEL_ALL && channel != i) continue;
    StreamSourceChannelState& s = ch->sourceChannelState[i];
    // Kept on the channel too, so a sound started later gets the same volume. A running fade is
    // cancelled, or its next update would overwrite it.
    s.vol = vol;
    if (s.fader.incrementPerUpdate != 0.0f) SNDSYSI_unlinkvariabletimer(&s.fader.client);
    s.fader.incrementPerUpdate = 0.0f;
  }
  const int master = MasterOf(*ch);
  if (master >= 0) {
    const CHANPUB& m = SNDI_voice(master);
    const int n = std::clamp<int>(m.numchan, 1, 6);
    if (channel == Snd::CHANNEL_ALL) {
      for (int i = 0; i < n; ++i) {
        // Voices already at this volume are skipped, which saves setting their gains again.
        if (SNDI_voice(m.voices[i]).programmedVol != vol) ApplyVol(m.voices[i], vol);
      }
    } else if (const int index = gChannelToVoiceIndexLut[n - 1][channel]; index >= 0 && index < n) {
      CHANPUB& c = SNDI_voice(m.voices[index]);
      c.fadePer100Hz = 0;
      ApplyVol(m.voices[index], vol);
    }
  }
  SNDSYS_leavecritical();
  return 0;
}

int SNDSTRM_setazimuth(int h, Snd::Channel channel, float degrees) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch || channel < Snd::CHANNEL_ALL || channel >= Snd::CHANNEL_MAX) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  // From now on each start places its voices by the stored angles instead of leaving them as the
  // player set them.
  ch->useOldAzimuthBehaviour = 0;
  const bool reset = degrees == SNDSTRM_AZIMUTH_DEFAULT;
  for (int i = 0; i < 6; ++i) {
    if (channel != Snd::CHANNEL_ALL && channel != i) continue;
    ch->sourceChannelState[i].azimuth = degrees;
    // An angle for a single channel is exact, while one for the whole stream is a centre the
    // voices are spread around. The default angle clears the mark.
    ch->sourceChannelState[i].isDirect = channel != Snd::CHANNEL_ALL && !reset ? 1 : 0;
  }
  const int master = MasterOf(*ch);
  if (master >= 0) {
    const CHANPUB& m = SNDI_voice(master);
    const int n = std::clamp<int>(m.numchan, 1, 6);
    for (int i = 0; i < n; ++i) {
      if (channel != Snd::CHANNEL_ALL && gVoiceIndexToChannelLut[n - 1][i] != channel) continue;
      const int v = m.voices[i];
      SNDI_voice(v).azimuth = VoiceAzimuth(*ch, n, i, channel == Snd::CHANNEL_ALL, degrees);
      Snd::Hal::SetPan(v);
    }
  }
  SNDSYS_leavecritical();
  return 0;
}

int SNDSTRM_fxlevel(int h, int bus, int level) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch || bus < 0 || bus >= std::max(SNDSYSI_numfxbuses(), 1)) return SNDERR_BADHANDLE;
  SNDSYS_entercritical();
  ch->pFxVolume[bus] = float(level) / 127.0f;
  const int master = MasterOf(*ch);
  // The lower limit of one bus lets level 0 be stored even with no effect buses, but then there is
  // no voice send to set.
  if (master >= 0 && bus < SNDSYSI_numfxbuses()) {
    const CHANPUB& m = SNDI_voice(master);
    for (int i = 0; i < std::clamp<int>(m.numchan, 1, 6); ++i) {
      if (float* fx = SNDI_voice(m.voices[i]).pFxVolume) fx[bus] = ch->pFxVolume[bus];
    }
    SNDfxlevel(ch->shandle, bus, level);
  }
  SNDSYS_leavecritical();
  return 0;
}

int SNDSTRM_drylevel(int h, int level) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  // Saved in the options for sounds started later, then applied to the current one. Pitch and time
  // multipliers below work the same way.
  ch->po.drylevel = int8_t(std::clamp(level, 0, 127));
  if (ch->shandle >= 0) SNDCTRL_drylevel(ch->shandle, ch->po.drylevel);
  return 0;
}

int SNDSTRM_pitchmult(int h, int mult) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  ch->po.pitchmult = uint16_t(std::clamp(mult, 0, 0x4000));
  if (ch->shandle >= 0) SNDpitchmult(ch->shandle, ch->po.pitchmult);
  return 0;
}

int SNDSTRM_timemult(int h, int mult) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  ch->po.timemult = uint16_t(std::clamp(mult, 2048, 8192));
  if (ch->shandle >= 0) SNDCTRL_timemult(ch->shandle, ch->po.timemult);
  return 0;
}

int SNDSTRM_getprogvol(int h) {
  const SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  if (ch->shandle >= 0) {
    const int vol = SNDCTRL_getprogvol(ch->shandle);
    if (vol >= 0) return vol;
  }
  // With no sound to ask, the first source channel's stored volume is scaled back to 0 to 127: 0.5
  // gives 64.
  return int(std::lround(ch->sourceChannelState[0].vol * 127.0f));
}

int SNDSTRM_setgreedylevel(int h, int level) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  STREAM_setgreedylevel(ch->streamhandle, uint32_t(std::max(level, 0)));
  return 0;
}

int SNDSTRM_filteradd(int h, const SNDFILTERDEF* def) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch || !def) return SNDERR_BADHANDLE;
  // There is one filter slot; while it is in use a further add changes nothing and still returns
  // 0.
  if (ch->filter[0].filter) return 0;
  SNDSYS_entercritical();
  // The definition is copied into the channel because startstream adds it again to each new sound.
  ch->filter[0] = *def;
  if (ch->shandle >= 0) SNDCTRL_filteradd(ch->shandle, &ch->filter[0]);
  SNDSYS_leavecritical();
  return 0;
}

int SNDSTRM_filterremove(int h, int priority) {
  SNDSTREAMCHANNEL* ch = Channel(h);
  if (!ch) return SNDERR_BADHANDLE;
  // The filter is removed only if its priority matches; otherwise the call succeeds without
  // effect.
  if (!ch->filter[0].filter || ch->filter[0].priority != priority) return 0;
  SNDSYS_entercritical();
  ch->filter[0] = SNDFILTERDEF{};
  if (ch->shandle >= 0) SNDCTRL_filterremove(ch->shandle, priority);
  SNDSYS_leavecritical();
  return 0;
}

SNDSTREAMCHANNEL* SNDSTRMI_channel(int h) { return Channel(h); }

void SNDSTRMI_service() {
  SNDSYS_entercritical();
  for (SNDSTREAMCHANNEL* ch : g_channels) {
    // Channels with no request left are skipped, so their readers are not asked for chunks.
    if (ch && ch->allocatedrequests.items > 0) ServeChannel(*ch);
  }
  SNDSYS_leavecritical();
}
