// The drawable HUD objects: text objects (conversion, measuring, drawing), rich text (markers,
// chunks, layout), sprite objects and the shared registry of HUD art, and the button icon of a
// controller command.
#include <cmath>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "gfx/font.h"
#include "hud_fixture.h"
#include "input/inputmanager.h"
#include "userinterface/fontobject.h"
#include "userinterface/richtextbox_local.h"
#include "userinterface/richtextobject.h"
#include "userinterface/spriteobject.h"

namespace {

using hudtest::HudTest;
using hudtest::kAdvance;

// Reads a zero-terminated 16-bit string, a null one as empty. Each unit is cut to a char, so only
// ASCII text compares with a plain literal; the accented characters further down are compared unit
// by unit instead.
std::string Narrow(const unsigned short* wide) {
  std::string text;
  for (; wide && *wide; ++wide) text += char(*wide);
  return text;
}

// Art, commands and data keys are looked up by the CRC-32 of their name; calls that take an int
// get the same 32 bits cast.
uint32_t Crc(const char* text) { return Qel::CRC32::CalcString(text); }

using HudTextTest = HudTest;

// ---- Text objects.

TEST_F(HudTextTest, ATextIsConvertedAndMeasuredOnlyWhenItChanges) {
  CFont* font = LoadDefaultFont(16);
  ASSERT_NE(font, nullptr);
  FontObject text(1);
  EXPECT_TRUE(text.NeedsUpdate()) << "a new text object is measured first";
  text.SetFont(hudtest::kDefaultFaceName, 32);
  EXPECT_FLOAT_EQ(text.GetFontScale(), 2.0f) << "32 asked of a 16-pixel font";
  text.SetText("Ammo 12");
  text.Update(1.0f, nullptr);
  EXPECT_EQ(Narrow(text.GetText()), "Ammo 12");
  EXPECT_FLOAT_EQ(text.GetWidth(), 7 * kAdvance * 2.0f) << "measured at the object's font scale";
  EXPECT_FLOAT_EQ(text.GetHeight(), kAdvance * 2.0f);
  float x = 0.0f, y = 0.0f;
  // Measuring uses the shared font at the object's scale of 2. If 1 did not come back, other texts
  // using this font would get the wrong size.
  font->GetScale(x, y);
  EXPECT_EQ(x, 1.0f) << "the font's own scale comes back";

  const unsigned short* converted = text.GetText();
  // The Update() above has cleared the flag, so it would be set again here if SetText() took the
  // same text for a new one.
  text.SetText("Ammo 12");
  EXPECT_EQ(text.GetText(), converted) << "not converted again";
  EXPECT_FALSE(text.NeedsUpdate()) << "not measured again";
  // The five bytes become three 16-bit units and a terminator: 0xE9, 't', 0xE9, 0. The 't' also
  // ends the hex escape before it; a letter from a to f in its place would be read as part of the
  // escape.
  text.SetText("\xC3\xA9t\xC3\xA9");  // two-byte characters
  EXPECT_EQ(text.GetText()[0], 0xE9);
  EXPECT_EQ(text.GetText()[2], 0xE9);
  EXPECT_EQ(text.GetText()[3], 0);
  text.SetText("");
  EXPECT_EQ(text.GetText()[0], 0);
  text.SetText(nullptr);  // the same CRC as the empty text: nothing
  EXPECT_EQ(text.GetText()[0], 0);
}

TEST_F(HudTextTest, WithoutAFontOrAContextTheTextAndSizeStay) {
  // No font is loaded, so Update() has nothing to measure with and the 30 from SetSize() stays.
  // The data key asks for a value from the context, but Update() gets none, and "12" is kept.
  FontObject text(1);
  text.SetSize(30, 20);
  text.SetDataKey(int(Crc("PlayerHealth")));
  text.SetText("12");
  text.Update(1.0f, nullptr);
  EXPECT_EQ(Narrow(text.GetText()), "12");
  EXPECT_FLOAT_EQ(text.GetWidth(), 30.0f);
  EXPECT_TRUE(Capture([&] { text.Draw(); }).empty()) << "nothing to draw with";
}

TEST_F(HudTextTest, ATextIsDrawnAtItsPositionInItsColourAndScaledForTheScreen) {
  CFont* font = LoadDefaultFont(16);
  ASSERT_NE(font, nullptr);
  UseFrameAsScreen();
  FontObject text(1);
  text.SetFont(font);
  text.SetFontScale(0.5f);
  text.SetText("AB");
  text.SetPosition(CVector3(10.0f, 12.0f, 0.0f));
  text.SetColor(CColor{200, 100, 50, 255});
  text.Update(1.0f, nullptr);
  const std::vector<GXHostVertex> v = Capture([&] { text.Draw(); });
  ASSERT_FALSE(v.empty());
  // The horizontal extent of all vertices is the drawn width: 2 characters * 8 * 0.5 = 8 pixels,
  // starting at x = 10. The bounds start far outside the frame so that the first vertex replaces
  // both.
  float minX = 1e9f, maxX = -1e9f;
  for (const GXHostVertex& vertex : v) {
    minX = std::min(minX, vertex.pos[0]);
    maxX = std::max(maxX, vertex.pos[0]);
  }
  EXPECT_NEAR(minX, 10.0f, 0.5f);
  EXPECT_NEAR(maxX - minX, 2 * kAdvance * 0.5f, 1.0f);
  EXPECT_EQ(v[0].clr0[0], 200);
  EXPECT_EQ(v[0].clr0[1], 100);
  // Drawing uses the shared font in the object's colour; left behind, that colour would tint the
  // next text drawn with it.
  EXPECT_EQ(font->GetColor(), 0xFFFFFFFFu) << "the font's colour comes back";

  text.SetVisibility(false);
  EXPECT_TRUE(Capture([&] { text.Draw(); }).empty());
}

// ---- Rich text.

TEST_F(HudTextTest, AWordACommandAndAWordAreThreeChunksLaidOutInReadingOrder) {
  CFont* font = LoadDefaultFont(16);
  RichTextObject rich(1);
  rich.SetFont(font);
  rich.SetIconWidth(32);
  rich.SetIconHeight(24);
  rich.SetText("Press [>Reload] now");
  ASSERT_EQ(rich.GetNumChunks(), 3);
  ASSERT_NE(rich.GetChunk(0)->AsFontObject(), nullptr);
  ASSERT_NE(rich.GetChunk(1)->AsSpriteObject(), nullptr);
  ASSERT_NE(rich.GetChunk(2)->AsFontObject(), nullptr);
  EXPECT_EQ(Narrow(rich.GetChunk(0)->AsFontObject()->GetText()), "Press  ") << "a run ending in a blank gets another";
  EXPECT_EQ(Narrow(rich.GetChunk(2)->AsFontObject()->GetText()), " now");
  EXPECT_EQ(rich.GetChunk(0)->GetId(), RichTextObject::kTextChunkId);
  EXPECT_EQ(rich.GetChunk(1)->GetId(), RichTextObject::kIconChunkId);

  rich.SetPosition(CVector3(100.0f, 50.0f, 0.0f));
  rich.Update(1.0f, nullptr);
  // Text 56 and 32 wide and 8 high, the icon 32 x 24: the line is 120 x 24.
  EXPECT_FLOAT_EQ(rich.GetWidth(), 7 * kAdvance + 32 + 4 * kAdvance);
  EXPECT_FLOAT_EQ(rich.GetHeight(), 24.0f);
  // With chunk widths of 56, 32 and 32, the x positions are 100, 212 and 276: offsets along the
  // line count double, the vertical one does not. The 8-high texts are lowered by (24 - 8) / 2 = 8
  // to y = 58, and the icon, as high as the line, stays at 50.
  const float xs[] = {100.0f, 100.0f + 56 * 2.0f, 100.0f + (56 + 32) * 2.0f};
  const float ys[] = {50.0f + 8.0f, 50.0f, 50.0f + 8.0f};  // centred on the line, in unscaled units
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(rich.GetChunk(i)->GetPosition().x, xs[i]);
    EXPECT_FLOAT_EQ(rich.GetChunk(i)->GetPosition().y, ys[i]);
  }

