// The player's weapon inventory and weapon actions: aim, zoom, switches, kicks, and weapons
// added from the pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "corelib/crc32.h"
#include "crc.h"
#include "gamerecords/gamesettings.h"
#include "input/controllerdef.h"
#include "input/inputmanager.h"
#include "object/animobjectfactoryprivate.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "soundrecorder.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace {

constexpr int kSwitchEvent = 6;

// The avatar as its state machine sees it: every script event it posts, with its data.
class TestAvatar : public player_test_sounds::SoundRecording<PlayerSP> {
 public:
  struct Posted {
    int event;
    void* data;
  };
  void TriggerScriptEvent(int event, void* data) override {
    m_posted.push_back({event, data});
    Player::TriggerScriptEvent(event, data);
  }
  std::vector<int> Events(int event) const {
    std::vector<int> ids;
    for (const Posted& p : m_posted)
      if (p.event == event) ids.push_back(p.event);
    return ids;
  }
  // The weapon the last switch asked for; null for none.
  void* LastSwitchTarget() const {
    for (auto it = m_posted.rbegin(); it != m_posted.rend(); ++it)
      if (it->event == kSwitchEvent) return it->data;
    return nullptr;
  }
  int Count(int event) const {
    return int(std::count_if(m_posted.begin(), m_posted.end(), [event](const Posted& p) { return p.event == event; }));
  }
  std::vector<Posted> m_posted;
};

// One carried weapon: the object, its weapon and that weapon's definition block.
struct Carried {
  explicit Carried(uint32_t kind, int16_t clip = 5, int16_t reserve = 20) {
    props.m_kindCrc = kind;
    props.m_clipSize = 5;
    props.m_maxAmmo = 50;
    weapon.m_roundsInClip = clip;
    weapon.m_reserveAmmo = reserve;
    object.SetWeapon(&weapon);
  }
  WeaponProperties props;
  CWeapon::InitStruct init{0, &props, nullptr, 0};
  CWeapon weapon{init};
  PlayerWeaponObject object;
};

class WeaponInventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    m_player.SetPrimaryPlayerWeapon(&m_rifle.object);
    m_player.SetSecondaryPlayerWeapon(&m_pistol.object);
    m_player.SetGrenadePlayerWeapon(&m_grenade.object);
    m_player.SetMapPlayerWeapon(&m_map.object);
    m_player.SetPreviousGun(&m_rifle.object);
    for (Carried* c : {&m_rifle, &m_pistol, &m_grenade, &m_map}) m_player.AddWeaponObject(&c->object);
    m_player.SetCurrentPlayerWeapon(&m_rifle.object);
    m_rifle.object.m_ready = 1;
  }
  void TearDown() override {
    m_player.SetCurrentPlayerWeapon(nullptr);
    g_inputMgr.AllocateDefinitions(0);
    OSHostUnmapPersistent();
  }
  // The pad's controller definition: aim on a button toggles; a key of its own for grenades.
  void UsePad(bool digitalAim, bool grenadeKey) {
    CGameControllerDef def;
    def.m_index = 0;
    def.m_digitalAim = digitalAim ? 1 : 0;
    def.m_switchGrenadeBound = grenadeKey ? 1 : 0;
    g_inputMgr.AllocateDefinitions(1);
    g_inputMgr._AddGameControllerDef(def);
    g_inputMgr.SetKeymap(0, m_keymap);
    g_inputMgr.SetGameControllerConfiguration(0, 0);
    ASSERT_NE(g_inputMgr.GetCurrentControllerDefinition(0), nullptr);
  }
  void Hold(Carried& c) { m_player.SetCurrentPlayerWeapon(&c.object); }

  Carried m_rifle{0x985ed31c};
  Carried m_pistol{0x902bb5de};
  Carried m_grenade{0xed497bea, 1, 2};
  Carried m_map{0xa18097ad};
  KEYMAP m_keymap[KEYMAP_PAIRS] = {};
  TestAvatar m_player;
};

