#pragma once
// The in-house layer-3 variant: small self-contained frames of one granule each (a one-byte header,
// the granule bit, side information and main data, no bit reservoir), so a stream can be cut,
// looped and patched at granule boundaries. CQelLayer3 decodes one frame into a planar granule of
// floats; CQelLayer3DecF walks a fed run of frames, applies PCM patches and drops the decoder delay
// after every reopen.
//
// A fed run is: a skipped byte, a frame, optionally a PCM patch (0xEE, big-endian offset d and
// count n, then n interleaved big-endian samples per channel overwriting the granule from 576 - d),
// the next skipped byte, and so on.

#include <cstddef>
#include <cstdint>

#include "audiolib/layer3base.h"

namespace Snd {

constexpr int MPEG_AUDIO_LAYER_LATENCY[4] = {0, 481, 481, 1105};
constexpr uint8_t QEL_LAYER3_PATCH_MARK = 0xEE;
constexpr int QEL_LAYER3_PATCH_HEAD = 5;

// Bytes of the frame at `frame` (header byte to the last byte of its main data), read from its side
// information alone; -1 when the side information does not fit in `avail` bytes.
int QelLayer3FrameBytes(const uint8_t* frame, int64_t avail);

class CQelLayer3 : public CMpegLayer3Base {
 public:
  CQelLayer3();
  ~CQelLayer3() override;

  // The frame's header byte (version, rate index, mode, mode extension). -1 for the version and the
  // rate index no stream uses, which would leave the rate tables.
  int ProcessHeader(uint32_t hdr) override;
  // Opens on filesize bytes of frames at mybuf (reading never passes them). -1, closed, when the
  // first header is bad or memory cannot be had.
  int Open(const uint8_t* mybuf, int filesize) override;
  // Moves the reader to the frame at buf, which has `bytes` bytes left to read.
  void SeekBounded(const uint8_t* buf, int bytes);
  // One frame into mpDecodedFrame (plane c at 576 x c); cFrameSize is set to the frame's bytes even
  // when the frame is bad. -1 for a frame that cannot be decoded (its granule is left unset).
  virtual int Decode();

  bool GetSideInfo(int gr);
  void GetScaleFactors(int ch, int gr);
  void GetLsfScaleData(int ch, int gr, int* scaleFacBuf);
  void GetLsfScaleFactors(int ch, int gr);
  // -1 when a code is not in the table (the rest of the granule is then silent).
  int DecodeHuffman(int ch, int gr, float* output, unsigned part2_start);
  int DecodeMono(float* pOutputSamples);
  int DecodeStereo(float* pOutputSamples);

  float* mpDecodedFrame = nullptr;

 private:
  int DecodeFrame(float* pOutputSamples);
  void SynthesiseChannel(int ch, int gr, float* lines, float* spare, float* out);
  void SkipBits(long n);

  uint8_t mOpenChannels = 0;
  bool mGranuleValid[2] = {true, true};
};

class CQelLayer3DecF {
 public:
  static void* operator new(size_t bytes) noexcept;
  static void operator delete(void* p) noexcept;

  CQelLayer3DecF();

  // 0; -1 while the previous feed still has samples to deliver (or, unlimited, input left); -2
  // for a size below 10 bytes or no data. numSamples below 0 means unlimited.
  int Feed(const void* pSampleData, int sampleDataSize, int numSamples);
  // Writes up to numSamples samples to pDstBuf[c] for each channel c (null pointers are skipped);
  // returns how many.
  int Decode(float** pDstBuf, int numSamples);
  void Reset();

  int Channels() const { return mDecoder.mChannels; }

  CQelLayer3 mDecoder;
  const uint8_t* mInputData = nullptr;
  int mInputSize = 0;
  int mMaxSamples = 0;
  int mDecodedCount = 0;
  int mDecodedStart = 0;
  int mLatency = 0;
  bool mReset = true;

 private:
  bool DecodeNextFrame();
  void ApplyPatch();
  void Advance(int bytes);
};

}  // namespace Snd

// Bytes of the frames (with their skipped bytes and patches) that hold `frames` samples, `latency`
// of them dropped first (a reopen drops 1105); -1 when they do not end within `avail` bytes.
int64_t QELL3I_runbytes(const uint8_t* data, int64_t avail, int64_t frames,
                        int latency = Snd::MPEG_AUDIO_LAYER_LATENCY[3]);
