#include <algorithm>
#include <cstdint>
#include <cstring>

#include "audiolib/mixer.h"
#include "audiolib/qellayer3.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndutil_local.h"
#include "audiolib/unpackfilters_local.h"
#include "audiolib/unpackqellayer3_local.h"

namespace {

using Snd::CQelLayer3DecF;
using unpackfilters::Silence;

// Bytes of in-memory frames holding `frames` samples after a reopen; the bank check walked them
// inside the bank.
int Layer3RunBytes(const uint8_t* data, int frames) {
  if (!data) return 0;
  return int(std::max<int64_t>(QELL3I_runbytes(data, INT32_MAX, std::max(frames, 0)), 0));
}

// The voice of channel 1 of a two-channel sample copies; every other voice decodes.
bool IsCopyingVoice(int numchannels, int requester) { return numchannels == 2 && requester != 0; }

// Both voices have taken the same count: the right buffer is used from its start again.
template <typename Shared>
void SettleCounters(Shared* d) {
  if (d->requestdecoded[0] == d->requestdecoded[1]) d->requestdecoded[0] = d->requestdecoded[1] = 0;
}

// Room for `frames` more right-channel samples after what the copying voice has not taken; null
// when the buffer cannot grow.
template <typename Shared>
float* RightRoom(Shared* d, int frames) {
  const int needed = int(d->requestdecoded[0]) + frames;
  void* buf = d->pRightBuf;
  Snd::Util::ReallocBuf(&buf, &d->rightBufSize, needed, int(sizeof(float)));
  d->pRightBuf = static_cast<float*>(buf);
  if (!d->pRightBuf || d->rightBufSize < needed) return nullptr;
  return d->pRightBuf + d->requestdecoded[0];
}

// One step of the shared decode: the decoding voice decodes up to `frames` samples into dst (and,
// for a two-channel sample, the right channel into pRightBuf after what the other voice has not
// yet taken); the copying voice takes up to `frames` of those. Returns the samples delivered, or
// -1 when the right buffer cannot grow (the voice ends rather than write through nothing).
template <typename Shared>
int Step(Shared* d, int numchannels, int requester, float* dst, int frames) {
  if (!d || frames <= 0) return 0;
  if (IsCopyingVoice(numchannels, requester)) {
    const int ready = std::max(int(d->requestdecoded[0]) - int(d->requestdecoded[1]), 0);
    const int n = std::min(frames, ready);
    if (n > 0) std::memcpy(dst, d->pRightBuf + d->requestdecoded[1], sizeof(float) * size_t(n));
    d->requestdecoded[1] = uint16_t(d->requestdecoded[1] + n);
    SettleCounters(d);
    return n;
  }
  if (numchannels != 2) {
    float* planes[2] = {dst, nullptr};
    return d->decoder ? d->decoder->Decode(planes, frames) : 0;
  }
  float* right = RightRoom(d, frames);
  if (!right) return -1;
  Silence(right, frames);  // a one-channel stream leaves the right channel silent
  float* planes[2] = {dst, right};
  const int n = d->decoder ? d->decoder->Decode(planes, frames) : 0;
  d->requestdecoded[0] = uint16_t(d->requestdecoded[0] + n);
  SettleCounters(d);
  return n;
}

// Silence for both channels of the decoding voice, so the copying voice stays in step.
template <typename Shared>
bool PadBoth(Shared* d, int numchannels, float* dst, int frames) {
  if (frames <= 0) return true;
  Silence(dst, frames);
  if (numchannels != 2) return true;
  float* right = RightRoom(d, frames);
  if (!right) return false;
  Silence(right, frames);
  d->requestdecoded[0] = uint16_t(d->requestdecoded[0] + frames);
  SettleCounters(d);
  return true;
}

template <typename Shared>
Shared* NewShared() {
  auto* d = static_cast<Shared*>(SNDMEMI_allocz(int(sizeof(Shared))));
  if (!d) return nullptr;
  d->decoder = new CQelLayer3DecF;
  d->refCount = 1;
  if (!d->decoder) {
    SNDMEMI_free(d);
    return nullptr;
  }
  d->decoder->Reset();
  return d;
}

template <typename Shared>
void ReleaseShared(Shared*& d) {
  if (!d) return;
  if (--d->refCount <= 0) {
    delete d->decoder;
    if (d->pRightBuf) SNDMEMI_free(d->pRightBuf);
    SNDMEMI_free(d);
  }
  d = nullptr;
}

// The decode state the first voice of a stereo sample made, for its second voice's init; the two
// inits follow each other under the audio library's lock.
QelLAYER3_DECODESTATE* s_oneShotPending = nullptr;
QelLAYER3L_DECODESTATE* s_loopPending = nullptr;
QelLAYER3P_DECODESTATE* s_streamPending = nullptr;

template <typename Shared>
Shared* AttachOrCreate(Shared*& pending, int numchan, int requester, bool* created) {
  *created = false;
  if (numchan == 2 && requester != 0) {
    Shared* d = pending;
    pending = nullptr;
    if (d) d->refCount = 2;
    return d;
  }
  Shared* d = NewShared<Shared>();
  *created = d != nullptr;
  pending = numchan == 2 ? d : nullptr;
  return d;
}

int UnpackLayer3OneShot(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3STATE*>(node);
  QelLAYER3_DECODESTATE* d = s->pdecstate;
  if (!d || d->curframe >= d->totalframes) return -1;
  const int requester = node->requester;
  const bool copying = IsCopyingVoice(d->numchannels, requester);
  const int n = std::min(framestoup, d->totalframes - d->curframe);
  const int got = Step(d, d->numchannels, requester, pdstp, n);
  if (got < 0) return -1;
  // Frames the data does not hold play as silence; the decoding voice pads the right channel too,
  // so the copying voice stays in step.
  if (copying) {
    Silence(pdstp + got, n - got);
  } else if (!PadBoth(d, d->numchannels, pdstp + got, n - got)) {
    return -1;
  }
  Silence(pdstp + n, framestoup - n);
  // The shared position moves once per slice: after the copy, or after the only voice's decode.
  if (d->numchannels != 2 || copying) d->curframe += n;
  return framestoup;
}

int UnpackLayer3Loop(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3LSTATE*>(node);
  QelLAYER3L_DECODESTATE* d = s->pdecstate;
  if (!d) return -1;
  const int requester = node->requester;
  if (IsCopyingVoice(s->numchannels, requester)) {
    const int got = Step(d, s->numchannels, requester, pdstp, framestoup);
    Silence(pdstp + std::max(got, 0), framestoup - std::max(got, 0));
    return framestoup;
  }
  const int looplength = s->loopend - s->loopstart + 1;
  int wanted = framestoup;
  bool fresh = false;
  while (wanted > 0) {
    const int got = Step(d, s->numchannels, requester, pdstp, wanted);
    if (got < 0) return -1;
    s->curframe += got;
    pdstp += got;
    wanted -= got;
    if (wanted == 0) break;
    // A loop feed that gives nothing would restart forever.
    if ((fresh && got == 0) || looplength <= 0 || !s->ploop) {
      if (!PadBoth(d, s->numchannels, pdstp, wanted)) return -1;
      break;
    }
    s->curframe = s->loopstart;
    d->decoder->Reset();
    d->decoder->Feed(s->ploop, Layer3RunBytes(s->ploop, looplength), looplength);
    fresh = true;
  }
  return framestoup;
}

bool IsDecodingStreamVoice(const UNPACKQelLAYER3PSTATE* s, int requester) {
  return !IsCopyingVoice(s->numchannels, requester);
}

}  // namespace

