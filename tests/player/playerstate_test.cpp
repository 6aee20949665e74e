// The player's state machine behind a test avatar's script object: the avatar's events and the
// damage sent to it reach the machine, and two weapon objects record the script events their
// scripts are given.
#include "player/playerstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/damageevent.h"
#include "ai/healthevent.h"
#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "crc.h"
#include "game_logic/frameloop.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/fader.h"
#include "gfx/sprite.h"
#include "input/inputmanager.h"
#include "platform/os/persistent.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "sound/busslots.h"
#include "soundrecorder.h"
#include "statemachine/esmtimer.h"
#include "statemachine/event.h"
#include "testing/playerarms.h"
#include "testing/testplayer.h"
#include "testing/weaponscript.h"

namespace {

// Keeps the ids of the events it is given.
class Attacker : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& event) override { m_events.push_back(event.GetUID()); }
  std::vector<uint32_t> m_events;
};

// A script object whose machine keeps the events it hears, with their data and sender.
class ScriptObject {
 public:
  struct Heard {
    uint32_t id;
    uintptr_t data;
    BSObject* other;
  };
  ScriptObject() {
    m_machines.AddStateMachineRef(m_recorder);
    m_object.m_pStateMachines = &m_machines;
  }
  BSObject* Get() { return &m_object; }
  const std::vector<Heard>& Events() const { return m_recorder.m_heard; }

 private:
  class Recorder : public IEventReceiver {
   public:
    void HandleEventOrMessage(IEvent& event) override {
      auto* simple = dynamic_cast<BSSimpleEvent*>(&event);
      m_heard.push_back(
          {event.GetUID(), reinterpret_cast<uintptr_t>(event.GetData()), simple ? simple->m_pOther : nullptr});
    }
    std::vector<Heard> m_heard;
  };
  Recorder m_recorder;
  StateMachines m_machines{"Offer"};
  BSObject m_object;
};

class PlayerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings and the statistics live in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    SCoreGameSettings* core = g_GameSettings.Core();
    core->m_gameFlags = 0;
    core->m_numPlayers = 1;
    ESM::Timer::Init();
    ResetBusses();
    Game::s_Game.GetGameFlow().m_levelFinished = 0;
    g_bMPEndLevel = 0;
    m_object.m_pStateMachines = &m_machines;
    ASSERT_TRUE(CreatePlayerState(&m_object, Crc("PlayerState"), BSOBJECT_CREATE, nullptr));
    ASSERT_NE(State(), nullptr);
    m_player.SetScriptObject(&m_object);
    ASSERT_NE(testing_support::ArmsWorld::Give(m_player), nullptr);
    m_rifle.m_switchReady = 1;
    m_player.AddWeaponObject(&m_rifle);
    m_player.SetCurrentPlayerWeapon(&m_rifle);
    m_rifle.SetEquipped(true);
    m_player.TriggerScriptEvent(PlayerState::kEventInitialize, &m_player);
  }
  void TearDown() override {
    // A respawn destroys the weapons the player held: these are the fixture's own.
    CDestructorQueue::Remove(&m_rifle);
    CDestructorQueue::Remove(&m_pistol);
    m_player.SetScriptObject(nullptr);
    CreatePlayerState(&m_object, Crc("PlayerState"), BSOBJECT_DESTROY, nullptr);
    ESM::Timer::Shutdown();
    ResetBusses();
    g_GameSettings.Core()->m_gameFlags = 0;
    OSHostUnmapPersistent();
  }

  PlayerState* State() { return static_cast<PlayerState*>(m_machines.GetStateMachine(0)); }
  uint32_t Current() {
    ESM::CState* leaf = State()->GetMostSpecificCurrentState();
    return leaf ? leaf->GetCRC() : 0;
  }
  void Send(int event, void* data = nullptr) { m_player.TriggerScriptEvent(event, data); }
  // Damage of that amount from the attacker, delivered as every damage source delivers it.
  void Hit(float amount, IEventReceiver* sender = nullptr) {
    // The level's hit chances standing, crouched and prone: every bullet hits.
    if (Level::LevelSpecificData* level = Level::GetLevelData())
      level->m_field170 = level->m_field171 = level->m_field172 = 1.0f;
    DamageEvent damage;
    damage.InitializeAsGenericDamage(nullptr, &m_player, amount);
    damage.m_pSender = sender;
    m_player.HandleEventOrMessage(damage);
  }
  static void Frames(float frames) { ESM::Timer::UpdateTimers(frames); }
  bool LevelFinished() { return Game::s_Game.GetGameFlow().m_levelFinished != 0; }

  // The arms' pools and animations, and the weapons, outlive the player that holds them.
  testing_support::ArmsWorld m_world;
  testing_support::ArmsStates m_spine{"Spine", {"Spine_Idle_Standing", "Spine_Idle_Crouched", "Spine_Death_Standing"}};
  testing_support::ArmsStates m_hands{"Hands", {"Death"}};
  PlayerWeaponObject m_rifle;
  PlayerWeaponObject m_pistol;
  testing_support::WeaponScriptFor m_rifleScript{m_rifle};
  testing_support::WeaponScriptFor m_pistolScript{m_pistol};
  StateMachines m_machines{"PlayerState"};
  BSObject m_object;
  player_test_sounds::SoundRecording<tools::TestPlayer> m_player;
};

