/*
 * Turns fed bytes into float samples, one granule per frame, and measures such frames without
 * decoding them. Feed keeps a pointer to the caller's bytes, and Decode draws on them through
 * DecodeNextFrame, which steps over a leading byte, opens or repositions the inner decoder, and
 * overlays any PCM patch that follows the frame. The inner decoder finds the frame's length first,
 * then runs side information, scale factors, Huffman data, dequantising, stereo and synthesis into
 * one buffer of two channel planes. Decode copies from those planes once the opening latency is
 * dropped. QELL3I_runbytes walks the same layout with the same length function, so the two must
 * agree on it.
 */
#include "audiolib/qellayer3.h"

#include <algorithm>
#include <cstring>

#include "audiolib/mpegtables.h"
#include "audiolib/vemu.h"
#include "corelib/byteorder.h"

namespace Snd {

namespace {

constexpr int kMaxBigValues = 288;  // 576 lines in pairs
// One granule for each of two channels; the second channel's plane starts at GRANULE_LINES, even
// when the stream is mono.
constexpr int kDecodedFloats = 2 * GRANULE_LINES;
constexpr int kMinFeedBytes = 10;
// Widths of one channel's side information as GetSideInfo reads it. MPEG-1 takes 12 + 9 + 8 + 4 +
// 1 + 22 + 3 = 59 bits; the low-rate form has a 9-bit scaleFacCompress and no preFlag, hence 63.
// Both window-switching branches take 22 bits, so the width does not depend on the flag.
constexpr int kMpeg1SideBits = 59;
constexpr int kLsfSideBits = 63;
constexpr int kLongBands = 22;
constexpr int kMpeg25BandRow = 2;

// A code table as a binary tree: child 0 means no code continues that way, a negative child is
// the leaf of value -child - 1. Node 0 is the root, which no child points to.
struct HuffTree {
  int16_t child[512][2];
  int nodes;
};

// Walks the code from its highest bit, adding nodes as needed. Code 01 of length 2 with value 5
// makes a node under the root's 0 branch and stores -6 in that node's 1 branch. A code of length 0
// adds nothing.
void AddCode(HuffTree& t, unsigned code, int length, int value) {
  int node = 0;
  for (int bit = length - 1; bit >= 0; --bit) {
    const int b = int((code >> bit) & 1);
    if (bit == 0) {
      // The offset of one lets value 0 be a leaf (-1) without looking like a missing branch (0).
      t.child[node][b] = int16_t(-value - 1);
      return;
    }
    if (t.child[node][b] < 0) return;  // a shorter code is a prefix of this one: the table is wrong
    if (t.child[node][b] == 0) {
      if (t.nodes >= 512) return;
      t.child[node][b] = int16_t(t.nodes++);
    }
    node = t.child[node][b];
  }
}

struct HuffTrees {
  HuffTree pair[HUFF_TABLES];
  HuffTree count1[2];
};

// Builds the trees on the first call and shares them afterwards. Initialising a function-local
// static runs once even with several threads, and the trees are only read after that.
const HuffTrees& Trees() {
  static const HuffTrees* s_trees = [] {
    static HuffTrees t{};
    for (int n = 0; n < HUFF_TABLES; ++n) {
      // Node 0 is already taken by the root, so new nodes are numbered from 1.
      t.pair[n].nodes = 1;
      const HuffTable& h = sHuffTables[n];
      // The index v packs a pair as x * size + y, which DecodeHuffman splits again. A table of
      // size 0 leaves its tree empty.
      for (int v = 0; v < h.size * h.size; ++v) AddCode(t.pair[n], h.code[v], h.length[v], v);
    }
    for (int n = 0; n < 2; ++n) {
      t.count1[n].nodes = 1;
      for (int v = 0; v < 16; ++v) AddCode(t.count1[n], sHuffCountTables[n].code[v], sHuffCountTables[n].length[v], v);
    }
    return &t;
  }();
  return *s_trees;
}

// Reads bits straight from bytes, for the frame walker (no decoder state needed).
struct ByteBits {
  const uint8_t* data;
  int64_t avail;
  int64_t pos = 0;

