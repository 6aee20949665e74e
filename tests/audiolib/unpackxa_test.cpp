// The XA ADPCM unpack filters: one-shot, the two loop layouts and streamed packets, each checked
// against a one-shot decode of the same blocks, directly and through the software mixer.
#include "audiolib/unpackxa_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/xadec.h"
#include "fixture.h"
#include "writers/xaadpcm.h"

namespace {

constexpr int kXaCodec = 10;

std::vector<int16_t> UnpackXaWave(int frames, double hz, double amp, int seed = 1) {
  std::vector<int16_t> s(size_t(frames), 0);
  uint32_t r = uint32_t(seed);
  for (int i = 0; i < frames; ++i) {
    r = r * 1664525u + 1013904223u;
    s[size_t(i)] = int16_t(std::lround(amp * std::sin(i * hz) + double(int(r >> 22) - 512)));
  }
  return s;
}

// What a fresh decoder makes of `frames` samples of the run.
std::vector<float> UnpackXaOneShot(const std::vector<uint8_t>& run, int frames, XAFSTATE history = {}) {
  Snd::CQelXABLKDecf d;
  d.SetState(&history);
  std::vector<float> out(size_t(frames) + 28);
  EXPECT_GE(d.Feed(run.data(), int(run.size()), frames), 0);
  float* p = out.data();
  EXPECT_EQ(d.Decode(&p, frames), frames);
  out.resize(size_t(frames));
  return out;
}

std::vector<uint8_t> UnpackXaJoin(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pulls `total` frames from a filter in requests of the given sizes, in turn.
std::vector<float> UnpackXaPull(SFILTERNODE* node, int total, const std::vector<int>& sizes) {
  std::vector<float> out(size_t(total), -12345.0f);
  for (int at = 0, k = 0; at < total; ++k) {
    const int n = std::min(sizes[size_t(k) % sizes.size()], total - at);
    EXPECT_EQ(node->filterfn(node, n, nullptr, out.data() + at, 0), n) << at;
    at += n;
  }
  return out;
}

class UnpackXa : public ::testing::Test {
 protected:
  void SetUp() override {
    m_heap.assign(512 * 1024, 0);
    SNDMEMI_init(m_heap.data(), int(m_heap.size()));
    const MIXCONFIG mc{32000, nullptr, 2, 2, 0};
    ASSERT_EQ(MIX_create(&mc), 0);  // installs the codec library's hooks
  }
  void TearDown() override { MIX_destroy(); }

  static UNPACKINITPARAMS Params(const std::vector<uint8_t>& data, const std::vector<uint8_t>* loop, int totalframes,
                                 int sustainstart, int sustainend, int platformver) {
    UNPACKINITPARAMS p{};
    p.psample = data.data();
    p.ploopstart = loop ? loop->data() : nullptr;
    p.numchan = 1;
    p.totalframes = totalframes;
    p.sustainstart = sustainstart;
    p.sustainend = sustainend;
    p.bits16 = 1;
    p.platformver = platformver;
    return p;
  }
  std::vector<uint8_t> m_heap;
};

TEST_F(UnpackXa, CreateRegistersRowOneBesideRowZero) {
  const SNDMIXSTATE& s = MIXI_state();
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_QelXA][UNPACKVARIANT_F], SFILTER_unpackxafinit);
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_QelXA][UNPACKVARIANT_LF], SFILTER_unpackxalfinit);
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_QelXA][UNPACKVARIANT_PF], SFILTER_unpackxapfinit);
  EXPECT_EQ(s.filterunpacksize[UNPACKTYPE_QelXA][UNPACKVARIANT_LF], int(sizeof(UNPACKXALFSTATE)));
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_16BIT][UNPACKVARIANT_F], SFILTER_unpackfinit);
}

// 100 frames asked as 64 and 64: the tail is padded with silence, then the filter ends; the
// restore function gives the decoder back to the heap.
TEST_F(UnpackXa, OneShotPadsItsTailThenEnds) {
  const auto data = tools::EncodeXaAdpcm(UnpackXaWave(100, 0.05, 9000));
  const auto expect = UnpackXaOneShot(data, 100);
  const int allocsBefore = SNDMEMI_state()->nummallocs;
  UNPACKXAFSTATE s{};
  UNPACKINITPARAMS p = Params(data, nullptr, 100, -1, -1, 3);
  SFILTER_unpackxafinit(&s.node, &p);
  ASSERT_NE(s.pDecoder, nullptr);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, allocsBefore - 1);
  EXPECT_EQ(p.unpackgetframe, SFILTER_unpackgetframexaf);
  std::vector<float> out(128, -1.0f);
  EXPECT_EQ(s.node.filterfn(&s.node, 64, nullptr, out.data(), 0), 64);
  EXPECT_EQ(s.node.filterfn(&s.node, 64, nullptr, out.data() + 64, 0), 64);
  EXPECT_EQ(SFILTER_unpackgetframexaf(&s.node), 100);
  EXPECT_EQ(s.node.filterfn(&s.node, 64, nullptr, out.data(), 0), -1);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(out[size_t(i)], expect[size_t(i)]) << i;
  for (int i = 100; i < 128; ++i) EXPECT_EQ(out[size_t(i)], 0.0f) << i;
  s.node.restorefn(&s.node);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, allocsBefore);
}

