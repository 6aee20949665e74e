/*
 * Tests the print channels and devices, the exit-function list, the verbose switch and the
 * processor record. Printed text is caught by a test device that appends to a shared list, which
 * the fixture and the channel probe clear before use. Exit functions run in child processes
 * instead, and are judged by the order of what reaches stderr.
 */
#include "corelib/print_local.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/cpu.h"
#include "corelib/sysprint.h"
#include "corelib/sysprint_host.h"
#include "corelib/vant_exit.h"

namespace {

std::vector<std::pair<int, std::string>> g_printed;

void Capture(int channel, const char* text) { g_printed.emplace_back(channel, text); }

// The print layer with a capturing device in the empty slot 3.
class Print : public ::testing::Test {
 protected:
  // The device gets its function before it is enabled, because enabling a device without one is
  // ignored.
  void SetUp() override {
    PRINT_init();
    PRINTdevicelist[3] = {"test", Capture, 0};
    PRINT_setdevicestate(3, 1);
    g_printed.clear();
  }
  // The tables outlive the test, so slot 3 is emptied and the channels return to alert only. All
  // channels go off first; the other way round would switch alert off too.
  void TearDown() override {
    PRINT_setdevicestate(3, 0);
    PRINTdevicelist[3] = {nullptr, nullptr, 0};
    PRINT_setchannelstate(PRINT_CHANNEL_ALL, 0);
    PRINT_setchannelstate(PRINT_CHANNEL_ALERT, 1);
  }
  // Probes every channel by printing to it and looking for captured text. Afterwards the list
  // holds at most the last channel's text.
  static std::vector<int> ChannelsThatPrint() {
    std::vector<int> on;
    for (int c = 0; c < PRINT_CHANNELS; ++c) {
      g_printed.clear();
      PRINT_string(c, "x");
      if (!g_printed.empty()) on.push_back(c);
    }
    return on;
  }
};

TEST_F(Print, DefaultSetUpPrintsOnlyTheAlertChannel) {
  EXPECT_EQ(ChannelsThatPrint(), std::vector<int>{2});
  EXPECT_STREQ(PRINTchannellist[2].name, "alert");
  EXPECT_STREQ(PRINTchannellist[13].name, "math");
  EXPECT_EQ(PRINTchannellist[14].name, nullptr);
  EXPECT_TRUE(PRINTdevicelist[1].state & PRINT_STATE_ENABLED);
  EXPECT_FALSE(PRINTdevicelist[2].state & PRINT_STATE_ENABLED);

  // The last channel probed was off, so the list is empty here and this print is its only entry.
  PRINT_string(PRINT_CHANNEL_ALERT, "%s %d", "disc", 3);
  ASSERT_EQ(g_printed.size(), 1u);
  EXPECT_EQ(g_printed[0].first, 2);
  EXPECT_EQ(g_printed[0].second, "disc 3");
}

TEST_F(Print, ChannelGroups) {
  PRINT_setchannelstate(PRINT_CHANNEL_VANT, 1);
  std::vector<int> library;
  for (int c = 0; c <= 13; ++c) library.push_back(c);
  EXPECT_EQ(ChannelsThatPrint(), library);

  PRINT_setchannelstate(PRINT_CHANNEL_ALL, 1);
  EXPECT_EQ(ChannelsThatPrint().size(), size_t(PRINT_CHANNELS));
  PRINT_setchannelstate(PRINT_CHANNEL_ALL, 0);
  PRINT_setchannelstate(40, 1);
  EXPECT_EQ(ChannelsThatPrint(), std::vector<int>{40});
  // Out-of-range channels and devices without a function are ignored.
  PRINT_setchannelstate(64, 1);
  PRINT_string(-1, "x");
  PRINT_setdevicestate(0, 1);
  EXPECT_FALSE(PRINTdevicelist[0].state & PRINT_STATE_ENABLED);
}

TEST_F(Print, LongTextsAreCutAt8191Characters) {
  const std::string big(10000, 'q');
  PRINT_string(PRINT_CHANNEL_ALERT, "%s", big.c_str());
  // A single entry shows that the text is cut, not split over several calls.
  ASSERT_EQ(g_printed.size(), 1u);
  EXPECT_EQ(g_printed[0].second.size(), 8191u);
}

std::vector<int> g_ran;
void ExitA() { g_ran.push_back(1); }
void ExitB() { g_ran.push_back(2); }
void ExitC() { g_ran.push_back(3); }

void PrintRan() {
  for (int r : g_ran) std::fprintf(stderr, " %d", r);
  std::fprintf(stderr, ";\n");
}

// Runs in a child process: the list is program-wide, and the timer may have put its own exit
// function there.
TEST(VantExitDeathTest, RegistrationRulesAndReverseOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A takes slot 0 and B slot 1; removing A frees slot 0 for C, and A then gets slot 2. Running
  // from the last slot down gives A, B, C, printed as 1 2 3, so the order follows slots rather
  // than time of registration.
  EXPECT_EXIT(
      {
        VANT_addexit(ExitA);
        VANT_addexit(ExitA);  // once only
        VANT_addexit(ExitB);
        VANT_removeexit(ExitA);
        VANT_addexit(ExitC);  // slot 0 again
        VANT_addexit(ExitA);  // slot 2
        VANT_restore();
        PrintRan();
        g_ran.clear();
        VANT_restore();  // every slot was emptied
        PrintRan();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^ 1 2 3;\n;\n$");
}

void PrintFirst() { std::fprintf(stderr, "exit-first\n"); }
void PrintSecond() { std::fprintf(stderr, "exit-second\n"); }
void PrintThird() { std::fprintf(stderr, "exit-third\n"); }

TEST(VantExitDeathTest, AbortPrintsTheErrorThenRunsExitFunctionsNewestFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SysPrintMsgSetVerbose(true);
        VANT_addexit(PrintFirst);
        VANT_addexit(PrintSecond);
        VANT_addexit(PrintThird);
        VANT_abortmessage("bad chunk %d", 7);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "ERROR: bad chunk 7.*exit-third\n.*exit-second\n.*exit-first\n");
  // The functions registered above exist only in the other child, so the output ends right after
  // the prefix; a null message adds no text.
  EXPECT_EXIT(
      {
        SysPrintMsgSetVerbose(true);
        VANT_abortmessage(nullptr);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "ERROR: $");
}

TEST(SysPrint, FollowsTheHostVerboseSwitch) {
  // The switch is program-wide, so it is put back at the end. EXPECT checks do not return early,
  // so a failed one still reaches that line.
  const bool was = SysPrintMsgIsVerbose();
  SysPrintMsgSetVerbose(false);
  ::testing::internal::CaptureStderr();
  SysPrintMsg("quiet %d\n", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  SysPrintMsgSetVerbose(true);
  ::testing::internal::CaptureStderr();
  SysPrintMsg("loud %d\n", 2);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("loud 2"), std::string::npos);
  SysPrintMsgSetVerbose(was);
  // The messages guarded by a verbosity level stay off whatever the host switch says.
  EXPECT_EQ(g_iMsgVerbosityLevel, 0);
}

TEST(Cpu, DetectFillsTheProcessorRecord) {
  // The call must come first: it fills cpuinfo and returns the same clock it stores there.
  const uint32_t clock = CPU_detect();
  EXPECT_EQ(clock, cpuinfo.clock);
  EXPECT_EQ(cpuinfo.identifier, 0u);
  EXPECT_GT(clock, 0u);
  EXPECT_STREQ(cpuinfo.name, "Main CPU");
}

}  // namespace
