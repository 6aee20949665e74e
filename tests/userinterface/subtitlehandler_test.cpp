// Subtitle texts from the string table: how they are cut into lines, when the lines show and clear,
// their colour, and what a full queue or a crowded frame drops.
#include "userinterface/subtitlehandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "userinterface/pausemenu.h"

namespace {

// Puts short texts into the global string table, asks the handler to display them by id, steps its
// update frame by frame and reads back its static line and colour arrays. The string table, the
// profile's option bits, the pause type and the handler's queue are shared by the whole process,
// so the fixture resets them around each test. Displaying a text only queues its lines: a frame
// must run before they can be seen, and later frames count down their delays.
constexpr int32_t kSubtitleId = 0x5ab71e01;

class SubtitleQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    // The profile outlives a test and TearDown leaves the option as it is, so it is switched on
    // here for whatever ran before.
    SetOption(true);
    g_PauseScreen.m_pauseType = 0;
    SubtitleHandler::RestartSubtitles();
  }
  void TearDown() override {
    SubtitleHandler::ShutdownSubtitles();
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    g_PauseScreen.m_pauseType = 0;
    OSHostUnmapPersistent();
  }
  static void SetOption(bool on) {
    SPlayerProfile& profile = *g_GameSettings.GetProfile();
    // Only the subtitle bit changes; the other options in the word are kept. The operators widen
    // to int, hence the cast back.
    profile.m_optionBits = uint16_t(on ? profile.m_optionBits | SPlayerProfile::kSubtitles
                                       : profile.m_optionBits & ~SPlayerProfile::kSubtitles);
  }
  // Each text under an id of its own: a table keeps the first text of an id.
  void Show(const char* text) {
    // The counter starts at 0 for each test, so ids are reused between tests; that works because
    // SetUp empties the table first.
    const int32_t id = kSubtitleId + m_texts++;
    System::StringTable::AddCopy(id, text, System::StringTable::GAME_GLOBAL_TABLE);
    SubtitleHandler::DisplaySubtitle(unsigned(id));
  }
  static void Frames(int count) {
    for (int i = 0; i < count; ++i) SubtitleHandler::UpdateSubtitles(1.0f);
  }
  // Frames until `seconds` from now have passed, less or more a frame.
  static int FramesFor(float seconds) { return int(std::ceil(seconds / SubtitleHandler::kSecondsPerFrame)); }
  // Empty slots are skipped, so positions in the result match slots only while the lines fill from
  // the first one. The cast to char suits plain ASCII texts.
  static std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    for (const auto& line : SubtitleHandler::m_aSubtitleText) {
      std::string text;
      for (const uint16_t* c = line; *c; ++c) text += char(*c);
      if (!text.empty()) lines.push_back(text);
    }
    return lines;
  }
  using Lines = std::vector<std::string>;

  int m_texts = 0;
};

