// The level file loader: the order in which the level's sound banks are loaded.
#include "sound/soundbanks.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "corelib/crc32.h"
#include "fixture.h"
#include "game_logic/levelfileloader_local.h"
#include "gamerecords/level.h"
#include "system/stringtable.h"

namespace load_test {
namespace {

// Steps the loader to its end; the files it loaded, in order. The disc reads run on their own
// thread, so an optimised build may poll many times per read: the steps pause briefly, and the
// loader is taken as hung only after half a minute.
std::vector<std::string> LoadAll(int* steps = nullptr) {
  std::vector<std::string> files;
  TLT_Init();
  TLT_Async_Start();
  int n = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TLT_Async_Load() != 0) {
    ++n;
    const std::string name = TLT_Async_CurrentFilename();
    if (!name.empty() && (files.empty() || files.back() != name)) files.push_back(name);
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "the loader never finishes";
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  if (steps) *steps = n;
  TLT_Shutdown();
  return files;
}

// Sets one of the level's text fields to a text of the string tables.
uint32_t Text(const char* text) {
  const uint32_t id = Qel::CRC32::CalcString(text);
  System::StringTable::AddCopy(int32_t(id), text, System::StringTable::GAME_GLOBAL_TABLE);
  return id;
}

struct BankCase {
  const char* name;
  bool multiplayer;
  std::vector<std::string> onDisc;    // bank files in the level's sound folder
  std::vector<std::string> expected;  // loaded, in order
};

class SoundBankOrder : public LoadTest, public ::testing::WithParamInterface<BankCase> {};

TEST_P(SoundBankOrder, BanksLoadOneAfterTheOther) {
  const BankCase& c = GetParam();
  std::string folder = "data/1/1_1/sound/";
  if (c.multiplayer) {
    Level* level = SelectLevel("2_1", Level::MULTIPLAYER);
    ASSERT_NE(level, nullptr);
    level->m_mpAudioPath = Text("data\\2\\mp");
    level->m_mpAsyncFile = Text("mp1.abk");
    folder = "data/2/mp/sound/";
  } else {
    ASSERT_NE(SelectLevel("1_1", Level::SINGLEPLAYER), nullptr);
  }
  for (const std::string& bank : c.onDisc) Write(folder + bank, "bank " + bank);
  const std::string prefix = c.multiplayer ? "data\\2\\mp/sound/" : "data\\1\\1_1/sound/";
  std::vector<std::string> expected;
  for (const std::string& bank : c.expected) expected.push_back(prefix + bank);
  EXPECT_EQ(LoadAll(), expected);
  // The banks leave sound on; the folder has no "audio.ubr", so the control files switch it off.
  EXPECT_TRUE(IsSoundDisabled());
}

INSTANTIATE_TEST_SUITE_P(
    Levels, SoundBankOrder,
    ::testing::Values(BankCase{"SinglePlayer", false, {"Scr.abk", "a.abk", "l1.abk"}, {"Scr.abk", "a.abk", "l1.abk"}},
                      BankCase{"MissingBankIsSkipped", false, {"Scr.abk", "l1.abk"}, {"Scr.abk", "l1.abk"}},
                      BankCase{"Multiplayer", true, {"Scr.abk", "a.abk", "mp1.abk"}, {"Scr.abk", "mp1.abk"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadTest, WithSoundOffTheSixStatesPassWithoutFiles) {
  ASSERT_NE(SelectLevel("1_1", Level::SINGLEPLAYER), nullptr);
  Write("data/1/1_1/sound/Scr.abk", "bank");
  SoundDisable(true);
  int steps = 0;
  EXPECT_TRUE(LoadAll(&steps).empty());
  EXPECT_EQ(steps, 6);
}

TEST_F(LoadTest, LevelWithoutPathSwitchesSoundOff) {
  Level* level = SelectLevel("2_1", Level::MULTIPLAYER);
  ASSERT_NE(level, nullptr);
  level->m_mpAudioPath = 0;  // no audio path
  EXPECT_TRUE(LoadAll().empty());
  EXPECT_TRUE(IsSoundDisabled());
}

TEST_F(LoadTest, LongDataPathIsCutToFitTheSoundFolder) {
  Level* level = SelectLevel("1_1", Level::SINGLEPLAYER);
  ASSERT_NE(level, nullptr);
  const std::string longPath(300, 'p');
  level->m_dataPath = Text(longPath.c_str());
  char out[256];
  TLT_Sound_GetCurrentUBRBankPath(out, sizeof out);
  const std::string folder = out;
  EXPECT_EQ(folder.size(), 255u);
  EXPECT_EQ(folder.substr(folder.size() - 7), "/sound/");
  EXPECT_EQ(folder.substr(0, 248), longPath.substr(0, 248));
}

}  // namespace
}  // namespace load_test
