// Reset requests: the reset button fires on release; B + X + Start held on a watched pad for
// more than 500 ms; nothing while resets are not allowed, and the request then stays pending.
#include <gtest/gtest.h>

#include <string>

#include "corelib/byteorder.h"
#include "corelib/pad.h"
#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "platform/pad/pad_host.h"

namespace {

// Makes a loader that starts with valid game data, a clock that the tests move by hand and freshly
// started pads.
class ResetHandling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // Both words must be in place before the loader is made. Without QRV_RETURNING it would take
    // the block as a cold start and zero the validity word, and Valid() would be false before any
    // reset.
    corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID);
    corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING, QRV_RETURNING);
    QrvLoaderHostDestroy();
    QrvLoaderGc::SetPadWatchQuery(nullptr);
    OSHostSetManualTime(true);
    PADHostReset();
    PAD_restore();
    PAD_init();
    loader = QrvLoaderGc::InstanceGc();
  }
  void TearDown() override {
    OSHostSetResetButton(false);
    QrvLoaderGc::SetPadWatchQuery(nullptr);
    QrvLoaderHostDestroy();
    PAD_restore();
    PADHostReset();
    OSHostSetManualTime(false);
    OSHostUnmapPersistent();
  }
  // Port `port` holds `state` from now on.
  void Hold(int port, const char* state) {
    // The second number of the line is the port: Hold(0, "B X START") loads "0 0 B X START".
    const std::string script = "0 " + std::to_string(port) + " " + state + "\n";
    ASSERT_TRUE(PADHostLoadInputText(script, nullptr));
    Sample();
  }
  // Samples the ports, lets the pad layer reset newly plugged ones, samples again.
  void Sample() {
    PADHostNextFrame();
    PAD_update();
    PADHostNextFrame();
  }
  void AdvanceMs(int ms) { OSHostAdvanceTime(OSMillisecondsToTicks(ms)); }
  bool Valid() { return corelib::LoadBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY) == QRV_GAMEDATA_VALID; }
  QrvLoaderGc* loader = nullptr;
};

TEST_F(ResetHandling, PadCombinationNeedsMoreThan500ms) {
  struct Case {
    int heldMs;
    bool reset;
  };
  for (const Case& c : {Case{0, false}, Case{499, false}, Case{500, false}, Case{501, true}}) {
    SCOPED_TRACE(c.heldMs);
    // All cases share one loader. A reset that fired leaves its request set and the validity word
    // cleared, so both are put back.
    loader->m_resetRequested = 0;
    corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID);
    Hold(0, "none");
    loader->CheckForControllerReset();  // released: the timing starts afresh
    Hold(0, "B X START");
    loader->CheckForControllerReset();
    AdvanceMs(c.heldMs);
    // Nothing checks the pad between the time step and this call, so IsResetConsoleRequested has
    // to look at the pad itself. The limit is exclusive: 500 ms does not fire, 501 ms does. A
    // granted reset also invalidates the game data.
    EXPECT_EQ(loader->IsResetConsoleRequested(), c.reset);
    EXPECT_EQ(loader->m_resetRequested, c.reset ? 1u : 0u);
    EXPECT_EQ(Valid(), !c.reset);
  }
}

TEST_F(ResetHandling, ReleasingAButtonRestartsTheTiming) {
  Hold(0, "B X START");
  loader->CheckForControllerReset();
  AdvanceMs(400);
  Hold(0, "B START");
  // This check is the loader's only look at the pad while X is up; Hold updates the pad layer but
  // does not call the loader.
  loader->CheckForControllerReset();
  Hold(0, "B X START");
  loader->CheckForControllerReset();
  AdvanceMs(400);
  // B and Start have been down for 800 ms, but the full combination only for 400 ms since X came
  // back. The next 101 ms make it 501.
  EXPECT_FALSE(loader->IsResetConsoleRequested());
  AdvanceMs(101);
  EXPECT_TRUE(loader->IsResetConsoleRequested());
}

TEST_F(ResetHandling, OnlyWatchedPadsCount) {
  ASSERT_TRUE(PADHostLoadInputText("0 1 B X START\n", nullptr));
  Sample();
  // Bit n of the mask stands for port n, so a mask of 1 leaves out the pad on port 1. With no
  // query set, as in the other tests, port 0 counts.
  QrvLoaderGc::SetPadWatchQuery([]() -> uint32_t { return 1u << 0; });
  loader->CheckForControllerReset();
  AdvanceMs(600);
  EXPECT_FALSE(loader->IsResetConsoleRequested());
  QrvLoaderGc::SetPadWatchQuery([]() -> uint32_t { return 1u << 1; });
  loader->CheckForControllerReset();
  AdvanceMs(600);
  EXPECT_TRUE(loader->IsResetConsoleRequested());
}

TEST_F(ResetHandling, NoResetWhileNotAllowedButTheRequestStays) {
  loader->m_resetsAllowed = 0;
  Hold(0, "B X START");
  loader->CheckForControllerReset();
  AdvanceMs(501);
  // The combination is noted here although the answer is false. Letting go of the buttons does not
  // drop it, so the request is granted as soon as resets are allowed, with nothing held any more.
  EXPECT_FALSE(loader->IsResetConsoleRequested());
  Hold(0, "none");
  EXPECT_FALSE(loader->IsResetConsoleRequested());
  loader->m_resetsAllowed = 1;
  EXPECT_TRUE(loader->IsResetConsoleRequested());
}

TEST_F(ResetHandling, ResetButtonFiresOnRelease) {
  Hold(0, "none");
  OSHostSetResetButton(true);
  // This call lets the loader see the button down; the release can only be told from a button
  // never pressed if that was noted. However long it is held, nothing fires until it is up, and
  // firing forgets the press.
  EXPECT_FALSE(loader->IsResetConsoleRequested());
  EXPECT_TRUE(loader->WasResetButtonPressed());
  AdvanceMs(2000);
  EXPECT_FALSE(loader->IsResetConsoleRequested());
  EXPECT_TRUE(Valid());
  OSHostSetResetButton(false);
  EXPECT_TRUE(loader->IsResetConsoleRequested());
  EXPECT_FALSE(loader->WasResetButtonPressed());
  EXPECT_FALSE(Valid());
}

}  // namespace
