/*
 * Prepares the shared environment for level loading tests and clears it after each one. The first
 * SetUp mounts a disc and starts the global systems, which stay up for later tests. Each SetUp
 * then renews the per-test state, and TearDown releases it before removing the disc.
 */
#include "fixture.h"

#include <stdlib.h>

#include "corelib/asyncfile.h"
#include "corelib/filesys.h"
#include "corelib/synctask.h"
#include "game_logic/game.h"
#include "gamerecords/level.h"
#include "loader/loader_host.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/os.h"
#include "platform/os/persistent.h"
#include "sound/soundbanks.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "system/stringtable.h"

namespace load_test {

namespace fs = std::filesystem;

void LoadTest::SetUp() {
  ASSERT_TRUE(m_disc.Make("game_logic_load"));
  ASSERT_TRUE(m_disc.Mount());
  // Set before the start-up calls, so a failed start is not tried again by later tests.
  static bool started = false;
  if (!started) {
    started = true;
    OSInit();
    DVDInit();
    FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
    FILESYS_init(0, 1500, 0);
    ASYNCFILE_init(8, 0);
    SYNCTASK_init();
    System::Registry::Manager::InitClass();
    Velmora::ResourceManager::Initialize();
    ASSERT_TRUE(Game::s_Game.Init(""));
  }
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  QrvLoaderHostDestroy();
  SoundDisable(false);
  // The game object outlives a test, so levels left in its table are dropped before it is set up
  // again.
  Game::s_Game.GetLevelInfo().Shutdown();
  ASSERT_TRUE(Game::s_Game.GetLevelInfo().Init(8));
  Game::s_Game.GetGameFlow() = GameFlow{};
}

void LoadTest::TearDown() {
  Game::s_Game.GetLevelInfo().Shutdown();
  QrvLoaderHostDestroy();
  OSHostUnmapPersistent();
  m_disc.Remove();
}

void LoadTest::Write(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(m_disc.Write(path, bytes));
  // The disc's directory is built when it is mounted.
  ASSERT_TRUE(m_disc.Mount());
}

Level* LoadTest::SelectLevel(const char* name, int type) {
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  Level* level = levels.AddLevel(name, static_cast<Level::LevelType>(type));
  // When no level could be added, the selection stays as it was and the caller gets null.
  if (level) levels.SelectLevel(level->GetID());
  return level;
}

}  // namespace load_test
