// Rally mode: deeds fill the meter, kill streaks pay at their end, a full meter waits, and the
// player's trigger dresses the screen and slows time while the meter drains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/slowqrv.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "input/inputmanager.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "player/rallymodemanager.h"
#include "player/shellshockmanager_local.h"
#include "sound/busslots.h"
#include "soundrecorder.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"

namespace rally_test {
namespace {

// The aliases are counted in the list of sounds the recording player keeps, and the bus is
// compared with the global bus slots.
constexpr uint32_t kRallyStartAlias = 0x86720766;
constexpr uint32_t kRallyEndAlias = 0x8c865bea;
constexpr uint32_t kHeartbeatAlias = 0xa19425d9;
constexpr uint32_t kRallyBus = 0x77b281fc;
// Updates are measured in frames, so this turns a test's seconds into a number of updates.
constexpr float kRallyFramesPerSecond = 59.94f;
// Deeds as the statistics queue them.
constexpr int kRallyHeadShot = 1;
constexpr int kRallyKill = 2;

// One player of a single-player game in a level with a rally look, the bloom and blur filters,
// and a rifle in hand.
class RallyMode : public ::testing::Test {
 protected:
  // Rally mode is refused in a multiplayer game, hence the cleared flags and the single player.
  // The level data and both filters are in place before the manager is given its player.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    g_GameSettings.Core()->m_numPlayers = 1;
    Level::InitClass();
    Level::LevelSpecificData* level = Level::GetLevelData();
    level->m_field124 = 200;   // bloom intensity
    level->m_field130 = 20;    // bloom fade-out, frames
    level->m_field131 = 90;    // blur amount
    level->m_field141 = 1.5f;  // blur fade-out, seconds
    level->m_rallyFOVAngle = 50.0f;
    level->m_field144 = 60.0f;  // first stage at 60 points,
    level->m_field145 = 10.0f;  // at 10 degrees a second
    level->m_field146 = 20.0f;  // second stage at 20 points,
    level->m_field147 = 5.0f;   // at 5 degrees a second
    CBloomFilter::Init();
    CBlurFilter::Init();
    // The bus slots are global, so they are cleared both here and in TearDown to keep one test's
    // rally from showing up in the next.
    ResetBusses();
    Rally().Init(&m_player);
    m_player.GetShellShockManager().Init(&m_player);
  }
  // The player lets go of its weapon first. Some tests end with the rally still active, so the
  // global slow motion has to be stopped here as well. The persistent memory, mapped first, is
  // unmapped last.
  void TearDown() override {
    m_player.SetCurrentPlayerWeapon(nullptr);
    SlowQRV_Stop();
    ResetBusses();
    CBloomFilter::Shutdown();
    CBlurFilter::Shutdown();
    Level::ShutdownClass();
    OSHostUnmapPersistent();
  }
  RallyModeManager& Rally() { return m_player.GetRallyModeManager(); }
  // Frames of one game frame each for about `seconds`.
  void Run(float seconds) {
    // The frame count is rounded to the nearest whole frame: 1.0 s gives 60 updates, 2.9 s gives
    // 174 and 0.2 s gives 12.
    for (int i = 0, n = int(std::lround(seconds * kRallyFramesPerSecond)); i < n; ++i) Rally().Update(1.0f);
  }
  // Fills the meter to 100 and runs one update, after which the state must be Ready. The mode is
  // not started.
  void ToReady() {
    Rally().AddRallyPoints(RallyModeManager::kMaxRallyScore);
    Rally().Update(1.0f);
    ASSERT_EQ(Rally().GetState(), RallyModeManager::RALLY_READY);
  }
  // Counts every time the alias has sounded since the player was built, so a sound played twice is
  // told from one played once.
  int Heard(uint32_t alias) const {
    const std::vector<uint32_t> heard = m_player.Aliases();
    return int(std::count(heard.begin(), heard.end(), alias));
  }

