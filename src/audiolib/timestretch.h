#pragma once
// The time stretch filter: plays a voice faster or slower without changing its pitch. The signal is
// cut into windows of W frames; side data that comes with the sample gives a splice length per
// window, and window by window the filter plays it unchanged, repeats part of it or skips part of it
// over two windows, whichever keeps the accumulated timing error smallest. Splices are crossfaded
// over one window. It sits in a voice chain between the resampler and the unpack filter.

#include <cstdint>

#include "audiolib/sfilter.h"

// Side data: byte 0 unused, byte 1 = W / 2, bytes 2-5 the frames to process (big-endian), then one
// splice byte k per window (splice length L = k + W / 2).
constexpr int TIMESTRETCH_HEADERBYTES = 6;
constexpr int TIMESTRETCH_MAXWINDOW = 510;
// The caller's scratch buffers (the mixer's work buffers) hold this many bytes.
constexpr int TIMESTRETCH_PINGPONGBYTES = 2748;

struct TIMESTRETCHSTATE {
  SFILTERNODE node;
  const uint8_t* psideband;     // cursor into the splice bytes
  const uint8_t* psidebandend;  // one past the last splice byte: stretching stops there
  int packetinstancehandle;     // the voice's packet stream for packet play, else -1
  float stretchratio;           // output length / input length
  float sampleerror;            // accumulated timing error in frames
  int windowsize;
  int framesleft;     // input frames still to process
  int inputsamples;   // frames of the held window in input (0 or W)
  int outputsamples;  // frames waiting in output
  int outputstart;    // read position in output
  float input[TIMESTRETCH_MAXWINDOW];
  float output[2 * TIMESTRETCH_MAXWINDOW];
  float* plocalsrc;  // own source buffer, 2 frames into its allocation
  void* punalignedlocalsrc;
  int srcBufSize;  // frames
  int staticPingPongBufSize;
};

// Prepares the state for side data of `size` bytes. voice >= 0 marks packet play of that software
// voice. -1 (nothing prepared) when the side data is shorter than its header or its window is
// shorter than 2 frames; 0 otherwise.
int SFILTER_timestretchinit(TIMESTRETCHSTATE* state, const void* sidedata, int size, int voice);
// Ratio = mult / 4096.
void SFILTER_timestretchsetratio(TIMESTRETCHSTATE* state, int mult);
int SFILTER_timestretch(SFILTERNODE* node, int frames, float* scratch, float* out, int requester);
// Frees the own source buffer.
void SFILTER_timestretchrestore(SFILTERNODE* node);
// Source frames the next request of `frames` output frames will pull.
int SFILTER_timestretchneeded(const TIMESTRETCHSTATE* state, int frames);
