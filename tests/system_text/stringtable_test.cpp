// The four string tables: find order, pools, localised formatting, and loading the string
// archives of a level from the disc.
#include "system/stringtable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "disc_fixture.h"
#include "game_logic/game.h"
#include "loading/xml/gameparser.h"
#include "writers/stringtablearchive.h"

namespace {

using System::StringTable;

int32_t Id(const char* name) { return int32_t(Qel::CRC32::CalcString(name)); }

class StringTableTest : public text_test::DiscTest {};

TEST_F(StringTableTest, FindSearchesTheTablesInOrder) {
  EXPECT_EQ(StringTable::AddCopy(7, "game global", StringTable::GAME_GLOBAL_TABLE), 7);
  EXPECT_EQ(StringTable::AddCopy(7, "game level", StringTable::GAME_LEVEL_TABLE), 7);
  EXPECT_STREQ(StringTable::Find(7), "game level");
  StringTable::AddCopy(7, "localised global", StringTable::LEXORA_GLOBAL_TABLE);
  EXPECT_STREQ(StringTable::Find(7), "localised global");
  StringTable::AddCopy(7, "localised level", StringTable::LEXORA_LEVEL_TABLE);
  EXPECT_STREQ(StringTable::Find(7), "localised level");
  EXPECT_STREQ(StringTable::Find(7, StringTable::GAME_GLOBAL_TABLE), "game global");

  EXPECT_EQ(StringTable::AddCopy(7, "second", StringTable::GAME_GLOBAL_TABLE), 7);
  EXPECT_STREQ(StringTable::Find(7, StringTable::GAME_GLOBAL_TABLE), "game global");  // the first stays
  EXPECT_EQ(StringTable::AddCopy(0, "zero", StringTable::GAME_GLOBAL_TABLE), 0);
  EXPECT_EQ(StringTable::AddCopy(8, "nowhere", StringTable::Table(0x1234)), 0);
  EXPECT_EQ(StringTable::Find(0), nullptr);
  EXPECT_EQ(StringTable::Find(8), nullptr);
  EXPECT_STREQ(StringTable::FindWithDefault(8, "default"), "default");

  StringTable::Shutdown();  // the game global table stays
  EXPECT_STREQ(StringTable::Find(7), "game global");
}

// The game level pool holds 15,360 bytes: 100-character texts fill it after 152.
TEST_F(StringTableTest, AFullPoolRefusesTheAdd) {
  const std::string text(99, 'x');
  int added = 0;
  for (int32_t id = 1; id <= 200; ++id)
    if (StringTable::AddCopy(id, text.c_str(), StringTable::GAME_LEVEL_TABLE) == id) ++added;
  EXPECT_EQ(added, 15360 / 100);
  EXPECT_EQ(StringTable::Find(added + 1), nullptr);
  // A text already present needs no room; a short one still fits the rest.
  EXPECT_EQ(StringTable::AddCopy(1, text.c_str(), StringTable::GAME_LEVEL_TABLE), 1);
  EXPECT_EQ(StringTable::AddCopy(500, "fits", StringTable::GAME_LEVEL_TABLE), 500);
  // Removing the table empties its pool.
  StringTable::RemoveAll(StringTable::GAME_LEVEL_TABLE);
  EXPECT_EQ(StringTable::Find(1), nullptr);
  EXPECT_EQ(StringTable::AddCopy(300, text.c_str(), StringTable::GAME_LEVEL_TABLE), 300);
}

TEST_F(StringTableTest, LocalisedTextsTakeTheirArgumentsByNumber) {
  struct Case {
    const char* text;
    const char* a1;
    const char* a2;
    const char* a3;
    const char* expected;
  };
  const Case cases[] = {
      {"%2 %1", "A", "B", nullptr, "B A"},
      {"%1 killed %2", "A", "B", nullptr, "A killed B"},
      {"got %1", "A", nullptr, nullptr, "got A"},
      {"%1 and %1", "A", nullptr, nullptr, "A and A"},
      {"%3 %2 %1", "A", "B", nullptr, " B A"},  // a null argument fills nothing
      {"%9%0%3", "A", "B", "C", "AC"},  // digits clamp to the four arguments: %9 the fourth (null), %0 the first
      {"100% %s %d %n %x", "A", nullptr, nullptr, "100% %s %d %n %x"},  // nothing else is a format
      {"%1: 50%% %%1 %%%2", "A", "B", nullptr, "A: 50% %1 %B"},         // a doubled percent sign is one
      {"%1%1%1%1%1", "A", "B", nullptr, "AAAA%1"},                      // four place-holders at most
  };
  int32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StringTable::AddCopy(++id, c.text, StringTable::GAME_GLOBAL_TABLE);
    EXPECT_STREQ(StringTable::FormatLocalizedString(id, c.a1, c.a2, c.a3), c.expected);
  }
  EXPECT_STREQ(StringTable::FormatLocalizedString(id), "%1%1%1%1%1");  // no argument: the text itself
  EXPECT_EQ(StringTable::FormatLocalizedString(99999, "A"), nullptr);
}

