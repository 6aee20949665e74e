// The avatar's health: floors, medkits, the feedback of a hit and regeneration.
#include <gtest/gtest.h>

#include "ai/damageevent.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/fader.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "testing/camerahooks.h"
#include "testing/testplayer.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hitindicator.h"
#include "userinterface/spriteobject.h"

namespace health_test {
namespace {

// Settings and statistics in the persistent block, the level's flash colour (alpha 255), the
// fader, and a player seen through a camera whose HUD shows hits.
class Health : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mapping comes first because the settings written next live in that block; TearDown
    // unmaps it last for the same reason.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    g_GameSettings.Core()->m_numPlayers = 1;
    Level::InitClass();
    CFader::InitClass();
    CFader::Reset();
    m_camera.GetHUD()->SetHitIndicator(&m_indicator);
    // The pieces join the camera's display.
    CHeadsUpDisplay::ms_pActiveHUD = m_camera.GetHUD();
    m_indicator.Initialize(0);
    m_player.SetCamera(&m_camera);
    m_player.SetPosition(CVector3(10.0f, 10.0f, 0.0f));
  }
  void TearDown() override {
    // The camera is declared before the indicator and so outlives it; without this the HUD would
    // keep a pointer to a destroyed indicator.
    m_camera.GetHUD()->SetHitIndicator(nullptr);
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    CFader::Reset();
    g_cheats.Reset();
    OSHostUnmapPersistent();
  }
  // A bullet travelling along `direction`, or an explosion or melee blow at `at`.
  static DamageEvent Bullet(float amount, const CVector3& direction) {
    DamageEvent e;
    e.InitializeAsGenericDamage(nullptr, nullptr, amount);
    e.m_kind = DamageEvent::kBullet;
    e.m_vTravelDirection = direction;
    return e;
  }
  static DamageEvent Explosion(float amount, const CVector3& at) {
    DamageEvent e;
    e.InitializeAsExplosionDamage(nullptr, nullptr, amount, at);
    return e;
  }
  // ModifyHealth takes a signed change, hence the minus. The feedback is played second, so it is
  // judged on the health the hit left. Whether the hit crossed the quarter is not worked out here:
  // the test states it through `crossed`.
  void Hit(const DamageEvent& e, bool crossed = false) {
    m_player.ModifyHealth(-e.GetDamage(), e);
    m_player.PlayDamage(e, crossed);
  }
  // This reads the alpha the fader is heading for, so a test need not advance the fader first.
  float FlashAlpha() const { return CFader::GetFullscreenState().target[3]; }
  // The piece of the hit indicator that is lit, -1 for none.
  int LitPiece() const {
    // The lowest lit index wins, so a test with a second hit must dim the pieces in between or an
    // earlier one may answer.
    for (int i = 0; i < hud::HitIndicator::kNumPieces; ++i)
      if (m_indicator.GetPiece(i)->IsVisible()) return i;
    return -1;
  }
  void DimAllPieces() {
    for (int i = 0; i < hud::HitIndicator::kNumPieces; ++i) m_indicator.GetPiece(i)->SetVisibility(false);
  }

  // Members are destroyed in reverse order, so the player goes before the camera it points to.
  CCamera m_camera;
  hud::HitIndicator m_indicator{1};
  tools::TestPlayer m_player;
};

TEST_F(Health, AMedkitHealsUpToTheMaximumOnlyAndIsNotUsedAtFullHealth) {
  const float max = m_player.GetHealthMax();
  // A medkit restores a share of the maximum, not of what is missing. The low case expects the
  // full share on top of 0.2, which holds only while the tuned fraction is at most 0.8.
  const float share = g_playerTuning.m_medkitHealFraction * max;
  struct Case {
    const char* what;
    float health, expected;
    int medkitsLeft;
  } const cases[] = {
      {"full health", max, max, 2},
      {"99 %", 0.99f * max, max, 1},
      {"low", 0.2f * max, 0.2f * max + share, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_player.SetHealth(c.health);
    m_player.SetMedkits(2);
    m_player.ActivateMedkit();
    EXPECT_FLOAT_EQ(m_player.GetHealth(), c.expected);
    EXPECT_EQ(m_player.GetMedkitCount(), c.medkitsLeft);
  }
  m_player.SetMedkits(0);
  m_player.SetHealth(10.0f);
  m_player.ActivateMedkit();
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 10.0f) << "no medkit";
  // The setter returns the count it kept, here cut to the tuned maximum.
  EXPECT_EQ(m_player.SetMedkits(1000), g_playerTuning.m_medkitMax);
}

TEST_F(Health, FloorsKeepTheHealthUpWhileTheyHold) {
  g_cheats.m_switch[0] = 1;
  m_player.ModifyHealth(-500.0f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 5.0f) << "immortality";
  g_cheats.Reset();
  m_player.SetHealth(m_player.GetHealthMax());

  // Invincible at half health for 60 frames, as after a revive.
  m_player.SetInvincibility(true, 60.0f, 0.5f);
  // From 100 the hit alone would leave 20; the floor of half the maximum holds the health at 50.
  Hit(Bullet(80.0f, CVector3(1.0f, 0.0f, 0.0f)));
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 50.0f);
  m_player.BeginUpdate(30.0f);
  EXPECT_TRUE(m_player.IsInvincible());
  // 30 + 31 = 61 frames exceed the 60 granted, so the next hit of 30 goes below the old floor,
  // from 50 to 20.
  m_player.BeginUpdate(31.0f);
  EXPECT_FALSE(m_player.IsInvincible());
  Hit(Bullet(30.0f, CVector3(1.0f, 0.0f, 0.0f)));
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 20.0f) << "after its time";
}

