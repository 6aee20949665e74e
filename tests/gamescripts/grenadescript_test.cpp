// The grenade's first-person script driven through its weapon object, with the real bullet
// factory: the throw's strength, cooking and the grenade going off in the hand, the next grenade
// or the weapon switch after the last one, and the one shared fuse effect.
#include "gamescripts/grenadescript.h"

#include <gtest/gtest.h>

#include "firstpersonfakes.h"
#include "gamescripts/weaponscript.h"
#include "gfx/psmanager.h"
#include "player/playertuning.h"
#include "testing/particlesystemdouble.h"
#include "tests/weapons/bullet_fixture.h"
#include "weapons/thrownbullet.h"

namespace {

using namespace gamescripts_test::firstperson;
namespace GsWeaponEv = WeaponScriptEvent;
namespace GsEv = GrenadeScriptEvent;

using GrenadeRig = Rig<GrenadeScript, GrenadeScriptLifeManager, GrenadeScript::kClassKey>;

// Fuse length in timer frames, the unit that Frames() advances by, so the tests can stop just
// short of it or just past it.
constexpr float kGrFuse = 120.0f;
constexpr uint32_t kGrKind = 0xed497bea;

// Runs each test against the real bullet factory with one thrown definition, "Grenade". Timers
// move only when a test calls Frames(), and cooking is allowed by default through the profile
// option.
class GrenadeScriptTest : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    g_GameSettings.GetProfile()->m_optionBits = GrenadeScript::kCookingOption;
    ESM::Timer::Init();
    // The definition has to be complete before the factory's Init and before a rig binds, because
    // the script's fuse time is looked up from it by name CRC.
    g_BulletFactory.AllocateThrownDefsArray(1);
    ThrownBulletProperties* grenade = g_BulletFactory.AddThrownDef();
    ASSERT_NE(grenade, nullptr);
    grenade->m_nameCrc = Qel::CRC32::CalcString("Grenade");
    grenade->m_fFuse = kGrFuse;
    g_BulletFactory.Init();
  }
  void TearDown() override {
    ESM::Timer::Shutdown();
    // These statics outlive the fixture, so a hand-back that was never used or a changed option
    // would otherwise leak into the next test.
    CPSManager::s_pHandBackOnce = nullptr;
    g_GameSettings.GetProfile()->m_optionBits = 0;
    g_GameSettings.Core()->m_gameFlags = 0;
    OSHostUnmapPersistent();
    BulletTest::TearDown();
  }
  // Makes a single timer update of the given length, however long; a test that needs one update
  // per frame has to loop.
  static void Frames(float frames) { ESM::Timer::UpdateTimers(frames); }

  // A grenade in the hand and `reserve` more, started and idle.
  static GrenadeScript& StartIdle(GrenadeRig& rig, int16_t reserve = 3) {
    // A clip of one means that the round in the clip is the grenade in the hand; the others wait
    // in reserve.
    rig.props.m_clipSize = 1;
    rig.props.m_bulletCrc = Qel::CRC32::CalcString("Grenade");
    rig.props.m_kindCrc = kGrKind;
    rig.gun.m_roundsInClip = 1;
    rig.gun.m_reserveAmmo = reserve;
    // The properties are filled in before Bind, since the script already has its fuse time when
    // Bind returns.
    GrenadeScript& script = rig.Bind();
    rig.Send(GsWeaponEv::kStart);
    EXPECT_EQ(rig.State(), "Idle");
    return script;
  }
  // Cooks the grenade in the hand: "Prime" plays, and at its end the fuse burns.
  static void Cook(GrenadeRig& rig) {
    // For this weapon the reload event starts cooking. The state returns to "Idle" afterwards, so
    // a burning fuse shows in IsCooking(), not in the state name.
    rig.Send(GsWeaponEv::kReload);
    EXPECT_EQ(rig.State(), "Cooking");
    rig.Send(GsWeaponEv::kAnimationDone);
    EXPECT_EQ(rig.State(), "Idle");
  }
  // Walks the pool for the first slot in use, which has a nonzero serial, and returns null when no
  // grenade is live. Throws in these tests are recorded by the rig, so a grenade found here came
  // from a detonation in the hand.
  static CThrownBullet* FirstLiveGrenade() {
    for (auto it = g_BulletFactory.GetThrownPool().Begin(); !it.IsDone(); ++it)
      if (it->serial != 0) return dynamic_cast<CThrownBullet*>(it->object);
    return nullptr;
  }

  GrenadeRig m;
};

