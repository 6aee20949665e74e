/*
 * Checks how GetString builds a text: a callback supplies the pattern for an id, parameters
 * replace its percent digits, and the result lands in one of five buffers used in turn. The
 * callback is shared state, so the fixture sets it before a test and takes it away afterwards.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "memcardlib/vantmc_locale_local.h"

namespace {

using Vantmc::Locale::GetString;

std::map<int, std::u16string> s_texts;

const uint16_t* Text(int id) {
  auto it = s_texts.find(id);
  return it == s_texts.end() ? nullptr : reinterpret_cast<const uint16_t*>(it->second.c_str());
}

std::u16string Wide(const uint16_t* s) {
  std::u16string r;
  if (s)
    for (; *s; ++s) r += char16_t(*s);
  return r;
}

const uint16_t* Utf16(const char16_t* s) { return reinterpret_cast<const uint16_t*>(s); }

class LibraryText : public ::testing::Test {
 protected:
  void SetUp() override {
    s_texts.clear();
    Vantmc::Locale::SetLocaleGetStrCallback(&Text);
  }
  void TearDown() override { Vantmc::Locale::SetLocaleGetStrCallback(nullptr); }
};

TEST_F(LibraryText, ParametersReplacePercentDigits) {
  s_texts[33] = u"Memory Card in Slot %1%2.";
  EXPECT_EQ(Wide(GetString(33, "s", Utf16(u"A"))), u"Memory Card in Slot A.");
  // Parameters count from 1 in the order of the type letters, so %4 is -250. %5 has no parameter
  // and vanishes, as do the quotes around %2.
  s_texts[17] = u"\"%2\" needs %4 blocks and %3 files on %1 (%5)";
  EXPECT_EQ(Wide(GetString(17, "ssdd", Utf16(u"B"), Utf16(u"Game"), 1, -250)),
            u"Game needs -250 blocks and 1 files on B ()");
  s_texts[5] = u"c%1 p%2 x%3 end%";
  EXPECT_EQ(Wide(GetString(5, "cpx", 'Q', &s_texts, 7)), u"c p x end");
  s_texts[6] = u"%9%0%d|";
  EXPECT_EQ(Wide(GetString(6, "d", -2147483647 - 1)), u"|");
  s_texts[7] = u"%1";
  EXPECT_EQ(Wide(GetString(7, "d", -2147483647 - 1)), u"-2147483648");
  EXPECT_EQ(Wide(GetString(7, "s", nullptr)), u"");
}

TEST_F(LibraryText, UnknownTextsAnswerNull) {
  EXPECT_EQ(GetString(40, ""), nullptr);
  Vantmc::Locale::SetLocaleGetStrCallback(nullptr);
  EXPECT_EQ(GetString(40, ""), nullptr);
}

TEST_F(LibraryText, FiveBuffersRotate) {
  s_texts[1] = u"one";
  const uint16_t* first = GetString(1, nullptr);
  EXPECT_EQ(GetString(99, nullptr), nullptr) << "a failed call takes no buffer";
  const uint16_t* seen[4];
  // Four more calls use the other buffers and the next returns to the first, so a text lasts for
  // four further successful calls. Had the failed call taken a buffer, seen[3] would already equal
  // first.
  for (auto& s : seen) s = GetString(1, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_NE(seen[i], first);
  EXPECT_EQ(GetString(1, nullptr), first);
}

TEST_F(LibraryText, LongTextsAreCutAt1023Characters) {
  s_texts[2] = std::u16string(1500, u'a');
  const uint16_t* text = GetString(2, "");
  EXPECT_EQ(Vantmc::Locale::GetWstrLength(text), 1023);
  // A parameter that runs past the end is cut as well.
  s_texts[3] = std::u16string(1020, u'b') + u"%1";
  const std::u16string longParam(100, u'c');
  // After 1020 characters there is room for three more.
  EXPECT_EQ(Wide(GetString(3, "s", Utf16(longParam.c_str()))), std::u16string(1020, u'b') + u"ccc");
  EXPECT_EQ(Vantmc::Locale::GetWstrLength(nullptr), 0);
}

}  // namespace
