// Movie text through the game's fonts: the text records, place-holder labels from the string
// table and the load/save manager's messages, measuring, where a field is anchored, and a
// frame of fields against its golden picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../gfx/twod_fixture.h"
#include "corelib/crc32.h"
#include "display/screen.h"
#include "fixture.h"
#include "game_logic/game.h"
#include "gfx/font.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "memcardlib/vantmc_types.h"
#include "savegame/loadsavemgr.h"
#include "system/stringtable.h"
#include "testing/picture.h"
#include "uimovie/vyxtextfield.h"
#include "uimovie/vyxtransforms.h"
#include "userinterface/fontmanager.h"
#include "userinterface/pausemenu.h"
#include "userinterface/vyx/uimanager.h"
#include "userinterface/vyx/vyxauxqelglvant.h"
#include "userinterface/vyx/vyxmanager_local.h"
#include "userinterface/vyx/vyxvantfontmanager.h"
#include "writers/bigarchive.h"
#include "writers/standardfont.h"

namespace {

namespace fs = std::filesystem;
using vyxaux_test::LiveBlocks;

// A face name whose CRC-32 is the default face's.
constexpr const char* kDefaultFaceName = "hud3143ep8x";
// The built-in glyphs are 8 wide and advance 8; with both baseline bytes 8 a field's top stays.
constexpr int kGlyph = 8;

// Copies up to the zero, unit for unit; a null text gives an empty string.
std::u16string Wide(const uint16_t* text) {
  std::u16string out;
  for (; text && *text; ++text) out += char16_t(*text);
  return out;
}

// Converts in two calls. With no buffer and a capacity of 0 the first only measures; the second
// gets exactly length + 1 units. "$title" measures 9 for "Main menu", so its buffer has 10.
std::u16string Convert(const char* source) {
  const int length = CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(source, nullptr, 0);
  // Filled with 0xFFFF, so the zero at the end must have been written by the conversion.
  std::vector<uint16_t> out(size_t(length) + 1, 0xFFFF);
  EXPECT_EQ(CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText(source, out.data(), length + 1), length);
  EXPECT_EQ(out[size_t(length)], 0) << "zero-ended";
  return Wide(out.data());
}

// A text and what it becomes.
struct TextCase {
  const char* text;
  std::u16string wide;
};

// The key is the checksum of the label without its "$" marker. TearDown empties this table.
void AddString(const char* label, const char* text) {
  System::StringTable::AddCopy(int32_t(Qel::CRC32::CalcString(label)), text, System::StringTable::GAME_GLOBAL_TABLE);
}

// Starts what movie text needs, from the device and a view up to the text manager, and draws into
// a small frame that tests compare before and after. The usual path is LoadFont, Request,
// Allocate, drawStringRF and deallocateStringRF. Each test frees its records, since TearDown
// counts the blocks that are left.
class VantTextTest : public twod::TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    m_device = new QelGL::Device();
    m_device->Init();
    m_context = m_device->NewRenderContext();
    m_context->SetSize(kW, kH);
    m_view = m_context->NewViewPort();
    m_view->SetShape(0, 0, kW, kH, 0, 1);
    m_view->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    m_view->BeginView();
    // The font class is started before the text manager and before a font is loaded.
    CFont::InitClass(nullptr);
    ASSERT_TRUE(System::Registry::Manager::InitClass());

    ASSERT_TRUE(m_disc.Make("vyxvantfont_test"));
    vyxaux_test::StartFileSystem();
    ASSERT_TRUE(m_disc.Mount());
    {
      std::lock_guard<std::mutex> guard(vyxaux_test::Live().lock);
      vyxaux_test::Live().live.clear();
      vyxaux_test::Live().lines.clear();
    }
    // The screen scales are static and would reach later tests, so they are kept here and put back
    // in TearDown.
    m_savedScales[0] = CScreen::m_sWidthScale;
    m_savedScales[1] = CScreen::m_sHeightScale;
    // Screen scales of 1.0: a screen 480 high, and the frame's width.
    CScreen::m_sWidth = int(kW);
    CScreen::m_sHeight = 480;
    CScreen::m_sWidthScale = CScreen::m_sHeightScale = 1.0f;
    // The stage offsets move a field when it is drawn; at zero its rectangle is its place in the
    // frame.
    CVyxManager::m_fCurrentVyxXOffset = CVyxManager::m_fCurrentVyxYOffset = 0.0f;
    Game::s_Game.GetGameFlow().m_inShell = 0;