TEST_F(PlayerStateTest, TheAvatarsFirstEventStartsItIdleAndTellsTheWeapon) {
  EXPECT_EQ(State()->GetPlayer(), &m_player);
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
  EXPECT_EQ(State()->GetMoveState(), PlayerState::kInitialMoveState);
  EXPECT_EQ(m_rifleScript.Events(), std::vector<int>({2}));
}

TEST_F(PlayerStateTest, IdleForwardsTheWeaponIntentsToTheCurrentWeaponsScript) {
  for (int event : {PlayerState::kEventFire, PlayerState::kEventReload, PlayerState::kEventAim,
                    PlayerState::kEventStopAim, PlayerState::kEventMelee, PlayerState::kEventStopFire}) {
    SCOPED_TRACE(event);
    const size_t heard = m_rifleScript.Events().size();
    Send(event);
    // The script may answer itself through the weapon object (a melee without its own animation
    // ends at once): the intent is the first event after the send.
    ASSERT_GT(m_rifleScript.Events().size(), heard);
    EXPECT_EQ(m_rifleScript.Events()[heard], event);
  }
  m_player.ChangeStance(Player::STANCE_CROUCHED, Player::STANCE_COLL_FORCE);
  Send(PlayerState::kEventMovementChange, reinterpret_cast<void*>(intptr_t(2)));
  EXPECT_EQ(State()->GetMoveState(), 2);
  EXPECT_EQ(testing_support::SpineAnimation(*m_player.GetArms()), Crc("Spine_Idle_Crouched"));
  EXPECT_EQ(m_rifleScript.Events().back(), PlayerState::kEventMovementChange);
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
}

TEST_F(PlayerStateTest, DamageHurtsTellsTheAttackerAndShowsTheHit) {
  g_inputMgr.SetMasterBlockVibrations(true, 0);
  g_inputMgr.SetMasterBlockVibrations(false, 0);
  Attacker attacker;
  Hit(10.0f, &attacker);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 90.0f);
  // The pad of the player's device gives a short pulse.
  const ActuatorEffect& rumble = g_inputMgr.GetDevice(0).GetActuator(0);
  EXPECT_EQ(rumble.active, 1);
  EXPECT_FLOAT_EQ(rumble.duration, 0.12f);
  EXPECT_EQ(attacker.m_events, std::vector<uint32_t>({0x4b238884u}));
  EXPECT_TRUE(m_player.TookDamage());
  EXPECT_EQ(m_player.GetNumRegenerateDelayResets(), 1);
  // Rally mode takes the harm out of a single player's hits; a full meter is triggered.
  RallyModeManager& rally = m_player.GetRallyModeManager();
  rally.Init(&m_player);
  rally.SetState(RallyModeManager::RALLY_READY);
  m_player.ActivateRallyMode();
  Hit(10.0f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 90.0f);
  rally.SetState(RallyModeManager::RALLY_INACTIVE);

  // At the height of a shell shock every hit takes 1.
  m_player.GetShellShockManager().Init(&m_player);
  m_player.ActivateShellShock(0);
  ASSERT_EQ(m_player.GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  Hit(10.0f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 89.0f);
  m_player.GetShellShockManager().SetState(ShellShockManager::SHELLSHOCK_INACTIVE);
}

