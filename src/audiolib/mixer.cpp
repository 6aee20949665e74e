/*
 * A software mixer that renders its voices in slices. Each voice owns a chain of filters with an
 * unpacker as the source; pulling on the head leaves samples in a temporary buffer, which are
 * added by gain into the output and effect bus buffers. After the voices the effects run, and a
 * last filter per output writes integers. Everything lives in g_mix, so MIX_create comes first. A
 * voice then goes through MIX_playinit, which drops its old filters, then pitch and filter
 * settings, then MIX_play; gain changes and stops are smoothed over 16 frames.
 */
#include "audiolib/mixer.h"

#include <cmath>
#include <cstring>

#include "audiolib/mixfx.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndutil_local.h"
#include "audiolib/timestretch.h"
#include "audiolib/unpackmt_local.h"
#include "audiolib/unpackqellayer3_local.h"
#include "audiolib/unpackxa_local.h"
#include "audiolib/vemu.h"
#include "corelib/sysprint.h"

namespace {

// 648 floats are 2592 bytes, which leaves 156 spare; Align64 with a skip of 8 uses up at most 71
// of them.
constexpr int kTempBufBytes = 2748;  // 4 x 160 + 8 floats (the resampler's reach) and alignment
// 160 floats are 640 bytes, and the 64 left cover the up to 63 lost to alignment.
constexpr int kMixBufBytes = 704;    // 160 floats and alignment
// One more than the 16 ramp frames, so a ramp runs from 1/17 to 16/17 and repeats neither end
// value.
constexpr int kFadeDivisor = 17;

SNDMIXSTATE g_mix{};
bool g_created = false;

void* VemuNew(int bytes) { return SNDMEMI_allocz(bytes); }
void VemuDelete(void* p) { SNDMEMI_free(p); }
// Adapts the copy routine to the hook, which has to return the destination.
void* VemuMemCpy(void* dst, const void* src, size_t bytes) {
  Snd::Util::MemCpy(dst, src, int(bytes));
  return dst;
}

float* Align64(void* raw, int skip) {
  // Adds 63 and clears the low six bits: address 100 with skip 8 gives 171, rounded down to 128.
  // The raw pointer must be kept, as that is the one to free.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + uintptr_t(skip) + 63) & ~uintptr_t(63);
  return reinterpret_cast<float*>(at);
}

// The g_created test also keeps calls made before MIX_create away from the null voice array.
bool ValidVoice(int voice) { return g_created && voice >= 0 && voice < g_mix.mc.inputchannels; }

int OutputChannels() { return g_mix.mc.outputchannels; }

void FreeAll() {
  for (int i = 0; i < 2; ++i) SNDMEMI_free(g_mix.punalignedtempbuf[i]);
  for (int c = 0; c < MIX_MAXOUTPUTS; ++c) SNDMEMI_free(g_mix.punalignedmixbuf[c]);
  SNDMEMI_free(g_mix.smv);
  MIX_destroyFxglobals();
  // Clears the aligned pointers together with the raw ones, and the unpacker table as well.
  g_mix = SNDMIXSTATE{};
}

// Voices, and behind them per voice the previous and current send gain of every bus.
bool CreateVoices(int voices, int buses) {
  const int bytes = voices * int(sizeof(SNDMIXVOICE) + 2 * buses * sizeof(float));
  // A mixer without voices is valid; smv then stays null.
  if (bytes == 0) return true;
  auto* block = static_cast<uint8_t*>(SNDMEMI_allocz(bytes));
  if (!block) return false;
  std::memset(block, 0, size_t(bytes));
  g_mix.smv = reinterpret_cast<SNDMIXVOICE*>(block);
  auto* sends = reinterpret_cast<float*>(block + voices * sizeof(SNDMIXVOICE));
  for (int v = 0; v < voices; ++v) {
    // With 3 buses, voice 1 has its previous gains at floats 6 to 8 and the current ones at 9 to
    // 11. They share the voices' block, so freeing smv frees them too.
    g_mix.smv[v].wetbusgainprev = sends + 2 * v * buses;
    g_mix.smv[v].wetbusgain = sends + (2 * v + 1) * buses;
  }
  return true;
}

bool CreateBuffers() {
  for (int i = 0; i < 2; ++i) {
    g_mix.punalignedtempbuf[i] = SNDMEMI_allocz(kTempBufBytes);
    if (!g_mix.punalignedtempbuf[i]) return false;
    g_mix.ptempbuf[i] = Align64(g_mix.punalignedtempbuf[i], 8);
  }
  for (int c = 0; c < OutputChannels(); ++c) {
    g_mix.punalignedmixbuf[c] = SNDMEMI_allocz(kMixBufBytes);
    if (!g_mix.punalignedmixbuf[c]) return false;
    g_mix.pmixbuf[c] = Align64(g_mix.punalignedmixbuf[c], 0);
  }
  return true;
}

// Each output channel: its mix buffer, read by a source, through the float-to-integer filter.
void CreateOutputChains() {
  for (int c = 0; c < OutputChannels(); ++c) {
    FT24_32STATE& ft = g_mix.ft24s[c];
    SFILTER_ft24_32init(&ft);
    ft.node.priority = 0;
    ft.node.requester = 0;
    SRCSTATE& src = g_mix.mixsource[c];
    SFILTER_createSOURCE(&src);
    SFILTER_initSOURCE(&src, g_mix.pmixbuf[c]);
    // The converter is the head that gets pulled, and it draws from the source in front of it.
    SFILTER_connect(&src.node, &ft.node, 1, 1);
    g_mix.outputfilterhead[c] = &ft.node;
    g_mix.plps[c] = nullptr;
    std::memset(g_mix.pmixbuf[c], 0, MIX_SLICEFRAMES * sizeof(float));
  }
}

void AddToChain(SNDMIXVOICE& v, SFILTERNODE* node, int priority) {
  node->priority = uint16_t(priority);
  node->requester = 0;
  SFILTER_add(v.filterhead, node);
}

void FreeNode(SFILTERNODE* node) {
  // The filter's own clean-up runs while its state still exists. The free after it goes by the
  // node's address, so the node has to be the first member of each filter state.
  if (node->restorefn) node->restorefn(node);
  SNDMEMI_free(node);
}

// Unlinks and frees one filter of the chain, forgetting it where the voice keeps it.
void RemoveFromChain(SNDMIXVOICE& v, SFILTERNODE* node) {
  // The voice also keeps direct pointers to its known filters. Each has to be forgotten here, or a
  // later setter would write to freed memory.
  SFILTER_remove(v.filterhead, node);
  if (node == v.pups) {
    v.pups = nullptr;
    v.unpackgetframe = nullptr;
  }
  if (node == v.ptss) v.ptss = nullptr;
  if (v.prss && node == &v.prss->node) v.prss = nullptr;
  if (v.plps && node == &v.plps->node) v.plps = nullptr;
  if (v.phps && node == &v.phps->node) v.phps = nullptr;
  FreeNode(node);
}

void ClearFilters(SNDMIXVOICE& v) {
  v.filterhead = nullptr;
  v.unpackgetframe = nullptr;
  v.pups = v.ptss = nullptr;
  v.prss = nullptr;
  v.plps = nullptr;
  v.phps = nullptr;
}

void FreeChain(SNDMIXVOICE& v) {
  SFILTERNODE* node = v.filterhead;
  while (node) {
    // Read before the node is freed.
    SFILTERNODE* next = node->pfnnext;
    FreeNode(node);
    node = next;
  }
  ClearFilters(v);
}

UnpackVariant VariantOf(int playtype, int sustainend) {
  // Type 1 takes the looping unpacker only when there is a sustain end; type 0 is the packet
  // player.
  if (playtype == 1) return sustainend > 0 ? UNPACKVARIANT_LF : UNPACKVARIANT_F;
  if (playtype == 0) return UNPACKVARIANT_PF;
  return UNPACKVARIANT_F;
}

// b[i] += a x (16 - i) / 17 for the first 16 samples, then the accumulator is spent.
void FadeOut(float& acc, float* buffer, int frames) {
  const int n = frames < MIX_RAMPFRAMES ? frames : MIX_RAMPFRAMES;
  // A stopped voice would click if its level fell to 0 at once. A leftover of 1.0 decays through
  // 16/17, 15/17 and so on to 1/17 instead.
  for (int i = 0; i < n; ++i) buffer[i] += acc * float(MIX_RAMPFRAMES - i) / float(kFadeDivisor);
  acc = 0.0f;
}

// A bus needs both the flag and a buffer, since callers write to the buffer straight away.
bool BusActive(int bus) { return g_mix.wetbusactive[bus] && g_mix.pwetbuf[bus]; }

// Adds sample i x (prev + (cur - prev) x (i + 1) / 17) and lands on the new gain.
void RampInto(float& prev, float cur, const float* src, float* dst, int frames) {
  if (prev != cur) {
    // Going from 0 to 1, the first sample gets 1/17 and the sixteenth 16/17; the frames after the
    // ramp then use the full gain.
    for (int i = 0; i < frames; ++i) dst[i] += src[i] * (prev + (cur - prev) * float(i + 1) / float(kFadeDivisor));
    prev = cur;
  } else if (cur != 0.0f) {
    g_mix.mix(frames, cur, src, dst);
  }
}

int Pull(SNDMIXVOICE& v, int frames) {
  if (!v.pups || !v.filterhead) return -1;  // no source: nothing to play
  // The samples end up in ptempbuf[1], where the callers read them. A negative answer means the
  // voice is over, 0 that it has nothing for now.
  return v.filterhead->filterfn(v.filterhead, frames, g_mix.ptempbuf[0], g_mix.ptempbuf[1], 0);
}

// Renders the first frames of a voice whose gains changed; answers the frames rendered.
int GainRamp(SNDMIXVOICE& v, int frames) {
  const int n = frames < MIX_RAMPFRAMES ? frames : MIX_RAMPFRAMES;
  const int got = n > 0 ? Pull(v, n) : 0;
  // Without samples there is nothing to ramp, so the new gains count as reached. The answer 0
  // makes RenderVoice pull the whole slice again and deal with an ended voice there.
  if (got <= 0) {
    for (int b = 0; b < g_mix.numbuses; ++b) v.wetbusgainprev[b] = v.wetbusgain[b];
    for (int c = 0; c < OutputChannels(); ++c) v.drybusgainprev[c] = v.drybusgain[c];
    return 0;
  }
  const float* src = g_mix.ptempbuf[1];
  // Remembered for the fade-out in MIX_stop. A positive answer is taken to mean that all n frames
  // were filled.
  v.lastmixed = src[n - 1];
  for (int b = 0; b < g_mix.numbuses; ++b) {
    if (BusActive(b)) RampInto(v.wetbusgainprev[b], v.wetbusgain[b], src, g_mix.pwetbuf[b], n);
  }
  for (int c = 0; c < OutputChannels(); ++c) RampInto(v.drybusgainprev[c], v.drybusgain[c], src, g_mix.pmixbuf[c], n);
  return n;
}

void EndVoice(int voice) {
  // Stopped before the callback, so a sound that the callback prepares in this voice is not thrown
  // away again.
  MIX_stop(voice);
  if (g_mix.mc.chanovercallback) g_mix.mc.chanovercallback(voice);
}

void RenderVoice(int voice, int frames) {
  SNDMIXVOICE& v = g_mix.smv[voice];
  int done = 0;
  if (v.gainchanged) {
    done = GainRamp(v, frames);
    v.gainchanged = 0;
  }
  // After a gain change a 160-frame slice is 16 ramped frames and 144 at the steady gain, written
  // behind the ramp by the offset done.
  const int n = frames - done;
  if (n <= 0) return;
  const int got = Pull(v, n);
  if (got < 0) {
    EndVoice(voice);
    return;
  }
  // The voice stays in play and is silent for this part.
  if (got == 0) return;
  const float* src = g_mix.ptempbuf[1];
  v.lastmixed = src[n - 1];
  for (int c = 0; c < OutputChannels(); ++c) {
    if (v.drybusgain[c] != 0.0f) g_mix.mix(n, v.drybusgain[c], src, g_mix.pmixbuf[c] + done);
  }
  for (int b = 0; b < g_mix.numbuses; ++b) {
    if (BusActive(b) && v.wetbusgain[b] != 0.0f) g_mix.mix(n, v.wetbusgain[b], src, g_mix.pwetbuf[b] + done);
  }
}

template <typename T>
T* AllocFilter() {
  auto* s = static_cast<T*>(SNDMEMI_allocz(int(sizeof(T))));
  if (!s) SysPrintMsg("MIX: no heap for a voice filter\n");
  return s;
}

// Side data that is refused leaves the voice playing at its own speed.
void AddTimeStretch(SNDMIXVOICE& v, const void* sidedata, int bytes, int packetvoice) {
  auto* s = AllocFilter<TIMESTRETCHSTATE>();
  if (!s) return;
  std::memset(static_cast<void*>(s), 0, sizeof(TIMESTRETCHSTATE));
  // A refused state has not joined the chain, so it is freed directly and ptss stays null.
  if (SFILTER_timestretchinit(s, sidedata, bytes, packetvoice) != 0) {
    SNDMEMI_free(s);
    return;
  }
  v.ptss = &s->node;
  AddToChain(v, &s->node, MIX_PRIORITY_TIMESTRETCH);
}

}  // namespace

