// The rally meter: its award icons, the rally text of a full bar and the blinks of a full and a
// low bar.
#include <string>

#include "hud_fixture.h"
#include "player/player.h"
#include "player/rallymodemanager.h"
#include "testing/testplayer.h"
#include "userinterface/fontobject.h"
#include "userinterface/hudelements.h"
#include "userinterface/rallymeter.h"
#include "userinterface/spriteobject.h"

namespace {

// Award icons of the layout: slots 0 and 1 share one, slot 3 and slot 8.
constexpr int kRallySlot0Icon = int(0xfe985a52);
constexpr int kRallySlot3Icon = int(0xcfb40828);
constexpr int kRallySlot8Icon = int(0x26278aee);

// Each 16-bit character is cut to a char, which is enough for plain ASCII text. A null text gives
// an empty string, the same as a cleared one.
std::string RallyText(const FontObject& text) {
  std::string out;
  for (const unsigned short* c = text.GetText(); c && *c; ++c) out.push_back(char(*c));
  return out;
}

class RallyMeterTest : public hudtest::ActiveHudTest {
 protected:
  void SetUp() override {
    ActiveHudTest::SetUp();
    m_hud.SetPlayer(&m_player);
    Rally().Init(&m_player);
    // The icons must be registered before SetupRallyAwardIndicators runs, since a slot whose icon
    // is not found gets no award. Their size and offset differ from what a trigger sets, so the
    // tests can see the change.
    for (int id : {kRallySlot0Icon, kRallySlot3Icon, kRallySlot8Icon}) {
      auto& icon = Register(new SpriteObject(id));
      icon.SetSize(10, 8);
      icon.SetOffset(CVector3(1.0f, 2.0f, 0.0f));
    }
    m_text = &Register(new FontObject(hud::RallyMeter::kRallyTextId));
    m_meter = &Register(new hud::RallyMeter(0x700));
    m_meter->SetCompanions(nullptr, nullptr, m_text);
    m_meter->SetAwardPosition(30.0f, 40.0f);
    m_meter->SetupRallyAwardIndicators();
  }
  void TearDown() override {
    Rally().SetState(RallyModeManager::RALLY_INACTIVE);  // slow motion and the filters undone
    m_hud.SetPlayer(nullptr);
    ActiveHudTest::TearDown();
  }
  RallyModeManager& Rally() { return m_player.GetRallyModeManager(); }
  // The player is passed as the avatar context, and each frame is one update of 1.0.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) m_hud.GetHudManager().Update(1.0f, &m_player);
  }
  SpriteObject* Icon(int id) { return m_hud.GetHudManager().GetObject(id)->AsSpriteObject(); }

  tools::TestPlayer m_player;
  FontObject* m_text = nullptr;
  hud::RallyMeter* m_meter = nullptr;
};

TEST_F(RallyMeterTest, AnAwardShowsForItsTimeAndTriggersMeanwhileFollowBriefly) {
  const hud::RallyAwardIndicator* award = m_meter->GetAward(8);
  ASSERT_NE(award, nullptr);
  EXPECT_EQ(m_meter->GetAward(2), nullptr) << "the layout lacks its icon";
  SpriteObject* icon = Icon(kRallySlot8Icon);
  EXPECT_EQ(icon->GetColor().a, 0);

  m_meter->TriggerRallyAwardIndicator(8);
  EXPECT_TRUE(award->IsActive());
  EXPECT_FLOAT_EQ(award->GetTimer(), 5.0f);
  // The icon starts at 10 x 8: 10 * 1.25 = 12.5 is cut to 12, and 8 * 1.25 is exactly 10.
  EXPECT_EQ(icon->GetWidth(), 12.0f) << "scaled by 1.25, truncated";
  EXPECT_EQ(icon->GetHeight(), 10.0f);
  EXPECT_EQ(icon->GetOffset().x, 30.0f);
  EXPECT_EQ(icon->GetOffset().y, 40.0f);
  // The award is still showing, so a second trigger does not restart its timer but is counted as
  // waiting.
  m_meter->TriggerRallyAwardIndicator(8);
  EXPECT_EQ(award->GetPending(), 1);

  m_meter->UpdateRallyAwardIndicators(1.0f);  // 5 - 2.75
  EXPECT_EQ(icon->GetColor().a, 255) << "opaque while the timer is above 1";
  // The timer loses 2.75 for each unit of time: 5 - 2.75 = 2.25, then 2.25 - 1.375 = 0.875. Below
  // 1 the timer itself is the alpha, here 223 of 255.
  m_meter->UpdateRallyAwardIndicators(0.5f);  // 0.875
  EXPECT_EQ(icon->GetColor().a, int(0.875f * 255.0f));
  m_meter->UpdateRallyAwardIndicators(0.5f);
  EXPECT_EQ(icon->GetColor().a, 0);
  // A step of zero starts the waiting trigger without using up any of its time, so the shorter
  // timer of 1.25 can be read exactly.
  m_meter->UpdateRallyAwardIndicators(0.0f);  // the waiting trigger shows, briefly
  EXPECT_TRUE(award->IsActive());
  EXPECT_EQ(award->GetPending(), 0);
  EXPECT_FLOAT_EQ(award->GetTimer(), 1.25f);
  m_meter->UpdateRallyAwardIndicators(0.5f);
  // The step before used up the 1.25, and with nothing waiting this one leaves the award inactive.
  m_meter->UpdateRallyAwardIndicators(0.0f);
  EXPECT_FALSE(award->IsActive());
}