    // The memory slots go in before the manager starts, so its blocks are counted from the first
    // one.
    gVyxFuncs = VyxUserFunctions();
    gVyxFuncs.memAlloc = vyxaux_test::SlotAlloc;
    gVyxFuncs.memFree = vyxaux_test::SlotFree;
    gVyxFuncs.memFreeSized = vyxaux_test::SlotFreeSized;
    VyxAuxQelGLVANT_SetupCallbacks();
    ASSERT_TRUE(CVyxVantFontManager::Initialize(m_view, m_context, "data/shared/ui/fe/", &m_parameters));
    // Installed only after start-up, so lines printed during it are not recorded: one test expects
    // exactly one line.
    gVyxFuncs.DebugPrint = vyxaux_test::SlotPrint;
    // With an identity matrix and a colour transform that changes nothing, fields are drawn at
    // their own place in their own colour until a test sets another.
    VyxMatrix identity{1, 0, 0, 1, 0, 0};
    SetVertexMatrix(&identity);
    VyxCXForm white{{1, 1, 1, 1}, {0, 0, 0, 0}};
    SetColourTransform(&white);
  }

  void TearDown() override {
    CVyxVantFontManager::Shutdown();
    CFontManager::Shutdown();
    // Counted after the managers are down, so their own blocks must be gone too, and before the
    // slot table is emptied.
    EXPECT_EQ(LiveBlocks(), 0u) << "blocks outlived the font manager";
    gVyxFuncs = VyxUserFunctions();
    // The message test switches to the memory-card state and leaves it set.
    CUIManager::SetGameState(CUIManager::kNoUI);
    CLoadSaveMgr::Shutdown();
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    CScreen::m_sWidthScale = m_savedScales[0];
    CScreen::m_sHeightScale = m_savedScales[1];
    m_disc.Remove();
    // The view was begun in SetUp; it is ended only if it is still active.
    if (m_view->IsActive()) m_view->EndView();
    delete m_device;
    TwoDTest::TearDown();
  }

  // The default face at size 8 from the level's font archive.
  void LoadFont() {
    // Not part of SetUp, because one test needs a field whose font cannot be found.
    tools::FntgFont font = tools::StandardFont();
    font.lineSpacing[0] = font.lineSpacing[1] = kGlyph;
    const fs::path archive = m_disc.Root() / "data/shared/ui/fe/vantfont.viv";
    vyxaux_test::WriteFile(
        archive, tools::WriteBigArchive({{std::string(kDefaultFaceName) + "_8.fnt", tools::WriteFntg(font)}}));
    // Mounted again, now that the archive lies on the disc.
    ASSERT_TRUE(m_disc.Mount());
    CFontManager::Init();
    ASSERT_EQ(g_fontmanager.GetFaceCount(), 1);
  }

  // A single-line field of 56 x 16 with white text; tests change the members they are about.
  static VyxAllocateStringParameters Request(const char* text, float left = 4, float top = 4, float right = 60,
                                             float bottom = 20) {
    // Cleared first, so alignment, border, background and multiline are off unless a test sets
    // them.
    VyxAllocateStringParameters r{};
    r.font = "Arial";
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    r.color = 0xFFFFFFFF;
    r.size = float(kGlyph);
    // Not zero on purpose: a later check sees the allocation set it to 0.
    r.maxscroll = 7;
    r.text = text;
    return r;
  }
  // Takes the request by value, so the metrics written back are lost here. A test that reads them
  // calls allocateStringRF with its own request.
  static VyxVantString* Allocate(VyxAllocateStringParameters request) {
    return static_cast<VyxVantString*>(CVyxVantFontManager::allocateStringRF(&request));
  }
  // Looks for part of a line, so a test need not know the whole message.
  static bool Printed(const std::string& part) {
    std::lock_guard<std::mutex> guard(vyxaux_test::Live().lock);
    for (const std::string& line : vyxaux_test::Live().lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // The columns where the frame changed since `before`, in the rows [top, bottom); -1 for none.
  static std::pair<int, int> InkColumns(const tools::Picture& before, int top, int bottom) {
    // `before` must have been taken from the same frame size, because both pictures are read at
    // the same index.
    const tools::Picture frame = tools::gxframe::FramePicture();
    int first = -1, last = -1;
    for (int x = 0; x < int(frame.width); ++x)
      for (int y = top; y < bottom; ++y) {
        const size_t at = (size_t(y) * frame.width + size_t(x)) * 4;
        // Only red, green and blue are compared; a change in alpha alone is no ink.
        if (std::equal(&frame.rgba[at], &frame.rgba[at] + 3, &before.rgba[at])) continue;
        if (first < 0) first = x;
        // Columns are walked from left to right, so the last assignment holds the rightmost
        // changed one.
        last = x;
      }
    return {first, last};
  }

  VyxAuxInitParms_t m_parameters{4, 3, 8};
  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_context = nullptr;
  QelGL::ViewPort* m_view = nullptr;
  tools::TempDisc m_disc;
  float m_savedScales[2] = {};
};

TEST_F(VantTextTest, StartUpInstallsTheTextSlotsAndTheGraphicsNamesUntilShutDown) {
  EXPECT_EQ(gVyxFuncs.allocateString, CVyxVantFontManager::allocateStringRF);
  EXPECT_EQ(gVyxFuncs.deallocateString, CVyxVantFontManager::deallocateStringRF);
  EXPECT_EQ(gVyxFuncs.drawString, CVyxVantFontManager::drawStringRF);
  bool found = false;
  for (const char* name : {"ColourModulator", "ColourTranslate", "rm_GouraudVyx", "rm_TextureVyx"}) {
    QelGL::DynamicLoader::GetRegisteredVar(name, found);
    EXPECT_TRUE(found) << name;
  }
  // TearDown shuts the manager down again, which is why the test starts it once more at its end.
  CVyxVantFontManager::Shutdown();
  EXPECT_EQ(allocStrings, nullptr);
  for (const char* name : {"ColourModulator", "ColourTranslate", "rm_GouraudVyx", "rm_TextureVyx"}) {
    QelGL::DynamicLoader::GetRegisteredVar(name, found);
    EXPECT_FALSE(found) << name;
  }
  ASSERT_TRUE(CVyxVantFontManager::Initialize(m_view, m_context, "data/shared/ui/fe/", &m_parameters));
}

TEST_F(VantTextTest, OnlyATextBeginningWithAMarkerIsAPlaceHolderText) {
  LoadFont();
  AddString("title", "Main menu");
  // The marker counts only as the first character: "A$title" stays as it is although the label
  // exists. A plain text is read as UTF-8, so two bytes become one letter.
  const TextCase cases[] = {
      {"A$title", u"A$title"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"$title caf\xC3\xA9", u"Main menu caf\u00C3\u00A9"},  // byte by byte outside the labels
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    VyxVantString* record = Allocate(Request(c.text));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Wide(record->text), c.wide);
    CVyxVantFontManager::deallocateStringRF(record, 0);
  }
}

