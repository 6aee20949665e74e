#include "fixture.h"

#include <stdlib.h>

#include <fstream>

#include "corelib/byteorder.h"
#include "corelib/filesys.h"
#include "game_logic/game.h"
#include "game_logic/gamesettings.h"
#include "game_logic/startup.h"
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
  char tmpl[] = "/tmp/game_logic_data_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  m_root = tmpl;
  ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str()));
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
  std::error_code ec;
  fs::remove_all(m_root, ec);
}

void DataTest::Write(const std::string& path, const std::string& text) {
  const fs::path full = m_root / path;
  fs::create_directories(full.parent_path());
  std::ofstream(full, std::ios::binary) << text;
  // The disc's directory is built when it is mounted.
  ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str()));
}

void DataTest::MarkBlockValid() {
  corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID);
  corelib::StoreBE<uint32_t>(g_pPersistent + QRV_PERSIST_RETURNING, QRV_RETURNING);
  QrvLoaderHostDestroy();
}

}  // namespace gamedata_test
