/*
 * Feeds XML layouts through the game parser and inspects what the HUD reader leaves behind:
 * objects in the display's manager, sprites in the static table of CHeadsUpDisplay, colours in
 * MPUtilities and messages in the debug print. Short documents go in through Read; the layout
 * tests write files and let Initialize read them, some taken from the sample disc. Names become
 * CRC-32 ids, by which the objects are looked up again. The reader works on static state, so the
 * active display, the HUD type and the callbacks must be set before a document is read.
 */
#include "userinterface/hudhandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "game_logic/mputilities.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "hud_fixture.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/xml/gameparser.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/resourcestream.h"
#include "testing/testplayer.h"
#include "userinterface/classindicator_local.h"
#include "userinterface/commandicon_local.h"
#include "userinterface/dpadmenu.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudmanager.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/rallymeter.h"
#include "userinterface/richtextobject.h"
#include "userinterface/spriteobject.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

using hudtest::HudTest;

// Object and sprite names are hashed as written, so "Badge" and "badge" are different ids.
int Id(const char* name) { return int(Qel::CRC32::CalcString(name)); }

// Names whose CRC-32 are the keys the reader knows: the groups of HUD types 1 and 3 (element
// names, compared upper-cased), the ignored element and the animation an animated sprite starts
// with (object names, compared as written).
constexpr const char* kGroup1 = "HUDTYPE1_MEKKMMAOIOEA";
constexpr const char* kGroup3 = "HUDTYPE3_IIOOIMMGEOAE";
// Views 1 and 2 of a shared screen build this group but nothing that stands outside it.
constexpr const char* kGroup4 = "HUDTYPE4_OGOAIEEGKEEE";
constexpr const char* kIgnored = "IGNOREDELEMENT_OEMICMKMCIEE";
constexpr const char* kStartAnimation = "startAnim_acaeaeaaggee";

// Installs the static state that the reader uses: the XML callbacks, the team and player colours,
// the active display and HUD type 0, which builds what stands outside the groups.
class HudHandlerTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    InstallXmlGameCallbacks();
    MPUtilities::InitClass();
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
    Xml::HudHandler::m_getHUDType = 0;
  }
  // The objects go before the class-wide shutdown, since they may still show sprites of its table.
  // The second InitClass keeps the colours that a test's document changed from reaching the next
  // test.
  void TearDown() override {
    m_hud.GetHudManager().ClearObjects();
    CHeadsUpDisplay::ShutdownClass();
    MPUtilities::InitClass();
    Xml::SetGameCallbacks(nullptr);
    SysPrintMsgSetVerbose(false);
    HudTest::TearDown();
  }

  // The document <HUD>body</HUD> read by the game parser into the active display.
  static void Read(const std::string& body) {
    const std::string text = "<HUD>" + body + "</HUD>";
    // The buffer holds the whole document, so it is parsed as the final piece, with no more text
    // to follow.
    Xml::BufferReader(text.c_str(), int(text.size()), Xml::PARSE_FINAL);
  }
  // As Read, with the debug print captured.
  static std::string ReadReporting(const std::string& body) {
    // Verbose mode is on just for this read, so that the reader's messages reach the captured
    // stderr.
    SysPrintMsgSetVerbose(true);
    testing::internal::CaptureStderr();
    Read(body);
    const std::string printed = testing::internal::GetCapturedStderr();
    SysPrintMsgSetVerbose(false);
    return printed;
  }

  // Null when the manager holds no object of that name, which several tests rely on to show that
  // nothing was built.
  HudObject* Object(const char* name) { return m_hud.GetHudManager().GetObject(Id(name)); }

  CHeadsUpDisplay m_hud;
};

// ---- Alignment in both encodings.