// Between 16 and 32 the trigger changes nothing, whichever way the sights are.
TEST_F(WeaponInventoryTest, ATriggerRestingHalfwayKeepsTheSightsAsTheyAre) {
  m_rifle.object.m_aimFov = 20.0f;
  for (bool raised : {true, false}) {
    SCOPED_TRACE(raised);
    m_player.AimWeapon(raised ? 255 : 0);
    for (int frame = 0; frame < 3; ++frame) m_player.AimWeapon(20);
    EXPECT_EQ(m_player.AreSightsRaised(), raised);
    EXPECT_EQ(m_rifle.object.AreIronSightsOn(), raised);
  }
  // Sights up and down are events 8 and 9, once each way.
  EXPECT_EQ(m_player.Count(8), 1);
  EXPECT_EQ(m_player.Count(9), 1);
  // The sights narrow the view at 45 degrees a second; lowered before the view moved, they ask
  // for the view it has, which starts nothing.
  EXPECT_EQ(m_player.GetFOVTarget(), 20.0f);
  EXPECT_EQ(m_player.GetFOVRate(), -45.0f);
}

TEST_F(WeaponInventoryTest, DigitalAimTogglesOnEachPress) {
  UsePad(true, false);
  struct Step {
    int input;
    bool raised;
  } const steps[] = {{255, true}, {255, true}, {0, true}, {255, false}, {0, false}, {255, true}};
  for (const Step& s : steps) {
    m_player.AimWeapon(s.input);
    EXPECT_EQ(m_player.AreSightsRaised(), s.raised) << s.input;
  }
}

// A scope moves the view at 135 degrees a second and takes the squad orders away.
TEST_F(WeaponInventoryTest, AScopeTransitionsFasterAndHoldsTheSquadOrders) {
  m_rifle.object.m_sightType = PlayerWeaponObject::kTelescopicSight;
  m_rifle.object.m_aimFov = 10.0f;
  PlayerSquad::Instance().SetCombatSquadControl(true);
  m_player.AimWeapon(255);
  EXPECT_EQ(m_player.GetFOVTarget(), 10.0f);
  EXPECT_EQ(m_player.GetFOVRate(), -135.0f);
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_PEEK_LEAN)) << "aim held";
  m_player.AimWeapon(0);
  EXPECT_FALSE(m_player.IsEnabled(Player::AVATAR_PEEK_LEAN));
  PlayerSquad::Instance().SetCombatSquadControl(false);
}

