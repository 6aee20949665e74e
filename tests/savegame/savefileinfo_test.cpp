/*
 * Checks how a save file describes itself: the game code of each edition, the test that a file on
 * the card belongs to this game, the title, type, content and comment texts, and the icon and
 * banner pictures. LoadSaveFileTexts fills global wide-character buffers from a locale table, and
 * ConvertSaveComment and SetSaveFileContentName then work on those globals, so the order of calls
 * in the text test matters. The pictures are read back texel by texel from their tiled layout.
 */
#include "savegame/savefileinfo_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/locale.h"
#include "platform/gx/gx_texfmt.h"
#include "platform/gx/texencode.h"
#include "writers/localefile.h"

namespace {

std::u16string Wide(const uint16_t* s) {
  std::u16string r;
  for (; *s; ++s) r += char16_t(*s);
  return r;
}

TEST(SaveFileIdentity, GameCodeByEdition) {
  const struct {
    ESKUType sku;
    const char* code;
  } cases[] = {{SKU_US, "JQXE"}, {SKU_MULTI, "JQXP"}, {SKU_FRE, "JQXF"}, {SKU_GER, "JQXD"}, {SKU_SPA, "JQXE"},
               {SKU_KR, "JQXE"}, {SKU_TW, "JQXE"},    {SKU_JP, "JQXE"},  {SKU_ITA, "JQXI"}, {ESKUType(42), "JQXE"}};
  // The value 42 names no edition and gets JQXE, the same code as SKU_US.
  for (const auto& c : cases) EXPECT_STREQ(GameCodeForEdition(c.sku), c.code) << c.sku;
}

TEST(SaveFileIdentity, OursByCodesAndNameLength) {
  // Ten characters with no terminator: the name check has to stop by count, since scanning for a
  // zero would run past the array. The other array holds eight characters and a zero, the longest
  // name here that is accepted.
  const char unterminated[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
  const char eight[9] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0};
  const struct {
    const char* maker;
    const char* game;
    const char* name;
    bool ours;
  } cases[] = {
      {"K4", "JQXE", "ALPHA", true},
      {"K4", "JQXE", eight, true},
      {"K4", "JQXE", "", true},
      {"K4", "JQXE", "ABCDEFGHI", false},
      {"K4", "JQXE", unterminated, false},
      {"K5", "JQXE", "ALPHA", false},
      {"4K", "JQXE", "ALPHA", false},
      {"K4", "JQXP", "ALPHA", false},
      {"K4", "JQXEX", "ALPHA", true},  // only four code bytes count
      {"K4", "JQXE", nullptr, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsOurSaveFile(c.maker, c.game, c.name, "JQXE"), c.ours) << c.maker << " " << c.game << " "
                                                                      << (c.name == unterminated ? "(unterminated)"
                                                                          : c.name               ? c.name
                                                                                                 : "(null)");
}

TEST(SaveFileTexts, CutToTheirBuffers) {
  tools::LocaleFileDesc desc;
  // Thirteen entries make indexes 9 to 12 exist, the four texts the save file uses.
  desc.languages.push_back(std::vector<std::u16string>(13, u"-"));
  auto& texts = desc.languages[0];
  texts[9] = u"A Very Long Game Title That Goes On";
  texts[10] = u"Profile data file";
  texts[11] = u"Player";
  texts[12] = u"Game Data \u0152";
  auto file = tools::WriteLocaleFile(desc);
  const void* table = LOCALE_create(file.data(), uint32_t(file.size()), 1);
  ASSERT_NE(table, nullptr);

  LoadSaveFileTexts(table);
  // The title is cut to 24 characters, the type to 11 and the comment to 9, each still ending in a
  // zero, which Wide needs to stop.
  EXPECT_EQ(Wide(g_wszTitleName), u"A Very Long Game Title T");
  EXPECT_EQ(Wide(g_wszFileType), u"Profile dat");
  EXPECT_EQ(Wide(g_wszFileContent), u"Player");
  EXPECT_EQ(Wide(g_wszComment), u"Game Data");

  char comment[32];
  EXPECT_EQ(ConvertSaveComment(comment), 9);
  // The comment fills the whole 32-byte buffer: 9 characters, then 23 zeros, so no stale bytes
  // remain.
  EXPECT_EQ(std::string(comment, 32), std::string("Game Data") + std::string(23, '\0'));
  texts[12] = u"Sav\u00e9\u20ac";
  file = tools::WriteLocaleFile(desc);
  LoadSaveFileTexts(LOCALE_create(file.data(), uint32_t(file.size()), 1));
  EXPECT_EQ(ConvertSaveComment(comment), 5);
  // U+00E9 fits in one byte and stays 0xE9; U+20AC does not and becomes a question mark, still
  // counted among the 5.
  EXPECT_EQ(std::string(comment), "Sav\xe9?");

  SetSaveFileContentName("LONGNAME12");
  EXPECT_EQ(Wide(g_wszFileContent), u"LONGNAME");

  // A table without these texts leaves the buffers empty.
  desc.languages[0].resize(9);
  file = tools::WriteLocaleFile(desc);
  LoadSaveFileTexts(LOCALE_create(file.data(), uint32_t(file.size()), 1));
  EXPECT_EQ(g_wszTitleName[0], 0);
  EXPECT_EQ(g_wszComment[0], 0);
  LoadSaveFileTexts(nullptr);
  EXPECT_EQ(g_wszFileType[0], 0);
}

// Texel (x, y) of an RGB5A3 image `width` texels wide: 4 x 4 tiles of 2-byte texels.
uint16_t Texel(const uint8_t* image, int width, int x, int y) {
  // With a width of 96, texel (48, 31) is in tile 7 * 24 + 12 = 180 and starts at byte 180 * 32 +
  // 12 * 2 = 5784.
  const int tile = (y / 4) * (width / 4) + x / 4;
  const uint8_t* p = image + tile * 32 + ((y % 4) * 4 + x % 4) * 2;
  return uint16_t(p[0] << 8 | p[1]);
}

TEST(SaveFilePictures, IconAndBannerAreRgb5a3) {
  const uint8_t* icon = GetSaveIconData();
  const uint8_t* banner = GetSaveBannerData();
  EXPECT_EQ(GetSaveIconData(), icon) << "drawn once";
  const uint8_t star[4] = {236, 228, 190, 255};
  const uint16_t starTexel = GXTexPack16(GX_TL_RGB5A3, star);
  EXPECT_EQ(Texel(icon, kSaveIconWidth, 16, 16), starTexel);
  // In RGB5A3 a set top bit marks an opaque texel with 5 bits per colour; a clear one marks a
  // texel that carries 3 bits of alpha.
  EXPECT_EQ(Texel(icon, kSaveIconWidth, 0, 0) & 0x8000, 0) << "the badge's corners are transparent";
  EXPECT_EQ(Texel(icon, kSaveIconWidth, 16, 30) & 0x8000, 0x8000) << "its rim is opaque";
  EXPECT_EQ(Texel(banner, kSaveBannerWidth, 16, 16), starTexel);
  for (int x : {0, 48, 95})
    for (int y : {0, 31}) EXPECT_EQ(Texel(banner, kSaveBannerWidth, x, y) & 0x8000, 0x8000) << x << "," << y;
}

}  // namespace
