/*
 * Plays MT10 and MT5 samples through a decoder that each filter state creates in its init and
 * deletes in its restore. Feed gives the decoder a block of data with a frame count, and Decode
 * then draws frames from it across as many calls as needed. When Decode returns fewer frames than
 * asked, the one-shot filter pads with silence, the looping one feeds the loop again, and the
 * packet one fetches the next packet. A request for a whole init has to come before the Feed it is
 * meant for.
 */
#include <algorithm>
#include <climits>
#include <cstdint>

#include "audiolib/mixer.h"
#include "audiolib/mtdec.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform.h"
#include "audiolib/unpackfilters_local.h"
#include "audiolib/unpackmt_local.h"

namespace {

using Snd::CMTBLKDecf;
using unpackfilters::DeleteDecoder;
using unpackfilters::Silence;

// Samples in memory come with no byte size: the bank check has read their frames inside the bank,
// so the decoder may read as far as the frames reach.
constexpr int kMtMemoryBytes = INT_MAX;

// Null when the codec library's heap is full; the filters then play nothing.
CMTBLKDecf* NewMtDecoder() { return new CMTBLKDecf; }

// Versions up to 2 give 0, and 3 and above give 1.
int CodecVersionOf(int platformver) { return platformver > 2 ? 1 : 0; }

// The next feed starts with a stream header and a cleared decoder.
void RequestWholeInit(CMTBLKDecf* decoder) {
  // This only marks the decoder; the Feed that follows acts on it, so callers make this call
  // first.
  const MTFSTATE fresh{0, 0, 1};
  decoder->SetState(&fresh, 0);
}

// curframe counts decoded frames, not requested ones. If Decode returns 36 for a request of 64,
// curframe moves by 36 and 28 frames are silence.
int UnpackMtOneShot(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKMTFSTATE*>(node);
  if (s->curframe >= s->totalframes) return -1;
  const int got = s->pDecoder ? s->pDecoder->Decode(&pdstp, framestoup) : 0;
  s->curframe += uint32_t(got);
  Silence(pdstp + got, framestoup - got);
  return 1;
}

// The first Feed, made by the init, covers just the frames before loopstart. Each time the decoder
// runs short, the loop data is fed from its beginning, so a request longer than the loop goes
// round several times.
int UnpackMtLoop(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKMTLFSTATE*>(node);
  // loopend is inclusive: 100..299 is a loop of 200 frames.
  const int looplength = s->loopend - s->loopstart + 1;
  int wanted = framestoup;
  // Once true, every further pass follows a new Feed of the loop. Getting 0 frames on the first
  // pass is normal, for the previous call may have ended exactly where the fed frames did.
  bool fresh = false;
  while (wanted > 0) {
    const int got = s->pDecoder ? s->pDecoder->Decode(&pdstp, wanted) : 0;
    s->curframe += got;
    pdstp += got;
    wanted -= got;
    if (wanted == 0) break;
    // A loop that gives nothing would restart forever.
    if ((fresh && got == 0) || looplength <= 0 || !s->ploop || !s->pDecoder) {
      Silence(pdstp, wanted);
      break;
    }
    // The loop data begins with frame loopstart, so the position moves there whatever it was
    // before.
    s->curframe = s->loopstart;
    RequestWholeInit(s->pDecoder);
    s->pDecoder->Feed(s->ploop, kMtMemoryBytes, looplength);
    fresh = true;
  }
  return 1;
}

}  // namespace

void SFILTER_unpackmtfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKMTFSTATE*>(state);
  s->node.filterfn = UnpackMtOneShot;
  s->node.restorefn = SFILTER_unpackmtfrestore;
  params->unpackgetframe = SFILTER_unpackgetframemtf;
  s->totalframes = uint32_t(std::max(params->totalframes, 0));
  s->curframe = 0;
  s->platformver = params->platformver;
  s->pDecoder = NewMtDecoder();
  // A total of 0 makes the first filter call return -1, so the unfed decoder is never asked for
  // frames. If one was made, the restore function still deletes it.
  if (!s->pDecoder || !params->psample) {
    s->totalframes = 0;
    return;
  }
  RequestWholeInit(s->pDecoder);
  s->pDecoder->SetCodecVersion(CodecVersionOf(s->platformver));
  s->pDecoder->Feed(params->psample, kMtMemoryBytes, int(s->totalframes));
}

int SFILTER_unpackmtf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester) {
  return UnpackMtOneShot(node, framestoup, scratch, pdstp, requester);
}

// Clears the pointer as well, so a second restore deletes null, which does nothing.
void SFILTER_unpackmtfrestore(SFILTERNODE* state) { DeleteDecoder<UNPACKMTFSTATE>(state); }

int SFILTER_unpackgetframemtf(SFILTERNODE* state) { return int(reinterpret_cast<UNPACKMTFSTATE*>(state)->curframe); }

void SFILTER_unpackmtlfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKMTLFSTATE*>(state);
  s->node.filterfn = UnpackMtLoop;
  s->node.restorefn = SFILTER_unpackmtlfrestore;
  params->unpackgetframe = SFILTER_unpackgetframemtlf;
  s->ploop = params->ploopstart;
  s->curframe = 0;
  s->loopstart = std::max(params->sustainstart, 0);
  s->loopend = params->sustainend;
  s->pDecoder = NewMtDecoder();
  if (!s->pDecoder || !params->psample) return;
  RequestWholeInit(s->pDecoder);
  // Frames 0 to loopstart - 1 are exactly loopstart frames; UnpackMtLoop feeds the rest from
  // ploop.
  s->pDecoder->Feed(params->psample, kMtMemoryBytes, s->loopstart);
}