TEST_F(VantTextTest, LabelsEndAtASpaceOrLineBreakWhichStays) {
  AddString("title", "Main menu");
  // The table's text is UTF-8: three bytes that become the single character U+2192.
  AddString("wide", "\xE2\x86\x92");
  // A label the table lacks shows its own name without the marker, and an empty label gives
  // nothing. The last case does not begin with a marker and is converted even so, because that
  // check belongs to the allocation and not to this function.
  const TextCase cases[] = {
      {"$title", u"Main menu"},
      {"$title rest", u"Main menu rest"},
      {"$title\nnext $wide", u"Main menu\nnext \u2192"},
      {"$missing end", u"missing end"},
      {"$ x", u" x"},
      {"$", u""},
      {"a $\n$title", u"a \nMain menu"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Convert(c.text), c.wide);
  }
  // A short buffer takes what fits, zero-ended, and says how long the whole text is.
  uint16_t small[5];
  // Five units hold four characters and the zero, while the result is still the 9 of "Main menu".
  EXPECT_EQ(CVyxVantFontManager::ConvertPlaceHolderLabelToWideCharText("$title", small, 5), 9);
  EXPECT_EQ(Wide(small), u"Main");
  // A label far longer than any buffer the conversion had.
  const std::string longLabel = "$" + std::string(5000, 'k') + " end";
  // The label is not in the table, so its 5000 letters stand for it; the 4 characters of " end"
  // make 5004, and the marker is gone.
  EXPECT_EQ(Convert(longLabel.c_str()).size(), 5004u);
}

