// The MT speech unpack filters: one-shot, looping through the software mixer and streamed
// packets, each checked against a one-shot decode of the same frames.
#include "audiolib/unpackmt_local.h"

#include <gtest/gtest.h>

#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/mtdec.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "fixture.h"
#include "writers/mtcodec.h"

namespace {

constexpr int kUnpackMtCodec10 = 4;
constexpr int kUnpackMtCodec5 = 22;

// Frames that keep the synthesis filter, the coefficients and the pitch predictor busy, so any
// state lost or reset between feeds shows in the samples.
std::vector<tools::MtFrameParams> UnpackMtFrames(int count, int seed) {
  std::vector<tools::MtFrameParams> frames;
  uint32_t r = uint32_t(seed);
  auto next = [&r](int n) {
    r = r * 1664525u + 1013904223u;
    return int((r >> 16) % uint32_t(n));
  };
  for (int n = 0; n < count; ++n) {
    tools::MtFrameParams f;
    for (int j = 0; j < 4; ++j) f.coeffIndex[size_t(j)] = 20 + next(24);
    for (int j = 4; j < 12; ++j) f.coeffIndex[size_t(j)] = 26 + next(12);
    for (auto& s : f.subframes) {
      s.pitch = next(100);
      s.gain = 6 + next(8);
      s.amplitude = 10 + next(20);
      std::vector<int> v;
      for (int k = 0; k < 108; ++k) v.push_back(f.coeffIndex[0] < 28 ? next(9) - 4 : 2 * (next(3) - 1));
      s.symbols = tools::MtValues(v, f.coeffIndex[0] < 28);
    }
    frames.push_back(f);
  }
  return frames;
}

tools::MtStreamHeader UnpackMtHeader() {
  tools::MtStreamHeader h;
  h.thresholdCode = 4;  // voiced below 28
  h.stepBaseCode = 3;
  h.stepGrowthCode = 10;
  return h;
}

std::vector<uint8_t> UnpackMtBytes(const std::vector<tools::MtFrameParams>& frames, int version,
                                   bool withHeader = true) {
  tools::MtWriter w(version, UnpackMtHeader(), withHeader);
  for (const auto& f : frames) EXPECT_TRUE(w.Frame(f));
  return w.Finish();
}

// What a fresh decoder makes of `frames` samples of the stream.
std::vector<float> UnpackMtOneShot(const std::vector<uint8_t>& bytes, int frames, int version) {
  Snd::CMTBLKDecf d;
  d.SetCodecVersion(version);
  const MTFSTATE whole{0, 0, 1};
  d.SetState(&whole);
  std::vector<float> out(static_cast<size_t>(frames));
  EXPECT_EQ(d.Feed(bytes.data(), int(bytes.size()), frames), 0);
  float* p = out.data();
  EXPECT_EQ(d.Decode(&p, frames), frames);
  return out;
}

class UnpackMt : public ::testing::Test {
 protected:
  void SetUp() override {
    m_heap.assign(512 * 1024, 0);
    SNDMEMI_init(m_heap.data(), int(m_heap.size()));
    const MIXCONFIG mc{32000, nullptr, 2, 2, 0};
    ASSERT_EQ(MIX_create(&mc), 0);  // installs the codec library's hooks
  }
  void TearDown() override { MIX_destroy(); }