TEST_F(GrenadeScriptTest, TheFuseComesFromTheThrownDefinitionAndTheIdleIsSwitchable) {
  GrenadeScript& script = StartIdle(m);
  EXPECT_EQ(script.GetFuseTime(), kGrFuse);
  EXPECT_EQ(m.weapon.m_ready, 0);
  EXPECT_EQ(m.weapon.m_switchReady, 1);
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Idle", 0, 24, 0.01f}));

  // A bullet name with no definition still binds, and leaves the fuse at 0.
  GrenadeRig unknown;
  unknown.props.m_bulletCrc = Qel::CRC32::CalcString("NoSuchGrenade");
  EXPECT_EQ(unknown.Bind().GetFuseTime(), 0.0f);
}

TEST_F(GrenadeScriptTest, TheThrowsStrengthGrowsWithTheTimeFireIsHeld) {
  const float full = g_playerTuning.m_grenadeThrowChargeTime;
  // Strength is the held time as a share of the full charge time. A quarter of the charge plays
  // "Fire Soft" and three quarters plays "Fire"; holding for twice the charge time must stop near
  // 1, with 1.05 leaving room for a small overshoot.
  struct Case {
    float heldFrames;
    float least, most;
    const char* animation;
  } const cases[] = {
      {0.0f, 0.0f, 0.0f, "Fire Soft"},
      {0.25f * full, 0.25f, 0.25f, "Fire Soft"},
      {0.75f * full, 0.75f, 0.75f, "Fire"},
      {2.0f * full, 1.0f, 1.05f, "Fire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heldFrames);
    GrenadeRig rig;
    GrenadeScript& script = StartIdle(rig);
    rig.Send(GsWeaponEv::kFire);
    EXPECT_EQ(rig.State(), "Primed");
    EXPECT_EQ(*rig.rec.Last('a'), (Played{'a', "Prep", 0, 24, 0}));
    EXPECT_EQ(rig.weapon.m_switchReady, 0);
    // Time grows in whole frames, so the exact 0.25 and 0.75 cases hold only while a quarter of
    // the charge time is a whole number of frames.
    for (float held = 0.0f; held < c.heldFrames; held += 1.0f) Frames(1.0f);  // one update a frame
    rig.Send(GsWeaponEv::kStopFire);
    EXPECT_EQ(rig.State(), "Throwing");
    EXPECT_GE(script.GetThrowStrength(), c.least - 1e-4f);
    EXPECT_LE(script.GetThrowStrength(), c.most + 1e-4f);
    EXPECT_EQ(rig.rec.LastName('a'), c.animation);
    EXPECT_EQ(rig.rec.LastName('w'), c.animation);

    // The grenade leaves at the animation's cue, not at the release of fire, and carries the
    // strength that was set at the release.
    rig.Send(GsWeaponEv::kShootCue);
    ASSERT_EQ(rig.rec.throws.size(), 1u);
    EXPECT_EQ(rig.rec.throws[0].first, script.GetThrowStrength());
    EXPECT_EQ(rig.rec.throws[0].second, kGrFuse) << "an uncooked grenade has its whole fuse";
    EXPECT_EQ(rig.player.avatarEvents.back(), 5);
    EXPECT_EQ(rig.player.notes.back(), "throw");
  }
}

TEST_F(GrenadeScriptTest, AfterAThrowTheNextGrenadeIsRaisedHalfASecondLater) {
  StartIdle(m);
  m.Send(GsWeaponEv::kFire);
  m.Send(GsWeaponEv::kStopFire);
  m.Send(GsWeaponEv::kShootCue);
  // The rig only records the throw, so the test takes the round out of the clip itself; the script
  // then finds the hand empty and refills it from the reserve, 3 to 2.
  m.gun.DecreaseAmmoCount();  // the grenade left the hand
  m.Send(GsWeaponEv::kAnimationDone);
  EXPECT_EQ(m.State(), "GetGrenade");
  EXPECT_EQ(m.gun.m_roundsInClip, 1) << "the next one is in the hand";
  EXPECT_EQ(m.gun.m_reserveAmmo, 2);
  m.rec.played.clear();
  // Stops half a frame before the half second, and the next update ends half a frame after it, so
  // the raise must start between the two.
  Frames(0.5f * ESM::Timer::kFramesPerSecond - 0.5f);
  EXPECT_TRUE(m.rec.played.empty());
  Frames(1.0f);
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Raise", 0, 24, 0}));
  m.Send(GsWeaponEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
}

TEST_F(GrenadeScriptTest, TheLastGrenadeAsksForAWeaponSwitch) {
  StartIdle(m, 0);
  m.Send(GsWeaponEv::kFire);
  m.Send(GsWeaponEv::kStopFire);
  m.Send(GsWeaponEv::kShootCue);
  m.gun.DecreaseAmmoCount();
  m.Send(GsWeaponEv::kAnimationDone);
  EXPECT_EQ(m.State(), "GetGrenade");
  EXPECT_EQ(m.player.switches, 1);
  // With no grenade left to raise, the timer that would raise the next one is not started.
  EXPECT_FALSE(m.script().GetGetGrenadeTimer().IsLinked());
  m.Send(GsWeaponEv::kSwitchOut);
  m.Send(GsWeaponEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Inactive");
  EXPECT_EQ(m.player.toPlayer, std::vector<int>({13}));
}

TEST_F(GrenadeScriptTest, CookingNeedsTheOptionInSinglePlayerAndIsNeverRepeated) {
  // The option matters in single player only: without it the reload event leaves the script idle,
  // while multiplayer cooks even with the option bits at 0.
  struct Case {
    bool multiplayer;
    uint16_t options;
    bool cooks;
  } const cases[] = {{false, 0, false}, {false, GrenadeScript::kCookingOption, true}, {true, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.multiplayer);
    g_GameSettings.SetMultiplayer(c.multiplayer);
    g_GameSettings.GetProfile()->m_optionBits = c.options;
    GrenadeRig rig;
    StartIdle(rig);
    rig.Send(GsWeaponEv::kReload);
    EXPECT_EQ(rig.State(), c.cooks ? "Cooking" : "Idle");
    if (!c.cooks) continue;
    rig.Send(GsWeaponEv::kAnimationDone);
    EXPECT_TRUE(rig.script().IsCooking());
    EXPECT_EQ(rig.weapon.m_switchReady, 0) << "no switch with a lit fuse";
    // A second reload event while the fuse burns must not play "Prime" again or start the fuse
    // over.
    rig.Send(GsWeaponEv::kReload);
    EXPECT_EQ(rig.State(), "Idle") << "already cooking";
  }
  g_GameSettings.SetMultiplayer(false);
}

TEST_F(GrenadeScriptTest, ACookedThrowKeepsOnlyWhatIsLeftOfTheFuse) {
  StartIdle(m);
  Cook(m);
  // Burns 50 of the 120 frames, so the throw should carry a fuse of about 70.
  Frames(50.0f);
  m.Send(GsWeaponEv::kFire);
  m.Send(GsWeaponEv::kStopFire);
  m.Send(GsWeaponEv::kShootCue);
  ASSERT_EQ(m.rec.throws.size(), 1u);
  EXPECT_NEAR(m.rec.throws[0].second, kGrFuse - 50.0f, 0.01f);
  EXPECT_FALSE(m.script().IsCooking());
  Frames(kGrFuse);  // the cook timer still runs out, and finds nothing to do
  EXPECT_EQ(FirstLiveGrenade(), nullptr);
}

TEST_F(GrenadeScriptTest, ACookedGrenadeNeverThrownGoesOffAtThePlayer) {
  // A position away from the origin, so that a grenade left at a default place would fail the
  // centroid checks.
  m.player.SetPosition(CVector3(3.0f, 4.0f, 5.0f));
  StartIdle(m);
  Cook(m);
  // 119 frames in, nothing has gone off; the next 1.5 bring the total to 120.5, just past the
  // fuse.
  Frames(kGrFuse - 1.0f);
  EXPECT_EQ(FirstLiveGrenade(), nullptr);
  Frames(1.5f);
  EXPECT_EQ(m.State(), "Reloading");
  CThrownBullet* grenade = FirstLiveGrenade();
  ASSERT_NE(grenade, nullptr);
  EXPECT_TRUE(grenade->IsExplodedInHand());
  // The grenade made in the hand gets its own short fuse instead of the definition's 120 frames.
  EXPECT_NEAR(grenade->GetFuse(), GrenadeScript::kInHandDetonationFrames, 1e-5f);
  CVector3 centroid;
  m.player.GetCentroid(centroid);
  // Row 3 of the matrix holds the translation, which has to match the player's centroid rather
  // than his position.
  const CMatrix& at = grenade->GetTMLocalToWorld();
  EXPECT_NEAR(at.m[3][0], centroid.x, 1e-4f);
  EXPECT_NEAR(at.m[3][1], centroid.y, 1e-4f);
  EXPECT_NEAR(at.m[3][2], centroid.z, 1e-4f);
  EXPECT_EQ(m.gun.m_roundsInClip, 1) << "the hand is refilled";
  EXPECT_EQ(m.gun.m_reserveAmmo, 2) << "the grenade is spent";
  EXPECT_FALSE(m.script().IsCooking());
  EXPECT_TRUE(m.weapon.m_hidden);
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Reload", 0, 24, 0}));
  m.Send(GsWeaponEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
}

TEST_F(GrenadeScriptTest, TheLastGrenadeGoingOffInTheHandPlaysPrimedDeathAndSwitches) {
  // With no reserve the hand cannot be refilled, so "PrimedDeath" plays in place of "Reload" and a
  // weapon switch is requested.
  StartIdle(m, 0);
  Cook(m);
  Frames(kGrFuse + 0.5f);
  EXPECT_EQ(m.State(), "Reloading");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "PrimedDeath", 0, 24, 0}));
  EXPECT_EQ(m.player.switches, 1);
  EXPECT_EQ(m.gun.m_roundsInClip, 0);
}

TEST_F(GrenadeScriptTest, AnExhaustedPoolStillCostsTheGrenadeAndRefillsTheHand) {
  GameObjectFactory& pool = g_BulletFactory.GetThrownPool();
  // Creates grenades until the factory returns null, which means that the pool is full. The
  // assertion ends the loop should creation never fail.
  while (g_BulletFactory.CreateBullet(Qel::CRC32::CalcString("Grenade"), kGrKind, false, kOrigin, kAlongY, 0.0f,
                                      static_cast<EClsnId>(1), 0.0f, nullptr, 0u)) {
    ASSERT_LE(pool.GetNumUsed(), pool.GetCapacity());
  }
  StartIdle(m);
  Cook(m);
  // No grenade can be created for the detonation now, yet the count must change as usual: one
  // spent, one moved to the hand, leaving 1 and 2.
  Frames(kGrFuse + 0.5f);
  EXPECT_EQ(m.State(), "Reloading");
  EXPECT_EQ(m.gun.m_roundsInClip, 1);
  EXPECT_EQ(m.gun.m_reserveAmmo, 2);
  EXPECT_FALSE(m.script().IsCooking());
}

TEST_F(GrenadeScriptTest, SwitchingAwayAndBackClearsCooking) {
  StartIdle(m);
  Cook(m);
  m.Send(GsWeaponEv::kSwitchOut);
  m.Send(GsWeaponEv::kAnimationDone);
  m.Send(GsWeaponEv::kSwitchIn);
  EXPECT_FALSE(m.script().IsCooking()) << "the raise puts the fuse out";
  m.Send(GsWeaponEv::kAnimationDone);
  EXPECT_EQ(m.player.toPlayer, std::vector<int>({13, 14}));
  // Runs past the whole fuse to show that the old cook timer no longer sets anything off; the
  // reserve of 3 is untouched.
  Frames(kGrFuse + 1.0f);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_EQ(FirstLiveGrenade(), nullptr);
  EXPECT_EQ(m.gun.m_reserveAmmo, 3);
}

TEST_F(GrenadeScriptTest, TheHideCueHidesTheGrenadeAndShowsItOnlyWhileOneIsLeft) {
  StartIdle(m, 0);
  // The cue's argument picks the direction: a pointer to 0 hides the grenade, and no argument asks
  // to show it.
  int hide = 0;
  m.Send(GsEv::kHideCue, &hide);
  EXPECT_TRUE(m.weapon.m_hidden);
  m.Send(GsEv::kHideCue);
  EXPECT_FALSE(m.weapon.m_hidden);
  m.Send(GsEv::kHideCue, &hide);
  // Empties the hand while the grenade is hidden, so the show cue has to be refused.
  m.gun.m_roundsInClip = 0;
  m.Send(GsEv::kHideCue);
  EXPECT_TRUE(m.weapon.m_hidden) << "nothing left to show";
}

TEST_F(GrenadeScriptTest, OneFuseEffectOnlyForTheBurningFuseGrenadeAndNoneAfterARestart) {
  // Another grenade makes no effect.
  StartIdle(m);
  // The count of create calls is compared as well as the pointer, since a failed creation would
  // leave the pointer null too.
  const int calls = CPSManager::s_numCreateCalls;
  m.Send(GsWeaponEv::kReload);
  m.Send(GsEv::kFuseEffectCue);
  EXPECT_EQ(CPSManager::s_numCreateCalls, calls);
  EXPECT_EQ(GrenadeScript::GetFuseEffect(), nullptr);

  GrenadeRig fused;
  // The effect depends on the weapon's definition, so it is set before the script is bound and
  // started.
  fused.weapon.m_weaponCrc = GrenadeScript::kFuseGrenadeDefinition;
  StartIdle(fused);
  auto* first = new tools::ParticleSystemDouble;
  // The particle manager returns this double from its next create call, which lets the test
  // recognise the effect the script keeps.
  CPSManager::s_pHandBackOnce = first;
  fused.Send(GsWeaponEv::kReload);
  fused.Send(GsEv::kFuseEffectCue);
  EXPECT_EQ(CPSManager::s_lastEffectKey, GrenadeScript::kFuseEffect);
  EXPECT_EQ(GrenadeScript::GetFuseEffect(), first);

  auto* second = new tools::ParticleSystemDouble;
  CPSManager::s_pHandBackOnce = second;
  fused.Send(GsEv::kFuseEffectCue);
  EXPECT_FALSE(first->IsActive()) << "the earlier effect is put out";
  EXPECT_EQ(GrenadeScript::GetFuseEffect(), second);

  // The level's restart takes every particle system; the shared effect goes with it.
  delete second;
  // Deleting the effect elsewhere must clear the shared pointer as well; otherwise the hide cue
  // below would reach a destroyed object.
  EXPECT_EQ(GrenadeScript::GetFuseEffect(), nullptr);
  int hide = 0;
  fused.Send(GsEv::kHideCue, &hide);  // would put out the effect: there is none
  EXPECT_EQ(GrenadeScript::GetFuseEffect(), nullptr);
  // Putting the first effect out did not destroy it, so the test still has to delete it.
  delete first;
}

}  // namespace
