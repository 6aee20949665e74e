// The driver's set-up: capabilities and settings, start and stop of the driver, the library
// mutex, and what tests and diagnostics read of the driver's state.
#include "audiolib/sndplatform.h"

#include <cstring>

#include "audiolib/sndaram.h"
#include "audiolib/sndplatform_local.h"
#include "platform/ar/ar.h"
#include "platform/ax/ai.h"

using namespace snddrv;

namespace {

// SNDPLATFORM_init copies this many bytes out of zerobuf, so that buffer must be at least this
// large.
constexpr int kSilentBytes = 1280;

// Stays true after SNDPLATFORM_restore, so a later start does not set up audio RAM and its queue
// again.
bool g_aramInitialised = false;
int g_initResult = 0;

// The result passes through uint8_t, so both limits must lie within 0 to 255.
uint8_t Clamp(int value, int low, int high) { return uint8_t(value < low ? low : value > high ? high : value); }

}  // namespace

// The flag keeps a repeated call from initialising a mutex that a thread may already hold.
// SNDI_mutexfree does nothing, so the mutex outlives a stop of the library.
void SNDI_mutexalloc() {
  SNDDRV& d = Drv();
  if (!d.mutexready) {
    OSInitMutex(&d.mutex);
    d.mutexready = true;
  }
}
void SNDI_mutexlock() { OSLockMutex(&Drv().mutex); }
void SNDI_mutexunlock() { OSUnlockMutex(&Drv().mutex); }
void SNDI_mutexfree() {}

int SNDPLATFORM_outputcaps(SNDSYSOPTS* opts) {
  SNDSYSCAP& cap = opts->cap;
  cap.outputratemin = 32000;
  cap.outputratemax = 32000;
  cap.outputchannelsmin = 1;
  cap.outputchannelsmax = 4;
  cap.voicesmaincpumax = 32;
  cap.voicesdspmax = kDspVoices;
  cap.numrendermodes = 2;
  // The first mode carries the DSP bit 0x200, the second the software mixer bit 0x004.
  cap.rendermode[0] = 0x220;
  cap.rendermode[1] = 0x24;

  SNDSYSSET& set = opts->set;
  set.numrendermodes = 2;
  set.rendermode[0] = 0x220;
  set.rendermode[1] = 0x24;
  set.voicesdsp = kDspVoices;
  set.voicesmaincpu = 8;
  set.maxstreams = 8;
  set.outputrate = 32000;
  set.outputchannels = 2;
  set.initaram = 1;
  set.outputspdifmode = 1;
  // The pool ends at 8 MB: the VM heap takes the audio RAM from the base + 8 MB up.
  set.arampooladdr = ARGetBaseAddress() + 256;
  // With a base of 0x4000 the pool starts at 0x4100 and holds 0x7FBF00 bytes. The 256 bytes below
  // it are zeroed by a cold SNDPLATFORM_init.
  set.arampoolsize = int32_t(0x800000 - set.arampooladdr);
  return 0;
}

int SNDPLATFORM_outputset(SNDSYSOPTS* opts) {
  SNDGLOBALSTATE& gs = GS();
  SNDSYSSET set = opts->set;
  set.outputrate = 32000;
  set.outputchannels = Clamp(set.outputchannels, gs.sso.cap.outputchannelsmin, gs.sso.cap.outputchannelsmax);
  set.voicesmaincpu = Clamp(set.voicesmaincpu, 0, 32);
  set.voicesdsp = Clamp(set.voicesdsp, 0, kDspVoices);
  set.maxstreams = Clamp(set.maxstreams, 0, 32);
  // While installed, the clamped copy is dropped and voicestotal keeps its value, since the
  // running driver was set up for the earlier voice counts.
  if (gs.installed) {
    gs.sso.set = gs.prevset;
    return 0;
  }
  gs.voicestotal = int16_t(set.voicesmaincpu + set.voicesdsp);
  gs.sso.set = set;
  return 0;
}

int SNDPLATFORM_ModeSetUp(SNDSYSOPTS* opts, Snd::OutputMode mode) {
  switch (mode) {
    case Snd::OUTPUTMODE_MONO:
      opts->set.outputchannels = 1;
      break;
    case Snd::OUTPUTMODE_STEREO:
      opts->set.outputchannels = 2;
      break;
    case Snd::OUTPUTMODE_PROLOGIC2:
      opts->set.outputchannels = 4;
      break;
    default:
      break;
  }
  return 0;
}

