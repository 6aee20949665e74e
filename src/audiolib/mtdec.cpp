#include "audiolib/mtdec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "audiolib/vemu.h"
#include "corelib/byteorder.h"

// Entry 32 + k for k = 1 to 31; entry 32 - k is its negative, entries 0 and 32 are 0.
constexpr float kMtCoeffHalf[31] = {
    0.0515870005f, 0.103174999f, 0.154762f,    0.206349f,    0.257937014f, 0.309524f,    0.361110985f, 0.412698001f,
    0.464286f,     0.515873015f, 0.567460001f, 0.619047999f, 0.670634985f, 0.698611021f, 0.724404991f, 0.750198007f,
    0.775991976f,  0.801786005f, 0.827579021f, 0.853372991f, 0.87916702f,  0.904959977f, 0.930754006f, 0.95163703f,
    0.958085001f,  0.964533985f, 0.970982015f, 0.977430999f, 0.98387903f,  0.990327001f, 0.996775985f,
};

struct MtCoeffTable {
  float v[64];
};
constexpr MtCoeffTable MakeCoeffTable() {
  MtCoeffTable t{};
  for (int k = 1; k <= 31; ++k) {
    t.v[32 + k] = kMtCoeffHalf[k - 1];
    t.v[32 - k] = -kMtCoeffHalf[k - 1];
  }
  return t;
}
constexpr MtCoeffTable kMtCoeffTable = MakeCoeffTable();
const float (&coeff_table)[64] = kMtCoeffTable.v;

