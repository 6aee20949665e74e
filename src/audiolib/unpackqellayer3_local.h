#pragma once
// The layer-3 variant unpack filters (row UNPACKTYPE_QelLAYER3 of the mixer's table): one-shot and
// looping playback of samples in memory, and streamed playback of packets. The two voices of a
// stereo sample share one decoder: the voice of channel 0 decodes both channels and leaves the
// right one in pRightBuf, from which the voice of channel 1 copies; the mixer serves channel 0's
// voice first in every slice.

#include <cstdint>

#include "audiolib/sfilter.h"
#include "audiolib/unpack16_local.h"

namespace Snd {
class CQelLayer3DecF;
}

struct QelLAYER3_DECODESTATE {
  Snd::CQelLayer3DecF* decoder;
  float* pRightBuf;
  int rightBufSize;            // floats
  uint16_t requestdecoded[2];  // samples taken so far by the voice of channel 0 and of channel 1
  int curframe;
  int totalframes;
  uint8_t numchannels;
  uint8_t refCount;
};

struct QelLAYER3L_DECODESTATE {
  Snd::CQelLayer3DecF* decoder;
  float* pRightBuf;
  int rightBufSize;
  uint16_t requestdecoded[2];
  int refCount;
};

struct QelLAYER3P_DECODESTATE {
  Snd::CQelLayer3DecF* decoder;
  float* pRightBuf;
  int rightBufSize;
  uint16_t requestdecoded[6];  // the first two are used
  int refCount;
};

struct UNPACKQelLAYER3STATE {
  SFILTERNODE node;
  QelLAYER3_DECODESTATE* pdecstate;
};

struct UNPACKQelLAYER3LSTATE {
  SFILTERNODE node;
  QelLAYER3L_DECODESTATE* pdecstate;
  int curframe;
  int numchannels;
  int loopstart;
  int loopend;  // inclusive
  const uint8_t* ploop;
};

struct UNPACKQelLAYER3PSTATE {
  SFILTERNODE node;
  QelLAYER3P_DECODESTATE* pdecstate;
  int totalframes;
  int curframe;
  int prevframesunpacked;
  int packetinstancehandle;
  const uint8_t* psample;
  uint8_t numchannels;
  uint8_t samplechan;
};

// One-shot: the sample's frames padded with silence, then -1.
void SFILTER_unpackqellayer3init(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackqellayer3(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackqellayer3restore(SFILTERNODE* state);
int SFILTER_unpackgetframeqellayer3(SFILTERNODE* state);

// Looping: the lead (loopstart samples), then the loop body from ploop over and over, each pass a
// reopen with its decoder delay dropped.
void SFILTER_unpackqellayer3linit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackqellayer3l(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackqellayer3lrestore(SFILTERNODE* state);
int SFILTER_unpackgetframeqellayer3l(SFILTERNODE* state);

// Streamed: packets one after the other; a packet without the continuation flag reopens the
// decoder. Answers the frames delivered by the call, 0 when no packet came.
void SFILTER_unpackqellayer3pinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackqellayer3p(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackqellayer3prestore(SFILTERNODE* state);