TEST_F(Health, ZeroDamageChangesNothingAndPlaysNothing) {
  const DamageEvent none = Bullet(0.0f, CVector3(1.0f, 0.0f, 0.0f));
  EXPECT_FALSE(m_player.ModifyHealth(0.0f, none));
  // The flag claims a crossing, yet without damage no piece may light and no shake may start.
  m_player.PlayDamage(none, true);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), m_player.GetHealthMax());
  EXPECT_FALSE(m_player.TookDamage());
  EXPECT_EQ(LitPiece(), -1);
  EXPECT_EQ(m_camera.m_shaker.m_timeLeft, 0.0f);
}

TEST_F(Health, TheHitIndicatorSectorFollowsTheDirection) {
  // Sectors run from -y (0) through -x (2) and +y (4) to +x (6), with the odd ones between them.
  // (0.5, -1) already counts as 7 although it is nearer to -y than to the diagonal.
  struct Case {
    CVector3 d;
    int sector;
  } const cases[] = {
      {{1.0f, 0.0f, 0.0f}, 6},  {{-1.0f, 0.0f, 0.0f}, 2}, {{0.5f, -1.0f, 0.0f}, 7}, {{0.0f, 1.0f, 0.0f}, 4},
      {{0.0f, -1.0f, 0.0f}, 0}, {{0.7f, 0.7f, 0.0f}, 5},  {{-0.7f, 0.7f, 0.0f}, 3}, {{-0.7f, -0.7f, 0.0f}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Player::GetHitIndicatorDirection(c.d), c.sector) << c.d.x << ", " << c.d.y;
  // A bullet shows where it travels; the hit shakes the camera.
  Hit(Bullet(5.0f, CVector3(0.0f, 1.0f, 0.0f)));
  // The piece's index is the sector itself: +y is 4 in the table above.
  EXPECT_EQ(LitPiece(), 4);
  EXPECT_GT(m_camera.m_shaker.m_timeLeft, 0.0f);
  EXPECT_TRUE(m_player.TookDamage());
}

// An explosion 2 left and 2 ahead of the avatar comes from ahead left: the difference of the
// positions, (2, -2), is normalised before its sector is chosen (unnormalised it would read as
// straight from the side).
TEST_F(Health, AnExplosionsDirectionIsNormalisedAndOneWhereThePlayerStandsShowsNoSector) {
  // Player minus explosion is (10 - 8, 10 - 12) = (2, -2), about (0.71, -0.71) at unit length,
  // which lies between +x (6) and -y (0).
  Hit(Explosion(5.0f, CVector3(8.0f, 12.0f, 0.0f)));
  EXPECT_EQ(LitPiece(), 7);
  DimAllPieces();
  // The difference is zero here and has no direction, so no piece may light.
  Hit(Explosion(5.0f, CVector3(10.0f, 10.0f, 0.0f)));
  EXPECT_EQ(LitPiece(), -1);
}

// The level's flash alpha is 255.
TEST_F(Health, TheRedFlashIsFullWhenTheHitCrossesAQuarterAndAFifthOfItAtTwentyPercent) {
  // The maximum is 100, so the numbers read as percentages. The first two cases both leave 20, and
  // only the crossing flag separates the full flash from the weak one. A fifth of 255 is 51, but
  // the expected value is 50 because the fraction is cut off, not rounded.
  struct Case {
    const char* what;
    float before, damage;
    bool crossed;
    float alpha;
  } const cases[] = {
      {"30 % to 20 %", 30.0f, 10.0f, true, 255.0f},
      {"a hit leaving 20 %: a fifth, truncated", 24.0f, 4.0f, false, 50.0f},
      {"a hit leaving 24 %: not below 32", 25.0f, 1.0f, false, 32.0f},
      {"above a quarter", 60.0f, 10.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the last case, which expects no flash, would still see the 32 of the case
    // before it.
    CFader::Reset();
    m_player.SetHealth(c.before);
    Hit(Bullet(c.damage, CVector3(1.0f, 0.0f, 0.0f)), c.crossed);
    EXPECT_EQ(FlashAlpha(), c.alpha);
  }
}

TEST_F(Health, MultiplayerRegenerationWaitsForItsDelayAndStopsAtTheMaximum) {
  m_player.SetHealth(50.0f);
  // A delay of one second and 30 health per second; updates are given in frames, 59.94 to the
  // second.
  m_player.SetHealthRegeneration(1.0f, 30.0f);
  m_player.UpdateHealth(59.94f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 50.0f) << "single player never regenerates";
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer;
  m_player.UpdateHealth(29.97f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 50.0f) << "half the delay";
  // The update that ends the delay adds no health itself. The single-player second above did not
  // count towards the delay either, or the health would have risen by now.
  m_player.UpdateHealth(29.97f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 50.0f) << "the delay has run out";
  m_player.UpdateHealth(59.94f);
  EXPECT_NEAR(m_player.GetHealth(), 80.0f, 1e-3f);
  // Five seconds would add 150 to the 80 reached, so the maximum has to stop it.
  m_player.UpdateHealth(5.0f * 59.94f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), m_player.GetHealthMax());
}

}  // namespace
}  // namespace health_test