  const HudObject* first = rich.GetChunk(0);
  rich.SetText("Press [>Reload] now");
  EXPECT_EQ(rich.GetChunk(0), first) << "the same text keeps its chunks";
  rich.SetText("");
  EXPECT_EQ(rich.GetNumChunks(), 0);
}

TEST_F(HudTextTest, AtMostFourIconsAndFourTextsAreMade) {
  RichTextObject rich(1);
  // The limit messages are looked for in stderr, so verbose printing is switched on for the two
  // texts set during the capture.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  rich.SetText("[>Aim][>Aim][>Aim][>Aim][>Aim]");
  // The unknown tag [x] makes no chunk but splits the text into a, b, c, d and e. The fifth, e, is
  // refused, yet parsing goes on to [>Aim], whose icon becomes chunk 4. This text replaces the
  // icons of the one before, so one icon is counted.
  rich.SetText("a[x]b[x]c[x]d[x]e[>Aim]");
  SysPrintMsgSetVerbose(false);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("CreateIconChunk() - Cannot create new chunk; Text chunk limit reached."), std::string::npos);
  EXPECT_NE(printed.find("CreateTextChunk() - Cannot create new chunk; Text chunk limit reached."), std::string::npos);
  EXPECT_EQ(rich.GetNumTextChunks(), 4);
  EXPECT_EQ(rich.GetNumIconChunks(), 1) << "the rest is still parsed";
  EXPECT_EQ(rich.GetNumChunks(), 5);
  EXPECT_NE(rich.GetChunk(4)->AsSpriteObject(), nullptr);
  RichTextObject icons(2);
  icons.SetText("[>Aim][>Aim][>Aim][>Aim][>Aim]");
  EXPECT_EQ(icons.GetNumIconChunks(), 4);
  EXPECT_EQ(icons.GetNumChunks(), 4);
}

