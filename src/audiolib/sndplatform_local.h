#pragma once
// The console audio driver's own state and the calls its files make on each other (audiolib's
// sndplatform*.cpp only). One driver record holds the DSP voices, the transfer slots, the
// driver thread and the mix channels; each file keeps the helpers nobody else needs.

#include <cstdint>

#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndsys_local.h"
#include "audiolib/sndvoice.h"
#include "platform/ar/arq.h"
#include "platform/ax/ax.h"
#include "platform/os/os.h"

namespace snddrv {

constexpr int kDspVoices = 48;
constexpr int kCodecPcm16 = 7;
constexpr int kCodecAdpcm = 18;

struct SNDDRVVOICE {
  float balances[6];
  volatile int sampleaddr;
  int8_t pktchan;
  uint8_t currentvol;
  uint8_t oldfinalvol;
  uint8_t freenextframe;
  uint32_t dmahandle;
  volatile uint8_t state;
  volatile uint8_t freed;
  AXVPB* paxvpb;
};

struct SNDDRVDMATYPE {
  volatile int handle;
  ARQRequest arq;
  uint32_t priority;
  uint8_t* source;
  uint32_t dest;
  uint32_t length;
  uint32_t tick;
};

struct SNDDRVMIXCHANNEL {
  AXVPB* axvpb;
  uint32_t mode;
  int input;
  int auxA;
  int auxB;
  uint16_t azimuth;
  bool lfe;
  uint16_t v, v1;
  // main L, R, S; aux A L, R, S; aux B L, R, S (current, target)
  uint16_t cur[9], tgt[9];
};

// The packet channel's ring record lives with the packet code.
struct SNDDRVPKTCHAN;

struct SNDDRV {
  SNDDRVVOICE voice[80];
  SNDDRVPKTCHAN* pc[SNDPKTPLAY_MAXCHANNELS];
  float variabletimerincr;
  uint32_t silentaramaddr;
  uint32_t silentaramaddr16;
  uint32_t silentaramaddradpcm;
  alignas(32) uint8_t zerobuf[1568];
  OSThread thread;
  OSThreadQueue threadqueue;
  uint8_t threadstack[32768];
  volatile int dmatransferred;
  int dmaissued;
  SNDDRVDMATYPE dmablocks[SNDDRV_DMASLOTS];
  OSMutex mutex;
  bool mutexready;
  int8_t mixeractive;
  uint8_t freenextframe;
  volatile uint32_t frames;
  bool threadstarted;
  SNDDRVMIXCHANNEL mix[AX_MAX_VOICES];
  int mixchannels;
  void* punalignedmixbuf[6];
  int32_t* pmixbuf[6];  // the software mix of the next frame, one per mixer output channel
  int mixoutputs;
};

// The one driver record, with its transfer slots free and the library mutex ready from the first
// call on.
inline SNDDRV& Drv() {
  static SNDDRV* drv = [] {
    static SNDDRV d{};
    for (SNDDRVDMATYPE& slot : d.dmablocks) slot.handle = -1;
    OSInitMutex(&d.mutex);
    d.mutexready = true;
    return &d;
  }();
  return *drv;
}

inline bool IsDsp(int voice) { return (SNDI_voice(voice).rendermode & kPlayLocDsp) != 0; }
// A voice of the software range while the mixer runs.
inline bool IsSoftware(int voice) {
  return !IsDsp(voice) && (SNDI_voice(voice).rendermode & 0x004) && voice >= GS().sso.set.voicesdsp &&
         voice < GS().voicestotal && Drv().mixeractive;
}
inline int MixVoice(int voice) { return voice - GS().sso.set.voicesdsp; }
inline int Master(int voice) {
  const CHANPUB& c = SNDI_voice(voice);
  return c.masterchan >= 0 ? c.masterchan : voice;
}
inline int NumChan(int master) { return SNDI_voice(master).numchan < 1 ? 1 : SNDI_voice(master).numchan; }
inline int ChannelVoice(int master, int i) { return SNDI_voice(master).voices[i]; }

// Four-channel surround gains (front left, front right, rear left, rear right) by the top byte
// of the azimuth.
struct SurroundTable {
  uint16_t row[256][4];
  SurroundTable();
  void Set(int k, double l, double r, double ls, double rs);
};
extern const SurroundTable kSurround;

// DSP mixer: the gains of the voice engine's voices, ramped over one server tick.
void MixerInit(int channels);
// The mix channel of a DSP voice; null while it has no engine voice.
SNDDRVMIXCHANNEL* MixOf(int voice);
void MixerSetPan(SNDDRVMIXCHANNEL& m, const float balances[6]);
void MixerSetAuxA(SNDDRVMIXCHANNEL& m, int level);
void MixerSetInput(SNDDRVMIXCHANNEL& m, int input);
void SNDDRV_DSPMixerUpdate();

// AX voices.
void ReleaseEntry(int voice);
// dropped 0: normal free; 1: AX took this one; 2: a sibling was taken, free at the next serve.
void SNDDRV_freeaxvoice(int voice, int dropped);
float FxLevel(int voice, int bus);
// 1 when every channel of the sound got an engine voice; 0 (none kept) otherwise.
int AcquireAxVoices(int master);
int PlayDsp(const SNDIPATCHHEADER& h, int master);

// Software voices.
int PlaySoftware(const SNDIPATCHHEADER& h, const uint8_t* sampledata, int master, int timemult, int lowpass,
                 int highpass);

// Runs fn(mixer voice, channel) on every channel of a software sound; false for other voices.
template <typename Fn>
bool ForSoftwareChannels(int voice, Fn fn) {
  if (!IsSoftware(voice)) return false;
  const int master = Master(voice);
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    if (v >= 0 && IsSoftware(v)) fn(MixVoice(v), i);
  }
  return true;
}

// DMA. Takes back the transfers still queued from [from, to) (every one without a range) and
// waits for one being copied. Interrupts must be enabled.
void FinishTransfers(const uint8_t* from = nullptr, const uint8_t* to = nullptr);

// Driver thread, frame callback and the software mixer's start and stop.
void SNDDRV_audiocallback(void* data, void*);
void StartThread();
void StopThread();
void StartMixer();
// Pitch, time stretch and filters of a software sound whose channels have their data, then starts them.
int StartSoftwareChannels(int master, int timemult, int lowpass, int highpass);
void StopMixer();
bool AnySoftwareMode(const SNDSYSSET& set);

// Packet channels.
void DetachPacket(int master);
void ServePacketRings();

}  // namespace snddrv
