#pragma once
// The MT speech unpack filters (rows UNPACKTYPE_MT10 and UNPACKTYPE_MT5 of the mixer's table; the
// two rates differ only in their encoded parameters): one-shot and looping playback of samples in
// memory, and streamed playback of packets. Each owns one decoder, made at init through the codec
// library's hooks and deleted by its restore function.

#include <cstdint>

#include "audiolib/sfilter.h"
#include "audiolib/unpack16_local.h"

namespace Snd {
class CMTBLKDecf;
}

struct UNPACKMTFSTATE {
  SFILTERNODE node;
  uint32_t totalframes;
  uint32_t curframe;
  int platformver;
  Snd::CMTBLKDecf* pDecoder;
};

struct UNPACKMTLFSTATE {
  SFILTERNODE node;
  Snd::CMTBLKDecf* pDecoder;
  int curframe;
  int loopstart;
  int loopend;  // inclusive
  const uint8_t* ploop;
};

struct UNPACKMTPFSTATE {
  SFILTERNODE node;
  const uint8_t* psample;  // the current packet
  int totalframes;
  int packetinstancehandle;
  uint32_t prevframesunpacked;  // delivered by the last call, reported consumed by the next
  uint16_t curframe;
  int platformver;
  Snd::CMTBLKDecf* pDecoder;
  uint8_t samplechan;
  uint8_t fedany;  // a packet was fed: the first one always starts with a whole initialisation
};

// One-shot: the sample's frames padded with silence, then -1. Data versions above 2 use codec
// version 1. Without a decoder it ends at once.
void SFILTER_unpackmtfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackmtf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackmtfrestore(SFILTERNODE* state);
int SFILTER_unpackgetframemtf(SFILTERNODE* state);

// Looping: the lead's `sustainstart` frames, then the loop body stored apart (ploopstart, with its
// own stream header) over and over, each pass from a whole initialisation; never ends. Both are
// read as codec version 1.
void SFILTER_unpackmtlfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackmtlf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackmtlfrestore(SFILTERNODE* state);
int SFILTER_unpackgetframemtlf(SFILTERNODE* state);

// Streamed: packets one after the other, each read from its second byte. A packet with the
// continuation flag runs the decoder on; one without it, and the first packet, start afresh with a
// stream header. Answers the frames delivered by the call, 0 when no packet came.
void SFILTER_unpackmtpfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackmtpf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackmtpfrestore(SFILTERNODE* state);

// Registers the MT unpackers in rows 2 and 3 of the live mixer's table.
void MIXI_initunpackmt();
