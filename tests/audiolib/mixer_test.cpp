// The software mixer on its own: voices from 16-bit samples in memory, rendered slice by slice
// into 32-bit output buffers.
#include "audiolib/mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audiolib/sndmem.h"

namespace {

// Codec number that MIX_playinit takes for plain 16-bit samples; it is the default in Play, while
// 16 and 99 stand for codecs without an unpacker.
constexpr int kPcm = 7;

// A constant signal makes each expected output a simple product of value and gain, whichever frame
// is looked at. Samples are stored high byte first: -300 is 0xFED4 and becomes FE, D4. The cast to
// uint16_t keeps the sign out of the shift.
std::vector<uint8_t> Constant(int16_t value, int frames) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < frames; ++i) {
    bytes.push_back(uint8_t(uint16_t(value) >> 8));
    bytes.push_back(uint8_t(value));
  }
  return bytes;
}

// Each test gets a zeroed 256 KiB heap and a mixer with two outputs built in it. SNDMEMI_init must
// come before MIX_create, which allocates from that heap, and m_heap is a member so that it
// outlives the MIX_destroy in TearDown.
class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_heap.assign(256 * 1024, 0);
    SNDMEMI_init(m_heap.data(), int(m_heap.size()));
    s_ended.clear();
    const MIXCONFIG mc{32000, [](int voice) { s_ended.push_back(voice); }, 4, 2, 0};
    ASSERT_EQ(MIX_create(&mc), 0);
  }
  void TearDown() override { MIX_destroy(); }

  // A one-shot (or looping, with a loop end) PCM voice playing at the given dry gains.
  void Play(int voice, const std::vector<uint8_t>& data, float right, float left, int codec = kPcm, int loopend = -1) {
    // Two bytes make one mono frame. The gains are set between MIX_playinit and MIX_play, so the
    // voice starts at them without a ramp. Output 0 takes the right gain and output 1 the left. A
    // loop end of -1 means one-shot.
    const int frames = int(data.size() / 2);
    MIX_playinit(voice, codec, 1, data.data(), data.data(), nullptr, 1, frames, 0, loopend, nullptr, nullptr, 3, 0);
    SNDMIX_setdrygain(voice, 0, right);
    SNDMIX_setdrygain(voice, 1, left);
    MIX_play(voice);
  }
  void Slice() {
    int32_t* outs[2] = {m_out[0], m_out[1]};
    MIX_audioslice(outs, MIX_SLICEFRAMES);
  }

  // Static so that the callback lambda can reach it without capturing the fixture. It therefore
  // survives from test to test and SetUp has to clear it.
  static std::vector<int> s_ended;
  std::vector<uint8_t> m_heap;
  int32_t m_out[2][MIX_SLICEFRAMES] = {};
};
std::vector<int> Mixer::s_ended;

TEST_F(Mixer, CreateRegistersTheSixteenBitUnpackers) {
  const SNDMIXSTATE& s = MIXI_state();
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_16BIT][UNPACKVARIANT_F], SFILTER_unpackfinit);
  EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_16BIT][UNPACKVARIANT_LF], SFILTER_unpacklfinit);
  EXPECT_EQ(s.filterunpacksize[UNPACKTYPE_16BIT][UNPACKVARIANT_F], int(sizeof(UNPACKFSTATE)));
  // MIX_create fills only the 16-bit entries checked above; the layer-3 row stays null in every
  // column.
  for (int column = 0; column < UNPACKVARIANT_MAX; ++column) {
    EXPECT_EQ(s.filterunpackinit[UNPACKTYPE_LAYER3][column], nullptr);
  }
  EXPECT_EQ(s.mix, mixc);
  EXPECT_EQ(s.outputframeincr, 320);
}

