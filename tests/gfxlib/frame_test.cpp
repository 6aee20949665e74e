// The screen context's set-up and frame cycle, run headless: the one-message handshake, the
// picture switched on at the first release, the breakpoint ring, the volatile buffer and the
// frame counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "gfxlib/device.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/services.h"
#include "platform/gx/gx_host.h"
#include "platform/vi/vi_host.h"
#include "sizecheckinghooks.h"
#include "testing/gx_frame.h"

namespace {

using RP = QelGLInternal::RenderContextPrivate;
using QelGL::RenderContextExtension;

// Frames alternate between the two colours, so the colour of one pixel tells which frame has been
// copied or shown.
constexpr GXColor kRed = {255, 0, 0, 255};
constexpr GXColor kBlue = {0, 0, 255, 255};

struct Rgb {
  u8 r, g, b;
};

// A pixel of the last display copy as the copy made it.
Rgb DisplayCopyPixel(u32 x, u32 y) {
  u32 width = 0, height = 0;
  const u8* rgba = nullptr;
  // Without a frame, or outside it, the result is {1, 1, 1}: it passes IsBlack but is not exactly
  // zero, so a test that must tell a black picture from a missing one compares with 0.
  if (!GXHostGetDisplayFrame(&width, &height, &rgba) || x >= width || y >= height) return {1, 1, 1};
  const u8* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2]};
}

// A pixel of the picture the video interface shows.
Rgb ShownPixel(u32 x, u32 y) {
  std::vector<u8> rgba;
  u32 width = 0, height = 0;
  if (!VIHostReadShownYuv422(&rgba, &width, &height) || x >= width || y >= height) return {1, 1, 1};
  const u8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2]};
}

// The limits are wide because the shown picture is kept as YUV 4:2:2, and the way there and back
// does not return the exact RGB values.
bool IsBlack(Rgb c) { return c.r < 24 && c.g < 24 && c.b < 24; }
bool IsRed(Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
bool IsBlue(Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; }

int FrameCountCalls(const std::string& name) {
  int n = 0;
  // rfind from position 0 tests the start of the line only. The bracket belongs to the pattern, so
  // a longer function name that begins with the same letters is not counted.
  for (const std::string& line : GXHostCallLog()) n += line.rfind(name + "(", 0) == 0 ? 1 : 0;
  return n;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame buffer outlives the processor's set-up: what an earlier test drew goes first.
    tools::gxframe::ResetFrame({0, 0, 0, 255}, 640, 448);
    VIHostSetTvFormat(VI_NTSC);
    // The counter is static and would go on from the previous test, while the tests compare it
    // with fixed numbers.
    QelGL::RenderContext::gCurrentFrameNumber = 0;
    m_device = new QelGL::Device();
    m_device->Init();
    // The frame buffers are not set up here, so a test can still change sync, origin or size
    // before it calls SetUpScreen.
    m_screen = m_device->NewRenderContext();
  }
  // Deleting the device must also take the screen context with it, which the check for live blocks
  // confirms. The checks therefore come after the delete.
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    delete m_device;
    EXPECT_TRUE(SizeCheckingHooks::Live().empty()) << "blocks left after the device went";
    EXPECT_EQ(SizeCheckingHooks::BadFrees(), 0) << "frees that did not pass the size allocated";
    EXPECT_EQ(RP::gGPBreakPointHead.load(), RP::gGPBreakPointTail.load()) << "breakpoints left pending";
    // A full ring also has its head at its tail, so equal positions do not prove it empty; each
    // entry is asked as well.
    for (const RP::GPBreak& entry : RP::gGPBreaklist) EXPECT_FALSE(entry.IsPending());
  }

  void SetUpScreen() {
    // ASSERT leaves only this helper, not the test that called it, so after a failure the test
    // still runs on.
    ASSERT_TRUE(m_screen->SetupFrameBuffers());
    tools::gxframe::SetScreenDrawing(640, 448);
  }
  // Leaves the frame open: the caller ends it, and can wait for a retrace or read the counter
  // first. The rectangle covers the pixel (10, 10) that the tests read.
  void DrawFrame(GXColor colour) {
    m_screen->BeginFrame();
    tools::gxframe::Rect(0, 0, 32, 32, colour);
  }

  // A member, so it is in place before SetUp allocates the device and still there when TearDown
  // looks for blocks left over.
  SizeCheckingHooks::Scope m_hooks;
  QelGL::Device* m_device = nullptr;
  // Owned by the device; no test deletes it.
  QelGL::RenderContext* m_screen = nullptr;
};

