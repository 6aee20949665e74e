/*
 * Drives the display's moving parts frame by frame: the crosshair whose arms spread, the meters
 * that fill, and sprites played through key animations. The tests call Update once for each frame
 * and read the state back, or capture the vertices of a Draw. Crosshair pieces are made through
 * the active display, so the fixture installs one before a test and takes it away afterwards. A
 * time step of 1.0f counts as one frame in the delays and durations.
 */
#include "userinterface/hudelements.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "gamerecords/gamesettings.h"
#include "hud_fixture.h"
#include "userinterface/headsupdisplay.h"

namespace {

using hudtest::HudTest;

class HudElementsTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  }
  void TearDown() override {
    // The objects are cleared while m_hud is still the active display, and the pointer is then
    // nulled so that no later test sees a dead display.
    m_hud.GetHudManager().ClearObjects();
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    HudTest::TearDown();
  }

  // A crosshair registered with the display, its arms made.
  hud::DynamicCrosshair& MakeCrosshair(float minRadius, float maxRadius) {
    // Registration precedes Init, which makes the arms and the centre through the active display;
    // without one it would make no arms.
    auto* crosshair = new hud::DynamicCrosshair(77);
    crosshair->SetSize(16, 16);
    crosshair->SetRadii(minRadius, maxRadius);
    m_hud.AddHudObject(crosshair, HudManager::HUD_MODE_NORMAL);
    crosshair->Init();
    return *crosshair;
  }

  CHeadsUpDisplay m_hud;
};

// ---- The crosshair.

TEST_F(HudElementsTest, TheArmsSpreadWithTheAccuracyBetweenTheRadii) {
  hud::DynamicCrosshair& crosshair = MakeCrosshair(4.0f, 20.0f);
  ASSERT_NE(crosshair.GetCentre(), nullptr);
  EXPECT_EQ(crosshair.GetCentre()->GetWidth(), 9.0f);
  EXPECT_EQ(crosshair.GetChildren().size(), 5u) << "four arms and the centre under the crosshair";
  EXPECT_EQ(m_hud.GetHudManager().GetList(HudManager::HUD_MODE_NORMAL).size(), 1u) << "drawn through the crosshair";
  EXPECT_EQ(crosshair.GetArm(0)->GetOffset().y, 4.0f) << "the arms start at the small radius";

  struct Case {
    float accuracy, radius;
  };
  // The radius is 4 + accuracy * (20 - 4), with the accuracy held within 0 and 1: 0.5 gives 12, 2
  // counts as 1 and gives 20, and -1 counts as 0 and gives 4.
  for (const Case c : {Case{0.5f, 12.0f}, Case{2.0f, 20.0f}, Case{-1.0f, 4.0f}}) {
    crosshair.SetAccuracy(c.accuracy, 10.0f);
    crosshair.Update(1.0f, nullptr);
    EXPECT_EQ(crosshair.GetArm(0)->GetOffset().y, c.radius) << c.accuracy;
    EXPECT_EQ(crosshair.GetArm(1)->GetOffset().y, -c.radius);
    EXPECT_EQ(crosshair.GetArm(2)->GetOffset().x, -c.radius);
    EXPECT_EQ(crosshair.GetArm(3)->GetOffset().x, c.radius);
  }
  EXPECT_EQ(crosshair.GetArm(3)->GetRotation(), 0.0f);
  EXPECT_NEAR(crosshair.GetArm(2)->GetRotation(), 3.14159265f, 1e-6f);
  EXPECT_EQ(crosshair.GetArm(1)->GetColor().a, 127) << "no enemy: the own colour, half transparent";
}

TEST_F(HudElementsTest, EnableAndDisableSetTheArmsAndTheCentre) {
  hud::DynamicCrosshair& crosshair = MakeCrosshair(4.0f, 20.0f);
  // The argument sets the opposite state of the centre: false shows it while the arms hide, and
  // true hides it while the arms show.
  crosshair.Disable(false);
  EXPECT_FALSE(crosshair.GetArm(0)->IsVisible());
  EXPECT_TRUE(crosshair.GetCentre()->IsVisible());
  crosshair.Enable(true);
  EXPECT_TRUE(crosshair.GetArm(3)->IsVisible());
  EXPECT_FALSE(crosshair.GetCentre()->IsVisible());
}