TEST_F(PlayerStateTest, DamageIsIgnoredWhileDeadOrWhileAStaticCameraIsInUse) {
  m_player.SetStaticCameraInUse(true, 0);
  Hit(10.0f);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 100.0f);
  m_player.SetStaticCameraInUse(false, -1);
  m_player.SetHealth(0.0f);
  Attacker attacker;
  Hit(10.0f, &attacker);
  EXPECT_TRUE(attacker.m_events.empty());
  EXPECT_FALSE(m_player.TookDamage());
}

// The level's flash alpha is 255: a hit that crosses below a quarter of the health flashes at
// all of it, a later one at what is left below the quarter, four times over.
TEST_F(PlayerStateTest, OnlyTheHitThatCrossesAQuarterOfTheHealthPlaysTheFullFlash) {
  Level::InitClass();
  CFader::InitClass();
  struct Case {
    float health, damage, alpha;
  };
  const Case cases[] = {{30.0f, 10.0f, 255.0f},
                        {25.0f, 1.0f, 255.0f},
                        {24.0f, 10.0f, 112.0f},
                        {50.0f, 20.0f, 0.0f},
                        {100.0f, 80.0f, 255.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    CFader::Reset();
    m_player.SetHealth(c.health);
    Hit(c.damage);
    EXPECT_EQ(CFader::GetFullscreenState().target[3], c.alpha);
  }
  CFader::Reset();
}

// In a team game a hit by a team mate is split by the friendly-fire setting; the attacker takes
// its share only with a weapon in hand or from an explosion.
TEST_F(PlayerStateTest, FriendlyFireIsSplitBetweenTheTeamMates) {
  struct Case {
    uint32_t type;
    bool explosion;
    float victim, attacker;
  };
  const Case cases[] = {{0, false, 80.0f, 100.0f},
                        {1, false, 90.0f, 100.0f},
                        {1, true, 90.0f, 90.0f},
                        {2, true, 100.0f, 80.0f},
                        {3, true, 100.0f, 100.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 2 + c.explosion);
    g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer | SCoreGameSettings::kTeamGame |
                                         (c.type << SCoreGameSettings::kFriendlyFireShift);
    m_player.SetHealth(100.0f);
    tools::TestPlayer mate;
    DamageEvent damage;
    damage.InitializeAsGenericDamage(&mate, &m_player, 20.0f);
    damage.m_bExplosion = c.explosion ? 1 : 0;
    m_player.HandleEventOrMessage(damage);
    EXPECT_FLOAT_EQ(m_player.GetHealth(), c.victim);
    EXPECT_FLOAT_EQ(mate.GetHealth(), c.attacker);
    EXPECT_FLOAT_EQ(damage.GetDamage(), 20.0f);
  }
}

TEST_F(PlayerStateTest, HealingAddsTheEventsAmount) {
  m_player.SetHealth(40.0f);
  AI::Life::HealEvent heal;
  heal.InitializeAsGenericHeal(25.0f);
  m_player.HandleEventOrMessage(heal);
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 65.0f);
}

TEST_F(PlayerStateTest, TheKillingHitEntersTheDeadStateOnceAndASecondDeathEventChangesNothing) {
  Hit(150.0f);
  m_player.UpdateHealth(1.0f);
  EXPECT_TRUE(m_player.IsDead());
  EXPECT_EQ(Current(), PlayerState::DeadStateCRC());
  EXPECT_EQ(m_player.Aliases(), std::vector<uint32_t>({player_test_sounds::kDeathAlias}));
  EXPECT_EQ(m_player.m_ended.size(), 1u) << "the zoom";
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_MOVE_LOCKED));
  EXPECT_EQ(testing_support::PlayingOn(*m_player.GetArms(), nullptr), Crc("Death")) << "on the whole skeleton";
  Frames(200.0f);
  Send(PlayerState::kEventForcedDeath);
  EXPECT_EQ(Current(), PlayerState::DeadStateCRC());
  EXPECT_EQ(m_player.Aliases(), std::vector<uint32_t>({player_test_sounds::kDeathAlias}));
  EXPECT_EQ(m_player.m_ended.size(), 1u);
  // The timer was not started again: it ends 300 frames after the first death.
  Frames(99.0f);
  EXPECT_FALSE(LevelFinished());
  Frames(1.0f);
  EXPECT_TRUE(LevelFinished());
}

