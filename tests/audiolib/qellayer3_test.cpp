// The layer-3 variant's frame stream, its sample walker and its unpack filters, on frames re-packed
// from encoder output and on hand-made frames.
#include "audiolib/qellayer3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/unpackqellayer3_local.h"
#include "fixture.h"
#include "mpeg_fixture.h"
#include "writers/layer3variant.h"

namespace {

constexpr int kQlDrop = 1105;

tools::Layer3VariantStream QlStream(int channels, int frames, std::vector<tools::Layer3PcmPatch> patches = {}) {
  tools::Mp3EncodeOptions o;
  o.rate = 44100;
  o.channels = channels;
  o.kbps = 128;
  const auto mp3 = tools::EncodeMp3(tools::Layer3Sweep(frames, channels, 44100, 100.0, 9000.0, 11000.0), o);
  return tools::TranscodeMp3ToLayer3Variant(mp3, patches);
}

// Every granule as the decoder makes it, without the delay drop: plane c of granule g at [c][576 g].
std::vector<std::vector<float>> QlRawGranules(const tools::Layer3VariantStream& s) {
  std::vector<std::vector<float>> planes(static_cast<size_t>(s.channels));
  Snd::CQelLayer3 dec;
  const uint8_t* p = s.bytes.data();
  const uint8_t* end = p + s.bytes.size();
  EXPECT_EQ(dec.Open(p + 1, int(end - p - 1)), 0);
  while (end - p > 1) {
    dec.SeekBounded(p + 1, int(end - p - 1));
    EXPECT_EQ(dec.Decode(), 0);
    for (int c = 0; c < s.channels; ++c) {
      planes[size_t(c)].insert(planes[size_t(c)].end(), dec.mpDecodedFrame + 576 * c,
                               dec.mpDecodedFrame + 576 * (c + 1));
    }
    p += 1 + dec.cFrameSize;
  }
  return planes;
}

std::vector<std::vector<float>> QlDecodeAll(const std::vector<uint8_t>& bytes, int channels, int maxSamples = -1) {
  std::vector<std::vector<float>> planes(static_cast<size_t>(channels));
  Snd::CQelLayer3DecF dec;
  EXPECT_EQ(dec.Feed(bytes.data(), int(bytes.size()), maxSamples), 0);
  std::vector<float> a(300), b(300);
  float* dst[2] = {a.data(), b.data()};
  for (int n; (n = dec.Decode(dst, 300)) > 0;) {
    for (int c = 0; c < channels; ++c) planes[size_t(c)].insert(planes[size_t(c)].end(), dst[c], dst[c] + n);
  }
  return planes;
}

TEST(QelLayer3, AHundredSamplesAfterAResetStartAtSample529OfTheSecondGranule) {
  MpegHeapHooks heap;
  const auto s = QlStream(1, 4000);
  ASSERT_GT(s.granules, 3u);
  const auto raw = QlRawGranules(s);
  Snd::CQelLayer3DecF dec;
  dec.Reset();
  ASSERT_EQ(dec.Feed(s.bytes.data(), int(s.bytes.size()), -1), 0);
  std::vector<float> out(100);
  float* dst[2] = {out.data(), nullptr};
  ASSERT_EQ(dec.Decode(dst, 100), 100);
  for (int i = 0; i < 47; ++i) EXPECT_EQ(out[size_t(i)], raw[0][size_t(576 + 529 + i)]) << i;
  for (int i = 47; i < 100; ++i) EXPECT_EQ(out[size_t(i)], raw[0][size_t(2 * 576 + i - 47)]) << i;
  EXPECT_EQ(dec.Feed(s.bytes.data(), int(s.bytes.size()), 10), -1);  // unlimited, input left
}

// Patches after granule 2 of a stereo stream, in and out of range: only samples inside the
// granule are replaced, from the interleaved pairs.
TEST(QelLayer3, PcmPatchesReplaceOnlySamplesInsideTheGranule) {
  MpegHeapHooks heap;
  struct Case {
    int16_t d;
    int n;
    int firstReplaced;
    int replaced;
  };
  for (const Case& c : {Case{10, 4, 566, 4}, Case{3, 10, 573, 3}, Case{-5, 4, 0, 0}, Case{600, 30, 0, 6}}) {
    tools::Layer3PcmPatch patch{2, c.d, {}};
    for (int j = 0; j < c.n; ++j) {
      patch.samples.push_back(int16_t(1000 + j));
      patch.samples.push_back(int16_t(-2000 - j));
    }
    const auto plain = QlStream(2, 3000);
    const auto patched = QlStream(2, 3000, {patch});
    ASSERT_EQ(patched.bytes.size(), plain.bytes.size() + 5 + 4 * size_t(c.n));
    const auto a = QlDecodeAll(plain.bytes, 2);
    const auto b = QlDecodeAll(patched.bytes, 2);
    ASSERT_EQ(a[0].size(), b[0].size());
    for (int line = 0; line < 576; ++line) {
      const size_t at = size_t(2 * 576 + line - kQlDrop);
      const int j = line - (576 - c.d);
      const bool replaced = line >= c.firstReplaced && line < c.firstReplaced + c.replaced;
      EXPECT_EQ(b[0][at], replaced ? float(1000 + j) : a[0][at]) << c.d << " line " << line;
      EXPECT_EQ(b[1][at], replaced ? float(-2000 - j) : a[1][at]) << c.d << " line " << line;
    }
  }
}

// A feed cut inside a frame or inside a patch gives what its whole frames hold, read from a buffer
// of exactly the fed size; a feed below 10 bytes is refused.
TEST(QelLayer3, ShortFeedsStopAtTheirEnd) {
  MpegHeapHooks heap;
  tools::Layer3PcmPatch patch{3, 100, std::vector<int16_t>(200, 7)};
  const auto s = QlStream(1, 3000, {patch});
  const auto whole = QlDecodeAll(s.bytes, 1);
  for (size_t cut : {size_t(9), size_t(40), s.bytes.size() / 2, s.bytes.size() - 3}) {
    std::vector<uint8_t> part(s.bytes.begin(), s.bytes.begin() + long(cut));
    Snd::CQelLayer3DecF dec;
    const int fed = dec.Feed(part.data(), int(part.size()), -1);
    if (cut < 10) {
      EXPECT_EQ(fed, -2);
      continue;
    }
    ASSERT_EQ(fed, 0);
    std::vector<float> out(whole[0].size() + 576);
    float* dst[2] = {out.data(), nullptr};
    const int n = dec.Decode(dst, int(out.size()));
    EXPECT_LE(size_t(n), whole[0].size()) << cut;
  }
  Snd::CQelLayer3DecF dec;
  ASSERT_EQ(dec.Feed(s.bytes.data(), int(s.bytes.size()), 700), 0);
  std::vector<float> out(1000);
  float* dst[2] = {out.data(), nullptr};
  EXPECT_EQ(dec.Decode(dst, 1000), 700);  // the count ends the feed
  EXPECT_EQ(dec.Decode(dst, 1000), 0);
  // Bytes that end before the announced count end the feed too: the next packet is taken.
  Snd::CQelLayer3DecF shortFed;
  ASSERT_EQ(shortFed.Feed(s.bytes.data(), int(s.bytes.size()), 1000000), 0);
  std::vector<float> all(whole[0].size() + 2 * 576);
  float* allDst[2] = {all.data(), nullptr};
  EXPECT_LT(shortFed.Decode(allDst, int(all.size())), int(all.size()));
  EXPECT_EQ(shortFed.Feed(s.bytes.data(), int(s.bytes.size()), 100), 0) << "a continuing packet is accepted";
  EXPECT_EQ(int64_t(QELL3I_runbytes(s.bytes.data(), int64_t(s.bytes.size()), 1000000)), -1);
}

// A mono MPEG-1 frame with the given side information and Huffman bits; returns the frame bytes.
std::vector<uint8_t> QlHandFrame(const tools::Layer3SideInfo& side, const std::vector<std::pair<uint32_t, int>>& bits) {
  tools::Layer3FrameWriter w;
  w.Put(tools::Layer3HeaderByte(3, 0, 3, 0), 8);
  w.Put(0, 1);
  tools::PutLayer3SideInfo(w, side, false);
  for (const auto& [v, n] : bits) w.Put(v, n);
  return w.Bytes();
}

// Decodes the Huffman data of a hand-made frame into a heap array of exactly 576 lines.
std::vector<float> QlHuffman(const std::vector<uint8_t>& frame, int* result) {
  Snd::CQelLayer3 dec;
  EXPECT_EQ(dec.Open(frame.data(), int(frame.size())), 0);
  dec.mBufPtrBase = frame.data();
  dec.GetBitsSafely(9);
  Snd::Layer3Temp temp{};
  dec.mpTemp = &temp;
  dec.GetSideInfo(0);
  std::vector<float> lines(576, -9.0f);
  *result = dec.DecodeHuffman(0, 0, lines.data(), dec.GetBitPos());
  dec.mpTemp = nullptr;
  return lines;
}

TEST(QelLayer3, Count1QuadrupleAtLine574KeepsOnlyTwoLines) {
  MpegHeapHooks heap;
  tools::Layer3SideInfo side;
  side.bigValues = 287;  // lines 0 to 573 from table 0: no bits
  side.count1TableSelect = 1;
  side.part2And3Length = 8;  // one quadruple of table B and its four sign bits
  const auto frame = QlHandFrame(side, {{0, 4}, {0b0101, 4}});
  int result = 0;
  const auto lines = QlHuffman(frame, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(lines[573], 0.0f);
  EXPECT_EQ(lines[574], 1.0f);
  EXPECT_EQ(lines[575], -1.0f);
}

// Nine bits of big values allow 511 pairs; the granule's 576 lines hold 288.
TEST(QelLayer3, BigValuesBeyondTheGranuleAreClamped) {
  MpegHeapHooks heap;
  tools::Layer3SideInfo side;
  side.bigValues = 511;
  side.tableSelect[0] = side.tableSelect[1] = side.tableSelect[2] = 1;
  side.part2And3Length = 511 * 3;
  std::vector<std::pair<uint32_t, int>> bits;
  for (int i = 0; i < 511; ++i) bits.push_back({0b010, 3});  // table 1 pair (1, 0), sign +
  int result = 0;
  const auto lines = QlHuffman(QlHandFrame(side, bits), &result);
  EXPECT_EQ(lines[0], 1.0f);
  EXPECT_EQ(lines[574], 1.0f);
  EXPECT_EQ(lines[575], 0.0f);
}

TEST(QelLayer3, WindowSwitchingWithBlockTypeZeroGivesASilentGranuleOfKnownLength) {
  MpegHeapHooks heap;
  tools::Layer3SideInfo side;
  side.windowSwitchingFlag = 1;
  side.blockType = 0;
  side.part2And3Length = 20;
  side.tableSelect[0] = 1;
  side.bigValues = 3;
  std::vector<uint8_t> feed(1, 0);
  const auto frame = QlHandFrame(side, {{0xFFFFF, 20}});
  for (int k = 0; k < 4; ++k) {
    feed.insert(feed.end(), frame.begin(), frame.end());
    feed.push_back(0);
  }
  EXPECT_EQ(Snd::QelLayer3FrameBytes(frame.data(), int64_t(frame.size())), int(frame.size()));
  const auto out = QlDecodeAll(feed, 1);
  ASSERT_EQ(out[0].size(), 4u * 576 - kQlDrop);
  for (float v : out[0]) ASSERT_EQ(v, 0.0f);
}

class QelLayer3Filters : public ::testing::Test {
 protected:
  void SetUp() override {
    m_heap.assign(1024 * 1024, 0);
    SNDMEMI_init(m_heap.data(), int(m_heap.size()));
    const MIXCONFIG mc{32000, nullptr, 2, 2, 0};
    ASSERT_EQ(MIX_create(&mc), 0);
    SNDSYS_linkqellayer3();
  }
  void TearDown() override { MIX_destroy(); }
  static UNPACKINITPARAMS Params(const std::vector<uint8_t>& data, int numchan, int totalframes, int ss, int se) {
    UNPACKINITPARAMS p{};
    p.psample = data.data();
    p.ploopstart = data.data();
    p.numchan = numchan;
    p.totalframes = totalframes;
    p.sustainstart = ss;
    p.sustainend = se;
    p.bits16 = 1;
    p.platformver = 3;
    return p;
  }
  std::vector<uint8_t> m_heap;
};

TEST_F(QelLayer3Filters, LinkRegistersRowFive) {
  const SNDMIXSTATE& s = MIXI_state();
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_F], SFILTER_unpackqellayer3init);
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_LF], SFILTER_unpackqellayer3linit);
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_PF], SFILTER_unpackqellayer3pinit);
  EXPECT_EQ(s.filterunpacksize[UNPACKTYPE_QelLAYER3][UNPACKVARIANT_PF], int(sizeof(UNPACKQelLAYER3PSTATE)));
}