  bool Has(int64_t bits) const { return pos + bits <= avail * 8; }
  // Takes the highest bit of each byte first and does no bounds check, so callers ask Has
  // beforehand.
  unsigned Get(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i, ++pos) v = (v << 1) | ((data[pos >> 3] >> (7 - (pos & 7))) & 1u);
    return v;
  }
};

bool IsShort(const GranuleInfo& gi) { return gi.windowSwitchingFlag && gi.blockType == BLOCKTYPE_SHORT; }

// Long-band start number n of the row, clamped to the granule's end.
int LongStart(const SBI& row, int n) { return row.longIdx[std::min(n, kLongBands)]; }

}  // namespace

// Length of a frame from its header byte on, without the byte that precedes it. The head must lie
// within avail, but the result may be larger than avail, so callers compare or clamp it. An MPEG-1
// mono frame with granule bit 0 and 100 bits of main data has 8 + 1 + 59 + 100 = 168 bits, which
// gives 21 bytes.
int QelLayer3FrameBytes(const uint8_t* frame, int64_t avail) {
  if (!frame || avail < 1) return -1;
  ByteBits in{frame, avail};
  const unsigned header = in.Get(8);
  const bool lsf = (header >> 6) != 3;
  const int channels = ((header >> 2) & 3) == 3 ? 1 : 2;
  const int sideBits = lsf ? kLsfSideBits : kMpeg1SideBits;
  if (!in.Has(1)) return -1;
  const unsigned gr = in.Get(1);
  const int scfsiBits = (!lsf && gr == 1) ? 4 * channels : 0;
  if (!in.Has(scfsiBits + int64_t(channels) * sideBits)) return -1;
  in.pos += scfsiBits;
  int64_t mainBits = 0;
  for (int ch = 0; ch < channels; ++ch) {
    // The main data length is the first side information field of a channel; the other fields do
    // not affect the frame's size.
    mainBits += in.Get(12);
    in.pos += sideBits - 12;
  }
  return int((in.pos + mainBits + 7) / 8);
}

CQelLayer3::CQelLayer3() = default;

CQelLayer3::~CQelLayer3() {
  if (mpDecodedFrame && VEMUDelete) VEMUDelete(mpDecodedFrame);
  mpDecodedFrame = nullptr;
}

// Unpacks the one-byte header: version in bits 7 and 6, rate in 5 and 4, channel mode in 3 and 2,
// mode extension in 1 and 0. Byte 0xC0 gives MPEG-1, rate index 0 and two channels. The reserved
// version and rate are refused before any member changes.
int CQelLayer3::ProcessHeader(uint32_t hdr) {
  const int version = int(hdr >> 6) & 3;
  const int rateIdx = int(hdr >> 4) & 3;
  if (version == 1 || rateIdx == 3) return -1;
  mLayer = 3;
  mMode = uint8_t((hdr >> 2) & 3);
  mModeExt = uint8_t(hdr & 3);
  mVersion = uint8_t(version == 3 ? 1 : 0);
  mLSF = uint8_t(version != 3);
  mMPEG25 = uint8_t(version == 0);
  // The rate table holds MPEG-1 at 0 to 2, MPEG-2 at 3 to 5 and MPEG-2.5 at 6 to 8, whereas the
  // band rows put the low rates first and MPEG-1 at 3 to 5.
  mSampFreqIdx = uint8_t(mMPEG25 ? rateIdx + 6 : rateIdx + 3 * mLSF);
  // MPEG-2.5 (11.025, 12 and 8 kHz) bands are those of 16 kHz, so the row never depends on an
  // earlier frame.
  sfreq = uint8_t(mMPEG25 ? kMpeg25BandRow : (mLSF ? rateIdx : rateIdx + 3));
  mChannels = uint8_t(mMode == 3 ? 1 : 2);
  mSampFreq = sSampleRateTable[mSampFreqIdx];
  return 0;
}