// With no grenades and no key of their own the cycle is the two guns; with grenades it passes
// through them.
TEST_F(WeaponInventoryTest, SwitchWeaponCyclesThroughTheGunsAndTheGrenade) {
  UsePad(false, false);
  struct Case {
    const char* what;
    int16_t grenades;
    bool grenadeKey;
    std::vector<Carried*> order;
  };
  const Case cases[] = {
      {"no grenades", 0, false, {&m_pistol, &m_rifle, &m_pistol, &m_rifle}},
      {"a grenade key of its own", 2, true, {&m_pistol, &m_rifle, &m_pistol}},
      {"grenades in the cycle", 2, false, {&m_pistol, &m_grenade, &m_rifle, &m_pistol}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePad(false, c.grenadeKey);
    m_grenade.weapon.m_roundsInClip = 0;
    m_grenade.weapon.m_reserveAmmo = c.grenades;
    Hold(m_rifle);
    for (Carried* next : c.order) {
      m_player.SwitchWeapon();
      ASSERT_EQ(m_player.LastSwitchTarget(), &next->object);
      Hold(*next);  // the switch state makes it current
    }
  }
}

// The map is no gun to return to: from it the grenade is taken, and the next press goes back to
// the gun used before the map.
TEST_F(WeaponInventoryTest, SwitchGrenadeFromTheMapReturnsToTheGunBeforeIt) {
  Hold(m_pistol);
  m_player.SetPreviousGun(&m_pistol.object);
  Hold(m_map);
  m_player.SwitchGrenade(GRENADE_TYPES(0));
  EXPECT_EQ(m_player.LastSwitchTarget(), &m_grenade.object);
  EXPECT_EQ(m_player.GetPreviousGun(), &m_pistol.object);
  Hold(m_grenade);
  m_player.SwitchGrenade(GRENADE_TYPES(0));
  EXPECT_EQ(m_player.LastSwitchTarget(), &m_pistol.object);

  // Without grenades nothing happens.
  Hold(m_rifle);
  m_grenade.weapon.m_roundsInClip = m_grenade.weapon.m_reserveAmmo = 0;
  const int switches = m_player.Count(kSwitchEvent);
  m_player.SwitchGrenade(GRENADE_TYPES(0));
  EXPECT_EQ(m_player.Count(kSwitchEvent), switches);
}

// Zooming steps the scope a degree a frame with its sound; at the limit only the sound stops.
TEST_F(WeaponInventoryTest, ZoomingOutAtTheMaximumOnlyStopsTheSound) {
  PlayerWeaponObject& scope = m_rifle.object;
  scope.m_sightType = PlayerWeaponObject::kTelescopicSight;
  scope.m_aimFov = 12.0f;
  m_player.AimWeapon(255);
  scope.m_scopeSettled = 1;
  m_player.SetFOV(12.0f);
  ResourceManager::PlayerWeaponDefStruct def;
  def.m_defId = 0x4321;
  def.m_scopeFovMin = 5.0f;
  def.m_scopeFovMax = 13.0f;
  PlayerWeaponObject::AddDefinition(&def);
  ASSERT_TRUE(scope.InitProperties(int(def.m_defId)));
  scope.m_sightType = PlayerWeaponObject::kTelescopicSight;

  m_player.UnZoomWeapon();
  EXPECT_EQ(m_player.GetFOV(), 13.0f);
  EXPECT_TRUE(m_player.IsZoomSoundPlaying());
  EXPECT_EQ(m_player.Aliases(), std::vector<uint32_t>({player_test_sounds::kZoomAlias}));
  m_player.UnZoomWeapon();
  EXPECT_EQ(m_player.GetFOV(), 13.0f) << "at the maximum";
  EXPECT_FALSE(m_player.IsZoomSoundPlaying());
  EXPECT_EQ(m_player.m_ended, std::vector<uint32_t>({1u})) << "the zoom sound's id";
  EXPECT_EQ(m_player.Aliases(), std::vector<uint32_t>({player_test_sounds::kZoomAlias}));
  m_player.ZoomWeapon();
  EXPECT_EQ(m_player.GetFOV(), 12.0f);
  PlayerWeaponObject::Shutdown();
}

TEST_F(WeaponInventoryTest, TheKickIsSmallerLowDownAndThroughTheSights) {
  struct Case {
    unsigned long stance;
    bool sights;
    float pitch, returnRate;
  } const cases[] = {
      {0, false, 2.0f, 1.0f},
      {Player::AVATAR_CROUCHED, false, 1.0f, 1.25f},
      {Player::AVATAR_PRONE, true, 0.375f, 1.25f},
      {Player::AVATAR_CROUCHED | Player::AVATAR_PRONE, false, 1.0f, 1.25f},  // crouched is asked first
  };
  for (const Case& c : cases) {
    m_player.Disable(Player::AVATAR_CROUCHED | Player::AVATAR_PRONE | Player::AVATAR_IRON_SIGHTS);
    m_player.Enable(c.stance | (c.sights ? Player::AVATAR_IRON_SIGHTS : 0));
    m_player.KickWeapon(2.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(m_player.GetPendingPitchKick(), c.pitch);
    EXPECT_FLOAT_EQ(m_player.GetPitchKickReturnRate(), c.returnRate);
    EXPECT_EQ(m_player.GetPendingYawKick(), 0.0f);
  }
}

TEST_F(WeaponInventoryTest, FireIsPostedUnlessBlocked) {
  m_player.ShootWeapon();
  EXPECT_EQ(m_player.Count(4), 1);
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_FIRE_HELD | Player::AVATAR_FIRED_THIS_FRAME));
  for (unsigned long blocking : {Player::AVATAR_PLANTING, Player::AVATAR_SWITCHING_WEAPON}) {
    m_player.Enable(blocking);
    m_player.ShootWeapon();
    m_player.Disable(blocking);
  }
  m_rifle.weapon.m_mayNotFire = 1;
  m_player.ShootWeapon();
  EXPECT_EQ(m_player.Count(4), 1);
  m_player.MeleeAttack();
  EXPECT_EQ(m_player.Count(7), 1);
}

