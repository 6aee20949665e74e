// The firearms' first-person script driven through its weapon object: shots, dry fire and the
// automatic reload, the bullet-by-bullet reload, aiming, melee, the swap reports, the fidget and
// the revive.
#include "gamescripts/weaponscript.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "firstpersonfakes.h"
#include "game_logic/multiplayerlevelender.h"
#include "gamerecords/gamesettings.h"
#include "gfx/sprite.h"

namespace {

using namespace gamescripts_test::firstperson;
namespace WsEv = WeaponScriptEvent;

using WeaponRig = Rig<WeaponScript, WeaponScriptManager, WeaponScript::kClassKey>;

// GoogleTest builds a new fixture for each test, so the rig in `m` starts unbound every time and
// no weapon, player or recorder state carries over from one test to the next.
class WeaponScriptTest : public FirstPersonFixture {
 protected:
  // Started and idle, with nothing recorded yet.
  WeaponScript& StartIdle() {
    // Binding comes before any event, as the script has to be attached to the weapon object that
    // Send drives. The script is Inactive until the start event reaches it.
    WeaponScript& script = m.Bind();
    m.Send(WsEv::kStart);
    EXPECT_EQ(m.State(), "Idle");
    Forget();
    return script;
  }
  // Clears only the played animations, the messages to the player and the notes. The avatar
  // events, the aims and counters such as dryFires and loopsEnded run on from the start, which is
  // why tests after StartIdle read avatarEvents through back().
  void Forget() {
    m.rec.played.clear();
    m.player.toPlayer.clear();
    m.player.notes.clear();
  }
  // A frame of the fire control held: fire, then the shot's cue and the end of the fire
  // animation when asked.
  void Hold() { m.Send(WsEv::kFire); }
  // This event is what ends a press. However many kFire events arrive without it, they count as
  // one press.
  void Release() { m.Send(WsEv::kStopFire); }

