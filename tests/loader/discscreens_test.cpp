// The boot loader's disc screens: each console language's four lines for every drive state
// reach the text writer centred from the line that centres four; any other language shows
// English; when the trouble is over the screen is black. Then the loader's start-up in this
// process with the disc cover open: the English message on the screen (a golden picture), and
// the hand-over going on once the cover is closed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loader/bootloader.h"
#include "loader/gcscreenmode_local.h"
#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os_host.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"
#include "system/gc/discdrive.h"
#include "system/gc/discfont.h"
#include "testing/picture.h"
#include "writers/elf32.h"

namespace fs = std::filesystem;

namespace {

struct WrittenLine {
  int line;
  std::string text;
  int justification;
  bool operator==(const WrittenLine&) const = default;
};
std::vector<WrittenLine> g_written;
void RecordLine(int line, const char* text, int justification) { g_written.push_back({line, text, justification}); }

bool AllBlack(const tools::Picture& p) {
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    if (p.rgba[i] || p.rgba[i + 1] || p.rgba[i + 2]) return false;
  }
  return true;
}

alignas(32) u8 s_fontBuffer[OS_FONT_SIZE_ANSI];

class DiscScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    mode = GCScreenMode::Instance()->SetGraphicsMode(VI_NTSC);
    GCScreenText::Instance()->SetRenderModeObj(mode);
    RomFontUseStaticBuffer(reinterpret_cast<OSFontHeader*>(s_fontBuffer));
    InitRomFont();
    BootLoaderInstallDiscScreens();
    g_written.clear();
    GCScreenTextHostSetLineObserver(RecordLine);
  }
  void TearDown() override {
    GCScreenTextHostSetLineObserver(nullptr);
    DiscDriveSetServices(DiscDriveServices{});
    OSHostSetLanguage(OS_LANG_ENGLISH);
  }
  const GXRenderModeObj* mode = nullptr;
};

TEST_F(DiscScreens, EachLanguagesLinesAreWrittenCentred) {
  using Table = const char* const(*)[DISCDRIVE_LINES];
  struct Case {
    u8 language;
    Table table;
  };
  // 6 and 9 stand for the console languages the messages are not written in.
  const Case cases[] = {
      {OS_LANG_ENGLISH, DiscErrorMsg_English},
      {OS_LANG_GERMAN, DiscErrorMsg_German},
      {OS_LANG_FRENCH, DiscErrorMsg_French},
      {OS_LANG_SPANISH, DiscErrorMsg_Spanish},
      {OS_LANG_ITALIAN, DiscErrorMsg_Italian},
      {OS_LANG_DUTCH, DiscErrorMsg_Dutch},
      {6, DiscErrorMsg_English},
      {9, DiscErrorMsg_English},
  };
  // 480 lines hold 13 text lines: four centred start at line 4.
  const int first = GCScreenText::Instance()->DetermineFirstLine(4);
  ASSERT_EQ(first, 4);
  for (const Case& c : cases) {
    OSHostSetLanguage(c.language);
    for (DiscDriveState state :
         {DISCDRIVE_COVER_OPEN, DISCDRIVE_INSERT_DISC, DISCDRIVE_INSERT_OTHER_DISC, DISCDRIVE_UNREADABLE}) {
      g_written.clear();
      DisplayMessage(state);
      std::vector<WrittenLine> expected;
      for (int i = 0; i < DISCDRIVE_LINES; ++i) expected.push_back({first + i, c.table[state][i], 1});
      EXPECT_EQ(g_written, expected) << "language " << int(c.language) << " state " << state;
    }
  }
  // The tables themselves, at one line each.
  OSHostSetLanguage(OS_LANG_GERMAN);
  g_written.clear();
  DisplayMessage(DISCDRIVE_COVER_OPEN);
  ASSERT_FALSE(g_written.empty());
  EXPECT_EQ(g_written[0].text,
            "Der Disc-Deckel ist ge\xF6"
            "ffnet.");
  OSHostSetLanguage(7);
  g_written.clear();
  DisplayMessage(DISCDRIVE_INSERT_DISC);
  ASSERT_EQ(g_written.size(), 4u);
  EXPECT_EQ(g_written[1].text, "Quorvane Skyreach\x99");
}

TEST_F(DiscScreens, AMessageIsShownAndGoesBlackWhenTheTroubleEnds) {
  DisplayMessage(DISCDRIVE_COVER_OPEN);
  EXPECT_FALSE(AllBlack(tools::ShownPicture())) << "the message is on the screen";
  DiscErrorCleared();
  const tools::Picture after = tools::ShownPicture();
  EXPECT_EQ(after.height, mode->xfbHeight);
  EXPECT_TRUE(AllBlack(after));
}

// The loader's start-up over a disc made here, the cover open at first.
class BootLoaderStartUp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("bootloader_" + std::to_string(getpid()));
    fs::create_directories(dir);
    tools::Elf32Program p;
    p.entry = 0x80006100;
    p.segments.push_back({0x80006100, 0x200, std::vector<uint8_t>(0x140, 0x60)});
    const std::vector<uint8_t> file = tools::WriteElf32(p);
    std::ofstream(dir / "STUBRDVD.ELF", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    ASSERT_TRUE(DVDHostSetDiscRoot(dir.c_str()));
    DVDInit();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    QrvLoaderHostDestroy();
    QrvLoaderHostSetExecHook(RecordExec);
    QrvLoaderHostSetHandOverArgs({"--disc", dir.string()});
    OSHostSetLanguage(OS_LANG_ENGLISH);
    VIHostSetTvFormat(VI_NTSC);
    s_program.clear();
    s_shown = tools::Picture{};
    s_waits = 0;
  }
  void TearDown() override {
    DVDHostSetDriveState(DVD_STATE_END);
    DiscDriveSetWaitHook(nullptr);
    DiscDriveSetServices(DiscDriveServices{});
    QrvLoaderHostSetExecHook(nullptr);
    QrvLoaderHostDestroy();
    OSHostUnmapPersistent();
    fs::remove_all(dir);
  }
  static bool RecordExec(const std::string& program, const std::vector<std::string>&) {
    s_program = program;
    return true;
  }
  // The first wait for the drive looks at the screen and closes the cover.
  static void CloseTheCover(DiscDriveState) {
    if (s_waits++ == 0) s_shown = tools::ShownPicture();
    DVDHostSetDriveState(DVD_STATE_END);
  }
  fs::path dir;
  static inline std::string s_program;
  static inline tools::Picture s_shown;
  static inline int s_waits = 0;
};

TEST_F(BootLoaderStartUp, ShowsTheCoverOpenMessageThenHandsOverOnceItIsClosed) {
  DVDHostSetDriveState(DVD_STATE_COVER_OPEN);
  DiscDriveSetWaitHook(CloseTheCover);
  BootLoaderMain();
  EXPECT_EQ(s_waits, 1);
  EXPECT_EQ(fs::path(s_program).filename(), "stubrdvd");
  ASSERT_EQ(s_shown.width, 640u);
  ASSERT_EQ(s_shown.height, 480u);
  tools::GoldenOptions options;
  options.shrink = 2;
  options.allowedPixels = 20;
  tools::ExpectGolden("loader_cover_open", s_shown, options);
  EXPECT_TRUE(AllBlack(tools::ShownPicture())) << "the hand-over blacks the screen out";
}

}  // namespace