TEST_F(WeaponInventoryTest, TheInventoryAnswersWhatItCarries) {
  m_rifle.object.m_weaponCrc = Crc("Rifle");
  m_map.object.m_weaponCrc = Crc("Map");
  EXPECT_TRUE(m_player.IsCarryingWeapon(Crc("Rifle")));
  EXPECT_FALSE(m_player.IsCarryingWeapon(Crc("Map"))) << "only the primary and the secondary count";
  EXPECT_FALSE(m_player.IsCarryingWeapon(0));
  EXPECT_EQ(m_player.GetWeaponIndexByCRC(Crc("Map")), 3);
  EXPECT_EQ(m_player.GetPlayerWeaponByCRC(Crc("Nothing")), nullptr);
  EXPECT_EQ(m_player.GetGrenadeWeapon(), &m_grenade.weapon);
  // Ammunition stops at the maximum less a clip.
  EXPECT_EQ(m_player.AddAmmo(&m_pistol.object, 100), 25);
  EXPECT_EQ(m_pistol.weapon.m_reserveAmmo, 45);
  EXPECT_EQ(m_player.AddAmmo(&m_pistol.object, 1), 0);
}

// A weapon picked up in no slot takes the slot of the weapon it replaces.
TEST_F(WeaponInventoryTest, ANewCurrentWeaponTakesTheSlotOfTheOld) {
  Carried found(0x8f243751);
  Hold(m_pistol);
  m_player.SetWeaponSwitchPending(true);
  m_player.SetCurrentPlayerWeapon(&found.object);
  EXPECT_EQ(m_player.GetSecondaryPlayerWeapon(), &found.object);
  EXPECT_EQ(m_player.GetPrimaryPlayerWeapon(), &m_rifle.object);
  EXPECT_FALSE(m_player.IsWeaponSwitchPending());
  Hold(m_grenade);
  EXPECT_EQ(m_player.GetHUDWeaponLayout(), 2);
}

// Weapons come from the level's pool of six; a seventh is refused and changes nothing.
TEST(WeaponInventoryPool, ASeventhWeaponIsRefusedCleanly) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  g_GameSettings.Core()->m_gameFlags = 0;
  ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  CWeaponFactory::Init();
  AnimObjectFactoryPrivate::Init();
  ResourceManager::PlayerWeaponDefStruct def;
  def.m_defId = Crc("Rifle");
  def.m_props.m_kindCrc = 0x985ed31c;
  def.m_props.m_clipSize = 5;
  def.m_props.m_maxAmmo = 50;
  PlayerWeaponObject::AddDefinition(&def);
  tools::TestPlayer player;  // outlives the weapons it owns
  {
    for (int i = 0; i < AnimObjectFactoryPrivate::kDefaultPlayerWeapons; ++i) {
      PlayerWeaponObject* weapon = player.AddWeapon(Crc("Rifle"), 10);
      ASSERT_NE(weapon, nullptr) << i;
      EXPECT_EQ(weapon->GetPlayer(), &player);
      EXPECT_EQ(weapon->GetWeapon()->m_roundsInClip + weapon->GetWeapon()->m_reserveAmmo, 10);
      EXPECT_NE(weapon->GetScriptObject(), nullptr);
    }
    EXPECT_EQ(player.AddWeapon(Crc("Rifle"), 10), nullptr);
    EXPECT_EQ(player.GetWeapons().size(), size_t(AnimObjectFactoryPrivate::kDefaultPlayerWeapons));
    EXPECT_EQ(player.AddWeapon(Crc("Unknown"), 10), nullptr);
    EXPECT_EQ(player.SetInitialGrenades(Crc("Rifle"), 3), nullptr) << "the pool is still full";
    EXPECT_EQ(player.GetGrenadePlayerWeapon(), nullptr);
  }
  CDestructorQueue::Clear();
  AnimObjectFactoryPrivate::Shutdown();
  CWeaponFactory::Shutdown();
  BSUtilShutdownScriptingSystem();
  BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
  PlayerWeaponObject::Shutdown();
  OSHostUnmapPersistent();
}

}  // namespace
