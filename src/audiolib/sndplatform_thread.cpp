// Driver thread and frame callback: the audio frame callback hands the software mix to the
// output and wakes the driver thread, which mixes the next frame and runs the 100 Hz server on
// every second one.
#include <cstring>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform_local.h"
#include "corelib/sysprint.h"
#include "platform/ax/ai.h"

using namespace snddrv;

namespace {

constexpr int kMixBlockBytes = 672;  // 160 32-bit samples and 32-byte alignment

void* SNDDRV_thread(void*) {
  SNDDRV& d = Drv();
  uint32_t seen = 0;
  for (;;) {
    while (seen != d.frames) {
      ++seen;
      gMutexLockFn();
      SNDGLOBALSTATE& gs = GS();
      if (gs.profileenter) gs.profileenter("snddrv");
      if (d.mixeractive && gSndMixer.slice) {
        gSndMixer.slice(d.pmixbuf, AI_FRAME_SAMPLES);
        SNDPKTPLAYI_flushcallbackdata();
      }
      if (seen & 1) {
        SNDSYSI_100hzserver();
        SNDSYSI_variabletimerstep();
      }
      if (gs.profileleave) gs.profileleave("snddrv");
      gMutexUnlockFn();
    }
    const BOOL level = OSDisableInterrupts();
    if (seen == d.frames) OSSleepThread(&d.threadqueue);
    OSRestoreInterrupts(level);
  }
  return nullptr;
}

// The DSP voices' effect sends (aux buffer 0) feed the active effect buses.
void FeedWetBuses(const int32_t* sends) {
  const SNDMIXSTATE& mix = MIXI_state();
  for (int b = 0; b < mix.numbuses; ++b) {
    float* wet = mix.wetbusactive[b] ? MIX_getwetbuffer(b) : nullptr;
    if (!wet) continue;
    for (int i = 0; i < int(AI_FRAME_SAMPLES); ++i) wet[i] = float(sends[i]);
  }
}

void CopyMix(int32_t* dst, const int32_t* src) {
  if (src) {
    std::memcpy(dst, src, AI_FRAME_SAMPLES * sizeof(int32_t));
  } else {
    std::memset(dst, 0, AI_FRAME_SAMPLES * sizeof(int32_t));
  }
}

void FreeMixBlocks() {
  SNDDRV& d = Drv();
  for (int c = 0; c < 6; ++c) {
    SNDMEMI_free(d.punalignedmixbuf[c]);
    d.punalignedmixbuf[c] = nullptr;
    d.pmixbuf[c] = nullptr;
  }
  d.mixoutputs = 0;
}

}  // namespace

