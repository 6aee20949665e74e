// The time stretch filter over a source that counts 0, 1, 2...: what it plays, repeats and skips,
// and how far its timing error goes.
#include "audiolib/timestretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndpktplay.h"
#include "fixture.h"
#include "writers/timestretchside.h"

namespace {

struct TsCounter {
  SFILTERNODE node{};
  int next = 0;
  int pulls = 0;
};

int TsCount(SFILTERNODE* node, int frames, float*, float* out, int) {
  auto* c = reinterpret_cast<TsCounter*>(node);
  ++c->pulls;
  for (int i = 0; i < frames; ++i) out[i] = float(c->next++);
  return frames;
}

std::vector<uint8_t> TsSide(uint8_t halfwindow, uint32_t frames, int windows, uint8_t k) {
  const std::vector<uint8_t> splices(size_t(windows), k);
  return tools::WriteTimeStretchSide(halfwindow, frames, splices);
}

class TimeStretch : public ::testing::Test {
 protected:
  void SetUp() override {
    m_heap.assign(64 * 1024, 0);
    SNDMEMI_init(m_heap.data(), int(m_heap.size()));
    m_state = std::make_unique<TIMESTRETCHSTATE>();
    m_counter.node.filterfn = TsCount;
  }
  void TearDown() override { SFILTER_timestretchrestore(&m_state->node); }