// The death sequence tells the player's script object of the death with no data.
TEST_F(PlayerStateTest, TheDeathSequenceSendsEvent33WithoutData) {
  ScriptObject listener;
  m_player.SetScriptObject(listener.Get());
  m_player.StartDeathSequence();
  m_player.SetScriptObject(&m_object);
  ASSERT_EQ(listener.Events().size(), 1u);
  EXPECT_EQ(listener.Events()[0].id, uint32_t(PlayerState::kEventForcedDeath));
  EXPECT_EQ(listener.Events()[0].data, 0u);
}

TEST_F(PlayerStateTest, ASinglePlayerWithoutRevivesFailsTheMission300FramesAfterDeath) {
  Send(PlayerState::kEventForcedDeath);
  EXPECT_EQ(m_player.GetStance(), Player::STANCE_LYING);
  EXPECT_EQ(testing_support::SpineAnimation(*m_player.GetArms()), Crc("Spine_Death_Standing"));
  EXPECT_TRUE(IsBusActive(Crc("Death")));
  Frames(299.0f);
  EXPECT_FALSE(LevelFinished());
  Frames(1.0f);
  EXPECT_TRUE(LevelFinished());
  EXPECT_FALSE(g_GameSettings.GetMissionSuccess());
  EXPECT_FALSE(IsBusActive(Crc("Death")));
}

TEST_F(PlayerStateTest, ASinglePlayerWithARevivesLeftIsRevivedAndComesBackIdle) {
  m_player.GetReviveManager().SetRevives(1);
  Send(PlayerState::kEventForcedDeath);
  EXPECT_TRUE(IsBusActive(Crc("Revive")));
  EXPECT_EQ(m_player.Aliases(),
            std::vector<uint32_t>({player_test_sounds::kDeathAlias, player_test_sounds::kReviveAlias}));
  EXPECT_NE(m_player.GetStance(), Player::STANCE_LYING);
  // The rifle's scope picture was up when the player fell.
  m_rifle.SetAimOverlay(new CSprite(0u));
  m_rifle.m_overlayShown = true;
  Frames(300.0f);
  EXPECT_FALSE(LevelFinished());
  EXPECT_EQ(Current(), PlayerState::ReviveStateCRC());
  // The revive has begun: its revive is used, and no harm goes below full health meanwhile.
  EXPECT_EQ(m_player.GetReviveManager().GetRevives(), 0);
  EXPECT_TRUE(m_player.IsInvincible());
  EXPECT_FLOAT_EQ(m_player.GetInvincibleFloor(), m_player.GetHealthMax());
  EXPECT_FALSE(IsBusActive(Crc("Revive")));
  Send(PlayerState::kEventAnimationDone);
  EXPECT_FALSE(m_player.IsDead());
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 0.5f * m_player.GetHealthMax());
  EXPECT_FLOAT_EQ(m_player.GetInvincibleFloor(), 0.5f * m_player.GetHealthMax());
  EXPECT_FALSE(m_rifle.m_overlayShown) << "the revived view starts without the scope";
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
  // A later death runs the dead state again.
  Send(PlayerState::kEventForcedDeath);
  // The revive's own sound, then a death with no revive left.
  using namespace player_test_sounds;
  EXPECT_EQ(m_player.Aliases(), std::vector<uint32_t>({kDeathAlias, kReviveAlias, kReviveAlias, kDeathAlias}));
}

TEST_F(PlayerStateTest, AMultiplayerDeathEndsTheLevelWhenAskedOrElseRespawns) {
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer;
  g_bMPEndLevel = 1;
  Send(PlayerState::kEventForcedDeath);
  Frames(300.0f);
  EXPECT_TRUE(LevelFinished());
  EXPECT_EQ(g_bMPEndLevel, 0);
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());

  Game::s_Game.GetGameFlow().m_levelFinished = 0;
  Hit(150.0f);
  m_player.UpdateHealth(1.0f);
  ASSERT_TRUE(m_player.IsDead());
  Frames(300.0f);
  EXPECT_FALSE(LevelFinished());
  EXPECT_FALSE(m_player.IsDead());
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
}

