// The core pad layer over scripted ports.
#include "corelib/pad.h"

#include <gtest/gtest.h>

#include "platform/pad/pad_host.h"
#include "platform/vi/vi.h"

namespace {

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PADHostReset();
    PAD_restore();
  }
  void TearDown() override {
    PAD_restore();
    PADHostReset();
  }
  void Script(const char* text) { ASSERT_TRUE(PADHostLoadInputText(text, nullptr)); }
  // One frame: sample, then latch.
  void Frame() {
    PADHostNextFrame();
    PAD_update();
  }
};

TEST_F(PadTest, PortsReadAsAbsentUntilLatched) {
  Script("0 0 A\n");
  PAD_init();
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(PAD_getdataptr(port)->err, PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(PAD_state(port), 0u);
  }
  EXPECT_EQ(PAD_getdataptr(4), nullptr);
  Frame();
  EXPECT_EQ(PAD_active(0), 1);
  EXPECT_EQ(PAD_state(0), PAD_BUTTON_A);
  EXPECT_EQ(PAD_active(1), 0);
  // A second start changes nothing.
  PAD_init();
  EXPECT_EQ(PAD_state(0), PAD_BUTTON_A);
}

TEST_F(PadTest, PluggedControllerIsNotReadyUntilReset) {
  Script("0 0 none\n2 1 B\n4 1 unplugged\n");
  PAD_init();
  Frame();  // frame 1: port 1 empty
  EXPECT_EQ(PAD_getdataptr(1)->err, PAD_ERR_NO_CONTROLLER);
  Frame();  // frame 2: plugged in; the latch still shows no controller and asks for a reset
  EXPECT_EQ(PAD_getdataptr(1)->err, PAD_ERR_NO_CONTROLLER);
  PADHostNextFrame();
  PAD_update();  // frame 3: the reset port is sampled again
  EXPECT_EQ(PAD_active(1), 1);
  EXPECT_EQ(PAD_state(1), PAD_BUTTON_B);
  Frame();  // frame 4: unplugged
  Frame();
  EXPECT_EQ(PAD_getdataptr(1)->err, PAD_ERR_NO_CONTROLLER);
}

TEST_F(PadTest, ScanIgnoresPortsWithErrors) {
  Script("0 0 none\n1 2 X\n");
  PAD_init();
  Frame();
  EXPECT_EQ(PAD_scan(PAD_BUTTON_X), 0);  // port 2 not reset yet
  Frame();
  EXPECT_EQ(PAD_scan(PAD_BUTTON_X), 1);
  EXPECT_EQ(PAD_scan(PAD_BUTTON_A), 0);
  PAD_restore();
  EXPECT_EQ(PAD_scan(PAD_BUTTON_X), 0);
  EXPECT_EQ(PAD_getdataptr(0)->err, PAD_ERR_NO_CONTROLLER);
}

// A port pulled at frame 10 and plugged back at frame 20 is gone from the latch of frame 10 on,
// and back once the latch of frame 20 has had it reset: from frame 21.
TEST_F(PadTest, APulledAndRepluggedPortIsSeenInItsFrames) {
  Script("0 0 none\n0 2 X\n10 2 unplugged\n20 2 X\n");
  PAD_init();
  for (u32 frame = 1; frame <= 24; ++frame) {
    Frame();
    const int seen = frame < 10 || frame > 20 ? 1 : 0;
    EXPECT_EQ(PAD_active(2), seen) << frame;
    EXPECT_EQ(PAD_scan(PAD_BUTTON_X), seen) << frame;
    EXPECT_EQ(PAD_state(2), seen ? u32{PAD_BUTTON_X} : 0u) << frame;
    EXPECT_EQ(PAD_active(0), 1) << frame;
  }
}

// A sample that fails to arrive keeps the previous one, sticks and buttons alike.
TEST_F(PadTest, ATransferErrorKeepsThePreviousSample) {
  Script("0 0 stick=0,127 A\n5 0 stick=0,-127 B error\n");
  PAD_init();
  for (u32 frame = 1; frame <= 6; ++frame) {
    Frame();
    const PADStatus* s = PAD_getdataptr(0);
    const bool after = frame == 6;
    EXPECT_EQ(s->err, PAD_ERR_NONE) << frame;
    EXPECT_EQ(s->stickY, after ? -72 : 72) << frame;  // clamped to the gate
    EXPECT_EQ(s->button, after ? PAD_BUTTON_B : PAD_BUTTON_A) << frame;
  }
}

// Headless, each frame's retrace wait makes one retrace and the pads step in it: the sample the
// game latches in its frame N is the script's frame N.
TEST_F(PadTest, ScriptedFrameNIsLatchedInRetraceN) {
  Script("0 0 none\n1 0 A\n2 0 B\n3 0 X\n4 0 Y\n");
  PAD_init();
  const VIRetraceCallback previous = VISetPreRetraceCallback([](u32) { PADHostNextFrame(); });
  const u32 start = VIGetRetraceCount();
  const u32 want[] = {PAD_BUTTON_A, PAD_BUTTON_B, PAD_BUTTON_X, PAD_BUTTON_Y};
  for (u32 frame = 1; frame <= 4; ++frame) {
    VIWaitForRetrace();
    PAD_update();
    EXPECT_EQ(VIGetRetraceCount() - start, frame);
    EXPECT_EQ(PADHostFrame(), frame);
    EXPECT_EQ(PAD_state(0), want[frame - 1]) << frame;
  }
  VISetPreRetraceCallback(previous);
}

}  // namespace
