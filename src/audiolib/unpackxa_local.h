#pragma once
// The XA ADPCM unpack filters (row UNPACKTYPE_QelXA of the mixer's table): one-shot and looping
// playback of samples in memory, and streamed playback of packets. Each owns one decoder, made at
// init through the codec library's hooks and deleted by its restore function.

#include <cstdint>

#include "audiolib/sfilter.h"
#include "audiolib/unpack16_local.h"

namespace Snd {
class CQelXABLKDecf;
}

struct UNPACKXAFSTATE {
  SFILTERNODE node;
  Snd::CQelXABLKDecf* pDecoder;
  const uint8_t* psample;
  int totalframes;
  int curframe;
};

struct UNPACKXALFSTATE {
  SFILTERNODE node;
  Snd::CQelXABLKDecf* pDecoder;
  int curframe;
  int loopstart;
  int loopend;  // inclusive
  const uint8_t* ploop;
  int platformver;
  const uint8_t* psample;
  int totalframes;
  int startblockmet;
  int feddatabeforess;
  int sustainstart;
  int sustainend;
  float sustainstarts1;  // the history saved at the loop's block
  float sustainstarts2;
};

struct UNPACKXAPFSTATE {
  SFILTERNODE node;
  Snd::CQelXABLKDecf* pDecoder;
  const uint8_t* psample;
  int totalframes;
  int curframe;
  int platformver;
  int packetinstancehandle;
  uint32_t prevframesunpacked;  // delivered by the last call, reported consumed by the next
  uint8_t samplechan;
};

// One-shot: the sample's frames padded with silence, then -1. Without a decoder it ends at once.
void SFILTER_unpackxafinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackxaf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackxafrestore(SFILTERNODE* state);
int SFILTER_unpackgetframexaf(SFILTERNODE* state);

// Looping: the lead, then the loop over and over; never ends. Data versions above 2 keep the loop
// body apart (ploopstart); 2 and below loop inside the sample.
void SFILTER_unpackxalfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackxalf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackxalfrestore(SFILTERNODE* state);
int SFILTER_unpackgetframexalf(SFILTERNODE* state);

// Streamed: packets one after the other; packets of data version 2 and below start with two
// big-endian history values. Answers the frames delivered by the call, 0 when no packet came.
void SFILTER_unpackxapfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackxapf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);
void SFILTER_unpackxapfrestore(SFILTERNODE* state);

// Registers the XA unpackers in row 1 of the live mixer's table.
void MIXI_initunpackxa();