int SNDPLATFORM_init(Snd::StartMode mode) {
  // An injected failure returns before any state is touched, and does so again until a value of 0
  // or more is set.
  if (g_initResult < 0) return g_initResult;
  SNDDRV& d = Drv();
  SNDSYSSET& set = GS().sso.set;
  MixerInit(set.outputchannels);
  float period = set.updateperiod == -1.0f ? 20.0f : set.updateperiod;
  // Written as a negated comparison so that a NaN also becomes 10. The default period of 20 gives
  // an increment of 0.5, and 10 gives 1.0.
  if (!(period >= 10.0f)) period = 10.0f;
  if (period > 100.0f) period = 100.0f;
  d.variabletimerincr = 10.0f / period;
  if (set.initaram && !g_aramInitialised) {
    ARInit(nullptr, 0);
    ARQInit();
    g_aramInitialised = true;
  }
  // FreeDmaSlot takes -1 as free, so the slots must be marked before the first SNDDRV_dmapost
  // below.
  for (SNDDRVDMATYPE& slot : d.dmablocks) slot.handle = -1;
  if (mode == Snd::COLD) {
    SNDVOICEI_reset();
    const SNDSYSVEC& vec = GS().sso.vec;
    if (!(vec.aramalloc && vec.aramfree)) {
      // Streams count only as far as DSP voices exist for them: 12 streams with 10 voices add 10.
      // The library's own pool is used unless the client supplied both hooks.
      SNDARAM_init(set.maxbanks + (set.maxstreams < set.voicesdsp ? set.maxstreams : set.voicesdsp) + 2);
      SNDARAM_setpool(set.arampooladdr, set.arampoolsize);
    }
    d.silentaramaddr = SNDPLATFORM_memalloc(0, kSilentBytes);
    // The same place in the units voices address: byte 0x4000 is 16-bit sample 0x2000 and ADPCM
    // nibble 0x8000.
    d.silentaramaddr16 = d.silentaramaddr / 2;
    d.silentaramaddradpcm = d.silentaramaddr * 2;
    std::memset(d.zerobuf, 0, sizeof(d.zerobuf));
    SNDDRV_dmapost(ARQ_PRIORITY_HIGH, d.zerobuf, d.silentaramaddr, kSilentBytes, -1);
    SNDDRV_dmapost(ARQ_PRIORITY_HIGH, d.zerobuf, ARGetBaseAddress(), 256, -1);
  }
  AIInit(nullptr);
  AXInit();
  AXSetCompressor(0);
  if (set.outputchannels > 2) {
    AXSetMode(AX_MODE_4CHANNEL);
    set.outputchannels = 4;
    d.mixchannels = 4;
  } else {
    AXSetMode(AX_MODE_STEREO);
  }
  for (int v = 0; v < kDspVoices; ++v) {
    d.voice[v] = SNDDRVVOICE{};
    // Zero would be a valid address and packet channel, so -1 marks both as unset.
    d.voice[v].sampleaddr = -1;
    d.voice[v].pktchan = -1;
    d.voice[v].freed = 1;
  }
  if (AnySoftwareMode(set) && !d.mixeractive) StartMixer();
  StartThread();
  // Registered last, because the callback wakes the driver thread, which must exist by then.
  AXRegisterAuxACallback(SNDDRV_audiocallback, nullptr);
  GS().installed = 1;
  return 0;
}

int SNDPLATFORM_restore(Snd::StartMode mode) {
  // The callback goes first so that no new audio frame wakes the driver while it is taken down.
  // Audio RAM allocations are undone only on a cold stop.
  AXRegisterAuxACallback(nullptr, nullptr);
  StopMixer();
  if (mode == Snd::COLD) SNDARAM_restore();
  StopThread();
  FinishTransfers();
  AXQuit();
  return 0;
}

int SNDPLATFORM_outputlatency() { return SNDERR_PLATFORM; }

int SNDPROFILE_outputlatency() { return Snd::System::IsInited() ? SNDPLATFORM_outputlatency() : 0; }

SNDDRVVOICESTATE SNDDRV_voicestate(int voice) {
  const SNDDRVVOICE& dv = Drv().voice[voice];
  SNDDRVVOICESTATE s{dv.sampleaddr, dv.state, dv.freed, dv.freenextframe, dv.paxvpb, {}};
  std::memcpy(s.balances, dv.balances, sizeof(s.balances));
  return s;
}

uint32_t SNDDRV_framecount() { return Drv().frames; }
int SNDDRV_mixeractive() { return Drv().mixeractive; }

void SNDPLATFORMHOST_setinitresult(int result) { g_initResult = result; }
