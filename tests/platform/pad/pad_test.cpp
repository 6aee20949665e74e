/*
 * Follows scripted controller input from its text to the samples PADRead returns, and checks stick
 * clamping, motor commands and the sampling callback along the way. The parser tests call
 * PadScript directly, while the others load a script, call PADInit to ready the ports that hold a
 * controller, step with PADHostNextFrame and then read. A script line sets the state of one port
 * from its frame on, and that state lasts until the port's next line. Ports, frame count and motor
 * log are shared by the whole program, so the fixture resets them around each test.
 */
#include "platform/pad/pad.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pad/pad_host.h"
#include "platform/pad/pad_script_local.h"

namespace {

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override { PADHostReset(); }
  void TearDown() override { PADHostReset(); }
};

// PADRead fills one status for each port, so the buffer must hold PAD_MAX_CONTROLLERS entries.
std::vector<PADStatus> ReadAll() {
  std::vector<PADStatus> s(PAD_MAX_CONTROLLERS);
  PADRead(s.data());
  return s;
}

TEST(PadScript, BadLinesAreReportedWithTheirNumber) {
  // The accepted rows show that words ignore case, that # starts a comment, that CRLF line ends
  // are taken and that two lines may share a frame. Only a frame lower than the one before is
  // refused.
  const struct {
    const char* text;
    const char* error;  // null: parses
  } cases[] = {
      {"# only a comment\n\n   \n", nullptr},
      {"0 0 a B start UP down left right x y z l r  # all buttons\n", nullptr},
      {"0 3 stick=-128,127 cstick=0,-5 lt=0 rt=255\r\n", nullptr},
      {"5 1 unplugged\n5 1 none\n", nullptr},
      {"0 0 none\nx 0 a\n", "line 2: frame \"x\" is not a number 0..2147483647"},
      {"10 0 a\n9 0 b\n", "line 2: frame 9 comes before frame 10"},
      {"0 4 a\n", "line 1: port must be 0..3"},
      {"0\n", "line 1: port must be 0..3"},
      {"0 0 jump\n", "line 1: unknown word \"jump\""},
      {"0 0 stick=128,0\n", "line 1: \"stick=128,0\" needs two values -128..127 (stick=X,Y)"},
      {"0 0 stick=5\n", "line 1: \"stick=5\" needs two values -128..127 (stick=X,Y)"},
      {"0 0 lt=256\n", "line 1: \"lt=256\" needs a value 0..255"},
      {"0 0 rt=-1\n", "line 1: \"rt=-1\" needs a value 0..255"},
      {"-1 0 a\n", "line 1: frame \"-1\" is not a number 0..2147483647"},
      {"0 0 A B aa=0 ab=255 error\n", nullptr},
      {"0 0 aa=256\n", "line 1: \"aa=256\" needs a value 0..255"},
      {"0 0 ab=-1\n", "line 1: \"ab=-1\" needs a value 0..255"},
      {"0 0 aa=\n", "line 1: \"aa=\" needs a value 0..255"},
      {"0 0 ab=1,2\n", "line 1: \"ab=1,2\" needs a value 0..255"},
      {"0 0 aa\n", "line 1: unknown word \"aa\""},
      {"0 0 errors\n", "line 1: unknown word \"errors\""},
      {"0 0 cstick=1,\n", "line 1: \"cstick=1,\" needs two values -128..127 (stick=X,Y)"},
      {"0 0 stick=,1\n", "line 1: \"stick=,1\" needs two values -128..127 (stick=X,Y)"},
      {"0 0 stick=1,2,3\n", "line 1: \"stick=1,2,3\" needs two values -128..127 (stick=X,Y)"},
      {"0 1 none\n3 1 error unplugged\n", "line 2: \"error\" needs a controller in the port, not \"unplugged\""},
      {"0 1 UNPLUGGED ERROR\n", "line 1: \"error\" needs a controller in the port, not \"unplugged\""},
  };
  for (const auto& c : cases) {
    PadScript script;
    std::string error;
    bool ok = script.Parse(c.text, &error);
    if (c.error) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_EQ(error, c.error) << c.text;
      // A failed parse keeps nothing, not even the good lines before the bad one: in the frame 10
      // then frame 9 case, the line for frame 10 is dropped too.
      EXPECT_TRUE(script.Lines().empty());
    } else {
      EXPECT_TRUE(ok) << c.text << error;
    }
  }
}