TEST_F(VantTextTest, MessageNumbersFollowTheManagersShownMessage) {
  // The message holds pointers to these strings, so they have to outlive every conversion below.
  const std::u16string text = u"Overwrite the profile?", yes = u"Yes", no = u"No";
  Vantmc::Message::DetailInfo::TrcInfo trc;
  trc.stringID = 3;
  trc.pString = reinterpret_cast<const uint16_t*>(text.c_str());
  trc.numOptions = 2;
  // The options are given in the reverse order of their ids: No has 11 and Yes has 10, so sorting
  // puts Yes at "#0".
  trc.option1StringID = 11;
  trc.pOption1String = reinterpret_cast<const uint16_t*>(no.c_str());
  trc.option2StringID = 10;
  trc.pOption2String = reinterpret_cast<const uint16_t*>(yes.c_str());
  CLoadSaveMgr* manager = CLoadSaveMgr::GetSingleton();
  manager->PushTRCMsg(trc);
  // Only after the push and this pop is the message checked as the current one.
  manager->PopTRCMsg();
  ASSERT_EQ(manager->GetCurrentMessage().id, 3);

  EXPECT_EQ(Convert("#3"), text);
  // Converting an option sets this flag and converting the message text does not, so the order of
  // these calls matters.
  EXPECT_FALSE(manager->AreOptionsShown()) << "the message text is no option";
  EXPECT_EQ(Convert("#0"), yes) << "the options are sorted by their string ids";
  EXPECT_TRUE(manager->AreOptionsShown());
  // What follows the number stays in the text, just as after a label.
  EXPECT_EQ(Convert("#1 >"), no + u" >");
  // A number that is neither the message nor one of its options gives an empty text.
  EXPECT_EQ(Convert("#7"), u"");

  LoadFont();
  VyxVantString* option = Allocate(Request("#0"));
  ASSERT_NE(option, nullptr);
  // The draw gets only the record, so the record itself has to tell that its text is an option.
  CVyxVantFontManager::drawStringRF(option, VyxMaskRenderOperation(0));
  EXPECT_FALSE(manager->IsOptionTextDrawn()) << "only during a memory-card job";
  CUIManager::SetGameState(CUIManager::kMemoryCardJob);
  CVyxVantFontManager::drawStringRF(option, VyxMaskRenderOperation(0));
  EXPECT_TRUE(manager->IsOptionTextDrawn());
  CVyxVantFontManager::deallocateStringRF(option, 0);
}

TEST_F(VantTextTest, RecordsAreTakenLowestFirstAndAFullTableRefusesTheText) {
  LoadFont();
  // The table holds three records here, so these requests fill it.
  VyxVantString* records[3];
  for (VyxVantString*& r : records) {
    r = Allocate(Request("AB"));
    ASSERT_NE(r, nullptr);
  }
  EXPECT_EQ(records[0], &allocStrings[0]);
  EXPECT_EQ(records[2], &allocStrings[2]);
  EXPECT_EQ(nAllocStrings, 3);

  // Passed directly, so the metrics set to zero for a refused text can be read back.
  VyxAllocateStringParameters refused = Request("AB");
  EXPECT_EQ(CVyxVantFontManager::allocateStringRF(&refused), nullptr);
  EXPECT_EQ(refused.textWidth, 0.0f);
  EXPECT_EQ(refused.textHeight, 0.0f);
  EXPECT_TRUE(vyxaux_test::Live().lines.size() == 1 &&
              vyxaux_test::Live().lines[0].find("in use") != std::string::npos);

  // Released with the higher one first: taking them back in the order of release would give record
  // 2 next.
  CVyxVantFontManager::deallocateStringRF(records[2], 0);
  CVyxVantFontManager::deallocateStringRF(records[1], 0);
  EXPECT_EQ(nAllocStrings, 1);
  // The records taken again have the same addresses, so the array still names all three for the
  // loop that frees them.
  EXPECT_EQ(Allocate(Request("C")), records[1]) << "the lowest free record";
  EXPECT_EQ(Allocate(Request("D")), records[2]);
  for (VyxVantString* r : records) CVyxVantFontManager::deallocateStringRF(r, 0);
  EXPECT_EQ(nAllocStrings, 0);
}