TEST_F(FrameTest, TenHeadlessFrames) {
  SetUpScreen();
  GXHostClearCallLog();
  GXHostSetCallLog(true);
  const u32 start = VIGetRetraceCount();

  // Frame 1 has no frame before it, so its EndFrame returns at once. Its copy is queued behind a
  // breakpoint and runs only when the next retrace releases it, and the picture needs one retrace
  // more.
  DrawFrame(kRed);
  m_screen->EndFrame();
  EXPECT_EQ(VIGetRetraceCount(), start) << "the first EndFrame does not wait";
  EXPECT_TRUE(IsBlack(DisplayCopyPixel(10, 10))) << "the frame's copy waits for its release";
  EXPECT_TRUE(VIHostIsBlack());
  EXPECT_EQ(m_screen->GetBlackFrames(), 1u);

  VIWaitForRetrace();  // releases the frame
  EXPECT_TRUE(IsRed(DisplayCopyPixel(10, 10)));
  EXPECT_EQ(m_screen->GetBlackFrames(), 0u);
  EXPECT_TRUE(VIHostIsBlack()) << "the picture comes on with the next retrace";

  for (int frame = 2; frame <= 10; ++frame) {
    // Odd frames are red and even ones blue, so 9 is red and 10 blue. The retrace wait comes
    // before EndFrame and releases the previous frame, which leaves EndFrame nothing to wait for.
    DrawFrame(frame % 2 ? kRed : kBlue);
    VIWaitForRetrace();  // the game's frame-rate wait
    const u32 before = VIGetRetraceCount();
    m_screen->EndFrame();
    EXPECT_EQ(VIGetRetraceCount(), before) << "frame " << frame << ": the previous one was released already";
  }
  EXPECT_FALSE(VIHostIsBlack());
  EXPECT_TRUE(IsRed(ShownPixel(10, 10))) << "frame 9 shows while frame 10 waits for its retrace";
  // The log counts the calls, not the copies carried out: the tenth is in it although frame 10 is
  // still held.
  EXPECT_EQ(FrameCountCalls("GXCopyDisp"), 10) << "one display copy per frame";
  EXPECT_EQ(FrameCountCalls("GXSetDrawSync"), 10) << "one end-of-frame token per frame";
  EXPECT_EQ(QelGL::RenderContext::gCurrentFrameNumber, 10u);

  RenderContextExtension::WaitForDrawsToComplete();
  // Waiting for the draws adds 5 to the frame number, here 10 + 5.
  EXPECT_EQ(QelGL::RenderContext::gCurrentFrameNumber, 15u);
  EXPECT_TRUE(IsBlue(DisplayCopyPixel(10, 10))) << "waiting for the draws released frame 10";
}

// Only one frame may be pending. Without a retrace between them, the second EndFrame has to let
// one pass, which releases frame 1 and makes room for frame 2; that one is then held, so
// gEndFrameProcessed reads false.
TEST_F(FrameTest, SecondEndFrameWaitsForTheRetraceThatReleasesTheFirst) {
  SetUpScreen();
  DrawFrame(kRed);
  m_screen->EndFrame();
  const u32 before = VIGetRetraceCount();
  DrawFrame(kBlue);
  m_screen->EndFrame();
  EXPECT_EQ(VIGetRetraceCount(), before + 1);
  EXPECT_TRUE(IsRed(DisplayCopyPixel(10, 10))) << "frame 1 released, frame 2 held";
  EXPECT_FALSE(RP::gEndFrameProcessed.load());
}

TEST_F(FrameTest, WithoutSyncAFrameIsReleasedAtItsBreakpoint) {
  // Without sync the frame does not wait for a retrace: when EndFrame returns, its copy has
  // already been made.
  m_screen->SetSyncToVBL(false);
  SetUpScreen();
  const u32 start = VIGetRetraceCount();
  for (GXColor colour : {kRed, kBlue, kRed}) {
    DrawFrame(colour);
    m_screen->EndFrame();
    EXPECT_TRUE(RP::gEndFrameProcessed.load());
    const Rgb copied = DisplayCopyPixel(10, 10);
    EXPECT_TRUE(colour.r ? IsRed(copied) : IsBlue(copied));
  }
  EXPECT_EQ(VIGetRetraceCount(), start) << "no frame waited for a retrace";
  EXPECT_EQ(m_screen->GetBlackFrames(), 0u);
  // The copies need no retrace, but the video interface still takes up the new picture and the end
  // of black with one.
  VIWaitForRetrace();
  EXPECT_FALSE(VIHostIsBlack());
  EXPECT_TRUE(IsRed(ShownPixel(10, 10)));
}

