#include <algorithm>
#include <cstdint>

#include "audiolib/mixer.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform.h"
#include "audiolib/unpackfilters_local.h"
#include "audiolib/unpackxa_local.h"
#include "audiolib/xadec.h"
#include "corelib/byteorder.h"

namespace {

using Snd::CQelXABLKDecf;
using unpackfilters::DeleteDecoder;
using unpackfilters::Silence;

// Null when the codec library's heap is full; the filters then play nothing.
CQelXABLKDecf* NewXaDecoder() { return new CQelXABLKDecf; }

int Decode(CQelXABLKDecf* decoder, float* dst, int frames) { return decoder ? decoder->Decode(&dst, frames) : 0; }

// Bytes of in-memory blocks holding `frames` samples; the bank check walked them inside the bank.
int XaRunBytes(const uint8_t* data, int frames) {
  return int(std::max<int64_t>(XAI_runbytes(data, INT32_MAX, frames), 0));
}

// Whole blocks before the one holding `frame`, as a sample count.
int BlockStart(int frame) { return frame / XA_BLOCKSAMPLES * XA_BLOCKSAMPLES; }

int UnpackXaOneShot(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKXAFSTATE*>(node);
  if (s->curframe >= s->totalframes) return -1;
  const int got = Decode(s->pDecoder, pdstp, framestoup);
  s->curframe += got;
  if (got < framestoup) {
    Silence(pdstp + got, framestoup - got);
    return framestoup;
  }
  return got;
}

// Data versions above 2: the lead, then the loop body stored apart, whose history runs on from
// the end of the previous pass.
int UnpackLoopApart(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKXALFSTATE*>(node);
  const int looplength = s->loopend - s->loopstart + 1;
  int wanted = framestoup;
  bool fresh = false;
  while (wanted > 0) {
    const int got = Decode(s->pDecoder, pdstp, wanted);
    s->curframe += got;
    pdstp += got;
    wanted -= got;
    if (wanted == 0) break;
    // A feed that gives nothing would restart forever.
    if ((fresh && got == 0) || looplength <= 0 || !s->ploop || !s->pDecoder) {
      Silence(pdstp, wanted);
      break;
    }
    s->curframe = s->loopstart;
    s->pDecoder->Feed(s->ploop, XaRunBytes(s->ploop, looplength), looplength);
    fresh = true;
  }
  return framestoup;
}

// Data versions 2 and below: the loop lies inside the sample and starts anywhere in a block. The
// first pass plays straight through the loop's block; every later one restores the history saved
// there and skips to the loop's first frame.
int UnpackLoopInside(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKXALFSTATE*>(node);
  CQelXABLKDecf* decoder = s->pDecoder;
  const int g = BlockStart(s->sustainstart);
  const int h = s->sustainstart - g;
  const int looplength = s->sustainend - g + 1;
  if (!decoder || !s->psample || looplength <= h) {
    Silence(pdstp, framestoup);
    return framestoup;
  }
  // Raw blocks are longer than ADPCM ones, so the loop's block is found by walking the headers.
  const uint8_t* loopblock = s->psample + XaRunBytes(s->psample, g);
  if (!s->feddatabeforess) {
    decoder->Feed(s->psample, int(loopblock - s->psample), g);
    s->feddatabeforess = 1;
  }
  int wanted = framestoup;
  bool fresh = false;
  while (wanted > 0) {
    const int got = decoder->Decode(&pdstp, wanted);
    s->curframe += got;
    pdstp += got;
    wanted -= got;
    if (wanted == 0) break;
    if (fresh && got == 0) {
      Silence(pdstp, wanted);
      break;
    }
    s->curframe = g;
    decoder->Feed(loopblock, XaRunBytes(loopblock, looplength), looplength);
    fresh = true;
    if (!s->startblockmet) {
      const XAFSTATE saved = decoder->GetState();
      s->sustainstarts1 = saved.sample1;
      s->sustainstarts2 = saved.sample2;
      s->startblockmet = 1;
      continue;
    }
    const XAFSTATE saved{s->sustainstarts1, s->sustainstarts2};
    decoder->SetState(&saved);
    float skipped[XA_BLOCKSAMPLES];
    s->curframe += Decode(decoder, skipped, h);
  }
  return framestoup;
}

// A packet's history prefix (data versions 2 and below), then its blocks.
void FeedPacket(UNPACKXAPFSTATE* s, const uint8_t* data, int bytes, int frames) {
  if (s->platformver <= 2) {
    if (bytes < 4) {
      bytes = 0;  // no room even for the history: the packet is silence
    } else {
      const XAFSTATE history{float(corelib::LoadBE<int16_t>(data)), float(corelib::LoadBE<int16_t>(data + 2))};
      s->pDecoder->SetState(&history);
      data += 4;
      bytes -= 4;
    }
  }
  s->psample = data;
  s->curframe = 0;
  s->pDecoder->Feed(data, bytes, frames);
}

// The bytes a packet's data holds; a packet submitted without a size is trusted only as far as
// ADPCM blocks of its frames reach, so raw blocks in it stop the decode early rather than read on.
int PacketBytes(int given, int frames, int platformver) {
  if (given > 0) return given;
  const int64_t blocks = (int64_t(std::max(frames, 0)) + XA_BLOCKSAMPLES - 1) / XA_BLOCKSAMPLES;
  return int(std::min<int64_t>(blocks * XA_BLOCKBYTES + (platformver <= 2 ? 4 : 0), INT32_MAX));
}

}  // namespace

