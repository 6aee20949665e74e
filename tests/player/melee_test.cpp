// The player's melee strike over a world built here: what stops it, who is in reach, and what
// soldiers, other players and other damageable things receive.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../physics/testworld.h"
#include "ai/damageevent.h"
#include "ai/soldierai.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "object/soldierobject.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "statemachine/eventreceiver.h"
#include "weapons/weapon.h"

namespace {

constexpr hkUint32 kMeleeBodyId = 15;   // a soldier's hit body
constexpr hkUint32 kMeleeAvatarId = 2;  // a player's proxy
constexpr hkUint32 kMeleeWallId = 1;
constexpr float kMeleeEye = 1.6f;
constexpr float kMeleeWeaponDamage = 60.0f;

CMatrix MeleeAt(const CVector3& at) {
  CMatrix m;
  m.GetSlot(0);
  m.SetPos(at);
  return m;
}

// A soldier whose brain's health takes the damage the soldier hears.
class MeleeSoldier : public CSoldierObject {
 public:
  explicit MeleeSoldier(const CVector3& at) : CSoldierObject(nullptr) {
    SetTMLocalToWorld(MeleeAt(at));
    SetCollisionId(EClsnId(3));
    m_pAI = &brain;
    brain.m_team = SoldierAI::kAxis;
    brain.GetHealthController()->Initialize(brain, 100.0f, 100.0f);
  }
  float Health() const { return brain.GetHealthController()->m_fHealth; }
  SoldierAI brain;
};

// A multiplayer player that keeps the avatar events it is sent.
class MeleePlayer : public PlayerMP {
 public:
  explicit MeleePlayer(int index) {
    SetPlayerIndex(index);
    m_collisionId = EClsnId(2);
  }
  void SendAvatarEvent(int event) override { avatarEvents.push_back(event); }
  std::vector<int> avatarEvents;
};

// A damageable thing of no other kind that keeps the damage it hears.
class MeleeCrate : public SceneNode, public IEventReceiver {
 public:
  explicit MeleeCrate(const CVector3& at) { SetTMLocalToWorld(MeleeAt(at)); }
  bool CanHandleDamage() const override { return true; }
  IEventReceiver* GetEventReceiver() override { return this; }
  const IEventReceiver* GetEventReceiver() const override { return this; }
  void HandleEventOrMessage(IEvent& event) override {
    if (auto* damage = dynamic_cast<DamageEvent*>(&event)) damages.push_back(damage->GetDamage());
  }
  std::vector<float> damages;
};

// The attacker at the origin, its eye at 1.6 looking along +y, holding a weapon whose melee
// damage is 60; its sphere is centred a unit ahead of the eye.
class MeleeWorld : public ::testing::Test {
 protected:
  MeleeWorld() {
    EXPECT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    ResetAllLevelStats();
    m_camera.SetTMLocalToWorld(MeleeAt(CVector3(0.0f, 0.0f, kMeleeEye)));
    m_attacker.SetCamera(&m_camera);
    m_props.m_thirdValue = kMeleeWeaponDamage;
    m_object.SetWeapon(&m_weapon);
    m_attacker.SetCurrentPlayerWeapon(&m_object);
  }
  ~MeleeWorld() override { OSHostUnmapPersistent(); }

  // A small body of the node reaching into the sphere at (x, 1, 1.6).
  void Body(const SceneNode& node, float x, hkUint32 id) {
    m_physics.AddFixedBox(hkVector4(0.1f, 0.1f, 0.1f), hkVector4(x, 1.0f, kMeleeEye), id,
                          static_cast<const SceneNode*>(&node));
  }
  MeleeSoldier& Soldier(float x) {
    m_soldiers.push_back(std::make_unique<MeleeSoldier>(CVector3(x, 1.0f, 0.0f)));
    Body(*m_soldiers.back(), x, kMeleeBodyId);
    return *m_soldiers.back();
  }