  // Frames of voice 0 at unity pitch and gain, on output channel 0.
  std::vector<int32_t> Render(int slices) {
    std::vector<int32_t> all;
    for (int k = 0; k < slices; ++k) {
      int32_t out[2][MIX_SLICEFRAMES] = {};
      int32_t* outs[2] = {out[0], out[1]};
      MIX_audioslice(outs, MIX_SLICEFRAMES);
      all.insert(all.end(), out[0], out[0] + MIX_SLICEFRAMES);
    }
    return all;
  }
  std::vector<uint8_t> m_heap;
};

TEST_F(UnpackMt, CreateRegistersBothSpeechRows) {
  const SNDMIXSTATE& s = MIXI_state();
  for (int row : {UNPACKTYPE_MT10, UNPACKTYPE_MT5}) {
    EXPECT_EQ(s.filterunpackinit[row][UNPACKVARIANT_F], SFILTER_unpackmtfinit);
    EXPECT_EQ(s.filterunpackinit[row][UNPACKVARIANT_LF], SFILTER_unpackmtlfinit);
    EXPECT_EQ(s.filterunpackinit[row][UNPACKVARIANT_PF], SFILTER_unpackmtpfinit);
    EXPECT_EQ(s.filterunpacksize[row][UNPACKVARIANT_PF], int(sizeof(UNPACKMTPFSTATE)));
  }
  EXPECT_EQ(SNDI_unpacktypeofcodec(kUnpackMtCodec10), UNPACKTYPE_MT10);
  EXPECT_EQ(SNDI_unpacktypeofcodec(kUnpackMtCodec5), UNPACKTYPE_MT5);
}

// 1000 frames asked as 400, 400, 400: the data version chooses the layout, the tail is padded
// with silence, then the filter ends; the restore function gives the decoder back to the heap.
TEST_F(UnpackMt, OneShotPadsItsTailThenEnds) {
  for (const int platformver : {3, 2}) {
    const int version = platformver > 2 ? 1 : 0;
    const auto data = UnpackMtBytes(UnpackMtFrames(3, 1), version);
    const auto expect = UnpackMtOneShot(data, 1000, version);
    const int allocsBefore = SNDMEMI_state()->nummallocs;
    UNPACKMTFSTATE s{};
    UNPACKINITPARAMS p{};
    p.psample = data.data();
    p.totalframes = 1000;
    p.sustainstart = p.sustainend = -1;
    p.platformver = platformver;
    SFILTER_unpackmtfinit(&s.node, &p);
    ASSERT_NE(s.pDecoder, nullptr);
    EXPECT_EQ(p.unpackgetframe, SFILTER_unpackgetframemtf);
    std::vector<float> out(1200, -1.0f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.node.filterfn(&s.node, 400, nullptr, out.data() + 400 * k, 0), 1);
    EXPECT_EQ(SFILTER_unpackgetframemtf(&s.node), 1000);
    EXPECT_EQ(s.node.filterfn(&s.node, 400, nullptr, out.data(), 0), -1);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[size_t(i)], expect[size_t(i)]) << platformver << " " << i;
    for (int i = 1000; i < 1200; ++i) ASSERT_EQ(out[size_t(i)], 0.0f) << platformver << " " << i;
    s.node.restorefn(&s.node);
    EXPECT_EQ(SNDMEMI_state()->nummallocs, allocsBefore);
  }
}

// Played by the mixer: the lead's 500 frames, then the 700-frame loop body, each pass from its own
// stream header and a cleared decoder, so every pass sounds like a one-shot decode of the body.
TEST_F(UnpackMt, LoopPlaysLeadThenBodyAfreshEachPass) {
  const auto lead = UnpackMtBytes(UnpackMtFrames(2, 2), 1);
  const auto body = UnpackMtBytes(UnpackMtFrames(2, 3), 1);
  const auto leadOut = UnpackMtOneShot(lead, 500, 1);
  const auto bodyOut = UnpackMtOneShot(body, 700, 1);
  MIX_playinit(0, kUnpackMtCodec5, 1, lead.data(), body.data(), nullptr, 1, 1200, 500, 1199, nullptr, nullptr, 2, 0);
  SNDMIX_setdrygain(0, 0, 1.0f);
  MIX_play(0);
  const auto got = Render(20);
  for (size_t i = 0; i < got.size(); ++i) {
    const float expect = i < 500 ? leadOut[i] : bodyOut[(i - 500) % 700];
    ASSERT_NEAR(got[i], expect, 1.0) << i;
  }
  EXPECT_EQ(MIX_getframe(0), int(500 + (3200 - 500) % 700));
}

