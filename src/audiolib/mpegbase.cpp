/*
 * Parses MPEG audio frame headers, reads bits from a frame buffer and turns 32 subband samples
 * into 32 output samples. Open has to succeed first, because the header it parses gives the
 * channel count and layer that OpenSynth and OpenLayer size things by. Unread bits sit
 * left-aligned in mShiftReg, while mBufPtr is already past the byte loaded last. PolySynth stores
 * each dct64 result in the channel's history memory and windows the latest 16 of them with decwin.
 */
#include "audiolib/mpegbase_local.h"

#include <cmath>
#include <cstring>

#include "audiolib/mpegtables.h"
#include "audiolib/vemu.h"
#include "corelib/byteorder.h"

namespace Snd {

namespace {

constexpr int kSynthFloatsPerChannel = 2 * MPEG_SYNTH_RING;
constexpr int kMpeg25BandRow = 2;

// Rows of the matrixing that are stored: V[0..15] and V[32..48].
struct MatrixingRows {
  float low[16][MPEG_SUBBANDS];
  float high[17][MPEG_SUBBANDS];
};

const MatrixingRows& Matrixing() {
  static const MatrixingRows s_rows = [] {
    MatrixingRows m{};
    constexpr double kPi = 3.14159265358979323846;
    for (int k = 0; k < MPEG_SUBBANDS; ++k) {
      for (int i = 0; i < 16; ++i) m.low[i][k] = float(std::cos((16 + i) * (2 * k + 1) * kPi / 64.0));
      for (int i = 0; i < 17; ++i) m.high[i][k] = float(std::cos((48 + i) * (2 * k + 1) * kPi / 64.0));
    }
    return m;
  }();
  return s_rows;
}

float Dot32(const float* row, const float* samples) {
  float sum = 0.0f;
  for (int k = 0; k < MPEG_SUBBANDS; ++k) sum += row[k] * samples[k];
  return sum;
}

// Sync (11 bits), then the fields from bit 20 down.
struct HeaderBits {
  uint32_t sync, notMpeg25, id, layer, noCrc, bitRate, sampFreq, padding, priv, mode, modeExt, copyright, original,
      emphasis;
};

// Example: 0xFFFB9064 gives id 1, layer bits 1 (layer 3), no CRC, bit-rate index 9 (128 kbit/s),
// frequency index 0 (44100 Hz), no padding and mode 1.
HeaderBits SplitHeader(uint32_t hdr) {
  return {hdr >> 21,        (hdr >> 20) & 1, (hdr >> 19) & 1, (hdr >> 17) & 3, (hdr >> 16) & 1,
          (hdr >> 12) & 15, (hdr >> 10) & 3, (hdr >> 9) & 1,  (hdr >> 8) & 1,  (hdr >> 6) & 3,
          (hdr >> 4) & 3,   (hdr >> 3) & 1,  (hdr >> 2) & 1,  hdr & 3};
}

}  // namespace

void dct64(float* out0, float* out1, const float* samples) {
  const MatrixingRows& m = Matrixing();
  float scratch[33];  // per call: two decoders never share it
  // All 33 sums are taken before the first store, so samples may overlap either output.
  for (int i = 0; i < 17; ++i) scratch[i] = -Dot32(m.high[i], samples);
  for (int i = 0; i < 16; ++i) scratch[17 + i] = Dot32(m.low[i], samples);
  for (int i = 0; i < 17; ++i) out0[16 * i] = scratch[i];
  for (int i = 0; i < 16; ++i) out1[16 * i] = scratch[17 + i];
}

CMpegBase::CMpegBase() = default;

CMpegBase::~CMpegBase() {
  // In a destructor this call reaches CMpegBase::Close, not an override, so a derived class has to
  // release its own memory itself.
  if (mOpened) Close();
  CloseSynth();
}

int CMpegBase::ProcessHeader(uint32_t hdr) {
  const HeaderBits h = SplitHeader(hdr);
  if (h.sync != 0x7FF) return -1;
  // Layer bits 0, the reserved sampling frequency and bit-rate index 15 would index past the tables.
  if (h.layer == 0 || h.sampFreq == 3) return -1;
  mLayer = uint8_t(4 - h.layer);
  mVersion = uint8_t(h.id);
  mErrorProt = uint8_t(h.noCrc ? 0 : 1);
  mBitRateIdx = uint8_t(h.bitRate);
  mPadding = uint8_t(h.padding);
  mMode = uint8_t(h.mode);
  mModeExt = uint8_t(h.modeExt);
  mCopyright = uint8_t(h.copyright);
  mOriginal = uint8_t(h.original);
  mMPEG25 = uint8_t(h.notMpeg25 ? 0 : 1);
  mLSF = uint8_t(mMPEG25 ? 1 : 1 - h.id);
  mSampFreqIdx = uint8_t(mMPEG25 ? h.sampFreq + 6 : h.sampFreq + 3 * mLSF);
  // MPEG-2.5 (11.025, 12 and 8 kHz) bands are those of 16 kHz, so the row never depends on an
  // earlier frame.
  sfreq = uint8_t(mMPEG25 ? kMpeg25BandRow : (mLSF ? h.sampFreq : h.sampFreq + 3));
  mChannels = uint8_t(h.mode == 3 ? 1 : 2);
  mSampFreq = sSampleRateTable[mSampFreqIdx];
  // The table holds 0 at both indexes, which would make a frame size of -4 or 0. mBitRate and
  // cFrameSize keep their earlier values here.
  if (h.bitRate == 0 || h.bitRate == 15) return -1;
  mBitRate = tabsel_123[mLSF][mLayer - 1][h.bitRate];
  if (mLayer == 1) {
    // Layer 1 counts in slots of 4 bytes, so padding adds a whole slot. The 4 taken off is the
    // header, as in the other branch.
    cFrameSize = (12000 * mBitRate / mSampFreq + int(h.padding)) * 4 - 4;
  } else {
    // An LSF layer 3 frame has half the samples, hence half the factor. Example: 128 kbit/s at
    // 44100 Hz gives 417 bytes unpadded, so cFrameSize is 413.
    const int scale = (mLayer == 3 && mLSF) ? 72000 : 144000;
    cFrameSize = scale * mBitRate / mSampFreq + int(h.padding) - 4;
  }
  return 0;
}

int CMpegBase::GetHeader() {
  uint32_t word = mHeader;
  if (mBufPtr) {
    if (mBufEnd && mBufEnd - mBufPtr < 4) return -1;
    word = corelib::LoadBE<uint32_t>(mBufPtr);
  }
  return ProcessHeader(word) < 0 ? -1 : 0;
}

int CMpegBase::Open(const uint8_t* mybuf, int filesize) {
  if (mOpened) Close();
  mOpened = 1;
  mBufPtr = mBufPtrBase = mBufPtrNext = mybuf;
  mBufEnd = mybuf ? mybuf + (filesize > 0 ? filesize : 0) : nullptr;
  // The order matters: GetHeader sets mChannels and mLayer, which the two calls after it use.
  // mOpened is already 1, so Close really cleans up after a failure.
  if (!mybuf || GetHeader() < 0 || OpenSynth() < 0 || OpenLayer() < 0) {
    Close();
    return -1;
  }
  Reset();
  return 0;
}

int CMpegBase::OpenLayer() {
  mFrameSize = mChannels * (mLayer == 1 ? 768 : 2304);
  if (mLayer == 3 && mLSF) mFrameSize /= 2;
  mBandOffset[0] = mBandOffset[1] = 1;
  return 0;
}

int CMpegBase::CloseLayer() { return 0; }

int CMpegBase::OpenSynth() {
  CloseSynth();
  const int bytes = int(sizeof(float)) * kSynthFloatsPerChannel * (mChannels > 1 ? 2 : 1);
  void* p = VEMUNew ? VEMUNew(bytes) : nullptr;
  if (!p) return -1;
  // The first 15 calls of PolySynth window slots that no dct64 has written yet; these must read as
  // silence.
  std::memset(p, 0, size_t(bytes));
  mpPolySynthHistoryF = static_cast<float*>(p);
  return 0;
}

void CMpegBase::CloseSynth() {
  if (mpPolySynthHistoryF && VEMUDelete) VEMUDelete(mpPolySynthHistoryF);
  mpPolySynthHistoryF = nullptr;
}

int CMpegBase::Close() {
  if (mOpened) {
    mOpened = 0;
    mHeader = 0;
    CloseLayer();
    CloseSynth();
  }
  return 0;
}

void CMpegBase::Seek(const uint8_t* buf) {
  // Moving mBufPtrBase too makes GetBitPos count from 0 again; Reset leaves the base alone.
  mBufPtr = mBufPtrBase = mBufPtrNext = buf;
  mShiftReg = 0;
  mShiftRegBits = 0;
}

void CMpegBase::Reset() {
  mBufPtrNext = mBufPtr;
  mShiftReg = 0;
  mShiftRegBits = 0;
}

uint8_t CMpegBase::NextByte() {
  // The pointer moves on even when a zero is returned, so GetBitPos keeps counting past the end.
  const uint8_t* at = mBufPtr++;
  if (!at || (mBufEnd && at >= mBufEnd)) return 0;
  return *at;
}

int CMpegBase::GetBitsSafely(int n) {
  if (n <= 0) return 0;
  if (n > 24) n = 24;
  // With n at most 24, a pass starts with 23 bits or fewer, so the shift stays at 1 or more.
  // Example: 3 bits held and n = 5 load one byte at shift 21 and leave 6 bits.
  while (mShiftRegBits < n) {
    mShiftReg |= uint32_t(NextByte()) << (24 - mShiftRegBits);
    mShiftRegBits += 8;
  }
  const int value = int(mShiftReg >> (32 - n));
  mShiftReg <<= n;
  mShiftRegBits -= n;
  return value;
}

unsigned CMpegBase::GetBitPos() const { return unsigned(8 * (mBufPtr - mBufPtrBase) - mShiftRegBits); }

void CMpegBase::RewindBits(int n) {
  if (!mBufPtrBase) return;
  long pos = long(GetBitPos()) - n;
  if (pos < 0) pos = 0;
  // Rounds up to whole bytes, since a partly read byte counts as loaded. Example: from position
  // 30, n = 9 gives position 21, so 3 bytes are loaded and 3 bits are unread.
  const long bytes = (pos + 7) / 8;
  mBufPtr = mBufPtrBase + bytes;
  mShiftRegBits = int(8 * bytes - pos);
  mShiftReg = 0;
  // On a byte boundary nothing is left to reload, and a shift by 32 would be undefined.
  if (mShiftRegBits > 0) {
    const uint8_t* last = mBufPtr - 1;
    const uint32_t byte = (mBufEnd && last >= mBufEnd) ? 0u : *last;
    mShiftReg = (byte << (32 - mShiftRegBits));
  }
}

void CMpegBase::PolySynth(int channel, float* pSamples, const float* pBand) {
  if (!mpPolySynthHistoryF || channel < 0 || channel >= mChannels) return;
  // The phase steps down by one each call and wraps from 0 to 15, so a slot is overwritten after
  // 16 calls.
  const int phase = (mBandOffset[channel] - 1) & 15;
  mBandOffset[channel] = uint8_t(phase);
  float* buf0 = mpPolySynthHistoryF + kSynthFloatsPerChannel * channel;
  float* buf1 = buf0 + MPEG_SYNTH_RING;
  const float* d;
  int b;
  // In both rings out1 lands in odd slots and out0 in even ones. d is the ring that just received
  // out1, and b is the odd slot it went to.
  if (phase & 1) {
    dct64(buf1 + ((phase + 1) & 15), buf0 + phase, pBand);
    d = buf0;
    b = phase;
  } else {
    dct64(buf0 + phase, buf1 + phase + 1, pBand);
    d = buf1;
    b = phase + 1;
  }
  // Starting 16 - b entries into the row lines the window up with the newest slot; each row holds
  // its 16 values twice, so the run needs no wrap.
  const float* w = decwin + 16 - b;
  for (int i = 0; i < 16; ++i, w += 32, d += 16) {
    float sum = 0.0f;
    for (int j = 0; j < 16; j += 2) sum += w[j] * d[j] - w[j + 1] * d[j + 1];
    pSamples[i] = sum;
  }
  float mid = 0.0f;
  // Only even slots count: column 16 is written by out0 alone, as out1 has just 16 columns.
  for (int j = 0; j < 16; j += 2) mid += w[j] * d[j];
  pSamples[16] = mid;
  d -= 16;
  // Moves to row 15, entry 16 + b. The remaining samples read rows and columns 15 down to 1, with
  // the window running backwards.
  w += 2 * b - 32;
  for (int i = 17; i < 32; ++i, w -= 32, d -= 16) {
    float sum = 0.0f;
    for (int j = 0; j < 16; ++j) sum += w[-1 - j] * d[j];
    pSamples[i] = -sum;
  }
}

}  // namespace Snd