  PhysicsTestWorld m_physics;
  CCamera m_camera;
  MeleePlayer m_attacker{0};
  WeaponProperties m_props;
  CWeapon::InitStruct m_init{0, &m_props, nullptr, 0};
  CWeapon m_weapon{m_init};
  PlayerWeaponObject m_object;
  std::vector<std::unique_ptr<MeleeSoldier>> m_soldiers;
};

TEST_F(MeleeWorld, EverySoldierInReachIsStruckForThirtyFive) {
  MeleeSoldier& left = Soldier(-0.15f);
  MeleeSoldier& right = Soldier(0.15f);
  MeleeSoldier& far = *m_soldiers.emplace_back(std::make_unique<MeleeSoldier>(CVector3(0.0f, 3.0f, 0.0f)));
  m_physics.AddFixedBox(hkVector4(0.1f, 0.1f, 0.1f), hkVector4(0.0f, 3.0f, kMeleeEye), kMeleeBodyId,
                        static_cast<const SceneNode*>(&far));
  m_attacker.DoMeleeImpact();
  EXPECT_EQ(left.Health(), 65.0f);
  EXPECT_EQ(right.Health(), 65.0f);
  EXPECT_EQ(far.Health(), 100.0f) << "out of reach";
  EXPECT_EQ(GetLevelStats(0).GetStatValue(EGameplayStatCategory(0), 3), 1) << "the attack is counted";
}

TEST_F(MeleeWorld, AWallWithinReachStopsTheWholeStrike) {
  MeleeSoldier& soldier = Soldier(0.0f);
  m_physics.AddFixedBox(hkVector4(2.0f, 0.02f, 2.0f), hkVector4(0.0f, 1.2f, kMeleeEye), kMeleeWallId);
  m_attacker.DoMeleeImpact();
  EXPECT_EQ(soldier.Health(), 100.0f);
}

// The strike takes 100 in rally mode: a soldier at full health dies, a tougher one is left with
// what is over.
TEST_F(MeleeWorld, RallyModeKillsASoldierWhateverTheWeapon) {
  MeleeSoldier& soldier = Soldier(-0.15f);
  MeleeSoldier& tough = Soldier(0.15f);
  tough.brain.GetHealthController()->Initialize(tough.brain, 150.0f, 150.0f);
  RallyModeManager& rally = m_attacker.GetRallyModeManager();
  rally.Init(&m_attacker);
  rally.SetState(RallyModeManager::RALLY_READY);
  m_attacker.ActivateRallyMode();
  ASSERT_EQ(rally.GetState(), RallyModeManager::RALLY_ACTIVE);
  m_attacker.DoMeleeImpact();
  EXPECT_EQ(soldier.Health(), 0.0f);
  EXPECT_EQ(tough.Health(), 50.0f) << "100, neither the weapon's 60 nor the plain 35";
  EXPECT_EQ(GetLevelStats(0).GetStatValue(EGameplayStatCategory(2), 0), 1) << "the kill is counted";
  // A dead soldier is not struck again: the second strike kills the tough one alone.
  m_attacker.DoMeleeImpact();
  EXPECT_EQ(tough.Health(), 0.0f);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(EGameplayStatCategory(2), 0), 2);
  rally.SetState(RallyModeManager::RALLY_INACTIVE);
}

TEST_F(MeleeWorld, APlayerTakesTheWeaponsDamageAndTheAttackerNone) {
  g_GameSettings.Core()->m_gameFlags = SCoreGameSettings::kMultiplayer;
  MeleePlayer victim(1);
  Body(victim, 0.15f, kMeleeAvatarId);
  Body(m_attacker, -0.15f, kMeleeAvatarId);  // the attacker's own proxy pokes into the sphere
  MeleeCrate crate(CVector3(0.0f, 1.0f, kMeleeEye));
  Body(crate, 0.0f, kMeleeBodyId);

  m_attacker.DoMeleeImpact();
  EXPECT_EQ(victim.GetNumEventsReceived(), 1);
  EXPECT_EQ(victim.GetLastDamageKind(), DamageEvent::kMelee);
  EXPECT_EQ(victim.GetLastDamage(), kMeleeWeaponDamage);
  EXPECT_EQ(victim.avatarEvents, std::vector<int>{6}) << "alive: the body reacts";
  EXPECT_EQ(m_attacker.GetNumEventsReceived(), 0);
  EXPECT_EQ(crate.damages, std::vector<float>{kMeleeWeaponDamage});
  EXPECT_EQ(GetLevelStats(0).GetStatValue(EGameplayStatCategory(0), 3), 0) << "counted in single player only";
}

TEST_F(MeleeWorld, WithoutACameraNothingIsStruck) {
  MeleeSoldier& soldier = Soldier(0.0f);
  m_attacker.SetCamera(nullptr);
  m_attacker.DoMeleeImpact();
  EXPECT_EQ(soldier.Health(), 100.0f);
}

}  // namespace