// Two voices of a stereo one-shot: the first decodes 160 and leaves 160 right samples, the second
// copies them, the counters return to 0; at the end both are padded, then end; restoring both
// gives everything back.
TEST_F(QelLayer3Filters, StereoOneShotSharesOneDecoder) {
  const auto s = QlStream(2, 3000);
  const auto expect = QlDecodeAll(s.bytes, 2);
  const int total = 400;
  const int allocsBefore = SNDMEMI_state()->nummallocs;
  UNPACKQelLAYER3STATE v0{}, v1{};
  v1.node.requester = 1;
  UNPACKINITPARAMS p0 = Params(s.bytes, 2, total, -1, -1);
  UNPACKINITPARAMS p1 = Params(s.bytes, 2, total, -1, -1);
  SFILTER_unpackqellayer3init(&v0.node, &p0);
  SFILTER_unpackqellayer3init(&v1.node, &p1);
  ASSERT_NE(v0.pdecstate, nullptr);
  ASSERT_EQ(v0.pdecstate, v1.pdecstate);
  QelLAYER3_DECODESTATE* d = v0.pdecstate;
  EXPECT_EQ(d->refCount, 2);
  std::vector<float> left(480, -1.0f), right(480, -1.0f);
  for (int call = 0; call < 3; ++call) {
    EXPECT_EQ(v0.node.filterfn(&v0.node, 160, nullptr, left.data() + 160 * call, 0), 160);
    if (call == 0) {
      EXPECT_EQ(d->requestdecoded[0], 160);
      for (int i = 0; i < 160; ++i) ASSERT_EQ(d->pRightBuf[i], expect[1][size_t(i)]) << i;
    }
    EXPECT_EQ(v1.node.filterfn(&v1.node, 160, nullptr, right.data() + 160 * call, 1), 160);
    EXPECT_EQ(d->requestdecoded[0], 0);
    EXPECT_EQ(d->requestdecoded[1], 0);
  }
  EXPECT_EQ(SFILTER_unpackgetframeqellayer3(&v0.node), total);
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(left[size_t(i)], expect[0][size_t(i)]) << i;
    ASSERT_EQ(right[size_t(i)], expect[1][size_t(i)]) << i;
  }
  for (int i = total; i < 480; ++i) ASSERT_EQ(left[size_t(i)] + right[size_t(i)], 0.0f) << i;
  EXPECT_EQ(v0.node.filterfn(&v0.node, 160, nullptr, left.data(), 0), -1);
  v0.node.restorefn(&v0.node);
  v1.node.restorefn(&v1.node);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, allocsBefore);
}

