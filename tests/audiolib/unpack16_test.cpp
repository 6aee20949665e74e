/*
 * Checks unpack filters for 16-bit samples with ramps whose values follow the frame numbers, so an
 * output float tells which source frame it came from. Each filter test fills UNPACKINITPARAMS,
 * lets an init function set up the state's node, then pulls frames through that node's filterfn.
 * The decode16 slot lives in shared mixer state, so the test that replaces it puts it back. The
 * remaining tests cover codec number lookup, scaled accumulation and the codec library's memory
 * hooks.
 */
#include "audiolib/unpack16_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/vemu.h"

namespace {

// Big-endian 16-bit frames whose values are their frame numbers plus `base`.
std::vector<uint8_t> Frames(int count, int base = 0) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    // Going through int16_t and then uint16_t keeps the two's complement bits: -50 becomes 0xFFCE
    // and is stored as FF, CE.
    const auto v = uint16_t(int16_t(base + i));
    bytes.push_back(uint8_t(v >> 8));
    bytes.push_back(uint8_t(v));
  }
  return bytes;
}

// Both loop bounds are frame numbers, the end being the last frame played in the loop; -1 for both
// means no loop. The result points into `data`, which must outlive its use.
UNPACKINITPARAMS Params(const std::vector<uint8_t>& data, int frames, int loopstart = -1, int loopend = -1) {
  UNPACKINITPARAMS p = {};
  p.psample = data.data();
  p.numchan = 1;
  p.totalframes = frames;
  p.sustainstart = loopstart;
  p.sustainend = loopend;
  p.bits16 = 1;
  return p;
}

// Makes a single request for as many frames as `out` holds and returns the filter's status: 1 when
// it delivered, even if partly silence, and -1 when nothing is left.
int Unpack(SFILTERNODE* node, std::vector<float>& out) {
  std::vector<float> scratch(out.size());
  return node->filterfn(node, int(out.size()), scratch.data(), out.data(), 0);
}

TEST(UnpackOneShot, DeliversTheTailPaddedWithSilenceThenEnds) {
  const std::vector<uint8_t> data = Frames(100, -50);
  UNPACKINITPARAMS p = Params(data, 100);
  UNPACKFSTATE state;
  SFILTER_unpackfinit(&state.node, &p);
  ASSERT_EQ(p.unpackgetframe, SFILTER_unpackfgetframe);
  // The 7.0 fill shows that the silent tail is really written, not just left untouched.
  std::vector<float> out(64, 7.0f);
  ASSERT_EQ(Unpack(&state.node, out), 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[size_t(i)], float(i - 50));
  ASSERT_EQ(Unpack(&state.node, out), 1);
  for (int i = 0; i < 36; ++i) EXPECT_EQ(out[size_t(i)], float(64 + i - 50));
  for (int i = 36; i < 64; ++i) EXPECT_EQ(out[size_t(i)], 0.0f);
  // The position counts frames requested, padding included: two requests of 64 give 128, not 100.
  EXPECT_EQ(p.unpackgetframe(&state.node), 128);
  EXPECT_EQ(Unpack(&state.node, out), -1);
}

// The unpackers convert through the mixer's decode16 slot, which holds the plain conversion
// before any mixer exists.
TEST(UnpackOneShot, ConvertsThroughTheMixersSlot) {
  SNDMIXSTATE& mix = MIXI_state();
  ASSERT_EQ(mix.decode16, decode16x87);
  const MIXDECODE16FN kept = mix.decode16;
  mix.decode16 = [](int frames, const uint8_t*, float* dst) {
    // 42 lies outside the ramp 0 to 7, so it can only come from this replacement.
    for (int i = 0; i < frames; ++i) dst[i] = 42.0f;
  };
  const std::vector<uint8_t> data = Frames(8);
  UNPACKINITPARAMS p = Params(data, 8);
  UNPACKFSTATE state;
  SFILTER_unpackfinit(&state.node, &p);
  std::vector<float> out(8);
  Unpack(&state.node, out);
  mix.decode16 = kept;
  EXPECT_EQ(out, std::vector<float>(8, 42.0f));
}