SNDMIXSTATE& MIXI_state() { return g_mix; }

// The index is not checked; the caller must pass an existing voice.
SNDMIXVOICE& MIX_voice(int voice) { return g_mix.smv[voice]; }

int MIX_create(const MIXCONFIG* mc) {
  // Releases the old chains and buffers first, as clearing g_mix below would lose their pointers.
  if (g_created) MIX_destroy();
  VEMUSetNew(VemuNew);
  VEMUSetDelete(VemuDelete);
  Snd::Vemu::System::SetMemCpy(VemuMemCpy);
  SNDSYS_entercritical();
  g_mix = SNDMIXSTATE{};
  g_mix.mc = *mc;
  // The output count is held between 1 and MIX_MAXOUTPUTS, because it indexes fixed arrays
  // throughout.
  if (g_mix.mc.outputchannels < 1) g_mix.mc.outputchannels = 1;
  if (g_mix.mc.outputchannels > MIX_MAXOUTPUTS) g_mix.mc.outputchannels = MIX_MAXOUTPUTS;
  if (g_mix.mc.inputchannels < 0) g_mix.mc.inputchannels = 0;
  g_mix.numbuses = SNDSYSI_numfxbuses();
  // Stops at the first step that fails; FreeAll then releases whatever was made before it.
  const bool made = MIX_createFxglobals() && CreateBuffers() && CreateVoices(g_mix.mc.inputchannels, g_mix.numbuses);
  if (!made) {
    FreeAll();
    SNDSYS_leavecritical();
    SysPrintMsg("MIX: no heap for the software mixer\n");
    return SNDERR_NOMEMORY;
  }
  g_created = true;
  SNDSYS_leavecritical();
  MIXI_initunpack16();
  MIXI_initunpackxa();
  MIXI_initunpackmt();
  MIX_reset();
  CreateOutputChains();
  return 0;
}