void SFILTER_unpackqellayer3init(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3STATE*>(state);
  s->node.filterfn = SFILTER_unpackqellayer3;
  s->node.restorefn = SFILTER_unpackqellayer3restore;
  params->unpackgetframe = SFILTER_unpackgetframeqellayer3;
  bool created = false;
  s->pdecstate = AttachOrCreate(s_oneShotPending, params->numchan, state->requester, &created);
  if (!created) return;
  QelLAYER3_DECODESTATE* d = s->pdecstate;
  d->totalframes = std::max(params->totalframes, 0);
  d->curframe = 0;
  d->numchannels = uint8_t(params->numchan);
  d->decoder->Feed(params->psample, Layer3RunBytes(params->psample, d->totalframes), d->totalframes);
}

int SFILTER_unpackqellayer3(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester) {
  return UnpackLayer3OneShot(node, framestoup, scratch, pdstp, requester);
}

void SFILTER_unpackqellayer3restore(SFILTERNODE* state) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3STATE*>(state);
  if (s_oneShotPending == s->pdecstate) s_oneShotPending = nullptr;
  ReleaseShared(s->pdecstate);
}

int SFILTER_unpackgetframeqellayer3(SFILTERNODE* state) {
  const auto* s = reinterpret_cast<UNPACKQelLAYER3STATE*>(state);
  return s->pdecstate ? s->pdecstate->curframe : 0;
}