TEST_F(HudHandlerTest, AlignmentTokensAndAttributesGiveTheirEncodingsFlags) {
  Read(R"(<SPRITE NAME="parent"/>)");
  // Each row is read twice, once free and once linked. In a token a trailing i means inside, which
  // matters for a parent alone: vb gives PARENT_BELOW and vbi PARENT_BOTTOMS, but both give
  // SCREEN_BOTTOM. A centre token wins over an edge in either order, while a VERT_ or HORIZ_
  // attribute adds its flag to those of the tokens. Such an attribute is read as a number, so
  // "true" counts as 0, and the INSIDE forms leave a free object unaligned.
  struct Case {
    const char* attributes;
    uint32_t screen;  // without LINK
    uint32_t parent;  // the same attributes with LINK="parent"
  } cases[] = {
      {R"(ALIGNMENT="vbi hri")", HudObject::SCREEN_BOTTOM | HudObject::SCREEN_RIGHT,
       HudObject::PARENT_BOTTOMS | HudObject::PARENT_RIGHTS},
      {R"(ALIGNMENT="vc vt")", HudObject::SCREEN_VCENTRE, HudObject::PARENT_VCENTRE},
      {R"(ALIGNMENT="vt vc")", HudObject::SCREEN_VCENTRE, HudObject::PARENT_VCENTRE},
      {R"(ALIGNMENT="hli")", HudObject::SCREEN_LEFT, HudObject::PARENT_LEFTS},
      {R"(VERT_TOP="true")", 0, 0},
      {R"(VERT_TOP="1")", HudObject::SCREEN_TOP, HudObject::PARENT_ABOVE},
      {R"(ALIGNMENT="vb" HORIZ_CENTER="1")", HudObject::SCREEN_BOTTOM | HudObject::SCREEN_HCENTRE,
       HudObject::PARENT_BELOW | HudObject::PARENT_HCENTRE},
      {R"(ALIGNMENT="vc" VERT_TOP="1")", HudObject::SCREEN_VCENTRE | HudObject::SCREEN_TOP,
       HudObject::PARENT_VCENTRE | HudObject::PARENT_ABOVE},
      {R"(VERT_BOTTOM_INSIDE="1" HORIZ_RIGHT_INSIDE="1")", 0, HudObject::PARENT_BOTTOMS | HudObject::PARENT_RIGHTS},
  };
  for (const Case& c : cases) {
    Read(std::string(R"(<SPRITE NAME="free" )") + c.attributes + "/>" + R"(<SPRITE NAME="linked" LINK="parent" )" +
         c.attributes + "/>");
    HudObject* free = Object("free");
    HudObject* linked = Object("linked");
    ASSERT_TRUE(free && linked) << c.attributes;
    EXPECT_EQ(free->GetScreenAlign(), c.screen) << c.attributes;
    EXPECT_EQ(free->GetParent(), nullptr) << c.attributes;
    EXPECT_EQ(linked->GetParentAlign(), c.parent) << c.attributes;
    EXPECT_EQ(linked->GetParent(), Object("parent")) << c.attributes;
    EXPECT_EQ(linked->GetScreenAlign(), 0u) << c.attributes;
    // The next row uses the same names again, so the old objects are removed and the parent is
    // made anew before it.
    m_hud.GetHudManager().ClearObjects();
    Read(R"(<SPRITE NAME="parent"/>)");
  }
}

// ---- What each element builds.

TEST_F(HudHandlerTest, ASpriteTakesItsPlaceSizeColourArtAndVisibility) {
  // The sprite must be in the table before the layout is read, because the reader resolves TEXTURE
  // while it builds the object.
  CHeadsUpDisplay::CreateSprite("sheet", SPRITE_LOAD_DEFAULT, 0.0f, 0.0f, 1.0f, 1.0f);
  Read(R"(<SPRITE NAME="plain"/>)"
       R"(<SPRITE NAME="Badge" TEXTURE="sheet" LOCX="12.5" LOCY="-3" WIDTH="40" HEIGHT="20" RED="300" GREEN="2")"
       R"( BLUE="3" ALPHA="4" STATICCAMMODE="1"/>)"
       R"(<SPRITE NAME="hidden" SHOW="0"/>)"
       R"(<SPRITE NAME="hiddenChild" LINK="hidden"/>)");
  HudObject* plain = Object("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetWidth(), 0.0f);
  EXPECT_TRUE(plain->IsVisible());
  const CColor white = plain->GetColor();
  EXPECT_EQ(white.r + white.g + white.b + white.a, 4 * 255) << "channels default to 255";
  EXPECT_EQ(plain->AsSpriteObject()->GetSprite(0).sprite, nullptr) << "no texture: an empty frame";

  HudObject* badge = Object("Badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(Object("badge"), nullptr) << "object names keep their case";
  EXPECT_EQ(badge->GetOffset().x, 12.5f);
  EXPECT_EQ(badge->GetOffset().y, -3.0f);
  EXPECT_EQ(badge->GetWidth(), 40.0f);
  EXPECT_EQ(badge->GetHeight(), 20.0f);
  const CColor c = badge->GetColor();
  // Channels are cut to a byte, not held at 255: 300 becomes 44.
  EXPECT_EQ(c.r, 300 & 0xff);
  EXPECT_EQ(c.g, 2);
  EXPECT_EQ(c.b, 3);
  EXPECT_EQ(c.a, 4);
  EXPECT_EQ(badge->AsSpriteObject()->GetSprite(0).sprite, CHeadsUpDisplay::GetSprite(Id("sheet")).sprite);
  EXPECT_TRUE(badge->NeedsUpdate());
  const HudManager& manager = m_hud.GetHudManager();
  // Counting the entries, rather than searching for one, also catches a badge that is registered
  // twice.
  EXPECT_EQ(std::count(manager.GetList(HudManager::HUD_MODE_STATIC_CAMERA).begin(),
                       manager.GetList(HudManager::HUD_MODE_STATIC_CAMERA).end(), badge),
            1);
  EXPECT_EQ(std::count(manager.GetList(HudManager::HUD_MODE_STATIC_CAMERA).begin(),
                       manager.GetList(HudManager::HUD_MODE_STATIC_CAMERA).end(), plain),
            0);

  HudObject* hidden = Object("hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->IsVisible());
  // SHOW="0" hides the object but still builds it, so a later element can link to it.
  ASSERT_NE(Object("hiddenChild"), nullptr);
  EXPECT_EQ(Object("hiddenChild")->GetParent(), hidden);
}

TEST_F(HudHandlerTest, TextsTakeTheirFontDataLinkAndIconSizes) {
  // Loaded first, as the text looks up its font by name while the layout is read.
  CFont* font = LoadDefaultFont(16);
  ASSERT_NE(font, nullptr);
  Read(std::string(R"(<TEXT NAME="Ammo" FONTNAME=")") + hudtest::kDefaultFaceName +
       R"(" DATALINK="ammoLink" LOCX="5" LOCY="6"/>)"
       R"(<TEXT NAME="static"/>)"
       R"(<RICHTEXT NAME="prompt" FONTNAME=")" +
       hudtest::kDefaultFaceName + R"(" ICONWIDTH="24" ICONHEIGHT="12"/>)");
  FontObject* ammo = Object("Ammo") ? Object("Ammo")->AsFontObject() : nullptr;
  ASSERT_NE(ammo, nullptr);
  EXPECT_EQ(ammo->GetFont(), font);
  EXPECT_EQ(ammo->GetDataKey(), Id("ammoLink"));
  EXPECT_EQ(ammo->GetOffset().x, 5.0f);
  EXPECT_EQ(ammo->GetOffset().y, 6.0f);
  FontObject* plain = Object("static") ? Object("static")->AsFontObject() : nullptr;
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetDataKey(), 0) << "no DATALINK: a static text";
  EXPECT_EQ(plain->GetText()[0], 0);
  ASSERT_NE(Object("prompt"), nullptr);
  EXPECT_NE(Object("prompt")->AsRichTextObject(), nullptr);
}

