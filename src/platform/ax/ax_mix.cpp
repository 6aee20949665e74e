// Mixing one output frame: every running voice resampled, scaled by its input volume and sent
// by its nine gains; then the aux-A callback, its return added to the main output, and the
// fold to clamped 16-bit stereo.

#include <cstring>

#include "platform/ax/ax_host.h"
#include "platform/ax/ax_local.h"
#include "platform/os/os.h"
#include "platform/os/os_host.h"

namespace axi {
namespace {

constexpr u32 N = AI_FRAME_SAMPLES;

// Buses of one frame. Main: left, right, surround, rear left, rear right.
enum Bus { kMainL, kMainR, kMainS, kMainRL, kMainRR, kAuxA0, kAuxA1, kAuxA2, kAuxA3, kNone, kBusCount = kNone };

struct Buses {
  s32 b[kBusCount][N];
};

// The nine gains in AXVoiceMix order, with their control bits.
constexpr u32 kGainBit[9] = {AX_MIXCTRL_L,  AX_MIXCTRL_R,  AX_MIXCTRL_S,  AX_MIXCTRL_AL, AX_MIXCTRL_AR,
                             AX_MIXCTRL_AS, AX_MIXCTRL_BL, AX_MIXCTRL_BR, AX_MIXCTRL_BS};
constexpr u32 kDeltaBit[9] = {AX_MIXCTRL_RAMP,     AX_MIXCTRL_RAMP,     AX_MIXCTRL_RAMP,
                              AX_MIXCTRL_ALR_RAMP, AX_MIXCTRL_ALR_RAMP, AX_MIXCTRL_AS_RAMP,
                              AX_MIXCTRL_BLR_RAMP, AX_MIXCTRL_BLR_RAMP, AX_MIXCTRL_BS_RAMP};
// Where each gain sends, per mode (see ax.h). Stereo has no aux-B return.
constexpr Bus kStereoRoute[9] = {kMainL, kMainR, kMainS, kAuxA0, kAuxA1, kAuxA2, kNone, kNone, kNone};
constexpr Bus kFourRoute[9] = {kMainL, kMainR, kMainS, kAuxA0, kAuxA1, kAuxA2, kMainRL, kMainRR, kAuxA3};

// -3 dB (0.7071) in 1.15 fixed point: surround and rear channels folded into the sides.
constexpr s64 kFold = 23170;

s32 ClampGain(s32 g) { return g < 0 ? 0 : g > 0xFFFF ? 0xFFFF : g; }

void Prime(VoiceDsp& d) {
  d.s0 = NextSample(d.cursor);
  d.s1 = NextSample(d.cursor);
  d.frac = 0;
  d.primed = true;
}

// Moves on by one input sample; false when the voice has played the end of a one-shot sample.
bool Advance(VoiceDsp& d) {
  d.s0 = d.s1;
  d.s1 = NextSample(d.cursor);
  return !d.s0.pastEnd;
}

void Stop(AXVPB& v, VoiceDsp& d) {
  d.running = false;
  v.pb.state = AX_PB_STATE_STOP;
}

// A gain that is heard or ramps this frame.
struct Send {
  int gain;
  Bus bus;  // kNone: ramps unheard
  bool ramp;
};

// The voice's sends as its control word and deltas leave them for this frame.
int ActiveSends(const VoiceDsp& d, const Bus* route, Send* sends) {
  int n = 0;
  for (int g = 0; g < 9; ++g) {
    const bool heard = (d.ctrl & kGainBit[g]) && route[g] != kNone;
    const bool ramp = (d.ctrl & kDeltaBit[g]) && d.delta[g] != 0;
    if (heard || ramp) sends[n++] = {g, heard ? route[g] : kNone, ramp};
  }
  return n;
}

void MixVoice(AXVPB& v, VoiceDsp& d, const Bus* route, Buses& out) {
  if (!d.primed) Prime(d);
  if (d.s0.pastEnd) {
    Stop(v, d);
    return;
  }
  Send sends[9];
  const int n = ActiveSends(d, route, sends);
  for (u32 i = 0; i < N; ++i) {
    s64 x = d.s0.value;
    if (d.srcType == AX_SRC_TYPE_LINEAR) x += (s64(d.s1.value) - d.s0.value) * s64(d.frac) >> 16;
    x = x * d.volume >> 15;
    if (d.volumeDelta) d.volume = ClampGain(d.volume + d.volumeDelta);
    for (int k = 0; k < n; ++k) {
      const Send& s = sends[k];
      if (s.bus != kNone) out.b[s.bus][i] += s32(x * d.gain[s.gain] >> 15);
      if (s.ramp) d.gain[s.gain] = ClampGain(d.gain[s.gain] + d.delta[s.gain]);
    }
    d.frac += d.step;
    for (; d.frac >= 0x10000; d.frac -= 0x10000) {
      if (!Advance(d)) {
        Stop(v, d);
        return;
      }
    }
  }
}

// Runs the aux-A callback over the aux-A buses, waits for the threads it woke, then adds its
// return to the main buses. Interrupt lock held (given up while waiting).
void ReturnAuxA(Engine& e, Buses& buses) {
  if (!e.auxA) return;
  const bool four = e.mode == AX_MODE_4CHANNEL;
  s32* data[4] = {buses.b[kAuxA0], buses.b[kAuxA1], buses.b[kAuxA2], buses.b[kAuxA3]};
  OSHostBeginWakeWatch();
  e.auxA(data, e.auxAContext);
  OSHostEndWakeWatch(AX_HOST_WAKE_TIMEOUT_MS);
  const Bus back[4] = {kMainL, kMainR, four ? kMainRL : kMainS, kMainRR};
  for (int c = 0; c < (four ? 4 : 3); ++c)
    for (u32 i = 0; i < N; ++i) buses.b[back[c]][i] += buses.b[kAuxA0 + c][i];
}

void Fold(const Buses& buses, s16* stereo) {
  for (u32 i = 0; i < N; ++i) {
    const s64 s = kFold * buses.b[kMainS][i] >> 15;
    stereo[2 * i] = Clamp16(s64(buses.b[kMainL][i]) + s + (kFold * buses.b[kMainRL][i] >> 15));
    stereo[2 * i + 1] = Clamp16(s64(buses.b[kMainR][i]) + s + (kFold * buses.b[kMainRR][i] >> 15));
  }
}

}  // namespace

bool MixFrame(s16* stereo) {
  static Buses s_buses;  // one frame at a time: the clock serialises its callers
  BOOL level = OSDisableInterrupts();
  Engine& e = E();
  if (!e.started) {
    OSRestoreInterrupts(level);
    return false;
  }
  std::memset(&s_buses, 0, sizeof s_buses);
  const Bus* route = e.mode == AX_MODE_4CHANNEL ? kFourRoute : kStereoRoute;
  for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
    if (e.voices[i].priority == 0) continue;
    TakeSync(i);
    if (e.dsp[i].running) MixVoice(e.voices[i], e.dsp[i], route, s_buses);
  }
  ReturnAuxA(e, s_buses);
  Fold(s_buses, stereo);
  OSRestoreInterrupts(level);
  return true;
}

}  // namespace axi
