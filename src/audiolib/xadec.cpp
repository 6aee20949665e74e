/*
 * Decodes fed XA blocks into float samples, in portions of the caller's choosing. Feeding only
 * records where the bytes lie; drawing samples then runs the block loop, which picks the raw,
 * ADPCM or silent path by the first byte and the bytes left. One cursor carries source, target and
 * the last two samples through these steps, so a block predicts from its predecessor even across
 * calls and feeds. A feed must be drawn to its last sample before the next is accepted.
 */
#include "audiolib/xadec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audiolib/vemu.h"
#include "corelib/byteorder.h"

const float xafilterf[2][4] = {
    {0.0f, 0.9375f, 1.796875f, 1.53125f},
    {0.0f, 0.0f, -0.8125f, -0.859375f},
};

namespace {

// Nibble n as a signed 4-bit value times 2^(12 - shift); shifts above 12 contribute nothing.
constexpr float Residual(int shift, int nibble) {
  // Without this exit the shift count below would be negative, which is undefined. In range, shift
  // 0 and nibble 8 give -8 * 4096 = -32768, and shift 12 leaves the nibble's own value.
  if (shift > 12) return 0.0f;
  const int value = nibble < 8 ? nibble : nibble - 16;
  return float(value * (1 << (12 - shift)));
}

struct ResidualTable {
  float rows[16][16];
};

constexpr ResidualTable MakeResidualTable() {
  ResidualTable t{};
  for (int s = 0; s < 16; ++s) {
    for (int n = 0; n < 16; ++n) t.rows[s][n] = Residual(s, n);
  }
  return t;
}

constexpr ResidualTable kResiduals = MakeResidualTable();

bool IsRawBlock(const uint8_t* block) { return block[0] == XA_RAWBLOCKMARK; }

void DecodeRawBlock(MXAPACKETF* xap) {
  const uint8_t* b = xap->psrc;
  // The header pair is only set aside here. The next block of the run predicts from the last two
  // samples stored below, and EndFeed decides whether the pair replaces them.
  xap->rawsample1 = float(corelib::LoadBE<int16_t>(b + 1));
  xap->rawsample2 = float(corelib::LoadBE<int16_t>(b + 3));
  for (int i = 0; i < XA_BLOCKSAMPLES; ++i) xap->pdst[i] = float(corelib::LoadBE<int16_t>(b + 5 + 2 * i));
  xap->sample1 = xap->pdst[XA_BLOCKSAMPLES - 1];
  xap->sample2 = xap->pdst[XA_BLOCKSAMPLES - 2];
  xap->lastblockraw = 1;
  xap->psrc += XA_RAWBLOCKBYTES;
}

void DecodeAdpcmBlock(MXAPACKETF* xap) {
  const uint8_t* b = xap->psrc;
  // The header byte holds the filter in its high half and the shift in its low half. The raw mark
  // 0xEE would read as filter 14, so it cannot be mistaken for a block with filter 0 to 3.
  int filter = b[0] >> 4;
  // Filters 4 to 15 do not occur in valid data; they must not reach past the coefficients.
  if (filter > 3) filter = 0;
  const float* residual = xatablef[b[0] & 15];
  const float c0 = xafilterf[0][filter];
  const float c1 = xafilterf[1][filter];
  float s1 = xap->sample1;
  float s2 = xap->sample2;
  float* out = xap->pdst;
  for (int i = 1; i < XA_BLOCKBYTES; ++i) {
    // The high nibble is the earlier sample. With header 0x1C (filter 1, shift 12), nibble 15 and
    // a previous sample of 100, the result is 100 * 0.9375 - 1 = 92.75, kept unrounded and
    // unclamped as history.
    for (const int nibble : {b[i] >> 4, b[i] & 15}) {
      // Explicit fused steps: the result must not depend on the compiler's contraction.
      const float v = std::fma(s2, c1, std::fma(s1, c0, residual[nibble]));
      *out++ = v;
      s2 = s1;
      s1 = v;
    }
  }
  xap->sample1 = s1;
  xap->sample2 = s2;
  xap->lastblockraw = 0;
  xap->psrc += XA_BLOCKBYTES;
}

// A block the fed bytes do not hold whole is silence, and the run goes no further.
void SilentBlock(MXAPACKETF* xap) {
  std::fill_n(xap->pdst, XA_BLOCKSAMPLES, 0.0f);
  xap->lastblockraw = 0;
  // With the cursor at the end, later blocks of this feed find 0 bytes left and are silent too.
  // The prediction history stays as the last decoded block left it.
  xap->psrc = xap->pend;
}

}  // namespace

const float (&xatablef)[16][16] = kResiduals.rows;