// With retraces from the host's retrace thread, EndFrame waits for them instead of making them.
TEST_F(FrameTest, FramesGoOnInRealTime) {
  VIHostSetRealtime(true);
  SetUpScreen();
  for (GXColor colour : {kRed, kBlue, kRed}) {
    DrawFrame(colour);
    m_screen->EndFrame();
  }
  // The last frame may still be held when the loop ends. This wait lets it out before its pixel is
  // read, and adds 5 to the three frames, which gives 8.
  RenderContextExtension::WaitForDrawsToComplete();
  // The setting belongs to the host and not to the device, so it is put back before the test ends.
  VIHostSetRealtime(false);
  EXPECT_EQ(QelGL::RenderContext::gCurrentFrameNumber, 8u);
  EXPECT_TRUE(IsRed(DisplayCopyPixel(10, 10)));
  EXPECT_EQ(m_screen->GetBlackFrames(), 0u);
}

TEST_F(FrameTest, SetUpUsesTheAdjustedModeAndRunsItsOneTimePartOnce) {
  SetUpScreen();
  void* first = nullptr;
  GXRenderModeObj* mode = nullptr;
  m_screen->GetScreenExtension().GetXFBInformation(first, mode);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->fbWidth, 640);
  EXPECT_EQ(mode->efbHeight, 448);
  EXPECT_EQ(mode->xfbHeight, 448) << "480 lines less 16 at top and bottom";
  // Compared with 0 and not through IsBlack, since a pixel that could not be read comes back as 1.
  EXPECT_EQ(ShownPixel(10, 10).r, 0) << "the frame buffer starts black";

  GXHostClearCallLog();
  GXHostSetCallLog(true);
  ASSERT_TRUE(m_screen->SetupFrameBuffers());
  void* second = nullptr;
  m_screen->GetScreenExtension().GetXFBInformation(second, mode);
  EXPECT_EQ(second, first) << "a frame buffer that is big enough is kept";
  EXPECT_EQ(FrameCountCalls("GXInit"), 0);

  m_screen->GetScreenExtension().SetVISize(-1, 480);
  // At two bytes a pixel, 640 x 448 takes 573440 bytes and 640 x 480 takes 614400, so the buffer
  // kept until now is too small and has to be replaced.
  ASSERT_TRUE(m_screen->SetupFrameBuffers());
  void* third = nullptr;
  m_screen->GetScreenExtension().GetXFBInformation(third, mode);
  EXPECT_EQ(mode->xfbHeight, 480);
  EXPECT_NE(third, nullptr);
  EXPECT_EQ(SizeCheckingHooks::BadFrees(), 0) << "the smaller buffer went with its size";
}

// Each axis is held to its own range, 0 to 80 across and 0 to 32 down, and the four values passed
// leave it at both ends. The same limits apply to an origin stored before set-up and to one set
// afterwards.
TEST_F(FrameTest, VideoOriginIsKeptToItsRange) {
  m_screen->GetScreenExtension().SetVideoOrigin(-100, 100);  // before set-up: an override
  SetUpScreen();
  GXRenderModeObj* mode = nullptr;
  void* frameBuffer = nullptr;
  m_screen->GetScreenExtension().GetXFBInformation(frameBuffer, mode);
  EXPECT_EQ(mode->viXOrigin, 0);
  EXPECT_EQ(mode->viYOrigin, 32);
  m_screen->GetScreenExtension().SetVideoOrigin(100, -100);  // after: at once
  // Read from the host's video interface, to show that the new origin got there without another
  // set-up.
  EXPECT_EQ(VIHostGetRenderMode()->viXOrigin, 80);
  EXPECT_EQ(VIHostGetRenderMode()->viYOrigin, 0);
}