// When the right buffer cannot grow the first voice ends (-1) rather than write through nothing.
TEST_F(QelLayer3Filters, StereoVoiceEndsWhenTheRightBufferCannotGrow) {
  const auto s = QlStream(2, 3000);
  UNPACKQelLAYER3STATE v0{}, v1{};
  v1.node.requester = 1;
  UNPACKINITPARAMS p0 = Params(s.bytes, 2, 400, -1, -1);
  UNPACKINITPARAMS p1 = Params(s.bytes, 2, 400, -1, -1);
  SFILTER_unpackqellayer3init(&v0.node, &p0);
  SFILTER_unpackqellayer3init(&v1.node, &p1);
  ASSERT_NE(v0.pdecstate, nullptr);
  std::vector<void*> hog;
  for (int size = 64 * 1024; size >= 16; size /= 2) {
    while (void* p = SNDMEMI_allocz(size)) hog.push_back(p);
  }
  std::vector<float> out(160);
  EXPECT_EQ(v0.node.filterfn(&v0.node, 160, nullptr, out.data(), 0), -1);
  EXPECT_EQ(v0.pdecstate->pRightBuf, nullptr);
  for (void* p : hog) SNDMEMI_free(p);
  v0.node.restorefn(&v0.node);
  v1.node.restorefn(&v1.node);
}

