// The packet player: its ring of packets, the order of releases, the callback queue, and sound
// that arrives in packets of odd sizes played without a seam on DSP and on software voices.
#include "audiolib/sndpktplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "audiolib/unpack16_local.h"
#include "fixture.h"
#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"

namespace {

struct Calls {
  std::vector<void*> released;
  std::vector<int> frames;
};

void OnRelease(void* psamples, void* data) { static_cast<Calls*>(data)->released.push_back(psamples); }
void OnFrames(int, int frames, void* data) { static_cast<Calls*>(data)->frames.push_back(frames); }

class PacketPlayer : public AudioFixture {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override {
    for (int h : m_made) SNDPKTPLAY_destroy(h);
    AudioFixture::TearDown();
  }
  int Make(int maxpackets, int extra = 0) {
    m_blocks.emplace_back(size_t(SNDPKTPLAY_overhead(maxpackets) + extra));
    const int h = SNDPKTPLAY_create(OnRelease, OnFrames, &m_calls, m_blocks.back().data(), int(m_blocks.back().size()));
    if (h >= 0) m_made.push_back(h);
    return h;
  }
  static int Submit(int h, int frames, const void* ch0, const void* ch1 = nullptr) {
    SNDPACKET p{};
    p.numframes = SNDPKTPLAY_packframes(uint32_t(frames), 0);
    p.psamples[0] = ch0;
    p.psamples[1] = ch1;
    return SNDPKTPLAY_submit(h, &p);
  }
  Calls m_calls;
  std::vector<std::vector<uint8_t>> m_blocks;
  std::vector<int> m_made;
};

TEST_F(PacketPlayer, RingOfEightTakesSevenPackets) {
  const int h = Make(8);
  ASSERT_GE(h, 0);
  static const int16_t data[4] = {};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(SNDPKTPLAY_submitspace(h), 7 - i);
    EXPECT_EQ(Submit(h, 2, data), i);
  }
  EXPECT_EQ(SNDPKTPLAY_submitspace(h), 0);
  EXPECT_EQ(Submit(h, 2, data), SNDERR_QUEUEFULL);
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(h), 14);
  EXPECT_EQ(SNDPKTPLAY_purge(h), SNDERR_PLATFORM);
}

TEST_F(PacketPlayer, BlockForFewerThanTwoPacketsIsRefused) {
  std::vector<uint8_t> block(size_t(SNDPKTPLAY_overhead(1)) - 64);
  EXPECT_EQ(SNDPKTPLAY_create(OnRelease, OnFrames, &m_calls, block.data(), int(block.size())), SNDERR_NOVOICE);
}

// Two channels take packets at their own pace; a packet is released once every channel has
// taken it and one of them comes for more, and a packet of 0 frames goes the same way.
TEST_F(PacketPlayer, ReleaseWaitsForEveryChannel) {
  const int h = Make(8);
  ASSERT_GE(h, 0);
  SNDPKTPLAYI_channel(h)->sampleformat.channels = 2;
  static int16_t a0[3], a1[3], b0[1], b1[1];
  ASSERT_GE(Submit(h, 3, a0, a1), 0);
  ASSERT_GE(Submit(h, 0, b0, b1), 0);
  int frames = -1, cont = -1;
  EXPECT_EQ(SNDPKTPLAYI_get(h, 0, &frames, &cont), a0);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(SNDPKTPLAYI_get(h, 0, &frames, &cont), b0);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(SNDPKTPLAYI_get(h, 0, &frames, &cont), nullptr);
  SNDPKTPLAYI_flushcallbackdata();
  EXPECT_TRUE(m_calls.released.empty());  // channel 1 still holds the first packet
  EXPECT_EQ(SNDPKTPLAYI_get(h, 1, &frames, &cont), a1);
  EXPECT_EQ(SNDPKTPLAYI_get(h, 1, &frames, &cont), b1);
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(h), 3);  // taken, not yet played
  SNDPKTPLAYI_flushcallbackdata();
  ASSERT_EQ(m_calls.released.size(), 1u);
  EXPECT_EQ(m_calls.released[0], a0);
  EXPECT_EQ(SNDPKTPLAYI_get(h, 1, &frames, &cont), nullptr);
  SNDPKTPLAYI_flushcallbackdata();
  ASSERT_EQ(m_calls.released.size(), 2u);
  EXPECT_EQ(m_calls.released[1], b0);
}