int CQelLayer3::Open(const uint8_t* mybuf, int filesize) {
  if (mOpened) Close();
  mBufPtr = mBufPtrBase = mBufPtrNext = mybuf;
  mBufEnd = mybuf ? mybuf + std::max(filesize, 0) : nullptr;
  mOpened = 1;
  if (!mybuf || filesize < 1 || ProcessHeader(*mybuf) < 0 || OpenSynth() < 0 || OpenOverlap() < 0) {
    Close();
    return -1;
  }
  if (!mpDecodedFrame) {
    void* p = VEMUNew ? VEMUNew(int(sizeof(float)) * kDecodedFloats) : nullptr;
    if (!p) {
      Close();
      return -1;
    }
    mpDecodedFrame = static_cast<float*>(p);
    std::memset(mpDecodedFrame, 0, sizeof(float) * kDecodedFloats);
  }
  // The channel count is fixed here; Decode refuses a later frame whose header gives another one.
  mOpenChannels = mChannels;
  mFrameSize = int(sizeof(float)) * GRANULE_LINES * mChannels;
  mBandOffset[0] = mBandOffset[1] = 1;
  // The overlap memory outlives a reopen: a fresh stream starts from silence.
  std::memset(mpPrevBlockX4, 0, sizeof(float) * 2 * GRANULE_LINES);
  Reset();
  return 0;
}

void CQelLayer3::SeekBounded(const uint8_t* buf, int bytes) {
  Seek(buf);
  mBufEnd = buf ? buf + std::max(bytes, 0) : nullptr;
}

// Goes in steps of at most 24 bits, so 50 bits become 24, 24 and 2; zero or less skips nothing.
void CQelLayer3::SkipBits(long n) {
  for (; n > 0; n -= 24) GetBitsSafely(int(std::min<long>(n, 24)));
}

// Needs mpTemp set by DecodeFrame. Even when it returns false it has read all the fields, in an
// order and with widths that QelLayer3FrameBytes also counts on.
bool CQelLayer3::GetSideInfo(int gr) {
  gr = mLSF ? 0 : (gr & 1);
  if (!mLSF && gr == 1) {
    for (int ch = 0; ch < mChannels; ++ch) {
      for (int g = 0; g < 4; ++g) mpTemp->sideInfo.scfsi[ch][g] = uint8_t(GetBitsSafely(1));
    }
  }
  bool valid = true;
  for (int ch = 0; ch < mChannels; ++ch) {
    GranuleInfo& gi = mGranuleInfo[ch][gr];
    // Clearing first gives the fields that one branch does not read, such as subBlockGain or the
    // third table, a value of 0 instead of the previous frame's.
    gi = GranuleInfo{};
    gi.part2And3Length = uint16_t(GetBitsSafely(12));
    gi.bigValues = uint16_t(GetBitsSafely(9));
    gi.globalGain = uint8_t(GetBitsSafely(8));
    gi.scaleFacCompress = uint16_t(GetBitsSafely(mLSF ? 9 : 4));
    gi.windowSwitchingFlag = uint8_t(GetBitsSafely(1));
    if (gi.windowSwitchingFlag) {
      gi.blockType = uint8_t(GetBitsSafely(2));
      gi.mixedBlockFlag = uint8_t(GetBitsSafely(1));
      gi.tableSelect[0] = uint8_t(GetBitsSafely(5));
      gi.tableSelect[1] = uint8_t(GetBitsSafely(5));
      for (int w = 0; w < 3; ++w) gi.subBlockGain[w] = uint8_t(GetBitsSafely(3));
      const bool pureShort = gi.blockType == BLOCKTYPE_SHORT && !gi.mixedBlockFlag;
      // The stream sends no region counts here. For long blocks 7 and 13 put the second boundary
      // at band 7 + 13 + 2 = 22, the granule's end, so the third table, which is not sent either,
      // goes unused.
      gi.region0Count = uint8_t(pureShort ? 8 : 7);
      gi.region1Count = uint8_t(mLSF ? (pureShort ? 8 : 13) : 20 - gi.region0Count);
      // Block type 0 cannot switch windows; the fields keep their fixed widths, so the frame's
      // length is still known and the granule is made silent.
      if (gi.blockType == 0) valid = false;
    } else {
      for (int r = 0; r < 3; ++r) gi.tableSelect[r] = uint8_t(GetBitsSafely(5));
      gi.region0Count = uint8_t(GetBitsSafely(4));
      gi.region1Count = uint8_t(GetBitsSafely(3));
    }
    if (!mLSF) gi.preFlag = uint8_t(GetBitsSafely(1));
    gi.scaleFacScale = uint32_t(GetBitsSafely(1));
    gi.count1TableSelect = uint8_t(GetBitsSafely(1));
  }
  mGranuleValid[gr] = valid;
  return valid;
}

