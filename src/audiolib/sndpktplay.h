#pragma once
// The packet player: a continuous sound that arrives in pieces. The caller submits packets (a
// frame count and one sample pointer per channel) into a ring held in its own memory and is told
// when a packet's samples are no longer needed (release) and as frames are played (frames). On
// software voices the mixer's packet unpack filters pull the packets; on DSP voices the driver
// copies 16-bit packet data into a double buffer in audio RAM that the voices play in a loop.
//
// Submitting runs on the game thread, taking and the callbacks on the driver thread; both
// hold the library's critical section.

#include <cstdint>

#include "audiolib/sndpatch.h"

constexpr int SNDPKTPLAY_MAXCHANNELS = 32;
constexpr int SNDPKTPLAY_MAXCALLBACKS = 96;

// One submitted packet as the caller describes it. numframes carries the frame count in its
// upper 31 bits and the continuation flag in the lowest bit (SNDPKTPLAY_packframes);
// sizeofsamples is the bytes each channel's data holds (0: not given), which bounds the decoders
// of compressed packets; where the channels' sizes differ, channelbytes[c] gives channel c's
// (0 takes sizeofsamples).
struct SNDPACKET {
  SNDSAMPLEFORMAT ssf;
  uint32_t numframes;
  int sizeofsamples;
  const void* psamples[6];
  int channelbytes[6];
};
constexpr uint32_t SNDPKTPLAY_packframes(uint32_t frames, int continuation) {
  return frames << 1 | uint32_t(continuation ? 1 : 0);
}

using SNDPKTRELEASEFN = void (*)(void* psamples, void* clientdata);
using SNDPKTFRAMESFN = void (*)(int pktchan, int frames, void* clientdata);

// Bytes a packet channel with `maxpackets` entries needs in caller memory (the driver's part,
// the channel record, the entries, and room to align the block).
int SNDPKTPLAY_overhead(int maxpackets);
// Packet channel index; SNDERR_NOMEMORY when no audio RAM is left for the ring, SNDERR_NOVOICE
// when no channel slot is free or the block holds fewer than two packets.
int SNDPKTPLAY_create(SNDPKTRELEASEFN preleasefunc, SNDPKTFRAMESFN pframesfunc, void* clientdata, void* mem,
                      int memsize);
// Sound handle, or negative (SNDERR_BADHANDLE for a bad channel, SNDERR_NOVOICE when no render
// mode had voices).
int SNDPKTPLAY_start(int pktchan, const SNDSAMPLEFORMAT* sf, const SNDSAMPLEATTR* sa, const SNDPLAYOPTS* opts);
// Packet handle, or SNDERR_QUEUEFULL when some channel already holds maxpackets - 1 packets.
int SNDPKTPLAY_submit(int pktchan, const SNDPACKET* packet);
int SNDPKTPLAY_submitspace(int pktchan);
int SNDPKTPLAY_framesoutstanding(int pktchan);
int SNDPKTPLAY_stop(int pktchan);
int SNDPKTPLAY_purge(int pktchan);  // SNDERR_PLATFORM
int SNDPKTPLAY_destroy(int pktchan);

// The channel record (after the driver's part in the caller's block).
struct SNDPACKETENTRY {
  int handle;
  uint32_t numframes;  // frames << 1 | continuation
  const void* psamples[6];
  int sizeofsamples;  // bytes of each channel's data, 0 when the submitter gave none
  int channelbytes[6];  // channel c's own byte size, 0 when it is sizeofsamples
};

struct SNDPACKETCHAN {
  volatile int shandle;
  volatile int lastpackethandle;
  volatile uint32_t masterReleasePacket;
  volatile uint32_t masterCurrentPacket;
  volatile uint32_t numPacketsProcessed[6];
  volatile int16_t playpacket[6];
  volatile int16_t outstandingpackets[6];
  volatile int16_t maxpackets;
  volatile int8_t masterpacketchan;
  volatile int16_t releasepacket;
  volatile int16_t submitpacket;
  volatile uint32_t outstandingframes;
  volatile uint32_t outstandingplatformframes;
  void* pplatformmem;
  SNDPKTRELEASEFN preleasefunc;
  SNDPKTFRAMESFN pframesfunc;
  void* pclientdata;
  SNDSAMPLEFORMAT sampleformat;
  void* ptsdata[6];
  SNDPACKETENTRY* pe;
};

// Library-internal. The next packet data of a channel: null when none is outstanding,
// SNDPKTPLAYI_nodata() when the packet has no data for that channel. `bytes`, when given,
// receives that channel's byte size (0 when the submitter gave none).
const void* SNDPKTPLAYI_get(int pktchan, int chan, int* frames, int* continuation, int* bytes = nullptr);
const void* SNDPKTPLAYI_nodata();
void SNDPKTPLAYI_freeframes(int pktchan, int chan, int frames);
// Delivers the queued callbacks in order (caller holds the critical section).
void SNDPKTPLAYI_flushcallbackdata();
int SNDPKTPLAYI_voicetopackethandle(int voice);
int SNDPKTPLAYI_gethighchannel(int voice, int channels);
SNDPACKETCHAN* SNDPKTPLAYI_channel(int pktchan);