  // The declaration order carries weight: m_init takes the address of m_props and m_gun is built
  // from m_init. As members are destroyed in reverse, the player goes before the weapons it may
  // point to.
  WeaponProperties m_props;
  CWeapon::InitStruct m_init{0, &m_props, nullptr, 0};
  CWeapon m_gun{m_init};
  PlayerWeaponObject m_weapon;
  player_test_sounds::SoundRecording<tools::TestPlayer> m_player;
};

TEST_F(RallyMode, KillsOneSecondApartPayAsTheyComeAndTheTripleKillThreeSecondsAfterTheLast) {
  for (int kill = 0; kill < 3; ++kill) {
    Rally().AddToRallyQueue(kRallyKill);
    // The kills fall at about 0, 1 and 2 seconds. Nothing runs after the third, so the single
    // update below is the one that scores it.
    Run(kill < 2 ? 1.0f : 0.0f);
  }
  Rally().Update(1.0f);
  // Each kill is worth 3 points, and a later kill of an open streak adds its own number: 3, then 3
  // + 2, then 3 + 3, which makes 14.
  EXPECT_FLOAT_EQ(Rally().GetRallyScore(), 3.0f + (3.0f + 2.0f) + (3.0f + 3.0f));
  EXPECT_EQ(Rally().GetStreakKills(), 3);
  // The waits straddle the three-second limit, which is about 180 frames: 174 frames leave the
  // streak open, and 12 more close it and pay 25, for 39 in all.
  Run(2.9f);
  EXPECT_FLOAT_EQ(Rally().GetRallyScore(), 14.0f) << "the streak is still open";
  Run(0.2f);
  EXPECT_FLOAT_EQ(Rally().GetRallyScore(), 14.0f + 25.0f);
  EXPECT_EQ(Rally().GetStreakTimer(), 0.0f);

  // The triple is counted in the statistics when the next streak begins.
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY, 3), 0);
  Rally().AddToRallyQueue(kRallyKill);
  Rally().Update(1.0f);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY, 3), 1);
  EXPECT_EQ(Rally().GetStreakKills(), 1);
}

TEST_F(RallyMode, AStreakPaysByItsSize) {
  struct Case {
    int kills;
    float atResolution;
  } const cases[] = {{1, 0.0f}, {2, 20.0f}, {3, 25.0f}, {4, 30.0f}, {6, 30.0f + 2.0f * 15.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kills);
    Rally().Reset();
    for (int i = 0; i < c.kills; ++i) Rally().AddToRallyQueue(kRallyKill);
    // All kills are taken from the queue in one update, so the additions for a growing streak,
    // which the previous test sees, do not apply.
    Rally().Update(1.0f);
    const float kills = 3.0f * float(c.kills);
    EXPECT_FLOAT_EQ(Rally().GetRallyScore(), kills) << "one pass: no streak additions";
    // This is 186 frames, just past the three-second limit. Even the largest case ends at 18 + 60
    // = 78, so the meter's limit of 100 cannot hide a wrong sum.
    Run(3.1f);
    EXPECT_FLOAT_EQ(Rally().GetRallyScore(), kills + c.atResolution);
  }
}

TEST_F(RallyMode, ShotsEarnByTheWeaponsRallyFactorAndOtherDeedsTheirOwnPoints) {
  ResourceManager::PlayerWeaponDefStruct def;
  def.m_defId = Qel::CRC32::CalcString("RallyRifle");
  def.m_animFolder = "RallyRifle";
  def.m_viewValues[2] = 2.0f;  // the rally factor
  // The weapon finds its properties through this definition by id. `def` is a local, so Shutdown
  // at the end of the test drops the definition while `def` still exists.
  PlayerWeaponObject::AddDefinition(&def);
  PlayerWeaponObject weapon;
  ASSERT_TRUE(weapon.InitProperties(int(def.m_defId)));
  m_player.SetCurrentPlayerWeapon(&weapon);
  // The factor of 2 shows in the kill, which brings 6 points here and 3 in the tests without this
  // weapon. The last two entries, 5 and -1, earn nothing.
  struct Case {
    int deed;
    float points;
  } const cases[] = {{kRallyHeadShot, 50.0f},
                     {kRallyKill, 6.0f},
                     {3, 20.0f},
                     {4, 20.0f},
                     {6, 15.0f},
                     {10, 10.0f},
                     {15, 20.0f},
                     {5, 0.0f},
                     {-1, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deed);
    Rally().Reset();
    Rally().AddToRallyQueue(c.deed);
    Rally().Update(1.0f);
    EXPECT_FLOAT_EQ(Rally().GetRallyScore(), c.points);
    // Deeds without points leave the queue too; they do not stay behind and block a place.
    EXPECT_EQ(Rally().GetNumQueued(), 0);
  }
  // The statistic's index is not the deed's number: the head shot is deed 1 but is counted at
  // index 0.
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY, 0), 1) << "the head shot";
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY, 6), 1) << "the nemesis";
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY, 1), 1) << "the melee kill";
  // The weapon is a local and the player outlives it, so the pointer is cleared before the test
  // returns.
  m_player.SetCurrentPlayerWeapon(nullptr);
  PlayerWeaponObject::Shutdown();
}

