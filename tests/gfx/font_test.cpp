// Fonts: the shared, counted font objects, what fonts over one data share, justification and
// snapping, formatted text, the font definitions of the level, and one line in three
// justifications against its golden picture.
#include "gfx/font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfxlib/device.h"
#include "gfxlib/fontlib.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/viewport.h"
#include "loading/resourcemanager/defaulttype.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/memorystreamfile.h"
#include "testing/picture.h"
#include "testing/resourcestream.h"
#include "twod_fixture.h"
#include "writers/resourcestream.h"
#include "writers/standardfont.h"

namespace {

using twod::TwoDTest;
using Velmora::ResourceManager;

// A font file of its own, where fonts live: 32-byte aligned below 4 GiB.
char* FontData() { return reinterpret_cast<char*>(tools::LowCopy(tools::StandardFontFile()).data()); }

// Gives each test a device with one kW by kH render context and a viewport already begun, so that
// drawn text can be captured as vertices. Tests keep their fonts as locals of the test body; these
// are destroyed before TearDown runs, which is what lets it demand an empty font table.
class FontTest : public TwoDTest {
 protected:
  void SetUp() override {
    TwoDTest::SetUp();
    m_device = new QelGL::Device();
    m_device->Init();
    m_screen = m_device->NewRenderContext();
    m_screen->SetSize(kW, kH);
    m_view = m_screen->NewViewPort();
    m_view->SetShape(0, 0, kW, kH, 0, 1);
    m_view->SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
    m_view->BeginView();
    CFont::InitClass(nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(CFontModule::s_fontRefsCount, 0) << "every font object went with its last font";
    // The view is ended before the device goes. The context and the view were made through the
    // device and are not deleted separately here.
    if (m_view->IsActive()) m_view->EndView();
    delete m_device;
    TwoDTest::TearDown();
  }
  // x and y of the first vertex the text sends.
  static std::vector<float> Pen(const std::vector<GXHostVertex>& v) {
    // Text that sent nothing gives an empty vector, so a caller has to check the size before it
    // reads an element.
    return v.empty() ? std::vector<float>{} : std::vector<float>{v[0].pos[0], v[0].pos[1]};
  }

  QelGL::Device* m_device = nullptr;
  QelGL::RenderContext* m_screen = nullptr;
  QelGL::ViewPort* m_view = nullptr;
};

TEST_F(FontTest, FontsOverOneDataShareItsAttributesButNotTheirLayout) {
  char* data = FontData();
  CFont first(data), second(data);
  ASSERT_NE(first.GetHandle(), nullptr);
  EXPECT_EQ(first.GetHandle(), second.GetHandle());
  EXPECT_EQ(CFontModule::s_fontRefsCount, 1);
  EXPECT_EQ(CFontModule::s_fontRefs[0].count, 2);

  // The colour reads back packed with red in the highest byte: 10, 20, 30, 40 are 0x0A, 0x14,
  // 0x1E, 0x28.
  first.SetColor(CColor{10, 20, 30, 40});
  first.SetHeight(13.0f);
  first.SetScale(2.0f, 3.0f);
  // A non-zero depth is given so that the 0 expected below cannot be the value passed in.
  first.SetDepth(0xFFFFFF);
  EXPECT_EQ(second.GetColor(), 0x0A141E28u);
  EXPECT_EQ(second.GetHeight(), 13.0f);
  float x = 0.0f, y = 0.0f;
  second.GetScale(x, y);
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(y, 3.0f);
  EXPECT_EQ(float(second.GetHandle()->depth), 0.0f) << "the depth is always 0";
  EXPECT_EQ(second.GetHandle()->filter, 1u);
  EXPECT_EQ(second.GetHandle()->depthTest, 0u);

  // Justification and snapping belong to each CFont, not to the shared object, so from here on
  // changes to the first font must leave the second one's pen alone.
  first.SetJustification(CFont::JUSTIFY_RIGHT);
  EXPECT_EQ(second.GetJustification(), 0u);
  // The x of 40.2 has a fraction on purpose: snapping takes it to 40, a shift of 0.2 that a whole
  // x would not show.
  const auto draw = [](const CFont& font) { return Pen(Capture([&] { font.DrawText(40.2f, 20.0f, "AB"); })); };
  const std::vector<float> plain = draw(second);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_LT(draw(first)[0], plain[0]) << "only the first is right-aligned";
  first.SetJustification(0);
  first.SetSnap(true, false);
  EXPECT_FLOAT_EQ(draw(first)[0], plain[0] - 0.2f) << "only the first is snapped";
  EXPECT_EQ(draw(second), plain);
}

TEST_F(FontTest, TheLastFontOverADataDestroysItsObjectAndPacksTheTable) {
  // Three copies of the same bytes must take three entries: a font object is found by the address
  // of its data, not by its content.
  char* a = FontData();
  char* b = FontData();
  char* c = FontData();
  auto a1 = std::make_unique<CFont>(a);
  auto a2 = std::make_unique<CFont>(a);
  auto fb = std::make_unique<CFont>(b);
  auto fc = std::make_unique<CFont>(c);
  ASSERT_EQ(CFontModule::s_fontRefsCount, 3);
  a1.reset();
  EXPECT_EQ(CFontModule::s_fontRefsCount, 3);
  EXPECT_NE(a2->GetHandle()->hardwareState.get(), nullptr) << "still alive";
  a2.reset();
  ASSERT_EQ(CFontModule::s_fontRefsCount, 2);
  // The entries were a, b, c. Freeing entry 0 moves c from 2 to 0 and leaves b at 1, so neither an
  // index nor the creation order holds once a font object is destroyed.
  EXPECT_EQ(CFontModule::s_fontRefs[0].data, c) << "the last entry moved into the freed one";
  EXPECT_EQ(CFontModule::s_fontRefs[1].data, b);
  fb.reset();
  fc.reset();
}

TEST_F(FontTest, JustificationMovesThePenByTheRenderedSize) {
  CFont font(FontData());
  float w = 0.0f, h = 0.0f;
  font.GetRenderedSize("ABC", w, h);
  EXPECT_EQ(w, 24.0f);
  EXPECT_EQ(h, 8.0f);
  // Expected pens for a start of (40, 20) and a text of 24 by 8. Right alignment takes the whole
  // width, 40 - 24 = 16, and centring half of it, 40 - 12 = 28. Vertically, 4 gives 20 - 8 = 12
  // and 8 gives 20 - 4 = 16. With both bits of an axis set, as in 3, 12 and 15, centring wins.
  struct Case {
    unsigned flags;
    float x, y;
  } cases[] = {
      {0, 40, 20},
      {CFont::JUSTIFY_RIGHT, 16, 20},
      {CFont::JUSTIFY_HCENTRE, 28, 20},
      {3, 28, 20},
      {4, 40, 12},
      {8, 40, 16},
      {12, 40, 16},
      {15, 28, 16},
  };
  for (const Case& c : cases) {
    font.SetJustification(c.flags);
    float x = 40.0f, y = 20.0f;
    if (c.flags) font.ComputeJustification(x, y, "ABC");
    EXPECT_EQ(x, c.x) << c.flags;
    EXPECT_EQ(y, c.y) << c.flags;
    // Drawn text starts there.
    const std::vector<float> drawn = Pen(Capture([&] { font.DrawText(40.0f, 20.0f, "ABC"); }));
    // The same text drawn unjustified at the expected pen is the reference, so the test need not
    // know how a pen position becomes a vertex position.
    font.SetJustification(0);
    EXPECT_EQ(drawn, Pen(Capture([&] { font.DrawText(c.x, c.y, "ABC"); }))) << c.flags;
  }
}

TEST_F(FontTest, SnappingComesBeforeJustification) {
  CFont font(FontData());
  // These values make the order visible. Snapping first gives floor(9 + 3.3 + 0.5) = 12, then 12 -
  // 6 = 6. Justifying first would give 10 - 6 = 4, which snaps to floor(3.6 + 3.3 + 0.5) = 7.
  CScreen::m_2dXScale = 0.9f;
  CScreen::m_2dXDisp = 3.3f;
  font.SetSnap(true, false);
  font.SetJustification(CFont::JUSTIFY_HCENTRE);
  font.SetScale(0.75f, 1.0f);  // "AB" is 12 wide: its half is whole, the snapped pen moves by it
  const std::vector<float> drawn = Pen(Capture([&] { font.DrawText(10.0f, 5.0f, "AB"); }));
  const float snapped = std::floor(10.0f * 0.9f + 3.3f + 0.5f);
  // The expected pen is already snapped. With snapping left on, 6 would be scaled and displaced
  // again and end at 9.
  font.SetSnap(false, false);
  font.SetJustification(0);
  EXPECT_EQ(drawn, Pen(Capture([&] { font.DrawText(snapped - 6.0f, 5.0f, "AB"); })));
}

TEST_F(FontTest, FormattedTextIsPlacedAsPlainTextAndCutToItsBuffer) {
  CFont font(FontData());
  // A justified pen depends on the measured text, so matching positions show that the formatted
  // result is measured and placed like plain text.
  font.SetJustification(CFont::JUSTIFY_HCENTRE | CFont::JUSTIFY_BOTTOM);
  const std::vector<GXHostVertex> plain = Capture([&] { font.DrawText(32.0f, 30.0f, "12:ab"); });
  const std::vector<GXHostVertex> formatted = Capture([&] { font.DrawTextF(32.0f, 30.0f, "%d:%s", 12, "ab"); });
  ASSERT_EQ(formatted.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(formatted[i].pos[0], plain[i].pos[0]) << i;

  font.SetJustification(0);
  const std::string text(2000, 'W');
  // The last byte of the buffer holds the terminator. The 2000 characters above must stay more
  // than this length, or nothing is cut and the vertex counts differ.
  const std::string cut(CFont::kFormatBuffer - 1, 'W');
  const size_t cutVertices = Capture([&] { font.DrawText(0.0f, 0.0f, cut.c_str()); }).size();
  EXPECT_EQ(Capture([&] { font.DrawTextF(0.0f, 0.0f, "%s", text.c_str()); }).size(), cutVertices);
}

TEST_F(FontTest, AThirtyThirdFontDataHasNoHandle) {
  // Keeps every font alive, so the table stays full for the checks after the loop.
  std::vector<std::unique_ptr<CFont>> fonts;
  std::vector<char*> data;
  for (int i = 0; i < CFont::kMaxFontObjects; ++i) {
    data.push_back(FontData());
    fonts.push_back(std::make_unique<CFont>(data.back()));
    ASSERT_NE(fonts.back()->GetHandle(), nullptr) << i;
  }
  CFont extra(FontData());
  EXPECT_EQ(extra.GetHandle(), nullptr);
  // Without a handle a font can still be used: drawing sends nothing and measuring writes zeros.
  // The sizes start at 1 to prove that they are written.
  EXPECT_TRUE(Capture([&] { extra.DrawText(1.0f, 1.0f, "A"); }).empty());
  float w = 1.0f, h = 1.0f;
  extra.GetRenderedSize("A", w, h);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(h, 0.0f);
  // A font over data already in use still shares its object.
  CFont shared(data[5]);
  // The search for data already in the table has to come before the check for a full table, or
  // this font would be refused too.
  EXPECT_EQ(shared.GetHandle(), fonts[5]->GetHandle());
}

TEST_F(FontTest, OneLineInThreeJustifications) {
  CFont font(FontData());
  // Set once for all three lines: the colour stays with the font object from one draw to the next.
  font.SetColor(CColor{255, 230, 120, 255});
  font.DrawText(2.0f, 2.0f, "Left");
  font.SetJustification(CFont::JUSTIFY_HCENTRE);
  font.DrawText(32.0f, 20.0f, "Mid");
  font.SetJustification(CFont::JUSTIFY_RIGHT);
  font.DrawText(62.0f, 38.0f, "Right");
  tools::ExpectGolden("font_justified", tools::gxframe::FramePicture());
}

// ---- The level's font definitions.

TEST(FontDefinitionTest, DefinitionsAreKeptSortedAndExtrasIgnored) {
  mallocinit();
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  ASSERT_TRUE(System::AssetTable::InitClass());
  Loading::ResourceManager::DefaultType::InitClass();
  ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
  FontHandler::InitClass();
  const uint32_t fontType = ResourceManager::Id("FontType").GetValue();
  const uint32_t assetType = 0x5A5A0002;
  const std::vector<uint8_t> font = tools::StandardFontFile();
  // Startup runs only after the whole stream is read, and the table is examined after both.
  auto read = [](const std::vector<uint8_t>& image) {
    EXPECT_TRUE(tools::ReadWholeStream(image));
    CFont::Startup();
  };
  // Three definitions are announced and four sent. The first three to arrive are kept, so 0x30 is
  // left out although its id would sort before 0x90000000. The unknown field ahead of the file
  // field in 0x10 must not stop its file from being found.
  read(tools::WriteResourceStream(
      {{assetType, 1}, {fontType, 3}},
      {{0x77, assetType, {tools::AssetField(1, font)}},
       {0x90000000, fontType, {tools::CRCField(FontHandler::kFieldFile, 0x77)}},
       {0x10, fontType, {tools::IntField(0x1234, 5), tools::CRCField(FontHandler::kFieldFile, 0x77)}},
       {0x20, fontType, {tools::CRCField(FontHandler::kFieldFile, 0x99)}},
       {0x30, fontType, {tools::CRCField(FontHandler::kFieldFile, 0x77)}}}));
  const CDefinitionTable<FontDefinition>& table = g_FontHandler->GetTable();
  ASSERT_EQ(table.GetFilled(), 3);
  EXPECT_EQ(table.At(0)->id, 0x10u);
  EXPECT_EQ(table.At(1)->id, 0x20u);
  // An id with the top bit set comes last, so ids are ordered as unsigned numbers; a signed
  // comparison would put it first.
  EXPECT_EQ(table.At(2)->id, 0x90000000u);
  EXPECT_NE(table.At(0)->data, nullptr);
  EXPECT_EQ(table.At(0)->size, font.size());
  // A definition whose file is not found still fills its entry, so being in the table does not
  // mean that it has data.
  EXPECT_EQ(table.At(1)->data, nullptr) << "no such asset";
  EXPECT_EQ(table.Find(0x30), nullptr) << "beyond the announced three";

  // A later stream replaces the table instead of adding to it: one entry remains, not four. A
  // definition without any fields still counts.
  read(tools::WriteResourceStream({{fontType, 1}}, {{0x40, fontType, {}}}));
  EXPECT_EQ(table.GetFilled(), 1);
  EXPECT_NE(table.Find(0x40), nullptr);
  CFont::Shutdown();
  // The table is read through the reference taken earlier, so it has to outlive CFont::Shutdown,
  // which empties it.
  EXPECT_EQ(table.GetFilled(), 0);
  System::AssetTable::Shutdown();
  Loading::ResourceManager::DefaultType::Shutdown();
}

}  // namespace