TEST_F(HudElementsTest, ACrosshairWithoutAnActiveDisplayMakesNoArms) {
  CHeadsUpDisplay::ms_pActiveHUD = nullptr;
  hud::DynamicCrosshair crosshair(5);
  crosshair.Init();
  EXPECT_EQ(crosshair.GetArm(0), nullptr);
  // With no pieces made, Update and Draw still have to run through without touching an arm.
  crosshair.Update(1.0f, nullptr);
  crosshair.Draw();
}

// ---- The meter.

TEST_F(HudElementsTest, ASmoothMeterFollowsByOnePercentAFrameAndAJumpIsAtOnce) {
  hud::Meter meter(1, 0.0f);
  meter.SetProgress(1.0f, false);
  // Each update adds 0.01, so 99 of them reach 0.99. The sum of rounded steps may fall just short
  // of 1 after 100, hence the 101st update; a clamp makes the exact comparison below hold.
  for (int frame = 1; frame <= 99; ++frame) meter.Update(1.0f, nullptr);
  EXPECT_NEAR(meter.GetShown(), 0.99f, 1e-4f);
  meter.Update(1.0f, nullptr);
  meter.Update(1.0f, nullptr);
  EXPECT_EQ(meter.GetShown(), 1.0f) << "full after 100 frames, never past";
  // A jump shows without an Update; with smoothing off, the new value appears at the next Update.
  meter.SetProgress(0.25f, true);
  EXPECT_EQ(meter.GetShown(), 0.25f);
  meter.SetSmooth(false);
  meter.SetProgress(0.75f, false);
  meter.Update(1.0f, nullptr);
  EXPECT_EQ(meter.GetShown(), 0.75f);
}

TEST_F(HudElementsTest, AMeterDrawsItsFillFromTheNearOrTheFarEnd) {
  const std::unique_ptr<CSprite> art = MakeSprite();
  UseFrameAsScreen();
  const auto bounds = [&](hud::Meter& meter) {
    const std::vector<GXHostVertex> v = Capture([&] { meter.Draw(); });
    // The extremes start far outside the screen, so a meter that draws nothing fails the
    // comparisons.
    float left = 1e9f, right = -1e9f, u0 = 1e9f, u1 = -1e9f;
    for (const GXHostVertex& p : v) {
      left = std::min(left, p.pos[0]);
      right = std::max(right, p.pos[0]);
      u0 = std::min(u0, p.tex0[0]);
      u1 = std::max(u1, p.tex0[0]);
    }
    return std::vector<float>{left, right, u0, u1};
  };
  hud::Meter forward(1, 0.0f);
  forward.AddSprite({art.get(), 0.0f, 0.0f, 1.0f, 1.0f}, 0);
  forward.SetSize(40, 8);
  forward.SetProgress(0.25f, true);
  std::vector<float> b = bounds(forward);
  EXPECT_NEAR(b[0], 0.0f, 1.0f);
  EXPECT_NEAR(b[1], 10.0f, 1.0f) << "the first quarter";
  EXPECT_NEAR(b[3], 0.25f, 0.01f);

  hud::Meter reverse(2, 0.0f);
  reverse.AddSprite({art.get(), 0.0f, 0.0f, 1.0f, 1.0f}, 0);
  reverse.SetSize(40, 8);
  // The fill now grows from the far end: a quarter of 40 covers 30 to 40, and the texture is cut
  // to match, from 0.75 to 1.
  reverse.SetDirection(-1.0f);
  reverse.SetProgress(0.25f, true);
  b = bounds(reverse);
  EXPECT_NEAR(b[0], 30.0f, 1.0f) << "the last quarter, at the far end";
  EXPECT_NEAR(b[1], 40.0f, 1.0f);
  EXPECT_NEAR(b[2], 0.75f, 0.01f);
  EXPECT_NEAR(b[3], 1.0f, 0.01f);
}

