#pragma once
// The software mixer: voices played on the main processor. Each voice is a pull chain of sample
// filters (nearest the output first, its unpack filter last); the mixer pulls one slice of every
// playing voice, adds it in floats into one buffer per output channel and per effect bus, and
// hands the mix to the driver as 32-bit integers. Every call runs inside the library's critical
// section; the slice runs on the driver thread.

#include <cstdint>

#include "audiolib/sfilter.h"
#include "audiolib/unpack16_local.h"

constexpr int MIX_MAXOUTPUTS = 6;
constexpr int MIX_SLICEFRAMES = 160;  // the most frames one slice renders
constexpr int MIX_RAMPFRAMES = 16;    // a gain change ramps over this many frames

// Chain priorities of the mixer's own filters (lowest is nearest the output).
enum {
  MIX_PRIORITY_LOWPASS = 40,
  MIX_PRIORITY_HIGHPASS = 80,
  MIX_PRIORITY_RESAMPLE = 160,
  MIX_PRIORITY_TIMESTRETCH = 200,
  MIX_PRIORITY_UNPACK = 240,
};

struct MIXCONFIG {
  int outputrate;                       // Hz
  void (*chanovercallback)(int voice);  // a voice ended by itself
  int inputchannels;                    // software voices
  int outputchannels;                   // 1..6
  int outputinterleaved;                // 0
};

struct SNDMIXVOICE {
  uint8_t status;  // 0 free, 1 prepared, 2 playing
  uint8_t gainchanged;
  float drybusgainprev[MIX_MAXOUTPUTS];
  float drybusgain[MIX_MAXOUTPUTS];
  float* wetbusgainprev;  // one per effect bus
  float* wetbusgain;
  float lastmixed;  // the last sample the voice produced, faded out when it stops
  SFILTERNODE* filterhead;
  UNPACKGETFRAMEFN unpackgetframe;
  SFILTERNODE* pups;  // unpack filter: the voice's source
  SFILTERNODE* ptss;  // time stretch
  RSFSTATE* prss;
  LPFRCSTATE* plps;
  HPFSTATE* phps;
};

using MIXADDFN = void (*)(int frames, float gain, const float* psrcp, float* pdstp);
using MIXDECODE16FN = void (*)(int frames, const uint8_t* src, float* dst);

struct SNDMIXSTATE {
  MIXCONFIG mc;
  uint16_t outputframeincr;
  uint8_t resamplequality;
  void (*fxadd)(int frames);  // the effect buses' processing once one is active
  uint8_t* wetbusactive;      // one flag per effect bus
  float** pwetbuf;            // per effect bus its input buffer, null until an effect installs one
  UNPACKINITFN filterunpackinit[UNPACKTYPE_MAX][UNPACKVARIANT_MAX];
  int filterunpacksize[UNPACKTYPE_MAX][UNPACKVARIANT_MAX];
  float* ptempbuf[2];
  void* punalignedtempbuf[2];
  float* pmixbuf[MIX_MAXOUTPUTS];
  void* punalignedmixbuf[MIX_MAXOUTPUTS];
  float stoppedvoiceaccdry[MIX_MAXOUTPUTS];
  float* stoppedvoiceaccwet;  // one per effect bus
  SFILTERNODE* outputfilterhead[MIX_MAXOUTPUTS];
  LPFRCSTATE* plps[MIX_MAXOUTPUTS];  // master low-pass, never set
  FT24_32STATE ft24s[MIX_MAXOUTPUTS];
  SRCSTATE mixsource[MIX_MAXOUTPUTS];  // feeds each mix buffer to its output chain
  SNDMIXVOICE* smv;
  int numbuses;
  MIXADDFN mix;
  MIXDECODE16FN decode16 = decode16x87;  // set before any mixer exists: the unpackers call it
};

// A client filter for a software voice. filterinit prepares a state of statesize bytes (cleared,
// at least an SFILTERNODE); the low 16 bits of priority place it in the chain.
struct SNDFILTERDEF {
  int id;
  int statesize;
  int priority;
  void (*filterinit)(void* state, int id, int channel);
  SFILTERFN filter;
  SFILTERRESTOREFN filterrestore;
};

// The live state, for the unpack registrations and for diagnostics; valid between create and
// destroy.
SNDMIXSTATE& MIXI_state();
// Voice `voice` of the live mixer.
SNDMIXVOICE& MIX_voice(int voice);

// 0, or -6 when the library heap has no room (nothing is left allocated then). Output channels
// are clamped to 1..6.
int MIX_create(const MIXCONFIG* mc);
void MIX_destroy();
void MIX_reset();
// Prepares a voice. A codec without an unpack filter (or whose state finds no heap) leaves the
// voice without a source: it plays silence and ends in its first slice. Time-stretch side data
// comes with its size in bytes; without one (0) it is refused and the voice plays unstretched.
void MIX_playinit(int voice, int samplerep, int playtype, const void* psample, const void* ploopstart,
                  const void* ptimestretch, int numchan, int totalframes, int sustainstart, int sustainend,
                  const void* coeftable, const void* loopstate, int platformver, int requester,
                  int timestretchbytes = 0);
void MIX_play(int voice);
// A playing voice's last sample is faded out over the next slice; a voice that is not playing only
// loses its chain.
void MIX_stop(int voice);
void SNDMIX_setdrygain(int voice, int channel, float gain);
void SNDMIX_setwetgain(int voice, int bus, float gain);
// Renders `frames` (at most 160) into one buffer of 32-bit samples per output channel.
void MIX_audioslice(int32_t** outputs, int frames);
// 0, -6 without heap, -7 for a definition without a filter or with a state smaller than a node.
int MIX_filteradd(int voice, int channel, const SNDFILTERDEF* def);
void MIX_filterremove(int voice, int priority);
// The unpack filter's frame position, -1 without a position query.
int MIX_getframe(int voice);
void MIX_sethighpass(int voice, int cutoffhz);
// Coefficient x in 0..1 of the one-pole low-pass; x >= 1 removes it.
void MIX_setlowpass(int voice, float x);
// 16.16 source frames per output frame, at most 0x40000.
void MIX_setpitch(int voice, uint32_t pitch16_16);
void MIX_settimemult(int voice, int timemult);
float* MIX_getwetbuffer(int bus);
void SNDMIX_setmasterlowpass(float x);

// Fill the driver's mixer slots with the entry points above.
void SNDSYS_linkmaincpumixer();
// The in-house layer-3 unpackers register in row 5 here once they exist.
void SNDSYS_linkqellayer3();