TEST_F(VantTextTest, TheRecordTakesTheRequestAndWritesTheMetricsBack) {
  LoadFont();
  VyxAllocateStringParameters request = Request("ABC");
  request.color = 0x80102030;  // alpha, red, green, blue
  request.align = 2;
  request.background = 1;
  request.border = 3;
  request.backgroundColor = 0x11;
  request.borderColor = 0x22;
  VyxVantString* record = static_cast<VyxVantString*>(CVyxVantFontManager::allocateStringRF(&request));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->font, nullptr);
  // Alpha moves from the top byte to the bottom one: 0x80102030 becomes 0x10203080.
  EXPECT_EQ(record->colour, 0x10203080u);
  EXPECT_EQ(record->flags, VyxVantString::kInUse | VyxVantString::kBackground | VyxVantString::kBorder | 8u);
  EXPECT_EQ(record->alignment, 2);
  EXPECT_EQ(record->backgroundColour, 0x11u);
  EXPECT_EQ(record->borderColour, 0x22u);
  EXPECT_FLOAT_EQ(record->hScale, 1.0f);
  EXPECT_FLOAT_EQ(record->top, 4.0f) << "size 8 less the baseline 8";
  // The request came in with 7, so the 0 was written by the allocation.
  EXPECT_EQ(request.maxscroll, 0);
  // Three glyphs that advance 8 each: 24.
  EXPECT_FLOAT_EQ(request.textWidth, float(3 * kGlyph));
  EXPECT_FLOAT_EQ(request.textHeight, float(kGlyph)) << "one line: the font size";

  // The field is 44 wide and 36 high. "AB CD" takes 5 x 8 = 40 and fits; the whole text would take
  // 64, so the break replaces the second space.
  VyxAllocateStringParameters wrapped = Request("AB CD EF", 4, 4, 48, 40);
  wrapped.multiline = 1;
  VyxVantString* lines = static_cast<VyxVantString*>(CVyxVantFontManager::allocateStringRF(&wrapped));
  ASSERT_NE(lines, nullptr);
  EXPECT_TRUE(lines->flags & VyxVantString::kWordWrap);
  EXPECT_EQ(Wide(lines->text), u"AB CD\nEF") << "broken to the field's 44 pixels";
  EXPECT_FLOAT_EQ(wrapped.textWidth, 44.0f) << "the field's own size";
  EXPECT_FLOAT_EQ(wrapped.textHeight, 36.0f);
  CVyxVantFontManager::deallocateStringRF(record, 0);
  CVyxVantFontManager::deallocateStringRF(lines, 0);
}

TEST_F(VantTextTest, AFieldWithoutAFontHasNoMetricsAndDrawsNothing) {
  // LoadFont was not called, so the lookup of Arial at size 8 fails.
  VyxAllocateStringParameters request = Request("AB");
  VyxVantString* record = static_cast<VyxVantString*>(CVyxVantFontManager::allocateStringRF(&request));
  ASSERT_NE(record, nullptr) << "the record is kept all the same";
  EXPECT_EQ(record->font, nullptr);
  EXPECT_TRUE(Printed("Cannot find font (Arial:8).\n"));
  EXPECT_EQ(request.textWidth, 0.0f);
  EXPECT_EQ(request.textHeight, 0.0f);
  const tools::Picture before = tools::gxframe::FramePicture();
  CVyxVantFontManager::drawStringRF(record, VyxMaskRenderOperation(0));
  // -1 means that not one pixel of the frame changed.
  EXPECT_EQ(InkColumns(before, 0, int(kH)).first, -1);
  CVyxVantFontManager::deallocateStringRF(record, 0);
  // Drawing a null record must simply return.
  CVyxVantFontManager::drawStringRF(nullptr, VyxMaskRenderOperation(0));
}