// Data version 3, loop start 40, loop body apart, 100 frames at once: the lead's frames 0 to 39
// (its second block only in part), then the body predicted from the lead's samples 54 and 55;
// frames 38 and 39 keep the values delivered.
TEST_F(UnpackXa, LoopBodyStoredApartRunsOnFromTheLeadsHistory) {
  tools::XaEncoder enc;
  const auto lead = enc.Encode(UnpackXaWave(56, 0.07, 7000, 3));
  const auto body = enc.Encode(UnpackXaWave(60, 0.11, 7000, 4));
  const auto leadOut = UnpackXaOneShot(lead, 56);
  const auto bodyOut = UnpackXaOneShot(body, 60, {leadOut[55], leadOut[54]});
  UNPACKXALFSTATE s{};
  UNPACKINITPARAMS p = Params(lead, &body, 100, 40, 99, 3);
  SFILTER_unpackxalfinit(&s.node, &p);
  std::vector<float> out(100, -1.0f);
  EXPECT_EQ(s.node.filterfn(&s.node, 100, nullptr, out.data(), 0), 100);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(out[size_t(i)], leadOut[size_t(i)]) << i;
  for (int i = 40; i < 100; ++i) EXPECT_EQ(out[size_t(i)], bodyOut[size_t(i - 40)]) << i;
  EXPECT_EQ(SFILTER_unpackgetframexalf(&s.node), 100);
  s.node.restorefn(&s.node);
}

// Data version 2, the loop inside the sample from frame 40 (inside block 2) to 111: the first
// pass plays straight through, every later pass repeats frames 40 to 111 exactly as they first
// sounded, whatever sizes the frames are asked in.
TEST_F(UnpackXa, LoopInsideTheSampleRepeatsItsFramesExactly) {
  const auto data = tools::EncodeXaAdpcm(UnpackXaWave(112, 0.09, 8000, 5));
  const auto once = UnpackXaOneShot(data, 112);
  for (const std::vector<int>& sizes : {std::vector<int>{390}, {37}, {1, 28, 55, 160}}) {
    UNPACKXALFSTATE s{};
    UNPACKINITPARAMS p = Params(data, nullptr, 112, 40, 111, 2);
    SFILTER_unpackxalfinit(&s.node, &p);
    const auto out = UnpackXaPull(&s.node, 390, sizes);
    for (int i = 0; i < 390; ++i) {
      const int frame = i < 112 ? i : 40 + (i - 112) % 72;
      ASSERT_EQ(out[size_t(i)], once[size_t(frame)]) << sizes[0] << " " << i;
    }
    EXPECT_EQ(SFILTER_unpackgetframexalf(&s.node), 40 + (390 - 112) % 72);
    s.node.restorefn(&s.node);
  }
}

class UnpackXaMix : public UnpackXa {
 protected:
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
  void Play(const std::vector<uint8_t>& data, const std::vector<uint8_t>& loop, int frames, int start, int end,
            int platformver) {
    MIX_playinit(0, kXaCodec, 1, data.data(), loop.data(), nullptr, 1, frames, start, end, nullptr, nullptr,
                 platformver, 0);
    SNDMIX_setdrygain(0, 0, 1.0f);
    MIX_play(0);
  }
};

// Both loop layouts played by the mixer give the samples of a one-shot decode of the blocks laid
// end to end: the loop seams make no click.
TEST_F(UnpackXaMix, LoopsSoundLikeTheirBlocksPlayedStraight) {
  tools::XaEncoder enc;
  const auto lead = enc.Encode(UnpackXaWave(84, 0.05, 6000, 7));
  const auto body = enc.Encode(UnpackXaWave(140, 0.05, 6000, 8));
  // Version 3: lead 84 frames, loop body 140 frames stored apart.
  auto straight = lead;
  for (int k = 0; k < 6; ++k) straight = UnpackXaJoin(straight, body);
  const auto expect3 = UnpackXaOneShot(straight, 84 + 6 * 140);
  Play(lead, body, 84 + 140, 84, 84 + 139, 3);
  const auto got3 = Render(5);
  for (size_t i = 0; i < got3.size(); ++i) ASSERT_NEAR(got3[i], expect3[i], 1.0) << i;

  // Version 2: the same blocks as one sample looping over its last 140 frames.
  const auto sample = UnpackXaJoin(lead, body);
  Play(sample, sample, 224, 84, 223, 2);
  const auto once = UnpackXaOneShot(sample, 224);
  const auto got2 = Render(5);
  for (size_t i = 0; i < got2.size(); ++i) {
    const size_t frame = i < 224 ? i : 84 + (i - 224) % 140;
    ASSERT_NEAR(got2[i], once[frame], 1.0) << i;
  }
  EXPECT_EQ(MIX_getframe(0), int(84 + (800 - 224) % 140));
}