// A loop whose lead is 0 samples starts with the loop feed: each pass is the body's first frames.
TEST_F(QelLayer3Filters, LoopWithoutALeadStartsWithTheLoopFeed) {
  const auto s = QlStream(1, 3000);
  const auto expect = QlDecodeAll(s.bytes, 1);
  UNPACKQelLAYER3LSTATE v{};
  UNPACKINITPARAMS p = Params(s.bytes, 1, 1000, 0, 299);
  SFILTER_unpackqellayer3linit(&v.node, &p);
  std::vector<float> out(750, -1.0f);
  EXPECT_EQ(v.node.filterfn(&v.node, 750, nullptr, out.data(), 0), 750);
  for (int i = 0; i < 750; ++i) ASSERT_EQ(out[size_t(i)], expect[0][size_t(i % 300)]) << i;
  EXPECT_EQ(SFILTER_unpackgetframeqellayer3l(&v.node), 150);
  v.node.restorefn(&v.node);
}

// Packets cut from one stream at granule boundaries, fed through the streamed filter in the
// mixer's slices.
class QelLayer3Stream : public AudioFixture {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override {
    if (m_pkt >= 0) SNDPKTPLAY_destroy(m_pkt);
    AudioFixture::TearDown();
  }
  int MakeChannel() {
    m_block.assign(size_t(SNDPKTPLAY_overhead(16)), 0);
    m_pkt = SNDPKTPLAY_create(nullptr, nullptr, nullptr, m_block.data(), int(m_block.size()));
    if (m_pkt >= 0) SNDPKTPLAYI_channel(m_pkt)->sampleformat.channels = 1;
    return m_pkt;
  }
  void Submit(const std::vector<uint8_t>& bytes, int frames, bool continuation) {
    SNDPACKET p{};
    p.numframes = SNDPKTPLAY_packframes(uint32_t(frames), continuation);
    p.sizeofsamples = int(bytes.size());
    p.psamples[0] = bytes.data();
    ASSERT_GE(SNDPKTPLAY_submit(m_pkt, &p), 0);
  }
  // The byte offset of each granule's skipped byte in the stream.
  static std::vector<size_t> GranuleStarts(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> at;
    size_t p = 0;
    while (p + 1 < bytes.size()) {
      at.push_back(p);
      p += 1 + size_t(Snd::QelLayer3FrameBytes(bytes.data() + p + 1, int64_t(bytes.size() - p - 1)));
    }
    at.push_back(bytes.size());
    return at;
  }
  std::vector<float> Play(int frames) {
    UNPACKQelLAYER3PSTATE s{};
    UNPACKINITPARAMS p{};
    p.numchan = 1;
    SFILTER_unpackqellayer3pinit(&s.node, &p);
    s.packetinstancehandle = m_pkt;
    s.samplechan = 0;
    std::vector<float> out(size_t(frames) + 160, -1.0f);
    int got = 0;
    while (got < frames) {
      const int n = s.node.filterfn(&s.node, 160, nullptr, out.data() + got, 0);
      if (n <= 0) break;
      got += n;
    }
    EXPECT_EQ(got, frames);
    s.node.restorefn(&s.node);
    out.resize(size_t(frames));
    return out;
  }
  std::vector<uint8_t> m_block;
  int m_pkt = -1;
};