  void Init(const std::vector<uint8_t>& side, float ratio) {
    m_side = side;
    ASSERT_EQ(SFILTER_timestretchinit(m_state.get(), m_side.data(), int(m_side.size()), -1), 0);
    SFILTER_timestretchsetratio(m_state.get(), int(std::lround(ratio * 4096.0f)));
    ASSERT_EQ(SFILTER_connect(&m_counter.node, &m_state->node, 1, 1), 0);
  }
  // One request; the result must be `frames` (or what the filter answers when asked).
  std::vector<float> Pull(int frames, int* result = nullptr) {
    std::vector<float> out(static_cast<size_t>(frames));
    const int got = SFILTER_timestretch(&m_state->node, frames, m_scratch.data() + 2, out.data(), 0);
    if (result)
      *result = got;
    else
      EXPECT_EQ(got, frames);
    return out;
  }
  std::vector<uint8_t> m_heap;
  std::vector<uint8_t> m_side;
  std::unique_ptr<TIMESTRETCHSTATE> m_state;
  TsCounter m_counter;
  std::vector<float> m_scratch = std::vector<float>(2 + 700);
};

TEST_F(TimeStretch, UnitRatioWithZeroSplicesReproducesTheInput) {
  Init(TsSide(128, 4096, 16, 0), 1.0f);
  std::vector<float> all;
  for (int i = 0; i < 30; ++i) {
    const auto out = Pull(MIX_SLICEFRAMES);
    all.insert(all.end(), out.begin(), out.end());
    EXPECT_EQ(m_state->sampleerror, 0.0f);
  }
  EXPECT_EQ(m_state->framesleft, 0);
  // The request that ends the stretched frames is filled with silence; then the source plays on.
  for (size_t i = 0; i < all.size(); ++i) {
    const float want = i < 4096 ? float(i) : i < 4160 ? 0.0f : float(i - 64);
    ASSERT_EQ(all[i], want) << i;
  }
}

TEST_F(TimeStretch, RatioTwoRepeatsHalfOfEveryWindow) {
  Init(TsSide(128, 100000, 400, 0), 2.0f);
  const auto out = Pull(384);
  EXPECT_EQ(m_state->sampleerror, -128.0f);
  EXPECT_EQ(m_state->framesleft, 100000 - 256);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(out[size_t(i)], float(i)) << i;
  // Then the window crossfades from its second half back into itself.
  for (int i = 0; i < 256; ++i) {
    const float y = 1.0f - float(i) / 256.0f;
    const float x = float(i + 128);  // past 256 that is the next window
    ASSERT_NEAR(out[size_t(128 + i)], y * x + (1.0f - y) * float(i), 0.05f) << i;
  }
  for (int window = 2; window <= 4; ++window) {
    Pull(384);
    EXPECT_EQ(m_state->sampleerror, -128.0f * float(window));
    EXPECT_EQ(m_state->framesleft, 100000 - 256 * window);
  }
}

TEST_F(TimeStretch, RatioOneHalfSkipsOverTwoWindowsAtATime) {
  Init(TsSide(128, 100000, 400, 255), 0.5f);  // L clamped to the window
  for (int pair = 1; pair <= 3; ++pair) {
    const auto out = Pull(256);
    EXPECT_EQ(m_state->framesleft, 100000 - 512 * pair);
    EXPECT_EQ(m_state->psideband, m_side.data() + 6 + 2 * pair);
    EXPECT_EQ(m_state->sampleerror, 0.0f);
    const float base = float(512 * (pair - 1));
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(out[size_t(i)], base + 2.0f * float(i), 0.05f) << i;
  }
}

TEST_F(TimeStretch, TheLastWindowsAreCopiedUnchanged) {
  Init(TsSide(128, 256 + 100, 4, 0), 2.0f);  // fewer than 2W: no repeat whatever the ratio
  std::vector<float> all;
  for (int i = 0; i < 12; ++i) {
    const auto out = Pull(50);
    all.insert(all.end(), out.begin(), out.end());
  }
  EXPECT_EQ(m_state->framesleft, 0);
  EXPECT_EQ(m_state->sampleerror, 0.0f);
  for (size_t i = 0; i < all.size(); ++i) {
    const float want = i < 356 ? float(i) : i < 400 ? 0.0f : float(i - 44);
    ASSERT_EQ(all[i], want) << i;
  }
}

// The output runs to the input length times the ratio, give or take a window.
TEST_F(TimeStretch, OverALongSignalTheOutputFollowsTheRatio) {
  for (const float ratio : {0.5f, 0.8f, 1.0f, 1.3f, 2.0f}) {
    SetUp();
    const int frames = 256 * 80;
    Init(TsSide(128, uint32_t(frames), 80, 255), ratio);
    int total = 0;
    while (m_state->framesleft > 0) {
      Pull(1);
      ASSERT_LT(++total, 4 * frames);
    }
    total += m_state->outputsamples;
    EXPECT_NEAR(total, double(frames) * ratio, 256.0) << ratio;
    TearDown();
  }
}

TEST_F(TimeStretch, SideDataFaultsAreRefusedOrContained) {
  const auto noWindow = TsSide(0, 1000, 8, 0);
  const auto shortHead = TsSide(8, 1000, 0, 0);
  EXPECT_EQ(SFILTER_timestretchinit(m_state.get(), noWindow.data(), int(noWindow.size()), -1), -1);
  EXPECT_EQ(SFILTER_timestretchinit(m_state.get(), shortHead.data(), 5, -1), -1);
  EXPECT_EQ(SFILTER_timestretchinit(m_state.get(), nullptr, 100, -1), -1);

  // A splice byte past the window is clamped to it: the repeat crossfades into the next window.
  Init(TsSide(32, 10000, 2, 255), 2.0f);
  const auto out = Pull(128);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out[size_t(i)], float(i)) << i;
  EXPECT_EQ(out[64], 64.0f);
  // The two splice bytes are spent: from there on the input plays unchanged.
  Pull(128);
  EXPECT_EQ(m_state->psideband, m_side.data() + m_side.size());
  const auto rest = Pull(300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(rest[size_t(i)], float(128 + i)) << i;
}

TEST_F(TimeStretch, LargeRequestsUseAnOwnSourceBuffer) {
  Init(TsSide(128, 100000, 400, 0), 2.0f);
  Pull(MIX_SLICEFRAMES);
  EXPECT_EQ(m_state->srcBufSize, 0);
  SFILTER_timestretchsetratio(m_state.get(), 2048);
  Pull(640);  // skipping 128 of every 512 frames: more source frames than the scratch holds
  EXPECT_GT(m_state->srcBufSize, 640);
  EXPECT_EQ(m_state->srcBufSize % 64, 0);
}

// A software voice whose sample carries side data follows the time multiplier.
TEST(TimeStretchVoice, TheMixerStretchesAVoiceByItsTimeMultiplier) {
  std::vector<uint8_t> heap(256 * 1024);
  SNDMEMI_init(heap.data(), int(heap.size()));
  static int s_tsEnded = -1;
  const MIXCONFIG mc{32000, [](int voice) { s_tsEnded = voice; }, 2, 2, 0};
  ASSERT_EQ(MIX_create(&mc), 0);
  const std::vector<uint8_t> pcm(2 * 2048, 0x10);
  const auto side = TsSide(32, 2048, 32, 255);
  auto slicesPlayed = [&](int timemult, int sidebytes) {
    s_tsEnded = -1;
    MIX_playinit(0, 7, 1, pcm.data(), pcm.data(), side.data(), 1, 2048, 0, -1, nullptr, nullptr, 3, 0, sidebytes);
    const bool stretched = MIX_voice(0).ptss != nullptr;
    MIX_settimemult(0, timemult);
    SNDMIX_setdrygain(0, 0, 1.0f);
    MIX_play(0);
    int32_t right[MIX_SLICEFRAMES], left[MIX_SLICEFRAMES];
    int32_t* outs[2] = {right, left};
    int slices = 0;
    while (s_tsEnded < 0 && slices < 100) {
      MIX_audioslice(outs, MIX_SLICEFRAMES);
      ++slices;
    }
    return stretched ? slices : -slices;
  };
  EXPECT_EQ(slicesPlayed(4096, int(side.size())), 14);  // 2,048 frames, then the end is seen
  EXPECT_EQ(slicesPlayed(8192, int(side.size())), 27);
  EXPECT_EQ(slicesPlayed(8192, 0), -14);  // side data without its size is refused
  MIX_destroy();
}

class TimeStretchPackets : public AudioFixture {};

TEST_F(TimeStretchPackets, AStreamWithTooFewFramesYieldsNothingThisSlice) {
  Start();
  std::vector<uint8_t> block(size_t(SNDPKTPLAY_overhead(8)));
  const int h = SNDPKTPLAY_create(nullptr, nullptr, nullptr, block.data(), int(block.size()));
  ASSERT_GE(h, 0);
  std::vector<int16_t> pcm(400, 0);
  SNDPACKET p{};
  p.numframes = SNDPKTPLAY_packframes(100, 0);
  p.psamples[0] = pcm.data();
  ASSERT_GE(SNDPKTPLAY_submit(h, &p), 0);

  auto state = std::make_unique<TIMESTRETCHSTATE>();
  const auto side = TsSide(64, 10000, 100, 0);
  ASSERT_EQ(SFILTER_timestretchinit(state.get(), side.data(), int(side.size()), -1), 0);
  state->packetinstancehandle = h;
  TsCounter counter;
  counter.node.filterfn = TsCount;
  SFILTER_connect(&counter.node, &state->node, 1, 1);
  std::vector<float> scratch(702), out(MIX_SLICEFRAMES);
  EXPECT_EQ(SFILTER_timestretch(&state->node, MIX_SLICEFRAMES, scratch.data() + 2, out.data(), 0), 0);
  EXPECT_EQ(counter.pulls, 0);
  p.numframes = SNDPKTPLAY_packframes(300, 0);
  ASSERT_GE(SNDPKTPLAY_submit(h, &p), 0);
  EXPECT_EQ(SFILTER_timestretch(&state->node, MIX_SLICEFRAMES, scratch.data() + 2, out.data(), 0), MIX_SLICEFRAMES);
  EXPECT_EQ(counter.pulls, 1);
  SFILTER_timestretchrestore(&state->node);
  SNDPKTPLAY_destroy(h);
}

}  // namespace
