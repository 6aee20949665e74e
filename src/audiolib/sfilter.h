#pragma once
// Sample filters linked into pull graphs: a consumer asks its filter for frames, the filter asks
// its source(s) and transforms what they gave. A voice's chain is a list kept in ascending
// priority (nearest the output first, the unpack filter last); effect graphs connect filters
// with two inputs (mixer) or two outputs (splitter). Samples are floats.

#include <cstdint>

struct SFILTERNODE;

// Asks `node` for `frames` frames, written to `out`; `scratch` is the caller's spare buffer.
// A filter with a source pulls it as source->filterfn(source, frames, out, scratch, requester):
// the source writes into the caller's scratch and may use the caller's out as its own scratch.
// Returns the frames produced (> 0), 0 when nothing is available now, or < 0 at the end or on
// an error; results <= 0 pass through unchanged.
using SFILTERFN = int (*)(SFILTERNODE* node, int frames, float* scratch, float* out, int requester);
// Releases what the filter owns (not the state itself).
using SFILTERRESTOREFN = void (*)(SFILTERNODE* node);

// The first member of every filter state.
struct SFILTERNODE {
  SFILTERFN filterfn;
  SFILTERRESTOREFN restorefn;  // null when the filter owns nothing
  SFILTERNODE* pfnnext;        // (first) source
  SFILTERNODE* pfnnext2;       // second source (mixer)
  SFILTERNODE* pfnprev1;       // consumer
  SFILTERNODE* pfnprev2;       // second consumer (splitter)
  uint16_t priority;           // position in a voice chain
  uint8_t requester;           // which output of its source this node hangs on (1 or 2)
  uint8_t clean;
};

// Inserts node before the first node whose priority is >= its own.
void SFILTER_add(SFILTERNODE*& head, SFILTERNODE* node);
// Unlinks node; a node that is not in the list changes nothing.
void SFILTER_remove(SFILTERNODE*& head, SFILTERNODE* node);
// Hangs the consumer's input `kind` (1 or 2) on the source's output `type` (1 or 2).
// -1 on a bad type or kind or when that input is taken; 0 on success.
int SFILTER_connect(SFILTERNODE* source, SFILTERNODE* consumer, int type, int kind);

struct SRCSTATE {
  SFILTERNODE node;
  const float* pdata;  // advances by the frames delivered
};

struct AMPLFSTATE {
  SFILTERNODE node;
  float gain;
};

struct LPFRC {
  float accumulator;
  float leakage;
  float inverse;
};
struct LPFRCSTATE {
  SFILTERNODE node;
  LPFRC lpf;
};

struct SNDFIRSTATE {
  float history[8];  // history[k] is the input k + 1 samples back
  float coef[5];     // coef[4] the centre tap, coef[4 - k] the tap k samples away
  float cutLow;      // cut-offs where 1.0 is half the sample rate
  float cutHigh;
};
struct LPFSTATE {
  SFILTERNODE node;
  SNDFIRSTATE fir;
};
struct HPFSTATE {
  SFILTERNODE node;
  SNDFIRSTATE fir;
};
struct BPFSTATE {
  SFILTERNODE node;
  SNDFIRSTATE fir;
};

struct RESONSTATE {
  SFILTERNODE node;
  int samplerate;
  float resonfreq;
  float bw;
  float r;
  float costheta;
  float a0;
  float xn;
  float ynminus1;
  float ynminus2;
};

struct ECHOSTATE {
  SFILTERNODE node;
  float* pdelaybuf;  // 16-byte aligned inside punaligneddelaybuf
  void* punaligneddelaybuf;
  int sampleindex;
  int bufsamples;
  float fblevels;
  float fbneglevels;
};

struct MIXERSTATE {
  SFILTERNODE node;
  float* ptempbuf;
  int tempbufframes;
};

struct SPLITSTATE {
  SFILTERNODE node;
  float* pdatabuf;
  int sizebuf;
  int16_t mustempty;
  int16_t isempty;
};

struct RSFSTATE;
using RSFINTERPFN = void (*)(RSFSTATE* state, const float* in, float* out, int frames);
struct RSFSTATE {
  SFILTERNODE node;
  uint32_t incr16_16;  // source samples per output sample, 16.16
  uint32_t acc16_16;   // phase into the source, 16.16
  RSFINTERPFN rsf;
  int16_t firstdone;
  int16_t centersample;
  float history[4];  // the source samples from the current position on
};

struct FT24_32STATE {
  SFILTERNODE node;
};

// Creation sets the routines and clears the links and `clean`. Modify parameters are arrays of
// ints; frequencies, rates and gains are given times 256.
void SFILTER_createSOURCE(SRCSTATE* s);
void SFILTER_initSOURCE(SRCSTATE* s, const float* data);
void SFILTER_createAMPLF(AMPLFSTATE* s);
void SFILTER_modifyAMPLF(AMPLFSTATE* s, const int* params);  // [0] gain
void SFILTER_createLPFRC(LPFRCSTATE* s);
void SFILTER_modifyLPFRC(LPFRCSTATE* s, const int* params);  // cutoff, rate, gain
void SFILTER_createLPFFIR8(LPFSTATE* s);
void SFILTER_modifyLPFFIR8(LPFSTATE* s, const int* params);  // cutoff, rate
void SFILTER_createHPFFIR8(HPFSTATE* s);
void SFILTER_modifyHPFFIR8(HPFSTATE* s, const int* params);  // cutoff, rate
void SFILTER_createBPFFIR8(BPFSTATE* s);
void SFILTER_modifyBPFFIR8(BPFSTATE* s, const int* params);  // low cutoff, high cutoff, rate
void SFILTER_createRESON(RESONSTATE* s);
// Centre frequency, rate, bandwidth, gain.
void SFILTER_modifyRESON(RESONSTATE* s, const int* params);
void SFILTER_createECHO(ECHOSTATE* s);
// Feedback (254 is 1.0), rate, delay in ms. The delay line comes from the library heap; when it
// has no room the echo passes its input unchanged.
void SFILTER_modifyECHO(ECHOSTATE* s, const int* params);
void SFILTER_createMIX(MIXERSTATE* s);
void SFILTER_createSPLIT(SPLITSTATE* s);
// Linear interpolation is the only one; the processor setting and quality are kept for callers.
// The resampler's source writes up to 4 x frames + 8 floats into the scratch buffer (steps up to
// 0x40000) and, at step 0x10000, frames + 4 floats into out; callers size both for that.
void SFILTER_rsfinit(RSFSTATE* s, int processor, int quality);
void SFILTER_rsfsetpitch(RSFSTATE* s, uint32_t step16_16);  // at most 0x40000
// Its out buffer receives 32-bit integers.
void SFILTER_ft24_32init(FT24_32STATE* s);

// The largest b with b * b <= n.
int SNDI_cheapsqrt(int n);
// The smallest prime >= max(3, rate * ms / 1000).
int SNDI_findprime(int rate, int ms);
// 16 x SNDI_findprime(rate, ms / 16).
int SNDI_findmult16(int rate, int ms);
// sqrt(1 + x) by its series to the x^7 term (good for small |x|).
float SNDI_rootof1plusx(float x);