void MIX_destroy() {
  if (!g_created) return;
  // The chains hang off the voices, so they must go before FreeAll frees the voice array.
  for (int v = 0; v < g_mix.mc.inputchannels; ++v) FreeChain(g_mix.smv[v]);
  FreeAll();
  g_created = false;
}

void MIX_reset() {
  g_mix.mix = mixc;
  g_mix.decode16 = decode16x87;
  g_mix.outputframeincr = 320;
}

void MIX_playinit(int voice, int samplerep, int playtype, const void* psample, const void* ploopstart,
                  const void* ptimestretch, int numchan, int totalframes, int sustainstart, int sustainend,
                  const void* /*coeftable*/, const void* /*loopstate*/, int platformver, int requester,
                  int timestretchbytes) {
  if (!ValidVoice(voice)) return;
  SNDMIXVOICE& v = g_mix.smv[voice];
  if (v.filterhead) FreeChain(v);  // a voice prepared again keeps no filters of its last sound
  ClearFilters(v);
  const int row = SNDI_unpacktypeofcodec(samplerep);
  const int column = VariantOf(playtype, sustainend);
  // A codec without a table row, or without a version for this play type, gets no source. The
  // voice is still prepared, but its first pull answers -1 and ends it.
  const UNPACKINITFN init = row >= 0 ? g_mix.filterunpackinit[row][column] : nullptr;
  const int size = row >= 0 ? g_mix.filterunpacksize[row][column] : 0;
  if (init && size >= int(sizeof(SFILTERNODE))) {
    auto* state = static_cast<SFILTERNODE*>(SNDMEMI_allocz(size));
    if (state) {
      // Set before init runs, so the unpacker can put its own values in place of these defaults.
      state->restorefn = nullptr;
      state->priority = MIX_PRIORITY_UNPACK;
      state->requester = uint8_t(requester);
      UNPACKINITPARAMS params{};
      params.psample = static_cast<const uint8_t*>(psample);
      params.ploopstart = static_cast<const uint8_t*>(ploopstart);
      params.numchan = numchan;
      params.totalframes = totalframes;
      params.sustainstart = sustainstart;
      params.sustainend = sustainend;
      params.bits16 = 1;
      params.voice = voice;
      params.cpu = SNDSYSI_globalstate().cputypes;
      params.platformver = platformver;
      params.unpackgetframe = nullptr;
      init(state, &params);
      // Filled in by init when the unpacker can report its position; otherwise it is still the
      // null from above and MIX_getframe answers -1.
      v.unpackgetframe = params.unpackgetframe;
      v.pups = state;
      SFILTER_add(v.filterhead, state);
    } else {
      SysPrintMsg("MIX: no heap for voice %d's unpack filter\n", voice);
    }
  }
  // Only the packet player passes its voice number on; -1 stands for no packet voice.
  if (ptimestretch) AddTimeStretch(v, ptimestretch, timestretchbytes, playtype == 0 ? voice : -1);
  // Status 0 is stopped, 1 prepared, 2 playing, and MIX_audioslice renders only voices at 2.
  v.status = 1;
}

