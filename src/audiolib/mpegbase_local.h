#pragma once
// The floating-point MPEG audio decoder core: frame header, bit reader, synthesis memory and the
// polyphase synthesis filter bank. Layer decoders derive from it; output is in the 16-bit sample
// scale (the standard's normalised output x 32768), never clipped.

#include <cstdint>

namespace Snd {

constexpr int MPEG_SUBBANDS = 32;
constexpr int MPEG_SYNTH_RING = 288;  // 17 columns of 16 phases, and room to spare

// The standard's matrixing of 32 subband samples S, V[i] = sum cos((16 + i)(2k + 1) pi / 64) S[k],
// stored with a stride of 16: -V[32 + m] (m = 0 to 16) at out0[16m] and V[m] (m = 0 to 15) at
// out1[16m]. The rest of V follows from its symmetries. Works in its own scratch, so decoders may
// run side by side.
void dct64(float* out0, float* out1, const float* samples);

class CMpegBase {
 public:
  CMpegBase();
  virtual ~CMpegBase();
  CMpegBase(const CMpegBase&) = delete;
  CMpegBase& operator=(const CMpegBase&) = delete;

  // A standard 32-bit frame header into the fields; -1 (fields partly set) without the sync
  // pattern, for a reserved layer or sampling frequency, and for the free-format and forbidden
  // bit-rate indexes.
  virtual int ProcessHeader(uint32_t hdr);
  // Opens on a buffer of filesize bytes holding frames; bits past its end read as zeros. -1 (and
  // closed, nothing held) for a null buffer, a bad first header or memory the hooks cannot give.
  virtual int Open(const uint8_t* mybuf, int filesize);
  virtual int Close();
  // Moves the reader to buf, a position inside the opened buffer.
  virtual void Seek(const uint8_t* buf);
  // 0, or -1 when memory the layer needs cannot be had.
  virtual int OpenLayer();

  // The header word at the read position (or mHeader without a buffer) into the fields; -1 if bad.
  int GetHeader();
  int CloseLayer();
  // Zeroed synthesis memory for each channel; -1 when the hooks give none.
  int OpenSynth();
  void CloseSynth();
  void Reset();

  // The next n bits (n up to 24), most significant first; 0 for n = 0.
  int GetBitsSafely(int n);
  // Bits consumed since the start of the current frame (mBufPtrBase).
  unsigned GetBitPos() const;
  // Steps the read position back n bits (not before the frame start).
  void RewindBits(int n);

  // 32 output samples at pSamples from the 32 subband samples at pBand, advancing the channel's
  // synthesis phase.
  void PolySynth(int channel, float* pSamples, const float* pBand);

  bool IsOpen() const { return mOpened != 0; }

  int mSampFreq = 0;
  int mFrameSize = 0;
  int mBitRate = 0;
  int cFrameSize = 0;
  uint8_t mLayer = 0;

  const uint8_t* mBufPtr = nullptr;
  const uint8_t* mBufPtrBase = nullptr;
  const uint8_t* mBufPtrNext = nullptr;
  const uint8_t* mBufEnd = nullptr;  // first byte past the opened buffer
  uint32_t mShiftReg = 0;
  int mShiftRegBits = 0;

  uint8_t mBandOffset[2] = {1, 1};

  uint8_t mMPEG25 = 0;
  uint8_t mLSF = 0;
  uint8_t sfreq = 0;
  uint8_t mVersion = 0;    // the ID bit: 1 for MPEG-1
  uint8_t mErrorProt = 0;  // 1 when a CRC follows the header
  uint8_t mBitRateIdx = 0;
  uint8_t mSampFreqIdx = 0;
  uint8_t mPadding = 0;
  uint8_t mMode = 0;
  uint8_t mModeExt = 0;
  uint8_t mCopyright = 0;
  uint8_t mOriginal = 0;
  uint8_t mOpened = 0;
  uint8_t mChannels = 0;
  uint32_t mHeader = 0;

  float* mpPolySynthHistoryF = nullptr;

 private:
  uint8_t NextByte();
};

}  // namespace Snd