namespace {

constexpr float kMtGainStep = 0.0666666701f;  // 1/15 in single precision
// Weights of the coded neighbours at distances 1, 3 and 5 that fill the positions mode 1 skips.
constexpr float kMtFill1 = 0.597385943f;
constexpr float kMtFill3 = 0.114591561f;
constexpr float kMtFill5 = 0.0180326793f;
// The excitation buffer keeps five guard values on each side of the subframe for the fill.
constexpr int kMtGuard = 5;
constexpr int kMtExcitation = MT_SUBFRAMESAMPLES + 2 * kMtGuard;

enum MtSymbolKind : uint8_t { kMtValue, kMtEscape, kMtZeroRun };

struct MtCode {
  const char* bits;  // in reading order
  MtSymbolKind kind;
  int8_t value;
  uint8_t next;
};

// The two code tables of voiced excitation; each symbol names the table of the next one.
constexpr MtCode kMtTable0[] = {
    {"00", kMtValue, 0, 0},        {"10", kMtValue, 1, 0},        {"01", kMtValue, -1, 0},
    {"1101", kMtValue, 2, 1},      {"1100", kMtValue, -2, 1},     {"11101", kMtValue, 3, 1},
    {"11100", kMtValue, -3, 1},    {"111101", kMtValue, 4, 1},    {"111100", kMtValue, -4, 1},
    {"1111101", kMtValue, 5, 1},   {"1111100", kMtValue, -5, 1},  {"11111101", kMtValue, 6, 1},
    {"11111100", kMtValue, -6, 1}, {"11111110", kMtEscape, 0, 1}, {"11111111", kMtZeroRun, 0, 0},
};
constexpr MtCode kMtTable1[] = {
    {"00", kMtValue, 0, 0},       {"011", kMtValue, 1, 0},      {"010", kMtValue, -1, 0},
    {"101", kMtValue, 2, 1},      {"100", kMtValue, -2, 1},     {"1101", kMtValue, 3, 1},
    {"1100", kMtValue, -3, 1},    {"11101", kMtValue, 4, 1},    {"11100", kMtValue, -4, 1},
    {"111101", kMtValue, 5, 1},   {"111100", kMtValue, -5, 1},  {"1111101", kMtValue, 6, 1},
    {"1111100", kMtValue, -6, 1}, {"1111110", kMtEscape, 0, 1}, {"1111111", kMtZeroRun, 0, 0},
};

struct MtLookup {
  uint8_t length;  // 0: no code (never, both tables are complete)
  MtSymbolKind kind;
  int8_t value;
  uint8_t next;
};
using MtLookupTable = std::array<MtLookup, 256>;

// Every 8-bit window whose first bits (read from bit 0 up) spell a code maps to it.
template <size_t N>
constexpr MtLookupTable MakeLookup(const MtCode (&codes)[N]) {
  MtLookupTable t{};
  for (const MtCode& c : codes) {
    int length = 0, pattern = 0;
    for (; c.bits[length] != '\0'; ++length) pattern |= (c.bits[length] == '1' ? 1 : 0) << length;
    for (int hi = 0; hi < 1 << (8 - length); ++hi) {
      t[size_t(pattern | hi << length)] = {uint8_t(length), c.kind, c.value, c.next};
    }
  }
  return t;
}
constexpr MtLookupTable kMtLookup[2] = {MakeLookup(kMtTable0), MakeLookup(kMtTable1)};

struct MtSubframeBits {
  int pitch;
  int gain;
  int amplitude;
  int phase;
  int fill;
  float e[kMtExcitation];  // e[kMtGuard] is the subframe's first sample
};

struct MtFrameBits {
  int index[MT_ORDER];
  MtSubframeBits sub[MT_SUBFRAMES];
};

// Bytes are loaded only when their bits are wanted, so the reader never touches the byte after
// the last frame (samples in memory come without a byte size).
bool LoadByte(KWELMSTATE_VEMU* s) {
  if (s->dataleft == 0) return false;
  s->shiftreg |= uint32_t(*s->dataptr) << s->bitcount;
  ++s->dataptr;
  --s->dataleft;
  s->bitcount += 8;
  return true;
}

// Voiced excitation: `count` values at dst[0], dst[stride], ... by the two code tables.
void ReadVariableLengthValues(KWELMSTATE_VEMU* s, float* dst, int count, int stride) {
  int table = 0;
  for (int i = 0; i < count && !s->exhausted;) {
    // A short code may be found before the bits after it are loaded.
    const MtLookup* code = &kMtLookup[table][s->shiftreg & 0xFF];
    while (code->length > s->bitcount && LoadByte(s)) code = &kMtLookup[table][s->shiftreg & 0xFF];
    MTI_readbits(s, code->length);
    if (s->exhausted) break;  // the code itself was cut
    table = code->next;
    if (code->kind == kMtZeroRun) {
      i += std::min(7 + MTI_readbits(s, 6), count - i);
      continue;
    }
    float value = float(code->value);
    if (code->kind == kMtEscape) {
      int64_t ones = 0;
      while (MTI_readbits(s, 1) == 1) ++ones;  // ends at a 0 bit, or at the end of the fed bytes
      const float magnitude = float(7 + ones);
      value = MTI_readbits(s, 1) ? magnitude : -magnitude;
    }
    dst[i * stride] = value;
    ++i;
  }
}

// Unvoiced excitation: 0 -> 0.0, 1 0 -> -2.0, 1 1 -> +2.0.
void ReadTernaryValues(KWELMSTATE_VEMU* s, float* dst, int count, int stride) {
  for (int i = 0; i < count && !s->exhausted; ++i) {
    if (MTI_readbits(s, 1) == 0) continue;
    const int sign = MTI_readbits(s, 1);
    if (s->exhausted) break;
    dst[i * stride] = sign ? 2.0f : -2.0f;
  }
}

void ReadSubframe(KWELMSTATE_VEMU* s, bool voiced, MtSubframeBits* sub) {
  sub->pitch = MTI_readbits(s, 8);
  sub->gain = MTI_readbits(s, 4);
  sub->amplitude = MTI_readbits(s, 6);
  std::fill_n(sub->e, kMtExcitation, 0.0f);
  int count = MT_SUBFRAMESAMPLES, stride = 1, first = kMtGuard;
  sub->phase = sub->fill = 0;
  if (s->mode == 1) {
    sub->phase = MTI_readbits(s, 1);
    sub->fill = MTI_readbits(s, 1);
    count = MT_SUBFRAMESAMPLES / 2;
    stride = 2;
    first += sub->phase;
  }
  if (voiced) {
    ReadVariableLengthValues(s, sub->e + first, count, stride);
  } else {
    ReadTernaryValues(s, sub->e + first, count, stride);
  }
}

// All of a frame's fields, read in stream order.
void ReadFrame(KWELMSTATE_VEMU* s, MtFrameBits* f) {
  for (int j = 0; j < 4; ++j) f->index[j] = MTI_readbits(s, 6);
  for (int j = 4; j < MT_ORDER; ++j) f->index[j] = MTI_readbits(s, 5) + 16;
  const bool voiced = f->index[0] < s->voicing_threshold;
  for (MtSubframeBits& sub : f->sub) ReadSubframe(s, voiced, &sub);
}

// Mode 1 without the fill flag: each skipped position from its coded neighbours (the guards are 0).
void FillSkippedPositions(float* e, int phase) {
  for (int x = kMtGuard + 1 - phase; x < kMtGuard + MT_SUBFRAMESAMPLES; x += 2) {
    e[x] = kMtFill1 * (e[x - 1] + e[x + 1]) - kMtFill3 * (e[x - 3] + e[x + 3]) + kMtFill5 * (e[x - 5] + e[x + 5]);
  }
}

// Sample i of the history followed by the frame; before the history, 0.
float HistoryOrData(const KWELMSTATE_VEMU* s, int i) {
  if (i < 0) return 0.0f;
  return i < MT_HISTORY ? s->history[i] : s->data[i - MT_HISTORY];
}

void PredictSubframe(KWELMSTATE_VEMU* s, int sf, MtSubframeBits* sub) {
  const float gain = float(sub->gain) * kMtGainStep;
  float amplitude = s->stepval[sub->amplitude];
  if (s->mode == 1 && !sub->fill) {
    FillSkippedPositions(sub->e, sub->phase);
    amplitude *= 0.5f;
  }
  // The sample read lies 108 + p before the one written, so it is always already final.
  const int back = MT_HISTORY + MT_SUBFRAMESAMPLES * sf - MT_SUBFRAMESAMPLES - sub->pitch;
  float* out = s->data + MT_SUBFRAMESAMPLES * sf;
  for (int k = 0; k < MT_SUBFRAMESAMPLES; ++k) {
    out[k] = gain * HistoryOrData(s, back + k) + amplitude * sub->e[kMtGuard + k];
  }
}

void FilterRange(KWELMSTATE_VEMU* s, int begin, int end) {
  float a[MT_ORDER];
  reftolpc(s->coeff, a);
  float* mem = s->output;
  for (int n = begin; n < end; ++n) {
    float y = s->data[n];
    for (int k = 0; k < MT_ORDER; ++k) y += a[k] * mem[k];
    std::memmove(mem + 1, mem, sizeof(float) * (MT_ORDER - 1));
    mem[0] = y;
    s->data[n] = y;
  }
}

// The coefficients move a quarter of the way to the frame's values before each of the first three
// blocks of 12 samples and the rest of the frame; the sums carry on into the next frame as they are.
void Synthesise(KWELMSTATE_VEMU* s, const float* delta) {
  static constexpr int kBounds[5] = {0, 12, 24, 36, MT_FRAMESAMPLES};
  for (int step = 0; step < 4; ++step) {
    for (int j = 0; j < MT_ORDER; ++j) s->coeff[j] += delta[j];
    FilterRange(s, kBounds[step], kBounds[step + 1]);
  }
}

// Byte after the last one whose bits were consumed.
const uint8_t* ConsumedEnd(const KWELMSTATE_VEMU* s) { return s->dataptr - s->bitcount / 8; }

}  // namespace