TEST_F(PlayerStateTest, ASwitchWithOneWeaponDoesNothingAndABusyScriptPutsTheTargetBack) {
  Send(PlayerState::kEventSwitchWeapon, &m_pistol);
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
  EXPECT_EQ(m_player.GetCurrentPlayerWeapon(), &m_rifle);
  EXPECT_EQ(m_player.GetLastPutBackWeapon(), nullptr);
  EXPECT_EQ(m_rifleScript.Events(), std::vector<int>({2}));

  m_player.AddWeaponObject(&m_pistol);
  m_rifle.m_switchReady = 0;
  Send(PlayerState::kEventSwitchWeapon, &m_pistol);
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
  EXPECT_EQ(m_player.GetLastPutBackWeapon(), &m_pistol);
  EXPECT_EQ(m_player.GetCurrentPlayerWeapon(), &m_rifle);
}

TEST_F(PlayerStateTest, ASwitchLowersOneWeaponRaisesTheOtherAndBringsTheSightsBack) {
  m_player.AddWeaponObject(&m_pistol);
  m_pistol.m_aimFov = 30.0f;
  m_player.SetFOV(20.0f);
  m_player.Enable(Player::AVATAR_IRON_SIGHTS);
  Send(PlayerState::kEventSwitchWeapon, &m_pistol);
  EXPECT_EQ(Current(), PlayerState::SwitchWeaponStateCRC());
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_SWITCHING_WEAPON));
  EXPECT_FALSE(m_player.IsEnabled(Player::AVATAR_IRON_SIGHTS));
  EXPECT_FLOAT_EQ(m_player.GetFOVTarget(), m_player.GetDefaultFOV());
  EXPECT_EQ(m_rifleScript.Events().back(), PlayerState::kEventLowerAnimationEnd);
  // Fire is not forwarded while switching.
  Send(PlayerState::kEventFire);
  EXPECT_EQ(m_rifleScript.Events().back(), PlayerState::kEventLowerAnimationEnd);

  Send(PlayerState::kEventLowerAnimationEnd);
  EXPECT_EQ(m_player.GetCurrentPlayerWeapon(), &m_pistol);
  EXPECT_FALSE(m_rifle.IsEquipped());
  EXPECT_TRUE(m_pistol.IsEquipped());
  EXPECT_EQ(m_pistolScript.Events(), std::vector<int>({PlayerState::kEventRaiseAnimationEnd}));

  // Sights raised again during the switch come up on the new weapon.
  m_player.Enable(Player::AVATAR_IRON_SIGHTS);
  Send(PlayerState::kEventRaiseAnimationEnd);
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
  EXPECT_FALSE(m_player.IsEnabled(Player::AVATAR_SWITCHING_WEAPON));
  EXPECT_TRUE(m_pistol.AreIronSightsOn());
  EXPECT_FLOAT_EQ(m_player.GetFOVTarget(), 30.0f);
}

TEST_F(PlayerStateTest, TheDemolitionChargeStateEndsWhenTheActionLosesFocus) {
  ScriptObject offer;
  CSAEntry charge;
  charge.m_id = 1;
  charge.m_type = CSAEntry::CSA_DEMO_CHARGE;
  charge.m_pNotify = offer.Get();
  m_player.AddCSA(&charge);
  Send(int(PlayerState::kEventDemoCharge));
  EXPECT_EQ(Current(), PlayerState::DemoChargeStateCRC());
  EXPECT_EQ(m_rifleScript.Events().back(), int(PlayerState::kEventDemoCharge));
  // The lowered weapon hands over to the charge's script.
  Send(PlayerState::kEventLowerAnimationEnd);
  ASSERT_EQ(offer.Events().size(), 1u);
  EXPECT_EQ(offer.Events()[0].id, uint32_t(PlayerState::kEventContextActionUsed));
  EXPECT_EQ(offer.Events()[0].other, &m_object);
  Send(int(PlayerState::kEventLostFocus));
  EXPECT_EQ(m_rifleScript.Events().back(), int(PlayerState::kEventLostFocus));
  EXPECT_EQ(Current(), PlayerState::IdleStateCRC());
  // A charge with no notify object hands over to the offerer's own script.
  charge.m_pNotify = nullptr;
  charge.m_pOwner = offer.Get();
  Send(int(PlayerState::kEventDemoCharge));
  Send(PlayerState::kEventLowerAnimationEnd);
  ASSERT_EQ(offer.Events().size(), 2u);
  EXPECT_EQ(offer.Events()[1].id, uint32_t(PlayerState::kEventContextActionUsed));
}