TEST_F(VantTextTest, AlignmentAnchorsTheTextInItsRectangleMovedByTheStageOffsets) {
  LoadFont();
  CVyxManager::m_fCurrentVyxXOffset = 2.0f;
  CVyxManager::m_fCurrentVyxYOffset = 1.0f;
  struct Case {
    int align;
    int top;
    int first;  // the first column of "AB" (16 wide)
  };
  // Rectangle 10 to 50: left at 10, centred at 30 - 8, right ending at 50; all 2 to the right.
  const Case cases[] = {{0, 2, 12}, {2, 16, 24}, {1, 30, 36}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    VyxAllocateStringParameters request = Request("AB", 10, float(c.top), 50, float(c.top + 10));
    request.align = c.align;
    VyxVantString* record = Allocate(request);
    ASSERT_NE(record, nullptr);
    // Taken anew for each case, so earlier fields do not count as ink.
    const tools::Picture before = tools::gxframe::FramePicture();
    CVyxVantFontManager::drawStringRF(record, VyxMaskRenderOperation(0));
    // The vertical offset of 1 moves the text one row down, so the rows looked at start at top +
    // 1.
    const auto [first, last] = InkColumns(before, c.top + 1, c.top + 1 + kGlyph);
    // A glyph need not fill its 8 columns: the ink may begin one column in, but it stays within
    // the 16 that "AB" takes.
    EXPECT_GE(first, c.first);
    EXPECT_LE(last, c.first + 2 * kGlyph - 1);
    EXPECT_LE(first, c.first + 1);
    CVyxVantFontManager::deallocateStringRF(record, 0);
  }
}

TEST_F(VantTextTest, FieldsDrawnThroughTheColourTransform) {
  LoadFont();
  VyxAllocateStringParameters title = Request("UI", 0, 2, 64, 12);
  title.align = 2;
  title.color = 0xFFFFC040;
  // Only 30 wide: "AB CD" would need 40, so each word gets a line of its own.
  VyxAllocateStringParameters body = Request("AB CD EF", 4, 14, 34, 46);
  body.multiline = 1;
  body.color = 0xFF80FF80;
  VyxVantString* a = Allocate(title);
  VyxVantString* b = Allocate(body);
  ASSERT_TRUE(a && b);
  CVyxVantFontManager::drawStringRF(a, VyxMaskRenderOperation(0));
  // Alpha comes first in both rows, so red is halved and 0.25 is added to blue. The body's red of
  // about 0.5 becomes 0.25 and its blue about 0.75.
  VyxCXForm dim{{1, 0.5f, 1, 1}, {0, 0, 0, 0.25f}};
  // Set between the two draws, so the title keeps its own colour and only the body is changed.
  SetColourTransform(&dim);
  CVyxVantFontManager::drawStringRF(b, VyxMaskRenderOperation(0));
  tools::ExpectGolden("text_fields_through_the_game_font", tools::gxframe::FramePicture());
  CVyxVantFontManager::deallocateStringRF(a, 0);
  CVyxVantFontManager::deallocateStringRF(b, 0);
}

}  // namespace

