// Holds only what the audio system unit calls so far of the console driver, the voices, the banks
// and the software mixer's effect buses; the driver's own issue replaces it.
#include "audiolib/sndplatform.h"

#include "platform/ar/ar.h"

namespace {

int g_initResult = 0;
int g_playingVoices = 0;
SNDPLATFORMHOST_COUNTS g_counts{};

uint8_t Clamp(int value, int low, int high) { return uint8_t(value < low ? low : value > high ? high : value); }

}  // namespace

int SNDPLATFORM_outputcaps(SNDSYSOPTS* opts) {
  SNDSYSCAP& cap = opts->cap;
  cap.outputratemin = 32000;
  cap.outputratemax = 32000;
  cap.outputchannelsmin = 1;
  cap.outputchannelsmax = 4;
  cap.voicesmaincpumax = 32;
  cap.voicesdspmax = 48;
  cap.numrendermodes = 2;
  cap.rendermode[0] = 0x220;
  cap.rendermode[1] = 0x24;

  SNDSYSSET& set = opts->set;
  set.numrendermodes = 2;
  set.rendermode[0] = 0x220;
  set.rendermode[1] = 0x24;
  set.voicesdsp = 48;
  set.voicesmaincpu = 8;
  set.maxstreams = 8;
  set.outputrate = 32000;
  set.outputchannels = 2;
  set.initaram = 1;
  set.outputspdifmode = 1;
  set.arampooladdr = ARGetBaseAddress() + 256;
  set.arampoolsize = 0x800000;
  return 0;
}

int SNDPLATFORM_outputset(SNDSYSOPTS* opts) {
  SNDGLOBALSTATE& gs = SNDSYSI_globalstate();
  SNDSYSSET set = opts->set;
  set.outputrate = 32000;
  set.outputchannels = Clamp(set.outputchannels, gs.sso.cap.outputchannelsmin, gs.sso.cap.outputchannelsmax);
  set.voicesmaincpu = Clamp(set.voicesmaincpu, 0, 32);
  set.voicesdsp = Clamp(set.voicesdsp, 0, 48);
  set.maxstreams = Clamp(set.maxstreams, 0, 32);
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
  ++g_counts.init[mode == Snd::WARM ? 1 : 0];
  return g_initResult;
}

int SNDPLATFORM_restore(Snd::StartMode mode) {
  ++g_counts.restore[mode == Snd::WARM ? 1 : 0];
  return 0;
}

void iSNDserve() { ++g_counts.serve; }

int SNDPROFILE_voices() { return g_playingVoices; }

void SNDI_voicestep() { ++g_counts.voicestep; }

void SNDI_buildspeakertables() { ++g_counts.speakerbuild; }

void SNDI_freespeakertables() { ++g_counts.speakerfree; }

void* MIX_initreverb(int, void*, int) { return nullptr; }

void* MIX_restorereverb(int) { return nullptr; }

bool MIX_anybuseffect() { return false; }

void SNDPLATFORMHOST_setinitresult(int result) { g_initResult = result; }

void SNDPLATFORMHOST_setplayingvoices(int voices) { g_playingVoices = voices; }

void SNDPLATFORMHOST_step10ms() {
  SNDSYS_entercritical();
  SNDSYSI_100hzserver();
  SNDSYSI_variabletimerstep();
  SNDSYS_leavecritical();
}

const SNDPLATFORMHOST_COUNTS& SNDPLATFORMHOST_counts() { return g_counts; }

void SNDPLATFORMHOST_reset() {
  g_initResult = 0;
  g_playingVoices = 0;
  g_counts = SNDPLATFORMHOST_COUNTS{};
}