TEST_F(RallyMode, PointsStayWithinTheMeterAndAFullMeterWaitsWithoutDecay) {
  // The lower bound is checked on an empty meter, where the subtraction would otherwise give -5.
  Rally().AddRallyPoints(-5.0f);
  EXPECT_EQ(Rally().GetRallyScore(), 0.0f);
  for (int i = 0; i < RallyModeManager::kMaxQueued; ++i) Rally().AddToRallyQueue(kRallyHeadShot);
  Rally().Update(1.0f);
  EXPECT_EQ(Rally().GetRallyScore(), 100.0f);
  EXPECT_EQ(Rally().GetState(), RallyModeManager::RALLY_READY);
  // The full bar is counted once. The same value is expected after another minute at full, so it
  // is not counted again for each frame spent there.
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY_BAR_FILLED, -1), 1);
  Rally().AddToRallyQueue(kRallyKill);
  // About 3,600 frames pass with a kill queued: the score neither falls nor goes above 100, and
  // only the player's trigger would move the state on.
  Run(60.0f);
  EXPECT_EQ(Rally().GetRallyScore(), 100.0f);
  EXPECT_EQ(Rally().GetState(), RallyModeManager::RALLY_READY);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY_BAR_FILLED, -1), 1);
}

TEST_F(RallyMode, TheEleventhQueuedDeedIsDroppedWithAPrint) {
  for (int i = 0; i < RallyModeManager::kMaxQueued; ++i) Rally().AddToRallyQueue(kRallyKill);
  // Verbose printing is switched on only around the call whose message is captured.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  Rally().AddToRallyQueue(kRallyHeadShot);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("Rally Event Queue Full!!"), std::string::npos) << printed;
  EXPECT_EQ(Rally().GetNumQueued(), RallyModeManager::kMaxQueued);
  // The last place still holds a kill, so the new deed was turned away and did not replace an
  // older one.
  EXPECT_EQ(Rally().GetQueued(RallyModeManager::kMaxQueued - 1), kRallyKill);
  Rally().Update(1.0f);
  EXPECT_FLOAT_EQ(Rally().GetRallyScore(), 30.0f) << "ten kills, the head shot lost";
}

TEST_F(RallyMode, StatesChangeOnlyAlongTheMeter) {
  using R = RallyModeManager;
  struct Case {
    R::ERallyModeState from, to;
    bool taken;
  } const cases[] = {{R::RALLY_INACTIVE, R::RALLY_ACTIVE, false}, {R::RALLY_INACTIVE, R::RALLY_READY, true},
                     {R::RALLY_READY, R::RALLY_ACTIVE, true},     {R::RALLY_READY, R::RALLY_INACTIVE, true},
                     {R::RALLY_ACTIVE, R::RALLY_READY, false},    {R::RALLY_ACTIVE, R::RALLY_INACTIVE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    Rally().Reset();
    // Active can be reached only through Ready, so a case that starts there takes both steps.
    if (c.from != R::RALLY_INACTIVE) Rally().SetState(R::RALLY_READY);
    if (c.from == R::RALLY_ACTIVE) Rally().SetState(R::RALLY_ACTIVE);
    ASSERT_EQ(Rally().GetState(), c.from);
    Rally().SetState(c.to);
    EXPECT_EQ(Rally().GetState(), c.taken ? c.to : c.from);
  }
  Rally().Reset();
  Rally().SetState(7);
  EXPECT_EQ(Rally().GetState(), R::RALLY_INACTIVE) << "no such state";

  // Before Init and in a multiplayer game nothing changes.
  RallyModeManager fresh;
  // The manager has not been given a player by Init, so even the normally allowed change to Ready
  // is refused.
  fresh.SetState(R::RALLY_READY);
  EXPECT_EQ(fresh.GetState(), R::RALLY_INACTIVE);
  g_GameSettings.SetMultiplayer(true);
  Rally().AddRallyPoints(100.0f);
  // The count is taken before the updates and compared afterwards, because this test has already
  // made several changes to Ready and a fixed number would depend on them.
  const int filled = GetLevelStats(0).GetStatValue(STAT_RALLY_BAR_FILLED, -1);
  for (int frame = 0; frame < 3; ++frame) Rally().Update(1.0f);
  EXPECT_EQ(Rally().GetState(), R::RALLY_INACTIVE);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_RALLY_BAR_FILLED, -1), filled) << "a refused Ready is no full bar";
  g_GameSettings.SetMultiplayer(false);
}

