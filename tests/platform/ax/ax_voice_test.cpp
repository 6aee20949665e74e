// Voices: PCM playback, ends and loops, resampling, volume ramps, mix gates and priorities.

#include <cmath>
#include <cstdlib>

#include "ax_fixture.h"

namespace {

using namespace axtest;

// Plays short runs of 16-bit samples through voices and compares the mixed output with values
// computed in the test. The playback tests put samples into ARAM, start a voice on them, run whole
// frames of 160 stereo samples and read what was captured. Captured() holds left and right
// interleaved, so output sample i sits at 2 * i and 2 * i + 1, while Left() gives the left side
// alone. The priority test runs no frames and looks only at which voice is handed out and whose
// callback is called.
constexpr u32 kVoiceBase = 0x20000;  // ARAM byte address of the test samples
// Voices address PCM16 data in samples, not bytes: byte 0x20000 is sample 0x10000.
constexpr u32 kBaseSample = kVoiceBase / 2;

// Starts at step rather than 0, so that a played sample can't pass for silence. The largest value,
// n * step, must stay within 32,767 or the cast wraps: 200 and 97 give 19,400.
std::vector<s16> Ramp(int n, int step) {
  std::vector<s16> s;
  for (int i = 0; i < n; ++i) s.push_back(s16((i + 1) * step));
  return s;
}

using Voice = AxTest;

TEST_F(Voice, PcmAtRatioOneReproducesItsSamplesThenStopsAtItsEnd) {
  const std::vector<s16> samples = Ramp(200, 97);
  PutPcm16(kVoiceBase, samples);
  AXVPB* v = StartPcm(kBaseSample, 200, false, 0, 1.0f);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(AXIsVoiceStopped(v));
  AXHostRunFrames(1);
  EXPECT_EQ(AXGetVoiceCurrentAddr(v), kBaseSample + 160);
  AXHostRunFrames(1);
  const std::vector<s16> out = Left();
  ASSERT_EQ(out.size(), 320u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(out[i], samples[i]) << i;
  // The second frame covers outputs 160 to 319, but the data ends at 200: the last 120 must be
  // silence.
  for (int i = 200; i < 320; ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_EQ(Captured()[1], samples[0]);  // right as left
  EXPECT_TRUE(AXIsVoiceStopped(v));
}

TEST_F(Voice, LoopingVoiceJumpsToItsLoopAddress) {
  const std::vector<s16> samples = Ramp(50, 300);
  PutPcm16(kVoiceBase, samples);
  AXVPB* v = StartPcm(kBaseSample, 50, true, 20, 1.0f);
  AXHostRunFrames(2);
  const std::vector<s16> out = Left();
  for (int i = 0; i < 320; ++i) {
    // The loop is samples 20 to 49, 30 long: output 50 plays sample 20, output 79 sample 49,
    // output 80 sample 20 again.
    const int want = i < 50 ? i : 20 + (i - 50) % 30;
    ASSERT_EQ(out[i], samples[want]) << i;
  }
  EXPECT_FALSE(AXIsVoiceStopped(v));
}

TEST_F(Voice, StoppedVoiceIsSilentAndStateChangesWaitForTheNextFrame) {
  PutPcm16(kVoiceBase, Ramp(400, 50));
  AXVPB* v = StartPcm(kBaseSample, 400, false, 0, 1.0f);
  AXSetVoiceState(v, AX_PB_STATE_STOP);
  // The stop is reported at once, before a frame has run.
  EXPECT_TRUE(AXIsVoiceStopped(v));
  AXHostRunFrames(1);
  for (s16 s : Captured()) ASSERT_EQ(s, 0);
  AXFreeVoice(v);
  EXPECT_TRUE(AXIsVoiceStopped(v));  // no longer acquired
}

// A frame plays what was sent to ARAM before it, however far behind the queue's thread is:
// a large transfer ahead of the samples keeps it busy while the frame is asked for.
TEST_F(Voice, AFrameReadsTheSamplesPostedBeforeIt) {
  constexpr u32 kAt = kVoiceBase + 0x1000;
  const std::vector<s16> samples = Ramp(160, 113);
  // Zeros go in first, so a frame that ran ahead of the transfer would play silence and fail the
  // comparison.
  PutPcm16(kAt, std::vector<s16>(160, 0));
  std::vector<u8> be;
  for (s16 s : samples) {
    // ARAM samples are big-endian: 113 is stored as 0x00, 0x71.
    be.push_back(u8(u16(s) >> 8));
    be.push_back(u8(s));
  }
  static std::vector<u8> bulk(8u << 20, 0);
  ARQRequest first, second;
  ASSERT_TRUE(ARQPostRequest(&first, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, reinterpret_cast<uintptr_t>(bulk.data()),
                             AR_SIZE - u32(bulk.size()), u32(bulk.size()), nullptr));
  ASSERT_TRUE(ARQPostRequest(&second, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, reinterpret_cast<uintptr_t>(be.data()),
                             kAt, u32(be.size()), nullptr));
  // Started with no wait for the queue: the frame itself has to see both transfers through.
  StartPcm(kAt / 2, 160, false, 0, 1.0f);
  AXHostRunFrames(1);
  ARQHostWaitIdle();  // the records live on this stack
  const std::vector<s16> out = Left();
  ASSERT_EQ(out.size(), 160u);
  for (int i = 0; i < 160; ++i) ASSERT_EQ(out[i], samples[i]) << i;
}

// sox's own meter: the rough frequency of a WAV file's left channel (its meter reads a
// stereo file as one interleaved signal).
double SoxFrequency(const std::string& path) {
  const std::string out = RunShell("sox " + path + " -n remix 1 stat");
  const size_t at = out.find("Rough   frequency:");
  // The label is 18 characters long, and atof skips the blanks after it. A missing label gives -1,
  // which no expected frequency is near.
  return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 18);
}

TEST_F(Voice, RatioHalvesAndDoublesTheFrequencyOfASine) {
  // One period of a 1,000 Hz sine at 32 kHz, looped.
  std::vector<s16> period;
  for (int i = 0; i < 32; ++i) period.push_back(s16(std::lround(12000 * std::sin(2 * M_PI * i / 32))));
  PutPcm16(kVoiceBase, period);
  // The ratio is the source step per output sample: at 0.5 the 32-sample period lasts 64 outputs,
  // 500 Hz; at 2.0 it lasts 16, 2,000 Hz.
  for (const auto& [ratio, hz] : {std::pair{1.0f, 1000.0}, std::pair{0.5f, 500.0}, std::pair{2.0f, 2000.0}}) {
    const std::string path = TempPath("sine.wav");
    ASSERT_TRUE(AXHostOpenWav(path.c_str()));
    AXVPB* v = StartPcm(kBaseSample, 32, true, 0, ratio);
    AXHostRunFrames(AI_FRAMES_PER_SECOND);
    AXHostCloseWav();
    // Without this the looping voice would sound on under the next ratio's tone.
    AXFreeVoice(v);
    const double f = SoxFrequency(path);
    EXPECT_NEAR(f, hz, hz * 0.03) << "ratio " << ratio;
  }
}

TEST_F(Voice, LinearInterpolationFallsBetweenSamples) {
  PutPcm16(kVoiceBase, {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000});
  StartPcm(kBaseSample, 8, false, 0, 0.5f);
  AXHostRunFrames(1);
  const std::vector<s16> out = Left();
  // Output i reads position i / 2, so output 1 lies halfway between 0 and 1,000. Output 13, at
  // 6.5, is the last one between two stored samples.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(out[i], 500 * i) << i;
}

TEST_F(Voice, HoldWithoutInterpolationRepeatsSamples) {
  PutPcm16(kVoiceBase, {100, 200, 300, 400});
  StartPcm(kBaseSample, 4, false, 0, 0.5f, AX_SRC_TYPE_NONE);
  AXHostRunFrames(1);
  const std::vector<s16> out = Left();
  const s16 want[8] = {100, 100, 200, 200, 300, 300, 400, 400};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], want[i]) << i;
  EXPECT_EQ(out[8], 0);
}

