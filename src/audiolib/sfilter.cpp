/*
 * Float audio filters that work by pulling: a consumer calls a node's filterfn, the filter has its
 * source write into the caller's scratch buffer, transforms those samples and leaves the result in
 * out, so the two buffers swap roles at each step up the chain. Creation comes first, because it
 * installs the routines and clears the links; parameters and linking follow. Delay lines, phases
 * and past samples stay in the state between pulls, so successive blocks join without a seam. Only
 * the echo, mixer and splitter own heap memory, which their restorefn releases. A result of 0 or
 * less travels up unchanged.
 */
#include "audiolib/sfilter.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "audiolib/sndmem.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Keeps feedback paths out of denormal numbers.
constexpr float kAntiDenormal = 1e-20f;

// Leaves priority and requester untouched: priority has to be set before SFILTER_add sorts by it,
// and requester is written by SFILTER_connect.
void InitNode(SFILTERNODE* node, SFILTERFN fn, SFILTERRESTOREFN restore) {
  node->filterfn = fn;
  node->restorefn = restore;
  node->pfnnext = nullptr;
  node->pfnnext2 = nullptr;
  node->pfnprev1 = nullptr;
  node->pfnprev2 = nullptr;
  node->clean = 0;
}

// The source writes into our scratch; out serves it as its scratch.
int PullSource(SFILTERNODE* node, int frames, float* scratch, float* out) {
  // A missing source counts as an error. Callers process the full `frames` after any positive
  // result, so a source must deliver either everything asked for or a result of 0 or less.
  SFILTERNODE* src = node->pfnnext;
  if (src == nullptr) return -1;
  return src->filterfn(src, frames, out, scratch, node->requester);
}

// Has no end check: the data behind pdata must hold at least as many floats as all pulls together
// request.
int SourceFilter(SFILTERNODE* node, int frames, float*, float* out, int) {
  auto* s = reinterpret_cast<SRCSTATE*>(node);
  std::memcpy(out, s->pdata, size_t(frames) * sizeof(float));
  s->pdata += frames;
  return frames;
}

int AmplifierFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  const int got = PullSource(node, frames, scratch, out);
  if (got <= 0) return got;
  const float gain = reinterpret_cast<AMPLFSTATE*>(node)->gain;
  for (int i = 0; i < frames; ++i) out[i] = gain * scratch[i];
  return frames;
}

int LowPassRcFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  const int got = PullSource(node, frames, scratch, out);
  if (got <= 0) return got;
  LPFRC& lpf = reinterpret_cast<LPFRCSTATE*>(node)->lpf;
  float acc = lpf.accumulator;
  for (int i = 0; i < frames; ++i) {
    // One-pole smoothing: each output is a share of the previous output plus a share of the new
    // input. The accumulator goes back into the state afterwards, so the next block continues from
    // this one's last output.
    acc = acc * lpf.leakage + lpf.inverse * scratch[i];
    out[i] = acc;
  }
  lpf.accumulator = acc;
  return frames;
}

// The FIR states share their layout after the node.
SNDFIRSTATE& FirOf(SFILTERNODE* node) { return reinterpret_cast<LPFSTATE*>(node)->fir; }

// Nine symmetric taps computed with five coefficients: samples equally far from the centre are
// added before multiplying. The centre tap falls on h[3], the input four samples back, so the
// output lags by four samples. Low-, high- and band-pass states all run through here, which
// requires each to keep its fir member straight after the node.
int Fir8Filter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  const int got = PullSource(node, frames, scratch, out);
  if (got <= 0) return got;
  SNDFIRSTATE& f = FirOf(node);
  float* h = f.history;
  const float* c = f.coef;
  for (int i = 0; i < frames; ++i) {
    const float x = scratch[i];
    out[i] = c[0] * (x + h[7]) + c[1] * (h[0] + h[6]) + c[2] * (h[1] + h[5]) + c[3] * (h[2] + h[4]) + c[4] * h[3];
    // Shifts from the oldest entry down; going the other way would copy h[0] over the whole
    // history.
    for (int k = 7; k > 0; --k) h[k] = h[k - 1];
    h[0] = x;
  }
  return frames;
}

enum FirDesign { FIR_LOWPASS = 2, FIR_HIGHPASS = 3, FIR_BANDPASS = 4 };