int SFILTER_unpackmtlf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester) {
  return UnpackMtLoop(node, framestoup, scratch, pdstp, requester);
}

void SFILTER_unpackmtlfrestore(SFILTERNODE* state) { DeleteDecoder<UNPACKMTLFSTATE>(state); }

int SFILTER_unpackgetframemtlf(SFILTERNODE* state) { return reinterpret_cast<UNPACKMTLFSTATE*>(state)->curframe; }

void SFILTER_unpackmtpfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKMTPFSTATE*>(state);
  s->node.filterfn = SFILTER_unpackmtpf;
  s->node.restorefn = SFILTER_unpackmtpfrestore;
  s->packetinstancehandle = SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(params->voice));
  s->samplechan = uint8_t(SNDDRV_getsamplechan(params->voice));
  s->psample = nullptr;
  s->curframe = 0;
  s->prevframesunpacked = 0;
  s->platformver = params->platformver;
  s->totalframes = params->totalframes;
  // Makes the first packet with data request a whole init even if it is flagged as a continuation.
  s->fedany = 0;
  // Not tested here: without a decoder SFILTER_unpackmtpf returns 0 before it asks for a packet.
  s->pDecoder = NewMtDecoder();
}

// Decodes before it fetches, because the decoder may still hold frames of the last packet. If 128
// are left and 300 are wanted, it delivers 128, feeds the next packet and takes 172 from that. On
// the very first call this relies on an unfed decoder returning 0 frames.
int SFILTER_unpackmtpf(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKMTPFSTATE*>(node);
  // The frames handed out last time were read by the filters behind; only now may the packet go.
  if (s->prevframesunpacked != 0) {
    SNDPKTPLAYI_freeframes(s->packetinstancehandle, s->samplechan, int(s->prevframesunpacked));
    s->prevframesunpacked = 0;
  }
  if (!s->pDecoder) return 0;
  int wanted = framestoup;
  while (wanted > 0) {
    const int got = s->pDecoder->Decode(&pdstp, wanted);
    // Position inside the current packet, kept to 16 bits: 65535 + 2 becomes 1.
    s->curframe = uint16_t(s->curframe + got);
    s->prevframesunpacked += uint32_t(got);
    pdstp += got;
    wanted -= got;
    if (wanted == 0) break;
    int frames = 0, continuation = 0, bytes = 0;
    const void* data = SNDPKTPLAYI_get(s->packetinstancehandle, s->samplechan, &frames, &continuation, &bytes);
    if (!data) {
      // The padding is not added to prevframesunpacked, as it belongs to no packet and must not be
      // freed.
      if (s->prevframesunpacked != 0) Silence(pdstp, wanted);
      s->totalframes = 0;
      break;
    }
    s->totalframes = frames;
    s->curframe = 0;
    if (data == SNDPKTPLAYI_nodata()) {
      // No data for this channel: its frames are silence.
      s->psample = nullptr;
      // Going through the decoder lets the silent frames come out of Decode, where they are
      // counted and later freed like decoded ones.
      s->pDecoder->Feed(data, 0, frames);
      continue;
    }
    s->psample = static_cast<const uint8_t*>(data);
    // A stream never starts from a decoder that was not set up, whatever its first packet says.
    if (!continuation || !s->fedany) RequestWholeInit(s->pDecoder);
    // Set only for packets with data, so silent packets at the start leave the whole init still
    // due.
    s->fedany = 1;
    s->pDecoder->SetCodecVersion(CodecVersionOf(s->platformver));
    // The packet's leading byte is not part of the frames; a packet without a size is trusted.
    const int size = bytes > 0 ? bytes - 1 : (bytes == 0 ? kMtMemoryBytes : 0);
    // The size leaves out the byte skipped here: 101 bytes give 100, and a negative count gives 0.
    s->pDecoder->Feed(s->psample + 1, size, frames);
  }
  return int(s->prevframesunpacked);
}

void SFILTER_unpackmtpfrestore(SFILTERNODE* state) { DeleteDecoder<UNPACKMTPFSTATE>(state); }

void MIXI_initunpackmt() {
  SNDMIXSTATE& mix = MIXI_state();
  // Both rows get the same functions, each beside the size of the state it casts to.
  for (const int row : {UNPACKTYPE_MT10, UNPACKTYPE_MT5}) {
    mix.filterunpackinit[row][UNPACKVARIANT_F] = SFILTER_unpackmtfinit;
    mix.filterunpacksize[row][UNPACKVARIANT_F] = int(sizeof(UNPACKMTFSTATE));
    mix.filterunpackinit[row][UNPACKVARIANT_LF] = SFILTER_unpackmtlfinit;
    mix.filterunpacksize[row][UNPACKVARIANT_LF] = int(sizeof(UNPACKMTLFSTATE));
    mix.filterunpackinit[row][UNPACKVARIANT_PF] = SFILTER_unpackmtpfinit;
    mix.filterunpacksize[row][UNPACKVARIANT_PF] = int(sizeof(UNPACKMTPFSTATE));
  }
}