// MPEG-1 scale factors: the 4-bit scaleFacCompress picks one width for the lower bands and one for
// the upper. A mixed block has eight long bands and then short ones from band 3.
void CQelLayer3::GetScaleFactors(int ch, int gr) {
  const GranuleInfo& gi = mGranuleInfo[ch][gr];
  Layer3ScaleFactors& sf = mScaleFactors[ch];
  const int slen1 = slen[0][gi.scaleFacCompress & 15];
  const int slen2 = slen[1][gi.scaleFacCompress & 15];
  if (IsShort(gi)) {
    int band = 0;
    if (gi.mixedBlockFlag) {
      for (; band < 8; ++band) sf.longBlock[band] = int16_t(GetBitsSafely(slen1));
      band = 3;
    }
    for (int b = band; b < 12; ++b) {
      for (int w = 0; w < 3; ++w) sf.shortBlock[w][b] = int16_t(GetBitsSafely(b < 6 ? slen1 : slen2));
    }
    for (int w = 0; w < 3; ++w) sf.shortBlock[w][12] = 0;
    return;
  }
  static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int g = 0; g < 4; ++g) {
    // A set scfsi flag sends no bits for the group: the second granule keeps what the first one
    // left in mScaleFactors, so that memory must survive between frames.
    if (gr == 1 && mpTemp->sideInfo.scfsi[ch][g]) continue;
    const int bits = g < 2 ? slen1 : slen2;
    for (int b = kGroupStart[g]; b < kGroupStart[g + 1]; ++b) sf.longBlock[b] = int16_t(GetBitsSafely(bits));
  }
  sf.longBlock[21] = sf.longBlock[22] = 0;
}

// Splits scaleFacCompress into four bit widths and a row of band counts, then reads the factors in
// stream order and pads them to 54. For 217, 217 >> 4 is 13, giving widths 2 and 3, and 217 & 15
// is 9, giving 2 and 1, with table 0. preFlag is derived here because this form does not send it.
void CQelLayer3::GetLsfScaleData(int ch, int gr, int* scaleFacBuf) {
  GranuleInfo& gi = mGranuleInfo[ch][gr];
  const int blockNumber = IsShort(gi) ? (gi.mixedBlockFlag ? 2 : 1) : 0;
  int lengths[4] = {};
  int table;
  gi.preFlag = 0;
  // The second channel under this mode extension bit uses another split, on the value without its
  // lowest bit. For 400, isc is 200, then 20 after the subtraction, which gives widths 1, 1 and 0
  // with table 4.
  if (ch == 1 && (mModeExt & 1)) {
    int isc = gi.scaleFacCompress >> 1;
    if (isc < 180) {
      lengths[0] = isc / 36, lengths[1] = (isc % 36) / 6, lengths[2] = isc % 6;
      table = 3;
    } else if (isc < 244) {
      isc -= 180;
      lengths[0] = (isc & 63) >> 4, lengths[1] = (isc & 15) >> 2, lengths[2] = isc & 3;
      table = 4;
    } else {
      isc -= 244;
      lengths[0] = isc / 3, lengths[1] = isc % 3;
      table = 5;
    }
  } else {
    int sfc = gi.scaleFacCompress;
    if (sfc < 400) {
      lengths[0] = (sfc >> 4) / 5, lengths[1] = (sfc >> 4) % 5, lengths[2] = (sfc & 15) >> 2, lengths[3] = sfc & 3;
      table = 0;
    } else if (sfc < 500) {
      sfc -= 400;
      lengths[0] = (sfc >> 2) / 5, lengths[1] = (sfc >> 2) % 5, lengths[2] = sfc & 3;
      table = 1;
    } else {
      sfc -= 500;
      lengths[0] = sfc / 3, lengths[1] = sfc % 3;
      table = 2;
      gi.preFlag = 1;
    }
  }
  int n = 0;
  for (int part = 0; part < 4; ++part) {
    for (int i = 0; i < sNumSfbBlock[table][blockNumber][part]; ++i) scaleFacBuf[n++] = GetBitsSafely(lengths[part]);
  }
  while (n < 54) scaleFacBuf[n++] = 0;
}