// Windowed-sinc taps, normalised to unity gain in the pass band (zero frequency for the low- and
// band-pass, half the sample rate for the high-pass).
void DesignFir(SNDFIRSTATE& f, FirDesign type) {
  if (type != FIR_LOWPASS && f.cutLow > 0.8f) f.cutLow = 0.8f;
  float* c = f.coef;
  if (type == FIR_BANDPASS) {
    const float width = f.cutHigh - f.cutLow;
    const float centre = f.cutHigh + f.cutLow;
    c[4] = width;
    for (int k = 1; k <= 4; ++k) {
      const float kpi = float(k) * kPi;
      // Equals (sin(cutHigh x kpi) - sin(cutLow x kpi)) / kpi, that is, a low-pass at the upper
      // cut-off minus one at the lower.
      c[4 - k] = 2.0f * std::sin(width * kpi / 2.0f) * std::cos(centre * kpi / 2.0f) / kpi;
    }
  } else {
    const float cut = type == FIR_LOWPASS ? f.cutHigh : f.cutLow;
    c[4] = cut;
    for (int k = 1; k <= 4; ++k) c[4 - k] = std::sin(cut * float(k) * kPi) / (float(k) * kPi);
  }
  float s = 0.0f;
  for (int i = 0; i <= 4; ++i) {
    const float hamming = 0.54f - 0.46f * std::cos(float(i) * kPi / 4.0f);
    if (type == FIR_HIGHPASS) {
      c[i] *= -hamming;  // the low-pass negated, so adding 1 at the centre leaves the high band
      // Alternating signs sum the response at half the sample rate, where successive samples flip
      // sign; the centre tap, index 4, counts as positive.
      s += (i % 2 == 0) ? c[i] : -c[i];
    } else {
      c[i] *= hamming;
      s += c[i];
    }
  }
  if (type == FIR_HIGHPASS) {
    c[4] += 1.0f;
    s += 1.0f;
  }
  // c[0] to c[3] occur twice in the nine-tap filter and c[4] once, hence 2s - c[4]. For a low-pass
  // with cutHigh 0.5 the windowed taps are about 0, -0.023, 0, 0.275 and 0.5, so s is 0.753 and
  // every tap is divided by about 1.005. With a sum of zero, as for a low-pass cut-off of 0, the
  // taps stay undivided.
  const float g = std::fabs(2.0f * s - c[4]);
  if (g == 0.0f) return;
  for (float& tap : f.coef) tap /= g;
}

// All taps start at zero, so the filter outputs silence until its modify routine has designed
// them.
void CreateFir(SFILTERNODE* node, SNDFIRSTATE& f) {
  InitNode(node, Fir8Filter, nullptr);
  for (float& h : f.history) h = 0.0f;
  for (float& c : f.coef) c = 0.0f;
  f.cutLow = 0.0f;
  f.cutHigh = 0.0f;
}

// Frequencies and rates come as whole units times 256; ratios are taken of the whole units.
float Ratio(int numerator, int rate) {
  const int r = rate >> 8;
  return r == 0 ? 0.0f : float(numerator) / float(r);
}

int ResonatorFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  const int got = PullSource(node, frames, scratch, out);
  if (got <= 0) return got;
  auto* s = reinterpret_cast<RESONSTATE*>(node);
  // At a bandwidth of 2 x rate / pi the pole radius r = 1 - bw x pi / rate reaches -1 and the
  // feedback would no longer die away. Centre frequencies outside the range between 0 and half the
  // rate are bypassed too, as is a rate of 0, so a newly created resonator passes its input
  // through.
  const bool passes =
      s->bw >= 2.0f * float(s->samplerate) / kPi || s->resonfreq <= 0.0f || s->resonfreq >= float(s->samplerate / 2);
  if (passes) {
    std::memcpy(out, scratch, size_t(frames) * sizeof(float));
    return frames;
  }
  const float b1 = 2.0f * s->r * s->costheta;
  const float b2 = s->r * s->r;
  for (int i = 0; i < frames; ++i) {
    const float y = s->a0 * (scratch[i] + kAntiDenormal) + b1 * s->ynminus1 - b2 * s->ynminus2;
    s->ynminus2 = s->ynminus1;
    s->ynminus1 = y;
    out[i] = y;
  }
  return frames;
}

// Clearing bufsamples and the pointers puts EchoFilter into pass-through, so the node can still be
// pulled after its delay line is gone.
void EchoRestore(SFILTERNODE* node) {
  auto* s = reinterpret_cast<ECHOSTATE*>(node);
  SNDMEMI_free(s->punaligneddelaybuf);
  s->punaligneddelaybuf = nullptr;
  s->pdelaybuf = nullptr;
  s->bufsamples = 0;
  s->sampleindex = 0;
}

int EchoFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  const int got = PullSource(node, frames, scratch, out);
  if (got <= 0) return got;
  auto* s = reinterpret_cast<ECHOSTATE*>(node);
  if (s->pdelaybuf == nullptr || s->bufsamples <= 0) {
    std::memcpy(out, scratch, size_t(frames) * sizeof(float));
    return frames;
  }
  const float g = s->fblevels;
  float* line = s->pdelaybuf;
  int at = s->sampleindex;
  for (int i = 0; i < frames; ++i) {
    // An all-pass section: d is the value stored bufsamples samples ago. With g = 0.5 a single
    // input of 1 gives -0.5 at once, 0.75 one delay later and 0.375 after the next.
    const float d = line[at];
    const float w = scratch[i] + g * d + kAntiDenormal;
    out[i] = d - g * w;
    line[at] = w;
    if (++at == s->bufsamples) at = 0;
  }
  s->sampleindex = at;
  return frames;
}

void MixerRestore(SFILTERNODE* node) {
  auto* s = reinterpret_cast<MIXERSTATE*>(node);
  SNDMEMI_free(s->ptempbuf);
  s->ptempbuf = nullptr;
  s->tempbufframes = 0;
}

int MixerFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  auto* s = reinterpret_cast<MIXERSTATE*>(node);
  if (s->node.pfnnext == nullptr || s->node.pfnnext2 == nullptr) return -1;
  // The buffer only grows, so a steady block size allocates once.
  if (s->tempbufframes < frames) {
    MixerRestore(node);
    s->ptempbuf = static_cast<float*>(SNDMEMI_allocz(frames * int(sizeof(float))));
    if (s->ptempbuf == nullptr) return -1;
    s->tempbufframes = frames;
  }
  SFILTERNODE* first = s->node.pfnnext;
  SFILTERNODE* second = s->node.pfnnext2;
  // The first source writes straight into out, so the second needs a separate buffer; both may use
  // scratch as working space.
  int got = first->filterfn(first, frames, scratch, out, 1);
  if (got <= 0) return got;
  got = second->filterfn(second, frames, scratch, s->ptempbuf, 2);
  if (got <= 0) return got;
  for (int i = 0; i < frames; ++i) out[i] += s->ptempbuf[i];
  return frames;
}

void SplitterRestore(SFILTERNODE* node) {
  auto* s = reinterpret_cast<SPLITSTATE*>(node);
  SNDMEMI_free(s->pdatabuf);
  s->pdatabuf = nullptr;
  s->sizebuf = 0;
}

// Its two consumers pull in turn: the first pull fetches from the source and keeps a copy, the
// second is served from the copy.
int SplitterFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  auto* s = reinterpret_cast<SPLITSTATE*>(node);
  // The copy serves one pull and is dropped at the start of the one after: fetch, copy, fetch,
  // copy. The two consumers must therefore alternate strictly and ask for the same number of
  // frames.
  if (s->mustempty) {
    s->mustempty = 0;
    s->isempty = 1;
  }
  if (s->sizebuf < frames) {
    SplitterRestore(node);
    s->pdatabuf = static_cast<float*>(SNDMEMI_allocz(frames * int(sizeof(float))));
    if (s->pdatabuf == nullptr) return -1;
    s->sizebuf = frames;
    s->isempty = 1;  // the new buffer holds nothing to hand out
  }
  const size_t bytes = size_t(frames) * sizeof(float);
  if (s->isempty) {
    SFILTERNODE* src = s->node.pfnnext;
    if (src == nullptr) return -1;
    const int got = src->filterfn(src, frames, out, scratch, 1);
    // isempty is still set here, so after a failed fetch the next pull asks the source again.
    if (got <= 0) return got;
    std::memcpy(out, scratch, bytes);
    std::memcpy(s->pdatabuf, scratch, bytes);
    s->isempty = 0;
  } else {
    std::memcpy(out, s->pdatabuf, bytes);
    s->mustempty = 1;
  }
  return frames;
}

constexpr float kFractionScale = 1.0f / 65536.0f;
constexpr uint32_t kMaxStep = 0x40000;

