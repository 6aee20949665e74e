// The whole road of a shot through a running scene: a weapon made by the factory and held by a
// shooter fires in the scene's post-update pass, the bullet factory puts the bullet into the scene,
// and the scene's bullet pass carries it into the node whose body it strikes. Nothing here calls a
// weapon or bullet update directly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "testing/testplayer.h"
#include "tests/weapons/bullet_fixture.h"
#include "tools/testing/records/sound.h"
#include "volume/collision.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace {

using tools::CRCField;
using tools::FloatField;
using tools::IntField;
using Handler = ResourceManager::EnemyWeaponHandler;

constexpr int kGunSound = 4;
constexpr int kFireDelay = 5;

// The player as the level makes it, with the single-player collision id (its bullets take 4).
class RoadShooter : public tools::TestPlayer {
 public:
  RoadShooter() { m_collisionId = EClsnId(2); }
};

// A node with a body in the physics world that records every bullet that strikes it.
class RoadTarget : public LogNode {
 public:
  RoadTarget() : LogNode("target") {}
  void HandleBulletCollision(CBullet& bullet, const CCollision& c) override {
    firedBy.push_back(bullet.GetFiredBy());
    points.push_back(c.GetContact(0)->m_vPoint);
  }
  std::vector<SceneNode*> firedBy;
  std::vector<CVector3> points;
};

class WeaponRoad : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    // The player's level statistics live in the persistent block.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    GameplayStatManager::Startup();
    GetLevelStats(0).Reset();
    m_cheats = g_cheats;
    g_cheats.m_switch[CShippingCheats::kAmmoActive] = 0;
    CWeapon::InitClass();
    ReadResourceStream(tools::WriteResourceStream({
        ProjectileDef("Rifle", {FloatField(CProjectileBullet::kFieldLifetime, 2.0f)}),
        {Crc("Rifle30"),
         Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(),
         {IntField(Handler::kFieldClipSize, 30), IntField(Handler::kFieldMaxAmmo, 60),
          IntField(Handler::kFieldBulletsPerShot, 1), IntField(Handler::kFieldFireDelay, kFireDelay),
          FloatField(Handler::kFieldMuzzleSpeed, 3.0f), CRCField(Handler::kFieldProjectileBullet, Crc("Rifle")),
          IntField(Handler::kFieldGunSoundType, kGunSound)}},
    }));
    g_BulletFactory.Init();
    CWeaponFactory::Init();
    CScene::Add(m_shooter);
    CScene::Add(m_target);
    AddWall(4.0f, &m_target);
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    CWeaponFactory::Shutdown();
    CScene::Remove(m_shooter);
    CScene::Remove(m_target);
    CWeapon::Shutdown();
    g_cheats = m_cheats;
    BulletTest::TearDown();
    OSHostUnmapPersistent();
  }

  // One frame of the game loop's simulation: the scene's update, then the destructor queue.
  static void Frame() {
    CScene::Update(1.0f);
    CDestructorQueue::Execute();
  }

  static int LiveProjectiles() { return g_BulletFactory.GetProjectilePool().GetNumUsed(); }

  RoadShooter m_shooter;
  RoadTarget m_target;
  CShippingCheats m_cheats;
};

TEST_F(WeaponRoad, EachShotReachesTheStruckNodeOnceAndIsCountedAndHeardOnce) {
  CWeapon* weapon = CWeaponFactory::CreateWeapon(int(Crc("Rifle30")), &m_shooter, 60);
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->GetParent(), &m_shooter);
  weapon->SetFirePosition(CVector3(0.0f, 0.0f, 0.0f));
  weapon->SetAimDirection(CVector3(0.0f, 1.0f, 0.0f));
  records::sound::LoadAliasNames({"WpnFire_PC_Welrod"});  // gun sound type 4, the player's
  const uint32_t sounds = records::sound::MarkIds("WpnFire_PC_Welrod");

  for (int shot = 1; shot <= 3; ++shot) {
    weapon->Shoot(WEAPON_SHOOT_SINGLE, 0.0f, -1.0f);
    // The flight to the wall 4 units away at 3 units per frame scaled by a third takes a few frames;
    // the bullet is gone well before the cooldown would let the weapon fire again.
    for (int frame = 0; frame < kFireDelay + 2; ++frame) Frame();
    SCOPED_TRACE(shot);
    EXPECT_EQ(LiveProjectiles(), 0);
    ASSERT_EQ(m_target.firedBy.size(), size_t(shot));
    EXPECT_EQ(m_target.firedBy.back(), &m_shooter);
    EXPECT_NEAR(m_target.points.back().y, 3.9f, 1e-3f);
    EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_SHOTS_FIRED, 4), shot);
    EXPECT_EQ(records::sound::StartedSince(sounds), shot);
    EXPECT_TRUE(records::sound::LastIs("WpnFire_PC_Welrod"));
    EXPECT_EQ(weapon->m_roundsInClip, 30 - shot);
  }
}

}  // namespace
