#pragma once
// A disc root made by the test, with the file system started once for the whole program, and the
// registry, persistent block (the settings' language) and string tables ready.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corelib/filesys.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/persistent.h"
#include "system/alloc.h"
#include "system/basehooks.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/tempdisc.h"

namespace text_test {

namespace fs = std::filesystem;

class DiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) {
      started = true;
      DVDInit();
      FILESYS_setmemcallbacks(ZNK_alloc, ZNK_free);
      FILESYS_init(0, 1500, 0);
      ASSERT_TRUE(OSHostMapPersistent(nullptr));
      System::Registry::Manager::InitClass();
    }
    ASSERT_TRUE(m_disc.Make("system_text"));
    // The string tables ask the game for its current level and language.
    InstallBaseHooks();
    SetLanguage(0);
    ClearTables();
  }
  void TearDown() override {
    SetBaseHooks({});
    ClearTables();
    m_disc.Remove();
  }

  static void ClearTables() {
    System::StringTable::Shutdown();
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  }
  static void SetLanguage(int language) { g_GameSettings.SetLanguage(ELanguages(language)); }

  void Write(const std::string& path, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(m_disc.Write(path, bytes)); }
  void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(m_disc.Write(path, text)); }
  // Call after writing the disc's files.
  void Mount() { ASSERT_TRUE(m_disc.Mount()); }

  tools::TempDisc m_disc;
};

}  // namespace text_test
