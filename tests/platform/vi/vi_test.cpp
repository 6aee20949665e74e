// Retraces, their callbacks and the frame buffer hand-over.

#include "platform/vi/vi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/os.h"
#include "platform/vi/vi_host.h"

namespace {

// One callback as it was seen. `lockWasFree` is the level OSDisableInterrupts returned, so FALSE
// means the caller already held the lock.
struct Call {
  char which;
  u32 count;
  BOOL lockWasFree;
};
// The callbacks are plain functions without a context argument, so they reach the running test's
// vector through this pointer.
std::vector<Call>* g_calls = nullptr;

// Appends under the interrupt lock, because in realtime mode the call can come from another thread
// than the test's.
void Note(char which, u32 count) {
  BOOL level = OSDisableInterrupts();
  g_calls->push_back({which, count, level});
  OSRestoreInterrupts(level);
}
void Pre(u32 count) { Note('<', count); }
void Post(u32 count) { Note('>', count); }

class Retrace : public ::testing::Test {
 protected:
  void SetUp() override {
    VIInit();
    g_calls = &m_calls;
  }
  // Callbacks go before `m_calls` is destroyed, as a later retrace would otherwise write through a
  // dangling `g_calls`. The host listener is not reset here; a test that sets one clears it
  // itself.
  void TearDown() override {
    VISetPreRetraceCallback(nullptr);
    VISetPostRetraceCallback(nullptr);
    VIHostSetRealtime(false);
  }
  std::vector<Call> m_calls;
};

TEST_F(Retrace, HeadlessWaitIsOneRetraceWithPreThenPostCallbackHoldingTheLock) {
  EXPECT_EQ(VISetPreRetraceCallback(Pre), nullptr);
  EXPECT_EQ(VISetPostRetraceCallback(Post), nullptr);
  u32 start = VIGetRetraceCount();
  VIWaitForRetrace();
  VIWaitForRetrace();
  EXPECT_EQ(VIGetRetraceCount(), start + 2);
  ASSERT_EQ(m_calls.size(), 4u);
  const char order[] = {'<', '>', '<', '>'};
  for (size_t i = 0; i < m_calls.size(); ++i) {
    EXPECT_EQ(m_calls[i].which, order[i]);
    // Two calls share each count: entries 0 and 1 carry start + 1, entries 2 and 3 carry start +
    // 2.
    EXPECT_EQ(m_calls[i].count, start + 1 + i / 2);
    EXPECT_FALSE(m_calls[i].lockWasFree);
  }
  // The setter hands back the callback it replaces. Only Pre is left, so the next retrace adds one
  // call to the four.
  EXPECT_EQ(VISetPostRetraceCallback(nullptr), &Post);
  VIWaitForRetrace();
  EXPECT_EQ(m_calls.size(), 5u) << "a removed callback is not called";
}

// The host listener (the audio mix) waits for threads that take the interrupt lock: it runs
// outside it even for a thread that waits for the retrace with interrupts disabled, which holds
// the lock again afterwards.
TEST_F(Retrace, TheHostListenerRunsOutsideTheLockOfAWaiterThatHoldsIt) {
  VIHostSetRetraceListener(Pre);
  BOOL outer = OSDisableInterrupts();
  VIWaitForRetrace();
  // Disabling again reads the state the wait left behind: FALSE here means the lock was taken back
  // before the wait returned.
  const BOOL after = OSDisableInterrupts();
  OSRestoreInterrupts(outer);
  VIHostSetRetraceListener(nullptr);
  ASSERT_EQ(m_calls.size(), 1u);
  EXPECT_TRUE(m_calls[0].lockWasFree);
  EXPECT_FALSE(after);
}

TEST_F(Retrace, NextFrameBufferIsShownOnlyAfterFlushAndRetrace) {
  // Static, because the layer still points at fbB when the test body ends.
  alignas(32) static u8 fbA[64], fbB[64];
  VISetNextFrameBuffer(fbA);
  VIFlush();
  VIWaitForRetrace();
  ASSERT_EQ(VIGetCurrentFrameBuffer(), fbA);

  VISetNextFrameBuffer(fbB);
  EXPECT_EQ(VIGetNextFrameBuffer(), fbB);
  VIWaitForRetrace();
  EXPECT_EQ(VIGetCurrentFrameBuffer(), fbA) << "not flushed yet";
  VIFlush();
  EXPECT_EQ(VIGetCurrentFrameBuffer(), fbA) << "flushed, but no retrace yet";
  VIWaitForRetrace();
  EXPECT_EQ(VIGetCurrentFrameBuffer(), fbB);
}

TEST_F(Retrace, BlackTakesEffectLikeTheFrameBuffer) {
  VISetBlack(TRUE);
  VIWaitForRetrace();
  EXPECT_FALSE(VIHostIsBlack());
  VIFlush();
  VIWaitForRetrace();
  EXPECT_TRUE(VIHostIsBlack());
  // Also leaves the output unblanked for the tests that follow.
  VISetBlack(FALSE);
  VIFlush();
  VIWaitForRetrace();
  EXPECT_FALSE(VIHostIsBlack());
}

TEST_F(Retrace, FieldsAlternate) {
  // Which field comes first depends on the retraces made so far, so only the change and the return
  // are checked.
  u32 a = VIGetNextField();
  VIWaitForRetrace();
  u32 b = VIGetNextField();
  EXPECT_NE(a, b);
  VIWaitForRetrace();
  EXPECT_EQ(VIGetNextField(), a);
}

TEST_F(Retrace, RealtimeWaitsForTheRetraceThread) {
  VISetPostRetraceCallback(Post);
  VIHostSetRealtime(true);
  u32 start = VIGetRetraceCount();
  for (int i = 0; i < 3; ++i) {
    VIWaitForRetrace();
  }
  VIHostSetRealtime(false);
  // The lock keeps callbacks from appending while `m_calls` is read. The checks are lower bounds
  // because the retrace thread may have made more than the three awaited.
  BOOL level = OSDisableInterrupts();
  EXPECT_GE(VIGetRetraceCount(), start + 3);
  ASSERT_GE(m_calls.size(), 3u);
  EXPECT_FALSE(m_calls[0].lockWasFree);
  OSRestoreInterrupts(level);
}

TEST_F(Retrace, AFrameThatTookFiveRetracesMakesThemWithTheirCallbacks) {
  VISetPreRetraceCallback(Pre);
  VISetPostRetraceCallback(Post);
  const u32 start = VIGetRetraceCount();
  // One call stands for five retraces, each with a pre and a post callback, hence ten entries.
  VIHostWaitForRetraces(5);
  EXPECT_EQ(VIGetRetraceCount(), start + 5);
  ASSERT_EQ(m_calls.size(), 10u);
  for (size_t i = 0; i < m_calls.size(); ++i) {
    EXPECT_EQ(m_calls[i].which, i % 2 == 0 ? '<' : '>');
    EXPECT_EQ(m_calls[i].count, start + 1 + i / 2);
  }
}

// A small display mode and its buffer in the Y Cb Y Cr layout, rows of 16 pixels.
constexpr u16 kW = 16, kH = 4;
// Two bytes per pixel: 16 * 4 * 2 = 128 bytes, four for each pair of pixels.
alignas(32) u8 g_yuv[kW * kH * 2];

// Sets the size that ReadShown expects back, so it has to run before the first read.
void ConfigureSmallMode() {
  GXRenderModeObj mode{};
  mode.viTVmode = VI_TVMODE(VI_NTSC, VI_INTERLACE);
  mode.fbWidth = kW;
  mode.efbHeight = kH;
  mode.xfbHeight = kH;
  VIConfigure(&mode);
}

// Queues the buffer and the black flag together; a single flush and retrace brings both into
// effect.
void Show(void* fb, BOOL black) {
  VISetNextFrameBuffer(fb);
  VISetBlack(black);
  VIFlush();
  VIWaitForRetrace();
}

std::vector<u8> ReadShown() {
  std::vector<u8> rgba;
  u32 w = 0, h = 0;
  EXPECT_TRUE(VIHostReadShownYuv422(&rgba, &w, &h));
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  return rgba;
}

TEST_F(Retrace, ShownBufferReadsBackFromItsYuv) {
  ConfigureSmallMode();
  // The program's own fill: black in the video layout.
  for (size_t i = 0; i < sizeof g_yuv; i += 4) {
    g_yuv[i] = 0x10, g_yuv[i + 1] = 0x80, g_yuv[i + 2] = 0x10, g_yuv[i + 3] = 0x80;
  }
  Show(g_yuv, FALSE);
  std::vector<u8> rgba = ReadShown();
  for (size_t i = 0; i < rgba.size(); i += 4) {
    ASSERT_EQ(std::vector<u8>(rgba.begin() + i, rgba.begin() + i + 4), (std::vector<u8>{0, 0, 0, 255})) << i / 4;
  }
  // White (Y 235) and pure red (Y 81, Cb 90, Cr 240) pairs; each pair shares its chroma.
  const u8 pairs[2][4] = {{235, 128, 235, 128}, {81, 90, 81, 240}};
  // Written straight into the buffer on show, with no flush or retrace, so the read must convert
  // its present bytes. White covers rgba bytes 0 to 7, and red starts at byte 8.
  for (int k = 0; k < 2; ++k) std::memcpy(g_yuv + k * 4, pairs[k], 4);
  rgba = ReadShown();
  EXPECT_EQ(std::vector<u8>(rgba.begin(), rgba.begin() + 8), (std::vector<u8>{255, 255, 255, 255, 255, 255, 255, 255}));
  EXPECT_NEAR(rgba[8], 255, 2);
  EXPECT_NEAR(rgba[9], 0, 2);
  EXPECT_NEAR(rgba[10], 0, 2);

  // The buffer still holds the white and red pairs, so zero colour here comes from the black flag
  // and not from the pixels.
  Show(g_yuv, TRUE);
  rgba = ReadShown();
  for (size_t i = 0; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i] | rgba[i + 1] | rgba[i + 2], 0) << "blacked out";
  Show(nullptr, FALSE);
  u32 w, h;
  EXPECT_FALSE(VIHostReadShownYuv422(&rgba, &w, &h)) << "nothing shown";
}