TEST_F(FrameTest, StuffedBytesLandInOrderAndTheBufferRewindsEachFrame) {
  SetUpScreen();
  QelGL::GCBuffer* buffer = RenderContextExtension::GetCurrentVolatileBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->msize, 0x10000u);
  std::vector<u8> data(45);  // one 32-byte burst, one 8-byte store, five single bytes
  // The values 1 to 45 all differ and none is 0, so a piece that is missing, doubled or out of
  // place shows in the comparison.
  std::iota(data.begin(), data.end(), u8{1});
  void* writeBefore = nullptr;
  void* writeAfter = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writeBefore);
  // 64 is the 45 bytes rounded up to whole 32-byte bursts. While stuffing is on, the writes go to
  // this address and not to the command stream, which the two write pointers confirm.
  RenderContextExtension::StartDataStuffing(buffer->mcurrent, 64);
  RenderContextExtension::StuffData(data.data(), static_cast<uint32_t>(data.size()));
  RenderContextExtension::StopDataStuffing();
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &writeAfter);
  EXPECT_EQ(std::vector<u8>(buffer->mcurrent, buffer->mcurrent + data.size()), data);
  EXPECT_EQ(writeAfter, writeBefore) << "nothing reached the command stream";
  EXPECT_FALSE(RenderContextExtension::gDataStuffing);
  // Stuffing leaves mcurrent where it was; the caller moves it past the bytes. EndFrame takes the
  // distance from mbegin as the use of the frame.
  buffer->mcurrent += data.size();

  DrawFrame(kRed);
  // Any non-null pointer would do here; the test only needs to see EndFrame clear it.
  QelGL::GeoPrim::gLastIdentifier = data.data();
  m_screen->EndFrame();
  EXPECT_EQ(QelGL::GeoPrim::gLastIdentifier, nullptr) << "the next primitive forgets the copies it made";
  EXPECT_EQ(RenderContextExtension::GetCurrentVolatileBuffer(), buffer) << "only the first slot is filled";
  EXPECT_EQ(buffer->mcurrent, buffer->mbegin);
  EXPECT_EQ(buffer->mhighWater, data.size());
  // The second frame uses 8 bytes, less than the 45 before it, so the high-water mark must not
  // follow it down.
  buffer->mcurrent += 8;
  VIWaitForRetrace();
  m_screen->EndFrame();
  EXPECT_EQ(buffer->mcurrent, buffer->mbegin);
  EXPECT_EQ(buffer->mhighWater, data.size()) << "the most one frame used";
}

TEST_F(FrameTest, DebugTokenAfterTheLastComesBackToTheFirst) {
  SetUpScreen();
  // One step before the last token: the first call gives 0xDFFF, the second goes back to 0x8001.
  RP::gCurrentToken = 0xDFFE;
  RenderContextExtension::SendDebugToken();
  EXPECT_EQ(RP::gCurrentToken, 0xDFFF);
  RenderContextExtension::SendDebugToken();
  EXPECT_EQ(RP::gCurrentToken, 0x8001);
  // The processor has to work through the stream before the register can show the last token sent.
  GXDrawDone();
  EXPECT_EQ(GXReadDrawSync(), 0x8001);
  // The token counter is static. 0x8000 is the value before the first token, so the next one sent
  // is 0x8001 again.
  RP::gCurrentToken = 0x8000;
}

TEST_F(FrameTest, WaitWithNothingQueuedReturnsAtOnce) {
  const u32 before = VIGetRetraceCount();
  RenderContextExtension::WaitForDrawsToComplete();
  EXPECT_EQ(VIGetRetraceCount(), before);
  // The counter moves by 5 even when no frame was drawn.
  EXPECT_EQ(QelGL::RenderContext::gCurrentFrameNumber, 5u);
}

// Where each stop found the processor: the breakpoint's value and the last token it had passed.
std::vector<std::pair<uint32_t, u16>> g_stops;

// Does not release the breakpoint, so the processor stays at the stop until the test releases it.
void RecordStop(uint32_t value) { g_stops.emplace_back(value, GXReadDrawSync()); }

// Releases from within the callback, so stops queued one behind another run through without help
// from the test.
void RecordStopAndRelease(uint32_t value) {
  RecordStop(value);
  RP::ReleaseGPBreakPoint();
}

constexpr u16 kFirstTestToken = 0x100;

