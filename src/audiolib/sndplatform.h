#pragma once
// The console audio driver: DSP voices over the voice engine (platform/ax), audio-RAM transfers
// over the DMA queue (platform/ar), the driver thread woken by the audio frame callback, and
// the library mutex. Output runs at 32,000 Hz in frames of 160 samples; the 100 Hz server runs
// on every second frame.

#include <cstdint>

#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"

// Fills the capabilities and this platform's defaults into the options. Returns 0.
int SNDPLATFORM_outputcaps(SNDSYSOPTS* opts);
// Validates a settings copy (rate forced to 32,000, channels clamped, voice and stream limits); while
// the library is installed the live settings go back to the previous ones. Returns 0.
int SNDPLATFORM_outputset(SNDSYSOPTS* opts);
// Output channels for a mode: mono 1, stereo 2, Pro Logic II 4; other modes leave them.
int SNDPLATFORM_ModeSetUp(SNDSYSOPTS* opts, Snd::OutputMode mode);
int SNDPLATFORM_init(Snd::StartMode mode);
int SNDPLATFORM_restore(Snd::StartMode mode);
// -15: the output latency is not known on this platform.
int SNDPLATFORM_outputlatency();
// The platform's output latency while the library is installed (-15 here), 0 otherwise.
int SNDPROFILE_outputlatency();
// The platform's per-tick work of the 100 Hz server.
void iSNDserve();

// Voices. [lo, hi) of the voice table for a render mode (0x200 DSP, 0x004 software mixer).
void SNDPLATFORM_getvoicerange(int rendermode, int* lo, int* hi);
int SNDPLATFORM_playtimbre(const SNDIPATCHHEADER* pph, void* sampledata, int voice, int timemult, int lowpasscutoff,
                           int highpasscutoff);
int SNDPLATFORM_asyncresolvetimbre(SNDIPATCHHEADER* pph, uint32_t aramblock, int* firstoffset);
int SNDPLATFORM_stop(int voice);
int SNDPLATFORM_setpitch(int voice);
int SNDPLATFORM_timemult(int voice, int timemult);
int SNDPLATFORM_lowpass(int voice, int cutoff);
int SNDPLATFORM_highpass(int voice, int cutoff);
int SNDPLATFORM_filteradd(int voice, SNDFILTERDEF* def);
int SNDPLATFORM_filterremove(int voice, int priority);
int SNDPLATFORM_getcurframe(int voice);
int SNDPLATFORM_setfxlevel(int voice, int bus);

namespace Snd::Hal {
void SetVol(int voice);
void SetVolInternal(int voice);
void SetDry(int voice);
void SetPan(int voice);
}  // namespace Snd::Hal

// Packet channels (the packet player's driver part, at the start of the channel's block).
// Bytes of the driver's part.
int SNDPLATFORM_packetoverhead();
// Clears the part at `mem` and gives it its audio-RAM rings; 0, or SNDERR_NOMEMORY.
int SNDPLATFORM_packetcreate(int pktchan, void* mem);
void SNDPLATFORM_packetdestroy(int pktchan, void* mem);
struct SNDSAMPLEFORMAT;
struct SNDSAMPLEATTR;
// Starts the voices of a packet sound whose master is `voice`; 0 or SNDERR_NOVOICE.
int SNDPLATFORM_packetplay(int pktchan, int voice, int timemult, int lowpass, int highpass, const SNDSAMPLEFORMAT* sf,
                           const SNDSAMPLEATTR* sa);

// For the software mixer (mixvoice counts from the first software voice): its channel-over
// callback frees the voice; the master of the voice; the voice's channel within its master.
void SNDDRV_mixvoicefree(int mixvoice);
int SNDDRV_getmastervoice(int mixvoice);
int SNDDRV_getsamplechan(int mixvoice);

// Audio RAM transfers. download answers the transfer's handle, or -9 while all 64 transfer
// slots are pending (nothing is posted then).
int SNDPLATFORM_download(int playloc, void* src, uint32_t aramdst, int size);
// 1 when the transfer is finished, 0 while pending (a transfer pending for 2 s is posted again).
int SNDPLATFORM_downloadcomplete(int handle);
int SNDDRV_dmapost(uint32_t priority, void* src, uint32_t dst, int size, int failindex);
constexpr int SNDDRV_DMASLOTS = 64;

// The software mixer's entry slots, filled when the driver starts the mixer (for render modes
// with 0x004). Until then the software render mode finds no voices.
struct MIXCONFIG;
struct SNDMIXERENTRY {
  int (*create)(const MIXCONFIG* mc);
  void (*restore)();
  void (*slice)(int32_t** outputs, int frames);
  void (*playinit)(int voice, int samplerep, int playtype, const void* psample, const void* ploopstart,
                   const void* ptimestretch, int numchan, int totalframes, int sustainstart, int sustainend,
                   const void* coeftable, const void* loopstate, int platformver, int requester, int timestretchbytes);
  void (*play)(int voice);
  void (*stop)(int voice);
  void (*pitch)(int voice, uint32_t pitch16_16);
  void* (*initreverb)(int outputrate, int bus, const void* fxdefinition, int size);
  void* (*restorereverb)(int bus, void* instance);
  bool (*anybuseffect)();
};
extern SNDMIXERENTRY gSndMixer;
bool MIX_anybuseffect();
namespace Snd::Hal {
// The mixer's effect for the processor's bus from a definition of `size` bytes (null when the
// software mixer is not linked or refuses it), and its removal (null). The caller holds the
// critical section.
void* SetCustomFx(GlobalFxProcessor* fx, const void* fxdefinition, int size);
void* Reset(GlobalFxProcessor* fx);
}  // namespace Snd::Hal

// The library mutex (the default lock hooks); it is ready from program start.
void SNDI_mutexalloc();
void SNDI_mutexlock();
void SNDI_mutexunlock();
void SNDI_mutexfree();

// What the driver holds for one voice (read by tests and diagnostics).
struct SNDDRVVOICESTATE {
  int sampleaddr;
  uint8_t state;
  uint8_t freed;
  uint8_t freenextframe;
  const void* paxvpb;
  float balances[6];
};
SNDDRVVOICESTATE SNDDRV_voicestate(int voice);
// Audio frames seen by the driver (the frame callback's count).
uint32_t SNDDRV_framecount();
// 1 while the software mixer runs.
int SNDDRV_mixeractive();

// Host controls for tests: a start failure to inject, the AX priority a sound's priority maps
// to, and the number of transfers posted again after 2 s.
void SNDPLATFORMHOST_setinitresult(int result);
uint32_t SNDDRV_axpriority(int priority);
int SNDPLATFORMHOST_reposts();