TEST_F(SubtitleQueueTest, AMarkedDelayShowsTheNextLinesTogetherAndTheyClearTwoSecondsEach) {
  Show("First[2.5]Second|Third");
  Frames(1);
  EXPECT_EQ(Shown(), Lines{"First"});
  // With the frame above this makes two frames fewer than the delay needs; the three below end one
  // frame past it.
  Frames(FramesFor(2.5f) - 3);
  EXPECT_EQ(Shown(), Lines{"First"}) << "stays until replaced";
  Frames(3);
  EXPECT_EQ(Shown(), (Lines{"Second", "Third"}));
  // Two lines at two seconds each stay for four seconds and clear together, not one after the
  // other.
  Frames(FramesFor(4.0f) - 2);
  EXPECT_EQ(Shown(), (Lines{"Second", "Third"}));
  Frames(3);
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(SubtitleQueueTest, ALongTextIsCutAtTheLastSpaceBeforeEachLimit) {
  // 80 characters, no marks.
  const std::string text = "The bridge must hold until dawn, so dig in along the river and wait for the tank";
  ASSERT_EQ(text.size(), 80u);
  Show(text.c_str());
  Frames(1);
  // A line holds 35 characters. The space after "so" would be the 36th, so the first cut falls
  // after 32 characters; the second line has 34, with its space as the 35th. The two spaces at the
  // cuts are dropped: 32 + 34 + 12 + 2 = 80.
  EXPECT_EQ(Shown(), (Lines{"The bridge must hold until dawn,", "so dig in along the river and wait", "for the tank"}));
  Frames(FramesFor(6.0f) - 3);
  EXPECT_EQ(Shown().size(), 3u);
  Frames(3);
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(SubtitleQueueTest, AWordLongerThanALineIsCutAtTheLimit) {
  Show(std::string(40, 'x').c_str());
  Frames(1);
  // With no space to cut at, the word breaks at the limit and loses nothing: 35 + 5 = 40.
  EXPECT_EQ(Shown(), (Lines{std::string(35, 'x'), std::string(5, 'x')}));
}

TEST_F(SubtitleQueueTest, UntimedLinesComeInGroupsOfFourEightSecondsApart) {
  Show("L1|L2|L3|L4|L5|L6|L7|L8|L9");
  Frames(1);
  EXPECT_EQ(Shown(), (Lines{"L1", "L2", "L3", "L4"}));
  // Four lines at two seconds each give a group its eight seconds; the ninth line, alone in its
  // group, gets only two.
  Frames(FramesFor(8.0f) - 3);
  EXPECT_EQ(Shown(), (Lines{"L1", "L2", "L3", "L4"}));
  Frames(3);
  EXPECT_EQ(Shown(), (Lines{"L5", "L6", "L7", "L8"}));
  Frames(FramesFor(8.0f));
  EXPECT_EQ(Shown(), Lines{"L9"});
  Frames(FramesFor(2.0f) + 1);
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(SubtitleQueueTest, TheCaretShowsASubtitleWhoseOptionIsOff) {
  struct Case {
    const char* text;
    bool option;
    Lines shown;
  } cases[] = {
      {"^Always", false, {"Always"}},
      {"Optional", false, {}},
      {"Optional", true, {"Optional"}},
  };
  for (const Case& c : cases) {
    // Without this the line of the case before would still be on screen, and the second case
    // expects none.
    SubtitleHandler::KillCurrentSubtitles();
    SetOption(c.option);
    Show(c.text);
    Frames(1);
    EXPECT_EQ(Shown(), c.shown) << c.text;
  }
}

TEST_F(SubtitleQueueTest, AColourBlockColoursEveryLineWhenItIsHexadecimal) {
  constexpr CColor kWhite{255, 255, 255, 255};
  struct Case {
    const char* text;
    CColor colour;
  } cases[] = {
      {"{FF0000FF}Red|Red", {255, 0, 0, 255}},  // alpha, blue, green, red
      {"{80ff0000}Blue|Blue", {0, 0, 255, 128}},
      {"{FF00G0FF}White|White", kWhite},  // not a hexadecimal digit
      {"{F}White|White", kWhite},         // a single digit
      {"dropped{}{00FF00FF}Red|Red", kWhite},
  };
  for (const Case& c : cases) {
    SubtitleHandler::KillCurrentSubtitles();
    Show(c.text);
    Frames(1);
    const Lines shown = Shown();
    ASSERT_EQ(shown.size(), 2u) << c.text;
    // Equal lines show that the block was cut from the first one, even when its colour was
    // refused. In the last case the empty braces cost the text its colour, yet the second block is
    // removed as well.
    EXPECT_EQ(shown[0], shown[1]) << c.text;
    for (int i = 0; i < 2; ++i) {
      const CColor& got = SubtitleHandler::m_aSubtitleColors[i];
      EXPECT_EQ((std::vector<int>{got.r, got.g, got.b, got.a}),
                (std::vector<int>{c.colour.r, c.colour.g, c.colour.b, c.colour.a}))
          << c.text;
    }
  }
}

// The text starts after the first "}" that has something between it and the "{".
TEST_F(SubtitleQueueTest, TheTextStartsAfterTheColourBlock) {
  // The first "}" directly follows its "{" and is passed over; the second has "}x" before it, so
  // the text begins at "after".
  Show("before{}x}after");
  Frames(1);
  EXPECT_EQ(Shown(), Lines{"after"});
}

TEST_F(SubtitleQueueTest, ANewSubtitleDropsTheWaitingLinesAndAMissingOneKeepsThem) {
  Show("Old[1]Waiting");
  Frames(1);
  SubtitleHandler::DisplaySubtitle(0x7777);  // no text
  // "Old" left the queue in the frame above, so the one entry is "Waiting", which the id without a
  // text did not remove.
  ASSERT_EQ(g_subtitle_queue.size(), 1u);
  // The nine-second delay keeps "Later" out of the way: after one second only the old subtitle's
  // "Waiting" could have replaced "New".
  Show("New[9]Later");
  Frames(1);
  EXPECT_EQ(Shown(), Lines{"New"});
  Frames(FramesFor(1.0f) + 1);
  EXPECT_EQ(Shown(), Lines{"New"}) << "the old subtitle's waiting line is gone";
}

TEST_F(SubtitleQueueTest, AFullQueueAndACrowdedFrameDropLines) {
  std::string text = "1";
  // A delay of 0 makes each line a timed entry of its own, and all of them are due in the same
  // frame.
  for (int i = 2; i <= 40; ++i) text += "[0]" + std::to_string(i);
  Show(text.c_str());
  // Checked before a frame runs, so nothing has left the queue yet and its size shows how many of
  // the 40 lines were taken.
  EXPECT_EQ(g_subtitle_queue.size(), size_t(SubtitleHandler::kQueueSize));
  Frames(1);
  EXPECT_EQ(Shown(), (Lines{"1", "2", "3", "4"}));
  EXPECT_TRUE(g_subtitle_queue.empty()) << "due lines beyond the four slots are lost";
}

TEST_F(SubtitleQueueTest, NothingCountsDownWhileTheGameIsPaused) {
  Show("First[1]Second");
  Frames(1);
  g_PauseScreen.m_pauseType = CPauseMenu::PAUSE_USER;
  // Twice the delay passes while paused; had it counted, "Second" would be showing.
  Frames(FramesFor(2.0f));
  g_PauseScreen.m_pauseType = 0;
  EXPECT_EQ(Shown(), Lines{"First"});
  Frames(FramesFor(1.0f) + 1);
  EXPECT_EQ(Shown(), Lines{"Second"});
}

TEST_F(SubtitleQueueTest, HexToDecimalNeedsEveryCharacterADigit) {
  const char text[] = "1aF9z";
  unsigned value = 0;
  // The last pointer is inclusive: text + 3 is the "9", so four digits are read. One further takes
  // in the "z" and the whole range fails.
  EXPECT_TRUE(SubtitleHandler::HexToDecimal(value, text, text + 3));
  EXPECT_EQ(value, 0x1af9u);
  EXPECT_FALSE(SubtitleHandler::HexToDecimal(value, text, text + 4));
  // A single digit would need both pointers to be equal, which is why a one-digit colour block
  // stays white.
  EXPECT_FALSE(SubtitleHandler::HexToDecimal(value, text, text)) << "first must lie before last";
  EXPECT_FALSE(SubtitleHandler::HexToDecimal(value, nullptr, text));
}

}  // namespace