TEST_F(HudHandlerTest, ACrosshairIsPlacedOnTheScreenAndHandedToTheDisplay) {
  // LINK="x" names an object that doesn't exist; a crosshair aligns with the screen regardless, so
  // this neither links it nor keeps it from being built.
  Read(R"(<DYNCROSSHAIR NAME="aim" WIDTH="8" HEIGHT="2" RADIUS="4" MAXRADIUS="20" ALIGNMENT="vc hc" LINK="x"/>)");
  ASSERT_EQ(m_hud.GetCrosshairs().size(), 1u);
  hud::DynamicCrosshair* crosshair = m_hud.GetCrosshairs()[0];
  EXPECT_EQ(Object("aim"), crosshair);
  EXPECT_EQ(crosshair->GetScreenAlign(), HudObject::SCREEN_VCENTRE | HudObject::SCREEN_HCENTRE)
      << "the screen rule ignores LINK";
  EXPECT_EQ(crosshair->GetWidth(), 8.0f);
  ASSERT_NE(crosshair->GetArm(0), nullptr) << "the pieces are made";
  EXPECT_EQ(crosshair->GetArm(0)->GetParent(), crosshair);
  EXPECT_EQ(crosshair->GetCentre()->GetParent(), crosshair);
}

TEST_F(HudHandlerTest, AnAnimatedSpriteIsRegisteredAtItsEndPlayingItsStartAnimation) {
  // Holds one case of each kind: an animation that isn't the start one, the start animation with
  // two keys, an animated sprite nested in another, and a key and an animation outside any owner.
  Read(std::string(R"(<ANIMSPRITE NAME="flash" WIDTH="10" HEIGHT="10" ALIGNMENT="vt">)") +
       R"(<ANIMATION NAME="other"><SPRITESHOWANIMKEY STARTTIME="30" DURATION="5"/></ANIMATION>)" +
       R"(<ANIMATION NAME=")" + kStartAnimation + R"(">)" +
       R"(<SPRITETRANSITIONTOCOLORANIMKEY DURATION="10" RED="0"/><SPRITESHOWANIMKEY DURATION="1" SHOW="1"/>)" +
       R"(</ANIMATION>)"
       R"(<ANIMSPRITE NAME="inner"/>)"
       R"(</ANIMSPRITE>)"
       R"(<SPRITESHOWANIMKEY DURATION="1"/><ANIMATION NAME="stray"/>)");
  HudObject* object = Object("flash");
  ASSERT_NE(object, nullptr);
  auto* sprite = static_cast<hud::AnimatedSpriteObject*>(object);
  EXPECT_EQ(sprite->GetScreenAlign(), HudObject::SCREEN_TOP);
  ASSERT_NE(sprite->GetCurrentAnimation(), nullptr);
  // The start animation is chosen by the id of its name, though "other" comes first in the
  // document.
  EXPECT_EQ(sprite->GetCurrentAnimation()->GetId(), Id(kStartAnimation));
  EXPECT_FALSE(sprite->GetCurrentAnimation()->IsLooping());
  // Null asks for the first key; the others follow through m_next in document order.
  hud::SpriteAnimKey* first = sprite->GetCurrentAnimation()->GetNextKey(nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRunTimeType(), &hud::SpriteTransitionToColorAnimKey::ms_SpriteTransitionToColorAnimKeyrttiobject);
  ASSERT_NE(first->m_next, nullptr);
  EXPECT_EQ(first->m_next->GetRunTimeType(), &hud::SpriteShowAnimKey::ms_SpriteShowAnimKeyrttiobject);
  EXPECT_EQ(first->m_next->m_next, nullptr);
  EXPECT_EQ(Object("inner"), nullptr) << "an animated sprite inside another is refused";
  EXPECT_EQ(Xml::HudHandler::m_pCurAnimSprite, nullptr);
  EXPECT_EQ(Xml::HudHandler::m_pCurSpriteAnimation, nullptr);
  EXPECT_EQ(m_hud.GetHudManager().GetList(HudManager::HUD_MODE_NORMAL).size(), 1u)
      << "keys and animations outside their owner build nothing";
}