// Leaves the whole part of the advanced phase in acc16_16, from which ResamplerFilter finds where
// the block ended. The phase has 32 bits, so step x frames must stay below 2^32: at the largest
// step, at most 16383 frames.
void LinearInterpolate(RSFSTATE* s, const float* in, float* out, int frames) {
  uint32_t phase = s->acc16_16;
  for (int i = 0; i < frames; ++i) {
    const uint32_t at = phase >> 16;
    const float f = float(phase & 0xFFFF) * kFractionScale;
    const float a = in[at];
    out[i] = a + f * (in[at + 1] - a);
    phase += s->incr16_16;
  }
  s->acc16_16 = phase;
}

int ResamplerFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  auto* s = reinterpret_cast<RSFSTATE*>(node);
  SFILTERNODE* src = s->node.pfnnext;
  if (src == nullptr) return -1;
  const bool first = s->firstdone == 0;
  const int kept = first ? 0 : 4;
  // Unity pitch needs no interpolation: the source writes straight into out behind the history.
  const bool unity = s->incr16_16 == 0x10000;
  float* buf = unity ? out : scratch;
  float* spare = unity ? scratch : out;
  // The first pull reads four samples extra to fill the history; later pulls put the saved four in
  // front instead. At step 0x18000 and 100 frames, the first pull asks for 154 samples and the
  // next for 150, and both work on 154.
  const int needed = int((uint64_t(s->incr16_16) * uint64_t(frames) + s->acc16_16) >> 16) + (first ? 4 : 0);
  const int got = src->filterfn(src, needed, spare, buf + kept, s->node.requester);
  if (got <= 0) {
    // After a gap the history is silence and counts as filled, so the next successful pull fades
    // in from zeros rather than from samples before the gap.
    for (float& h : s->history) h = 0.0f;
    s->firstdone = 1;
    return got;
  }
  for (int k = 0; k < kept; ++k) buf[k] = s->history[k];
  s->firstdone = 1;
  int end = frames;
  if (!unity) {
    s->rsf(s, buf, out, frames);
    end = int(s->acc16_16 >> 16);
    s->acc16_16 &= 0xFFFF;
  }
  // These are the samples from the new read position on. With 154 samples in buf and end at 150,
  // they are buf[150] to buf[153], the next block's first four.
  for (int k = 0; k < 4; ++k) s->history[k] = buf[end + k];
  return frames;
}

int FloatToIntFilter(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  const int got = PullSource(node, frames, scratch, out);
  if (got <= 0) return got;
  for (int i = 0; i < frames; ++i) {
    float v = scratch[i];
    if (!(v > -32767.0f)) v = -32767.0f;  // also catches NaN
    if (v > 32767.0f) v = 32767.0f;
    // The conversion drops the fraction, so 1234.9 becomes 1234. The integer's bits are copied
    // into the float slot, which must not be read as a float afterwards.
    const int32_t sample = int32_t(v);
    std::memcpy(out + i, &sample, sizeof(sample));
  }
  return frames;
}

}  // namespace

// The strict comparison places a newcomer ahead of nodes with equal priority. pfnnext doubles as
// the source link, so list order is also pull order.
void SFILTER_add(SFILTERNODE*& head, SFILTERNODE* node) {
  SFILTERNODE* prev = nullptr;
  SFILTERNODE* at = head;
  while (at != nullptr && at->priority < node->priority) {
    prev = at;
    at = at->pfnnext;
  }
  node->pfnnext = at;
  node->pfnprev1 = prev;
  if (at != nullptr) at->pfnprev1 = node;
  if (prev != nullptr) {
    prev->pfnnext = node;
  } else {
    head = node;
  }
}

void SFILTER_remove(SFILTERNODE*& head, SFILTERNODE* node) {
  SFILTERNODE* prev = nullptr;
  SFILTERNODE* at = head;
  while (at != nullptr && at != node) {
    prev = at;
    at = at->pfnnext;
  }
  // Returning here keeps the links of a node that belongs to another list. Removal doesn't call
  // restorefn; owned buffers stay with the node.
  if (at == nullptr) return;
  if (prev != nullptr) {
    prev->pfnnext = node->pfnnext;
  } else {
    head = node->pfnnext;
  }
  if (node->pfnnext != nullptr) node->pfnnext->pfnprev1 = prev;
  node->pfnnext = nullptr;
  node->pfnprev1 = nullptr;
}

int SFILTER_connect(SFILTERNODE* source, SFILTERNODE* consumer, int type, int kind) {
  if (type != 1 && type != 2) return -1;
  if (kind != 1 && kind != 2) return -1;
  SFILTERNODE*& input = kind == 1 ? consumer->pfnnext : consumer->pfnnext2;
  if (input != nullptr) return -1;
  input = source;
  (type == 1 ? source->pfnprev1 : source->pfnprev2) = consumer;
  // PullSource and the resampler hand this number to the source with each pull.
  consumer->requester = uint8_t(type);
  return 0;
}

