/*
 * Gives each test a mounted temporary disc, a mapped persistent block and emptied game tables.
 * Process-wide services start in the first set-up and stay up for later tests, while the level
 * table, campaign and loader are cleared on both sides of a test, so leftovers from a failed one
 * do not carry over.
 */
#include "fixture.h"

#include <stdlib.h>

#include "corelib/byteorder.h"
#include "corelib/filesys.h"
#include "game_logic/game.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "platform/os/persistent.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "system/stringtable.h"

namespace gamedata_test {

namespace fs = std::filesystem;

void DataTest::SetUp() {
  ASSERT_TRUE(m_disc.Make("game_logic_data"));
  ASSERT_TRUE(m_disc.Mount());
  // Static, so the libraries below start once per process; later tests skip straight to the
  // per-test state.
  static bool started = false;
  if (!started) {
    started = true;
    OSInit();
    DVDInit();
    FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
    FILESYS_init(0, 1500, 0);
    System::Registry::Manager::InitClass();
    InstallXmlGameCallbacks();  // the game parser's table of element owners, as at start-up
  }
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  QrvLoaderHostDestroy();
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  Game::s_Game.GetLevelInfo().Shutdown();
  Game::s_Game.GetCampaign() = Campaign{};
  Game::s_Game.GetGameFlow() = GameFlow{};
}

void DataTest::TearDown() {
  Game::s_Game.GetLevelInfo().Shutdown();
  Game::s_Game.GetCampaign() = Campaign{};
  QrvLoaderHostDestroy();
  OSHostUnmapPersistent();
  m_disc.Remove();
}

void DataTest::Write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(m_disc.Write(path, text));
  // The disc's directory is built when it is mounted.
  ASSERT_TRUE(m_disc.Mount());
}

void DataTest::MarkBlockValid() {
  corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID);
  corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING, QRV_RETURNING);
  // Must follow the stores: a loader made earlier would not have seen these two words.
  QrvLoaderHostDestroy();
}

}  // namespace gamedata_test
