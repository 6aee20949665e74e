#pragma once
// Internals of the voice engine shared between its files. No other module includes this.

#include "platform/ax/ai.h"
#include "platform/ax/ax.h"

namespace axi {

// A mixed or decoded sample saturated to 16 bits.
inline s16 Clamp16(s64 v) { return s16(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// One sample read from ARAM with the address it came from. pastEnd: a one-shot voice has
// played its end sample; the value is 0.
struct Sample {
  s16 value = 0;
  u32 addr = 0;
  bool pastEnd = false;
};

// Reads a voice's samples one after the other, following its loop and end.
struct Cursor {
  u16 format = AX_PB_FORMAT_PCM16;
  u16 gain = 0;
  u32 next = 0;
  u32 loopAddr = 0;
  u32 endAddr = 0;
  bool loop = false;
  bool ended = false;
  s16 coefs[16] = {};
  u8 predScale = 0;
  s16 yn1 = 0;
  s16 yn2 = 0;
  u8 loopPredScale = 0;
  s16 loopYn1 = 0;
  s16 loopYn2 = 0;
};

// Addresses as the cursor uses them: an ADPCM loop or end address on a frame header means the
// frame's first sample.
void SetAddresses(Cursor& c, const AXVoiceAddr& addr);
Sample NextSample(Cursor& c);
// One DSP-ADPCM sample from its nibble (-8..7) and the cursor's coefficients and history.
s16 DecodeAdpcm(Cursor& c, int nibble);

// The engine's side of a voice: what it plays now.
struct VoiceDsp {
  Cursor cursor;
  bool running = false;
  bool primed = false;  // s0 and s1 read since the last start or address change
  Sample s0;            // the sample playing
  Sample s1;            // the next one
  u32 frac = 0;         // position between s0 and s1, 16 fraction bits
  u32 step = 0x10000;
  u16 srcType = AX_SRC_TYPE_NONE;
  s32 volume = 0;
  s32 volumeDelta = 0;
  s32 gain[9] = {};
  s32 delta[9] = {};
  u32 ctrl = 0;
};

struct Engine {
  bool started = false;
  u32 mode = AX_MODE_STEREO;
  AXAuxCallback auxA = nullptr;
  void* auxAContext = nullptr;
  AXVPB voices[AX_MAX_VOICES] = {};
  VoiceDsp dsp[AX_MAX_VOICES];
};

// The engine record. Interrupt lock held while it is used.
Engine& E();

// Sets a voice record to its free state.
void ResetVoice(u32 index);
// Takes the flagged parameters of a voice. Interrupt lock held.
void TakeSync(u32 index);

// Mixes one frame into `stereo` (AI_FRAME_SAMPLES left/right pairs) and returns true; false
// (nothing written) when the engine is not started. Takes the interrupt lock; the aux-A
// callback runs holding it and the threads it wakes are waited for.
bool MixFrame(s16* stereo);

}  // namespace axi