TEST_F(StringTableTest, ALongLocalisedTextIsCutTo511Characters) {
  const std::string text = std::string(600, 'y') + "%1";
  StringTable::AddCopy(42, text.c_str(), StringTable::GAME_GLOBAL_TABLE);
  EXPECT_EQ(std::strlen(StringTable::FormatLocalizedString(42, "A")), 511u);
}

// English and French string documents in archives on the disc, loaded for a level.
class StringArchiveTest : public text_test::DiscTest {
 protected:
  void SetUp() override {
    DiscTest::SetUp();
    LevelInfo& levels = Game::s_Game.GetLevelInfo();
    if (levels.GetCount() == 0) {
      ASSERT_TRUE(levels.Init(8));
    }
    // Naming a level puts its data path into the game global table, which each test empties.
    levels.AddLevel("1_2", Level::SINGLEPLAYER)->SetName("1_2");
    levels.AddLevel("5_1", Level::MULTIPLAYER)->SetName("5_1");
    levels.AddLevel("5_2", Level::MULTIPLAYER)->SetName("5_2");
    g_eLexoraGlobalTableStatus = 0;
  }
  static void Select(const char* level) { Game::s_Game.GetLevelInfo().SelectLevel(Qel::CRC32::CalcIString(level)); }

  void WriteArchive(const std::string& path, const std::vector<tools::StringDocument>& documents) {
    const std::vector<uint8_t> archive = tools::WriteStringTableArchive(documents);
    ASSERT_FALSE(archive.empty());
    Write(path, archive);
  }
  void WriteDisc() {
    WriteArchive("data/shared/strings.viv",
                 {{"menu.xml",
                   {{"Title", true, {{"English", "War"}, {"French", "Guerre"}}},
                    {"Kill", true, {{"English", "%1 killed %2"}, {"French", "%2 tu\xC3\xA9 par %1"}}}}},
                  {"hud.xml", {{"Ammo", true, {{"English", "Ammo"}, {"French", "Munitions"}}}}}});
    WriteArchive("data/shared/stringMP.viv", {{"mp.xml", {{"Title", true, {{"English", "Multiplayer"}}}}}});
    WriteArchive("data/1/1_2/strings.viv", {{"level.xml",
                                             {{"Title", false, {{"English", "The bridge"}, {"French", "Le pont"}}},
                                              {"Goal", false, {{"English", "Hold\\nthe line"}}}}}});
    WriteArchive("data/5/5_1/strings.viv", {{"level.xml", {{"Goal", false, {{"English", "Capture"}}}}}});
    Mount();
  }
};

TEST_F(StringArchiveTest, DocumentsOfTheArchiveFillTheTablesOfTheLanguage) {
  WriteDisc();
  SetLanguage(5);
  Select("1_2");
  EXPECT_TRUE(StringTable::LoadLexoraStringTables(StringTable::LOAD_IF_CHANGED));
  EXPECT_EQ(g_eLexoraGlobalTableStatus, 1);
  // The level's LocalString comes before the shared GlobalString of the same name.
  EXPECT_STREQ(StringTable::Find(Id("Title")), "Le pont");
  EXPECT_STREQ(StringTable::Find(Id("Title"), StringTable::LEXORA_GLOBAL_TABLE), "Guerre");
  EXPECT_STREQ(StringTable::Find(Id("Ammo")), "Munitions");  // the archive's second document
  EXPECT_EQ(StringTable::Find(Id("Goal")), nullptr);         // no French text
  EXPECT_STREQ(StringTable::FormatLocalizedString(Id("Kill"), "Anna", "Bert"), "Bert tu\xC3\xA9 par Anna");
}

