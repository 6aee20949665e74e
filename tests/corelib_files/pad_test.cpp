// The core pad layer over scripted ports.
#include "corelib/pad.h"

#include <gtest/gtest.h>

#include "platform/pad/pad_host.h"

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

}  // namespace