TEST(VideoMode, TvFormatNamesOfTheHostOption) {
  const struct {
    const char* name;
    u32 format;
  } kNames[] = {{"ntsc", VI_NTSC}, {"pal", VI_PAL}, {"mpal", VI_MPAL}, {"eurgb60", VI_EURGB60}};
  for (const auto& n : kNames) {
    // Set to 99 for each name, so a match has to come from the look-up and not from the previous
    // round.
    u32 format = 99;
    ASSERT_TRUE(VIHostTvFormatFromName(n.name, &format)) << n.name;
    VIHostSetTvFormat(format);
    EXPECT_EQ(VIGetTvFormat(), n.format) << n.name;
  }
  // The format outlives the test, and the next one expects to start from NTSC.
  VIHostSetTvFormat(VI_NTSC);
  u32 format = 99;
  // Names match exactly, case included, and a refused name, null too, leaves the output at 99.
  for (const char* bad : {"PAL", "secam", "", "pal60"}) EXPECT_FALSE(VIHostTvFormatFromName(bad, &format)) << bad;
  EXPECT_FALSE(VIHostTvFormatFromName(nullptr, &format));
  EXPECT_EQ(format, 99u);
}

TEST(VideoMode, TvFormatAndConfiguredModeFromTheHost) {
  EXPECT_EQ(VIGetTvFormat(), VI_NTSC);
  VIHostSetTvFormat(VI_EURGB60);
  EXPECT_EQ(VIGetTvFormat(), VI_EURGB60);
  VIHostSetTvFormat(VI_NTSC);

  GXRenderModeObj mode{};
  mode.viTVmode = VI_TVMODE(VI_PAL, VI_INTERLACE);
  mode.fbWidth = 640;
  mode.xfbHeight = 528;
  mode.viWidth = 660;
  VIConfigure(&mode);
  mode.fbWidth = 1;  // the layer keeps its own copy
  const GXRenderModeObj* kept = VIHostGetRenderMode();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->fbWidth, 640);
  EXPECT_EQ(kept->viWidth, 660);
  // The format sits above the two scan mode bits: PAL is 1 and interlace 0, so 1 * 4 + 0 = 4.
  EXPECT_EQ(kept->viTVmode, 4u);
}

}  // namespace