// Deals the flat list out to bands. A long block takes 21 values, a pure short one 12 * 3 = 36,
// and a mixed one 6 long values plus 9 * 3 = 27 short ones.
void CQelLayer3::GetLsfScaleFactors(int ch, int gr) {
  int values[54];
  GetLsfScaleData(ch, gr, values);
  const GranuleInfo& gi = mGranuleInfo[ch][gr];
  Layer3ScaleFactors& sf = mScaleFactors[ch];
  int n = 0;
  if (!IsShort(gi)) {
    for (int b = 0; b < 21; ++b) sf.longBlock[b] = int16_t(values[n++]);
    sf.longBlock[21] = sf.longBlock[22] = 0;
    return;
  }
  int first = 0;
  if (gi.mixedBlockFlag) {
    for (int b = 0; b < 6; ++b) sf.longBlock[b] = int16_t(values[n++]);
    first = 3;
  }
  for (int b = first; b < 12; ++b) {
    for (int w = 0; w < 3; ++w) sf.shortBlock[w][b] = int16_t(values[n++]);
  }
  for (int w = 0; w < 3; ++w) sf.shortBlock[w][12] = 0;
}

// Fills all lines of output, with zeros after the last decoded one, and leaves the reader at the
// end of this channel's data whether it returns 0 or -1.
int CQelLayer3::DecodeHuffman(int ch, int gr, float* output, unsigned part2_start) {
  const GranuleInfo& gi = mGranuleInfo[ch][gr];
  const HuffTrees& trees = Trees();
  // part2And3Length counts the scale factors too, so the end is measured from the position before
  // they were read.
  const long part3End = long(part2_start) + gi.part2And3Length;
  const float gain = sTwoToNegativeQuarterPower[255 - gi.globalGain];
  const SBI& row = sfBandIndex[sfreq % SFREQ_ROWS];
  int region1 = 0;
  int region2 = 0;
  if (IsShort(gi)) {
    region1 = 36;
    region2 = GRANULE_LINES;
  } else {
    // The counts are stored one too low: region0Count 4 ends the first region at band 5, and
    // region1Count 2 then ends the second at band 4 + 2 + 2 = 8.
    region1 = LongStart(row, gi.region0Count + 1);
    region2 = LongStart(row, gi.region0Count + gi.region1Count + 2);
  }
  // Nine bits allow 511 pairs, but a granule has room for 288.
  const int bigEnd = 2 * std::min<int>(gi.bigValues, kMaxBigValues);
  int i = 0;
  int result = 0;

  // Follows one bit per level to a leaf and returns its value, or -1 where no code continues.
  auto readValue = [&](const HuffTree& tree) -> int {
    int node = 0;
    for (int depth = 0; depth < 24; ++depth) {
      const int next = tree.child[node][GetBitsSafely(1)];
      if (next < 0) return -next - 1;
      if (next == 0) return -1;
      node = next;
    }
    return -1;
  };
  // A sign bit follows a nonzero magnitude only, so a zero must not read one.
  auto line = [&](int magnitude) {
    const float v = sToPowerOf4over3[magnitude] * gain;
    return (magnitude != 0 && GetBitsSafely(1)) ? -v : v;
  };

  for (; i < bigEnd; i += 2) {
    // Reaching the end exactly does not stop the loop, because pairs whose table has size 0 take
    // no bits and may still follow.
    if (long(GetBitPos()) > part3End) break;  // data runs past its granule: the rest is silent
    const int table = gi.tableSelect[i < region1 ? 0 : (i < region2 ? 1 : 2)];
    const HuffTable& h = sHuffTables[table];
    if (h.size == 0) {
      output[i] = output[i + 1] = 0.0f;
      continue;
    }
    const int pair = readValue(trees.pair[table]);
    if (pair < 0) {
      result = -1;
      break;
    }
    // With size 16, leaf 37 is x = 2 and y = 5.
    int x = pair / h.size;
    int y = pair % h.size;
    const int linbits = sHuffTableLinearBits[table];
    // Value 15 is an escape whose extra bits are added to it. The order in the stream is x's extra
    // bits, x's sign, y's extra bits, y's sign, so line(x) has to run before y is extended.
    if (x == 15 && linbits) x += GetBitsSafely(linbits);
    output[i] = line(x);
    if (y == 15 && linbits) y += GetBitsSafely(linbits);
    output[i + 1] = line(y);
  }

  if (result == 0 && i >= bigEnd) {
    const HuffTree& quads = trees.count1[gi.count1TableSelect & 1];
    while (i < GRANULE_LINES && long(GetBitPos()) < part3End) {
      const int q = readValue(quads);
      if (q < 0) {
        result = -1;
        break;
      }
      // One bit per line, highest first: leaf 11 gives 1, 0, 1, 1.
      const int values[4] = {(q >> 3) & 1, (q >> 2) & 1, (q >> 1) & 1, q & 1};
      for (int k = 0; k < 4; ++k) {
        const float v = line(values[k]);
        if (i + k < GRANULE_LINES) output[i + k] = v;
      }
      i += 4;
    }
    // A quadruple that ends past the granule's data is not part of it.
    if (long(GetBitPos()) > part3End) i = std::max(i - 4, 0);
  }
  // The next channel's data starts exactly at the end of this one's.
  const long pos = long(GetBitPos());
  if (pos > part3End) RewindBits(int(pos - part3End));
  if (pos < part3End) SkipBits(part3End - pos);
  for (i = std::min(i, GRANULE_LINES); i < GRANULE_LINES; ++i) output[i] = 0.0f;
  return result;
}