void SFILTER_createSOURCE(SRCSTATE* s) {
  InitNode(&s->node, SourceFilter, nullptr);
  s->pdata = nullptr;
}

// Keeps the pointer without copying, so the data must outlive the pulls. It has to run before the
// first pull, since creation leaves pdata null.
void SFILTER_initSOURCE(SRCSTATE* s, const float* data) {
  s->pdata = data;
  s->node.filterfn = SourceFilter;
}

void SFILTER_createAMPLF(AMPLFSTATE* s) {
  InitNode(&s->node, AmplifierFilter, nullptr);
  s->gain = 1.0f;
}

void SFILTER_modifyAMPLF(AMPLFSTATE* s, const int* params) { s->gain = float(params[0]) / 256.0f; }

void SFILTER_createLPFRC(LPFRCSTATE* s) {
  InitNode(&s->node, LowPassRcFilter, nullptr);
  // Leakage 0 and inverse 1 pass the input unchanged until parameters arrive.
  s->lpf = {0.0f, 0.0f, 1.0f};
}

void SFILTER_modifyLPFRC(LPFRCSTATE* s, const int* params) {
  // The factor 256 cancels in the ratio: a cutoff of 1000 at rate 48000 gives a = 0.0417. A rate
  // of 0 gives a = 1, which leaves plain gain without smoothing.
  const float a = params[1] == 0 ? 1.0f : 2.0f * float(params[0]) / float(params[1]);
  const float gain = float(params[2]) / 256.0f;
  s->lpf.inverse = a * gain;
  s->lpf.leakage = (1.0f - a) * gain;
}

void SFILTER_createLPFFIR8(LPFSTATE* s) { CreateFir(&s->node, s->fir); }

void SFILTER_modifyLPFFIR8(LPFSTATE* s, const int* params) {
  s->fir.cutHigh = Ratio(2 * (params[0] >> 8), params[1]);
  DesignFir(s->fir, FIR_LOWPASS);
}

void SFILTER_createHPFFIR8(HPFSTATE* s) { CreateFir(&s->node, s->fir); }

void SFILTER_modifyHPFFIR8(HPFSTATE* s, const int* params) {
  // Shifting by 7 removes the factor 256 and doubles in one step, making half the rate equal 1.0:
  // 6000 at rate 48000 becomes 12000 / 48000 = 0.25.
  s->fir.cutLow = Ratio(params[0] >> 7, params[1]);
  DesignFir(s->fir, FIR_HIGHPASS);
}

void SFILTER_createBPFFIR8(BPFSTATE* s) { CreateFir(&s->node, s->fir); }

void SFILTER_modifyBPFFIR8(BPFSTATE* s, const int* params) {
  s->fir.cutLow = Ratio(params[0] >> 7, params[2]);
  s->fir.cutHigh = Ratio(params[1] >> 7, params[2]);
  DesignFir(s->fir, FIR_BANDPASS);
}

void SFILTER_createRESON(RESONSTATE* s) {
  InitNode(&s->node, ResonatorFilter, nullptr);
  s->samplerate = 0;
  s->resonfreq = 0.0f;
  s->bw = 0.0f;
  s->r = 0.0f;
  s->costheta = 0.0f;
  s->a0 = 0.0f;
  s->xn = 0.0f;
  s->ynminus1 = 0.0f;
  s->ynminus2 = 0.0f;
}

void SFILTER_modifyRESON(RESONSTATE* s, const int* params) {
  s->samplerate = params[1] >> 8;
  s->resonfreq = float(params[0] >> 8);
  s->bw = float(params[2] >> 8);
  if (s->samplerate <= 0) return;  // passes its input unchanged
  const float rate = float(s->samplerate);
  s->r = 1.0f - s->bw * kPi / rate;
  // The peak of a two-pole resonator doesn't sit exactly at its pole angle; this factor moves the
  // pole so that the peak lands on resonfreq.
  s->costheta = (2.0f * s->r / (s->r * s->r + 1.0f)) * std::cos(2.0f * kPi * s->resonfreq / rate);
  // (1 - r^2) x sin(theta) brings the peak to unity before the gain applies; the sine comes from
  // the series for sqrt(1 - cos^2).
  s->a0 = (float(params[3]) / 256.0f) * (1.0f - s->r * s->r) * SNDI_rootof1plusx(-s->costheta * s->costheta);
}