TEST_F(Mixer, AGainChangeRampsOverSixteenFramesThenHolds) {
  const auto data = Constant(1000, 4000);
  Play(0, data, 0.5f, 0.0f);
  Slice();
  for (int i = 0; i < MIX_SLICEFRAMES; ++i) ASSERT_EQ(m_out[0][i], 500) << i;
  SNDMIX_setdrygain(0, 0, 1.0f);
  Slice();
  for (int i = 0; i < 16; ++i) {
    // Frame i of the ramp has covered (i + 1) / 17 of the step from 0.5 to 1.0: frame 0 gives
    // about 529, frame 15 about 971, and frame 16 is the first at the full 1000. Dividing by 17
    // keeps both end values out of the 16 ramp frames.
    EXPECT_NEAR(m_out[0][i], 1000.0 * (0.5 + 0.5 * (i + 1) / 17.0), 1.0) << i;
  }
  for (int i = 16; i < MIX_SLICEFRAMES; ++i) ASSERT_EQ(m_out[0][i], 1000) << i;
  for (int i = 0; i < MIX_SLICEFRAMES; ++i) ASSERT_EQ(m_out[1][i], 0) << i;
}

TEST_F(Mixer, AStoppedVoiceFadesItsLastSampleOverTheNextSlice) {
  const auto data = Constant(1000, 4000);
  Play(0, data, 0.5f, 0.0f);
  Slice();
  MIX_stop(0);
  Slice();
  // The fade starts from the last output, 1000 x 0.5 = 500, and not from the raw sample. Frame 0
  // is 500 x 16 / 17 = 470.6 and frame 15 is 500 / 17 = 29.4, both cut to whole numbers.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m_out[0][i], int(500.0f * float(16 - i) / 17.0f)) << i;
  EXPECT_EQ(m_out[0][0], 470);
  EXPECT_EQ(m_out[0][15], 29);
  for (int i = 16; i < MIX_SLICEFRAMES; ++i) ASSERT_EQ(m_out[0][i], 0) << i;
  Slice();
  EXPECT_EQ(m_out[0][0], 0);
  EXPECT_TRUE(s_ended.empty());  // a stop asked for is not reported as an end
  MIX_stop(0);                   // a second stop has nothing left to fade
  Slice();
  EXPECT_EQ(m_out[0][0], 0);
}

TEST_F(Mixer, TheOutputIsLimitedToPlusMinus32767) {
  const auto up = Constant(20000, 400), down = Constant(-20000, 400);
  // Each voice feeds one output only, so the two limits are seen apart: 20000 x 2 = 40000 and its
  // negative both overshoot. The lower limit is -32767, not -32768.
  Play(0, up, 2.0f, 0.0f);
  Play(1, down, 0.0f, 2.0f);
  Slice();
  EXPECT_EQ(m_out[0][5], 32767);
  EXPECT_EQ(m_out[1][5], -32767);
}

TEST_F(Mixer, AOneShotEndsByItselfAndIsReported) {
  const auto data = Constant(1000, 100);
  Play(2, data, 1.0f, 1.0f);
  Slice();
  EXPECT_EQ(m_out[0][99], 1000);
  // The 100 samples end inside the slice and the rest of it is silent. The position still advances
  // by the whole slice to 160, past the end of the data, and the voice is released only in the
  // next slice.
  EXPECT_EQ(m_out[0][100], 0);
  EXPECT_EQ(MIX_getframe(2), 160);
  Slice();
  EXPECT_EQ(s_ended, std::vector<int>{2});
  EXPECT_EQ(MIX_voice(2).status, 0);
  EXPECT_EQ(MIX_voice(2).filterhead, nullptr);
  EXPECT_EQ(MIX_getframe(2), -1);
}

TEST_F(Mixer, VoicesWithoutAnUnpackerPlaySilenceAndEnd) {
  const auto data = Constant(1000, 400);
  // With no unpacker the chain has no source, yet pitch and low-pass calls must still be accepted.
  // One silent slice then ends the voice and reports it. The list is cleared for each codec so
  // that every report is checked alone.
  for (const int codec : {16, 99}) {
    s_ended.clear();
    Play(0, data, 1.0f, 1.0f, codec);
    MIX_setpitch(0, 0x8000);  // a resampler with nothing behind it
    MIX_setlowpass(0, 0.5f);
    EXPECT_EQ(MIX_voice(0).pups, nullptr) << codec;
    EXPECT_EQ(MIX_getframe(0), -1) << codec;
    Slice();
    for (int i = 0; i < MIX_SLICEFRAMES; ++i) ASSERT_EQ(m_out[0][i], 0) << codec;
    EXPECT_EQ(s_ended, std::vector<int>{0}) << codec;
    EXPECT_EQ(MIX_voice(0).status, 0) << codec;
  }
}

