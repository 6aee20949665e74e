// The movie player over the fake decoder kit on a headless screen: file names, the language's
// copy, the subtitle files the profile asks for, the play loop and its callback, the subtitle
// frame of the 50 Hz mode, and the library's memory in a lent block or the general heap.
#include "shell/movieplayer.h"

#include <cstring>
#include <string>
#include <vector>

#include "corelib/mem.h"
#include "display/screen.h"
#include "fixture.h"
#include "gamerecords/gamesettings.h"
#include "platform/vp6/vp6_host.h"
#include "system/alloc.h"
#include "videolib/zmvp.h"
#include "writers/vp6.h"
#include "writers/zmvpmovie.h"

namespace shell_test {
namespace {

// Frames of one byte: the fake kit decodes each to a flat picture. Five frames a second of real
// time: a full-screen draw of the checked build may take most of a second, and a loop that fell
// 17 frames behind would skip to a key frame without decoding the frames between.
std::vector<uint8_t> Movie(int frames) {
  std::vector<tools::ChunkDesc> chunks = {tools::Vp6HeadChunk(64, 48, 5, 1)};
  for (int i = 0; i < frames; ++i) {
    chunks.push_back(i == 0 ? tools::Vp6KeyFrameChunk({uint8_t(10 + i)})
                            : tools::Vp6InterFrameChunk({uint8_t(10 + i)}));
  }
  return tools::WriteZmvpMovie(chunks);
}

int s_calls = 0;
bool StopAtOnce(CMoviePlayer*) {
  ++s_calls;
  return false;
}
bool GoOn(CMoviePlayer*) {
  ++s_calls;
  return true;
}

class MoviePlayerTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    s_calls = 0;
    g_GameSettings.GetProfile()->m_optionBits = 0;
    m_block = ZNK_alloc(ZNK_LABEL, kBlockSize, 0);
    ASSERT_NE(m_block, nullptr);
  }
  void TearDown() override {
    ZNK_free(m_block);
    ShellTest::TearDown();
  }
  static constexpr int kBlockSize = 0x200000;
  void* m_block = nullptr;
};

