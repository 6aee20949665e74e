// DSP mixer: each voice engine voice's input volume and its main and effect-send gains, moved to
// their targets by ramps over one server tick.
#include <cstring>

#include "audiolib/sndplatform_local.h"

namespace snddrv {
namespace {

constexpr int kRampSamples = 320;  // 10 ms at 32 kHz: gain changes spread over one server tick

// The two Changed bits are requests, raised by the setters and by a reset. The two Ramp bits are
// raised by the update that starts a ramp, so that the next update knows it has to settle one.
enum : uint32_t {
  kMixMuted = 0x4,
  kMixInputChanged = 0x10000000,
  kMixInputRamp = 0x20000000,
  kMixPanChanged = 0x40000000,
  kMixMixRamp = 0x80000000,
};
// Index order of cur, tgt and every delta array; the pointer tables in WriteMix must list the
// engine's fields in the same order.
enum { kL, kR, kS, kAL, kAR, kAS, kBL, kBR, kBS };

uint32_t MixCtrlBits(const SNDDRVMIXCHANNEL& m, const int16_t delta[9]) {
  // A path fading in from zero counts through its delta, one fading out through its current gain,
  // so neither is switched off during its ramp.
  auto on = [&](int i) { return m.cur[i] != 0 || delta[i] != 0; };
  uint32_t c = 0;
  if (on(kL)) c |= AX_MIXCTRL_L;
  if (on(kR)) c |= AX_MIXCTRL_R;
  if (on(kS)) c |= AX_MIXCTRL_S;
  if (delta[kL] || delta[kR] || delta[kS]) c |= AX_MIXCTRL_RAMP;
  if (on(kAL)) c |= AX_MIXCTRL_AL;
  if (on(kAR)) c |= AX_MIXCTRL_AR;
  if (delta[kAL] || delta[kAR]) c |= AX_MIXCTRL_ALR_RAMP;
  if (on(kAS)) c |= AX_MIXCTRL_AS;
  if (delta[kAS]) c |= AX_MIXCTRL_AS_RAMP;
  if (on(kBL)) c |= AX_MIXCTRL_BL;
  if (on(kBR)) c |= AX_MIXCTRL_BR;
  if (delta[kBL] || delta[kBR]) c |= AX_MIXCTRL_BLR_RAMP;
  if (on(kBS)) c |= AX_MIXCTRL_BS;
  if (delta[kBS]) c |= AX_MIXCTRL_BS_RAMP;
  if (Drv().mixchannels == 4) c |= AX_MIXCTRL_4CHANNEL;
  return c;
}

void WriteMix(SNDDRVMIXCHANNEL& m, const int16_t delta[9]) {
  AXVoiceMix mix{};
  uint16_t* gains[9] = {&mix.vL,     &mix.vR,     &mix.vS,     &mix.vAuxAL, &mix.vAuxAR,
                        &mix.vAuxAS, &mix.vAuxBL, &mix.vAuxBR, &mix.vAuxBS};
  int16_t* deltas[9] = {&mix.vDeltaL,     &mix.vDeltaR,     &mix.vDeltaS,     &mix.vDeltaAuxAL, &mix.vDeltaAuxAR,
                        &mix.vDeltaAuxAS, &mix.vDeltaAuxBL, &mix.vDeltaAuxBR, &mix.vDeltaAuxBS};
  for (int i = 0; i < 9; ++i) *gains[i] = m.cur[i], *deltas[i] = delta[i];
  AXSetVoiceMix(m.axvpb, &mix);
  AXSetVoiceMixCtrl(m.axvpb, MixCtrlBits(m, delta));
}

}  // namespace

void MixerInit(int channels) {
  SNDDRV& d = Drv();
  d.mixchannels = channels;
  for (SNDDRVMIXCHANNEL& m : d.mix) {
    m = SNDDRVMIXCHANNEL{};
    // Both requests start raised, so the first update that finds an engine voice here writes
    // volume and mix even if no setter ran.
    m.mode = kMixInputChanged | kMixPanChanged;
  }
}

SNDDRVMIXCHANNEL* MixOf(int voice) {
  AXVPB* vpb = Drv().voice[voice].paxvpb;
  // Indexed by the engine voice's own index, not by the driver's voice number.
  return vpb ? &Drv().mix[vpb->index] : nullptr;
}

void MixerSetPan(SNDDRVMIXCHANNEL& m, const float balances[6]) {
  if (Drv().mixchannels == 4) {
    // Azimuth 0x4000 picks row 64: front left 0, front right 23170, rear left 11357, rear right
    // 20196. The rear pair travels in the aux B left and right gains.
    const uint16_t* row = kSurround.row[m.azimuth >> 8];
    m.tgt[kL] = m.lfe ? 0 : row[0];
    m.tgt[kR] = m.lfe ? 0 : row[1];
    m.tgt[kBL] = m.lfe ? 0 : row[2];
    m.tgt[kBR] = m.lfe ? 0 : row[3];
  } else {
    m.tgt[kR] = uint16_t(balances[0] * 32767.0f);
    m.tgt[kL] = uint16_t(balances[1] * 32767.0f);
  }
  m.mode |= kMixPanChanged;
}

void MixerSetAuxA(SNDDRVMIXCHANNEL& m, int level) {
  m.auxA = level;
  m.tgt[kAL] = m.tgt[kAR] = uint16_t(level);
  if (Drv().mixchannels == 4) m.tgt[kAS] = m.tgt[kBS] = uint16_t(level);
  m.mode |= kMixPanChanged;
}

void MixerSetInput(SNDDRVMIXCHANNEL& m, int input) {
  // Kept unclamped and regardless of mute; the update applies both, so the level survives a mute.
  m.input = input;
  m.mode |= kMixInputChanged;
}

// A ramp that ended leaves the engine at its target, written again without a delta so the gain
// stays there.
void SNDDRV_DSPMixerUpdate() {
  for (SNDDRVMIXCHANNEL& m : Drv().mix) {
    if (!m.axvpb) continue;
    if (m.mode & kMixInputRamp) {
      // v1 still holds the finished ramp's target even if input has changed since, so the next
      // ramp starts where this one ended.
      m.v = m.v1;
      m.mode &= ~kMixInputRamp;
      const AXVoiceVolume ve{m.v, 0};
      AXSetVoiceVe(m.axvpb, &ve);
    }
    if (m.mode & kMixInputChanged) {
      m.v1 = (m.mode & kMixMuted) ? 0 : uint16_t(m.input < 0 ? 0 : m.input > 0xFFFF ? 0xFFFF : m.input);
      // The division truncates: from 0 to 1000 the step is 3, which reaches 960 after 320 samples,
      // and the next update writes the missing 40.
      const AXVoiceVolume ve{m.v, int16_t((int(m.v1) - int(m.v)) / kRampSamples)};
      AXSetVoiceVe(m.axvpb, &ve);
      m.mode = (m.mode & ~kMixInputChanged) | kMixInputRamp;
    }
    const int16_t none[9] = {};
    if (m.mode & kMixMixRamp) {
      std::memcpy(m.cur, m.tgt, sizeof(m.cur));
      m.mode &= ~kMixMixRamp;
      WriteMix(m, none);
    }
    if (m.mode & kMixPanChanged) {
      int16_t delta[9];
      // Differences below 320 give a step of 0 and arrive whole at the next update; the largest,
      // 65535, gives 204 and fits.
      for (int i = 0; i < 9; ++i) delta[i] = int16_t((int(m.tgt[i]) - int(m.cur[i])) / kRampSamples);
      WriteMix(m, delta);
      m.mode = (m.mode & ~kMixPanChanged) | kMixMixRamp;
    }
  }
}

}  // namespace snddrv
