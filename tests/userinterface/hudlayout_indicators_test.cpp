// The layout rows of the player-state elements: hit ring, health meter, stance and class icons,
// D-pad menu, command icons and the rally meter.
#include <gtest/gtest.h>

#include <string>

#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "game_logic/mputilities.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "hud_fixture.h"
#include "loading/xml/gameparser.h"
#include "userinterface/classindicator_local.h"
#include "userinterface/commandicon_local.h"
#include "userinterface/dpadmenu.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/healthmeter_local.h"
#include "userinterface/hitindicator.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudhandler.h"
#include "userinterface/rallymeter.h"
#include "userinterface/stanceindicator_local.h"

namespace {

// Parses short XML layouts and checks which HUD elements come out of them, with what values, and
// where the display keeps them. The fixture installs the game's reader callbacks and makes its own
// display the active one before any row is read. Read then wraps the rows in one HUD root element
// and parses them, and Object finds an element by the CRC32 of its NAME. The game flags are global
// and decide whether a class indicator is made, so they are cleared before and after each test,
// and the multiplayer test sets them before it reads.
int IndLayoutId(const char* name) { return int(Qel::CRC32::CalcString(name)); }

class IndicatorLayoutTest : public hudtest::HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    InstallXmlGameCallbacks();
    MPUtilities::InitClass();
    g_GameSettings.Core()->m_gameFlags = 0;
    // The rows hand their elements to the active display, so this has to point at m_hud before
    // Read is called.
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
    Xml::HudHandler::m_getHUDType = 0;
  }
  void TearDown() override {
    // The display is a member and outlives TearDown, so its objects and sprites are dropped here
    // while the callbacks and the base fixture are still in place.
    m_hud.GetHudManager().ClearObjects();
    m_hud.ReleaseSprites();
    CHeadsUpDisplay::ShutdownClass();
    MPUtilities::InitClass();
    g_GameSettings.Core()->m_gameFlags = 0;
    Xml::SetGameCallbacks(nullptr);
    SysPrintMsgSetVerbose(false);
    HudTest::TearDown();
  }
  // An XML document has a single root, so the added HUD element lets a test pass several sibling
  // rows. The whole text goes in with one final call, and nothing is returned: a test judges the
  // outcome by the objects it finds.
  static void Read(const std::string& body) {
    const std::string text = "<HUD>" + body + "</HUD>";
    Xml::BufferReader(text.c_str(), int(text.size()), Xml::PARSE_FINAL);
  }
  HudObject* Object(const char* name) { return m_hud.GetHudManager().GetObject(IndLayoutId(name)); }

  CHeadsUpDisplay m_hud;
};

