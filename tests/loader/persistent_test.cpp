// The persistent block rules the loader object applies when it is made, and the words it writes.
#include "platform/os/persistent.h"

#include <gtest/gtest.h>

#include "corelib/byteorder.h"
#include "loader/loader_host.h"
#include "loader/qrvloader.h"
#include "platform/os/os_host.h"

namespace {

uint32_t Word(uint32_t offset) { return corelib::LoadBE<uint32_t>(g_pPersistent + offset); }
void SetWord(uint32_t offset, uint32_t v) { corelib::StoreBE<uint32_t>(g_pPersistent + offset, v); }
uint32_t SettingsWord(uint32_t index) { return Word(QRV_PERSIST_SETTINGS + index * 4); }

class PersistentBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    QrvLoaderHostDestroy();
  }
  void TearDown() override {
    QrvLoaderHostDestroy();
    OSHostUnmapPersistent();
  }
  // A block as a previous program left it: the given words, settings full of 0x5a.
  void Leave(uint32_t validity, uint32_t returning, uint32_t resetButton) {
    SetWord(QRV_PERSIST_VALIDITY, validity);
    SetWord(QRV_PERSIST_RETURNING, returning);
    SetWord(QRV_PERSIST_RESETBUTTON, resetButton);
    for (uint32_t i = 0; i < QRV_SETTINGS_SIZE; ++i) g_pPersistent[QRV_PERSIST_SETTINGS + i] = 0x5a;
  }
  bool SettingsCleared() {
    for (uint32_t i = 0; i < QRV_SETTINGS_SIZE; ++i) {
      if (i / 4 == QRV_SETTINGS_DIFFICULTY_WORD) continue;
      if (g_pPersistent[QRV_PERSIST_SETTINGS + i] != 0) return false;
    }
    return SettingsWord(QRV_SETTINGS_DIFFICULTY_WORD) == 0xffffffffu;
  }
};

struct BlockCase {
  const char* name;
  uint32_t validity, returning, resetButton;
  bool buttonHeld;  // the reset button as the program starts
  // What the loader object makes of it.
  uint32_t validityAfter, resetButtonAfter;
  bool valid;
};

// A block that says it was handed over but holds words the start chain never leaves is taken
// as a cold start, so a stray reset-button word cannot reset the console at once.
const BlockCase kCases[] = {
    {"cold boot of a block with valid data", QRV_GAMEDATA_VALID, 0, 1, false, 0, 0, false},
    {"cold boot, returning flag garbage", QRV_GAMEDATA_VALID, 0x12345678, 1, false, 0, 0, false},
    {"returning program with valid data", QRV_GAMEDATA_VALID, QRV_RETURNING, 0, false, QRV_GAMEDATA_VALID, 0, true},
    {"returning program, button held", QRV_GAMEDATA_VALID, QRV_RETURNING, 1, true, QRV_GAMEDATA_VALID, 1, true},
    {"returning program, validity word 0", 0, QRV_RETURNING, 0, false, 0, 0, false},
    {"returning program, validity word garbage", 0xc0de0102, QRV_RETURNING, 0, false, 0, 0, false},
    {"returning program, button word 1 but the button up", QRV_GAMEDATA_VALID, QRV_RETURNING, 1, false, 0, 0, false},
    {"returning program, button word garbage", QRV_GAMEDATA_VALID, QRV_RETURNING, 0x100, true, 0, 0, false},
};

TEST_F(PersistentBlock, CreationRules) {
  for (const BlockCase& c : kCases) {
    SCOPED_TRACE(c.name);
    QrvLoaderHostDestroy();
    Leave(c.validity, c.returning, c.resetButton);
    OSHostSetResetButton(c.buttonHeld);
    QrvLoader* loader = QrvLoader::Instance();
    OSHostSetResetButton(false);
    EXPECT_EQ(Word(QRV_PERSIST_VALIDITY), c.validityAfter);
    EXPECT_EQ(Word(QRV_PERSIST_RESETBUTTON), c.resetButtonAfter);
    EXPECT_EQ(loader->m_gameDataValid, c.valid ? 1u : 0u);
    EXPECT_EQ(loader->m_resetsAllowed, 1u);
    if (c.valid) {
      EXPECT_EQ(g_pPersistent[QRV_PERSIST_SETTINGS], 0x5a);
      EXPECT_EQ(g_pPersistent[QRV_PERSIST_SETTINGS + QRV_SETTINGS_SIZE - 1], 0x5a);
    } else {
      EXPECT_TRUE(SettingsCleared());
    }
    // Nothing past the settings record is touched.
    EXPECT_EQ(g_pPersistent[QRV_PERSIST_SETTINGS + QRV_SETTINGS_SIZE], 0);
    EXPECT_EQ(QrvLoader::Instance(), loader);
  }
}

TEST_F(PersistentBlock, WordsWrittenByTheLoaderObject) {
  Leave(0, 0, 0);
  QrvLoaderGc* loader = QrvLoaderGc::InstanceGc();
  loader->SetReturningFlag();
  EXPECT_EQ(Word(QRV_PERSIST_RETURNING), QRV_RETURNING);
  loader->ClearReturningFlag();
  EXPECT_EQ(Word(QRV_PERSIST_RETURNING), 0u);
  loader->ValidateGameData();
  EXPECT_EQ(Word(QRV_PERSIST_VALIDITY), QRV_GAMEDATA_VALID);
  EXPECT_EQ(loader->m_gameDataValid, 0u);  // the object's own field stays
  loader->InvalidateGameData();
  EXPECT_EQ(Word(QRV_PERSIST_VALIDITY), 0u);
  EXPECT_EQ(QrvLoader::GameData(), g_pPersistent + 12);
}

}  // namespace
