#pragma once
// A disc root made by the test, with the file system started once for the whole program, and the
// registry, persistent block (the settings' language) and string tables ready.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/filesys.h"
#include "game_logic/gamesettings.h"
#include "game_logic/startup.h"
#include "platform/dvd/dvd_host.h"
#include "platform/os/persistent.h"
#include "system/alloc.h"
#include "system/basehooks.h"
#include "system/registry.h"
#include "system/stringtable.h"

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
    char tmpl[] = "/tmp/system_text_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    // The string tables ask the game for its current level and language.
    InstallBaseHooks();
    SetLanguage(0);
    ClearTables();
  }
  void TearDown() override {
    SetBaseHooks({});
    ClearTables();
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  static void ClearTables() {
    System::StringTable::Shutdown();
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  }
  static void SetLanguage(int language) { g_GameSettings.SetLanguage(ELanguages(language)); }

  void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    const fs::path full = m_root / path;
    fs::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void Write(const std::string& path, const std::string& text) {
    Write(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Call after writing the disc's files.
  void Mount() { ASSERT_TRUE(DVDHostSetDiscRoot(m_root.c_str())); }

  fs::path m_root;
};

}  // namespace text_test
