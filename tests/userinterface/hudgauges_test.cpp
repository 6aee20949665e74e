/*
 * Checks the gauges that turn game state into a bar, a flag offset, a blinking number or an arc.
 * The tests set a value on a gun or on the gauge itself, call Update once a frame and compare the
 * target, the offset or the colour; the arc is judged by the vertices it leaves after a Draw. The
 * overheat gauge reads its value through the avatar and the weapon in its hand.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "corelib/crc32.h"
#include "hud_fixture.h"
#include "userinterface/arcmeter_local.h"
#include "userinterface/demochargemeter.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/objectivemeter.h"
#include "userinterface/overheatmeter_local.h"
#include "weapons/weapon.h"

namespace {

// An avatar on a mounted gun (or not) holding a gun whose heat a test sets.
class GaugeAvatar : public hudtest::FakeAvatar {
 public:
  // One common bit is enough, so a mask may name several states at once.
  bool IsEnabled(unsigned long mask) const override { return (m_states & mask) != 0; }
  CWeapon* GetCurrentWeapon() const override { return m_gun; }
  unsigned long m_states = 0;
  CWeapon* m_gun = nullptr;
};

// Gives the avatar a gun with a threshold of 2, so the heat ratio is m_heat / 2. The properties
// stand before the init record and the gun, which refer to them. This m_avatar hides the base's
// member of that name, so Update gets the armed one.
class GaugesTest : public hudtest::ActiveHudTest {
 protected:
  void SetUp() override {
    ActiveHudTest::SetUp();
    m_props.m_overheatThreshold = 2.0f;
    m_gun = std::make_unique<CWeapon>(m_init);
    m_avatar.m_gun = m_gun.get();
  }
  void TearDown() override {
    m_gun.reset();
    ActiveHudTest::TearDown();
  }

  WeaponProperties m_props;
  CWeapon::InitStruct m_init{0, &m_props, nullptr, 0};
  std::unique_ptr<CWeapon> m_gun;
  GaugeAvatar m_avatar;
};

TEST_F(GaugesTest, TheOverheatBarSmoothsOverThreeFramesAndShowsAnOverheatAtOnce) {
  auto& meter = Register(new hud::OverheatMeter(1));
  meter.SetMeter(new hud::Meter(2, 1.0f));
  ASSERT_NE(meter.GetMeter(), nullptr);
  m_gun->m_heat = 1.6f;  // r = 0.8
  meter.Update(1.0f, &m_avatar);
  EXPECT_EQ(meter.GetMeter()->GetTarget(), 0.0f) << "neither on a mounted gun nor in a vehicle";

  m_avatar.m_states = 0x2000;
  const float expected[] = {0.2f, 0.6f, 0.8f, 0.8f};
  // The target weighs the last three ratios by 1/4, 1/2 and 1/4, with zeros before the first: a
  // steady 0.8 gives 0.2, then 0.6, then 0.8 from there on.
  for (float target : expected) {
    meter.Update(1.0f, &m_avatar);
    EXPECT_FLOAT_EQ(meter.GetMeter()->GetTarget(), target);
  }
  m_gun->m_heat = 1.9f;
  m_gun->m_bOverheated = 1;
  meter.Update(1.0f, &m_avatar);
  EXPECT_FLOAT_EQ(meter.GetMeter()->GetTarget(), 0.95f) << "the exact ratio";
  m_gun->m_bOverheated = 0;
  m_avatar.m_states = 0x8000000;  // in a vehicle
  // Had the smoothing gone on with the earlier ratios, the target would lie higher; 0.95 / 4 shows
  // two zeros before the newest value.
  meter.Update(1.0f, &m_avatar);
  EXPECT_FLOAT_EQ(meter.GetMeter()->GetTarget(), 0.95f / 4.0f) << "the history starts again";
}

TEST_F(GaugesTest, TheDemolitionChargeBarIsDarkRedAndFollowsTheCharge) {
  auto& meter = Register(new hud::DemoChargeMeter(1));
  auto* companion = new SpriteObject(2);
  Register(companion);
  meter.SetCompanion(companion);
  meter.SetMeter(new hud::Meter(3, 0.0f));
  meter.SetVisibility(false);
  EXPECT_FALSE(companion->IsVisible());
  EXPECT_TRUE(meter.IsVisible()) << "the companion goes, not the meter";
  meter.SetCharge(0.5f);
  meter.Update(1.0f, nullptr);
  EXPECT_EQ(meter.GetMeter()->GetColor().r, 128);
  EXPECT_EQ(meter.GetMeter()->GetColor().g, 0);
  EXPECT_EQ(meter.GetMeter()->GetTarget(), 0.5f);
}

TEST_F(GaugesTest, TheObjectiveFlagMovesHalfTheMeterWidthEachWay) {
  auto& meter = Register(new hud::ObjectiveMeter(1));
  EXPECT_FALSE(meter.IsVisible()) << "hidden until the hill shows it";
  meter.SetSize(100, 10);
  auto& flag = Register(new SpriteObject(2));
  flag.SetOffset(CVector3(5.0f, 3.0f, 0.0f));
  meter.SetFlag(&flag);
  for (float value : {-1.0f, 0.0f, 1.0f}) {
    // Each target is measured from the flag's first place, not from the last one: -45, 5 and 55.
    meter.m_value = value;
    meter.Update(1.0f, nullptr);
    EXPECT_FLOAT_EQ(flag.GetOffset().x, 5.0f + value * 50.0f);
    EXPECT_FLOAT_EQ(flag.GetOffset().y, 3.0f);
  }
  meter.SetFlagColor(CColor{1, 2, 3, 4});
  EXPECT_EQ(flag.GetColor().b, 3);
}

TEST_F(GaugesTest, AnInvasionMeterBlinksInOneRhythmAndStopsOpaque) {
  auto& meter = Register(new hud::InvasionObjectiveMeter(1));
  meter.CreateFont(3, "", 16, CVector3(0.0f, 0.0f, 0.0f));
  ASSERT_NE(meter.GetText(), nullptr);
  EXPECT_EQ(meter.GetText()->GetId(), int(Qel::CRC32::CalcString("InvasionMeterFont3")));
  EXPECT_EQ(meter.GetText()->GetText()[0], u'3');
  meter.StartBlinking();
  EXPECT_EQ(meter.GetText()->GetColor().a, 0);
  meter.StartBlinking();
  EXPECT_EQ(meter.GetText()->GetColor().a, 0) << "a second start keeps the rhythm";
  std::vector<int> flips;
  uint8_t alpha = 0;
  // Each phase lasts 31 updates, so within 70 frames the alpha changes at 31 and 62; a third
  // change would come at 93.
  for (int frame = 1; frame <= 70; ++frame) {
    meter.Update(1.0f, nullptr);
    if (meter.GetText()->GetColor().a != alpha) {
      alpha = meter.GetText()->GetColor().a;
      flips.push_back(frame);
    }
  }
  EXPECT_EQ(flips, (std::vector<int>{31, 62}));
  meter.StopBlinking();
  EXPECT_EQ(meter.GetText()->GetColor().a, 255);
}

// The arc's segments: a full turn takes 23, a larger range is cut off at 23, and too little
// sweep draws nothing.
TEST_F(GaugesTest, AnArcMeterCutsItsSweepIntoAtMostTwentyThreeSegments) {
  const std::unique_ptr<CSprite> art = MakeSprite();
  UseFrameAsScreen();
  struct Case {
    float start, end, progress;
    size_t segments;
    float lastSweep;  // radians of the last segment
  } cases[] = {
      {0.0f, 360.0f, 1.0f, 23, 6.2831853f - 22 * hud::ArcMeter::kSegmentRadians},
      {0.0f, 720.0f, 1.0f, 23, hud::ArcMeter::kSegmentRadians},
      {90.0f, -90.0f, 0.5f, 6, 1.5707963f - 5 * hud::ArcMeter::kSegmentRadians},
      {0.0f, 15.0f, 1.0f, 0, 0.0f},
      {0.0f, 360.0f, 0.0f, 0, 0.0f},
  };
  // The sweep is the range times the progress: 90 to -90 degrees at 0.5 gives a quarter turn, cut
  // into five whole segments and a remainder. The 15 degrees of the fourth case lie below one
  // whole segment and draw nothing.
  for (const Case& c : cases) {
    hud::ArcMeter meter(1, c.progress);
    meter.AddSprite({art.get(), 0.0f, 0.0f, 1.0f, 1.0f}, 0);
    meter.SetSize(20, 20);
    meter.SetRadius(5.0f);
    meter.SetThickness(2.0f);
    meter.SetThetaRange(c.start, c.end);
    const std::vector<GXHostVertex> drawn = Capture([&] { meter.Draw(); });
    // Six vertices make a segment, two triangles.
    EXPECT_EQ(meter.GetVertices().size(), c.segments * 6) << c.end << " at " << c.progress;
    EXPECT_EQ(drawn.empty(), c.segments == 0);
    if (c.segments == 0) continue;
    // The last segment's outer edge: from its first to its second vertex.
    const auto& v = meter.GetVertices();
    const size_t last = (c.segments - 1) * 6;
    // The centre of the 20 by 20 meter is (10, 10); y is negated because it grows downwards on the
    // screen.
    const float a0 = std::atan2(-(v[last].y - 10.0f), v[last].x - 10.0f);
    const float a1 = std::atan2(-(v[last + 1].y - 10.0f), v[last + 1].x - 10.0f);
    float sweep = std::fabs(a1 - a0);
    // atan2 jumps from pi to -pi, so a difference beyond half a turn is the long way round and is
    // taken from a full one.
    if (sweep > 3.14159265f) sweep = 6.2831853f - sweep;
    EXPECT_NEAR(sweep, c.lastSweep, 1e-3f) << c.end;
    EXPECT_NEAR(std::hypot(v[last].x - 10.0f, v[last].y - 10.0f), 7.0f, 1e-3f) << "the outer radius";
  }
}

}  // namespace
