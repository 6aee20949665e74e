// Voices: acquisition by priority, the parameter setters and the sync of what they wrote.

#include <cmath>
#include <cstring>

#include "platform/ax/ax_local.h"
#include "platform/os/os.h"

namespace axi {
namespace {

// Keeps two sides of each voice: the parameter block callers set, and the mixer's own copy. A
// setter writes the block and marks a bit in the voice's sync word; TakeSync later clears the word
// and copies the marked groups over, so a new value does not reach the mixer's copy before then.
// Calls that touch the engine hold the interrupt lock while they do, and a voice pointer is
// checked against the pool before use. AXInit must run before a voice can be acquired.
class Irq {
 public:
  Irq() : m_level(OSDisableInterrupts()) {}
  ~Irq() { OSRestoreInterrupts(m_level); }
  Irq(const Irq&) = delete;
  Irq& operator=(const Irq&) = delete;

 private:
  BOOL m_level;
};

// 16.16 fixed point: 8.0 is 524,288. AXSetVoiceSrcRatio clamps to the same limit, but a block
// written directly and marked through AXSetVoiceSync skips that clamp, so TakeSync applies it
// again.
constexpr u32 kMaxRatio = 8u << 16;

// The voice behind a caller's pointer, or null when it is not an acquired voice of the pool.
// Interrupt lock held.
AXVPB* Acquired(const AXVPB* vpb, const char* who) {
  Engine& e = E();
  for (AXVPB& v : e.voices) {
    // Compares addresses and never reads through the caller's pointer. Priority 0 marks a free
    // voice, so a pointer kept after AXFreeVoice is refused while the voice stays free.
    if (&v == vpb && v.priority != 0) return &v;
  }
  OSReport("%s: %p is not an acquired voice\n", who, static_cast<const void*>(vpb));
  return nullptr;
}

// The two tables must list the buses in the same order, since entry i of one is the ramp of entry
// i of the other.
void TakeMix(VoiceDsp& d, const AXVoiceMix& m) {
  const u16 gains[9] = {m.vL, m.vR, m.vS, m.vAuxAL, m.vAuxAR, m.vAuxAS, m.vAuxBL, m.vAuxBR, m.vAuxBS};
  const s16 deltas[9] = {m.vDeltaL,     m.vDeltaR,     m.vDeltaS,     m.vDeltaAuxAL, m.vDeltaAuxAR,
                         m.vDeltaAuxAS, m.vDeltaAuxBL, m.vDeltaAuxBR, m.vDeltaAuxBS};
  for (int i = 0; i < 9; ++i) {
    d.gain[i] = gains[i];
    d.delta[i] = deltas[i];
  }
}

// The predictor byte and the two past samples go in with the coefficients, as decoding goes on
// from them. The values for the loop point have a sync bit of their own.
void TakeAdpcm(Cursor& c, const AXVoiceAdpcm& a) {
  std::memcpy(c.coefs, a.coefs, sizeof c.coefs);
  c.predScale = u8(a.predScale);
  c.yn1 = a.yn1;
  c.yn2 = a.yn2;
}

}  // namespace

// Built on the first call, which C++ makes thread-safe; guarding the fields afterwards is up to
// the callers.
Engine& E() {
  static Engine s_engine;
  return s_engine;
}

// Frees the voice: the fresh record drops the owner, the callback and sync bits not yet taken. The
// index has to be put back, because callers use it to find the mixer's half.
void ResetVoice(u32 index) {
  Engine& e = E();
  AXVPB& v = e.voices[index];
  v = AXVPB{};
  v.index = index;
  v.pb.srcRatio = 0x10000;
  v.pb.gain = 0x800;
  v.pb.format = AX_PB_FORMAT_PCM16;
  e.dsp[index] = VoiceDsp{};
  // A reset marks no sync bit, so the mixer's copy is given the same gain here.
  e.dsp[index].cursor.gain = 0x800;
}

// Changes marked between two calls arrive together: an address and a RUN state set one after the
// other are both in place when this returns.
void TakeSync(u32 index) {
  Engine& e = E();
  AXVPB& v = e.voices[index];
  VoiceDsp& d = e.dsp[index];
  const u32 sync = v.sync;
  v.sync = 0;
  if (sync == 0) return;
  const AXVoiceParams& p = v.pb;
  if (sync & AX_SYNC_FORMAT) {
    d.cursor.format = p.format;
    d.cursor.gain = p.gain;
  }
  if (sync & AX_SYNC_ADPCM) TakeAdpcm(d.cursor, p.adpcm);
  if (sync & AX_SYNC_ADPCMLOOP) {
    d.cursor.loopPredScale = u8(p.adpcmLoop.loopPredScale);
    d.cursor.loopYn1 = p.adpcmLoop.loopYn1;
    d.cursor.loopYn2 = p.adpcmLoop.loopYn2;
  }
  // A new format reloads the addresses even when they were not marked, and does so after the
  // format itself was copied. Clearing primed makes AXGetVoiceCurrentAddr answer from the block
  // again.
  if (sync & (AX_SYNC_ADDR | AX_SYNC_FORMAT)) {
    SetAddresses(d.cursor, p.addr);
    d.primed = false;
  }
  if (sync & AX_SYNC_SRCTYPE) d.srcType = p.srcType;
  if (sync & AX_SYNC_SRCRATIO) d.step = p.srcRatio < kMaxRatio ? p.srcRatio : kMaxRatio;
  if (sync & AX_SYNC_VE) {
    d.volume = p.ve.currentVolume;
    d.volumeDelta = p.ve.currentDelta;
  }
  if (sync & AX_SYNC_MIX) TakeMix(d, p.mix);
  if (sync & AX_SYNC_MIXCTRL) d.ctrl = p.mixerCtrl;
  // A stopped voice that runs again plays on from where it stopped unless its addresses were
  // set anew; one past the end of a one-shot sample stops again at once.
  if (sync & AX_SYNC_STATE) d.running = p.state == AX_PB_STATE_RUN;
}

}  // namespace axi