void decodexac(MXAPACKETF* xap) {
  while (xap->numframes > 0) {
    const ptrdiff_t left = xap->pend - xap->psrc;
    // The length test must come first, as the mark is read from the block. A marked block that is
    // cut short goes to silence and never to the ADPCM path, even with 15 bytes or more left.
    if (left >= 1 && IsRawBlock(xap->psrc)) {
      if (left >= XA_RAWBLOCKBYTES) {
        DecodeRawBlock(xap);
      } else {
        SilentBlock(xap);
      }
    } else if (left >= XA_BLOCKBYTES) {
      DecodeAdpcmBlock(xap);
    } else {
      SilentBlock(xap);
    }
    xap->pdst += XA_BLOCKSAMPLES;
    // May end below 0: a request for 5 samples still writes a whole block and leaves -23.
    xap->numframes -= XA_BLOCKSAMPLES;
  }
}

int64_t XAI_runbytes(const uint8_t* data, int64_t avail, int64_t frames) {
  int64_t at = 0;
  for (int64_t left = frames; left > 0; left -= XA_BLOCKSAMPLES) {
    // Checked before the header byte is read; the second test catches a block that starts inside
    // the data but ends beyond it. For 30 frames two blocks are walked, 30 bytes if both are
    // ADPCM. A count of 0 or less gives 0, even for null data.
    if (!data || at >= avail) return -1;
    at += data[at] == XA_RAWBLOCKMARK ? XA_RAWBLOCKBYTES : XA_BLOCKBYTES;
    if (at > avail) return -1;
  }
  return at;
}

namespace Snd {

// Being noexcept, a null result makes the new expression yield null without running the
// constructor.
void* CQelXABLKDecf::operator new(size_t bytes) noexcept { return VEMUNew ? VEMUNew(int(bytes)) : nullptr; }

void CQelXABLKDecf::operator delete(void* p) noexcept {
  if (p && VEMUDelete) VEMUDelete(p);
}

CQelXABLKDecf::CQelXABLKDecf() : xav{}, xap{} {}

int CQelXABLKDecf::Feed(const void* pSampleData, int sampleDataSize, int numSamples) {
  if (!pSampleData || xav.numsamples != 0) return -1;
  xav.numsamples = std::max(numSamples, 0);
  xav.sampledatasize = std::max(sampleDataSize, 0);
  // The bytes are not copied, so they must stay in place until the feed is drawn. The history is
  // left alone, which is what lets feeds chain.
  xap.psrc = static_cast<const uint8_t*>(pSampleData);
  xap.pend = xap.psrc + xav.sampledatasize;
  return 0;
}

int CQelXABLKDecf::Decode(float** pDstBuf, int numSamples) {
  if (!pDstBuf || !*pDstBuf || xav.numsamples == 0 || numSamples <= 0) return 0;
  float* dst = *pDstBuf;
  int count = std::min(numSamples, xav.numsamples);
  int result = 0;
  // Leftovers go first. For a feed of 100 drawn by 40, the first call decodes 28 straight to the
  // target and 12 through xablock, keeping 16; the second delivers those 16 and 24 of a new block,
  // keeping 4.
  if (xav.residual != 0) {
    const int n = std::min(xav.residual, count);
    Copy(dst, xav.presidue, n);
    xav.presidue += n;
    xav.residual -= n;
    xav.numsamples -= n;
    count -= n;
    dst += n;
    result = n;
  }
  const int whole = count / XA_BLOCKSAMPLES * XA_BLOCKSAMPLES;
  if (whole > 0) {
    xap.numframes = whole;
    xap.pdst = dst;
    decodexac(&xap);
    xav.numsamples -= whole;
    dst += whole;
    result += whole;
  }
  // Samples are still wanted here only if the leftovers ran out, so xablock is free to be
  // overwritten. Going through it keeps the rest of the block from being written past the caller's
  // count.
  const int part = count - whole;
  if (part > 0) {
    xap.numframes = part;
    xap.pdst = xav.xablock;
    decodexac(&xap);
    Copy(dst, xav.xablock, part);
    xav.presidue = xav.xablock + part;
    xav.residual = XA_BLOCKSAMPLES - part;
    xav.numsamples -= part;
    result += part;
  }
  // The undelivered tail of a feed's last block is dropped.
  if (xav.numsamples <= 0) {
    xav.numsamples = 0;
    xav.residual = 0;
    EndFeed();
  }
  return result;
}

void CQelXABLKDecf::EndFeed() {
  // The flag outlives the Decode call that met the raw block, since its samples may be delivered
  // over several calls. It is cleared so that the header pair is applied once.
  if (!xap.lastblockraw) return;
  xap.sample1 = xap.rawsample1;
  xap.sample2 = xap.rawsample2;
  xap.lastblockraw = 0;
}

// In mid-feed this is the history after the last block decoded, which can be ahead of the samples
// delivered.
XAFSTATE CQelXABLKDecf::GetState() const { return {xap.sample1, xap.sample2}; }

void CQelXABLKDecf::SetState(const XAFSTATE* pState) {
  if (!pState) return;
  xap.sample1 = pState->sample1;
  xap.sample2 = pState->sample2;
}

void CQelXABLKDecf::Copy(float* dst, const float* src, int count) const {
  const size_t bytes = size_t(count) * sizeof(float);
  if (Vemu::gpMemCpy) {
    Vemu::gpMemCpy(dst, src, bytes);
  } else {
    std::memcpy(dst, src, bytes);
  }
}

}  // namespace Snd