  WeaponRig m;
};

TEST_F(WeaponScriptTest, StartsInactiveAndStartOrActivateMakeItReady) {
  // Each start event gets its own rig, because the first one already takes the script out of
  // Inactive.
  for (uint32_t start : {WsEv::kStart, WsEv::kActivate}) {
    SCOPED_TRACE(start);
    WeaponRig rig;
    WeaponScript& script = rig.Bind();
    EXPECT_EQ(rig.State(), "Inactive");
    EXPECT_TRUE(script.MayRefire());
    EXPECT_TRUE(script.IsDryFireClickArmed());
    rig.Send(start);
    EXPECT_EQ(rig.State(), "Idle");
    EXPECT_EQ(rig.weapon.m_ready, 1);
    EXPECT_EQ(rig.weapon.m_switchReady, 1);
    // Exactly one avatar event, 0, is sent on the way to Idle. Firing sends 2 and a reload sends
    // 4, as later tests check.
    EXPECT_EQ(rig.player.avatarEvents, std::vector<int>({0}));
    // Entering Idle also arms the fidget timer; the fidget test below follows it until it runs
    // out.
    EXPECT_TRUE(rig.script().GetFidgetTimer().IsLinked());
    // Without "IdleRunWalkBlend" the arms idle on partition 1.
    EXPECT_EQ(*rig.rec.Last('a'), (Played{'a', "Idle", 1, -1, 0.15f}));
    EXPECT_EQ(rig.rec.LastName('w'), "Idle");
  }
}

TEST_F(WeaponScriptTest, ASemiAutomaticWeaponFiresOncePerPressHoweverLongHeld) {
  StartIdle();
  m.props.m_kick = 2.0f;
  // Ten kFire events make up one press: the first moves Idle to Firing and the other nine must
  // change nothing.
  for (int frame = 0; frame < 10; ++frame) Hold();
  EXPECT_EQ(m.State(), "Firing");
  // The fourth value of a Played record is the event tied to the end of the animation. Here it is
  // kFireAnimationDone, which the test sends itself further down.
  EXPECT_EQ(
      std::count(m.rec.played.begin(), m.rec.played.end(), Played{'a', "Fire", 0, int(WsEv::kFireAnimationDone), 0}),
      1);
  EXPECT_GT(m.player.GetPendingPitchKick(), 0.0f) << "the first shot kicks";
  // Both flags were 1 in Idle and both drop while Firing. A reload drops only m_ready.
  EXPECT_EQ(m.weapon.m_ready, 0);
  EXPECT_EQ(m.weapon.m_switchReady, 0);
  EXPECT_EQ(m.player.notes, std::vector<std::string>({"fire"}));
  EXPECT_EQ(m.player.avatarEvents.back(), 2);

  // The test plays the animation's part: first the cue that the shot is counted by, then the end
  // event that leaves Firing.
  m.Send(WsEv::kShootCue);
  EXPECT_EQ(m.rec.shots, 1);
  EXPECT_EQ(m.rec.lastShot, std::make_pair(2, 127));
  m.Send(WsEv::kFireAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_EQ(m.rec.loopsEnded, 1) << "leaving Firing ends the firing loop";
  // The press outlives the Firing state. Back in Idle without a kStopFire, ten more kFire events
  // must not start a second shot.
  for (int frame = 0; frame < 10; ++frame) Hold();
  EXPECT_EQ(m.State(), "Idle") << "still the same press";

  Release();
  Hold();
  EXPECT_EQ(m.State(), "Firing") << "a new press";
}

TEST_F(WeaponScriptTest, AnAutomaticWeaponRefiresOnceItsDelayRunsOut) {
  StartIdle();
  // With this set, holding the control fires again from within Firing. No end event is sent
  // anywhere in this test.
  m.props.m_autoRefire = 1;
  Hold();
  ASSERT_EQ(m.State(), "Firing");
  m.gun.m_cooldown = 5.0f;
  Hold();
  // The two records are the first shot's "Fire" on the arms and on the weapon. A refire let
  // through too early would add more.
  EXPECT_EQ(m.rec.played.size(), 2u) << "the delay has not run out";
  m.gun.m_cooldown = 0.0f;
  Hold();
  EXPECT_EQ(
      std::count(m.rec.played.begin(), m.rec.played.end(), Played{'a', "Fire", 0, int(WsEv::kFireAnimationDone), 0}),
      2);

  // An early refire window with the trigger let go also lets the next shot through.
  m.gun.m_cooldown = 5.0f;
  // The cooldown still stands at 5, so an ordinary refire is blocked here. The release and the
  // early refire flag together are what let the third shot through.
  Release();
  m.gun.SetEarlyRefire(true);
  Hold();
  EXPECT_EQ(
      std::count(m.rec.played.begin(), m.rec.played.end(), Played{'a', "Fire", 0, int(WsEv::kFireAnimationDone), 0}),
      3);
  // The shot uses up the early window: the flag and the remembered release are both cleared, so
  // another early shot needs both again.
  EXPECT_FALSE(m.gun.HasFlag(CWeapon::kFlagEarlyRefire));
  EXPECT_EQ(m.gun.m_triggerReleased, 0);
}

TEST_F(WeaponScriptTest, AnEmptyClipClicksOncePerPressAndReloadsWhenThereIsReserve) {
  StartIdle();
  // With neither clip nor reserve there is nothing to reload from, so a press gives one click and
  // the script stays in Idle.
  m.gun.m_roundsInClip = 0;
  m.gun.m_reserveAmmo = 0;
  for (int frame = 0; frame < 5; ++frame) Hold();
  EXPECT_EQ(m.rec.dryFires, 1);
  EXPECT_EQ(m.State(), "Idle");
  Release();
  Hold();
  EXPECT_EQ(m.rec.dryFires, 2) << "the next press clicks again";
  EXPECT_EQ(m.State(), "Idle");

  Release();
  m.gun.m_reserveAmmo = 10;
  Hold();
  EXPECT_EQ(m.rec.dryFires, 3);
  // The count has run since the start of the test, so 1 also shows that the two earlier presses,
  // without reserve, never entered Firing.
  EXPECT_EQ(m.rec.loopsEnded, 1) << "it passed through Firing";
  EXPECT_EQ(m.State(), "Reloading") << "the automatic reload";
  EXPECT_EQ(m.rec.reloadsStarted, 1);
  EXPECT_TRUE(m.rec.Has('a', "Reload"));
  // A dry press notes no "fire". Only one "stop fire" appears although the control was let go
  // twice before, and it comes ahead of "reload" because Firing is left before the reload begins.
  EXPECT_EQ(m.player.notes, std::vector<std::string>({"stop fire", "reload"}));
}

TEST_F(WeaponScriptTest, TheLastRoundPlaysFireLastWhenTheWeaponHasIt) {
  struct Case {
    // Rounds in the clip before the shot, so 1 means that this shot empties it. With 2 rounds the
    // weapon plays plain "Fire" even if it has "FireLast".
    int16_t clip;
    bool hasFireLast;
    const char* weapon;
  } const cases[] = {{1, true, "FireLast"}, {2, true, "Fire"}, {1, false, "Fire"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    WeaponRig rig;
    rig.Bind();
    if (c.hasFireLast) rig.AddWeaponControl("FireLast");
    rig.Send(WsEv::kStart);
    rig.gun.m_roundsInClip = c.clip;
    rig.Send(WsEv::kFire);
    EXPECT_EQ(rig.rec.LastName('w'), c.weapon);
    // Only the weapon's animation changes for the last round; the arms play "Fire" in all three
    // cases.
    EXPECT_EQ(rig.rec.LastName('a'), "Fire");
  }
}

TEST_F(WeaponScriptTest, AMagazineReloadEndsWithItsAnimation) {
  StartIdle();
  m.gun.m_roundsInClip = 2;
  m.Send(WsEv::kReload);
  EXPECT_EQ(m.State(), "Reloading");
  EXPECT_EQ(m.weapon.m_ready, 0);
  // Unlike firing, a reload leaves m_switchReady at 1.
  EXPECT_EQ(m.weapon.m_switchReady, 1);
  // The reload takes the aim down with a 0. In aim toggle mode it sends a 1 instead, as the toggle
  // test below shows.
  EXPECT_EQ(m.player.aims, std::vector<int>({0}));
  EXPECT_EQ(m.player.avatarEvents.back(), 4);
  // Without a "ReloadAddBullet" animation on the arms, a single end event finishes the whole
  // reload.
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_EQ(m.player.notes, std::vector<std::string>({"reload", "stop reload"}));
}

TEST_F(WeaponScriptTest, ABulletByBulletReloadLoadsUntilFullOrStoppedAfterALoadedBullet) {
  // This arms animation is what turns the reload into the bullet-by-bullet kind: an opening
  // "Reload", then "ReloadAddBullet" for the bullets, then "ReloadDone".
  m.AddArmsControl("ReloadAddBullet");
  StartIdle();

  // Started with a full clip: "ReloadDone" follows "Reload" at once.
  m.Send(WsEv::kReload);
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.rec.LastName('a'), "ReloadDone");
  EXPECT_EQ(m.rec.LastName('w'), "ReloadDone");
  // The gun's reload flag clears as soon as "ReloadDone" starts, while the script stays in
  // Reloading until that animation ends. The two must not be taken for the same thing.
  EXPECT_FALSE(m.gun.IsReloading());
  EXPECT_EQ(m.State(), "Reloading");
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");

  // Fire before any bullet went in does not stop the reload.
  m.gun.m_roundsInClip = 0;
  m.Send(WsEv::kReload);
  ASSERT_EQ(m.State(), "Reloading");
  // Fire during the reload only records a request. It is looked at when the current animation
  // ends, and it counts only once a bullet has gone in.
  m.Send(WsEv::kFire);
  EXPECT_TRUE(m.script().IsReloadInterruptRequested());
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.rec.LastName('a'), "ReloadAddBullet") << "no bullet loaded yet";
  // The clip goes from 0 to 1 here. At the next end event the request recorded earlier finds a
  // loaded bullet, so "ReloadDone" plays instead of another "ReloadAddBullet".
  m.weapon.ReloadSingle();  // the reload cue of a bullet-by-bullet weapon
  EXPECT_EQ(m.gun.m_roundsInClip, 1);
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.rec.LastName('a'), "ReloadDone") << "stopped after the bullet";
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
}