void MIX_play(int voice) {
  if (!ValidVoice(voice)) return;
  SNDMIXVOICE& v = g_mix.smv[voice];
  v.gainchanged = 0;
  v.lastmixed = 0.0f;
  // Taking the gains set so far as the previous ones makes the sound start at its level instead of
  // ramping up from the last sound's gains.
  std::memcpy(v.drybusgainprev, v.drybusgain, sizeof(v.drybusgain));
  for (int b = 0; b < g_mix.numbuses; ++b) v.wetbusgainprev[b] = v.wetbusgain[b];
  v.status = 2;
}

void MIX_stop(int voice) {
  if (!ValidVoice(voice)) return;
  SNDMIXVOICE& v = g_mix.smv[voice];
  // A playing voice leaves its last level behind for the next slice to fade out: a last sample of
  // 0.5 at gain 0.8 adds 0.4. Several stopped voices add up, and one that was only prepared was
  // not heard, so it leaves nothing.
  if (v.status == 2) {
    for (int b = 0; b < g_mix.numbuses; ++b) g_mix.stoppedvoiceaccwet[b] += v.lastmixed * v.wetbusgain[b];
    for (int c = 0; c < OutputChannels(); ++c) g_mix.stoppedvoiceaccdry[c] += v.lastmixed * v.drybusgain[c];
  }
  FreeChain(v);
  v.lastmixed = 0.0f;
  v.status = 0;
}