void SFILTER_createECHO(ECHOSTATE* s) {
  InitNode(&s->node, EchoFilter, EchoRestore);
  s->pdelaybuf = nullptr;
  s->punaligneddelaybuf = nullptr;
  s->sampleindex = 0;
  s->bufsamples = 0;
  s->fblevels = 0.0f;
  s->fbneglevels = 0.0f;
}

void SFILTER_modifyECHO(ECHOSTATE* s, const int* params) {
  // Any change of parameters drops the old delay line and the echo still sounding in it.
  EchoRestore(&s->node);
  s->fblevels = float(params[0] / 2) / 127.0f;
  s->fbneglevels = -s->fblevels;
  // A rate of 48000 and 100 ms give 16 x 293 = 4688 samples, about 98 ms. Delays under 16 ms all
  // come out as 48 samples.
  const int samples = SNDI_findmult16(params[1] >> 8, params[2] >> 8);
  void* raw = SNDMEMI_allocz(samples * int(sizeof(float)) + 16);
  if (raw == nullptr) return;
  // Rounding up moves the start by at most 15 bytes, which the 16 spare bytes cover. The raw
  // pointer is kept because that is the one to free.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + 15) & ~uintptr_t(15);
  s->punaligneddelaybuf = raw;
  s->pdelaybuf = reinterpret_cast<float*>(aligned);
  for (int i = 0; i < samples; ++i) s->pdelaybuf[i] = 0.0f;
  s->bufsamples = samples;
}

void SFILTER_createMIX(MIXERSTATE* s) {
  InitNode(&s->node, MixerFilter, MixerRestore);
  s->ptempbuf = nullptr;
  s->tempbufframes = 0;
}

void SFILTER_createSPLIT(SPLITSTATE* s) {
  InitNode(&s->node, SplitterFilter, SplitterRestore);
  s->pdatabuf = nullptr;
  s->sizebuf = 0;
  s->mustempty = 0;
  s->isempty = 1;
}

void SFILTER_rsfinit(RSFSTATE* s, int /*processor*/, int /*quality*/) {
  InitNode(&s->node, ResamplerFilter, nullptr);
  s->incr16_16 = 0x10000;
  s->acc16_16 = 0;
  s->rsf = LinearInterpolate;
  // Makes the first pull fetch the four extra samples that prime the history.
  s->firstdone = 0;
  s->centersample = 0;
  for (float& h : s->history) h = 0.0f;
}

// Callers size their buffers for steps up to 4; a larger step would overrun them.
void SFILTER_rsfsetpitch(RSFSTATE* s, uint32_t step16_16) {
  s->incr16_16 = step16_16 > kMaxStep ? kMaxStep : step16_16;
}

void SFILTER_ft24_32init(FT24_32STATE* s) { InitNode(&s->node, FloatToIntFilter, nullptr); }

// Counts upwards, so the cost grows with the root; 10 gives 3. The square is taken in 64 bits
// because it can pass the int range for n near the maximum.
int SNDI_cheapsqrt(int n) {
  int b = 0;
  while (int64_t(b + 1) * (b + 1) <= n) ++b;
  return b;
}

int SNDI_findprime(int rate, int ms) {
  int candidate = int(int64_t(rate) * ms / 1000);
  if (candidate < 3) candidate = 3;
  for (;; ++candidate) {
    // A composite number has a divisor no larger than its root, so trial division can stop there.
    // From 288 the search passes 289 = 17 x 17 and ends at 293.
    const int limit = SNDI_cheapsqrt(candidate);
    bool prime = true;
    for (int d = 2; d <= limit && prime; ++d) prime = candidate % d != 0;
    if (prime) return candidate;
  }
}

int SNDI_findmult16(int rate, int ms) { return 16 * SNDI_findprime(rate, ms / 16); }

float SNDI_rootof1plusx(float x) {
  // Each multiplier is the ratio of neighbouring binomial coefficients, (0.5 - k) / (k + 1) for k
  // = 1 to 6, so every term follows from the last without powers. For x = -0.5 the sum is about
  // 0.7072, against a true root of 0.7071.
  static constexpr float kMultipliers[6] = {-0.25f, -0.5f, -0.625f, -0.7f, -0.75f, -0.7857f};
  float term = x / 2.0f;
  float sum = 1.0f + term;
  for (float m : kMultipliers) {
    term *= x * m;
    sum += term;
  }
  return sum;
}