TEST_F(StringArchiveTest, TheGlobalTableIsReloadedOnlyWhenTheGameTypeChanges) {
  WriteDisc();
  SetLanguage(0);
  Select("1_2");
  EXPECT_TRUE(StringTable::LoadLexoraStringTables(StringTable::LOAD_IF_CHANGED));
  EXPECT_STREQ(StringTable::Find(Id("Goal")), "Hold\nthe line");
  EXPECT_STREQ(StringTable::Find(Id("Title"), StringTable::LEXORA_GLOBAL_TABLE), "War");

  Select("5_1");
  EXPECT_TRUE(StringTable::LoadLexoraStringTables(StringTable::LOAD_IF_CHANGED));
  EXPECT_EQ(g_eLexoraGlobalTableStatus, 2);
  EXPECT_STREQ(StringTable::Find(Id("Title")), "Multiplayer");
  EXPECT_STREQ(StringTable::Find(Id("Goal")), "Capture");

  // A second multiplayer map keeps the global table (the file is gone, and the map has none of
  // its own).
  std::filesystem::remove(m_disc.Root() / "data/shared/stringMP.viv");
  Select("5_2");
  EXPECT_FALSE(StringTable::LoadLexoraStringTables(StringTable::LOAD_IF_CHANGED));
  EXPECT_STREQ(StringTable::Find(Id("Title")), "Multiplayer");
  EXPECT_EQ(StringTable::Find(Id("Goal")), nullptr);
  // A forced reload tries the file again: it is missing, so the table is left empty.
  EXPECT_FALSE(StringTable::LoadLexoraStringTables(StringTable::LOAD_FORCE));
  EXPECT_EQ(StringTable::Find(Id("Title")), nullptr);
  EXPECT_EQ(g_eLexoraGlobalTableStatus, 0);
}

TEST_F(StringArchiveTest, WithoutTheGamesAnswersThereIsNoLevelAndTheFirstLanguage) {
  WriteDisc();
  SetLanguage(5);
  Select("1_2");
  SetBaseHooks({});
  EXPECT_FALSE(StringTable::LoadLexoraStringTables(StringTable::LOAD_IF_CHANGED));  // no level folder
  EXPECT_EQ(g_eLexoraGlobalTableStatus, 1);
  EXPECT_STREQ(StringTable::Find(Id("Title"), StringTable::LEXORA_GLOBAL_TABLE), "War");
}

// The level's folder comes from the game; a deep one still loads, and one the file system could
// not name is refused with the whole path in the message rather than cut to another name.
TEST_F(StringArchiveTest, ALevelFolderIsTakenWholeOrRefused) {
  static std::string folder;
  SBaseHooks hooks;
  hooks.levelDataPath = [] { return folder.c_str(); };
  SetBaseHooks(hooks);
  std::string deep = "data";
  while (deep.size() < 200) deep += "\\deeper_folder";
  std::string onDisc = deep;
  std::replace(onDisc.begin(), onDisc.end(), '\\', '/');
  WriteArchive(onDisc + "/strings.viv", {{"level.xml", {{"Goal", false, {{"English", "Far away"}}}}}});
  Mount();
  folder = deep;
  EXPECT_TRUE(LoadLexoraStringTable(StringTable::LEXORA_LEVEL_STRINGS));
  EXPECT_STREQ(StringTable::Find(Id("Goal")), "Far away");

  folder = deep + std::string(60, 'x');
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadLexoraStringTable(StringTable::LEXORA_LEVEL_STRINGS));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find(folder + "\\strings.viv"), std::string::npos) << printed;
}

TEST_F(StringArchiveTest, AMissingArchiveIsFalse) {
  Mount();
  EXPECT_FALSE(LoadLexoraStringTable(StringTable::LEXORA_SHARED_STRINGS));
}

}  // namespace

namespace {

class XmlFileTest : public text_test::DiscTest {};

TEST_F(XmlFileTest, TheGameParserReadsWholeFilesFromTheDisc) {
  Write("data/text.xml", tools::WriteStringDocument({{"Door", true, {{"English", "Open"}}}}));
  Mount();
  Xml::FileReader("data/text.xml");
  EXPECT_STREQ(StringTable::Find(Id("Door")), "Open");
  Xml::GameParser parser;
  EXPECT_FALSE(parser.ParseFile("data/missing.xml"));
}

}  // namespace