void SNDMIX_setdrygain(int voice, int channel, float gain) {
  if (!ValidVoice(voice) || channel < 0 || channel >= OutputChannels()) return;
  // The previous gain stays at what was last rendered, so several changes between two slices
  // become a single ramp.
  g_mix.smv[voice].drybusgain[channel] = gain;
  g_mix.smv[voice].gainchanged = 1;
}

void SNDMIX_setwetgain(int voice, int bus, float gain) {
  if (!ValidVoice(voice) || bus < 0 || bus >= g_mix.numbuses) return;
  g_mix.smv[voice].wetbusgain[bus] = gain;
  g_mix.smv[voice].gainchanged = 1;
}

void MIX_audioslice(int32_t** outputs, int frames) {
  if (!g_created) return;
  // The buffers hold one slice; of a longer request only the first MIX_SLICEFRAMES frames are
  // written.
  if (frames > MIX_SLICEFRAMES) frames = MIX_SLICEFRAMES;
  if (frames <= 0) return;
  for (int b = 0; b < g_mix.numbuses; ++b) {
    if (BusActive(b) && g_mix.stoppedvoiceaccwet[b] != 0.0f) {
      FadeOut(g_mix.stoppedvoiceaccwet[b], g_mix.pwetbuf[b], frames);
    }
  }
  for (int c = 0; c < OutputChannels(); ++c) {
    // Cleared before the fade and the voices, which both add to what is there.
    std::memset(g_mix.pmixbuf[c], 0, size_t(frames) * sizeof(float));
    if (g_mix.stoppedvoiceaccdry[c] != 0.0f) FadeOut(g_mix.stoppedvoiceaccdry[c], g_mix.pmixbuf[c], frames);
  }
  for (int v = 0; v < g_mix.mc.inputchannels; ++v) {
    // A voice that ends in this loop leaves its level in the accumulators, which are faded in the
    // next slice because this one's fades are done.
    if (g_mix.smv[v].status == 2) RenderVoice(v, frames);
  }
  bool anyBus = false;
  for (int b = 0; b < g_mix.numbuses; ++b) anyBus = anyBus || g_mix.wetbusactive[b];
  // Runs after the last voice has fed the buses and before the outputs are converted.
  if (anyBus && g_mix.fxadd) g_mix.fxadd(frames);
  for (int c = 0; c < OutputChannels(); ++c) {
    // Puts the source back to the start of the mix buffer for each slice.
    SFILTER_initSOURCE(&g_mix.mixsource[c], g_mix.pmixbuf[c]);
    SFILTERNODE* head = g_mix.outputfilterhead[c];
    // The output array goes in as float* to fit the filter signature, but the converter stores
    // 32-bit integers. The caller supplies one array per output channel.
    head->filterfn(head, frames, g_mix.ptempbuf[0], reinterpret_cast<float*>(outputs[c]), 0);
  }
}