TEST_F(PlayerStateTest, TheUseButtonCarriesOutTheActionInFocusByItsKind) {
  m_rifle.m_weaponCrc = Crc("rifle");
  // What each kind leaves: the offer still there, a medkit more, the demolition charge's event to
  // the player, and the offerer's script hearing event 75 (not after the kinds with handlers of
  // their own: dropped weapons, grenades, demolition charges, multiplayer packs).
  struct Case {
    int type;
    bool ready;
    bool offerStays;
    int medkits;
    bool demoCharge;
    bool scriptHears;
  };
  const Case cases[] = {
      // No pickup behind it: nothing to swap.
      {CSAEntry::CSA_DROPPED_WEAPON, true, true, 0, false, false},
      {CSAEntry::CSA_DEMO_CHARGE, true, true, 0, true, false},
      // The document and the medkit are taken: their offers go, and the offerer still hears.
      {CSAEntry::CSA_DOCUMENT, true, false, 0, false, true},
      {CSAEntry::CSA_MEDKIT, true, false, 1, false, true},
      {3, true, true, 0, false, true},
      // A gear pack is a multiplayer avatar's action only.
      {CSAEntry::CSA_GEAR_PACK, true, true, 0, false, true},
      // A weapon busy in its script lets only a grenade be kicked back (here none lies there).
      {CSAEntry::CSA_DROPPED_WEAPON, false, true, 0, false, false},
      {CSAEntry::CSA_KICK_GRENADE, false, true, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    tools::TestPlayer player;
    ScriptObject self;
    player.SetScriptObject(self.Get());
    player.AddWeaponObject(&m_rifle);
    player.SetCurrentPlayerWeapon(&m_rifle);
    // The machine serves this case's player; the weapon's script readies it on the start.
    BSSimpleEvent initialize(PlayerState::kEventInitialize, self.Get(), &player, self.Get());
    m_machines.HandleEventOrMessage(initialize);
    m_rifle.m_switchReady = c.ready ? 1 : 0;
    ScriptObject offer;
    CSAEntry entry;
    entry.m_id = 1;
    entry.m_type = c.type;
    entry.m_pNotify = offer.Get();
    player.AddCSA(&entry);
    BSSimpleEvent use(PlayerState::kEventContextAction, self.Get(), &player, self.Get());
    m_machines.HandleEventOrMessage(use);
    EXPECT_EQ(player.GetCSAList().FindEntry(1) != nullptr, c.offerStays);
    EXPECT_EQ(player.GetMedkitCount(), c.medkits);
    const auto& events = player.GetScriptEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(), int(PlayerState::kEventDemoCharge)), c.demoCharge ? 1 : 0);
    ASSERT_EQ(offer.Events().size(), c.scriptHears ? 1u : 0u);
    if (c.scriptHears) {
      EXPECT_EQ(offer.Events()[0].id, uint32_t(PlayerState::kEventContextActionUsed));
      EXPECT_EQ(offer.Events()[0].data, Crc("rifle"));
      EXPECT_EQ(offer.Events()[0].other, self.Get());
    }
  }
  Send(PlayerState::kEventInitialize, &m_player);
}

TEST_F(PlayerStateTest, TheUseButtonWithNothingInFocusLeavesTheMountedGun) {
  struct Gun : IMountedGun {
    void HandleEventOrMessage(IEvent& event) override { m_events.push_back(event.GetUID()); }
    const CMatrix& GetGunMatrix() const override { return m_matrix; }
    float GetLeftLimit() const override { return 0.0f; }
    float GetRightLimit() const override { return 0.0f; }
    CMatrix m_matrix;
    std::vector<uint32_t> m_events;
  } gun;
  m_player.SetMachineGun(&gun);
  Send(PlayerState::kEventContextAction);
  EXPECT_TRUE(gun.m_events.empty());
  m_player.Enable(Player::AVATAR_ON_MMG);
  Send(PlayerState::kEventContextAction);
  EXPECT_EQ(gun.m_events, std::vector<uint32_t>({0xa7a66839u}));
}

}  // namespace