TEST_F(Mixer, VoiceFiltersKeepTheirPlaceInTheChain) {
  const auto data = Constant(1000, 4000);
  Play(0, data, 1.0f, 0.0f);
  SNDMIXVOICE& v = MIX_voice(0);
  MIX_setlowpass(0, 1.0f);  // no low-pass yet: nothing changes
  EXPECT_EQ(v.plps, nullptr);
  EXPECT_EQ(v.filterhead, v.pups);
  MIX_setpitch(0, 0x80000);
  ASSERT_NE(v.prss, nullptr);
  // Pitch is 16.16 fixed point with 0x10000 as normal speed. The 8.0 asked for is limited to a
  // step of 4.0.
  EXPECT_EQ(v.prss->incr16_16, 0x40000u);
  MIX_sethighpass(0, 2000);
  MIX_setlowpass(0, 0.25f);
  // The order is from the head, which is asked for samples first, to the unpacker at the tail.
  // Samples thus flow the other way: unpacked, resampled, high-passed, then low-passed.
  const SFILTERNODE* chain[] = {&v.plps->node, &v.phps->node, &v.prss->node, v.pups};
  const SFILTERNODE* at = v.filterhead;
  for (const SFILTERNODE* expected : chain) {
    ASSERT_EQ(at, expected);
    at = at->pfnnext;
  }
  EXPECT_EQ(at, nullptr);
  EXPECT_NEAR(v.plps->lpf.inverse, 0.25f, 1e-4f);
  MIX_sethighpass(0, 0);
  MIX_setlowpass(0, 1.0f);
  // Neutral settings take the high-pass and low-pass out of the chain, but the resampler stays as
  // its head at normal speed and hands the constant 1000 through unchanged.
  MIX_setpitch(0, 0x10000);
  EXPECT_EQ(v.phps, nullptr);
  EXPECT_EQ(v.plps, nullptr);
  EXPECT_EQ(v.filterhead, &v.prss->node);
  Slice();
  Slice();
  EXPECT_EQ(m_out[0][100], 1000);
}

// A client filter that doubles its input, added and removed by priority.
AMPLFSTATE g_doublerTemplate;
void InitDoubler(void* state, int, int) {
  auto* s = static_cast<AMPLFSTATE*>(state);
  SFILTER_createAMPLF(s);
  s->gain = 2.0f;
}

TEST_F(Mixer, ClientFiltersJoinAndLeaveTheChain) {
  // The template is built only so that its node.filterfn can be read for the definitions below; it
  // has to be created before that read.
  SFILTER_createAMPLF(&g_doublerTemplate);
  const SNDFILTERDEF def{7, int(sizeof(AMPLFSTATE)), 0x10064, InitDoubler, g_doublerTemplate.node.filterfn, nullptr};
  const auto data = Constant(1000, 4000);
  Play(0, data, 1.0f, 0.0f);
  ASSERT_EQ(MIX_filteradd(0, 0, &def), 0);
  // Of the priority 0x10064 the node keeps 0x64, and that is also the key MIX_filterremove is
  // given.
  EXPECT_EQ(MIX_voice(0).filterhead->priority, 0x64);
  Slice();
  EXPECT_EQ(m_out[0][50], 2000);
  MIX_filterremove(0, 0x64);
  Slice();
  EXPECT_EQ(m_out[0][50], 1000);
  // Four bytes cannot hold even the SFILTERNODE that a filter state carries, so the definition is
  // refused with -7.
  const SNDFILTERDEF tooSmall{7, 4, 100, nullptr, g_doublerTemplate.node.filterfn, nullptr};
  EXPECT_EQ(MIX_filteradd(0, 0, &tooSmall), -7);
}