using axi::E;
using axi::Irq;

// A second call without AXQuit between changes nothing, so voices in use survive it.
void AXInit() {
  Irq irq;
  axi::Engine& e = E();
  if (e.started) return;
  for (u32 i = 0; i < AX_MAX_VOICES; ++i) axi::ResetVoice(i);
  e.mode = AX_MODE_STEREO;
  e.auxA = nullptr;
  e.auxAContext = nullptr;
  e.started = true;
}

// Owners are not called back; their pointers are simply refused from here on.
void AXQuit() {
  Irq irq;
  axi::Engine& e = E();
  for (u32 i = 0; i < AX_MAX_VOICES; ++i) axi::ResetVoice(i);
  e.auxA = nullptr;
  e.auxAContext = nullptr;
  e.started = false;
}

void AXSetMode(u32 mode) {
  if (mode != AX_MODE_STEREO && mode != AX_MODE_4CHANNEL) {
    OSReport("AXSetMode: mode %u is not offered\n", mode);
    return;
  }
  Irq irq;
  E().mode = mode;
}

u32 AXGetMode() {
  Irq irq;
  return E().mode;
}

void AXSetCompressor(u32) {}

// Takes the first free voice, or else the lowest one strictly below the request. In a full pool of
// priorities 5 and 3, a request at 4 takes a 3, while one at 3 gets null.
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, uintptr_t userContext) {
  Irq irq;
  axi::Engine& e = E();
  if (!e.started || priority < AX_PRIORITY_LOWEST || priority > AX_PRIORITY_HIGHEST) {
    OSReport("AXAcquireVoice: no voice at priority %u (engine %s)\n", priority, e.started ? "on" : "off");
    return nullptr;
  }
  AXVPB* pick = nullptr;
  for (AXVPB& v : e.voices) {
    if (v.priority == 0) {
      pick = &v;
      break;
    }
  }
  if (!pick) {
    for (AXVPB& v : e.voices) {
      // The strict comparison keeps the first of several voices that share the lowest priority.
      if (v.priority < priority && (!pick || v.priority < pick->priority)) pick = &v;
    }
    if (!pick) return nullptr;
    // The owner hears of the loss before the record is reset, so it can still read its context.
    if (pick->callback) pick->callback(pick);
  }
  axi::ResetVoice(pick->index);
  pick->priority = priority;
  pick->callback = callback;
  pick->userContext = userContext;
  return pick;
}

void AXFreeVoice(AXVPB* vpb) {
  Irq irq;
  if (AXVPB* v = axi::Acquired(vpb, "AXFreeVoice")) axi::ResetVoice(v->index);
}

void AXSetVoiceState(AXVPB* vpb, u16 state) {
  Irq irq;
  if (AXVPB* v = axi::Acquired(vpb, "AXSetVoiceState")) {
    v->pb.state = state == AX_PB_STATE_RUN ? AX_PB_STATE_RUN : AX_PB_STATE_STOP;
    v->sync |= AX_SYNC_STATE;
  }
}

// NaN and negative ratios become 0 and those above 8 become 8, so the rounding gets a finite value
// in range. A ratio of 1.5 is stored as 98,304.
void AXSetVoiceSrcRatio(AXVPB* vpb, f32 ratio) {
  Irq irq;
  if (AXVPB* v = axi::Acquired(vpb, "AXSetVoiceSrcRatio")) {
    const double r = std::isnan(ratio) || ratio < 0 ? 0.0 : ratio > 8.0f ? 8.0 : double(ratio);
    v->pb.srcRatio = u32(std::lround(r * 65536.0));
    v->sync |= AX_SYNC_SRCRATIO;
  }
}