// Raising an empty weapon starts the automatic reload unless the level's end is under way.
void WsReraise(WeaponRig& rig) {
  // The first end event finishes the lowering and leaves the script Inactive, the state from which
  // kSwitchIn raises the weapon. The second finishes the raising, after which the script rests in
  // Idle or goes on to the automatic reload.
  rig.Send(WsEv::kSwitchOut);
  rig.Send(WsEv::kAnimationDone);
  rig.Send(WsEv::kSwitchIn);
  rig.Send(WsEv::kAnimationDone);
}

TEST_F(WeaponScriptTest, NoAutomaticReloadWhileTheLevelEnds) {
  StartIdle();
  m.gun.m_roundsInClip = 0;
  Game::s_Game.GetGameFlow().m_endTimer = 2.0f;
  WsReraise(m);
  EXPECT_EQ(m.State(), "Idle") << "the level's end is counting";
  EXPECT_EQ(m.rec.reloadsStarted, 0);

  // The timer belongs to the global game object, so putting it back to 0 both allows the reload
  // here and leaves nothing running for later tests.
  Game::s_Game.GetGameFlow().m_endTimer = 0.0f;
  WsReraise(m);
  EXPECT_EQ(m.State(), "Reloading");
}

// In a multiplayer round the end-of-match camera is what counts, not the single-player timer.
TEST_F(WeaponScriptTest, NoAutomaticReloadWhileTheEndOfMatchCameraHoldsTheView) {
  g_GameSettings.SetMultiplayer(true);
  MultiPlayerLevelEnder::InitClass();
  StartIdle();
  m.gun.m_roundsInClip = 0;
  // Adding the sequence to the scene does not block reloads yet. That starts only when its first
  // update takes the camera.
  MultiPlayerLevelEnder::AddToSceneGraph(TEAM_NONE, -1, 1000.0f, false, false);
  WsReraise(m);
  EXPECT_EQ(m.State(), "Reloading") << "the sequence has not taken the camera yet";
  m.Send(WsEv::kAnimationDone);
  // Emptied again so that the next raise has a reason to reload. Otherwise staying in Idle would
  // prove nothing about the camera.
  m.gun.m_roundsInClip = 0;
  MultiPlayerLevelEnder::Get().BeginUpdate(1.0f);  // its first frame takes the camera
  ASSERT_TRUE(MultiPlayerLevelEnder::IsUsingStaticCam());
  WsReraise(m);
  EXPECT_EQ(m.State(), "Idle") << "the end-of-match camera is in use";

  MultiPlayerLevelEnder::Reset();
  // The raise before this one started no reload, so the clip is still empty and only the camera
  // has changed.
  WsReraise(m);
  EXPECT_EQ(m.State(), "Reloading") << "the camera was given back";
  // The setting is global, so it is switched back for the tests that run afterwards.
  g_GameSettings.SetMultiplayer(false);
}