void MTI_startreader(KWELMSTATE_VEMU* s, const uint8_t* data, uint32_t bytes) {
  s->dataptr = data;
  s->dataleft = data ? bytes : 0;
  s->shiftreg = 0;
  s->bitcount = 0;
  s->exhausted = 0;
}

int MTI_readbits(KWELMSTATE_VEMU* s, int n) {
  if (n <= 0) return 0;
  const uint32_t mask = (1u << n) - 1;
  while (s->bitcount < n && LoadByte(s)) {
  }
  if (s->bitcount < n) {
    const int value = int(s->shiftreg & mask);
    s->shiftreg = 0;
    s->bitcount = 0;
    s->exhausted = 1;
    return value;
  }
  const int value = int(s->shiftreg & mask);
  s->shiftreg >>= n;
  s->bitcount -= n;
  return value;
}

void MTI_readheader(KWELMSTATE_VEMU* s) {
  s->mode = MTI_readbits(s, 1);
  s->voicing_threshold = 32 - MTI_readbits(s, 4);
  s->stepval[0] = float(MTI_readbits(s, 4) + 1) * 8.0f;
  const float growth = 1.04f + float(MTI_readbits(s, 6)) * 0.001f;
  for (int i = 1; i < MT_STEPS; ++i) s->stepval[i] = s->stepval[i - 1] * growth;
}