TEST_F(Voice, VolumeDeltaOver320SamplesRampsLinearly) {
  PutPcm16(kVoiceBase, std::vector<s16>(4, 16000));
  AXVPB* v = StartPcm(kBaseSample, 4, true, 0, 1.0f);
  // From 0 to 0x8000 in 320 samples, then held.
  AXVoiceVolume ve{0, s16(0x8000 / 320)};
  AXSetVoiceVe(v, &ve);
  AXHostRunFrames(2);
  // 0x8000 / 320 truncates to 102, so the ramp ends at 102 * 320 = 32,640; the hold has to set the
  // full gain itself.
  AXVoiceVolume hold{0x8000, 0};
  AXSetVoiceVe(v, &hold);
  AXHostRunFrames(1);
  const std::vector<s16> out = Left();
  // The gain steps after each sample: output 0 is silent, output 1 is 16000 * 102 >> 15 = 49. The
  // ramp runs on across the frame border at 160.
  for (int i = 0; i < 320; ++i) ASSERT_EQ(out[i], (16000 * (i * 102)) >> 15) << i;
  for (int i = 320; i < 480; ++i) ASSERT_EQ(out[i], 16000) << i;
}

TEST_F(Voice, MixGainDeltaRampsAndStopsWithoutItsControlBit) {
  PutPcm16(kVoiceBase, std::vector<s16>(4, 16000));
  AXVPB* v = StartPcm(kBaseSample, 4, true, 0, 1.0f);
  AXVoiceMix mix{};
  mix.vL = 0x8000;
  mix.vDeltaL = -0x8000 / 320;
  mix.vR = 0x4000;
  mix.vDeltaR = 0x20;
  AXSetVoiceMix(v, &mix);
  AXSetVoiceMixCtrl(v, AX_MIXCTRL_L | AX_MIXCTRL_R | AX_MIXCTRL_RAMP);
  AXHostRunFrames(1);
  AXSetVoiceMixCtrl(v, AX_MIXCTRL_L | AX_MIXCTRL_R);  // the gains stay where the ramp left them
  AXHostRunFrames(1);
  const std::vector<s16>& out = Captured();
  for (int i = 0; i < 160; ++i) {
    ASSERT_EQ(out[2 * i], (16000 * (0x8000 - 102 * i)) >> 15) << i;
    ASSERT_EQ(out[2 * i + 1], (16000 * (0x4000 + 0x20 * i)) >> 15) << i;
  }
  // The deltas are still set but no longer applied. Left stays at gain 32768 - 16320 = 16448,
  // output 8,031; right at 16384 + 5120 = 21504, output 10,500.
  for (int i = 160; i < 320; ++i) {
    ASSERT_EQ(out[2 * i], (16000 * (0x8000 - 102 * 160)) >> 15) << i;
    ASSERT_EQ(out[2 * i + 1], (16000 * (0x4000 + 0x20 * 160)) >> 15) << i;
  }
}