TEST_F(HudHandlerTest, ADocumentThatBreaksOffInsideAnAnimatedSpriteLeavesNothingOpen) {
  const std::string broken = R"(<HUD><ANIMSPRITE NAME="cut"><ANIMATION NAME="a"><SPRITESHOWANIMKEY/>)";
  // Read would append the closing HUD tag, so the cut document goes to the parser directly. The
  // Read after it must find nothing open, or "next" would count as content of the unfinished
  // sprite.
  Xml::BufferReader(broken.c_str(), int(broken.size()), Xml::PARSE_FINAL);
  Read(R"(<SPRITE NAME="next"/>)");
  EXPECT_EQ(Xml::HudHandler::m_pCurAnimSprite, nullptr);
  EXPECT_EQ(Xml::HudHandler::m_pCurSpriteAnimation, nullptr);
  // An animated sprite is registered at its end tag, which this one never reaches.
  EXPECT_EQ(Object("cut"), nullptr);
  EXPECT_NE(Object("next"), nullptr);
}

// ---- Groups, unknown elements, art.

TEST_F(HudHandlerTest, GroupsBuildTheirElementsOnlyForTheirHUDTypeWhileArtIsAlwaysRead) {
  const std::string layout = std::string("<") + kGroup3 + R"(><TEXT NAME="three"/><BITMAP NAME="art3"/></)" + kGroup3 +
                             "><" + kGroup1 + R"(><SPRITE NAME="one"/></)" + kGroup1 + R"(><SPRITE NAME="any"/>)";
  // Type 0 builds what stands outside the groups, and types 1 and 3 build their own group alone;
  // the bitmap inside group 3 is read for all three.
  struct Case {
    int type;
    bool three, one, any;
  } cases[] = {{0, false, false, true}, {1, false, true, false}, {3, true, false, false}};
  for (const Case& c : cases) {
    Xml::HudHandler::m_getHUDType = c.type;
    Read(layout);
    EXPECT_EQ(Object("three") != nullptr, c.three) << c.type;
    EXPECT_EQ(Object("one") != nullptr, c.one) << c.type;
    EXPECT_EQ(Object("any") != nullptr, c.any) << c.type;
    EXPECT_NE(CHeadsUpDisplay::GetSprite(Id("art3")).sprite, nullptr) << c.type;
    EXPECT_EQ(Xml::HudHandler::m_curHUDType, 0) << "a group's end closes it";
    m_hud.GetHudManager().ClearObjects();
    // Without this the art of the previous round would satisfy the sprite check of the next.
    CHeadsUpDisplay::ClearSprites();
  }
}

TEST_F(HudHandlerTest, UnknownElementsTakeTheirContentWithThemAndIgnoredOnesBuildNothing) {
  // An unknown element is skipped with its whole subtree, so the known SPRITE and TEXT inside it
  // build nothing, and reading goes on after its end tag. PROGRESSMETER builds nothing either.
  Read(std::string(R"(<NEWTHING><SPRITE NAME="inside"/><TEXT NAME="deeper"/></NEWTHING>)") + "<" + kIgnored +
       R"(/><PROGRESSMETER NAME="meter"/><SPRITE NAME="after"/>)");
  EXPECT_EQ(Object("inside"), nullptr);
  EXPECT_EQ(Object("deeper"), nullptr);
  EXPECT_EQ(Object("meter"), nullptr);
  EXPECT_NE(Object("after"), nullptr);
  EXPECT_EQ(m_hud.GetHudManager().GetList(HudManager::HUD_MODE_NORMAL).size(), 1u);
}

TEST_F(HudHandlerTest, ArtPiecesNeedTheirBitmap) {
  Read(R"(<BITMAP NAME="sheet"/><BITMAPELEMENT NAME="piece" PARENT="sheet" ENDX="4" ENDY="4"/>)"
       R"(<BITMAPELEMENT NAME="orphan" ENDX="4" ENDY="4"/>)");
  ASSERT_NE(CHeadsUpDisplay::GetSprite(Id("sheet")).sprite, nullptr);
  // The sheet has no picture here (the level holds no sprite definition): its pieces stay empty.
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(Id("piece")).sprite, nullptr);
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(Id("orphan")).sprite, nullptr);
}