void decodemut(KWELMSTATE_VEMU* s) {
  MtFrameBits f;
  ReadFrame(s, &f);
  float delta[MT_ORDER];
  for (int j = 0; j < MT_ORDER; ++j) delta[j] = (coeff_table[f.index[j]] - s->coeff[j]) * 0.25f;
  for (int sf = 0; sf < MT_SUBFRAMES; ++sf) PredictSubframe(s, sf, &f.sub[sf]);
  std::memcpy(s->history, s->data + MT_SUBFRAMESAMPLES, sizeof(s->history));
  Synthesise(s, delta);
}

void reftolpc(const float* r, float* a) {
  float t[MT_ORDER];
  float h[MT_ORDER];
  t[0] = 1.0f;
  for (int k = 1; k < MT_ORDER; ++k) t[k] = r[k - 1];
  for (int i = 0; i < MT_ORDER; ++i) {
    float acc = -r[MT_ORDER - 1] * t[MT_ORDER - 1];
    for (int k = MT_ORDER - 2; k >= 0; --k) {
      acc -= r[k] * t[k];
      t[k + 1] = t[k] + r[k] * acc;
    }
    t[0] = acc;
    h[i] = acc;
    float sum = 0.0f;
    for (int j = 0; j < i; ++j) sum += a[j] * h[i - 1 - j];
    a[i] = acc - sum;
  }
}

int64_t MTI_runbytes(const uint8_t* data, int64_t avail, int64_t frames, int codecversion) {
  if (frames <= 0) return 0;
  if (!data || avail <= 0) return -1;
  const uint32_t size = uint32_t(std::min<int64_t>(avail, UINT32_MAX));
  const int64_t count = (frames + MT_FRAMESAMPLES - 1) / MT_FRAMESAMPLES;
  KWELMSTATE_VEMU s{};
  uint32_t at = codecversion == 1 ? 1 : 0;
  bool flagged = codecversion == 1 && data[0] == MT_PATCHFLAG;
  MTI_startreader(&s, data + at, size - at);
  MTI_readheader(&s);
  MtFrameBits f;
  for (int64_t n = 0; n < count; ++n) {
    ReadFrame(&s, &f);
    if (s.exhausted) return -1;
    if (codecversion != 1) continue;
    int64_t end = ConsumedEnd(&s) - data;
    if (flagged) {
      if (end + 4 > size) return -1;
      end += 4 + 2 * std::max<int>(corelib::LoadBE<int16_t>(data + end + 2), 0);
      if (end > size) return -1;
    }
    if (n + 1 == count) return end;
    if (end >= size) return -1;
    flagged = data[end] == MT_PATCHFLAG;
    at = uint32_t(end + 1);
    MTI_startreader(&s, data + at, size - at);
  }
  return ConsumedEnd(&s) - data;
}