void SFILTER_unpackxafinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKXAFSTATE*>(state);
  s->node.filterfn = UnpackXaOneShot;
  s->psample = params->psample;
  s->totalframes = std::max(params->totalframes, 0);
  s->curframe = 0;
  s->pDecoder = NewXaDecoder();
  s->node.restorefn = SFILTER_unpackxafrestore;
  params->unpackgetframe = SFILTER_unpackgetframexaf;
  if (!s->pDecoder || !s->psample) {
    s->totalframes = 0;
    return;
  }
  s->pDecoder->Feed(s->psample, XaRunBytes(s->psample, s->totalframes), s->totalframes);
}

int SFILTER_unpackxaf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester) {
  return UnpackXaOneShot(node, framestoup, scratch, pdstp, requester);
}

void SFILTER_unpackxafrestore(SFILTERNODE* state) { DeleteDecoder<UNPACKXAFSTATE>(state); }

int SFILTER_unpackgetframexaf(SFILTERNODE* state) { return reinterpret_cast<UNPACKXAFSTATE*>(state)->curframe; }

void SFILTER_unpackxalfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKXALFSTATE*>(state);
  s->ploop = params->ploopstart;
  s->curframe = 0;
  s->platformver = params->platformver;
  s->loopstart = std::max(params->sustainstart, 0);
  s->loopend = params->sustainend;
  s->pDecoder = NewXaDecoder();
  s->node.restorefn = SFILTER_unpackxalfrestore;
  params->unpackgetframe = SFILTER_unpackgetframexalf;
  if (s->platformver > 2) {
    s->node.filterfn = UnpackLoopApart;
    if (s->pDecoder && params->psample) {
      s->pDecoder->Feed(params->psample, XaRunBytes(params->psample, s->loopstart), s->loopstart);
    }
    return;
  }
  s->node.filterfn = UnpackLoopInside;
  s->psample = params->psample;
  s->totalframes = params->totalframes;
  s->sustainstart = s->loopstart;
  s->sustainend = params->sustainend;
  s->startblockmet = 0;
  s->feddatabeforess = 0;
  s->sustainstarts1 = 0.0f;
  s->sustainstarts2 = 0.0f;
}

int SFILTER_unpackxalf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester) {
  return node->filterfn(node, framestoup, scratch, pdstp, requester);
}

void SFILTER_unpackxalfrestore(SFILTERNODE* state) { DeleteDecoder<UNPACKXALFSTATE>(state); }

int SFILTER_unpackgetframexalf(SFILTERNODE* state) { return reinterpret_cast<UNPACKXALFSTATE*>(state)->curframe; }

void SFILTER_unpackxapfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKXAPFSTATE*>(state);
  s->node.filterfn = SFILTER_unpackxapf;
  s->packetinstancehandle = SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(params->voice));
  s->samplechan = uint8_t(SNDDRV_getsamplechan(params->voice));
  s->totalframes = params->totalframes;
  s->platformver = params->platformver;
  s->psample = nullptr;
  s->curframe = 0;
  s->prevframesunpacked = 0;
  s->pDecoder = NewXaDecoder();
  s->node.restorefn = SFILTER_unpackxapfrestore;
}

int SFILTER_unpackxapf(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKXAPFSTATE*>(node);
  // The frames handed out last time were read by the filters behind; only now may the packet go.
  if (s->prevframesunpacked != 0) {
    SNDPKTPLAYI_freeframes(s->packetinstancehandle, s->samplechan, int(s->prevframesunpacked));
    s->prevframesunpacked = 0;
  }
  if (!s->pDecoder) return 0;
  int wanted = framestoup;
  while (wanted > 0) {
    const int got = s->pDecoder->Decode(&pdstp, wanted);
    s->curframe += got;
    s->prevframesunpacked += uint32_t(got);
    pdstp += got;
    wanted -= got;
    if (wanted == 0) break;
    int frames = 0, continuation = 0, bytes = 0;
    const void* data = SNDPKTPLAYI_get(s->packetinstancehandle, s->samplechan, &frames, &continuation, &bytes);
    if (!data) {
      if (s->prevframesunpacked != 0) Silence(pdstp, wanted);
      break;
    }
    s->totalframes = frames;
    if (data == SNDPKTPLAYI_nodata()) {
      // No data for this channel: its frames are silence.
      s->psample = nullptr;
      s->curframe = 0;
      s->pDecoder->Feed(data, 0, frames);
      continue;
    }
    FeedPacket(s, static_cast<const uint8_t*>(data), PacketBytes(bytes, frames, s->platformver), frames);
  }
  return int(s->prevframesunpacked);
}

void SFILTER_unpackxapfrestore(SFILTERNODE* state) { DeleteDecoder<UNPACKXAPFSTATE>(state); }

void MIXI_initunpackxa() {
  SNDMIXSTATE& mix = MIXI_state();
  mix.filterunpackinit[UNPACKTYPE_QelXA][UNPACKVARIANT_F] = SFILTER_unpackxafinit;
  mix.filterunpacksize[UNPACKTYPE_QelXA][UNPACKVARIANT_F] = int(sizeof(UNPACKXAFSTATE));
  mix.filterunpackinit[UNPACKTYPE_QelXA][UNPACKVARIANT_LF] = SFILTER_unpackxalfinit;
  mix.filterunpacksize[UNPACKTYPE_QelXA][UNPACKVARIANT_LF] = int(sizeof(UNPACKXALFSTATE));
  mix.filterunpackinit[UNPACKTYPE_QelXA][UNPACKVARIANT_PF] = SFILTER_unpackxapfinit;
  mix.filterunpacksize[UNPACKTYPE_QelXA][UNPACKVARIANT_PF] = int(sizeof(UNPACKXAPFSTATE));
}