void AXSetVoiceSrcType(AXVPB* vpb, u16 type) {
  Irq irq;
  if (AXVPB* v = axi::Acquired(vpb, "AXSetVoiceSrcType")) {
    v->pb.srcType = type == AX_SRC_TYPE_LINEAR ? AX_SRC_TYPE_LINEAR : AX_SRC_TYPE_NONE;
    v->sync |= AX_SYNC_SRCTYPE;
  }
}

// On a playing voice this also makes TakeSync reload the addresses last set in the block.
void AXSetVoiceFormat(AXVPB* vpb, u16 format, u16 gain) {
  Irq irq;
  if (AXVPB* v = axi::Acquired(vpb, "AXSetVoiceFormat")) {
    v->pb.format = format;
    v->pb.gain = gain;
    v->sync |= AX_SYNC_FORMAT;
  }
}

void AXSetVoiceAddr(AXVPB* vpb, const AXVoiceAddr* addr) {
  Irq irq;
  AXVPB* v = axi::Acquired(vpb, "AXSetVoiceAddr");
  if (v && addr) {
    v->pb.addr = *addr;
    v->sync |= AX_SYNC_ADDR;
  }
}

void AXSetVoiceAdpcm(AXVPB* vpb, const AXVoiceAdpcm* adpcm) {
  Irq irq;
  AXVPB* v = axi::Acquired(vpb, "AXSetVoiceAdpcm");
  if (v && adpcm) {
    v->pb.adpcm = *adpcm;
    v->sync |= AX_SYNC_ADPCM;
  }
}

void AXSetVoiceAdpcmLoop(AXVPB* vpb, const AXVoiceAdpcmLoop* loop) {
  Irq irq;
  AXVPB* v = axi::Acquired(vpb, "AXSetVoiceAdpcmLoop");
  if (v && loop) {
    v->pb.adpcmLoop = *loop;
    v->sync |= AX_SYNC_ADPCMLOOP;
  }
}

void AXSetVoiceVe(AXVPB* vpb, const AXVoiceVolume* ve) {
  Irq irq;
  AXVPB* v = axi::Acquired(vpb, "AXSetVoiceVe");
  if (v && ve) {
    v->pb.ve = *ve;
    v->sync |= AX_SYNC_VE;
  }
}

void AXSetVoiceMix(AXVPB* vpb, const AXVoiceMix* mix) {
  Irq irq;
  AXVPB* v = axi::Acquired(vpb, "AXSetVoiceMix");
  if (v && mix) {
    v->pb.mix = *mix;
    v->sync |= AX_SYNC_MIX;
  }
}

void AXSetVoiceMixCtrl(AXVPB* vpb, u32 mixerCtrl) {
  Irq irq;
  if (AXVPB* v = axi::Acquired(vpb, "AXSetVoiceMixCtrl")) {
    v->pb.mixerCtrl = mixerCtrl;
    v->sync |= AX_SYNC_MIXCTRL;
  }
}

// For callers that wrote the parameter block themselves; bits outside AX_SYNC_ALL are dropped.
void AXSetVoiceSync(AXVPB* vpb, u32 syncFlags) {
  Irq irq;
  if (AXVPB* v = axi::Acquired(vpb, "AXSetVoiceSync")) v->sync |= syncFlags & AX_SYNC_ALL;
}

u32 AXGetVoiceCurrentAddr(const AXVPB* vpb) {
  Irq irq;
  const AXVPB* v = axi::Acquired(vpb, "AXGetVoiceCurrentAddr");
  if (!v) return 0;
  const axi::VoiceDsp& d = E().dsp[v->index];
  // Until pending addresses are taken and the voice is primed, the mixer's position does not
  // belong to the sample last set, so the block's address is the answer.
  if ((v->sync & (AX_SYNC_ADDR | AX_SYNC_FORMAT)) || !d.primed) return v->pb.addr.currentAddr;
  return d.s0.addr;
}

BOOL AXIsVoiceStopped(const AXVPB* vpb) {
  Irq irq;
  const AXVPB* v = axi::Acquired(vpb, "AXIsVoiceStopped");
  if (!v) return TRUE;
  // A state written and not yet taken is the state the voice is about to have.
  if (v->sync & AX_SYNC_STATE) return v->pb.state == AX_PB_STATE_RUN ? FALSE : TRUE;
  return E().dsp[v->index].running ? FALSE : TRUE;
}

// Both are set under one lock, so a callback is not paired with another's context.
void AXRegisterAuxACallback(AXAuxCallback callback, void* context) {
  Irq irq;
  E().auxA = callback;
  E().auxAContext = context;
}