void SFILTER_unpackqellayer3linit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3LSTATE*>(state);
  s->node.filterfn = SFILTER_unpackqellayer3l;
  s->node.restorefn = SFILTER_unpackqellayer3lrestore;
  params->unpackgetframe = SFILTER_unpackgetframeqellayer3l;
  s->ploop = params->ploopstart;
  s->loopstart = std::max(params->sustainstart, 0);
  s->loopend = params->sustainend;
  s->curframe = 0;
  s->numchannels = params->numchan;
  bool created = false;
  s->pdecstate = AttachOrCreate(s_loopPending, params->numchan, state->requester, &created);
  if (created && params->psample && s->loopstart > 0) {
    s->pdecstate->decoder->Feed(params->psample, Layer3RunBytes(params->psample, s->loopstart), s->loopstart);
  }
}

int SFILTER_unpackqellayer3l(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester) {
  return UnpackLayer3Loop(node, framestoup, scratch, pdstp, requester);
}

void SFILTER_unpackqellayer3lrestore(SFILTERNODE* state) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3LSTATE*>(state);
  if (s_loopPending == s->pdecstate) s_loopPending = nullptr;
  ReleaseShared(s->pdecstate);
}

int SFILTER_unpackgetframeqellayer3l(SFILTERNODE* state) {
  return reinterpret_cast<UNPACKQelLAYER3LSTATE*>(state)->curframe;
}

void SFILTER_unpackqellayer3pinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3PSTATE*>(state);
  s->node.filterfn = SFILTER_unpackqellayer3p;
  s->node.restorefn = SFILTER_unpackqellayer3prestore;
  s->packetinstancehandle = SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(params->voice));
  s->samplechan = uint8_t(SNDDRV_getsamplechan(params->voice));
  s->numchannels = uint8_t(params->numchan);
  s->totalframes = 0;
  s->curframe = 0;
  s->prevframesunpacked = 0;
  s->psample = nullptr;
  bool created = false;
  s->pdecstate = AttachOrCreate(s_streamPending, params->numchan, state->requester, &created);
}

int SFILTER_unpackqellayer3p(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3PSTATE*>(node);
  if (s->prevframesunpacked != 0) {
    SNDPKTPLAYI_freeframes(s->packetinstancehandle, s->samplechan, s->prevframesunpacked);
    s->prevframesunpacked = 0;
  }
  QelLAYER3P_DECODESTATE* d = s->pdecstate;
  if (!d) return 0;
  const int requester = node->requester;
  const bool decoding = IsDecodingStreamVoice(s, requester);
  int delivered = 0;
  int wanted = framestoup;
  while (wanted > 0) {
    if (s->curframe >= s->totalframes) {
      int frames = 0, continuation = 0, bytes = 0;
      const void* data = SNDPKTPLAYI_get(s->packetinstancehandle, s->samplechan, &frames, &continuation, &bytes);
      if (!data) {
        if (delivered > 0) Silence(pdstp, wanted);
        break;
      }
      s->totalframes = std::max(frames, 0);
      s->curframe = 0;
      s->psample = data == SNDPKTPLAYI_nodata() ? nullptr : static_cast<const uint8_t*>(data);
      if (decoding) {
        if (!continuation) d->decoder->Reset();
        const int latency = continuation ? 0 : Snd::MPEG_AUDIO_LAYER_LATENCY[3];
        // A packet without a byte size is trusted only as far as its frames reach.
        const int size =
            bytes > 0 ? bytes
                      : int(std::max<int64_t>(
                            s->psample ? QELL3I_runbytes(s->psample, INT32_MAX, s->totalframes, latency) : 0, 0));
        if (s->psample) d->decoder->Feed(s->psample, size, s->totalframes);
      }
      if (s->totalframes == 0) continue;
    }
    const int n = std::min(wanted, s->totalframes - s->curframe);
    int got = Step(d, s->numchannels, requester, pdstp, n);
    if (got < 0) return delivered > 0 ? delivered : -1;
    // Frames the packet's data does not hold play as silence, so both voices stay in step.
    if (decoding) {
      if (!PadBoth(d, s->numchannels, pdstp + got, n - got)) return delivered > 0 ? delivered : -1;
    } else {
      Silence(pdstp + got, n - got);
    }
    got = n;
    s->curframe += got;
    s->prevframesunpacked += got;
    delivered += got;
    pdstp += got;
    wanted -= got;
  }
  return delivered;
}

void SFILTER_unpackqellayer3prestore(SFILTERNODE* state) {
  auto* s = reinterpret_cast<UNPACKQelLAYER3PSTATE*>(state);
  if (s_streamPending == s->pdecstate) s_streamPending = nullptr;
  ReleaseShared(s->pdecstate);
}