TEST_F(HudTextTest, MarkersChooseTheirIconsAndOddBracketsStayText) {
  // Names of our own whose CRC-32 are the markers the texts use.
  constexpr const char* kIconMarker = "[$icon68783496]";   // HUD art 0x39c3b412
  constexpr const char* kActionMarker = "[$icon1261cpv]";  // the "Action" button
  // The CRC is taken over the whole marker, brackets included. Without a match the cases below
  // would be testing unknown markers, so the test stops here.
  ASSERT_EQ(Crc(kIconMarker), 0x2984ae94u);
  ASSERT_EQ(Crc(kActionMarker), 0x2beb5a25u);
  // Expected chunk counts for a text. firstText is compared only when there are text chunks, since
  // in the icon-only cases chunk 0 is a sprite.
  struct Case {
    std::string text;
    int texts, icons;
    std::string firstText;
  } cases[] = {
      {kIconMarker, 0, 1, ""},
      {kActionMarker, 0, 1, ""},
      {"[$unknown] and [tag]", 1, 0, " and  "},
      {"ab [cd", 1, 0, "ab [cd"},  // no closing bracket: the rest is text
      {"go [>" + std::string(32, 'x') + "] now", 1, 0, "go [>" + std::string(32, 'x') + "] now"},
      {"go [>" + std::string(31, 'x') + "] now", 2, 1, "go  "},
  };
  // Unknown markers such as [$unknown] and [tag] vanish, leaving " and " with its extra blank. A
  // command name of 31 characters still makes an icon between "go " and " now"; with 32 the
  // brackets stay and the whole is one text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RichTextObject rich(1);
    rich.SetIconWidth(20);
    rich.SetText(c.text.c_str());
    EXPECT_EQ(rich.GetNumTextChunks(), c.texts);
    EXPECT_EQ(rich.GetNumIconChunks(), c.icons);
    if (c.texts) {
      EXPECT_EQ(Narrow(rich.GetChunk(0)->AsFontObject()->GetText()), c.firstText);
    }
  }
  RichTextObject action(1);
  action.SetIconWidth(20);
  action.SetText(kActionMarker);
  EXPECT_FLOAT_EQ(action.GetChunk(0)->GetWidth(), 20.0f) << "a button icon takes the icon size";
  // The new width also reaches an icon chunk that already exists.
  action.SetIconWidth(30);
  EXPECT_FLOAT_EQ(action.GetChunk(0)->GetWidth(), 30.0f);
  RichTextObject art(1);
  art.SetText(kIconMarker);
  EXPECT_FLOAT_EQ(art.GetChunk(0)->GetWidth(), -1.0f) << "named art takes its texture size (none registered)";
}

// ---- Sprite objects and the registry.

