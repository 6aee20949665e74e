#pragma once
// The XA ADPCM decoder: a fed run of blocks (15-byte ADPCM blocks of 28 samples, or 61-byte raw
// blocks of 28 big-endian samples that start 0xEE) turned into floats in the 16-bit scale by a
// second-order predictor with four fixed filters. The prediction history is kept across calls, so
// callers may draw any number of samples at a time and chain feeds (loops, packets) seamlessly.

#include <cstddef>
#include <cstdint>

constexpr int XA_BLOCKSAMPLES = 28;
constexpr int XA_BLOCKBYTES = 15;
constexpr int XA_RAWBLOCKBYTES = 61;
constexpr uint8_t XA_RAWBLOCKMARK = 0xEE;

// Row 0 multiplies the previous sample, row 1 the one before it; one column per filter.
extern const float xafilterf[2][4];
// Residual of each shift (row) and nibble (column); shifts 13 to 15 predict only.
extern const float (&xatablef)[16][16];

// The decoding cursor of one block run.
struct MXAPACKETF {
  int numframes;  // samples still to produce
  float sample1;  // the most recent sample
  float sample2;  // the sample before it
  const uint8_t* psrc;
  float* pdst;
  const uint8_t* pend;  // end of the fed bytes: blocks that do not fit are silence
  // A raw block's header values, the history it hands on when a feed ends on it; inside a run the
  // next block predicts from the raw block's own last two samples.
  int lastblockraw;
  float rawsample1;
  float rawsample2;
};

// Decodes whole blocks while numframes is above 0 (28 samples each, so pdst needs room for the
// count rounded up to whole blocks). Nothing is written in front of pdst.
void decodexac(MXAPACKETF* xap);

// The prediction history as a value.
struct XAFSTATE {
  float sample1;
  float sample2;
};

struct QelXAVARSF {
  int residual;        // decoded samples of the last block not yet delivered
  int numsamples;      // samples of the current feed not yet delivered
  int sampledatasize;  // bytes of the current feed
  float* presidue;     // next undelivered sample in xablock
  float xablock[XA_BLOCKSAMPLES];
};

namespace Snd {

class CQelXABLKDecf {
 public:
  // Through the codec library's hooks; null when they give no memory.
  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p) noexcept;

  CQelXABLKDecf();

  // 0, or -1 for null data or while samples of the last feed are still undelivered. Decoding
  // never reads past sampleDataSize bytes; samples the bytes do not cover come out as silence.
  int Feed(const void* pSampleData, int sampleDataSize, int numSamples);
  // Samples written at *pDstBuf (at most numSamples; 0 when nothing is fed).
  int Decode(float** pDstBuf, int numSamples);
  XAFSTATE GetState() const;
  void SetState(const XAFSTATE* pState);

 private:
  void Copy(float* dst, const float* src, int count) const;
  // The history a feed hands on once its samples are all delivered.
  void EndFeed();

  QelXAVARSF xav;
  MXAPACKETF xap;
};

}  // namespace Snd

// Bytes the blocks holding a run of `frames` samples take, read from the blocks' headers; -1 when
// those blocks do not end within `avail` bytes of `data`. Samples in memory come with no byte size:
// the bank check walks them with their real extent, and the unpackers feed what the walk found.
int64_t XAI_runbytes(const uint8_t* data, int64_t avail, int64_t frames);
