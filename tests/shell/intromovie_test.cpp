// The sample disc's intro movie as the game plays it with the profile's subtitles on: the real
// decoder kit, the level's fonts, and the picture of a frame inside the movie with its subtitle.
#include "mkdisc/intromovie.h"

#include <string>
#include <vector>

#include "fixture.h"
#include "gamerecords/gamesettings.h"
#include "gfx/font.h"
#include "platform/vi/vi_host.h"
#include "platform/vp6/vp6_host.h"
#include "shell/movieplayer.h"
#include "system/alloc.h"
#include "testing/picture.h"
#include "userinterface/fontmanager.h"
#include "writers/bigarchive.h"
#include "writers/standardfont.h"

namespace shell_test {
namespace {

// The player numbers the pictures from 2 (the head is its first chunk). Its first picture is
// always shown, whatever the machine's speed, under the script's first subtitle; later ones may
// be skipped by a movie running late.
constexpr uint32_t kFirstPicture = 2;

tools::Picture s_shot;
uint32_t s_shotFrame = 0;

void TakeTheFirstPicture(uint32_t frame) {
  if (!s_shot.rgba.empty()) return;
  s_shotFrame = frame;
  VIHostReadShownYuv422(&s_shot.rgba, &s_shot.width, &s_shot.height);
}

class IntroMovieTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    VP6HostUseFake(false);
    std::vector<mkdisc::MovieFile> files;
    ASSERT_TRUE(mkdisc::BuildMovie(SAMPLE_INTRO_MOVIE, files));
    for (const mkdisc::MovieFile& f : files) Write(f.path, f.bytes);
    Write(std::string(CFontManager::kArchiveFolder) + "vantfont.viv",
          tools::WriteBigArchive({{"hud3143ep8x_16.fnt", tools::StandardFontFile()}}));
    CFont::InitClass(nullptr);
    CFontManager::InitClass();
    CFontManager::Init();
    g_GameSettings.SetLanguage(LANGUAGE_US);
    g_GameSettings.GetProfile()->m_optionBits = SPlayerProfile::kSubtitles;
    s_shot = {};
    CMoviePlayer::SetFrameObserver(TakeTheFirstPicture);
  }
  void TearDown() override {
    CMoviePlayer::SetFrameObserver(nullptr);
    CFontManager::Shutdown();
    CFont::Shutdown();
    g_GameSettings.GetProfile()->m_optionBits = 0;
    ShellTest::TearDown();
  }
};

TEST_F(IntroMovieTest, TheFirstPictureShowsUnderTheFirstSubtitle) {
  CMoviePlayer player;
  player.SetMovieFilename("data/shared/movies/intro_1_1");
  ASSERT_TRUE(player.HasMovie());
  void* block = ZNK_alloc(ZNK_LABEL, 3600000, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(player.PlayMovie(block, 3600000, nullptr));
  ZNK_free(block);
  EXPECT_TRUE(player.SubtitlesRequested());
  ASSERT_FALSE(s_shot.rgba.empty());
  EXPECT_EQ(s_shotFrame, kFirstPicture);
  tools::ExpectGolden("intro_movie_subtitle", s_shot, {.tolerance = 4, .allowedPixels = 64, .shrink = 2});
}

}  // namespace
}  // namespace shell_test