// A level whose sprite definitions give the sheet "sheet" a 64 x 32 picture.
class HudArtTest : public HudHandlerTest {
 protected:
  static constexpr uint32_t kAssetType = 0x5A5A0002;  // a type of its own: the default handler keeps it

  // The order matters: the registry and the asset table come first, then the default handler that
  // keeps the picture, then the stream, and CSprite starts once the definitions are read.
  void SetUp() override {
    HudHandlerTest::SetUp();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    tools::ShpgImage image;
    image.width = 64;
    image.height = 32;
    image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, std::vector<uint8_t>(64 * 32 * 4, 255), 64, 32);
    // The stream holds two resources. The picture is stored under the id of its file name, and a
    // sprite definition under the id of "sheet" points to it by its File field; a BITMAP of that
    // name finds its picture through the definition.
    const uint32_t asset = Qel::CRC32::CalcString("sheet.shpg");
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({
        {asset, kAssetType, {tools::AssetField(0, tools::WriteShpg({image}))}},
        {uint32_t(Id("sheet")),
         Qel::CRC32::CalcString("SpriteType"),
         {tools::CRCField(tools::RendererFieldId("SpriteType", "File"), asset)}},
    })));
    CSprite::Startup();
  }
  void TearDown() override {
    CHeadsUpDisplay::ClearSprites();  // the sprites made by id go before their definitions
    CSprite::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    HudHandlerTest::TearDown();
  }
};

TEST_F(HudArtTest, PiecesOfABitmapTakeTheirTexelsAsTextureCoordinates) {
  // The corners of the piece are texels, divided by the sheet's 64 x 32: 16 / 64 and 8 / 32 both
  // give 0.25, while 48 / 64 and 32 / 32 give 0.75 and 1.
  Read(R"(<BITMAP NAME="sheet"/><BITMAPELEMENT NAME="piece" PARENT="sheet" STARTX="16" STARTY="8" ENDX="48")"
       R"( ENDY="32"/><BITMAPELEMENT NAME="orphan" ENDX="4" ENDY="4"/><BITMAP NAME="absent"/>)"
       R"(<BITMAPELEMENT NAME="absentPiece" PARENT="absent" ENDX="4" ENDY="4"/>)"
       R"(<SPRITE NAME="shown" TEXTURE="piece"/>)");
  const hud::SpriteElement sheet = CHeadsUpDisplay::GetSprite(Id("sheet"));
  ASSERT_NE(sheet.sprite, nullptr);
  EXPECT_EQ(sheet.sprite->GetWidth(), 64);
  EXPECT_EQ(sheet.u1, 1.0f);
  const hud::SpriteElement piece = CHeadsUpDisplay::GetSprite(Id("piece"));
  // A piece shares the sprite of its sheet and differs by the coordinates alone.
  EXPECT_EQ(piece.sprite, sheet.sprite);
  EXPECT_EQ(std::vector<float>({piece.u0, piece.v0, piece.u1, piece.v1}),
            std::vector<float>({0.25f, 0.25f, 0.75f, 1.0f}));
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(Id("orphan")).sprite, nullptr) << "no PARENT: nothing registered";
  EXPECT_EQ(CHeadsUpDisplay::GetSprite(Id("absentPiece")).sprite, nullptr) << "a bitmap the level lacks";
  HudObject* shown = Object("shown");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->AsSpriteObject()->GetSprite(0).u0, 0.25f);
}

// ---- Links.

TEST_F(HudHandlerTest, ALinkMovesItsChildOnlyByAnOffsetThatMovesIt) {
  // A zero offset in a LINK doesn't move the child: "kept" stays at 7, 8 and takes only the
  // alignment. One that isn't zero replaces both coordinates, so "moved" goes to 0.01, 0 and loses
  // its 8.
  Read(R"(<SPRITE NAME="parent"/><SPRITE NAME="first"/><SPRITE NAME="kept" LOCX="7" LOCY="8"/>)"
       R"(<SPRITE NAME="moved" LOCX="7" LOCY="8"/>)"
       R"(<LINK PARENT="parent" CHILD="first"/>)"
       R"(<LINK PARENT="parent" CHILD="kept" LOCX="0" LOCY="0" ALIGNMENT="vbi hri"/>)"
       R"(<LINK PARENT="parent" CHILD="moved" LOCX="0.01" INSERTBEFORE="first"/>)");
  HudObject* parent = Object("parent");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(Object("kept")->GetOffset().x, 7.0f);
  EXPECT_EQ(Object("kept")->GetOffset().y, 8.0f);
  EXPECT_EQ(Object("kept")->GetParentAlign(), HudObject::PARENT_BOTTOMS | HudObject::PARENT_RIGHTS);
  EXPECT_FLOAT_EQ(Object("moved")->GetOffset().x, 0.01f);
  EXPECT_EQ(Object("moved")->GetOffset().y, 0.0f);
  const std::vector<HudObject*> order = {Object("moved"), Object("first"), Object("kept")};
  EXPECT_EQ(parent->GetChildren(), order) << "INSERTBEFORE puts the child before its sibling";
  // Linked children leave the manager's own list, so the parent alone remains in it.
  EXPECT_EQ(m_hud.GetHudManager().GetList(HudManager::HUD_MODE_NORMAL).size(), 1u);
}