TEST_F(RallyMode, TheTriggerDressesTheScreenAndTheMeterDrainsForAboutTwentyThreeAndAHalfSeconds) {
  CWeapon& gun = m_gun;
  // The gun is attached so that its no-ammo flag can be followed through the start and the end of
  // the rally.
  m_weapon.SetWeapon(&gun);
  m_player.SetCurrentPlayerWeapon(&m_weapon);
  // The view starts at the default angle, which is also the target the second stage returns to.
  m_player.SetFOV(g_playerTuning.m_defaultFov);
  ToReady();
  m_player.ActivateRallyMode();
  ASSERT_EQ(Rally().GetState(), RallyModeManager::RALLY_ACTIVE);
  EXPECT_EQ(g_slowQrvScalar, 0.75f);
  EXPECT_EQ(g_slowQrvHold, 90000.0f);
  EXPECT_EQ(g_pSlowQrvBSObject, nullptr);
  EXPECT_EQ(CBloomFilter::GetSingleton()->GetStackDepth(0), 1);
  // The entry is read at index 1, the depth just checked, so it is the one the rally pushed. Its
  // 200 and the blur's 90 come from the level data in SetUp.
  EXPECT_EQ(CBloomFilter::GetSingleton()->GetEntry(0, 1).intensity, 200.0f);
  EXPECT_EQ(CBlurFilter::GetSingleton()->GetStackDepth(0), 1);
  EXPECT_EQ(CBlurFilter::GetSingleton()->GetEntry(0, 1).amount, 90.0f);
  EXPECT_EQ(g_inputMgr.GetDevice(0).GetActuator(0).effect, 1);
  EXPECT_EQ(g_activeBusses[1], kRallyBus);
  EXPECT_EQ(Heard(kRallyStartAlias), 1);
  EXPECT_TRUE(gun.HasFlag(CWeapon::kFlagNoAmmoUsed));
  EXPECT_EQ(Rally().GetPlayerReceiveDamage(), g_playerTuning.m_rallyDamageScale);

  int frames = 0;
  bool stage1 = false, stage2 = false;
  // The frame limit ends the test if the meter does not drain. The expected run is about 1,410
  // frames.
  while (Rally().GetState() == RallyModeManager::RALLY_ACTIVE && frames < 10000) {
    Rally().Update(1.0f);
    m_player.UpdateFOV(1.0f);
    ++frames;
    if (!stage1 && m_player.GetFOVTarget() == 50.0f) {
      stage1 = true;
      // One frame drains about 4.25 / 59.94 = 0.07 points, so a stage that starts on time is seen
      // just under 60 and well above 59.
      EXPECT_LE(Rally().GetRallyScore(), 60.0f);
      EXPECT_GT(Rally().GetRallyScore(), 59.0f);
    }
    // The first stage must have been seen already: the default angle is also the starting target,
    // and without that condition the second stage would seem to begin at once.
    if (!stage2 && stage1 && m_player.GetFOVTarget() == g_playerTuning.m_defaultFov) {
      stage2 = true;
      EXPECT_LE(Rally().GetRallyScore(), 20.0f);
    }
  }
  EXPECT_TRUE(stage1 && stage2);
  // Draining 100 points at 4.25 a second takes 23.53 s. The tolerance of 0.05 s allows about three
  // frames.
  EXPECT_NEAR(float(frames) / kRallyFramesPerSecond, 100.0f / 4.25f, 0.05f);
  EXPECT_EQ(Rally().GetState(), RallyModeManager::RALLY_INACTIVE);
  EXPECT_EQ(Rally().GetRallyScore(), 0.0f);
  // A still player's heart beats at once and then every 0.9 s.
  EXPECT_NEAR(Heard(kHeartbeatAlias), 27, 1);
  // Everything is undone.
  EXPECT_EQ(g_slowQrvTimer, 0.0f);
  EXPECT_EQ(CBloomFilter::GetSingleton()->GetStackDepth(0), 0);
  EXPECT_EQ(CBlurFilter::GetSingleton()->GetStackDepth(0), 0);
  // The actuator's effect is 1 while the rally runs and 2 once it ends; it does not go back to
  // zero.
  EXPECT_EQ(g_inputMgr.GetDevice(0).GetActuator(0).effect, 2);
  EXPECT_EQ(g_activeBusses[1], 0u);
  EXPECT_EQ(Heard(kRallyEndAlias), 1);
  EXPECT_FALSE(gun.HasFlag(CWeapon::kFlagNoAmmoUsed));
  EXPECT_EQ(Rally().GetPlayerReceiveDamage(), 1.0f);
}