TEST_F(HudTextTest, ASpriteIsDrawnTurnedAboutItsCentreAndPivotInsideItsView) {
  const std::unique_ptr<CSprite> art = MakeSprite();
  CSprite& sprite = *art;
  ASSERT_NE(sprite.GetTexture(), nullptr);
  UseFrameAsScreen();
  // The view starts at (4, 2), not at the origin, so an 8 x 8 object at (10, 6) is expected to
  // cover (14, 8) to (22, 16) of the frame.
  g_mpViewports[0].SetRect(4, 2, 64, 48);

  SpriteObject object(1);
  // The element covers half of the texture's width and its full height, so a result of 8 x 8 means
  // a 16 x 8 texture.
  object.AddSprite({&sprite, 0.0f, 0.0f, 0.5f, 1.0f}, 0);
  EXPECT_EQ(object.GetTextureWidth(), 8);
  EXPECT_EQ(object.GetTextureHeight(), 8);
  object.SetFrame(0);
  EXPECT_EQ(object.GetWidth(), 8.0f);
  object.SetPosition(CVector3(10.0f, 6.0f, 0.0f));
  object.Update(1.0f, nullptr);
  // Draws the object as it stands at the time of the call and returns the corners in the order
  // sent. There is no Update() between the changes below, so Draw() itself has to take up a new
  // rotation or pivot.
  const auto corners = [&] {
    std::vector<std::pair<float, float>> out;
    for (const GXHostVertex& v : Capture([&] { object.Draw(); })) out.emplace_back(v.pos[0], v.pos[1]);
    return out;
  };
  // The quad is sent top-left, top-right, bottom-left, bottom-right (a strip), each half a pixel in.
  std::vector<std::pair<float, float>> plain = corners();
  ASSERT_EQ(plain.size(), 4u);
  EXPECT_NEAR(plain[0].first, 4 + 10, 0.5f);
  EXPECT_NEAR(plain[0].second, 2 + 6, 0.5f);
  EXPECT_NEAR(plain[3].first, 4 + 10 + 8, 0.5f);
  EXPECT_NEAR(plain[3].second, 2 + 6 + 8, 0.5f);

  object.SetRotation(float(M_PI));  // half a turn about the centre swaps the corners
  std::vector<std::pair<float, float>> turned = corners();
  EXPECT_NEAR(turned[0].first, plain[3].first, 0.01f);
  EXPECT_NEAR(turned[0].second, plain[3].second, 0.01f);

  object.SetRotation(0.0f);
  // The pivot is measured from the sprite's centre, so (4, 4) is a corner of the 8 x 8 sprite.
  // Half a turn about it leaves x = 22 in place and carries the left edge from 14 to 30. The
  // sprite's own rotation is set back to 0 first, so that the pivot alone acts.
  object.SetPivot(CVector3(4.0f, 4.0f, 0.0f));  // the bottom-right corner
  object.SetPivotRotation(float(M_PI));
  std::vector<std::pair<float, float>> pivoted = corners();
  EXPECT_NEAR(pivoted[3].first, plain[3].first, 0.01f) << "the pivot stays";
  EXPECT_NEAR(pivoted[0].first, plain[3].first + 8, 0.01f);

  // An element without a sprite replaces the one in frame 0; a width of -1 stands for no texture.
  object.AddSprite({}, 0);
  EXPECT_EQ(object.GetTextureWidth(), -1);
  EXPECT_TRUE(corners().empty()) << "an empty frame draws nothing";
}

TEST_F(HudTextTest, TheRegistryKeepsTheFirstElementOfANameAndReleasesEverySprite) {
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(int(Crc("nothing"))).sprite, nullptr);
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(int(Crc("nothing"))).u1, 1.0f) << "the default element";
  CHeadsUpDisplay::CreateSprite("sheet", SPRITE_LOAD_DEFAULT, 0.0f, 0.0f, 1.0f, 1.0f);
  const hud::SpriteElement sheet = CHeadsUpDisplay::GetSprite(int(Crc("sheet")));
  ASSERT_NE(sheet.sprite, nullptr);
  // The second entry under this name is dropped: u0 stays 0.0 and does not become 0.5.
  CHeadsUpDisplay::CreateSprite("sheet", SPRITE_LOAD_DEFAULT, 0.5f, 0.5f, 1.0f, 1.0f);
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(int(Crc("sheet"))).u0, 0.0f) << "a name entered keeps its element";
  // The sheet has no picture (no sprite definitions here): parts of it are not entered.
  CHeadsUpDisplay::AttachElement(int(Crc("sheet")), "part", 0, 0, 4, 4);
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(int(Crc("part"))).sprite, nullptr);
  CHeadsUpDisplay::AttachElement(int(Crc("nosheet")), "part", 0, 0, 4, 4);
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(int(Crc("part"))).sprite, nullptr);
  // More than 64 sprites: every one is released (the leak checker watches).
  for (int i = 0; i < 70; ++i)
    CHeadsUpDisplay::CreateSprite(("art" + std::to_string(i)).c_str(), SPRITE_LOAD_DEFAULT, 0.0f, 0.0f, 1.0f, 1.0f);
  CHeadsUpDisplay::ClearSprites();
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(int(Crc("art69"))).sprite, nullptr);
}