TEST_F(HudHandlerTest, AMissingParentIsReportedAndLeavesTheObjectUnlinked) {
  // Has one failure for each way to link: the LINK attribute with an unknown parent and the LINK
  // element with an unknown child. The message names the id that wasn't found.
  const std::string printed = ReadReporting(R"(<SPRITE NAME="lonely" LINK="nobody" LOCX="3"/>)"
                                            R"(<LINK PARENT="lonely" CHILD="ghost" LOCX="1"/>)");
  HudObject* lonely = Object("lonely");
  ASSERT_NE(lonely, nullptr);
  EXPECT_EQ(lonely->GetParent(), nullptr);
  EXPECT_EQ(lonely->GetOffset().x, 3.0f);
  EXPECT_TRUE(lonely->GetChildren().empty());
  char missingParent[64], missingChild[64];
  std::snprintf(missingParent, sizeof missingParent, "HUD Object with CRC of 0x%x failed to link",
                unsigned(Id("nobody")));
  std::snprintf(missingChild, sizeof missingChild, "HUD Object with CRC of 0x%x failed to link", unsigned(Id("ghost")));
  EXPECT_NE(printed.find(missingParent), std::string::npos) << printed;
  EXPECT_NE(printed.find(missingChild), std::string::npos) << printed;
}

// ---- Colours.

TEST_F(HudHandlerTest, ColoursGoToTheirTeamOrPlayerAndIndexesOutsideTheTablesAreRefused) {
  // Without TEAM the colour goes to team 1, and without INDEX to player 0. ALPHA="40" is dropped
  // in favour of 255. The rows with RED="99" lie one step outside either end of the tables and are
  // reported.
  const std::string printed = ReadReporting(R"(<TEAMCOLOR RED="10" GREEN="20" BLUE="30" ALPHA="40"/>)"
                                            R"(<TEAMCOLOR TEAM="0" RED="1"/>)"
                                            R"(<TEAMCOLOR TEAM="3" RED="99"/><TEAMCOLOR TEAM="-1" RED="99"/>)"
                                            R"(<PLAYERCOLOR RED="5" GREEN="6" BLUE="7"/>)"
                                            R"(<PLAYERCOLOR INDEX="3" GREEN="9"/>)"
                                            R"(<PLAYERCOLOR INDEX="4" RED="99"/><PLAYERCOLOR INDEX="-1" RED="99"/>)");
  const SMPColor team1 = MPUtilities::GetTeamColor(1);
  EXPECT_EQ(std::vector<int>({team1.r, team1.g, team1.b, team1.a}), std::vector<int>({10, 20, 30, 255}))
      << "no TEAM: team 1, always opaque";
  EXPECT_EQ(MPUtilities::GetTeamColor(0).r, 1);
  // Team 2 is the neighbour of the refused team 3 and has to keep its red of 0.
  EXPECT_EQ(MPUtilities::GetTeamColor(2).r, 0);
  const SMPColor player0 = MPUtilities::GetPlayerColor(0);
  EXPECT_EQ(std::vector<int>({player0.r, player0.g, player0.b, player0.a}), std::vector<int>({5, 6, 7, 255}));
  EXPECT_EQ(MPUtilities::GetPlayerColor(3).g, 9);
  for (const char* refused :
       {"TEAMCOLOR of team 3", "TEAMCOLOR of team -1", "PLAYERCOLOR of player 4", "PLAYERCOLOR of player -1"})
    EXPECT_NE(printed.find(refused), std::string::npos) << refused << "\n" << printed;
}

// ---- The files of a view.

class HudLayoutFilesTest : public HudHandlerTest {
 protected:
  // Writes an art file and a layout file for the shared folder and for single player. The shared
  // layout holds one sprite outside the groups, one for HUD type 1 and one for type 4, so the
  // objects found tell which type a view used.
  void SetUp() override {
    HudHandlerTest::SetUp();
    // As at a level's start, whatever displays earlier tests made: the art is read again.
    CHeadsUpDisplay::m_hudArtLoaded = false;
    WriteText("data/hud/shared/hudart2.xml", R"(<HUD><BITMAP NAME="shared"/></HUD>)");
    WriteText("data/hud/SP/hudart2.xml", R"(<HUD><BITMAP NAME="single"/></HUD>)");
    WriteText("data/hud/shared/hud2.xml", std::string(R"(<HUD><SPRITE NAME="common"/><)") + kGroup1 +
                                              R"(><SPRITE NAME="top"/></)" + kGroup1 + "><" + kGroup4 +
                                              R"(><SPRITE NAME="split"/></)" + kGroup4 + "></HUD>");
    WriteText("data/hud/SP/hud2.xml", R"(<HUD><SPRITE NAME="game"/></HUD>)");
  }
  void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  }
};