// A bloom another effect holds refuses the rally's push, and the rally's end leaves it on.
TEST_F(RallyMode, ABloomAnotherEffectHoldsOutlastsTheRally) {
  CBloomFilter& bloom = *CBloomFilter::GetSingleton();
  // The other bloom is in place before the rally starts, so the depth of 1 below belongs to it.
  bloom.Set(0, 120, CColor(), 2, 10, true);
  ASSERT_EQ(bloom.GetStackDepth(0), 1);
  ToReady();
  m_player.ActivateRallyMode();
  ASSERT_EQ(Rally().GetState(), RallyModeManager::RALLY_ACTIVE);
  EXPECT_EQ(CBlurFilter::GetSingleton()->GetStackDepth(0), 1) << "the rally's own blur";
  Rally().SetState(RallyModeManager::RALLY_INACTIVE);
  // Had the rally's end popped the stack without having pushed anything, the depth would now be 0.
  EXPECT_EQ(bloom.GetStackDepth(0), 1) << "the other effect's bloom stays";
  EXPECT_EQ(CBlurFilter::GetSingleton()->GetStackDepth(0), 0);
}

TEST_F(RallyMode, KillsWhileActiveTopTheMeterUpToItsFullOnly) {
  ToReady();
  // The state is set directly, without the player's trigger, as only the meter matters here.
  Rally().SetState(RallyModeManager::RALLY_ACTIVE);
  Run(1.0f);
  EXPECT_NEAR(Rally().GetRallyScore(), 100.0f - 4.25f, 0.05f);
  // One second has cost about 4.25 points, and the head shots bring more than that, so the result
  // must stop at exactly 100.
  for (int i = 0; i < 3; ++i) Rally().AddToRallyQueue(kRallyHeadShot);
  Rally().Update(1.0f);
  EXPECT_EQ(Rally().GetRallyScore(), 100.0f);
}

TEST_F(RallyMode, NoTriggerWhileAShellShockPlaysAndNoShellShockWhileActive) {
  ToReady();
  ShellShockManager& shock = m_player.GetShellShockManager();
  m_player.ActivateShellShock(0);
  ASSERT_EQ(shock.GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  // The refused trigger costs nothing: the manager stays Ready, and the same call succeeds once
  // the shock is over.
  m_player.ActivateRallyMode();
  EXPECT_EQ(Rally().GetState(), RallyModeManager::RALLY_READY);
  // 240 frames are about four seconds, enough for this shell shock to play out.
  for (int i = 0; i < 4 * 60; ++i) shock.Update(1.0f);
  ASSERT_EQ(shock.GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
  m_player.ActivateRallyMode();
  EXPECT_EQ(Rally().GetState(), RallyModeManager::RALLY_ACTIVE);

  // Without this wait the cooldown could refuse the second shock, and the test would not show that
  // the active rally does.
  for (int i = 0; i < 4 * 60; ++i) shock.Update(1.0f);  // past the cooldown
  m_player.ActivateShellShock(0);
  EXPECT_EQ(shock.GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
}

TEST_F(RallyMode, PlayerResetEnablesTheMeterAndReviveEndAndRespawnEmptyIt) {
  // This player has not been through the fixture's Init calls, so its Reset is what makes the
  // change to Ready possible.
  tools::TestPlayer fresh;
  fresh.GetRallyModeManager().SetState(RallyModeManager::RALLY_READY);
  EXPECT_EQ(fresh.GetRallyModeManager().GetState(), RallyModeManager::RALLY_INACTIVE) << "not yet enabled";
  fresh.Reset(0, 0);
  fresh.GetRallyModeManager().SetState(RallyModeManager::RALLY_READY);
  EXPECT_EQ(fresh.GetRallyModeManager().GetState(), RallyModeManager::RALLY_READY);
  EXPECT_EQ(fresh.GetShellShockManager().GetType(), ShellShockManager::SHELLSHOCK_TYPE_1);

  RallyModeManager& rally = Rally();
  rally.AddRallyPoints(40.0f);
  // A kill is left waiting so that ReviveEnd has to empty the queue as well as the score;
  // otherwise it would pay into the emptied meter at the next update.
  rally.AddToRallyQueue(kRallyKill);
  m_player.ReviveEnd();
  EXPECT_EQ(rally.GetRallyScore(), 0.0f);
  EXPECT_EQ(rally.GetNumQueued(), 0);

  PlayerMP multi;
  multi.GetRallyModeManager().AddRallyPoints(40.0f);
  multi.Respawn();
  EXPECT_EQ(multi.GetRallyModeManager().GetRallyScore(), 0.0f) << "a multiplayer respawn";
}

}  // namespace
}  // namespace rally_test