// Streamed packets, asked for in the mixer's slices; every packet's first byte is skipped.
class UnpackMtStream : public AudioFixture {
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
  // The packet: a leading byte the decoder does not use, then the frames' bytes.
  void Submit(const std::vector<uint8_t>& frames, int count, int continuation) {
    std::vector<uint8_t>& bytes = m_packets.emplace_back(1, uint8_t(0x5A));
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    SNDPACKET p{};
    p.numframes = SNDPKTPLAY_packframes(uint32_t(count), continuation);
    p.sizeofsamples = int(bytes.size());
    p.psamples[0] = bytes.data();
    ASSERT_GE(SNDPKTPLAY_submit(m_pkt, &p), 0);
  }
  std::vector<float> Pull(int platformver, int total) {
    UNPACKMTPFSTATE s{};
    UNPACKINITPARAMS p{};
    p.platformver = platformver;
    SFILTER_unpackmtpfinit(&s.node, &p);
    s.packetinstancehandle = m_pkt;
    s.samplechan = 0;
    std::vector<float> out(size_t(total) + 2 * MIX_SLICEFRAMES, -1.0f);
    int got = 0;
    while (got < total) {
      const int n = s.node.filterfn(&s.node, MIX_SLICEFRAMES, nullptr, out.data() + got, 0);
      EXPECT_GT(n, 0) << got;
      if (n <= 0) break;
      got += n;
    }
    EXPECT_EQ(got, total);
    EXPECT_EQ(s.node.filterfn(&s.node, MIX_SLICEFRAMES, nullptr, out.data() + got, 0), 0);
    s.node.restorefn(&s.node);
    out.resize(size_t(total));
    return out;
  }
  std::vector<uint8_t> m_block;
  std::vector<std::vector<uint8_t>> m_packets;
  int m_pkt = -1;
};

// Version 1 frames split into packets: continuing packets keep the last packet's coefficients,
// filter memory and pitch history, so the samples are those of the frames decoded straight. A
// first packet that claims to continue still starts afresh.
TEST_F(UnpackMtStream, ContinuingPacketsPlayAsTheFramesDecodedStraight) {
  ASSERT_GE(MakeChannel(), 0);
  const auto frames = UnpackMtFrames(5, 4);
  const auto straight = UnpackMtOneShot(UnpackMtBytes(frames, 1), 5 * MT_FRAMESAMPLES, 1);
  m_packets.reserve(8);
  Submit(UnpackMtBytes({frames[0], frames[1]}, 1), 2 * MT_FRAMESAMPLES, 1);
  Submit(UnpackMtBytes({frames[2]}, 1, false), MT_FRAMESAMPLES, 1);
  Submit(UnpackMtBytes({frames[3], frames[4]}, 1, false), 2 * MT_FRAMESAMPLES - 100, 1);
  const auto out = Pull(3, 5 * MT_FRAMESAMPLES - 100);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], straight[i]) << i;
}

// A packet without the continuation flag starts from its own stream header and a cleared decoder;
// data version 2 reads the frames as one bit stream.
TEST_F(UnpackMtStream, PacketWithoutContinuationStartsAfresh) {
  ASSERT_GE(MakeChannel(), 0);
  const auto a = UnpackMtBytes(UnpackMtFrames(2, 5), 0);
  const auto b = UnpackMtBytes(UnpackMtFrames(1, 6), 0);
  m_packets.reserve(8);
  Submit(a, 2 * MT_FRAMESAMPLES, 0);
  Submit(b, MT_FRAMESAMPLES, 0);
  const auto out = Pull(2, 3 * MT_FRAMESAMPLES);
  const auto aOut = UnpackMtOneShot(a, 2 * MT_FRAMESAMPLES, 0);
  const auto bOut = UnpackMtOneShot(b, MT_FRAMESAMPLES, 0);
  for (int i = 0; i < 2 * MT_FRAMESAMPLES; ++i) ASSERT_EQ(out[size_t(i)], aOut[size_t(i)]) << i;
  for (int i = 0; i < MT_FRAMESAMPLES; ++i) ASSERT_EQ(out[size_t(2 * MT_FRAMESAMPLES + i)], bOut[size_t(i)]) << i;
}

}  // namespace