TEST_F(WeaponScriptTest, ASwitchLowersReportsOutRaisesAndReportsIn) {
  StartIdle();
  // The flag is set on the gun directly while the script is in Idle, so it must be the switch-out
  // itself that clears it.
  m.gun.m_uFlags |= CWeapon::kFlagReloading;
  m.Send(WsEv::kSwitchOut);
  EXPECT_EQ(m.State(), "SwappingOut");
  EXPECT_FALSE(m.gun.IsReloading()) << "a reload in progress is dropped";
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Lower", 0, 24, 0}));
  // The switch-out report, 13, waits until the lowering animation has ended. In the same way 14
  // follows only after the raise.
  EXPECT_TRUE(m.player.toPlayer.empty());
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Inactive");
  EXPECT_EQ(m.player.toPlayer, std::vector<int>({13}));

  m.Send(WsEv::kSwitchIn);
  EXPECT_EQ(m.State(), "SwappingIn");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Raise", 0, 24, 0}));
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_EQ(m.player.toPlayer, std::vector<int>({13, 14}));
}

TEST_F(WeaponScriptTest, AWeaponObjectWithoutAPlayerGetsNoSwapReports) {
  m.Bind();
  // The rig's own player object stays alive and keeps its message list, so the test can see that
  // nothing was sent to it. The script must still reach Idle without a player.
  m.weapon.SetPlayer(nullptr);
  m.Send(WsEv::kSwitchIn);
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_TRUE(m.player.toPlayer.empty());
}

TEST_F(WeaponScriptTest, AimingSightsInAndOutWithTheFallbacksOfMissingAnimations) {
  StartIdle();
  // The script looks at this flag again when the sight-in ends. If it is off by then, the script
  // goes to AimOut instead of AimIdle, as the next test shows.
  m.player.Enable(WeaponScript::kAimingFlag);
  // No "SightIn" on the arms: "AimIdle" with the 20-frame timer.
  m.AddArmsControl("AimIdle");
  m.Send(WsEv::kAim);
  EXPECT_EQ(m.State(), "AimIn");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "AimIdle", 0, int(WsEv::kSightInDone), 0}));
  EXPECT_EQ(m.player.notes, std::vector<std::string>({"aim"}));
  // One frame short of the timer's 20. The 1.5 frames that follow bring the total to 20.5, so the
  // timer runs out without the test sending kSightInDone.
  Frames(19.0f);
  EXPECT_EQ(m.State(), "AimIn");
  Frames(1.5f);
  EXPECT_EQ(m.State(), "AimIdle");

  m.Send(WsEv::kStopAim);
  EXPECT_EQ(m.State(), "AimOut");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Idle", 0, int(WsEv::kSightOutDone), 0})) << "no SightOut";
  m.Send(WsEv::kSightOutDone);
  EXPECT_EQ(m.State(), "Idle");
}

