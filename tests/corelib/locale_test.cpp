#include "corelib/locale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "writers/localefile.h"

namespace {

std::u16string Text(const uint16_t* s) {
  std::u16string r;
  if (s)
    for (; *s; ++s) r += char16_t(*s);
  return r;
}

tools::LocaleFileDesc TwoLanguages() {
  tools::LocaleFileDesc desc;
  desc.languages = {{u"Yes", u"No", u"Memory card"}, {u"Oui", u"Non", u"Carte m\u00e9moire"}};
  return desc;
}

TEST(Locale, LanguagesAndStrings) {
  auto file = tools::WriteLocaleFile(TwoLanguages());
  void* loc = LOCALE_create(file.data(), uint32_t(file.size()), 1);
  ASSERT_EQ(loc, file.data());
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_LANGUAGES), 2);
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_LANGUAGE), 0);
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_STRINGS), 3);
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_REMAP), 0);
  EXPECT_EQ(LOCALE_getstate(loc, 9), 0);
  EXPECT_EQ(Text(LOCALE_getstr(loc, 1)), u"No");

  EXPECT_EQ(LOCALE_setstate(loc, LOCALE_STATE_LANGUAGE, 1), loc);
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_LANGUAGE), 1);
  EXPECT_EQ(Text(LOCALE_getstr(loc, 2)), u"Carte m\u00e9moire");
  EXPECT_EQ(corelib::LoadLE<uint16_t>(file.data() + 14), 1);  // written back into the file
  LOCALE_setstate(loc, 7, 0);                                 // other properties are ignored
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_LANGUAGE), 1);

  EXPECT_EQ(LOCALE_getstr(loc, 3), nullptr);  // the string count itself
  EXPECT_EQ(LOCALE_getstr(loc, -1), nullptr);
  LOCALE_setstate(loc, LOCALE_STATE_LANGUAGE, 5);  // no such language
  EXPECT_EQ(LOCALE_getstr(loc, 0), nullptr);
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_STRINGS), 0);
}

TEST(Locale, RemapTableLooksIdsUp) {
  auto desc = TwoLanguages();
  desc.useRemap = true;
  desc.remap = {{500, 2}, {10, 1}, {42, 0}, {7, 2}};
  auto file = tools::WriteLocaleFile(desc);
  void* loc = LOCALE_create(file.data(), uint32_t(file.size()), 0);
  ASSERT_NE(loc, nullptr);
  EXPECT_EQ(LOCALE_getstate(loc, LOCALE_STATE_REMAP), 1);
  EXPECT_EQ(Text(LOCALE_getstr(loc, 42)), u"Yes");
  EXPECT_EQ(Text(LOCALE_getstr(loc, 10)), u"No");
  EXPECT_EQ(Text(LOCALE_getstr(loc, 7)), u"Memory card");
  EXPECT_EQ(Text(LOCALE_getstr(loc, 500)), u"Memory card");
  EXPECT_EQ(LOCALE_getstr(loc, 1), nullptr);  // not a key
  EXPECT_EQ(LOCALE_getstr(loc, 43), nullptr);
}

TEST(Locale, MalformedFilesAreRefused) {
  auto desc = TwoLanguages();
  desc.useRemap = true;
  desc.remap = {{1, 0}};
  const auto good = tools::WriteLocaleFile(desc);
  {
    auto f = good;
    ASSERT_NE(LOCALE_create(f.data(), uint32_t(f.size()), 0), nullptr);
  }
  // Every truncation leaves some string, table or terminator outside the file.
  for (size_t cut : {size_t(0), size_t(10), size_t(17), good.size() / 2, good.size() - 1}) {
    auto f = good;
    EXPECT_EQ(LOCALE_create(f.data(), uint32_t(cut), 0), nullptr) << cut;
  }
  struct Patch {
    size_t at;
    uint32_t value;
  } const patches[] = {
      {16, 0xFFFFFFF0u},  // language 0's block far outside
      {4, 0x7FFFFFFFu},   // remap table outside
      {12, 300},          // more languages than the table holds (2-byte field, next is current)
      {16, 0},            // a block inside the header, whose count the current language overwrites
  };
  for (const auto& p : patches) {
    auto f = good;
    corelib::StoreLE<uint32_t>(f.data() + p.at, p.value);
    EXPECT_EQ(LOCALE_create(f.data(), uint32_t(f.size()), 0), nullptr) << p.at;
  }
  {
    // A string count that runs past the file.
    auto f = good;
    const uint32_t block = corelib::LoadLE<uint32_t>(f.data() + 16);
    corelib::StoreLE<uint32_t>(f.data() + block + 12, 0x10000000u);
    EXPECT_EQ(LOCALE_create(f.data(), uint32_t(f.size()), 0), nullptr);
  }
  {
    // A string at an odd offset cannot be read through a 16-bit pointer.
    auto f = good;
    const uint32_t block = corelib::LoadLE<uint32_t>(f.data() + 16);
    const uint32_t s = corelib::LoadLE<uint32_t>(f.data() + block + 16);
    corelib::StoreLE<uint32_t>(f.data() + block + 16, s + 1);
    EXPECT_EQ(LOCALE_create(f.data(), uint32_t(f.size()), 0), nullptr);
  }
  EXPECT_EQ(LOCALE_create(nullptr, 100, 0), nullptr);
}

}  // namespace
