// FormatString, FormatTicks and the UTF-8 helpers.
#include <gtest/gtest.h>

#include <string>

#include "display/screen.h"
#include "game_logic/startup.h"
#include "system/basehooks.h"
#include "system/formatstring.h"
#include "system/utf8.h"

namespace {

TEST(FormatString, FormatsIntoOneBoundedBuffer) {
  EXPECT_STREQ(FormatString("%s\\%s", "data\\shared", "strings.viv"), "data\\shared\\strings.viv");
  const std::string longText(3000, 'z');
  EXPECT_EQ(std::string(FormatString("%s", longText.c_str())).size(), kFormatStringBuffer - 1);
}

// The tick length is the screen's, which the game gives the base libraries.
TEST(FormatTicks, SecondsAndTenthsBelowAMinuteThenMinutes) {
  InstallBaseHooks();
  const float saved = CScreen::m_sTickPerSecondInv;
  CScreen::m_sTickPerSecondInv = 1.0f / 60.0f;
  EXPECT_STREQ(FormatTicks(12.34f * 60.0f), "12.3");
  EXPECT_STREQ(FormatTicks(75.0f * 60.0f), "1:15");
  EXPECT_STREQ(FormatTicks(0.0f), "0.0");
  EXPECT_STREQ(FormatTicks(3599.0f * 60.0f), "59:59");
  CScreen::m_sTickPerSecondInv = saved;
  SetBaseHooks({});
  // Without the game, the screen's start-up length (59.94 ticks a second).
  EXPECT_STREQ(FormatTicks(59.94f * 75.0f), "1:15");
}

TEST(Utf8, CountsCharactersAndRefusesCutSequences) {
  EXPECT_EQ(GetUnicodeStrLen("abc"), 3);
  EXPECT_EQ(GetUnicodeStrLen("a\xC3\xA9\xE2\x82\xAC"), 3);  // a, e acute, euro sign
  EXPECT_EQ(GetUnicodeStrLen("ab\xE0"), 0);
  EXPECT_EQ(GetUnicodeStrLen("ab\xC3"), 0);
  EXPECT_EQ(GetUnicodeStrLen(""), 0);
}

TEST(Utf8, ConvertsToSixteenBitCharactersWithinTheCapacity) {
  uint16_t out[8];
  EXPECT_EQ(Utf8_To_Unicode("a\xC3\xA9\xE2\x82\xAC", out, 8), 6);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], 0xE9);
  EXPECT_EQ(out[2], 0x20AC);
  EXPECT_EQ(out[3], 0);

  // A sequence cut by the text's end is one plain byte.
  Utf8_To_Unicode("x\xE2\x82", out, 8);
  EXPECT_EQ(out[0], u'x');
  EXPECT_EQ(out[1], 0xE2);
  EXPECT_EQ(out[2], 0x82);
  EXPECT_EQ(out[3], 0);

  // The capacity counts the ending 0.
  uint16_t small[3] = {0xFFFF, 0xFFFF, 0xFFFF};
  Utf8_To_Unicode("abcdef", small, 3);
  EXPECT_EQ(small[0], u'a');
  EXPECT_EQ(small[1], u'b');
  EXPECT_EQ(small[2], 0);
}

}  // namespace