TEST_F(WeaponScriptTest, LettingGoOfAimBeforeTheSightInEndsGoesToAimOut) {
  StartIdle();
  m.AddArmsControl("SightIn");
  m.AddArmsControl("SightOut");
  m.player.Enable(WeaponScript::kAimingFlag);
  m.Send(WsEv::kAim);
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "SightIn", 0, int(WsEv::kSightInDone), 0}));
  // The control is let go while "SightIn" still plays. The state changes only when that animation
  // ends.
  m.player.Disable(WeaponScript::kAimingFlag);
  m.Send(WsEv::kSightInDone);
  EXPECT_EQ(m.State(), "AimOut");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "SightOut", 0, int(WsEv::kSightOutDone), 0}));
}

TEST_F(WeaponScriptTest, AScopedWeaponHidesWeaponAndArmsInAimIdleAndAimedFireUsesAimFire) {
  StartIdle();
  m.AddArmsControl("SightIn");
  m.AddWeaponControl("AimFire");
  // Having an overlay is what makes the weapon scoped. The sprite needs no picture, since the test
  // looks only at the hidden and shown flags.
  m.weapon.SetAimOverlay(new CSprite(static_cast<ShapeFile*>(nullptr)));
  m.player.Enable(WeaponScript::kAimingFlag);
  m.Send(WsEv::kAim);
  m.Send(WsEv::kSightInDone);
  EXPECT_EQ(m.State(), "AimIdle");
  EXPECT_TRUE(m.weapon.m_hidden);
  EXPECT_TRUE(m.weapon.m_overlayShown);
  EXPECT_EQ(m.arms.m_hidden, 1);

  m.Send(WsEv::kFire);
  EXPECT_EQ(m.State(), "AimFiring");
  EXPECT_EQ(m.rec.LastName('w'), "AimFire");
  // The arms play "AimFire" too, although only the weapon was given a control of that name.
  EXPECT_EQ(m.rec.LastName('a'), "AimFire");
  m.Send(WsEv::kFireAnimationDone);
  EXPECT_EQ(m.State(), "AimIdle");
}

TEST_F(WeaponScriptTest, AReloadInAimToggleModeTakesAimDownAndPutsItBack) {
  StartIdle();
  m.rec.aimToggle = true;
  m.player.Enable(WeaponScript::kAimingFlag);
  m.gun.m_roundsInClip = 1;
  m.Send(WsEv::kReload);
  // In toggle mode the same value, 1, flips the aim either way: the first takes it down for the
  // reload and the second puts it back.
  EXPECT_EQ(m.player.aims, std::vector<int>({1}));
  EXPECT_TRUE(m.script().WillReAimAfterReload());
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.player.aims, std::vector<int>({1, 1})) << "aiming back on";
}

TEST_F(WeaponScriptTest, MeleeWithAndWithoutTheWeaponsOwnAnimation) {
  StartIdle();
  m.Send(WsEv::kMelee);
  EXPECT_EQ(m.State(), "Idle") << "no melee animation: through MeleeAttacking in one step";
  EXPECT_TRUE(m.rec.rumbles.empty());

  m.props.m_melee = 1;
  // The rumble list records the player index it was sent for, so {1} shows that the script passes
  // on its own player's index.
  m.player.SetPlayerIndex(1);
  m.Send(WsEv::kMelee);
  EXPECT_EQ(m.State(), "MeleeAttacking");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Melee", 0, int(WsEv::kMeleeDone), 0}));
  EXPECT_EQ(m.rec.rumbles, std::vector<int>({1}));
  m.Send(WsEv::kMeleeDone);
  EXPECT_EQ(m.State(), "Idle");
}