// Packets of 4, 3 and 5 granules: when all but the first continue, they decode as the whole stream
// with one delay drop at its start; a packet that does not continue reopens and drops again.
TEST_F(QelLayer3Stream, ContinuingPacketsDecodeAsOneStream) {
  ASSERT_GE(MakeChannel(), 0);
  const auto s = QlStream(1, 6000);
  const auto starts = GranuleStarts(s.bytes);
  ASSERT_GE(starts.size(), 13u);
  const auto whole = QlDecodeAll(std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + long(starts[12])), 1);
  const int cuts[4] = {0, 4, 7, 12};
  std::vector<std::vector<uint8_t>> packets;
  for (int k = 0; k < 3; ++k) {
    packets.emplace_back(s.bytes.begin() + long(starts[size_t(cuts[k])]),
                         s.bytes.begin() + long(starts[size_t(cuts[k + 1])]));
  }
  Submit(packets[0], 4 * 576 - kQlDrop, false);
  Submit(packets[1], 3 * 576, true);
  Submit(packets[2], 5 * 576, true);
  const auto out = Play(12 * 576 - kQlDrop);
  ASSERT_EQ(out.size(), whole[0].size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], whole[0][i]) << i;

  // The third packet again, not continuing: its first 1105 samples are dropped.
  const auto third = QlDecodeAll(packets[2], 1);
  Submit(packets[0], 4 * 576 - kQlDrop, false);
  Submit(packets[2], 5 * 576 - kQlDrop, false);
  const auto again = Play(9 * 576 - 2 * kQlDrop);
  for (size_t i = 0; i < third[0].size(); ++i) ASSERT_EQ(again[4 * 576 - kQlDrop + i], third[0][i]) << i;
}

}  // namespace