TEST(UnpackLoop, PlaysFromTheStartThenRepeatsTheLoop) {
  const std::vector<uint8_t> data = Frames(30);
  UNPACKINITPARAMS p = Params(data, 30, 10, 19);
  UNPACKLFSTATE state;
  SFILTER_unpacklfinit(&state.node, &p);
  std::vector<float> out(25);
  ASSERT_EQ(Unpack(&state.node, out), 1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(out[size_t(i)], float(i));
  // Frames 10 to 19 make a ten-frame loop, so output 20 is frame 10 again and output 24 is frame
  // 14, leaving 15 next.
  for (int i = 20; i < 25; ++i) EXPECT_EQ(out[size_t(i)], float(i - 10));
  EXPECT_EQ(p.unpackgetframe(&state.node), 15);
}

// The loop is cut to the data so that the filter never reads past it.
TEST(UnpackLoop, ALoopPastTheDataIsCutToItsLastFrame) {
  const std::vector<uint8_t> data = Frames(12);
  UNPACKINITPARAMS p = Params(data, 12, 40, 90);
  UNPACKLFSTATE state;
  SFILTER_unpacklfinit(&state.node, &p);
  EXPECT_EQ(state.sustainend, 11u);
  // The start is cut as well, leaving a one-frame loop that holds frame 11.
  EXPECT_EQ(state.sustainstart, 11u);
  std::vector<float> out(16);
  ASSERT_EQ(Unpack(&state.node, out), 1);
  EXPECT_EQ(out[11], 11.0f);
  EXPECT_EQ(out[15], 11.0f);

  // With no frames at all, the loop bounds don't matter and the first request already ends.
  UNPACKINITPARAMS none = Params(data, 0, 0, 5);
  SFILTER_unpacklfinit(&state.node, &none);
  EXPECT_EQ(Unpack(&state.node, out), -1);
}

TEST(UnpackRows, CodecNumbersMapToTheirRows) {
  const int table[][2] = {{7, UNPACKTYPE_16BIT},
                          {10, UNPACKTYPE_QelXA},
                          {4, UNPACKTYPE_MT10},
                          {22, UNPACKTYPE_MT5},
                          {16, UNPACKTYPE_LAYER3},
                          {23, UNPACKTYPE_QelLAYER3},
                          {99, -1},
                          {-1, -1},
                          {0, -1}};
  for (const auto& row : table) EXPECT_EQ(SNDI_unpacktypeofcodec(row[0]), row[1]) << row[0];
}

TEST(MixAccumulate, AddsTheScaledSourceAndLeavesTheRest) {
  const std::vector<float> src = {2.0f, -4.0f, 10.0f, 6.0f};
  std::vector<float> dst = {1.0f, 1.0f, 1.0f, 1.0f};
  // The count of 3 leaves the fourth element at 1; the third becomes 1 + 0.5 * 10 = 6.
  mixc(3, 0.5f, src.data(), dst.data());
  EXPECT_EQ(dst, (std::vector<float>{2.0f, -1.0f, 6.0f, 1.0f}));
}

TEST(CodecHooks, InstalledHooksServeTheCodecLibrary) {
  // Static storage lets the captureless hook lambdas reach these.
  static int allocations = 0;
  static char block[32];
  VEMUSetNew([](int) -> void* {
    ++allocations;
    return block;
  });
  VEMUSetDelete([](void*) { --allocations; });
  EXPECT_EQ(Snd::Vemu::System::SetMemCpy(std::memcpy), 0);
  void* p = VEMUNew(16);
  EXPECT_EQ(p, block);
  // Four bytes include the terminator, which the string comparison needs.
  EXPECT_EQ(Snd::Vemu::gpMemCpy(p, "abc", 4), p);
  EXPECT_STREQ(block, "abc");
  VEMUDelete(p);
  EXPECT_EQ(allocations, 0);
}

}  // namespace
