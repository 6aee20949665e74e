#pragma once
// The MT speech decoder: a linear-predictive coder with frames of 432 samples (twelve reflection
// coefficients) split into four subframes of 108 (a pitch predictor and an entropy-coded
// excitation), turned into floats in the 16-bit scale by a twelfth-order all-pole filter. A whole
// frame is decoded at a time and served from there, so callers may draw any number of samples.
//
// Codec version 0 is a plain bit stream of frames; in version 1 each frame follows a flag byte,
// ends on a byte boundary and, when flagged, is followed by a patch of big-endian PCM samples.

#include <cstddef>
#include <cstdint>

constexpr int MT_FRAMESAMPLES = 432;
constexpr int MT_SUBFRAMESAMPLES = 108;
constexpr int MT_SUBFRAMES = 4;
constexpr int MT_ORDER = 12;
constexpr int MT_HISTORY = 3 * MT_SUBFRAMESAMPLES;
constexpr int MT_STEPS = 64;
constexpr uint8_t MT_PATCHFLAG = 0xEE;

// Reflection coefficient of each 6-bit index (coefficients 4 to 11 add 16 to their 5-bit index).
extern const float (&coeff_table)[64];

struct KWELMSTATE_VEMU {
  const uint8_t* dataptr;  // next byte to load
  uint32_t dataleft;       // bytes of the feed from dataptr on
  uint32_t shiftreg;       // loaded bits not yet read, the next one in bit 0; nothing above bitcount
  int bitcount;
  int exhausted;  // a read wanted bits past the fed bytes
  int mode;
  int voicing_threshold;
  float stepval[MT_STEPS];
  float coeff[MT_ORDER];
  float output[MT_ORDER];  // the synthesis filter's last results, the latest first
  // The excitation of the last three subframes, followed by the frame being decoded: the pitch
  // predictor reads across the two.
  float history[MT_HISTORY];
  float data[MT_FRAMESAMPLES];
};

// Starts the bit reader at `bytes` bytes of data. A byte is loaded when its first bit is read.
void MTI_startreader(KWELMSTATE_VEMU* s, const uint8_t* data, uint32_t bytes);
// The next n bits (n at most 8), the first one read in bit 0. Past the fed bytes the missing bits
// read as 0 and `exhausted` is set.
int MTI_readbits(KWELMSTATE_VEMU* s, int n);
// Reads the 15-bit stream header: mode, voicing threshold and the 64 quantiser steps.
void MTI_readheader(KWELMSTATE_VEMU* s);
// Decodes one frame into `data` and runs it through the synthesis filter.
void decodemut(KWELMSTATE_VEMU* s);
// Predictor coefficients a[0..11] (y[n] = x[n] + sum a[k-1] y[n-k]) of reflection coefficients r.
void reftolpc(const float* r, float* a);

// GetState and SetState's value.
struct MTFSTATE {
  uint32_t shiftreg;
  uint32_t bufframes;
  int doWholeInit;
};

namespace Snd {

class CMTBLKDecf {
 public:
  // Through the codec library's hooks; null when they give no memory.
  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p) noexcept;

  CMTBLKDecf();

  // 0, or -1 for null data or while samples of the last feed are still undelivered. Decoding
  // never reads past sampleDataSize bytes: frames the bytes do not hold come out as silence.
  int Feed(const void* pSampleData, int sampleDataSize, int numSamples);
  // Samples written at *pDstBuf, which is not advanced (at most numSamples; 0 when nothing is fed).
  int Decode(float** pDstBuf, int numSamples);
  MTFSTATE GetState() const;
  void SetState(const MTFSTATE* pState, int unused = 0);
  void SetCodecVersion(int version);

  // For tests: the decoder's working state.
  const KWELMSTATE_VEMU& State() const { return mutstate; }

 private:
  void Copy(float* dst, const float* src, int count) const;
  void DecodeNextFrame();
  // Version 1: the flag byte before the next frame, then the reader at that frame.
  void ReadFlagByte();
  void ApplyPatch();
  bool InFeed(const uint8_t* p, uint32_t bytes) const;

  KWELMSTATE_VEMU mutstate;
  uint32_t mbufframes;  // decoded samples of data not yet delivered, taken from its end
  const uint8_t* mpSrc;
  float* mpDst;
  int16_t mRawframes;
  int16_t mOffset;
  int mRemainingSamples;
  int mSampleDataSize;
  int mdoWholeInit;
  int mHasPCMData;
  int mCodecVersion;
  int mFlagPending;       // version 1: mpSrc is the next frame's flag byte, not yet read
  const uint8_t* mpFeed;  // the fed bytes, which bound every read
};

}  // namespace Snd

// Bytes the run of frames holding `frames` samples takes, found by reading the frames' bits
// (and, in version 1, their flag bytes and patches) without synthesis; -1 when those frames do not
// end within `avail` bytes. The run starts with its stream header.
int64_t MTI_runbytes(const uint8_t* data, int64_t avail, int64_t frames, int codecversion);
