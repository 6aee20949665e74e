#include "fixture.h"

#include <mutex>

#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "display/screenqelgl.h"
#include "game_logic/game.h"
#include "game_logic/gameloop_host.h"
#include "gfxlib/profile.h"
#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "platform/os/persistent.h"
#include "writers/resourcestream.h"
#include "writers/rezarchive.h"

namespace fs = std::filesystem;

std::vector<std::string> GameFixture::s_steps;

namespace {

// The level load's fix-up phases name their steps on the job thread while the main thread
// names its own.
std::mutex s_recordLock;

void Record(const char* step) {
  std::lock_guard<std::mutex> lock(s_recordLock);
  GameFixture::s_steps.emplace_back(step);
}

}  // namespace

uint32_t LevelId(const char* name) { return Qel::CRC32::CalcIString(name); }

void GameFixture::SetUp() {
  ASSERT_TRUE(m_disc.Make("game_logic_disc"));
  ASSERT_TRUE(m_disc.Write("data/game.xml",
                           "<Game NumLevels=\"4\" StartLevel=\"1_99\">\n"
                           "  <Level NAME=\"1_99\"><LevelType VALUE=\"SHELL\"/></Level>\n"
                           "  <Level NAME=\"1_1\"><LevelType VALUE=\"SINGLEPLAYER\"/></Level>\n"
                           "  <Level NAME=\"2_1\"><LevelType VALUE=\"MULTIPLAYER\"/></Level>\n"
                           "</Game>\n"));
  ASSERT_TRUE(m_disc.Write("opening.bnr", std::string(128, 'b')));
  const std::vector<uint8_t> rez = tools::WriteRezArchive({});
  // Every level needs its resource stream to load; an empty one will do.
  const std::vector<uint8_t> stream = tools::WriteResourceStream({});
  for (const char* level : {"1_99", "1_1", "2_1"}) {
    const std::filesystem::path folder = std::filesystem::path("data") / std::string(1, level[0]) / level;
    ASSERT_TRUE(m_disc.Write(folder / "asyncstr.rez", rez));
    ASSERT_TRUE(m_disc.Write(folder / "level_a.str", stream));
  }
  ASSERT_TRUE(m_disc.Mount());
  OSInit();
  DVDInit();
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  QrvLoaderHostDestroy();
  qProfileClear();
  s_steps.clear();
  GameLoop_SetStepObserver(Record);
  GameLoop_SetFrameHook(nullptr);
  Game::s_Game.GetGameFlow() = GameFlow{};
  // Every test reads the disc's level table afresh.
  Game::s_Game.GetLevelInfo().Shutdown();
}

void GameFixture::TearDown() {
  GameLoop_SetStepObserver(nullptr);
  GameLoop_SetFrameHook(nullptr);
  EndTheProgram();
  QrvLoaderHostDestroy();
  OSHostUnmapPersistent();
  m_disc.Remove();
}

void GameFixture::EndTheProgram() {
  // The screen's destructor does this at exit. The device holds its frame buffer, blur image and
  // symbols in the console heap; the next test's start-up makes a device of its own.
  g_screen.Shutdown();
}

void GameFixture::LeaveValidGameData() {
  corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID);
  corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING, QRV_RETURNING);
}