TEST_F(RallyMeterTest, SlotThreeAlsoShowsSlotZeroAndSlotsOutsideTheTableAreIgnored) {
  for (int slot : {10, -1}) m_meter->TriggerRallyAwardIndicator(slot);
  EXPECT_FALSE(m_meter->GetAward(0)->IsActive());
  m_meter->TriggerRallyAwardIndicator(3);
  EXPECT_TRUE(m_meter->GetAward(3)->IsActive());
  EXPECT_TRUE(m_meter->GetAward(0)->IsActive());
  EXPECT_FALSE(m_meter->GetAward(1)->IsActive()) << "slot 1 shares the icon, not the award";
}

TEST_F(RallyMeterTest, TheRallyTextShowsOnlyOnceTheBarReachesFullInTheReadyState) {
  m_meter->SetMeter(new hud::Meter(0x701, 1.0f));
  ASSERT_NE(m_meter->GetMeter(), nullptr);
  EXPECT_EQ(m_meter->GetMeter()->GetShown(), 0.0f) << "a new bar starts empty";
  Rally().AddRallyPoints(100.0f);
  Frames(120);
  EXPECT_EQ(RallyText(*m_text), "") << "full, but not ready";

  // The bar is emptied at once so that it has to climb again, this time in the ready state.
  m_meter->GetMeter()->SetProgress(0.0f, true);
  Rally().SetState(RallyModeManager::RALLY_READY);
  // The meter reads the bar before the bar takes its own step of the frame.
  for (int frame = 0; frame < 120; ++frame) {
    // The value is read before the frame runs, because the meter decides on the text from the bar
    // as the last frame left it. Read afterwards, it would be one frame ahead of the text.
    const bool full = m_meter->GetMeter()->GetShown() >= hud::RallyMeter::kFull;
    Frames(1);
    ASSERT_EQ(RallyText(*m_text), full ? hud::RallyMeter::kRallyFallback : "") << frame;
  }
  Rally().AddRallyPoints(-50.0f);
  Rally().SetState(RallyModeManager::RALLY_ACTIVE);
  Frames(1);
  EXPECT_EQ(RallyText(*m_text), hud::RallyMeter::kRallyFallback) << "the bar has not moved yet";
  // The first frame still saw the full bar and lowered it afterwards; this one sees it lowered and
  // clears the text.
  Frames(1);
  EXPECT_EQ(RallyText(*m_text), "") << "cleared as the bar falls";
}

TEST_F(RallyMeterTest, AFullBarBlinksWithItsObjectsAndAnActiveRallyRunningLowBlinksTheBar) {
  Register(new SpriteObject(hud::RallyMeter::kFullBlinkId));
  Register(new SpriteObject(hud::RallyMeter::kBlinkId));
  m_meter->SetMeter(new hud::Meter(0x701, 1.0f));
  hud::Meter* bar = m_meter->GetMeter();
  Rally().AddRallyPoints(100.0f);
  Rally().SetState(RallyModeManager::RALLY_READY);
  // The bar jumps to full without the climb, so a single frame is enough to start the blink.
  bar->SetProgress(1.0f, true);
  Frames(1);
  EXPECT_EQ(bar->GetFadePeriod(), hud::RallyMeter::kFullBlinkPeriod);
  EXPECT_EQ(m_hud.GetHudManager().GetObject(hud::RallyMeter::kFullBlinkId)->GetFadePeriod(),
            hud::RallyMeter::kFullBlinkPeriod);

  Rally().AddRallyPoints(-90.0f);
  Rally().SetState(RallyModeManager::RALLY_ACTIVE);
  // The bar moves gradually towards the 10 points that are left, so the low blink needs many
  // frames to begin. By then the full blink of the companion object has to be stopped.
  Frames(80);  // the bar drains below a quarter
  EXPECT_EQ(bar->GetFadePeriod(), hud::RallyMeter::kLowBlinkPeriod);
  EXPECT_EQ(m_hud.GetHudManager().GetObject(hud::RallyMeter::kFullBlinkId)->GetFadePeriod(), 0.0f);
  Rally().SetState(RallyModeManager::RALLY_INACTIVE);
  // The change of state is noticed at the next update, which ends the blink of the bar.
  Frames(1);
  EXPECT_FALSE(bar->IsFading());
}

TEST_F(RallyMeterTest, AMeterWithoutABarCountsNothingDown) {
  m_meter->TriggerRallyAwardIndicator(8);
  // No SetMeter call was made, so the awards are not advanced: after 60 frames the timer still has
  // its full 5, though a bar would have let it run out within two.
  Frames(60);
  EXPECT_FLOAT_EQ(m_meter->GetAward(8)->GetTimer(), 5.0f);
}

}  // namespace