TEST_F(WeaponScriptTest, TheFidgetWaitsForTheDrawnDelayOfStandingStill) {
  m.AddArmsControl("Fidget");
  WeaponScript& script = StartIdle();
  // The delay is drawn at random between the two limits, so the times below are computed from it
  // and not written as fixed numbers.
  const float delay = script.GetFidgetDelay();
  EXPECT_GE(delay, WeaponScript::kFidgetMinSeconds);
  EXPECT_LE(delay, WeaponScript::kFidgetMaxSeconds);
  EXPECT_NEAR(script.GetFidgetTimer().GetTime(), delay * ESM::Timer::kFramesPerSecond, 0.01f);

  m.player.SetTimeStill(delay - 2.0f);
  Frames(delay * ESM::Timer::kFramesPerSecond + 0.5f);
  EXPECT_EQ(m.State(), "Idle") << "not still long enough";
  // A player who has not stood still long enough does not cause a new draw. The same delay is kept
  // and checked again one second later.
  EXPECT_NEAR(script.GetFidgetTimer().GetTime(), ESM::Timer::kFramesPerSecond, 0.01f) << "asked again in a second";

  m.player.SetTimeStill(delay);
  Frames(ESM::Timer::kFramesPerSecond + 0.5f);
  EXPECT_EQ(m.State(), "Fidget");
  // The drawn delay is used up once the fidget starts. The next one is drawn on the return to
  // Idle.
  EXPECT_EQ(script.GetFidgetDelay(), 0.0f);
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Fidget", 0, int(WsEv::kFidgetDone), 0}));
  EXPECT_TRUE(script.IsFidgeting());

  // Counting the records catches any extra animation, even one with the same name as the last.
  const size_t played = m.rec.played.size();
  Release();
  EXPECT_EQ(m.State(), "Fidget") << "stop fire never restarts Idle during a fidget";
  EXPECT_EQ(m.rec.played.size(), played);
  m.Send(WsEv::kFidgetDone);
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_FALSE(script.IsFidgeting());
  EXPECT_TRUE(script.GetFidgetTimer().IsLinked()) << "a new delay is drawn";
}

TEST_F(WeaponScriptTest, TheDemolitionChargeAndTheGagLockHideTheWeapon) {
  StartIdle();
  m.Send(WsEv::kLowerForDemoCharge);
  EXPECT_EQ(m.State(), "Hidden");
  m.Send(WsEv::kAnimationDone);
  EXPECT_EQ(m.player.toPlayer, std::vector<int>({13}));
  m.Send(WsEv::kRaiseAfterDemoCharge);
  // The script is in Idle as soon as the raise starts, whereas showing the weapon after
  // kHideWeapon goes through SwappingIn.
  EXPECT_EQ(m.State(), "Idle");
  EXPECT_EQ(*m.rec.Last('a'), (Played{'a', "Raise", 0, 24, 0}));

  m.Send(WsEv::kHideWeapon);
  EXPECT_EQ(m.State(), "Hidden");
  m.Send(WsEv::kShowWeapon);
  EXPECT_EQ(m.State(), "SwappingIn");
}

TEST_F(WeaponScriptTest, ReviveHidesTheModelsPlaysTheStancesPoseAndRaisesTheWeapon) {
  struct Case {
    Player::EStance stance;
    const char* pose;  // null: none
  } const cases[] = {{Player::STANCE_STANDING, "Spine_ReviveToStand"},
                     {Player::STANCE_CROUCHED, "Spine_ReviveToCrouch"},
                     {Player::STANCE_PRONE, "Spine_ReviveToProne"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pose);
    WeaponRig rig;
    rig.Bind();
    rig.player.ChangeStance(c.stance, Player::STANCE_COLL_FORCE);
    rig.Send(WsEv::kRevive);
    EXPECT_EQ(rig.State(), "Revive");
    EXPECT_TRUE(rig.weapon.m_hidden);
    EXPECT_EQ(rig.arms.m_hidden, 1);
    EXPECT_EQ(*rig.rec.Last('s'), (Played{'s', c.pose, 2, int(WsEv::kRevivePoseDone), 0.15f}));
    rig.Send(WsEv::kRevive);
    EXPECT_EQ(rig.State(), "Revive") << "not taken again while reviving";
    rig.Send(WsEv::kRevivePoseDone);
    EXPECT_EQ(rig.State(), "SwappingIn");
    EXPECT_FALSE(rig.weapon.m_hidden);
    EXPECT_EQ(rig.arms.m_hidden, 0);
    // 24 is the only message so far. The raise that follows the revive has not ended, so no
    // switch-in report, 14, has been sent.
    EXPECT_EQ(rig.player.toPlayer, std::vector<int>({24}));
  }
}

}  // namespace