TEST_F(HudElementsTest, AnAlignedMeterCountsItsOffsetOnce) {
  const std::unique_ptr<CSprite> art = MakeSprite();
  UseFrameAsScreen();
  const auto left = [&](hud::Meter& meter) {
    float x = 1e9f;
    for (const GXHostVertex& p : Capture([&] { meter.Draw(); })) x = std::min(x, p.pos[0]);
    return x;
  };
  hud::Meter meter(1, 1.0f);
  meter.AddSprite({art.get(), 0.0f, 0.0f, 1.0f, 1.0f}, 0);
  meter.SetSize(40, 8);
  meter.SetOffset(CVector3(6.0f, 0.0f, 0.0f));
  meter.Update(1.0f, &m_avatar);
  EXPECT_NEAR(left(meter), 6.0f, 1.0f) << "unaligned: the offset when drawing";
  meter.SetScreenAlign(HudObject::SCREEN_LEFT | HudObject::SCREEN_TOP);
  // Once aligned, Update has already put the offset into the placement; adding it again when
  // drawing would give 12 + kXDisp.
  meter.Update(1.0f, &m_avatar);
  EXPECT_NEAR(left(meter), 6.0f + kXDisp, 1.0f) << "aligned: the offset of the placement only";
}

// ---- Animations.

// Counts the ends of its animations.
class CountingSprite : public hud::AnimatedSpriteObject {
 public:
  CountingSprite() : AnimatedSpriteObject(1) {}
  void OnEndAnimation() override { ++m_ends; }
  int m_ends = 0;
};

TEST_F(HudElementsTest, AShowKeyShowsAfterItsDelayAndHoldsItsAnimation) {
  CountingSprite sprite;
  sprite.SetVisibility(false);
  hud::SpriteAnimation animation(1, false);
  animation.AddKey(new hud::SpriteShowAnimKey(30.0f, 1.0f, true, false));
  // The sprite refers to the animation by address, so the local must outlive the updates that play
  // it.
  sprite.AddAnimation(1, &animation);
  sprite.PlayAnimation(1);
  for (int update = 1; update < 30; ++update) sprite.Update(1.0f, nullptr);
  EXPECT_FALSE(sprite.IsVisible());
  sprite.Update(1.0f, nullptr);
  EXPECT_TRUE(sprite.IsVisible()) << "shown at the 30th update";
  sprite.SetVisibility(false);
  for (int update = 0; update < 100; ++update) sprite.Update(1.0f, nullptr);
  EXPECT_TRUE(sprite.IsVisible()) << "and again at every later one";
  EXPECT_EQ(sprite.GetCurrentAnimation(), &animation) << "it never ends by itself";
  EXPECT_EQ(sprite.m_ends, 0);
}

TEST_F(HudElementsTest, ANonLoopingAnimationEndsOnceAndALoopingOneGoesOn) {
  CountingSprite sprite;
  sprite.SetSize(10, 10);
  hud::SpriteAnimation once(1, false);
  // Both keys end at frame 4: the scaling runs from 0 for 4 frames, the move from 2 for 2. After
  // two updates the width is 10 + (30 - 10) * 2 / 4 = 20.
  once.AddKey(new hud::SpriteScaleAnimKey(0.0f, 4.0f, 10, 10, 30, 50, false));
  once.AddKey(new hud::SpriteTranslateAnimKey(2.0f, 2.0f, CVector3(8.0f, 0.0f, 0.0f)));
  hud::SpriteAnimation looping(2, true);
  looping.AddKey(new hud::SpriteTranslateAnimKey(0.0f, 2.0f, CVector3(0.0f, 4.0f, 0.0f)));
  sprite.AddAnimation(1, &once);
  sprite.AddAnimation(2, &looping);
  EXPECT_EQ(once.GetLastGoodKey()->GetRunTimeType(), &hud::SpriteTranslateAnimKey::ms_SpriteTranslateAnimKeyrttiobject);

  sprite.PlayAnimation(1);
  sprite.Update(1.0f, nullptr);
  sprite.Update(1.0f, nullptr);
  EXPECT_EQ(sprite.GetWidth(), 20.0f) << "half way";
  for (int update = 0; update < 10; ++update) sprite.Update(1.0f, nullptr);
  EXPECT_EQ(sprite.m_ends, 1);
  EXPECT_EQ(sprite.GetCurrentAnimation(), nullptr);
  EXPECT_EQ(sprite.GetWidth(), 30.0f);
  EXPECT_EQ(sprite.GetHeight(), 50.0f);
  EXPECT_EQ(sprite.GetOffset().x, 8.0f) << "the translation after its delay";

  // The event carries the animation's id itself in the pointer, not the address of one.
  void* args[] = {reinterpret_cast<void*>(uintptr_t(2))};
  sprite.SendEvent(hud::AnimatedSpriteObject::kPlayAnimationEvent, args);
  for (int update = 0; update < 10; ++update) sprite.Update(1.0f, nullptr);
  EXPECT_EQ(sprite.GetCurrentAnimation(), &looping);
  // Each round of two frames adds 4 to the offset and the next starts from there, so ten updates
  // give 5 * 4 = 20.
  EXPECT_EQ(sprite.GetOffset().y, 20.0f) << "five rounds of the loop";
  EXPECT_EQ(sprite.m_ends, 1);

  sprite.PlayAnimation(99);  // unknown: nothing changes
  EXPECT_EQ(sprite.GetCurrentAnimation(), &looping);
}