int MIX_filteradd(int voice, int channel, const SNDFILTERDEF* def) {
  // The state must at least hold the chain node that the mixer fills in.
  if (!ValidVoice(voice) || !def || !def->filter || def->statesize < int(sizeof(SFILTERNODE))) {
    return SNDERR_NOTAPPLICABLE;
  }
  auto* state = static_cast<SFILTERNODE*>(SNDMEMI_allocz(def->statesize));
  if (!state) return SNDERR_NOMEMORY;
  std::memset(state, 0, size_t(def->statesize));
  if (def->filterinit) def->filterinit(state, def->id, channel);
  // Set after filterinit, so the functions in the definition win over anything it stored in the
  // node.
  state->filterfn = def->filter;
  state->restorefn = def->filterrestore;
  AddToChain(g_mix.smv[voice], state, def->priority & 0xFFFF);
  return 0;
}

void MIX_filterremove(int voice, int priority) {
  if (!ValidVoice(voice)) return;
  SNDMIXVOICE& v = g_mix.smv[voice];
  for (SFILTERNODE* node = v.filterhead; node; node = node->pfnnext) {
    if (node->priority == uint16_t(priority)) {
      RemoveFromChain(v, node);
      // Must return at once: the node is freed, so the loop cannot read its next pointer. One call
      // thus removes a single filter, the first with that priority.
      return;
    }
  }
}

int MIX_getframe(int voice) {
  if (!ValidVoice(voice)) return -1;
  const SNDMIXVOICE& v = g_mix.smv[voice];
  return v.unpackgetframe && v.pups ? v.unpackgetframe(v.pups) : -1;
}

void MIX_sethighpass(int voice, int cutoffhz) {
  if (!ValidVoice(voice)) return;
  SNDMIXVOICE& v = g_mix.smv[voice];
  // A cutoff of 0 or less takes the filter out of the chain, so it costs nothing while off.
  if (cutoffhz <= 0) {
    if (v.phps) RemoveFromChain(v, &v.phps->node);
    return;
  }
  if (!v.phps) {
    v.phps = AllocFilter<HPFSTATE>();
    if (!v.phps) return;
    SFILTER_createHPFFIR8(v.phps);
    AddToChain(v, &v.phps->node, MIX_PRIORITY_HIGHPASS);
  }
  // Both frequencies are passed in 1/256 Hz, so 1000 Hz becomes 256000.
  const int params[2] = {cutoffhz * 256, g_mix.mc.outputrate * 256};
  SFILTER_modifyHPFFIR8(v.phps, params);
}