TEST(PadScript, WordsBuildTheWholePortState) {
  PadScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("7 2 A start L stick=10,-20 cstick=-1,1 rt=40\n8 2 unplugged A\n", &error));
  ASSERT_EQ(script.Lines().size(), 2u);
  const PadScriptLine& a = script.Lines()[0];
  EXPECT_EQ(a.frame, 7u);
  EXPECT_EQ(a.port, 2);
  // The last four values are the left and right triggers, then analog A and B. L and A are held
  // without a value and so read 255, rt=40 gives 40, and B is untouched at 0.
  PadPortState want{true, PAD_BUTTON_A | PAD_BUTTON_START | PAD_TRIGGER_L, 10, -20, -1, 1, 255, 40, 255, 0};
  EXPECT_EQ(a.state, want);
  EXPECT_FALSE(a.transferError);
  // The A after "unplugged" is dropped, as an empty port has no buttons.
  EXPECT_EQ(script.Lines()[1].state, PadPortState{});
}

// A and B held without a value read fully pressed, as L and R do; a value given wins, in any
// order, and a value without its button is taken as it stands.
TEST(PadScript, AnalogButtonsAndTriggersReadFullWithoutAValue) {
  // In the third row ab=0 follows B and still gives 0, so an explicit zero counts as a value and
  // is not replaced by 255.
  const struct {
    const char* words;
    u8 triggerL, triggerR, analogA, analogB;
  } cases[] = {
      {"A B", 0, 0, 255, 255},         {"aa=40 A b", 0, 0, 40, 255}, {"B ab=0 L rt=9", 255, 9, 0, 0},
      {"aa=12 ab=200", 0, 0, 12, 200}, {"none", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PadScript script;
    std::string error;
    ASSERT_TRUE(script.Parse(std::string("0 1 ") + c.words + "\n", &error)) << c.words << error;
    const PadPortState& s = script.Lines()[0].state;
    EXPECT_EQ(s.triggerL, c.triggerL) << c.words;
    EXPECT_EQ(s.triggerR, c.triggerR) << c.words;
    EXPECT_EQ(s.analogA, c.analogA) << c.words;
    EXPECT_EQ(s.analogB, c.analogB) << c.words;
  }
}

// A script read back frame by frame: each row is what PADRead gives after stepping to it.
TEST_F(PadTest, ScriptedInputReadsBackFrameByFrame) {
  const char* script =
      "0 0 none\n"
      "1 0 A stick=0,127\n"
      "3 0 B X START   # the reset combination\n"
      "3 1 lt=100\n"
      "4 0 none\n"
      "4 1 unplugged\n";
  std::string error;
  ASSERT_TRUE(PADHostLoadInputText(script, &error)) << error;
  PADInit();
  // Rows must rise by frame, because the loop below can only step forward. Frame 2 has no script
  // line and repeats frame 1. Port 1 gets its controller at frame 3, after PADInit, so it reads as
  // empty with trigger 0 instead of the scripted 100.
  struct Row {
    u32 frame;
    u16 button0;
    s8 stickY0;
    s8 err1;
    u8 triggerL1;
  } const rows[] = {
      {0, 0, 0, PAD_ERR_NO_CONTROLLER, 0},
      {1, PAD_BUTTON_A, 127, PAD_ERR_NO_CONTROLLER, 0},
      {2, PAD_BUTTON_A, 127, PAD_ERR_NO_CONTROLLER, 0},
      {3, PAD_BUTTON_B | PAD_BUTTON_X | PAD_BUTTON_START, 0, PAD_ERR_NO_CONTROLLER, 0},  // port 1 not reset yet
      {4, 0, 0, PAD_ERR_NO_CONTROLLER, 0},
      {5, 0, 0, PAD_ERR_NO_CONTROLLER, 0},
  };
  for (const Row& r : rows) {
    while (PADHostFrame() < r.frame) PADHostNextFrame();
    auto s = ReadAll();
    EXPECT_EQ(s[0].err, PAD_ERR_NONE) << r.frame;
    EXPECT_EQ(s[0].button, r.button0) << r.frame;
    EXPECT_EQ(s[0].stickY, r.stickY0) << r.frame;
    EXPECT_EQ(s[1].err, r.err1) << r.frame;
    EXPECT_EQ(s[1].triggerLeft, r.triggerL1) << r.frame;
    EXPECT_EQ(s[2].err, PAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(s[3].err, PAD_ERR_NO_CONTROLLER);
  }
}

// A controller plugged in later is seen by the probe at once but read only after a reset.
TEST_F(PadTest, PluggedControllerNeedsAReset) {
  ASSERT_TRUE(PADHostLoadInputText("2 1 A lt=100\n3 1 unplugged\n", nullptr));
  PADInit();
  EXPECT_EQ(SIProbe(1), SI_ERROR_NO_RESPONSE);
  // Port 0 holds a controller even though the script never names it.
  EXPECT_EQ(SIProbe(0), SI_GC_CONTROLLER);
  // Ports run from 0 to 3, so 4 answers like an empty one.
  EXPECT_EQ(SIProbe(4), SI_ERROR_NO_RESPONSE);
  PADHostNextFrame();
  PADHostNextFrame();
  EXPECT_EQ(SIProbe(1), SI_GC_CONTROLLER);
  EXPECT_EQ(ReadAll()[1].err, PAD_ERR_NO_CONTROLLER);
  PADReset(PADChanBit(1));
  auto s = ReadAll();
  EXPECT_EQ(s[1].err, PAD_ERR_NONE);
  EXPECT_EQ(s[1].button, PAD_BUTTON_A);
  EXPECT_EQ(s[1].triggerLeft, 100);
  // Frame 3 unplugs the controller, which empties the port at once and clears the held A without
  // another reset.
  PADHostNextFrame();
  EXPECT_EQ(SIProbe(1), SI_ERROR_NO_RESPONSE);
  s = ReadAll();
  EXPECT_EQ(s[1].err, PAD_ERR_NO_CONTROLLER);
  EXPECT_EQ(s[1].button, 0);
  // Before PADInit nothing is ready; PADInit readies what is plugged in.
  PADHostReset();
  EXPECT_EQ(ReadAll()[0].err, PAD_ERR_NO_CONTROLLER);
  PADInit();
  EXPECT_EQ(ReadAll()[0].err, PAD_ERR_NONE);
}

TEST_F(PadTest, LoadingAMissingOrBadFileKeepsThePorts) {
  EXPECT_FALSE(PADHostLoadInput("/nonexistent/input.txt"));
  std::string path = ::testing::TempDir() + "pad_input_test.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load.
  std::ofstream(path) << "0 0 START\n1 0 A\n";
  ASSERT_TRUE(PADHostLoadInput(path.c_str()));
  // START is still read after the file is gone, so the script is held in memory once loaded.
  std::remove(path.c_str());
  PADInit();
  EXPECT_EQ(ReadAll()[0].button, PAD_BUTTON_START);
  PADHostReset();

  std::string error;
  EXPECT_FALSE(PADHostLoadInputText("0 0 A\n0 9 B\n", &error));
  EXPECT_EQ(error, "line 2: port must be 0..3");
  PADInit();
  EXPECT_EQ(ReadAll()[0].button, 0);
  EXPECT_EQ(ReadAll()[0].err, PAD_ERR_NONE);
}

// A script file is read line by line: a directory is no script, a line beyond the limit is
// refused with its file and line, a line just at the limit and a long script are taken.
TEST_F(PadTest, ScriptFilesAreReadLineByLineWithBoundedLines) {
  const std::string path = ::testing::TempDir() + "pad_input_lines_test.txt";
  // "0 0 A" is 5 characters, so this line is exactly at the limit, not counting its line end. The
  // second case below adds one space to go over.
  const std::string longest = "0 0 A" + std::string(PadScript::kMaxLineLength - 5, ' ');
  // The texts with a NUL give their length, because building a string from a plain literal would
  // stop at the NUL. In the first of them the length 22 takes in " jump", and the error must name
  // the NUL rather than the word after it.
  const struct {
    std::string text;
    const char* message;  // null: loads
  } cases[] = {
      {"0 0 START\n" + longest + "\n1 0 B\n", nullptr},
      {"0 0 START\n" + longest + " \n1 0 B\n", "line 2: longer than 4096 characters"},
      {"0 0 START\n" + std::string(10 << 20, 'x'), "line 2: longer than 4096 characters"},
      {"0 0 START\n1 0 jump", "line 2: unknown word \"jump\""},
      {std::string("0 0 START\n1 0 B\0 jump\n", 22), "line 2: holds a NUL byte"},
      {std::string("0 0 START\n1 0 B\n\0", 18), "line 3: holds a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "loads");
    // Binary mode writes the bytes exactly as given, with no change to line ends.
    std::ofstream(path, std::ios::binary) << c.text;
    ::testing::internal::CaptureStderr();
    const bool loaded = PADHostLoadInput(path.c_str());
    // PADHostLoadInput has no error argument and reports on stderr, with the path before the
    // parser's message.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, c.message == nullptr);
    if (c.message) {
      EXPECT_NE(err.find(path + ": " + c.message), std::string::npos) << err;
    }
  }
  std::string script;
  // The limit applies to each line and not to the file, so 300,000 short lines must load.
  for (int frame = 0; frame < 300000; ++frame) script += std::to_string(frame) + " 0 A\n";
  std::ofstream(path, std::ios::binary) << script;
  EXPECT_TRUE(PADHostLoadInput(path.c_str()));
  std::remove(path.c_str());

  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(PADHostLoadInput(::testing::TempDir().c_str()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not a regular file"), std::string::npos);
}

TEST_F(PadTest, ClampTakesOutDeadZonesAndBoundsTheGate) {
  // Each axis loses 15 and then stops at 72: 16 becomes 1, 50 becomes 35, and both 87 and 127 end
  // at 72. Values up to 15 become 0. Pushed fully into a corner, both axes drop to 41, so the
  // allowed area is not a square.
  const struct {
    s8 x, y;
    s8 wantX, wantY;
  } sticks[] = {
      {0, 0, 0, 0},      {15, -15, 0, 0},    {16, -16, 1, -1}, {0, 127, 0, 72},
      {-128, 0, -72, 0}, {127, 127, 41, 41}, {50, 0, 35, 0},   {-87, 0, -72, 0},
  };
  for (const auto& c : sticks) {
    PADStatus s[4] = {};
    s[0].stickX = c.x;
    s[0].stickY = c.y;
    s[0].substickX = c.x;
    s[0].substickY = c.y;
    s[0].triggerLeft = 255;
    s[0].triggerRight = 20;
    // Copied before the clamp, so port 1 differs from port 0 only by its error and must keep the
    // raw values.
    s[1] = s[0];
    s[1].err = PAD_ERR_NO_CONTROLLER;
    PADClamp(s);
    EXPECT_EQ(s[0].stickX, c.wantX) << int(c.x) << "," << int(c.y);
    EXPECT_EQ(s[0].stickY, c.wantY) << int(c.x) << "," << int(c.y);
    // The second stick has a tighter bound, 59 instead of 72, and its corner value of 32 is
    // checked below.
    EXPECT_LE(std::abs(s[0].substickX), 59);
    EXPECT_LE(std::abs(s[0].substickY), 59);
    EXPECT_EQ(s[0].triggerLeft, 150);
    EXPECT_EQ(s[0].triggerRight, 0);
    EXPECT_EQ(s[1].stickX, c.x) << "a port with an error is left alone";
  }
  PADStatus c[4] = {};
  c[0].substickX = 127;
  c[0].substickY = 127;
  PADClamp(c);
  EXPECT_EQ(c[0].substickX, 32);
  EXPECT_EQ(c[0].substickY, 32);
}

// An error line fails that frame's sample of its port only; its state is read from the next
// frame on, and the other ports read as usual.
TEST_F(PadTest, ATransferErrorFailsOneFrameOfOnePort) {
  ASSERT_TRUE(PADHostLoadInputText("0 0 stick=0,100 A\n0 1 B\n3 0 stick=0,-100 error\n5 1 B error\n", nullptr));
  PADInit();
  // At frame 3 port 0 reads as zeros with the transfer error, though its line already set the
  // stick to -100, which shows at frame 4. A is gone by then because the new line replaces the
  // whole state. Port 1 fails only at frame 5 and has B again at 6, without a new line or a reset.
  const struct {
    u32 frame;
    s8 err0, stickY0;
    u16 button0;
    s8 err1;
  } rows[] = {
      {2, PAD_ERR_NONE, 100, PAD_BUTTON_A, PAD_ERR_NONE}, {3, PAD_ERR_TRANSFER, 0, 0, PAD_ERR_NONE},
      {4, PAD_ERR_NONE, -100, 0, PAD_ERR_NONE},           {5, PAD_ERR_NONE, -100, 0, PAD_ERR_TRANSFER},
      {6, PAD_ERR_NONE, -100, 0, PAD_ERR_NONE},
  };
  for (const auto& r : rows) {
    while (PADHostFrame() < r.frame) PADHostNextFrame();
    auto s = ReadAll();
    EXPECT_EQ(s[0].err, r.err0) << r.frame;
    EXPECT_EQ(s[0].stickY, r.stickY0) << r.frame;
    EXPECT_EQ(s[0].button, r.button0) << r.frame;
    EXPECT_EQ(s[1].err, r.err1) << r.frame;
    EXPECT_EQ(s[1].button, r.err1 == PAD_ERR_NONE ? PAD_BUTTON_B : 0) << r.frame;
  }
  // A port that is not ready reads as empty, not as failed.
  ASSERT_TRUE(PADHostLoadInputText("0 2 A error\n", nullptr));
  // The controller came after PADInit and its port was never reset, so being not ready outranks
  // the scripted error.
  EXPECT_EQ(ReadAll()[2].err, PAD_ERR_NO_CONTROLLER);
}

// The whole 12-byte sample comes back as scripted, before any clamp.
TEST_F(PadTest, TheWholeSampleReadsBackAsScripted) {
  ASSERT_TRUE(PADHostLoadInputText("0 3 A X L stick=-5,6 cstick=7,-8 rt=99 ab=17\n", nullptr));
  PADInit();
  PADReset(PADChanBit(3));
  const PADStatus s = ReadAll()[3];
  EXPECT_EQ(s.err, PAD_ERR_NONE);
  // ab=17 and rt=99 set analog values only, so neither the B nor the R bit appears here.
  EXPECT_EQ(s.button, PAD_BUTTON_A | PAD_BUTTON_X | PAD_TRIGGER_L);
  EXPECT_EQ(s.stickX, -5);
  EXPECT_EQ(s.stickY, 6);
  EXPECT_EQ(s.substickX, 7);
  EXPECT_EQ(s.substickY, -8);
  EXPECT_EQ(s.triggerLeft, 255);
  EXPECT_EQ(s.triggerRight, 99);
  EXPECT_EQ(s.analogA, 255);
  EXPECT_EQ(s.analogB, 17);
}

TEST_F(PadTest, RumbleIsRecorded) {
  PADInit();
  EXPECT_EQ(PADHostMotorCommand(0), PAD_MOTOR_STOP);
  PADControlMotor(0, PAD_MOTOR_RUMBLE);
  EXPECT_EQ(PADHostMotorCommand(0), PAD_MOTOR_RUMBLE);
  PADControlMotor(0, PAD_MOTOR_STOP_HARD);
  PADControlMotor(2, PAD_MOTOR_RUMBLE);
  PADControlMotor(7, PAD_MOTOR_RUMBLE);  // no such port: ignored
  EXPECT_EQ(PADHostMotorCommand(0), PAD_MOTOR_STOP_HARD);
  // Only commands that were sent count: the stop read back at the start is a default and adds
  // nothing.
  EXPECT_EQ(PADHostMotorCommandCount(0), 2u);
  EXPECT_EQ(PADHostMotorCommand(2), PAD_MOTOR_RUMBLE);
  EXPECT_EQ(PADHostMotorCommandCount(2), 1u);
  EXPECT_EQ(PADHostMotorCommandCount(1), 0u);
}

// The log keeps every command with its frame; stop and hard stop stay apart.
TEST_F(PadTest, MotorLogKeepsEveryCommandWithItsFrame) {
  PADInit();
  const struct {
    u32 frame;
    s32 chan;
    u32 command;
  } steps[] = {
      {1, 1, PAD_MOTOR_RUMBLE}, {3, 1, PAD_MOTOR_STOP},      {3, 0, PAD_MOTOR_RUMBLE},
      {4, 1, PAD_MOTOR_RUMBLE}, {9, 1, PAD_MOTOR_STOP_HARD}, {9, 5, PAD_MOTOR_RUMBLE},  // no such port
  };
  std::vector<PADHostMotorEvent> want;
  for (const auto& step : steps) {
    while (PADHostFrame() < step.frame) PADHostNextFrame();
    PADControlMotor(step.chan, step.command);
    // Mirrors the rule that a port out of range is ignored, so five of the six steps are expected.
    // The two at frame 3 must stay in the order they were sent.
    if (step.chan < PAD_MAX_CONTROLLERS) want.push_back({step.frame, step.chan, step.command});
  }
  EXPECT_EQ(PADHostMotorLog(), want);
  EXPECT_EQ(PADHostMotorCommand(1), PAD_MOTOR_STOP_HARD);
  PADHostReset();
  EXPECT_TRUE(PADHostMotorLog().empty());
}

// The sampling callback runs once per frame step and sees that frame's values.
TEST_F(PadTest, SamplingCallbackRunsEachFrame) {
  // The callback is a plain function pointer, so its lambda cannot capture and has to write to a
  // static. That outlives the test, hence the clear before use.
  static std::vector<u16> seen;
  seen.clear();
  ASSERT_TRUE(PADHostLoadInputText("1 0 A\n2 0 B\n", nullptr));
  PADInit();
  PADSamplingCallback cb = [] {
    PADStatus s[4];
    PADRead(s);
    seen.push_back(s[0].button);
  };
  // Setting a callback returns the one it replaces, here none.
  EXPECT_EQ(PADSetSamplingCallback(cb), nullptr);
  for (int i = 0; i < 3; ++i) PADHostNextFrame();
  // Steps reach frames 1, 2 and 3. Frame 3 has no line, so B is seen twice.
  EXPECT_EQ(seen, (std::vector<u16>{PAD_BUTTON_A, PAD_BUTTON_B, PAD_BUTTON_B}));
  EXPECT_EQ(PADSetSamplingCallback(nullptr), cb);
  // With the callback removed, a further step must add no sample.
  PADHostNextFrame();
  EXPECT_EQ(seen.size(), 3u);
}

// A held script stands still however many retraces pass (the ports keep their state and the
// sampling callback still runs), then goes on from the frame it stood at; a reset releases it.
TEST_F(PadTest, AHeldScriptStandsStillAndGoesOnWhereItStood) {
  static int holdSamples = 0;
  holdSamples = 0;
  ASSERT_TRUE(PADHostLoadInputText("1 0 A\n3 0 B error\n", nullptr));
  PADInit();
  PADSetSamplingCallback([] { ++holdSamples; });
  PADHostNextFrame();
  PADHostHoldScript(true);
  for (int i = 0; i < 5; ++i) PADHostNextFrame();
  // One step before the hold and five during it make 6 samples, while the frame count stays at 1.
  EXPECT_EQ(holdSamples, 6);
  EXPECT_EQ(PADHostFrame(), 1u);
  auto s = ReadAll();
  EXPECT_EQ(s[0].err, PAD_ERR_NONE);
  EXPECT_EQ(s[0].button, PAD_BUTTON_A);
  PADHostHoldScript(false);
  // The first step after the release goes to frame 2, not 7, so A is still held. Frame 3 then
  // gives the scripted error and frame 4 shows B.
  PADHostNextFrame();
  EXPECT_EQ(PADHostFrame(), 2u);
  EXPECT_EQ(ReadAll()[0].button, PAD_BUTTON_A);
  PADHostNextFrame();
  EXPECT_EQ(ReadAll()[0].err, PAD_ERR_TRANSFER);
  PADHostNextFrame();
  EXPECT_EQ(ReadAll()[0].button, PAD_BUTTON_B);

  PADHostHoldScript(true);
  // If the hold outlived the reset, the step below would leave the frame at 0 and X would never be
  // read.
  PADHostReset();
  ASSERT_TRUE(PADHostLoadInputText("1 0 X\n", nullptr));
  PADInit();
  PADHostNextFrame();
  EXPECT_EQ(PADHostFrame(), 1u);
  EXPECT_EQ(ReadAll()[0].button, PAD_BUTTON_X);
}

}  // namespace