TEST_F(FrameTest, BreakpointsStopTheProcessorInFifoOrderAndAFullRingRefusesTheNext) {
  SetUpScreen();
  g_stops.clear();
  for (uint32_t i = 0; i < RP::kGPBreakEntries; ++i) {
    // The token goes in ahead of its breakpoint, so at stop i the last token passed is 0x100 + i.
    // A higher one would mean that the processor had run past the stop.
    GXSetDrawSync(static_cast<u16>(kFirstTestToken + i));
    ASSERT_TRUE(RP::SetGPBreakPoint(i, RecordStop));
  }
  EXPECT_EQ(g_stops.size(), 1u) << "the processor holds at the first stop";
  const uint32_t head = RP::gGPBreakPointHead.load();
  // The ring is full and no retrace will release these stops, so the call has to fail. In a full
  // ring the head stands on the oldest entry, which is why the value read there below is 0.
  EXPECT_FALSE(RP::SetGPBreakPoint(999, RecordStop)) << "no pending entry is overwritten";
  EXPECT_EQ(RP::gGPBreakPointHead.load(), head);
  EXPECT_EQ(RP::gGPBreaklist[head].GetValue(), 0u) << "the oldest entry is intact";

  // Each release lets the processor run to the next stop, whose callback records it; the last one
  // leaves no breakpoint set.
  for (uint32_t i = 0; i < RP::kGPBreakEntries; ++i) RP::ReleaseGPBreakPoint();
  std::vector<std::pair<uint32_t, u16>> expected;
  for (uint32_t i = 0; i < RP::kGPBreakEntries; ++i) expected.emplace_back(i, static_cast<u16>(kFirstTestToken + i));
  EXPECT_EQ(g_stops, expected);
  EXPECT_FALSE(RP::GPBreak::gBreakSet.load());
}

TEST_F(FrameTest, FullRingWaitsForTheRetraceThatDrainsIt) {
  SetUpScreen();
  g_stops.clear();
  DrawFrame(kRed);
  m_screen->EndFrame();  // its stop holds the processor until the next retrace
  // Starts at 1 because the frame's own stop already takes one entry, so this loop fills exactly
  // the rest of the ring.
  for (uint32_t i = 1; i < RP::kGPBreakEntries; ++i) {
    GXSetDrawSync(static_cast<u16>(kFirstTestToken + i));
    ASSERT_TRUE(RP::SetGPBreakPoint(i, RecordStopAndRelease));
  }
  EXPECT_TRUE(g_stops.empty()) << "all behind the frame's stop";
  const u32 before = VIGetRetraceCount();
  // No entry is free, but here a retrace can help: it releases the frame, and the stops behind it
  // then release themselves. The call waits for that one retrace and then succeeds.
  EXPECT_TRUE(RP::SetGPBreakPoint(RP::kGPBreakEntries, RecordStopAndRelease));
  EXPECT_EQ(VIGetRetraceCount(), before + 1);
  ASSERT_EQ(g_stops.size(), RP::kGPBreakEntries);
  for (uint32_t i = 0; i < RP::kGPBreakEntries; ++i) EXPECT_EQ(g_stops[i].first, i + 1);
  EXPECT_TRUE(IsRed(DisplayCopyPixel(10, 10))) << "the frame went out first";
}

// Leaves a mark on stderr that the death test looks for ahead of the message, which proves that
// the installed handler was called. It returns, and the process still ends with the panic code.
int ReportAbort() {
  std::fprintf(stderr, "abort handler\n");
  return 0;
}

struct SetUpStop {
  const char* name;
  u32 tvFormat;
  float width, height;
  const char* message;
};

// The size rows lie one past a limit: 641 against 640, 449 against 448, 127 against 128. 449 and
// 127 are odd as well, so their messages also show that the range is checked before the multiple
// of 2.
const SetUpStop kSetUpStops[] = {
    {"wider than the VI", VI_NTSC, 641, 448, "must not exceed the width of the VI"},
    {"taller than the frame buffer", VI_NTSC, 640, 449, "must be less than the external frame buffer height"},
    {"under 128 lines", VI_NTSC, 640, 127, "must be a minimum of 128 pixels"},
    {"odd height", VI_NTSC, 640, 447, "must a multiple of 2"},
    {"unknown TV format", VI_DEBUG, 640, 448, "Invalid TV format"},
};

using FrameDeathTest = FrameTest;

TEST_F(FrameDeathTest, SetUpStopsOnASizeTheModeCannotShow) {
  for (const SetUpStop& stop : kSetUpStops) {
    SCOPED_TRACE(stop.name);
    // The statement runs in a child process, so the handler, the TV format and the size set there
    // do not reach the next row. If set-up returned instead of stopping, the child would not exit
    // with the panic code and the row would fail.
    EXPECT_EXIT(
        {
          QelGL::SetAbortHandler(ReportAbort);
          VIHostSetTvFormat(stop.tvFormat);
          m_screen->SetSize(stop.width, stop.height);
          m_screen->SetupFrameBuffers();
        },
        ::testing::ExitedWithCode(OS_HOST_EXIT_PANIC), std::string("abort handler.*rendercontext.*") + stop.message);
  }
}

}  // namespace