namespace {

// The pause screen's cheat-entry line over the UI: the string table's text (or its label), one
// line down at the font's size and the screen's scales, snapped; the shared font is put back.
TEST_F(VantTextTest, TheCheatEntryLineDrawsItsTextAndPutsTheSharedFontBack) {
  LoadFont();
  CFont* font = nullptr;
  float factor = 0.0f;
  ASSERT_TRUE(g_fontmanager.FindFont(CFontManager::kDefaultFace, 16, &font, &factor));
  ASSERT_FLOAT_EQ(factor, 2.0f) << "size 16 from the face's size 8";
  CScreen::m_sHeightScale = 1.25f;  // the screen's own scale, not the movies' 480-line one
  float scaleX = 0.0f, scaleY = 0.0f;
  // The font is shared with the fields, so its scale is noted here and must be the same after the
  // drawing.
  font->GetScale(scaleX, scaleY);
  CUIManager manager;  // the UI is down: only the line is drawn
  // The counterpart of InkColumns: the outer loop runs over rows, and it gives the first and last
  // row that changed.
  const auto inkRows = [](const tools::Picture& before) {
    const tools::Picture frame = tools::gxframe::FramePicture();
    int first = -1, last = -1;
    for (int y = 0; y < int(frame.height); ++y)
      for (int x = 0; x < int(frame.width); ++x) {
        const size_t at = (size_t(y) * frame.width + size_t(x)) * 4;
        if (std::equal(&frame.rgba[at], &frame.rgba[at] + 3, &before.rgba[at])) continue;
        if (first < 0) first = y;
        last = y;
      }
    return std::pair<int, int>(first, last);
  };

  tools::Picture before = tools::gxframe::FramePicture();
  manager.Draw(nullptr, 1.0f);
  EXPECT_EQ(inkRows(before).first, -1) << "no code being typed, none failed";

  AddString("PauseEnteringCheatCodeText", "AB");
  // With both flags set the line is drawn; with neither, as above, nothing was.
  g_PauseScreen.m_cheatArmed = g_PauseScreen.m_cheatReady = 1;
  font->SetSnap(true, false);
  before = tools::gxframe::FramePicture();
  manager.Draw(nullptr, 1.0f);
  const auto [top, bottom] = inkRows(before);
  const auto [left, right] = InkColumns(before, 0, int(kH));
  // The line begins 8 x 2 x 1.25 = 20 rows down and is itself 20 high, so its ink lies in rows 20
  // to 39.
  EXPECT_GE(top, 20) << "one line of 8 x 2 x 1.25 down";
  EXPECT_LT(bottom, 20 + 20);
  // At scale 2 alone the glyphs would end by row 35; ink below that shows that the screen's 1.25
  // was applied.
  EXPECT_GT(bottom, 20 + 2 * kGlyph) << "glyphs 2 x 1.25 as tall as the font's";
  EXPECT_LE(left, 1);
  // The width scale is 1, so only the factor 2 applies: two glyphs take 32 columns, and ink past
  // 16 rules out the unscaled size.
  EXPECT_GT(right, 2 * kGlyph) << "two glyphs twice as wide";
  EXPECT_LT(right, 2 * 2 * kGlyph);
  EXPECT_TRUE(font->GetSnapX() && font->GetSnapY()) << "either flag set before: both after";
  float afterX = 0.0f, afterY = 0.0f;
  font->GetScale(afterX, afterY);
  // Compared exactly, because the old scale is to be put back and not calculated again.
  EXPECT_EQ(afterX, scaleX);
  EXPECT_EQ(afterY, scaleY);

  // A failed code without a table entry shows its label, which runs past this small frame.
  g_PauseScreen = CPauseMenu();
  g_PauseScreen.m_cheatFailed = 1;
  font->SetSnap(false, false);
  before = tools::gxframe::FramePicture();
  manager.Draw(nullptr, 1.0f);
  // "AB" cannot reach past column 31, so ink beyond 32 belongs to the longer label.
  EXPECT_GT(InkColumns(before, 0, int(kH)).second, 2 * 2 * kGlyph) << "longer than the table's text";
  EXPECT_FALSE(font->GetSnapX() || font->GetSnapY()) << "neither set before: neither after";
  // The pause screen is global, so its flags are cleared for later tests.
  g_PauseScreen = CPauseMenu();
  // Points the static pointer at the global manager, so that it cannot refer to the local one once
  // the test ends.
  CUIManager::m_pUIManager = &g_uiManager;
}

// The stage of 854 x 480 is centred on the screen, and the view scales the 640 x 480 layout.
TEST_F(VantTextTest, TheViewCentresTheStageAndScalesItToTheScreen) {
  CScreen::m_sWidth = 1280;
  CScreen::m_sHeight = 960;
  CScreen::m_sWidthScale = 2.0f;
  EXPECT_FLOAT_EQ(CVyxManager::GetScreenWidthScale(), 2.0f);
  // The height scale comes from the screen's height, 960 / 480 = 2; m_sHeightScale is still 1
  // here.
  EXPECT_FLOAT_EQ(CVyxManager::GetScreenHeightScale(), 2.0f);
  // A copy and not a reference, because the call below changes the view's matrix.
  const MATRIX4 saved = *m_view->GetViewMatrix();
  CVyxManager::SetViewForVyx(m_view, 213.0f, 240.0f);
  const MATRIX4& view = *m_view->GetViewMatrix();
  // The stage is 854 x 2 = 1708 wide on a screen of 1280, so its left edge lies at (1280 - 1708) /
  // 2 = -214. In height 480 x 2 fills the 960 exactly, so y stays 0. The translation stands in the
  // last row.
  const float expected[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {-214, 0, -5, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(view.m[r][c], expected[r][c]) << r << "," << c;
  m_view->SetViewMatrix(saved);
}

}  // namespace
