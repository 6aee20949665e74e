// Holds only what the audio system unit calls so far of the console driver, the voices, the banks
// and the software mixer's effect buses; the driver's own issue replaces it.
#pragma once

#include "audiolib/sndsys.h"

// Fills the capabilities and this platform's defaults into the options. Returns 0.
int SNDPLATFORM_outputcaps(SNDSYSOPTS* opts);
// Validates a settings copy (rate forced to 32,000, channels clamped, voice and stream limits); while
// the library is installed the live settings go back to the previous ones. Returns 0.
int SNDPLATFORM_outputset(SNDSYSOPTS* opts);
// Output channels for a mode: mono 1, stereo 2, Pro Logic II 4; other modes leave them.
int SNDPLATFORM_ModeSetUp(SNDSYSOPTS* opts, Snd::OutputMode mode);
int SNDPLATFORM_init(Snd::StartMode mode);
int SNDPLATFORM_restore(Snd::StartMode mode);
// The platform's per-tick work of the 100 Hz server.
void iSNDserve();

// Voices: the number playing, and the per-tick envelope, LFO and fade step.
int SNDPROFILE_voices();
void SNDI_voicestep();
// Size of one voice-table record.
constexpr int SNDCHANPUB_SIZE = 256;
// The speaker configuration and the azimuth-to-speaker tables.
void SNDI_buildspeakertables();
void SNDI_freespeakertables();

// The mixer's global effects per bus: null until the effect buses exist.
void* MIX_initreverb(int bus, void* fxdefinition, int outputrate);
void* MIX_restorereverb(int bus);
// True while any effect bus holds a global effect.
bool MIX_anybuseffect();

// Host controls of this stand-in, for tests: the driver's start result, the voices reported
// playing, and the driver thread's 10 ms step (the 100 Hz server every second call, the
// variable-rate timers every call), run under the library's lock.
void SNDPLATFORMHOST_setinitresult(int result);
void SNDPLATFORMHOST_setplayingvoices(int voices);
void SNDPLATFORMHOST_step10ms();
struct SNDPLATFORMHOST_COUNTS {
  int init[2];
  int restore[2];
  int serve;
  int voicestep;
  int speakerbuild;
  int speakerfree;
};
const SNDPLATFORMHOST_COUNTS& SNDPLATFORMHOST_counts();
void SNDPLATFORMHOST_reset();