namespace snddrv {

// The software mix replaces the aux buffers, so the DSP voices' effect sends are heard only
// through the effect buses, never a second time dry. Mixer channels are numbered clockwise from
// the front (stereo: right, left; four: front right, rear right, rear left, front left).
void SNDDRV_audiocallback(void* data, void*) {
  SNDDRV& d = Drv();
  auto** buffers = static_cast<int32_t**>(data);
  const bool four = AXGetMode() == AX_MODE_4CHANNEL;
  const int count = four ? 4 : 3;
  if (!d.mixeractive) {
    for (int b = 0; b < count; ++b) std::memset(buffers[b], 0, AI_FRAME_SAMPLES * sizeof(int32_t));
  } else {
    FeedWetBuses(buffers[0]);
    const int32_t* mix[6] = {};
    for (int c = 0; c < d.mixoutputs && c < 6; ++c) mix[c] = d.pmixbuf[c];
    if (four) {
      CopyMix(buffers[1], mix[0]);
      CopyMix(buffers[2], mix[2]);
      CopyMix(buffers[0], mix[3]);
      CopyMix(buffers[3], mix[1]);
    } else {
      CopyMix(buffers[1], mix[0]);
      CopyMix(buffers[0], mix[1]);
      CopyMix(buffers[2], nullptr);
    }
  }
  d.frames = d.frames + 1;
  OSWakeupThread(&d.threadqueue);
}

void StartThread() {
  SNDDRV& d = Drv();
  d.freenextframe = 0;
  d.frames = 0;
  OSInitThreadQueue(&d.threadqueue);
  if (!OSCreateThread(&d.thread, SNDDRV_thread, nullptr, d.threadstack + sizeof(d.threadstack), sizeof(d.threadstack),
                      1, OS_THREAD_ATTR_DETACH)) {
    SysPrintMsg("SNDDRV: the driver thread was not made\n");
    return;
  }
  OSResumeThread(&d.thread);
  d.threadstarted = true;
  // The first frame must find the thread asleep, so every frame gets its turn in step with the
  // clock.
  for (;;) {
    const BOOL level = OSDisableInterrupts();
    const bool asleep = d.thread.state == OS_THREAD_STATE_WAITING;
    OSRestoreInterrupts(level);
    if (asleep) break;
    OSYieldThread();
  }
}

// Mono output still mixes two channels. A mixer without heap stays off (debug print).
void StartMixer() {
  SNDDRV& d = Drv();
  const SNDSYSSET& set = GS().sso.set;
  SNDSYS_linkmaincpumixer();
  const MIXCONFIG mc{set.outputrate, SNDDRV_mixvoicefree, set.voicesmaincpu,
                     set.outputchannels == 1 ? 2 : set.outputchannels, 0};
  if (gSndMixer.create(&mc) < 0) return;
  SNDSYS_entercritical();
  bool made = true;
  d.mixoutputs = mc.outputchannels < 6 ? mc.outputchannels : 6;
  for (int c = 0; c < d.mixoutputs && made; ++c) {
    d.punalignedmixbuf[c] = SNDMEMI_allocz(kMixBlockBytes);
    made = d.punalignedmixbuf[c] != nullptr;
    if (!made) break;
    d.pmixbuf[c] =
        reinterpret_cast<int32_t*>((reinterpret_cast<uintptr_t>(d.punalignedmixbuf[c]) + 31) & ~uintptr_t(31));
    std::memset(d.pmixbuf[c], 0, AI_FRAME_SAMPLES * sizeof(int32_t));
  }
  if (made) {
    d.mixeractive = 1;
  } else {
    SysPrintMsg("SNDDRV: no heap for the software mix\n");
    FreeMixBlocks();
    gSndMixer.restore();
  }
  SNDSYS_leavecritical();
}

// Under the library lock, so the driver thread is never in the middle of a slice.
void StopMixer() {
  SNDDRV& d = Drv();
  SNDSYS_entercritical();
  if (d.mixeractive) {
    d.mixeractive = 0;
    FreeMixBlocks();
    if (gSndMixer.restore) gSndMixer.restore();
  }
  SNDSYS_leavecritical();
}

bool AnySoftwareMode(const SNDSYSSET& set) {
  for (int i = 0; i < set.numrendermodes && i < 6; ++i) {
    if (set.rendermode[i] & 0x004) return true;
  }
  return false;
}

// The thread is cancelled while the caller holds the library mutex, so it is never stopped in
// the middle of its turn.
void StopThread() {
  SNDDRV& d = Drv();
  if (!d.threadstarted) return;
  SNDI_mutexlock();
  OSCancelThread(&d.thread);
  SNDI_mutexunlock();
  d.threadstarted = false;
}

}  // namespace snddrv

void iSNDserve() {
  SNDDRV& d = Drv();
  ServePacketRings();
  const int dsp = GS().sso.set.voicesdsp;
  for (int v = 0; v < dsp && GS().chan; ++v) {
    SNDDRVVOICE& dv = d.voice[v];
    if (dv.freed || dv.state != 1 || dv.sampleaddr < 0 || !dv.paxvpb || dv.pktchan >= 0) continue;
    if (!AXIsVoiceStopped(dv.paxvpb)) continue;
    const int master = Master(v);
    for (int i = 0; i < NumChan(master); ++i) {
      const int c = ChannelVoice(master, i);
      if (!d.voice[c].freed) SNDDRV_freeaxvoice(c, 0);
      d.voice[c].state = 0;
    }
  }
  for (int v = 0; v < kDspVoices && d.freenextframe > 0; ++v) {
    SNDDRVVOICE& dv = d.voice[v];
    if (!dv.freenextframe) continue;
    dv.freenextframe = 0;
    --d.freenextframe;
    if (dv.paxvpb) AXFreeVoice(dv.paxvpb);
    dv.paxvpb = nullptr;
    dv.freed = 1;
  }
  SNDDRV_DSPMixerUpdate();
  SNDPKTPLAYI_flushcallbackdata();
}