// ---- Button icons of controller commands.

class CommandIconTest : public HudTest {
 protected:
  // The input manager is global, so bindings left in it would reach the tests that follow.
  void TearDown() override {
    g_inputMgr.Unload();
    HudTest::TearDown();
  }
  // Pad 0's configuration binds each key id to a controller key.
  static void Bind(std::initializer_list<std::pair<uint32_t, uint32_t>> bindings) {
    g_inputMgr.AllocateDefinitions(1);
    CGameControllerDef def;
    def.m_index = 0;
    for (const auto& [action, key] : bindings) def.AddKey(action, key);
    ASSERT_EQ(g_inputMgr._AddGameControllerDef(def), 1);
    g_inputMgr.SetGameControllerConfiguration(0, 0);
    ASSERT_NE(g_inputMgr.GetCurrentControllerDefinition(0), nullptr);
  }
};

TEST_F(CommandIconTest, ACommandShowsTheIconOfItsBoundButton) {
  constexpr uint32_t kButtonA = 0x2DAF98D3, kButtonB = 0xB4A6C969, kButtonX = 0x49C43013;
  constexpr uint32_t kLeftTrigger = 0x686E96CB, kMainStickY = 0xCFF0D9DE;
  // A command leads to a key id, the id to the bound controller key, and that key to an icon.
  // "Reload" has no entry in the key table, so the CRC of its name serves as the id.
  Bind({{0x312ef33a, kButtonA},       // "Action": button 1, in no table
        {0x7b826e7e, kLeftTrigger},   // "Aim": analog, code 0
        {0xddd8ca68, kMainStickY},    // an analog axis, code 18
        {0x5991f5ae, kButtonX},       // shared by two commands, button 4
        {Crc("Reload"), kButtonB}});  // not in the key table: looked up by itself, button 2
  struct Case {
    const char* what;
    uint32_t command;
    uint32_t icon;
  } cases[] = {
      {"a button in no table", Crc("Action"), 0xd8f9521c},
      {"an analog control", Crc("Aim"), 0x7fea1b8c},
      {"an analog axis", 0x9ccc17a1, 0x65c91d69},
      {"a digital button", Crc("Reload"), 0xd78c27dd},
      {"first of two commands of one key", 0x8d4ecc9a, 0x20534658},
      {"second of two commands of one key", 0xa15a488f, 0x20534658},
      {"unbound, with a fallback", Crc("Melee"), 0xf3009690},
      {"unbound, with a fallback from the key table", 0x05671cab, 0x586ac0b8},
      {"unbound, without a fallback", Crc("Dance"), 0xc69700ee},
  };
  // The two commands that share key id 0x5991f5ae have to get the same icon. "Dance" has neither a
  // binding nor a fallback and ends at 0xc69700ee, as it does without a configuration.
  for (const Case& c : cases) EXPECT_EQ(hud::RichTextBox::LookupCommand(int(c.command)), c.icon) << c.what;
}

TEST_F(CommandIconTest, WithoutAConfigurationEveryCommandTakesItsFallback) {
  // "Reload", which shows 0xd78c27dd when bound to button B, now takes its fallback 0xf1651c6f.
  // TearDown() unloads once more, so Unload() has to bear being called twice in a row.
  g_inputMgr.Unload();
  EXPECT_EQ(hud::RichTextBox::LookupCommand(int(Crc("Reload"))), 0xf1651c6fu);
  EXPECT_EQ(hud::RichTextBox::LookupCommand(0x8d4ecc9a), hud::RichTextBox::LookupCommand(0xa15a488f));
  EXPECT_EQ(hud::RichTextBox::LookupCommand(int(Crc("Dance"))), 0xc69700eeu);
}

}  // namespace