// The two buffers trade places from step to step, so both are overwritten. Short blocks are first
// reordered into spare, and the swap lets the remaining steps run the same way for both block
// kinds.
void CQelLayer3::SynthesiseChannel(int ch, int gr, float* lines, float* spare, float* out) {
  const GranuleInfo& gi = mGranuleInfo[ch][gr];
  float* work = lines;
  if (IsShort(gi)) {
    Reorder(ch, gr, lines, spare);
    work = spare;
    spare = lines;
  }
  AntiAlias(ch, gr, work);
  ReorderForVectoring(work, spare);
  Hybrid(ch, gr, spare);
  FrequencyInversionX4(spare);
  ReorderForFPolySynth(spare, work);
  for (int t = 0; t < SUBBAND_SLOTS; ++t) PolySynth(ch, out + MPEG_SUBBANDS * t, work + MPEG_SUBBANDS * t);
}

// Decodes one granule. Both spectra are complete before Stereo, which works on the pair, and
// synthesis comes last. On -1 nothing has been written to pOutputSamples.
int CQelLayer3::DecodeFrame(float* pOutputSamples) {
  Layer3Temp temp{};
  // mpTemp points at this call's stack, so it is valid only until it is cleared below.
  mpTemp = &temp;
  float samples[2][GRANULE_LINES];
  float spare[GRANULE_LINES];
  int gr = GetBitsSafely(1);
  const bool valid = GetSideInfo(gr);
  // GetSideInfo files low-rate granules in slot 0 whatever the bit says, so the index has to
  // follow.
  if (mLSF) gr = 0;
  int result = valid ? 0 : -1;
  for (int ch = 0; ch < mChannels && result == 0; ++ch) {
    const unsigned part2Start = GetBitPos();
    if (mVersion == 1) {
      GetScaleFactors(ch, gr);
    } else {
      GetLsfScaleFactors(ch, gr);
    }
    if (DecodeHuffman(ch, gr, samples[ch], part2Start) < 0) result = -1;
    Dequantize(ch, gr, samples[ch]);
  }
  if (result == 0) {
    if (mChannels == 2) Stereo(gr, samples);
    for (int ch = 0; ch < mChannels; ++ch) {
      SynthesiseChannel(ch, gr, samples[ch], spare, pOutputSamples + GRANULE_LINES * ch);
    }
  }
  mpTemp = nullptr;
  return result;
}

int CQelLayer3::DecodeMono(float* pOutputSamples) { return DecodeFrame(pOutputSamples); }

int CQelLayer3::DecodeStereo(float* pOutputSamples) { return DecodeFrame(pOutputSamples); }