// Streamed packets, asked for in the mixer's slices: packets of version 3 run the history on,
// packets of version 2 restart it from their two leading values; either way the frames are those
// of the blocks decoded straight, and a packet's byte size bounds its decoding.
class UnpackXaStream : public AudioFixture {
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
  void Submit(const std::vector<uint8_t>& bytes, int frames, int size) {
    SNDPACKET p{};
    p.numframes = SNDPKTPLAY_packframes(uint32_t(frames), 1);
    p.sizeofsamples = size;
    p.psamples[0] = bytes.data();
    ASSERT_GE(SNDPKTPLAY_submit(m_pkt, &p), 0);
  }
  UNPACKXAPFSTATE Filter(int platformver) {
    UNPACKXAPFSTATE s{};
    UNPACKINITPARAMS p{};
    p.totalframes = 0;
    p.platformver = platformver;
    SFILTER_unpackxapfinit(&s.node, &p);
    s.packetinstancehandle = m_pkt;
    s.samplechan = 0;
    return s;
  }
  std::vector<uint8_t> m_block;
  int m_pkt = -1;
};

TEST_F(UnpackXaStream, PacketsPlayAsTheirBlocksDecodedStraight) {
  ASSERT_GE(MakeChannel(), 0);
  const auto wave = UnpackXaWave(28 * 12, 0.04, 8000, 9);
  const std::vector<int> blocks = {5, 3, 4};
  for (int version : {3, 2}) {
    tools::XaEncoder enc;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<float> expect;
    size_t at = 0;
    for (int b : blocks) {
      std::vector<uint8_t> head;
      if (version == 2) {
        const auto s1 = int16_t(std::lround(enc.Sample1())), s2 = int16_t(std::lround(enc.Sample2()));
        enc.SetHistory(s1, s2);
        head = {uint8_t(uint16_t(s1) >> 8), uint8_t(s1), uint8_t(uint16_t(s2) >> 8), uint8_t(s2)};
      }
      const size_t before = enc.Decoded().size();
      const auto run = enc.Encode(std::span(wave).subspan(at, size_t(28 * b)));
      packets.push_back(UnpackXaJoin(head, run));
      expect.insert(expect.end(), enc.Decoded().begin() + long(before), enc.Decoded().end());
      at += size_t(28 * b);
    }
    for (const auto& pk : packets) Submit(pk, int(pk.size() - (version == 2 ? 4 : 0)) / 15 * 28, int(pk.size()));
    UNPACKXAPFSTATE s = Filter(version);
    std::vector<float> out(28 * 12 + 2 * 160, -1.0f);
    int got = 0;
    while (got < 28 * 12) {
      const int n = s.node.filterfn(&s.node, 160, nullptr, out.data() + got, 0);
      ASSERT_GT(n, 0) << version;
      got += n;
    }
    EXPECT_EQ(got, 28 * 12) << version;
    for (size_t i = 0; i < expect.size(); ++i) ASSERT_EQ(out[i], expect[i]) << version << " " << i;
    // The last call's request past the end of the packets is silence.
    const int asked = (got + 159) / 160 * 160;
    for (int i = got; i < asked; ++i) ASSERT_EQ(out[size_t(i)], 0.0f) << version << " " << i;
    EXPECT_EQ(s.node.filterfn(&s.node, 160, nullptr, out.data(), 0), 0);
    s.node.restorefn(&s.node);
  }
}

// A version-2 packet starting with the history 100 and -50 decodes its first block from 100.0
// (the latest) and -50.0; a packet whose size holds fewer blocks than its frame count asks for
// plays silence for the rest.
TEST_F(UnpackXaStream, PacketHistoryAndByteSizeAreHonoured) {
  ASSERT_GE(MakeChannel(), 0);
  std::vector<uint8_t> packet = {0x00, 100, 0xFF, 0xCE, 0x2C};  // 100, -50, filter 2 shift 12
  packet.resize(4 + 15 + 15, 0x11);                             // two blocks of nibble 1 ...
  Submit(packet, 56, 4 + 15);                                   // ... of which one is given
  UNPACKXAPFSTATE s = Filter(2);
  std::vector<float> out(56, -1.0f);
  EXPECT_EQ(s.node.filterfn(&s.node, 56, nullptr, out.data(), 0), 56);
  EXPECT_FLOAT_EQ(out[0], 1.0f + 1.796875f * 100.0f - 0.8125f * -50.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f + 1.796875f * out[0] - 0.8125f * 100.0f);
  for (int i = 28; i < 56; ++i) EXPECT_EQ(out[size_t(i)], 0.0f) << i;
  s.node.restorefn(&s.node);
}

}  // namespace