// The streamed 16-bit unpacker: with no packet queued it answers 0 and writes nothing; a
// 100-frame packet asked for 160 gives its 100 frames and 60 of silence, and the next call reports
// those 100 consumed.
TEST_F(PacketPlayer, StreamedUnpackerPadsAShortPacketAndFreesItOnTheNextCall) {
  const int h = Make(8);
  ASSERT_GE(h, 0);
  SNDPKTPLAYI_channel(h)->sampleformat.channels = 1;
  UNPACKPFSTATE state{};
  state.packetinstancehandle = h;
  state.totalframes = -1;
  state.bits16 = 1;
  std::vector<float> out(160, 7.0f);
  EXPECT_EQ(SFILTER_unpackpf(&state.node, 160, nullptr, out.data(), 0), 0);
  EXPECT_EQ(out, std::vector<float>(160, 7.0f));

  static uint8_t pcm[200];
  for (int i = 0; i < 100; ++i) pcm[2 * i + 1] = uint8_t(i + 1);  // big-endian 1 to 100
  ASSERT_GE(Submit(h, 100, pcm), 0);
  EXPECT_EQ(SFILTER_unpackpf(&state.node, 160, nullptr, out.data(), 0), 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(out[size_t(i)], float(i + 1)) << i;
  for (int i = 100; i < 160; ++i) EXPECT_EQ(out[size_t(i)], 0.0f) << i;
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(h), 100);
  EXPECT_EQ(SFILTER_unpackpf(&state.node, 160, nullptr, out.data(), 0), 0);
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(h), 0);
}

// More callbacks than the queue holds between two deliveries: the full queue is delivered
// first, in order, and nothing is lost.
TEST_F(PacketPlayer, FullCallbackQueueIsDeliveredBeforeMoreIsQueued) {
  const int h = Make(4);
  ASSERT_GE(h, 0);
  SNDSYS_entercritical();
  for (int i = 1; i <= SNDPKTPLAY_MAXCALLBACKS + 4; ++i) SNDPKTPLAYI_freeframes(h, 0, i);
  EXPECT_EQ(m_calls.frames.size(), size_t(SNDPKTPLAY_MAXCALLBACKS));
  SNDPKTPLAYI_flushcallbackdata();
  SNDSYS_leavecritical();
  ASSERT_EQ(m_calls.frames.size(), size_t(SNDPKTPLAY_MAXCALLBACKS + 4));
  for (size_t i = 0; i < m_calls.frames.size(); ++i) EXPECT_EQ(m_calls.frames[i], int(i + 1));
}

std::vector<uint8_t> SineBytes(int frames, double hz, int rate, double amplitude) {
  std::vector<uint8_t> out;
  for (int i = 0; i < frames; ++i) {
    const auto s = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    out.push_back(uint8_t(uint16_t(s) >> 8));
    out.push_back(uint8_t(s));
  }
  return out;
}

struct Mode {
  uint16_t rendermode;
  const char* name;
};

// A refill still queued when its channel is destroyed is taken back: it would be copied out of
// a block the caller has been given back, into a ring that has gone back to the pool.
TEST_F(PacketPlayer, DestroyTakesBackTheRingRefillsStillQueued) {
  const int h = Make(16);
  ASSERT_GE(h, 0);
  const std::vector<uint8_t> bytes = SineBytes(32000, 440.0, 32000, 8000.0);
  const SNDSAMPLEFORMAT sf{32000, 1, 7};
  SNDSAMPLEATTR sa;
  SND_attrsetdef(&sa);
  SNDPLAYOPTS po;
  SNDplaysetdef(&po);
  ASSERT_GE(SNDPKTPLAY_start(h, &sf, &sa, &po), 0);
  for (int k = 0; k < 8; ++k) ASSERT_GE(Submit(h, 1000, bytes.data() + 2000 * k), 0);
  RunFrames(4);
  ARQHostWaitIdle();
  ARQHostSetHold(true);
  RunFrames(12);  // the voice crosses both halves of its ring: refills are posted, none copied
  SNDPKTPLAY_destroy(h);
  m_made.clear();
  const std::vector<uint8_t> before(ARHostGetMemory(), ARHostGetMemory() + AR_SIZE);
  std::fill(m_blocks.back().begin(), m_blocks.back().end(), 0x5A);
  ARQHostSetHold(false);
  ARQHostWaitIdle();
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ARHostGetMemory()));
}