// A client filter that follows the chain rule: it pulls the next filter first and passes on a
// result of 0 or less untouched. Closed, it has nothing to give.
struct GateState {
  // As the first member, the node shares its address with the state block that InitGate receives.
  SFILTERNODE node;
};
bool s_gateOpen = true;
int s_gateCalls = 0;
int Gate(SFILTERNODE* node, int frames, float* scratch, float* out, int) {
  ++s_gateCalls;
  SFILTERNODE* next = node->pfnnext;
  // The two buffers are swapped on the way down: the next filter writes into scratch and uses out
  // as its work space, so the loop below can read scratch and write out.
  const int got = next->filterfn(next, frames, out, scratch, node->requester);
  if (got <= 0 || !s_gateOpen) return got <= 0 ? got : 0;
  for (int i = 0; i < frames; ++i) out[i] = scratch[i] + 1.0f;
  return frames;
}
void InitGate(void* state, int, int) { static_cast<GateState*>(state)->node.filterfn = Gate; }

TEST_F(Mixer, AChainOfTwoClientFiltersRunsTheInnerOneFirstAndStopsAtZero) {
  SFILTER_createAMPLF(&g_doublerTemplate);
  const SNDFILTERDEF outer{7, int(sizeof(AMPLFSTATE)), 0x64, InitDoubler, g_doublerTemplate.node.filterfn, nullptr};
  const SNDFILTERDEF inner{8, int(sizeof(GateState)), 0x65, InitGate, Gate, nullptr};
  const auto data = Constant(1000, 4000);
  Play(0, data, 1.0f, 0.0f);
  // The smaller priority sits nearer the head, so 0x64 is asked first and pulls from 0x65. The
  // result tells the order apart: the reverse chain would give 1000 x 2 + 1 = 2001.
  ASSERT_EQ(MIX_filteradd(0, 0, &inner), 0);
  ASSERT_EQ(MIX_filteradd(0, 0, &outer), 0);
  const SFILTERNODE* head = MIX_voice(0).filterhead;
  EXPECT_EQ(head->priority, 0x64);
  EXPECT_EQ(head->pfnnext->priority, 0x65);
  s_gateOpen = true;
  s_gateCalls = 0;
  Slice();
  // The outer doubler works on what the inner gate made of the sample: (1000 + 1) x 2.
  EXPECT_EQ(m_out[0][50], 2002);
  EXPECT_EQ(s_gateCalls, 1);
  s_gateOpen = false;
  Slice();
  // The gate gave nothing: the doubler stopped and the slice is silent.
  EXPECT_EQ(m_out[0][50], 0);
  EXPECT_EQ(s_gateCalls, 2);
}

TEST_F(Mixer, ALoopingVoiceKeepsPlaying) {
  const auto data = Constant(-300, 50);
  // The loop end is the index of the last frame, 49 of 50. Ten slices of 160 frames run through
  // the data 32 times, so a voice that did not loop would have ended long before.
  Play(3, data, 0.0f, 1.0f, kPcm, 49);
  for (int k = 0; k < 10; ++k) Slice();
  EXPECT_TRUE(s_ended.empty());
  EXPECT_EQ(m_out[1][159], -300);
  EXPECT_GE(MIX_getframe(3), 0);
}

TEST_F(Mixer, WithoutHeapTheMixerIsNotMade) {
  // The fixture's mixer has to go before the heap is replaced beneath it. TearDown later calls
  // MIX_destroy again, with no mixer made, and must get through that too.
  MIX_destroy();
  std::vector<uint8_t> tiny(2048, 0);
  SNDMEMI_init(tiny.data(), int(tiny.size()));
  const MIXCONFIG mc{32000, nullptr, 8, 2, 0};
  EXPECT_EQ(MIX_create(&mc), -6);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, 0);  // nothing left allocated
  EXPECT_EQ(MIX_getwetbuffer(0), nullptr);
}

}  // namespace
