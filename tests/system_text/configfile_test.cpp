// Sections and key = value lookups of a configuration file on the disc.
#include "system/configfile.h"

#include <cstring>

#include "disc_fixture.h"

namespace {

class ConfigFileTest : public text_test::DiscTest {
 protected:
  void Load(const std::string& text) {
    Write("data/game.cfg", text);
    Mount();
  }
};

const char* kConfig =
    "top = before any section\n"
    "[Game]\n"
    "maxspeed=5\r\n"
    "level speed = 7\n"
    "speed=3\r"
    "  name =   hello  \n"
    "flag1 = TRUE\n"
    "flag2 = True\n"
    "flag3 = trueish\n"
    "flag4 = 1\n"
    "flag5 = yes\n"
    "nolinekey is here\n"
    "nolinekey = 9\n"
    "[game]\n"
    "speed = 99\n"
    "[Other]\n"
    "speed=4";

TEST_F(ConfigFileTest, LooksUpWholeKeysInTheCurrentSection) {
  Load(kConfig);
  CConfigFile cfg("data/game.cfg");
  EXPECT_TRUE(cfg.SetSection("GAME"));  // the first of two equal names, case ignored
  // "speed" is also the tail of "maxspeed" and the second word of "level speed", on earlier lines:
  // the line whose key it is gives the value.
  EXPECT_EQ(cfg.GetInt("speed", -1), 3);
  EXPECT_EQ(cfg.GetInt("maxspeed", -1), 5);
  EXPECT_EQ(cfg.GetInt("missing", -1), -1);
  // The first line with the key has no '=': not found, though a later line has one.
  EXPECT_EQ(cfg.GetVar("nolinekey"), nullptr);
  EXPECT_EQ(cfg.GetVar("top"), nullptr);

  char text[16];
  EXPECT_TRUE(cfg.GetString("name", text, sizeof text));
  EXPECT_STREQ(text, "hello  ");  // spaces after '=' skipped, trailing ones kept
  EXPECT_TRUE(cfg.GetString("name", text, 4));
  EXPECT_STREQ(text, "hel");
  EXPECT_FALSE(cfg.GetString("missing", text, sizeof text));
  EXPECT_STREQ(text, "");
  std::strcpy(text, "keep");
  EXPECT_FALSE(cfg.AsString("missing", text, sizeof text));
  EXPECT_STREQ(text, "keep");

  const struct {
    const char* key;
    bool expected;
  } bools[] = {{"flag1", true}, {"flag2", true}, {"flag3", true}, {"flag4", false}, {"flag5", false}};
  for (const auto& c : bools) EXPECT_EQ(cfg.GetBool(c.key, !c.expected), c.expected) << c.key;
  EXPECT_TRUE(cfg.GetBool("missing", true));

  EXPECT_TRUE(cfg.SetSection("other"));
  EXPECT_EQ(cfg.GetInt("speed", -1), 4);  // the value runs to the end of the file
  EXPECT_FALSE(cfg.SetSection("none"));
  EXPECT_EQ(cfg.GetVar("speed"), nullptr);  // no current section
}

TEST_F(ConfigFileTest, MissingFileHasNoSections) {
  Mount();
  CConfigFile cfg("data/game.cfg");
  EXPECT_FALSE(cfg.SetSection("game"));
  EXPECT_EQ(cfg.GetInt("speed", 12), 12);
}

TEST_F(ConfigFileTest, AnUnterminatedSectionNameEndsTheFile) {
  Load("[a]\nx=1\n[b\ny=2\n");
  CConfigFile cfg("data/game.cfg");
  EXPECT_TRUE(cfg.SetSection("a"));
  EXPECT_EQ(cfg.GetInt("x", 0), 1);
  EXPECT_FALSE(cfg.SetSection("b"));
}

TEST_F(ConfigFileTest, OnlyTheFirstHundredSectionsAreKept) {
  std::string text;
  for (int i = 0; i < 101; ++i) text += "[s" + std::to_string(i) + "]\nv=" + std::to_string(i) + "\n";
  Load(text);
  CConfigFile cfg("data/game.cfg");
  EXPECT_TRUE(cfg.SetSection("s99"));
  EXPECT_EQ(cfg.GetInt("v", -1), 99);
  EXPECT_FALSE(cfg.SetSection("s100"));
}

TEST(ConfigFileText, LineEndsAndBoundedCopies) {
  EXPECT_STREQ(SkipToEOL("ab\r\ncd"), "cd");
  EXPECT_STREQ(SkipToEOL("ab\rcd"), "cd");
  EXPECT_STREQ(SkipToEOL("ab"), "");
  EXPECT_EQ(SkipToEOL(nullptr), nullptr);
  char out[4] = "xyz";
  CopyStringData(out, "hello", 0);
  EXPECT_STREQ(out, "xyz");
  CopyStringData(out, "a\rb", sizeof out);
  EXPECT_STREQ(out, "a");
}

}  // namespace
