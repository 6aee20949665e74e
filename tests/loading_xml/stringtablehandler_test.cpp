// String documents add the text of the current language under the CRC of the string's name.
#include "loading/xml/stringtablehandler_local.h"

#include <gtest/gtest.h>

#include <string>

#include "corelib/crc32.h"
#include "loading/xml/gameparser.h"
#include "platform/os/persistent.h"
#include "system/basehooks.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "writers/stringtablearchive.h"

namespace {

using System::StringTable;

class StringDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_pPersistent) {
      ASSERT_TRUE(OSHostMapPersistent(nullptr));
    }
    System::Registry::Manager::InitClass();
    StringTable::Shutdown();
    StringTable::RemoveAll(StringTable::GAME_GLOBAL_TABLE);
  }
  void TearDown() override {
    StringTable::Shutdown();
    SetBaseHooks({});
  }

  // The handler asks the game for its language through the base hooks.
  static void SetLanguage(int language) {
    static int s_language;
    s_language = language;
    SBaseHooks hooks;
    hooks.language = [] { return s_language; };
    SetBaseHooks(hooks);
  }
  static void Read(const std::vector<tools::LocalisedString>& strings) {
    const std::string xml = tools::WriteStringDocument(strings);
    Xml::BufferReader(xml.data(), int(xml.size()), Xml::PARSE_FINAL);
  }
  static int32_t Id(const char* name) { return int32_t(Qel::CRC32::CalcString(name)); }
};

const std::vector<tools::LocalisedString> kStrings = {
    {"Greeting", false, {{"English", "Hello"}, {"French", "Bonjour"}}},
    {"Farewell", true, {{"English", "Bye"}, {"French", "Au revoir"}}},
    {"EnglishOnly", true, {{"English", "Only"}}},
};

TEST_F(StringDocuments, OnlyTheCurrentLanguageIsAdded) {
  struct Case {
    int language;
    const char* greeting;
    const char* farewell;
  };
  const Case cases[] = {{-1, "Hello", "Bye"},
                        {0, "Hello", "Bye"},
                        {1, "Hello", "Bye"},
                        {5, "Bonjour", "Au revoir"},
                        {11, nullptr, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    StringTable::Shutdown();
    SetLanguage(c.language);
    Read(kStrings);
    // LocalString goes to the level table, GlobalString to the global one.
    const char* greeting = StringTable::Find(Id("Greeting"), StringTable::LEXORA_LEVEL_TABLE);
    const char* farewell = StringTable::Find(Id("Farewell"), StringTable::LEXORA_GLOBAL_TABLE);
    EXPECT_STREQ(greeting ? greeting : "(none)", c.greeting ? c.greeting : "(none)");
    EXPECT_STREQ(farewell ? farewell : "(none)", c.farewell ? c.farewell : "(none)");
  }
  SetLanguage(5);
  StringTable::Shutdown();
  Read(kStrings);
  EXPECT_EQ(StringTable::Find(Id("EnglishOnly")), nullptr);
  EXPECT_EQ(StringTable::Find(Id("greeting")), nullptr);  // the id is case-sensitive
}

TEST_F(StringDocuments, BackslashNBecomesANewline) {
  SetLanguage(0);
  Read({{"Lines", true, {{"English", "a\\nb\\n\\nc"}}}});
  EXPECT_STREQ(StringTable::Find(Id("Lines")), "a\nb\n\nc");
}

// Texts the program looks up by a number carry a name made to have that number as its CRC-32:
// the name keeps its label and reads back under the id.
TEST_F(StringDocuments, ANameMadeForAnIdIsFoundUnderThatId) {
  SetLanguage(0);
  const uint32_t ids[] = {0x91416F5E, 0x00000001, 0xFFFFFFFF, 0x80000000, 0x0CCDCD4C};
  for (uint32_t id : ids) {
    SCOPED_TRACE(id);
    const std::string name = tools::StringNameWithId("HUD_Text", id);
    ASSERT_EQ(name.rfind("HUD_Text_", 0), 0u) << name;
    EXPECT_EQ(Qel::CRC32::CalcString(name.c_str()), id);
    EXPECT_EQ(tools::StringNameWithId("HUD_Text", id), name);  // the same every time
    StringTable::Shutdown();
    Read({{name, true, {{"English", "Found"}}}});
    EXPECT_STREQ(StringTable::Find(int32_t(id)), "Found");
  }
}

TEST(StringTableHandlerCopy, CopiesBoundedAndTurnsPairsIntoNewlines) {
  char out[8];
  Xml::StringTableHandler::CopyWithNewLines(out, "a\\nb", sizeof out);
  EXPECT_STREQ(out, "a\nb");
  Xml::StringTableHandler::CopyWithNewLines(out, "0123456789", sizeof out);
  EXPECT_STREQ(out, "0123456");
  Xml::StringTableHandler::CopyWithNewLines(out, "abcdef\\n", sizeof out);
  EXPECT_STREQ(out, "abcdef\\");  // the pair was cut by the buffer's end
}

}  // namespace