void MIX_setlowpass(int voice, float x) {
  if (!ValidVoice(voice)) return;
  SNDMIXVOICE& v = g_mix.smv[voice];
  // From 1.0 up nothing would be cut, so the filter is removed.
  if (x >= 1.0f) {
    if (v.plps) RemoveFromChain(v, &v.plps->node);
    return;
  }
  if (!v.plps) {
    v.plps = AllocFilter<LPFRCSTATE>();
    if (!v.plps) return;
    SFILTER_createLPFRC(v.plps);
    AddToChain(v, &v.plps->node, MIX_PRIORITY_LOWPASS);
  }
  const int rate = g_mix.mc.outputrate;
  // x is a share of half the output rate: at 48000 Hz, 0.5 gives 24000 x 128 = 3072000, which is
  // 12000 Hz in the 1/256 Hz units of the second value.
  const int params[3] = {int(std::lround(x * float(rate))) * 128, rate * 256, 256};
  SFILTER_modifyLPFRC(v.plps, params);
}

void MIX_setpitch(int voice, uint32_t pitch16_16) {
  if (!ValidVoice(voice)) return;
  SNDMIXVOICE& v = g_mix.smv[voice];
  // Made at the first pitch call, so a voice whose pitch is not set plays without a resampler.
  // MIX_playinit drops it, so the pitch has to be set after that.
  if (!v.prss) {
    v.prss = AllocFilter<RSFSTATE>();
    if (!v.prss) return;
    SFILTER_rsfinit(v.prss, SNDSYSI_globalstate().cputypes, g_mix.resamplequality);
    AddToChain(v, &v.prss->node, MIX_PRIORITY_RESAMPLE);
  }
  // 0x40000 is 4.0 in 16.16 fixed point, the most the temporary buffers are sized for: 4 x 160
  // frames and 8 more.
  SFILTER_rsfsetpitch(v.prss, pitch16_16 > 0x40000 ? 0x40000 : pitch16_16);
}

// Only a voice with a time stretch filter follows the multiplier.
void MIX_settimemult(int voice, int timemult) {
  if (!ValidVoice(voice) || !g_mix.smv[voice].ptss) return;
  // The cast back from the node relies on the node being the first member of the state.
  SFILTER_timestretchsetratio(reinterpret_cast<TIMESTRETCHSTATE*>(g_mix.smv[voice].ptss), timemult);
}

float* MIX_getwetbuffer(int bus) {
  if (!g_created || bus < 0 || bus >= g_mix.numbuses) return nullptr;
  return g_mix.pwetbuf[bus];
}

void SNDMIX_setmasterlowpass(float) {}

// Makes this mixer the one behind gSndMixer, the function table through which it is then created,
// driven and stopped.
void SNDSYS_linkmaincpumixer() {
  gSndMixer.create = MIX_create;
  gSndMixer.restore = MIX_destroy;
  gSndMixer.slice = MIX_audioslice;
  gSndMixer.playinit = MIX_playinit;
  gSndMixer.play = MIX_play;
  gSndMixer.stop = MIX_stop;
  gSndMixer.pitch = MIX_setpitch;
  gSndMixer.initreverb = MIX_initreverb;
  gSndMixer.restorereverb = MIX_restorereverb;
  gSndMixer.anybuseffect = MIX_anybusinstance;
}

void SNDSYS_linkqellayer3() {
  // Call it after MIX_create, which clears the unpacker table along with the rest of g_mix. Size
  // and init function belong together: MIX_playinit allocates by the size and lets init fill the
  // memory.
  SNDMIXSTATE& mix = MIXI_state();
  mix.filterunpackinit[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_F] = SFILTER_unpackqellayer3init;
  mix.filterunpacksize[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_F] = int(sizeof(UNPACKQelLAYER3STATE));
  mix.filterunpackinit[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_LF] = SFILTER_unpackqellayer3linit;
  mix.filterunpacksize[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_LF] = int(sizeof(UNPACKQelLAYER3LSTATE));
  mix.filterunpackinit[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_PF] = SFILTER_unpackqellayer3pinit;
  mix.filterunpacksize[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_PF] = int(sizeof(UNPACKQelLAYER3PSTATE));
}