TEST_F(HudLayoutFilesTest, TheArtIsReadOncePerLevelAndEachViewBuildsItsOwnObjects) {
  CHeadsUpDisplay first, second;
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  first.Initialize(1);
  second.Initialize(2);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  // The first and the last hit coincide when the message was printed once, but also when it is
  // absent; the sprite looked up below shows that the art was really read.
  EXPECT_EQ(printed.find("HUD: Loading sprite shared"), printed.rfind("HUD: Loading sprite shared")) << printed;
  EXPECT_NE(printed.find("HUD: Loading sprite single"), std::string::npos) << printed;
  EXPECT_NE(CHeadsUpDisplay::GetSprite(Id("shared")).sprite, nullptr);

  // Views 1 and 2 share the screen: HUD type 4, whose group alone they build.
  HudObject* split1 = first.GetHudManager().GetObject(Id("split"));
  HudObject* split2 = second.GetHudManager().GetObject(Id("split"));
  ASSERT_TRUE(split1 && split2) << printed;
  EXPECT_NE(split1, split2) << "each view has objects of its own";
  for (const char* other : {"common", "top", "game"}) EXPECT_EQ(first.GetHudManager().GetObject(Id(other)), nullptr);
  m_hud.Initialize(0);
  EXPECT_NE(m_hud.GetHudManager().GetObject(Id("common")), nullptr) << "a full view builds what stands outside groups";
  EXPECT_NE(m_hud.GetHudManager().GetObject(Id("game")), nullptr);
  EXPECT_EQ(m_hud.GetHudManager().GetObject(Id("split")), nullptr);
  first.Initialize(1);
  EXPECT_NE(first.GetHudManager().GetObject(Id("split")), nullptr) << "the layout is read again";
  EXPECT_EQ(CHeadsUpDisplay::ms_pActiveHUD, &first);
  // Initialize makes its display the active one. The two here are locals, so m_hud takes the place
  // again before they are destroyed.
  CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
}

TEST_F(HudLayoutFilesTest, TheSampleLayoutsSpecialTextShowsItsSecondLine) {
  std::ifstream sample(QRV_TEST_SOURCE_DIR "/../../data/sample_disc/disc/data/hud/shared/hud2.xml");
  ASSERT_TRUE(sample.good());
  // Replaces the fixture's shared layout under the same path; Initialize reads it from there.
  WriteText("data/hud/shared/hud2.xml", std::string(std::istreambuf_iterator<char>(sample), {}));
  m_hud.Initialize(0);
  hud::HudSpecialTextObject* special = m_hud.GetSpecialTextObject();
  ASSERT_NE(special, nullptr);
  HudObject* line = m_hud.GetHudManager().GetObject(hud::HudSpecialTextObject::kTextLineId);
  ASSERT_TRUE(line && line->AsFontObject());
  EXPECT_EQ(line->GetParent(), special);
  special->SetDisplayMsg("Title", "Second", 0, 5.0f, hud::ICON_NONE, nullptr);
  special->Update(0.1f, nullptr);
  const unsigned short* shown = line->AsFontObject()->GetText();
  ASSERT_NE(shown, nullptr);
  // The line has to hold "Second", not "Title", so one letter is enough to tell them apart.
  EXPECT_EQ(shown[0], u'S') << "the special text found its text line";
}