TEST_F(MoviePlayerTest, TheExtensionIsForcedToVp6) {
  Write("data/m/intro.vp6", Movie(1));
  const struct {
    const char* name;
    const char* file;
    bool exists;
  } cases[] = {
      {"data/m/intro", "data/m/intro.vp6", true},
      {"data/m/intro.bik", "data/m/intro.vp6", true},
      {"data/m/intro.", "data/m/intro.vp6", true},
      {"data/m/outro", "data/m/outro.vp6", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    CMoviePlayer player;
    player.SetMovieFilename(c.name);
    EXPECT_STREQ(player.GetMovieFilename(), c.file) << c.name;
    EXPECT_EQ(player.HasMovie(), c.exists) << c.name;
  }
  CMoviePlayer player;
  player.SetMovieFilename(nullptr);
  EXPECT_FALSE(player.HasMovie());
}

// Names whose file name, or whose subtitle names, do not fit 63 characters: the movie is missing,
// or plays without subtitles, and nothing overruns.
TEST_F(MoviePlayerTest, OverlongNamesAreRefusedCleanly) {
  const std::string name60 = "data/" + std::string(55, 'n');
  for (const std::string& name : {name60, name60 + ".bik", std::string(200, 'x')}) {
    Write(name.substr(0, name60.size()) + ".vp6", Movie(1));
    CMoviePlayer player;
    player.SetMovieFilename(name.c_str());
    EXPECT_FALSE(player.HasMovie()) << name;
    EXPECT_FALSE(player.PlayMovie(m_block, kBlockSize, GoOn)) << name;
    EXPECT_EQ(s_calls, 0);
  }
  // The file name fits, the subtitle script's does not.
  g_GameSettings.GetProfile()->m_optionBits = SPlayerProfile::kSubtitles;
  const std::string fits = "m/" + std::string(40, 's');
  Write(fits + ".vp6", Movie(1));
  CMoviePlayer player;
  player.SetMovieFilename(fits.c_str());
  ASSERT_TRUE(player.HasMovie());
  EXPECT_TRUE(player.PlayMovie(m_block, kBlockSize, GoOn));
  EXPECT_FALSE(player.SubtitlesRequested());
}

TEST_F(MoviePlayerTest, TheLanguagesCopyIsPreferredInTheMultiLanguageEdition) {
  Write("data/game.cfg", "[game]\nsku = multi\n");
  g_GameSettings.Init();
  ASSERT_EQ(g_GameSettings.GetSKUType(), SKU_MULTI);
  g_GameSettings.SetLanguage(LANGUAGE_FRENCH);
  Write("data/m/intro.vp6", Movie(1));
  CMoviePlayer player;
  player.SetMovieFilename("data/m/intro");
  EXPECT_STREQ(player.GetMovieFilename(), "data/m/intro.vp6") << "no French copy: the plain file";
  Write("data/m/fre/intro.vp6", Movie(1));
  player.SetMovieFilename("data/m/intro");
  EXPECT_STREQ(player.GetMovieFilename(), "data/m/fre/intro.vp6");
  EXPECT_TRUE(player.HasMovie());
  Write("data/game.cfg", "[game]\nsku = us\n");
  g_GameSettings.Init();
}

TEST_F(MoviePlayerTest, ACallbackThatStopsAtOnceStillShowsTheFirstFrame) {
  Write("data/m/intro.vp6", Movie(5));
  CMoviePlayer player;
  player.SetMovieFilename("data/m/intro");
  EXPECT_FALSE(player.PlayMovie(m_block, kBlockSize, StopAtOnce));
  EXPECT_EQ(s_calls, 1);
  EXPECT_EQ(VP6HostFakeDecodes(), 1u);
  // The heap is gone with the movie.
  EXPECT_EQ(CMoviePlayer::MemClass(), 0u);
}

TEST_F(MoviePlayerTest, AMovieEndsByItself) {
  Write("data/m/intro.vp6", Movie(4));
  CMoviePlayer player;
  player.SetMovieFilename("data/m/intro");
  EXPECT_TRUE(player.PlayMovie(m_block, kBlockSize, GoOn));
  EXPECT_GE(s_calls, 1);
  // The first frame and at least one more; how many the loop skipped depends on the machine.
  EXPECT_GE(VP6HostFakeDecodes(), 2u);
  EXPECT_LE(VP6HostFakeDecodes(), 4u);
  // Without a lent block the library's memory comes from the general heap.
  s_calls = 0;
  EXPECT_TRUE(player.PlayMovie(nullptr, 0, GoOn));
  EXPECT_GE(s_calls, 1);
}

TEST_F(MoviePlayerTest, AFileWithoutPicturesEndsAtOnce) {
  Write("data/m/intro.vp6", "no chunks here");
  CMoviePlayer player;
  player.SetMovieFilename("data/m/intro");
  EXPECT_TRUE(player.PlayMovie(m_block, kBlockSize, GoOn));
  EXPECT_EQ(s_calls, 0);
}

TEST_F(MoviePlayerTest, SubtitlesAreLookedForOnlyWithTheProfilesOption) {
  Write("data/shared/movies/intro.vp6", Movie(1));
  for (const bool on : {false, true}) {
    g_GameSettings.GetProfile()->m_optionBits = on ? SPlayerProfile::kSubtitles : 0;
    CMoviePlayer player;
    player.SetMovieFilename("data/shared/movies/intro");
    EXPECT_TRUE(player.PlayMovie(m_block, kBlockSize, GoOn));
    EXPECT_EQ(player.SubtitlesRequested(), on);
    if (on) {
      EXPECT_STREQ(player.GetLocaleFilename(), "data/shared/movies/loc/intro.loc");
      EXPECT_STREQ(player.GetScriptFilename(), "data/shared/movies/stf/us/intro.stf");
    }
  }
}

// 1.1999999 is one float step below 1.2: a goal frame of exactly 5 looks up frame 5, not 6.
TEST_F(MoviePlayerTest, TheSubtitleFrameOf50HzRunsSlightlyBelow1Point2) {
  const struct {
    int mode;
    float goal;
    uint32_t frame;
  } cases[] = {{1, 5.0f, 5}, {1, 10.0f, 11}, {1, 0.0f, 0}, {1, 20.0f, 23}, {0, 5.0f, 5}, {0, 5.9f, 5}};
  for (const auto& c : cases) {
    CScreen::m_sVideoMode = c.mode;
    EXPECT_EQ(CMoviePlayer::SubtitleFrame(c.goal), c.frame) << c.mode << " " << c.goal;
  }
}

TEST_F(MoviePlayerTest, LanguageColumnsAndDirectories) {
  const int columns[] = {0, 0, 4, 5, 2, 1, 6, 7, 8, 0, 0, 0, 0, 0};
  for (int language = 0; language < int(std::size(columns)); ++language) {
    EXPECT_EQ(CMoviePlayer::WhichLanguageColumn(language), columns[language]) << language;
  }
  EXPECT_STREQ(CMoviePlayer::LanguageDirectory(5), "fre");
  EXPECT_STREQ(CMoviePlayer::LanguageDirectory(13), "us");
  EXPECT_STREQ(CMoviePlayer::LanguageDirectory(-1), "us");
}

// Without a movie heap a block's address plus the offset meets the alignment, the whole size is
// usable from the address, and the free finds the block again.
TEST_F(MoviePlayerTest, GeneralHeapBlocksHonourTheAlignmentOffset) {
  ASSERT_EQ(CMoviePlayer::MemClass(), 0u);
  const struct {
    uint32_t alignment;
    int32_t offset;
  } cases[] = {{0, 0}, {32, 4}, {64, 16}, {128, 4}, {256, 100}, {48, 4}};
  for (const auto& c : cases) {
    auto* block = static_cast<uint8_t*>(CMoviePlayer::ZMVPAlloc("test", 1000, c.alignment, c.offset, 0));
    ASSERT_NE(block, nullptr);
    const uint32_t alignment = c.alignment >= 32 && (c.alignment & (c.alignment - 1)) == 0 ? c.alignment : 32;
    EXPECT_EQ((reinterpret_cast<uintptr_t>(block) + uint32_t(c.offset)) % alignment, 0u) << c.alignment;
    std::memset(block, 0xAB, 1000);
    EXPECT_TRUE(CMoviePlayer::ZMVPFree(block));
  }
  EXPECT_TRUE(CMoviePlayer::ZMVPFree(nullptr));
}

}  // namespace
}  // namespace shell_test