// Measures the frame before reading it and sets cFrameSize on success and failure alike, so the
// caller can move on. If the head does not fit, that is all the remaining bytes. Once measured,
// the reader ends at the frame's computed end even when decoding fails.
int CQelLayer3::Decode() {
  mBufPtrBase = mBufPtr;
  const int64_t avail = mBufEnd && mBufPtr ? mBufEnd - mBufPtr : 0;
  const int frameBytes = QelLayer3FrameBytes(mBufPtr, avail);
  if (frameBytes < 0) {
    cFrameSize = int(std::max<int64_t>(avail, 0));
    return -1;
  }
  cFrameSize = frameBytes;
  const uint8_t* const frameEnd = mBufPtrBase + frameBytes;
  const uint8_t* const bufEnd = mBufEnd;
  // Reading stops at the frame's own end: bits past it come out as zeros.
  mBufEnd = std::min(frameEnd, bufEnd);
  int result = -1;
  const int header = GetBitsSafely(8);
  if (mpDecodedFrame && ProcessHeader(uint32_t(header)) == 0 && mChannels == mOpenChannels) {
    result = mChannels == 1 ? DecodeMono(mpDecodedFrame) : DecodeStereo(mpDecodedFrame);
  }
  mBufEnd = bufEnd;
  Seek(frameEnd);
  return result;
}

// As this is noexcept, a null result makes the new expression yield null without running the
// constructor.
void* CQelLayer3DecF::operator new(size_t bytes) noexcept { return VEMUNew ? VEMUNew(int(bytes)) : nullptr; }

void CQelLayer3DecF::operator delete(void* p) noexcept {
  if (p && VEMUDelete) VEMUDelete(p);
}

CQelLayer3DecF::CQelLayer3DecF() = default;

// Keeps the pointer rather than copying, so the bytes must stay valid until they are used up. A
// negative numSamples means no announced count: such a feed lasts until its bytes run out. Samples
// left over from the last granule are dropped, while the decoder's memory carries on.
int CQelLayer3DecF::Feed(const void* pSampleData, int sampleDataSize, int numSamples) {
  if (mMaxSamples > 0 || (mMaxSamples < 0 && mInputSize > 0)) return -1;
  if (!pSampleData || sampleDataSize < kMinFeedBytes) return -2;
  mInputData = static_cast<const uint8_t*>(pSampleData);
  mInputSize = sampleDataSize;
  mMaxSamples = numSamples;
  mDecodedCount = 0;
  return 0;
}

void CQelLayer3DecF::Reset() {
  mDecodedCount = 0;
  mInputSize = 0;
  mMaxSamples = 0;
  mReset = true;
}

// Lengths come from the stream and may exceed what was fed; clamping keeps mInputSize from going
// negative.
void CQelLayer3DecF::Advance(int bytes) {
  bytes = std::clamp(bytes, 0, mInputSize);
  mInputData += bytes;
  mInputSize -= bytes;
}

// A patch is a mark byte, the 16-bit values d and n, then n samples per channel, interleaved. They
// replace decoded samples from d before the granule's end: with 576 lines and d = 100 the first
// lands at 476.
void CQelLayer3DecF::ApplyPatch() {
  if (mInputSize < QEL_LAYER3_PATCH_HEAD || mInputData[0] != QEL_LAYER3_PATCH_MARK) return;
  const int d = corelib::LoadBE<int16_t>(mInputData + 1);
  const int n = std::max<int>(corelib::LoadBE<int16_t>(mInputData + 3), 0);
  const int channels = mDecoder.mChannels;
  const int bytes = QEL_LAYER3_PATCH_HEAD + 2 * n * channels;
  // Only the samples the fed bytes hold, and only inside the granule.
  const int held = std::min(n, (mInputSize - QEL_LAYER3_PATCH_HEAD) / (2 * channels));
  const uint8_t* src = mInputData + QEL_LAYER3_PATCH_HEAD;
  float* planes = mDecoder.mpDecodedFrame;
  for (int j = 0; j < held && planes; ++j) {
    const int at = GRANULE_LINES - d + j;
    for (int c = 0; c < channels; ++c) {
      const float v = float(corelib::LoadBE<int16_t>(src + 2 * (j * channels + c)));
      if (at >= 0 && at < GRANULE_LINES) planes[GRANULE_LINES * c + at] = v;
    }
  }
  Advance(bytes);
}