// Already at its target, the sprite keeps the first animation current without an end. The second
// one does change the alpha and ends: the faded part is cut to a whole number, so 255 - 63 = 192
// after one of four frames and 255 - 191 = 64 after three.
TEST_F(HudElementsTest, ATransitionToTheCurrentColourNeverEnds) {
  CountingSprite sprite;
  sprite.SetColor(CColor{10, 20, 30, 255});
  hud::SpriteAnimation same(1, false);
  same.AddKey(new hud::SpriteTransitionToColorAnimKey(0.0f, 2.0f, CColor{10, 20, 30, 255}));
  sprite.AddAnimation(1, &same);
  sprite.PlayAnimation(1);
  for (int update = 0; update < 50; ++update) sprite.Update(1.0f, nullptr);
  EXPECT_EQ(sprite.GetCurrentAnimation(), &same);
  EXPECT_EQ(sprite.m_ends, 0);

  hud::SpriteAnimation fade(2, false);
  fade.AddKey(new hud::SpriteTransitionToColorAnimKey(0.0f, 4.0f, CColor{10, 20, 30, 0}));
  sprite.AddAnimation(2, &fade);
  sprite.PlayAnimation(2);
  sprite.Update(1.0f, nullptr);
  EXPECT_EQ(sprite.GetColor().a, 192);
  sprite.Update(1.0f, nullptr);
  sprite.Update(1.0f, nullptr);
  EXPECT_EQ(sprite.GetColor().a, 64);
  sprite.Update(1.0f, nullptr);
  EXPECT_EQ(sprite.GetColor().a, 0);
  EXPECT_EQ(sprite.m_ends, 1);
}

TEST_F(HudElementsTest, RotationKeysTurnThePivot) {
  CountingSprite sprite;
  hud::SpriteAnimation turn(1, false);
  auto* toAngle = new hud::SpriteRotateWorldToAngleAnimKey;
  toAngle->m_duration = 4.0f;
  toAngle->m_targetAngle = 2.0f;
  turn.AddKey(toAngle);
  sprite.AddAnimation(1, &turn);
  sprite.SetPivotRotation(1.0f);
  sprite.PlayAnimation(1);
  sprite.Update(1.0f, nullptr);
  sprite.Update(1.0f, nullptr);
  sprite.Update(1.0f, nullptr);
  // Three updates turn the pivot by two frames' worth, 1 + (2 - 1) * 2 / 4 = 1.5; the fourth
  // reaches the target.
  EXPECT_FLOAT_EQ(sprite.GetPivotRotation(), 1.5f) << "two of four frames from where it started";
  sprite.Update(1.0f, nullptr);
  EXPECT_FLOAT_EQ(sprite.GetPivotRotation(), 2.0f);
}

// Teams 0 to 2 have a bead kind, and the kinds don't follow the team order; the numbers just
// outside that range give -1.
TEST(HudTeams, TheBeadKindOfATeam) {
  EXPECT_EQ(hud::GetTypeForTeam(0), 7);
  EXPECT_EQ(hud::GetTypeForTeam(1), 5);
  EXPECT_EQ(hud::GetTypeForTeam(2), 6);
  EXPECT_EQ(hud::GetTypeForTeam(3), -1);
  EXPECT_EQ(hud::GetTypeForTeam(-1), -1);
}

}  // namespace