namespace Snd {

void* CMTBLKDecf::operator new(size_t bytes) noexcept { return VEMUNew ? VEMUNew(int(bytes)) : nullptr; }

void CMTBLKDecf::operator delete(void* p) noexcept {
  if (p && VEMUDelete) VEMUDelete(p);
}

CMTBLKDecf::CMTBLKDecf()
    : mutstate{},
      mbufframes(0),
      mpSrc(nullptr),
      mpDst(nullptr),
      mRawframes(0),
      mOffset(0),
      mRemainingSamples(0),
      mSampleDataSize(0),
      mdoWholeInit(0),
      mHasPCMData(0),
      mCodecVersion(1),
      mFlagPending(0),
      mpFeed(nullptr) {}

int CMTBLKDecf::Feed(const void* pSampleData, int sampleDataSize, int numSamples) {
  if (!pSampleData || mRemainingSamples != 0) return -1;
  mRemainingSamples = std::max(numSamples, 0);
  mSampleDataSize = std::max(sampleDataSize, 0);
  mbufframes = 0;
  mpFeed = static_cast<const uint8_t*>(pSampleData);
  mpSrc = mpFeed;
  uint32_t left = uint32_t(mSampleDataSize);
  const uint8_t* at = mpFeed;
  mHasPCMData = 0;
  mFlagPending = 0;
  // A feed of no samples reads nothing: its data may be empty.
  if (mRemainingSamples == 0) left = 0;
  if (mCodecVersion == 1 && left > 0) {
    mHasPCMData = *at == MT_PATCHFLAG;
    ++at;
    --left;
  }
  MTI_startreader(&mutstate, at, left);
  // An empty feed only plays silence; its whole initialisation waits for data.
  if (mdoWholeInit && left > 0) {
    MTI_readheader(&mutstate);
    std::fill_n(mutstate.coeff, MT_ORDER, 0.0f);
    std::fill_n(mutstate.output, MT_ORDER, 0.0f);
    std::fill_n(mutstate.history, MT_HISTORY, 0.0f);
    mdoWholeInit = 0;
  }
  return 0;
}

int CMTBLKDecf::Decode(float** pDstBuf, int numSamples) {
  if (!pDstBuf || !*pDstBuf || mRemainingSamples <= 0 || numSamples <= 0) return 0;
  const int count = std::min(numSamples, mRemainingSamples);
  mpDst = *pDstBuf;
  int wanted = count;
  for (;;) {
    const int n = std::min(wanted, int(mbufframes));
    Copy(mpDst, mutstate.data + MT_FRAMESAMPLES - mbufframes, n);
    mbufframes -= uint32_t(n);
    mpDst += n;
    wanted -= n;
    if (wanted == 0) break;
    DecodeNextFrame();
    mbufframes = MT_FRAMESAMPLES;
  }
  mRemainingSamples -= count;
  return count;
}

void CMTBLKDecf::DecodeNextFrame() {
  KWELMSTATE_VEMU& s = mutstate;
  if (!s.exhausted && mFlagPending) ReadFlagByte();
  // Once the fed bytes are used up, the rest of the feed is silence and the decoder's memory waits.
  if (s.exhausted || (s.bitcount == 0 && s.dataleft == 0)) {
    s.exhausted = 1;
    std::fill_n(s.data, MT_FRAMESAMPLES, 0.0f);
    return;
  }
  decodemut(&s);
  if (mCodecVersion != 1) return;
  mpSrc = ConsumedEnd(&s);
  if (mHasPCMData) {
    ApplyPatch();
    mHasPCMData = 0;
  }
  // The next frame's flag byte is read when that frame is wanted: the last frame has none.
  mFlagPending = 1;
}

void CMTBLKDecf::ReadFlagByte() {
  mFlagPending = 0;
  const uint8_t* end = mpFeed + mSampleDataSize;
  if (!InFeed(mpSrc, 1)) {
    MTI_startreader(&mutstate, end, 0);
    return;
  }
  mHasPCMData = *mpSrc == MT_PATCHFLAG;
  MTI_startreader(&mutstate, mpSrc + 1, uint32_t(end - (mpSrc + 1)));
}

// Samples that lie outside the fed bytes or outside the frame are not written.
void CMTBLKDecf::ApplyPatch() {
  const uint8_t* end = mpFeed + mSampleDataSize;
  if (!InFeed(mpSrc, 4)) {
    mpSrc = end;
    return;
  }
  mOffset = corelib::LoadBE<int16_t>(mpSrc);
  mRawframes = corelib::LoadBE<int16_t>(mpSrc + 2);
  mpSrc += 4;
  const int count = std::max<int>(mRawframes, 0);
  const int given = std::min<int64_t>(count, (end - mpSrc) / 2);
  for (int i = 0; i < given; ++i) {
    const int at = mOffset + i;
    if (at >= 0 && at < MT_FRAMESAMPLES) mutstate.data[at] = float(corelib::LoadBE<int16_t>(mpSrc + 2 * i));
  }
  mpSrc += std::min<int64_t>(int64_t(count) * 2, end - mpSrc);
}

bool CMTBLKDecf::InFeed(const uint8_t* p, uint32_t bytes) const {
  return p >= mpFeed && uint64_t(p - mpFeed) + bytes <= uint64_t(mSampleDataSize);
}

MTFSTATE CMTBLKDecf::GetState() const { return {mutstate.shiftreg, mbufframes, mdoWholeInit}; }

void CMTBLKDecf::SetState(const MTFSTATE* pState, int) {
  if (!pState) return;
  mutstate.shiftreg = pState->shiftreg;
  // More than a frame's worth would be served from before the frame.
  mbufframes = std::min<uint32_t>(pState->bufframes, MT_FRAMESAMPLES);
  mdoWholeInit = pState->doWholeInit;
}

void CMTBLKDecf::SetCodecVersion(int version) { mCodecVersion = version; }

void CMTBLKDecf::Copy(float* dst, const float* src, int count) const {
  if (count <= 0) return;
  const size_t bytes = size_t(count) * sizeof(float);
  if (Vemu::gpMemCpy) {
    Vemu::gpMemCpy(dst, src, bytes);
  } else {
    std::memcpy(dst, src, bytes);
  }
}

}  // namespace Snd
