// The font manager over font archives made here: the best loaded size for every request whatever
// the load order, the narrow face's scale, the default face, the baseline bytes, the names,
// faces and sizes it refuses, word wrapping and multi-line drawing.
#include "userinterface/fontmanager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gfx/font.h"
#include "hud_fixture.h"

namespace {

using hudtest::HudTest;
using hudtest::kDefaultFaceName;
using hudtest::kNarrowFaceName;

// Builds an archive name the manager can split again: face "face0" and size 16 give
// "face0_16.fnt".
std::string Entry(const char* face, int size) { return std::string(face) + "_" + std::to_string(size) + ".fnt"; }

// The height of the font that answers the size (0 for none).
float Answer(unsigned face, int size) {
  // The result of FindFont is ignored; a failed search leaves null and gives 0, which is no font's
  // height here and so cannot pass for a match.
  CFont* font = nullptr;
  g_fontmanager.FindFont(face, size, &font);
  return font ? font->GetHeight() : 0.0f;
}

// The manager gets only a pointer to the characters, so the closing zero has to be part of the
// vector.
std::vector<unsigned short> Wide(const std::string& text) {
  std::vector<unsigned short> wide(text.begin(), text.end());
  wide.push_back(0);
  return wide;
}

// Stops at the first zero, as the manager does not pass back a length. Plain casts are enough
// because the test texts are ASCII.
std::string Narrow(const std::vector<unsigned short>& wide) {
  std::string text;
  for (unsigned short c : wide) {
    if (!c) break;
    text += char(c);
  }
  return text;
}

// Fixture for tests that write an archive first and then call Init, which reads it. The order
// matters: an archive written after Init is not seen until the next Init.
class FontManagerTest : public HudTest {
 protected:
  // Loads the archive with verbose debug output and gives that output.
  std::string LoadCapturingPrints() {
    // Verbose output is needed for the loading and refusal messages, which go to stderr. It is
    // switched off again before the text is returned, so later tests stay quiet.
    SysPrintMsgSetVerbose(true);
    testing::internal::CaptureStderr();
    CFontManager::Init();
    SysPrintMsgSetVerbose(false);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(FontManagerTest, EveryRequestTakesTheSmallestLoadedSizeThatFitsWhateverTheLoadOrder) {
  const std::vector<std::vector<int>> orders = {{12, 16, 24}, {24, 12, 16}, {16, 24, 12}, {24, 16, 12}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    std::vector<std::string> names;
    for (int size : order) names.push_back(Entry(kDefaultFaceName, size));
    WriteFontArchive(names);
    CFontManager::Init();
    ASSERT_EQ(g_fontmanager.GetFaceCount(), 1);
    // Size 13, for example, passes over 12 and takes 16. Above 24 nothing fits, so the largest
    // loaded size answers up to 40.
    for (int size = 1; size <= 40; ++size) {
      const float expected = size <= 12 ? 12.0f : size <= 16 ? 16.0f : 24.0f;
      EXPECT_EQ(Answer(CFontManager::kDefaultFace, size), expected) << "size " << size;
    }
    // Shutdown drops the faces, so the next order starts from nothing and cannot be helped by
    // fonts already loaded.
    CFontManager::Shutdown();
    EXPECT_EQ(g_fontmanager.GetFaceCount(), 0);
  }
}

TEST_F(FontManagerTest, LargeRequestsAreAnsweredAsSize36AndScaledBySizeOverHeight) {
  WriteFontArchive({Entry(kDefaultFaceName, 24), Entry(kDefaultFaceName, 40)});
  CFontManager::Init();
  CFontType* face = g_fontmanager.GetFontType(kDefaultFaceName);
  ASSERT_NE(face, nullptr);
  // A request for 50 picks the font that 36 would, here the one 40 high.
  EXPECT_EQ(face->GetCFontPtr(50), face->GetCFontPtr(36));
  EXPECT_EQ(face->GetCFontPtr(0), face->GetCFontPtr(1)) << "sizes below 1 ask for 1";
  EXPECT_EQ(face->GetCFontPtr(-5), face->GetCFontPtr(1));
  EXPECT_EQ(face->GetCFontPtr(36)->GetHeight(), 40.0f);
  CFont* font = nullptr;
  float scale = 0.0f;
  ASSERT_TRUE(g_fontmanager.FindFont(CFontManager::kDefaultFace, 50, &font, &scale));
  // The scale uses the size that was asked for, not the 36 used to choose the font: 50 / 40 gives
  // 1.25. In the same way, 12 drawn with the font 24 high gives 0.5.
  EXPECT_FLOAT_EQ(scale, 50.0f / 40.0f);
  ASSERT_TRUE(g_fontmanager.FindFont(CFontManager::kDefaultFace, 12, &font, &scale));
  EXPECT_FLOAT_EQ(scale, 0.5f);
}

TEST_F(FontManagerTest, TheNarrowFaceIsScaledBy07AndUnknownFacesFallBackToTheDefault) {
  WriteFontArchive({Entry(kNarrowFaceName, 16), Entry(kDefaultFaceName, 16)});
  CFontManager::Init();
  ASSERT_EQ(g_fontmanager.GetFaceCount(), 2);
  CFont* narrow = nullptr;
  float scale = 0.0f, baseline = 0.0f;
  ASSERT_TRUE(g_fontmanager.FindFont(CFontManager::kNarrowFace, 16, &narrow, &scale, &baseline));
  // Size and font height are both 16, so their ratio is 1 and the narrow face's own factor of 0.7
  // is all that is left.
  EXPECT_FLOAT_EQ(scale, 0.7f);
  ASSERT_TRUE(narrow->GetBaseline()) << "the test glyphs are measured from their top edge";
  EXPECT_EQ(baseline, 20.0f - 6.0f) << "the narrow face's baseline sits 6 lower";

  CFont* fallback = nullptr;
  // No loaded face has this id. The default face must answer with its own scale of 1 and baseline
  // of 20, and nothing of the narrow face's adjustments may carry over.
  ASSERT_TRUE(g_fontmanager.FindFont(0x12345678, 16, &fallback, &scale, &baseline));
  EXPECT_EQ(fallback, g_fontmanager.GetFontType(kDefaultFaceName)->GetCFontPtr(16));
  EXPECT_NE(fallback, narrow);
  EXPECT_FLOAT_EQ(scale, 1.0f);
  EXPECT_EQ(baseline, 20.0f);
  EXPECT_EQ(fallback->GetColor(), 0xFFFFFFFFu) << "fonts are handed out opaque white";
}

TEST_F(FontManagerTest, WithoutAnArchiveThereIsNoFont) {
  const std::string printed = LoadCapturingPrints();
  EXPECT_NE(printed.find("Failed to load data/shared/ui/fe/vantfont.viv"), std::string::npos);
  EXPECT_EQ(g_fontmanager.GetFaceCount(), 0);
  // Starts as a pointer that is not null and must never be used, to show that a failed search
  // writes null itself and does not leave the caller's value in place.
  CFont* font = reinterpret_cast<CFont*>(1);
  EXPECT_FALSE(g_fontmanager.FindFont(CFontManager::kDefaultFace, 16, &font));
  EXPECT_EQ(font, nullptr);
}

TEST_F(FontManagerTest, WithoutTheDefaultFaceAnUnknownFaceFindsNothing) {
  // Only the narrow face is loaded: asking for it by id works, but an unknown face then has no
  // default to fall back on.
  WriteFontArchive({Entry(kNarrowFaceName, 16)});
  CFontManager::Init();
  CFont* font = nullptr;
  EXPECT_FALSE(g_fontmanager.FindFont(0x12345678, 16, &font));
  EXPECT_TRUE(g_fontmanager.FindFont(CFontManager::kNarrowFace, 16, &font));
}

TEST_F(FontManagerTest, TheFrontEndShellLoadsItsOwnArchive) {
  WriteFontArchive({Entry(kDefaultFaceName, 16)}, "vantftFE.viv");
  CFontManager::Init();
  EXPECT_EQ(g_fontmanager.GetFaceCount(), 0) << "a level reads vantfont.viv";
  // The game object is shared by all tests, so the shell flag is set only around this Init and
  // cleared straight after.
  Game::s_Game.GetGameFlow().m_inShell = 1;
  CFontManager::Init();
  Game::s_Game.GetGameFlow().m_inShell = 0;
  EXPECT_EQ(g_fontmanager.GetFaceCount(), 1);
}

TEST_F(FontManagerTest, NamesThatDoNotSplitIntoFaceAndSizeAreRefused) {
  const std::string tooLong = std::string(44, 'f') + "_16.fnt";  // 51 characters: no 48-byte record
  // Each name breaks the pattern in its own way: no underscore, no size, a letter in the size, no
  // face, size zero, no extension, a five-digit size, and a name too long for its record.
  const std::vector<std::string> refused = {"plain.fnt",  "face_.fnt", "face_1x.fnt",    "_16.fnt",
                                            "face_0.fnt", "face_16",   "face_12345.fnt", tooLong};
  std::vector<std::string> names = refused;
  names.push_back("good_name_12.fnt");
  WriteFontArchive(names);
  const std::string printed = LoadCapturingPrints();
  EXPECT_NE(printed.find("Font: Loading plain.fnt"), std::string::npos);
  EXPECT_NE(printed.find("Font: Loading good_name_12.fnt"), std::string::npos);
  ASSERT_EQ(g_fontmanager.GetFaceCount(), 1) << "only the last name is a face and a size";
  CFontType* face = g_fontmanager.GetFontType("good_name");
  ASSERT_NE(face, nullptr) << "the face runs to the last underscore";
  EXPECT_EQ(face->GetCFontPtr(1)->GetHeight(), 12.0f);
  // A name is read into one byte more than a record, so the long one is printed cut there.
  for (const std::string& name : refused)
    EXPECT_NE(printed.find("Font: " + name.substr(0, 48) + " refused"), std::string::npos) << name;
  EXPECT_EQ(printed.find("good_name_12.fnt refused"), std::string::npos);
}

TEST_F(FontManagerTest, ANinthFaceAndAFourthSizeAreRefused) {
  std::vector<std::string> names;
  for (int i = 0; i < 9; ++i) names.push_back(Entry(("face" + std::to_string(i)).c_str(), 16));
  // face0 already has size 16 from the loop above, so 10 and 20 fill its three places, and 30 and
  // 40 come too late.
  for (int size : {10, 20, 30, 40}) names.push_back(Entry("face0", size));
  WriteFontArchive(names);
  const std::string printed = LoadCapturingPrints();
  EXPECT_EQ(g_fontmanager.GetFaceCount(), CFontManager::kMaxFaces);
  EXPECT_EQ(g_fontmanager.GetFontType("face8"), nullptr);
  EXPECT_NE(printed.find("face8_16.fnt refused"), std::string::npos);
  CFontType* face = g_fontmanager.GetFontType("face0");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetSizeCount(), CFontType::kMaxSizes);
  // With 30 and 40 refused, a request for 36 finds nothing large enough and takes the largest
  // loaded size, 20.
  EXPECT_EQ(face->GetCFontPtr(36)->GetHeight(), 20.0f) << "16, 10 and 20 are loaded; 30 and 40 are refused";
  EXPECT_NE(printed.find("face0_30.fnt refused"), std::string::npos);
}

TEST_F(FontManagerTest, AnEntryThatIsNoFontIsRefused) {
  // The first entry has a valid name but only four bytes that are no font. It must not stop the
  // load or take up a size, so a request for 12 is answered by the 16 from the second entry.
  std::vector<tools::BigFile> files = {{Entry(kDefaultFaceName, 12), {1, 2, 3, 4}},
                                       {Entry(kDefaultFaceName, 16), hudtest::FixedFont()}};
  WriteFile("data/shared/ui/fe/vantfont.viv", tools::WriteBigArchive(files));
  CFontManager::Init();
  EXPECT_EQ(g_fontmanager.GetFontType(kDefaultFaceName)->GetSizeCount(), 1);
  EXPECT_EQ(Answer(CFontManager::kDefaultFace, 12), 16.0f);
}

// ---- Wrapping and multi-line drawing with a 12-pixel font whose glyphs advance 8.

TEST_F(FontManagerTest, WordsThatDoNotFitStartANewLine) {
  CFont* font = LoadDefaultFont(12);
  ASSERT_NE(font, nullptr);
  struct Case {
    const char* text;
    int width;
    const char* wrapped;
    int outWidth;
    int lines;
  } cases[] = {
      // "aa" measures 16, " bb" and " cc" 24 each: two words fit in 40.
      {"aa bb cc", 45, "aa bb\ncc", 40, 2},
      {"aa bb cc", 64, "aa bb cc", 64, 1},
      {"aa bb cc", 10, "aa\nbb\ncc", 24, 3},   // a first word that alone is too wide stays
      {"ab\r\ncd", 100, "ab\n\ncd", 16, 3},    // the carriage return is a line break of its own
      {"ab\n   cd", 100, "ab\n   cd", 16, 2},  // blanks after a line break are skipped
      {"", 100, "", 0, 1},
  };
  // In the first case "aa bb" measures 16 + 24 = 40, and " cc" would make 64, more than 45, so the
  // blank before "cc" becomes the line break. The text is changed in place and keeps its length,
  // so the buffer never has to grow. At width 10 the reported 24 is that of " bb" with its blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<unsigned short> text = Wide(c.text);
    // Starting from -1 shows that both results are written, even for the empty text, which has
    // width 0 but still counts as one line.
    int width = -1, height = -1;
    g_fontmanager.FormatTextToFitWidth(text.data(), font, c.width, &width, &height);
    EXPECT_EQ(Narrow(text), c.wrapped);
    EXPECT_EQ(width, c.outWidth);
    EXPECT_EQ(height, c.lines * 12);
  }
  std::vector<unsigned short> text = Wide("aa bb cc");
  int width = -1;
  g_fontmanager.FormatTextToFitWidth(text.data(), font, 0, &width, nullptr);
  EXPECT_EQ(width, -1) << "a width of 0 does nothing";
  // Both result pointers may be null. The wrap starts from the same buffer, which the call with
  // width 0 must have left alone.
  g_fontmanager.FormatTextToFitWidth(text.data(), font, 45, nullptr, nullptr);
  EXPECT_EQ(Narrow(text), "aa bb\ncc");
}

TEST_F(FontManagerTest, MultiLineTextIsDrawnOneFontHeightApart) {
  CFont* font = LoadDefaultFont(12);
  ASSERT_NE(font, nullptr);
  std::vector<unsigned short> text = Wide("ab\ncd");
  const std::vector<GXHostVertex> v = Capture([&] { g_fontmanager.RenderMultiLine(font, 4.0f, 2.0f, text.data()); });
  std::vector<float> ys;
  // Only the vertical positions matter, kept in drawing order.
  for (const GXHostVertex& vertex : v) ys.push_back(vertex.pos[1]);
  // Both lines have two glyphs, so the first half of the vertices belongs to the first line and
  // the second half to the second. An odd count could not be split that way.
  ASSERT_EQ(ys.size() % 2, 0u);
  // The glyphs of the first line hang from y = 2 (the quads sit half a texel off), those of the
  // second one line of 12 lower.
  const auto tops = std::minmax_element(ys.begin(), ys.begin() + long(ys.size() / 2));
  const auto secondTops = std::minmax_element(ys.begin() + long(ys.size() / 2), ys.end());
  EXPECT_NEAR(*tops.first, 2.0f, 0.5f);
  // Both tops carry the same half-texel shift, so their difference is exactly the font height of
  // 12.
  EXPECT_FLOAT_EQ(*secondTops.first - *tops.first, 12.0f);
  EXPECT_EQ(Narrow(text), "ab\ncd") << "the text is left as it was";
}

}  // namespace