TEST_F(IndicatorLayoutTest, TheRowsBuildTheirElementsAndHandThemToTheDisplay) {
  Read(R"(
    <HITINDICATOR NAME="Hits" TEXTURE="hitPiece" WIDTH="8" HEIGHT="16" RADIUS="20" RED="200" GREEN="10" BLUE="20"
                  ALIGNMENT="vc hc"/>
    <HEALTHMETER NAME="Health" WIDTH="10" HEIGHT="60" LOCX="5">
      <METERBAR NAME="HealthBar" WIDTH="10" HEIGHT="60"/>
    </HEALTHMETER>
    <METERBAR NAME="StrayBar"/>
    <STANCEINDICATOR NAME="Stance" STANCESTAND="stand" STANCECROUCH="crouch" STANCEPRONE="prone" WIDTH="20"
                     HEIGHT="30" ALIGNMENT="vb hl"/>
    <CLASSINDICATOR NAME="Class" CLASSSOLDIER="c0" CLASSSNIPER="c1" CLASSHEAVY="c2" CLASSRIFLEMAN="c3"
                    CLASSGENERAL="c4"/>
    <DPADMENU NAME="DPad" WIDTH="40" HEIGHT="40"/>
    <COMMANDICONS NAME="Orders" WIDTH="12" HEIGHT="12" GREEN="7" ALIGNMENT="vt hl"/>
    <MORALEMETER NAME="Rally" WIDTH="80" HEIGHT="8" OFFSETX="30" OFFSETY="-12" ALIGNMENT="vb hc">
      <MORALEMETERBAR NAME="RallyBar" WIDTH="80" HEIGHT="8"/>
    </MORALEMETER>
    <MORALEMETERBAR NAME="StrayRallyBar"/>
  )");
  hud::HitIndicator* hits = m_hud.GetHitIndicator();
  // Both sides are compared as HudObject pointers, which shows that the display's accessor and the
  // manager's lookup by name lead to the same object.
  ASSERT_EQ(static_cast<HudObject*>(hits), Object("Hits"));
  EXPECT_EQ(hits->GetRingOffset(), 20.0f);
  // The two words of ALIGNMENT each give one flag, and the flags are combined.
  EXPECT_EQ(hits->GetScreenAlign(), HudObject::SCREEN_VCENTRE | HudObject::SCREEN_HCENTRE);
  // The layout has no row of this name: the indicator makes its ring pieces itself, as its
  // children, and gives them the colour of its own row.
  ASSERT_NE(Object("hit_north_west"), nullptr);
  EXPECT_EQ(Object("hit_north_west")->GetParent(), hits);
  EXPECT_EQ(Object("hit_north_west")->GetColor().r, 200);

  // The cast gives null both for a missing element and for one of another type, so the assertion
  // below covers both.
  auto* health = dynamic_cast<hud::HealthMeter*>(Object("Health"));
  ASSERT_NE(health, nullptr);
  ASSERT_NE(health->GetMeter(), nullptr);
  // A bar after its meter's closing tag belongs to no meter: the meter keeps its own.
  EXPECT_EQ(health->GetMeter()->GetId(), IndLayoutId("HealthBar")) << "a bar outside its meter";
  EXPECT_EQ(health->GetMeter()->GetParent(), health);
  EXPECT_EQ(health->GetOffset().x, 5.0f);

  hud::StanceIndicator* stance = m_hud.GetStanceIndicator();
  ASSERT_EQ(static_cast<HudObject*>(stance), Object("Stance"));
  ASSERT_NE(stance->GetSprite(hud::StanceIndicator::PRONE), nullptr);
  // The stance attributes name sprites, and a sprite's id is the CRC32 of that name. The row's
  // WIDTH is passed on to them as well.
  EXPECT_EQ(stance->GetSprite(hud::StanceIndicator::PRONE)->GetId(), IndLayoutId("prone"));
  EXPECT_EQ(stance->GetSprite(hud::StanceIndicator::STANDING)->GetWidth(), 20.0f);
  EXPECT_EQ(Object("Class"), nullptr) << "single player: handled, nothing made";

  EXPECT_EQ(static_cast<HudObject*>(m_hud.GetDPadMenu()), Object("DPad"));
  hud::CommandIcon* orders = m_hud.GetCommandIcons();
  ASSERT_EQ(static_cast<HudObject*>(orders), Object("Orders"));
  ASSERT_NE(orders->GetIcon(3), nullptr);
  EXPECT_EQ(orders->GetIcon(3)->GetColor().g, 7);

  hud::RallyMeter* rally = m_hud.GetRallyMeter();
  ASSERT_EQ(static_cast<HudObject*>(rally), Object("Rally"));
  ASSERT_NE(rally->GetMeter(), nullptr);
  EXPECT_EQ(rally->GetMeter()->GetId(), IndLayoutId("RallyBar")) << "a bar outside its meter";
  // OFFSETX and OFFSETY set where the award is placed, and a negative value keeps its sign.
  EXPECT_EQ(rally->GetAwardX(), 30.0f);
  EXPECT_EQ(rally->GetAwardY(), -12.0f);
}

TEST_F(IndicatorLayoutTest, TheClassIndicatorIsBuiltInMultiplayerGames) {
  // The choice is made while the row is parsed, so the flag must be set before Read.
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer;
  Read(R"(<CLASSINDICATOR NAME="Class" CLASSSOLDIER="c0" CLASSSNIPER="c1" CLASSHEAVY="c2" CLASSRIFLEMAN="c3"
                          CLASSGENERAL="c4" WIDTH="16" HEIGHT="16"/>)");
  auto* indicator = dynamic_cast<hud::ClassIndicator*>(Object("Class"));
  ASSERT_NE(indicator, nullptr);
  // The expected name is built from the index: sprite 0 must be the c0 of CLASSSOLDIER, sprite 1
  // the c1 of CLASSSNIPER, and so on in the order of the attributes. Two swapped classes would
  // therefore fail here.
  for (int i = 0; i < hud::ClassIndicator::kNumClasses; ++i) {
    const std::string name = "c" + std::to_string(i);
    ASSERT_NE(indicator->GetSprite(i), nullptr);
    EXPECT_EQ(indicator->GetSprite(i)->GetId(), IndLayoutId(name.c_str()));
    EXPECT_EQ(indicator->GetSprite(i)->GetParent(), indicator);
  }
}

}  // namespace