// The sample disc's layouts build the elements of the player's state: the quick-chat menu with
// its four labels and the squad-order icons (shared and single-player files), the rally meter
// with its bar, frame and text, and in a multiplayer game the class icon with its five pieces.
std::string HlfSample(const char* path) {
  // A file that can't be opened gives an empty string; the callers assert that the text isn't
  // empty before they write it.
  std::ifstream file(std::string(QRV_TEST_SOURCE_DIR "/../../data/sample_disc/disc/") + path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(HudLayoutFilesTest, TheSampleLayoutsBuildTheMenuTheOrderIconsAndTheRallyMeter) {
  for (const char* path : {"data/hud/shared/hud2.xml", "data/hud/SP/hud2.xml"}) {
    const std::string text = HlfSample(path);
    ASSERT_FALSE(text.empty()) << path;
    WriteText(path, text);
  }
  m_hud.Initialize(0);
  hud::DPadMenu* menu = m_hud.GetDPadMenu();
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < Direction::kNumDirections; ++i) {
    ASSERT_NE(menu->GetLabel(i), nullptr) << "label " << i;
    EXPECT_EQ(menu->GetLabel(i)->GetParent(), menu) << "label " << i;
  }
  EXPECT_FALSE(menu->IsVisible()) << "closed until the player opens it";
  hud::CommandIcon* orders = m_hud.GetCommandIcons();
  ASSERT_NE(orders, nullptr);
  for (int i = 0; i < hud::CommandIcon::kNumIcons; ++i) EXPECT_NE(orders->GetIcon(i), nullptr) << i;
  hud::RallyMeter* rally = m_hud.GetRallyMeter();
  ASSERT_NE(rally, nullptr);
  ASSERT_NE(rally->GetMeter(), nullptr);
  EXPECT_EQ(rally->GetMeter()->GetId(), Id("rallyBar"));
  EXPECT_NE(rally->GetBlinkObject(), nullptr) << "the frame";
  EXPECT_NE(rally->GetRallyText(), nullptr);
  EXPECT_EQ(m_hud.GetHudManager().GetObject(Id("classIndicator")), nullptr) << "single player";
}

// An action whose kind has no icon art (a weapon pick-up's swap) hides the prompt's icon: in the
// sample single-player layout its text is drawn all the same, and nothing of it once the action
// is withdrawn.
TEST_F(HudLayoutFilesTest, TheSampleLayoutDrawsThePromptOfAnActionWithoutIconArt) {
  for (const char* path : {"data/hud/shared/hud2.xml", "data/hud/SP/hud2.xml"}) {
    const std::string text = HlfSample(path);
    ASSERT_FALSE(text.empty()) << path;
    WriteText(path, text);
  }
  // The fonts have to be loaded before Initialize, since the prompt's text takes its font while
  // the layout is read.
  WriteFontArchive({std::string(hudtest::kDefaultFaceName) + "_16.fnt"});
  CFontManager::Init();
  tools::TestPlayer player;
  CSAEntry offer;
  // Clear puts the entry in a defined state; after it the offer gets an id and a text, but no kind
  // that has icon art.
  offer.Clear();
  offer.m_id = 5;
  offer.SetPromptText("Swap weapon");
  ASSERT_TRUE(player.AddCSA(&offer));
  m_hud.SetPlayer(&player);
  m_hud.Initialize(0);
  HudObject* icon = m_hud.GetHudManager().GetObject(CHeadsUpDisplay::kPromptIconId);
  HudObject* prompt = m_hud.GetHudManager().GetObject(CHeadsUpDisplay::kPromptTextId);
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(prompt && prompt->AsFontObject());
  const auto draw = [&] { m_hud.GetHudManager().Draw(); };

  // Update carries the player's offer into the prompt, so it is called again after the withdrawal
  // as well.
  m_hud.Update(1.0f);
  EXPECT_FALSE(icon->IsVisible());
  const unsigned short* shown = prompt->AsFontObject()->GetText();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(shown)), u"Swap weapon");
  // The visibility flags can't tell whether the text is drawn, so the vertices of a whole draw are
  // counted with and without the prompt. "Swap weapon" has ten letters, and at four vertices each
  // the difference is at least 40.
  const size_t withPrompt = Capture(draw).size();
  player.RemoveCSA(offer.m_id);
  m_hud.Update(1.0f);
  const size_t withoutPrompt = Capture(draw).size();
  // The font's glyphs, a quad each, for the ten letters.
  EXPECT_GE(withPrompt, withoutPrompt + 10 * 4) << "the prompt's text is drawn under its hidden icon";
  // The player is destroyed before m_hud, a member of the fixture, so the display must drop its
  // pointer here.
  m_hud.SetPlayer(nullptr);
}

TEST_F(HudLayoutFilesTest, TheSampleLayoutsBuildTheClassIconInMultiplayerGames) {
  for (const char* path : {"data/hud/shared/hud2.xml", "data/hud/MP/hudMP.xml"}) {
    const std::string text = HlfSample(path);
    ASSERT_FALSE(text.empty()) << path;
    WriteText(path, text);
  }
  // The fixture writes art for the shared and single-player folders alone, so the multiplayer art
  // file is added here.
  WriteText("data/hud/MP/hudartMP.xml", R"(<HUD><BITMAP NAME="multi"/></HUD>)");
  const uint32_t saved = g_GameSettings.Core()->m_gameFlags;
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer;
  m_hud.Initialize(0);
  // The flag is needed while Initialize chooses and reads its files. Putting it back before the
  // asserts below keeps a failure from leaving the multiplayer flag set for later tests.
  g_GameSettings.Core()->m_gameFlags = saved;
  // The cast gives null both for an absent object and for one of another class.
  auto* indicator = dynamic_cast<hud::ClassIndicator*>(m_hud.GetHudManager().GetObject(Id("classIndicator")));
  ASSERT_NE(indicator, nullptr);
  // Listed in the order of the indicator's own class index, which GetSprite takes.
  const char* names[] = {"classSoldier", "classSniper", "classHeavy", "classRifleman", "classGeneral"};
  for (int i = 0; i < hud::ClassIndicator::kNumClasses; ++i) {
    ASSERT_NE(indicator->GetSprite(i), nullptr) << names[i];
    EXPECT_EQ(indicator->GetSprite(i)->GetId(), Id(names[i]));
  }
}

}  // namespace
