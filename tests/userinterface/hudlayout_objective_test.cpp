// The layout rows of the compass, the special messages, the timers and the gauges.
#include <gtest/gtest.h>

#include <string>

#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "game_logic/mputilities.h"
#include "game_logic/startup.h"
#include "hud_fixture.h"
#include "loading/xml/gameparser.h"
#include "userinterface/arcmeter_local.h"
#include "userinterface/compass.h"
#include "userinterface/demochargemeter.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/hudbombtimerfactory.h"
#include "userinterface/hudhandler.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/hudtimer_local.h"
#include "userinterface/objectivemeter.h"
#include "userinterface/overheatmeter_local.h"
#include "userinterface/stopwatchtimer.h"

namespace {

using hudtest::HudTest;

// Parses layout rows for the compass, messages, timers and gauges, and checks the elements they
// leave in the display. The fixture makes its display the active one and gives it a bomb timer
// factory before anything is read, since one of the rows stores its value in that factory. Read
// parses the rows inside a HUD root, and Object looks an element up by the CRC32 of its NAME. One
// test reads rows that fit and follows their values into the elements; the other reads rows with a
// bad slot or no enclosing meter and expects nothing to be made.
int LayoutId(const char* name) { return int(Qel::CRC32::CalcString(name)); }

class ObjectiveLayoutTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    InstallXmlGameCallbacks();
    MPUtilities::InitClass();
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
    // The TICKS value of an ANIMATEDBOMBTIMER row is read back from this factory, so it has to be
    // in place before Read.
    m_hud.SetBombTimerFactory(new hud::HudBombTimerFactory);
    Xml::HudHandler::m_getHUDType = 0;
  }
  void TearDown() override {
    // The elements and sprites go first, while the class-wide HUD state and the game callbacks
    // they were built under still exist.
    m_hud.GetHudManager().ClearObjects();
    m_hud.ReleaseSprites();
    CHeadsUpDisplay::ShutdownClass();
    MPUtilities::InitClass();
    Xml::SetGameCallbacks(nullptr);
    SysPrintMsgSetVerbose(false);
    HudTest::TearDown();
  }
  static void Read(const std::string& body) {
    const std::string text = "<HUD>" + body + "</HUD>";
    Xml::BufferReader(text.c_str(), int(text.size()), Xml::PARSE_FINAL);
  }
  // Gives null for a name that no row has made, which the refusal test relies on.
  HudObject* Object(const char* name) { return m_hud.GetHudManager().GetObject(LayoutId(name)); }

  CHeadsUpDisplay m_hud;
};