class Gapless : public PacketPlayer, public ::testing::WithParamInterface<Mode> {};

// A sine cut into packets of odd sizes: the largest step between neighbouring output samples
// stays that of the sine itself; a gap or a repeated stretch at a seam would jump far more.
TEST_P(Gapless, PacketsOfOddSizesJoinWithoutASeam) {
  constexpr int kRate = 32000;
  constexpr double kHz = 440.0, kAmp = 8000.0;
  const int h = Make(128);
  ASSERT_GE(h, 0);
  const std::vector<uint8_t> bytes = SineBytes(kRate, kHz, kRate, kAmp);
  const SNDSAMPLEFORMAT sf{kRate, 1, 7};
  SNDSAMPLEATTR sa;
  SND_attrsetdef(&sa);
  sa.rendermode = GetParam().rendermode;
  SNDPLAYOPTS po;
  SNDplaysetdef(&po);
  const int sound = SNDPKTPLAY_start(h, &sf, &sa, &po);
  ASSERT_GE(sound, 0);
  EXPECT_EQ(SNDI_voice(SNDVOICEI_get(sound)).bhandle, -1);
  static const int kSizes[] = {301, 997, 3, 517, 1, 769, 1023, 257};
  int at = 0;
  int lastAt = 0;
  size_t packets = 0;
  for (int k = 0; at < kRate; ++k) {
    const int n = std::min(kSizes[k % 8], kRate - at);
    ASSERT_GE(Submit(h, n, bytes.data() + 2 * at), 0) << k;
    lastAt = at;
    at += n;
    ++packets;
  }
  // Frame by frame, letting the host's transfer thread finish the ring's refills as the
  // console's DMA would well within a frame.
  for (int f = 0; f < 260; ++f) {
    RunFrames(1);
    ARQHostWaitIdle();
  }
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(h), 0);
  EXPECT_GE(SNDVOICEI_get(sound), 0);  // the voices play on, on silence
  // Left channel, from the first sound to the last.
  std::vector<int> left;
  for (size_t i = 0; i < m_output.size(); i += 2) left.push_back(m_output[i]);
  size_t first = 0, last = left.size();
  while (first < left.size() && left[first] == 0) ++first;
  while (last > first && left[last - 1] == 0) --last;
  ASSERT_GT(last - first, size_t(kRate * 9 / 10)) << GetParam().name;
  int peak = 0, step = 0;
  for (size_t i = first + 1; i < last; ++i) {
    peak = std::max(peak, std::abs(left[i]));
    step = std::max(step, std::abs(left[i] - left[i - 1]));
  }
  const double sineStep = peak * 2 * M_PI * kHz / kRate;
  EXPECT_GT(peak, 1000) << GetParam().name;
  EXPECT_LT(step, sineStep * 1.3 + 8) << GetParam().name;
  // Every frame was reported played.
  SNDPKTPLAYI_flushcallbackdata();
  int played = 0;
  for (int f : m_calls.frames) played += f;
  EXPECT_EQ(played, kRate) << GetParam().name;
  // Every packet went back, the last one too, though no packet followed it.
  EXPECT_EQ(m_calls.released.size(), packets) << GetParam().name;
  if (!m_calls.released.empty()) {
    EXPECT_EQ(m_calls.released.back(), bytes.data() + 2 * lastAt) << GetParam().name;
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, Gapless, ::testing::Values(Mode{0x200, "dsp"}, Mode{0x004, "software"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
