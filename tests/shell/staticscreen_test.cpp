// The loading screens on a headless screen: which picture a load shows, the progress drawn once in
// 1001 calls, and the quarter images loaded from the level's loading archive into memory the world
// lends and hands back whole.
#include "shell/staticscreen.h"

#include <string>
#include <vector>

#include "compartment/worldobject.h"
#include "display/screen.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "loader/qrvloader.h"
#include "writers/bigarchive.h"
#include "writers/shpg.h"

namespace shell_test {
namespace {

class StaticScreenTest : public ShellTest {
 protected:
  // The level list is started over for each test, so the level played before is the one the test
  // itself selects.
  void SetUp() override {
    ShellTest::SetUp();
    Game::s_Game.GetLevelInfo().Shutdown();
    ASSERT_TRUE(Game::s_Game.GetLevelInfo().Init(8));
    g_GameSettings.SetLanguage(LANGUAGE_US);
    m_screen.Init(CScreen::m_spScreen);
  }
  // Runs even when an ASSERT has left the test body early, so the loan and the loading state are
  // ended here again. m_gameDataValid belongs to the loader singleton and would otherwise carry
  // over into the next test.
  void TearDown() override {
    m_screen.ReturnAnyBorrowedMemory();
    m_screen.StopLoading();
    Game::s_Game.GetLevelInfo().Shutdown();
    QrvLoader::Instance()->m_gameDataValid = 0;
    ShellTest::TearDown();
  }
  // Makes `played` and then `loading` the current level.
  static void Select(const char* played, Level::LevelType playedType, const char* loading, Level::LevelType type) {
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    // A null `played` stands for a first load: nothing is selected before the level being loaded.
    if (played) levels.SelectLevel(levels.AddLevel(played, playedType)->GetID());
    levels.SelectLevel(levels.AddLevel(loading, type)->GetID());
  }
  CStaticScreen m_screen;
};

TEST_F(StaticScreenTest, ThePictureFollowsHowTheLastMissionEnded) {
  // Loading a level shows loadimg, and so does a return to the shell without valid game data, even
  // after a win. With valid data, a lost mission or a multiplayer one gives loadfal, a won 1_1
  // gives loadpro and the other won missions here give loadsuc. Language 5 reads from fre, while
  // 13 falls back to us.
  const struct {
    const char* played;
    Level::LevelType playedType;
    const char* loading;
    Level::LevelType type;
    uint32_t valid;
    bool won;
    int language;
    const char* image;
  } cases[] = {
      {nullptr, Level::NONE, "1_1", Level::SINGLEPLAYER, 1, true, 0, "us/loadimg"},
      {"1_1", Level::SINGLEPLAYER, "shell", Level::SHELL, 0, true, 0, "us/loadimg"},
      {"1_1", Level::SINGLEPLAYER, "shell", Level::SHELL, 1, false, 0, "us/loadfal"},
      {"mp", Level::MULTIPLAYER, "shell", Level::SHELL, 1, true, 0, "us/loadfal"},
      {"1_1", Level::SINGLEPLAYER, "shell", Level::SHELL, 1, true, 0, "us/loadpro"},
      {"1_2", Level::SINGLEPLAYER, "shell", Level::SHELL, 1, true, 0, "us/loadsuc"},
      {"2_1", Level::SINGLEPLAYER, "shell", Level::SHELL, 1, true, 5, "fre/loadsuc"},
      {"1_1", Level::SINGLEPLAYER, "shell", Level::SHELL, 1, true, 13, "us/loadpro"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    // Without a fresh list the level selected by the previous row would count as the one played
    // before.
    Game::s_Game.GetLevelInfo().Shutdown();
    ASSERT_TRUE(Game::s_Game.GetLevelInfo().Init(8));
    Select(c.played, c.playedType, c.loading, c.type);
    QrvLoader::Instance()->m_gameDataValid = c.valid;
    g_GameSettings.SetMissionSuccess(c.won);
    g_GameSettings.SetLanguage(ELanguages(c.language));
    m_screen.StartLoading();
    EXPECT_STREQ(m_screen.GetImageBaseName(), c.image);
    EXPECT_TRUE(m_screen.IsLoading());
    m_screen.ReturnAnyBorrowedMemory();
    m_screen.StopLoading();
    EXPECT_FALSE(m_screen.IsLoading());
  }
}

TEST_F(StaticScreenTest, TheFirstProgressDrawsAndTheNext1000DoNot) {
  m_screen.DrawLoadingProgress(0.5f);
  EXPECT_EQ(m_screen.GetMeterFrame(), 1);
  // Call 1 draws, calls 2 to 1001 do not, and call 1002 draws the second meter frame.
  for (int i = 0; i < 1000; ++i) m_screen.DrawLoadingProgress(0.5f);
  EXPECT_EQ(m_screen.GetMeterFrame(), 1);
  m_screen.DrawLoadingProgress(0.5f);
  EXPECT_EQ(m_screen.GetMeterFrame(), 2);
  // Init starts the count again.
  m_screen.Init(CScreen::m_spScreen);
  // A meter frame of 1, not 3, shows that Init cleared the meter as well as the call count.
  m_screen.DrawLoadingProgress(0.5f);
  EXPECT_EQ(m_screen.GetMeterFrame(), 1);
}

// The quarters come from the level's archive into the world's loan; the loan goes back whole.
TEST_F(StaticScreenTest, ImagesLiveInBorrowedMemoryThatIsReturned) {
  tools::ShpgImage image;
  image.id = 0x11;  // 8-bit intensity
  image.width = image.height = 8;
  // One byte for each of the 8 x 8 pixels.
  image.pixels.assign(64, 200);
  const std::vector<uint8_t> shpg = tools::WriteShpg({image});
  std::vector<tools::BigFile> files;
  // The file names count the quarters from 1, while the screen's image indices below count from 0.
  for (int i = 1; i <= 4; ++i) files.push_back({"us/loadimg" + std::to_string(i) + ".gsh", shpg});
  Write("data/1/1_1/loading.viv", tools::WriteBigArchive(files));
  Select(nullptr, Level::NONE, "1_1", Level::SINGLEPLAYER);
  // The world's path names the folder that loading.viv was written to, with backslashes for
  // slashes. The world has to exist before loading starts, since it lends the image memory.
  g_pWorld = new CWorldObject("data\\1\\1_1", 1, 1);

  m_screen.StartLoading();
  m_screen.DrawScreens();
  for (int i = 0; i < CStaticScreen::kImages; ++i) {
    ASSERT_TRUE(m_screen.HasImage(i)) << i;
  }
  for (int i = 0; i < CStaticScreen::kImages; ++i) EXPECT_TRUE(m_screen.ImageLoaded(i)) << i;
  // The world lends one block at a time: it is out.
  BorrowMemToken other = g_pWorld->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, 1000);
  // BorrowMemory hands out a token either way; the refusal shows only when the token is finalized.
  EXPECT_FALSE(other.FinalizeMemoryAcquire());

  m_screen.ReturnAnyBorrowedMemory();
  for (int i = 0; i < CStaticScreen::kImages; ++i) EXPECT_FALSE(m_screen.HasImage(i)) << i;
  // Asking for the full kImageMemory shows that the whole loan came back, not just a part.
  BorrowMemToken again = g_pWorld->BorrowMemory(CWorldObject::BORROW_SUSPEND_DETAIL, CStaticScreen::kImageMemory);
  EXPECT_TRUE(again.FinalizeMemoryAcquire());
  g_pWorld->ReturnBorrowedMemory();
  delete g_pWorld;
  // Cleared because TearDown calls ReturnAnyBorrowedMemory again, after the world is gone.
  g_pWorld = nullptr;
}

}  // namespace
}  // namespace shell_test