// Expects mInputData at the byte before a frame and leaves it after the frame and its patch. The
// patch comes last because it lies behind the frame and overwrites decoded samples.
bool CQelLayer3DecF::DecodeNextFrame() {
  const uint8_t* frame = mInputData + 1;
  const int frameSize = mInputSize - 1;
  if (frameSize < 1) {
    mInputSize = 0;
    return false;
  }
  if (mReset) {
    if (mDecoder.Open(frame, frameSize) < 0) {
      mInputSize = 0;  // nothing here can be decoded; the next feed tries again
      return false;
    }
    mReset = false;
    // The latency is dropped once after each successful open, not on each feed.
    mLatency = MPEG_AUDIO_LAYER_LATENCY[3];
  } else {
    mDecoder.SeekBounded(frame, frameSize);
  }
  // A frame that fails becomes a silent granule, so the samples after it keep their place in time.
  if (mDecoder.Decode() < 0 && mDecoder.mpDecodedFrame) {
    std::memset(mDecoder.mpDecodedFrame, 0, sizeof(float) * kDecodedFloats);
  }
  Advance(mDecoder.cFrameSize + 1);
  mDecodedStart = 0;
  mDecodedCount = GRANULE_LINES;
  ApplyPatch();
  return true;
}

// Returns samples per channel, fewer than asked when the feed ends first. A granule may be
// delivered over several calls, with mDecodedStart and mDecodedCount marking what is left.
int CQelLayer3DecF::Decode(float** pDstBuf, int numSamples) {
  if (mMaxSamples == 0 || !pDstBuf || numSamples <= 0) return 0;
  if (mMaxSamples > 0) numSamples = std::min(numSamples, mMaxSamples);
  int delivered = 0;
  while (delivered < numSamples) {
    if (mDecodedCount == 0 && (mInputSize == 0 || !DecodeNextFrame())) {
      // The fed bytes ran out before the samples they announced: this feed is over, so the next
      // one (a continuing packet) is taken instead of refused.
      if (mMaxSamples > 0) mMaxSamples = 0;
      break;
    }
    // Skipped samples count neither as delivered nor against mMaxSamples. A latency of 600 would
    // use up a whole granule of 576 and 24 samples of the next, leaving 552.
    if (mLatency > 0) {
      const int skip = std::min(mLatency, mDecodedCount);
      mLatency -= skip;
      mDecodedStart += skip;
      mDecodedCount -= skip;
      continue;
    }
    const int n = std::min(numSamples - delivered, mDecodedCount);
    for (int c = 0; c < mDecoder.mChannels; ++c) {
      // A null plane is passed over, but its samples still count as delivered.
      if (!pDstBuf[c]) continue;
      const float* src = mDecoder.mpDecodedFrame + GRANULE_LINES * c + mDecodedStart;
      float* dst = pDstBuf[c] + delivered;
      if (Vemu::gpMemCpy) {
        Vemu::gpMemCpy(dst, src, sizeof(float) * size_t(n));
      } else {
        std::memcpy(dst, src, sizeof(float) * size_t(n));
      }
    }
    mDecodedStart += n;
    mDecodedCount -= n;
    delivered += n;
    if (mMaxSamples > 0) mMaxSamples -= n;
  }
  return delivered;
}

}  // namespace Snd

// Bytes taken by the run of frames that yields the given number of samples after the latency, or
// -1 if they do not fit. For 1000 samples and a latency of 600 the count goes -600, -24, 552,
// 1128, so three frames.
int64_t QELL3I_runbytes(const uint8_t* data, int64_t avail, int64_t frames, int latency) {
  if (!data || avail < 0) return -1;
  int64_t pos = 0;
  int64_t samples = -int64_t(std::max(latency, 0));
  while (samples < frames) {
    if (avail - pos < 2) return -1;
    const int bytes = Snd::QelLayer3FrameBytes(data + pos + 1, avail - pos - 1);
    if (bytes < 0 || bytes > avail - pos - 1) return -1;
    const int channels = ((data[pos + 1] >> 2) & 3) == 3 ? 1 : 2;
    pos += 1 + bytes;
    samples += Snd::GRANULE_LINES;
    // This check follows the sample count, so a patch behind the last frame still belongs to the
    // run.
    if (avail - pos >= Snd::QEL_LAYER3_PATCH_HEAD && data[pos] == Snd::QEL_LAYER3_PATCH_MARK) {
      const int n = std::max<int>(corelib::LoadBE<int16_t>(data + pos + 3), 0);
      pos += Snd::QEL_LAYER3_PATCH_HEAD + int64_t(2) * n * channels;
      if (pos > avail) return -1;
    }
  }
  return pos;
}