TEST_F(ObjectiveLayoutTest, TheRowsBuildTheirElementsAndHandThemToTheDisplay) {
  Read(R"(
    <COMPASS NAME="Compass" WIDTH="64" HEIGHT="64" ALIGNMENT="vt hr"/>
    <SPRITE NAME="compassBeads_kgieicmioiea" LINK="Compass" ALIGNMENT="vc hc"/>
    <SPECIALTEXTOBJECT NAME="Special" FONTNAME="f" LOCY="40" ALIGNMENT="vc hc"/>
    <TIMER NAME="MissionTimer" TEXTURE="panel" TEXTUREWIDTH="30" TEXTUREHEIGHT="12" FONTLOCX="3"/>
    <STOPWATCHTIMER NAME="Stopwatch" TIMERBACK="face" TIMERHAND="hand" WIDTH="24" HEIGHT="24" ANIMATE="0" SOUND="0"/>
    <STOPWATCHMETER NAME="StopwatchArc" ARC="0" RADIUS="8" THICKNESS="3" THETASTART="90" THETAEND="-270"/>
    <OVERHEATMETER NAME="Overheat" WIDTH="50" HEIGHT="8">
      <OVERHEATMETERBAR NAME="OverheatBar" WIDTH="50" HEIGHT="8"/>
    </OVERHEATMETER>
    <DEMOCHARGEMETER NAME="Charge" WIDTH="50" HEIGHT="8">
      <DEMOCHARGEMETERBAR NAME="ChargeBar" WIDTH="50" HEIGHT="8"/>
    </DEMOCHARGEMETER>
    <OBJECTIVEMETER NAME="Hill" WIDTH="100" HEIGHT="10"/>
    <OBJECTIVEMETERFLAG NAME="HillFlag" LOCX="4" LINK="Hill"/>
    <INVASIONOBJECTIVEMETER NAME="Invasion2" INDEX="2" RED="10"/>
    <BOMBTIMER NAME="Bomb" TEAM="2" RED="10" GREEN="20" BLUE="30"/>
    <AIRSTRIKETIMER NAME="Strike" INDEX="1"/>
    <ANIMATEDBOMBTIMER NAME="Flying" TICKS="30" WIDTH="16" HEIGHT="16"/>
  )");
  EXPECT_EQ(static_cast<HudObject*>(m_hud.GetCompass()), Object("Compass"));
  EXPECT_EQ(m_hud.GetCompass()->GetWidth(), 64.0f);
  EXPECT_EQ(static_cast<HudObject*>(m_hud.GetSpecialTextObject()), Object("Special"));

  // The row names no background element. The timer makes one from TEXTURE, sizes it by
  // TEXTUREWIDTH and TEXTUREHEIGHT, and forms its id from its own name with a suffix.
  HudObject* background = Object("MissionTimer_BgTexture");
  ASSERT_NE(background, nullptr) << "the timer's background, named after it";
  EXPECT_EQ(background->GetParent(), Object("MissionTimer"));
  EXPECT_EQ(background->GetWidth(), 30.0f);
  ASSERT_NE(dynamic_cast<hud::HudTimer*>(Object("MissionTimer"))->GetText(), nullptr);

  hud::StopWatchTimer* stopwatch = m_hud.GetStopWatchTimer();
  ASSERT_EQ(static_cast<HudObject*>(stopwatch), Object("Stopwatch"));
  ASSERT_NE(stopwatch->GetFace(), nullptr);
  // Reading the row leaves the face hidden, although the row itself says nothing about visibility.
  EXPECT_FALSE(stopwatch->GetFace()->IsVisible());
  auto* arc = dynamic_cast<hud::ArcMeter*>(stopwatch->GetMeter());
  ASSERT_NE(arc, nullptr) << "a stopwatch meter is an arc whatever ARC says";
  EXPECT_EQ(arc->GetRadius(), 8.0f);

  auto* overheat = dynamic_cast<hud::OverheatMeter*>(Object("Overheat"));
  ASSERT_NE(overheat, nullptr);
  ASSERT_NE(overheat->GetMeter(), nullptr);
  EXPECT_EQ(overheat->GetMeter()->GetShown(), 1.0f) << "the other bars start full";
  ASSERT_NE(m_hud.GetDemoChargeMeter(), nullptr);
  ASSERT_NE(m_hud.GetDemoChargeMeter()->GetMeter(), nullptr);
  EXPECT_EQ(m_hud.GetDemoChargeMeter()->GetMeter()->GetShown(), 0.0f) << "the charge bar starts empty";

  ASSERT_NE(m_hud.GetObjectiveMeter(), nullptr);
  // The flag's row is not nested in the meter's row: it finds its meter through LINK, so the
  // meter's row comes first.
  EXPECT_EQ(static_cast<HudObject*>(m_hud.GetObjectiveMeter()->GetFlag()), Object("HillFlag"));
  // INDEX counts from 1 in the layout but the display's slots count from 0, so the row with INDEX
  // 2 is found in slot 1.
  ASSERT_NE(m_hud.GetInvasionObjectiveMeter(1), nullptr);
  EXPECT_EQ(m_hud.GetInvasionObjectiveMeter(1)->GetColor().r, 10);
  // The row gives RED alone, and the alpha it leaves out comes out as fully opaque.
  EXPECT_EQ(m_hud.GetInvasionObjectiveMeter(1)->GetColor().a, 255);
  // Unlike the invasion meter's INDEX, TEAM is used as the slot number without a shift, and so is
  // the air strike timer's INDEX below.
  ASSERT_NE(m_hud.GetBombTimer(2), nullptr);
  EXPECT_EQ(m_hud.GetBombTimer(2)->GetColor().b, 30);
  ASSERT_NE(m_hud.GetAirStrikeBombTimer(1), nullptr);
  ASSERT_NE(Object("Flying"), nullptr);
  EXPECT_FALSE(Object("Flying")->IsVisible());
  // The 30 of TICKS ends up in the factory as the length of the animation, not in the element
  // named Flying.
  EXPECT_EQ(m_hud.GetBombTimerFactory()->GetAnimationLength(), 30);
}

// The values lie just outside the accepted slots or are missing: teams 0 and 3, air strikes -1 and
// 3, invasion meters 0 and 6. The last two rows are parts that need an open overheat meter or an
// earlier stopwatch, and here there is neither.
TEST_F(ObjectiveLayoutTest, TimersAndMetersOutsideTheirSlotsAreRefusedWhole) {
  Read(R"(
    <BOMBTIMER NAME="NoTeam"/>
    <BOMBTIMER NAME="Team3" TEAM="3"/>
    <BOMBTIMER NAME="Team0" TEAM="0"/>
    <AIRSTRIKETIMER NAME="Strike3" INDEX="3"/>
    <AIRSTRIKETIMER NAME="StrikeMinus" INDEX="-1"/>
    <INVASIONOBJECTIVEMETER NAME="Invasion0" INDEX="0"/>
    <INVASIONOBJECTIVEMETER NAME="Invasion6" INDEX="6"/>
    <OVERHEATMETERBAR NAME="LooseBar"/>
    <STOPWATCHMETER NAME="LooseArc"/>
  )");
  for (const char* name :
       {"NoTeam", "Team3", "Team0", "Strike3", "StrikeMinus", "Invasion0", "Invasion6", "LooseBar", "LooseArc"})
    EXPECT_EQ(Object(name), nullptr) << name;
  // The names above would miss a helper object made under another name, such as a timer's
  // background, so the manager must be completely empty.
  EXPECT_EQ(m_hud.GetHudManager().GetNumObjects(), 0);
}

}  // namespace