TEST_F(Voice, ControlBitsGateTheirGains) {
  PutPcm16(kVoiceBase, std::vector<s16>(4, 10000));
  AXVPB* v = StartPcm(kBaseSample, 4, true, 0, 1.0f);
  AXVoiceMix mix{};
  mix.vL = mix.vR = mix.vS = 0x8000;
  AXSetVoiceMix(v, &mix);
  const struct {
    u32 ctrl;
    s16 left, right;
  } cases[] = {
      {0, 0, 0},
      {AX_MIXCTRL_L, 10000, 0},
      {AX_MIXCTRL_R, 0, 10000},
      {AX_MIXCTRL_S, 7070, 7070},  // surround folds into both sides at -3 dB
      {AX_MIXCTRL_L | AX_MIXCTRL_R | AX_MIXCTRL_S, 17070, 17070},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that indexes 100 and 101, the two sides of sample 50, belong to
    // the frame just run.
    Captured().clear();
    AXSetVoiceMixCtrl(v, c.ctrl);
    AXHostRunFrames(1);
    EXPECT_EQ(Captured()[100], c.left) << std::hex << c.ctrl;
    EXPECT_EQ(Captured()[101], c.right) << std::hex << c.ctrl;
  }
}

// The callback gets only the voice, so its findings go into statics. It reads userContext while
// that still holds the dropped owner's value, not the new one's.
struct Dropped {
  static int count;
  static uintptr_t last;
  static void Note(void* vpb) {
    ++count;
    last = static_cast<AXVPB*>(vpb)->userContext;
  }
};
int Dropped::count = 0;
uintptr_t Dropped::last = 0;

TEST_F(Voice, LowerPriorityVoiceIsDroppedThroughItsCallback) {
  Dropped::count = 0;
  std::vector<AXVPB*> held;
  for (u32 i = 0; i < AX_MAX_VOICES; ++i) {
    // Voice 10 has priority 5, voice 20 has 3 and the others 20; the context 100 + i tells which
    // one was dropped.
    AXVPB* v = AXAcquireVoice(i == 10 ? 5 : i == 20 ? 3 : 20, Dropped::Note, 100 + i);
    ASSERT_NE(v, nullptr);
    held.push_back(v);
  }
  EXPECT_EQ(AXAcquireVoice(3, Dropped::Note, 1), nullptr);  // every voice is of equal or higher priority
  EXPECT_EQ(Dropped::count, 0);
  AXVPB* v = AXAcquireVoice(4, Dropped::Note, 7);
  ASSERT_EQ(v, held[20]);  // the lowest one below 4
  EXPECT_EQ(Dropped::count, 1);
  EXPECT_EQ(Dropped::last, 120u);
  EXPECT_EQ(v->userContext, 7u);
  // Voice 20 now has priority 4 itself, and an equal priority doesn't displace it.
  EXPECT_EQ(AXAcquireVoice(4, Dropped::Note, 9), nullptr);
  EXPECT_EQ(Dropped::count, 1);
  // Voices at 4, 5 and 20 are all below 31; the lowest goes, and the callback sees context 7 from
  // its second owner.
  EXPECT_EQ(AXAcquireVoice(31, Dropped::Note, 8), held[20]);
  EXPECT_EQ(Dropped::last, 7u);
  EXPECT_EQ(AXAcquireVoice(0, nullptr, 0), nullptr);
  // Refused although voices of lower priority are held: 31 is the highest priority accepted.
  EXPECT_EQ(AXAcquireVoice(32, nullptr, 0), nullptr);
}

TEST_F(Voice, SettersIgnoreVoicesThatAreNotAcquired) {
  AXVPB* v = AXAcquireVoice(5, nullptr, 0);
  AXFreeVoice(v);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  // A record that AXAcquireVoice never handed out.
  AXVPB stranger{};
  AXSetVoiceState(&stranger, AX_PB_STATE_RUN);
  AXFreeVoice(&stranger);
  AXFreeVoice(nullptr);
  EXPECT_TRUE(AXIsVoiceStopped(v));
  AXHostRunFrames(1);
  for (s16 s : Captured()) ASSERT_EQ(s, 0);
}

}  // namespace
