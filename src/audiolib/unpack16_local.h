#pragma once
// Unpack filters: the far end of a software voice's filter chain, turning stored sample data into
// floats in the 16-bit scale (a stored value v becomes v). This file holds what every unpacker
// shares (types, init parameters, the accumulate primitive) and the 16-bit PCM unpackers for
// sample data held in memory.

#include <cstdint>

#include "audiolib/sfilter.h"

// Rows of the unpack registration table.
enum UnpackType {
  UNPACKTYPE_16BIT = 0,
  UNPACKTYPE_QelXA = 1,
  UNPACKTYPE_MT10 = 2,
  UNPACKTYPE_MT5 = 3,
  UNPACKTYPE_LAYER3 = 4,  // nothing registered
  UNPACKTYPE_QelLAYER3 = 5,
  UNPACKTYPE_MAX = 6,
};

// Columns: one-shot and looping from memory, streamed from packets.
enum UnpackVariant {
  UNPACKVARIANT_F = 0,
  UNPACKVARIANT_LF = 1,
  UNPACKVARIANT_PF = 2,
  UNPACKVARIANT_MAX = 3,
};

// The row of a timbre's or stream's codec number; -1 for a codec without a row.
int SNDI_unpacktypeofcodec(int codec);

using UNPACKGETFRAMEFN = int (*)(SFILTERNODE* state);

struct UNPACKINITPARAMS {
  const uint8_t* psample;     // first byte of the (big-endian) data; null for streams
  const uint8_t* ploopstart;  // loop data stored apart (compressed formats)
  int numchan;
  int totalframes;   // 0 for streams
  int sustainstart;  // first loop frame; -1 for streams
  int sustainend;    // last loop frame, inclusive; -1 for streams
  int bits16;
  int voice;
  int cpu;
  int platformver;
  UNPACKGETFRAMEFN unpackgetframe;  // out: the position query, or left null
};

// Init of an unpacker, called on a state of the registered size that is not cleared.
using UNPACKINITFN = void (*)(SFILTERNODE* state, UNPACKINITPARAMS* params);

struct UNPACKFSTATE {
  SFILTERNODE node;
  const uint8_t* psample;
  uint32_t curframe;
  uint32_t totalframes;
  int bits16;
};

struct UNPACKLFSTATE {
  SFILTERNODE node;
  const uint8_t* psample;
  uint32_t curframe;
  uint32_t sustainstart;
  uint32_t sustainend;  // inclusive
  int bits16;
};

// One-shot: frames from 0 to the end, the tail padded with silence; -1 once at the end.
void SFILTER_unpackfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackfgetframe(SFILTERNODE* state);
// Looping: frames from 0, then the range sustainstart..sustainend over and over; never ends.
// A loop reaching past the data ends at its last frame (a start beyond the end moves to the
// end); a sample without frames ends at once (-1).
void SFILTER_unpacklfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpacklfgetframe(SFILTERNODE* state);

struct UNPACKPFSTATE {
  SFILTERNODE node;
  const uint8_t* psample;  // the current packet's data for this channel (null: silence)
  int totalframes;         // frames of the current packet; -1 before the first
  int curframe;
  int packetinstancehandle;
  uint32_t prevframesunpacked;  // delivered by the last call, reported consumed by the next
  uint8_t bits16;
  uint8_t samplechan;
};

// Streamed from the packet player: frames of one packet after the other; when the packets run out
// after some frames the rest is silence, and a call that finds no packet at all answers 0.
void SFILTER_unpackpfinit(SFILTERNODE* state, UNPACKINITPARAMS* params);
int SFILTER_unpackpf(SFILTERNODE* node, int framestoup, float* scratch, float* pdstp, int requester);

// Big-endian signed 16-bit samples to floats of the same value: the mixer's `decode16`.
void decode16x87(int frames, const uint8_t* src, float* dst);
// dst[i] += src[i] * gain for i below frames.
void mixc(int frames, float gain, const float* psrcp, float* pdstp);

// Registers the 16-bit unpackers in row 0 of the live mixer's table.
void MIXI_initunpack16();
