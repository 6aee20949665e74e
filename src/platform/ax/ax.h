#pragma once
// The voice engine: 64 voices that play samples from ARAM (16-bit big-endian PCM or DSP
// ADPCM), resample them, apply an input volume and send them by nine gains to the main
// output and the two auxiliary buses. Every output frame (160 samples, ai.h) the aux-A
// callback receives the aux-A bus and what it leaves there is added to the main output.
//
// Voice parameters are written through the setters below; each marks what it changed in the
// voice's sync flags, and the engine takes every flagged value at the start of the next frame.
// All calls take the interrupt lock; callbacks run holding it.
//
// Output modes. Stereo (0): main left, right and surround; aux A left, right and surround (its
// callback gets three buffers); aux B has no return and is not heard. Four channels (2): main
// left and right are the front pair, aux B left and right the rear pair; aux A left, right,
// surround and aux B surround form the four aux-A buffers (front left, front right, rear left,
// rear right). The output is stereo either way: surround and rear channels are folded in at
// -3 dB (stereo: surround into both sides; four channels: each rear channel into its side).

#include <cstdint>

#include "platform/os/types.h"

constexpr u32 AX_MAX_VOICES = 64;

enum : u32 {
  AX_MODE_STEREO = 0,
  AX_MODE_4CHANNEL = 2,
};

// Voice priorities: 1 lowest .. 31 highest. A request takes a free voice, else drops the
// lowest voice of a lower priority.
enum : u32 {
  AX_PRIORITY_LOWEST = 1,
  AX_PRIORITY_HIGHEST = 31,
};

enum : u16 {
  AX_PB_STATE_STOP = 0,
  AX_PB_STATE_RUN = 1,
};

// Sample formats. ADPCM addresses count nibbles (8-byte frames: a header byte with the
// coefficient pair in bits 4-6 and the scale in bits 0-3, then 14 four-bit samples; the two
// header nibbles are skipped); PCM16 addresses count 16-bit samples.
enum : u16 {
  AX_PB_FORMAT_ADPCM = 0,
  AX_PB_FORMAT_PCM16 = 10,
};

// Resampling: none holds each sample for as long as the ratio lasts; linear interpolates.
enum : u16 {
  AX_SRC_TYPE_NONE = 0,
  AX_SRC_TYPE_LINEAR = 1,
};

// Mixer control word: a gain is heard only with its bit, a delta applied only with its bit.
enum : u32 {
  AX_MIXCTRL_L = 0x0001,
  AX_MIXCTRL_R = 0x0002,
  AX_MIXCTRL_S = 0x0004,
  AX_MIXCTRL_RAMP = 0x0008,  // deltas of main left, right and surround
  AX_MIXCTRL_AL = 0x0010,
  AX_MIXCTRL_AR = 0x0020,
  AX_MIXCTRL_ALR_RAMP = 0x0040,
  AX_MIXCTRL_AS = 0x0080,
  AX_MIXCTRL_AS_RAMP = 0x0100,
  AX_MIXCTRL_BL = 0x0200,
  AX_MIXCTRL_BR = 0x0400,
  AX_MIXCTRL_BLR_RAMP = 0x0800,
  AX_MIXCTRL_BS = 0x1000,
  AX_MIXCTRL_BS_RAMP = 0x2000,
  AX_MIXCTRL_4CHANNEL = 0x4000,  // set by callers in the four-channel mode; routing follows the mode
};

// Sync flags: which parameters the engine takes at the next frame.
enum : u32 {
  AX_SYNC_STATE = 0x0001,
  AX_SYNC_FORMAT = 0x0002,
  AX_SYNC_ADDR = 0x0004,  // all addresses; playing restarts at the current address
  AX_SYNC_ADPCM = 0x0008,
  AX_SYNC_ADPCMLOOP = 0x0010,
  AX_SYNC_SRCTYPE = 0x0020,
  AX_SYNC_SRCRATIO = 0x0040,
  AX_SYNC_VE = 0x0080,
  AX_SYNC_MIX = 0x0100,
  AX_SYNC_MIXCTRL = 0x0200,
  AX_SYNC_ALL = 0x03FF,
};

// Addresses in the format's units (see above).
struct AXVoiceAddr {
  u16 loopFlag;  // 1: after the end address play on from the loop address; 0: stop there
  u32 loopAddr;
  u32 endAddr;      // the last sample played
  u32 currentAddr;  // where playing starts
};

// ADPCM decoder: eight coefficient pairs (2,048 = 1.0), the predictor/scale of the frame
// playing starts in and the two samples before it.
struct AXVoiceAdpcm {
  s16 coefs[16];
  u16 predScale;
  s16 yn1;
  s16 yn2;
};

// ADPCM context at the loop address, taken when a voice jumps there.
struct AXVoiceAdpcmLoop {
  u16 loopPredScale;
  s16 loopYn1;
  s16 loopYn2;
};

// Input volume (0x8000 = 1.0) and what it changes by per output sample.
struct AXVoiceVolume {
  u16 currentVolume;
  s16 currentDelta;
};

// The nine send gains (0x8000 = 1.0), each with its per-sample delta.
struct AXVoiceMix {
  u16 vL;
  s16 vDeltaL;
  u16 vR;
  s16 vDeltaR;
  u16 vS;
  s16 vDeltaS;
  u16 vAuxAL;
  s16 vDeltaAuxAL;
  u16 vAuxAR;
  s16 vDeltaAuxAR;
  u16 vAuxAS;
  s16 vDeltaAuxAS;
  u16 vAuxBL;
  s16 vDeltaAuxBL;
  u16 vAuxBR;
  s16 vDeltaAuxBR;
  u16 vAuxBS;
  s16 vDeltaAuxBS;
};

// A voice's parameters as last written by its owner.
struct AXVoiceParams {
  u16 state;
  u16 format;
  u16 gain;  // PCM16 only: 0x800 = 1.0
  u16 srcType;
  u32 srcRatio;  // 16.16 fixed point
  u32 mixerCtrl;
  AXVoiceAddr addr;
  AXVoiceAdpcm adpcm;
  AXVoiceAdpcmLoop adpcmLoop;
  AXVoiceVolume ve;
  AXVoiceMix mix;
};

struct AXVPB;
// Called (holding the interrupt lock) when a higher-priority request takes the voice; the voice
// is the owner's no longer once it returns.
using AXVoiceCallback = void (*)(void* vpb);
// The aux-A callback: data points at an array of three (stereo) or four (four channels)
// pointers to 160 32-bit samples, in the 16-bit sample scale; context as registered.
using AXAuxCallback = void (*)(void* data, void* context);

// A voice. The engine owns the records; callers hold pointers from AXAcquireVoice.
struct AXVPB {
  u32 index;     // 0 .. AX_MAX_VOICES - 1
  u32 priority;  // 0 while free
  AXVoiceCallback callback;
  uintptr_t userContext;
  u32 sync;  // AX_SYNC_* still to be taken
  AXVoiceParams pb;
};

// Starts the engine: every voice free, stereo mode, no aux-A callback; from here on the
// output clock mixes frames. Repeated calls do nothing until AXQuit.
void AXInit();
// Stops the engine: every voice freed without callbacks, the aux-A callback dropped, no more
// frames are mixed.
void AXQuit();
// AX_MODE_STEREO or AX_MODE_4CHANNEL; other values are refused (debug print).
void AXSetMode(u32 mode);
u32 AXGetMode();
// Accepted; the output is clamped to 16 bits without compression either way.
void AXSetCompressor(u32 on);

// A voice at `priority` (1-31), stopped and silent, or null: no voice is free and none has a
// lower priority, the priority is out of range, or the engine is not started.
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, uintptr_t userContext);
// Frees an acquired voice at once, without its callback. Others are ignored (debug print).
void AXFreeVoice(AXVPB* vpb);

// Setters. A pointer that is not an acquired voice is ignored (debug print).
void AXSetVoiceState(AXVPB* vpb, u16 state);
// Sample rate of the voice over the output rate, 0 to 8 (clamped; NaN is 0).
void AXSetVoiceSrcRatio(AXVPB* vpb, f32 ratio);
void AXSetVoiceSrcType(AXVPB* vpb, u16 type);
void AXSetVoiceFormat(AXVPB* vpb, u16 format, u16 gain);
void AXSetVoiceAddr(AXVPB* vpb, const AXVoiceAddr* addr);
void AXSetVoiceAdpcm(AXVPB* vpb, const AXVoiceAdpcm* adpcm);
void AXSetVoiceAdpcmLoop(AXVPB* vpb, const AXVoiceAdpcmLoop* loop);
void AXSetVoiceVe(AXVPB* vpb, const AXVoiceVolume* ve);
void AXSetVoiceMix(AXVPB* vpb, const AXVoiceMix* mix);
void AXSetVoiceMixCtrl(AXVPB* vpb, u32 mixerCtrl);
// Marks parameters written straight into vpb->pb to be taken at the next frame.
void AXSetVoiceSync(AXVPB* vpb, u32 syncFlags);

// Where the voice plays now, in its format's units (as of the last frame mixed).
u32 AXGetVoiceCurrentAddr(const AXVPB* vpb);
// TRUE when the voice is stopped: never started, stopped by its owner, or past the end of a
// one-shot sample. A pointer that is not an acquired voice reads as stopped.
BOOL AXIsVoiceStopped(const AXVPB* vpb);

// Null unregisters. The callback replaces the aux-A bus in place.
void AXRegisterAuxACallback(AXAuxCallback callback, void* context);
