// The campaign's player: health by difficulty, the start's weapons, bullet hits, and combat
// squad control's marker over a world built here with the kit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "../physics/testworld.h"
#include "../platform/physkit/physkit_testworld.h"
#include "ai/damageevent.h"
#include "ai/gpsmanager.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/triggerobject.h"
#include "crc.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "object/animobjectfactoryprivate.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "smart_object/factory.h"
#include "system/alloc.h"
#include "volume/collision.h"
#include "weapons/projectilebullet.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/propertyblock.h"

namespace {

constexpr float kSpEyeHeight = 1.6f;
// The world's bodies, which the sight and ground rays meet.
constexpr hkUint32 kSpWorldId = 1;

CVector3 SpPositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void SpExpectNear(const CVector3& actual, const CVector3& expected, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

// The camera at `eye` looking at `target`, upright.
void SpLookAt(CCamera& camera, const CVector3& eye, const CVector3& target) {
  CVector3 front;
  front.Sub(target, eye);
  front.SetLength(1.0f);
  const CVector3 right(front.y, -front.x, 0.0f);
  CVector3 up = Cross(right, front);
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(eye);
  camera.SetTMLocalToWorld(m);
}

// A point 0.5 m nearer the eye along the line to it, then 0.3 m higher.
CVector3 SpPulledAndRaised(const CVector3& p, const CVector3& eye) {
  CVector3 away;
  away.Sub(p, eye);
  const float d = away.Length();
  away.Scale(away, (d - 0.5f) / d);
  CVector3 out;
  out.Add(eye, away);
  out.z += 0.3f;
  return out;
}

TEST(PlayerSPHealth, TheMaximumFollowsTheDifficultyAndIsOneOutsideIt) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  const PlayerTuning saved = g_playerTuning;
  const float byDifficulty[] = {10.0f, 20.0f, 30.0f, 40.0f};
  std::memcpy(g_playerTuning.m_spHealthMax, byDifficulty, sizeof byDifficulty);
  const struct {
    int32_t difficulty;
    float expected;
  } cases[] = {{0, 10.0f}, {1, 20.0f}, {2, 30.0f}, {3, 40.0f}, {-1, 20.0f} /* unset reads as 1 */,
               {4, 1.0f},  {7, 1.0f},  {-2, 1.0f}};
  PlayerSP player;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.difficulty);
    g_GameSettings.Core()->m_difficulty = c.difficulty;
    EXPECT_EQ(player.GetHealthMax(), c.expected);
  }
  g_playerTuning = saved;
  OSHostUnmapPersistent();
}

TEST(PlayerSPHealth, RegenerationTakesTheTuningsCampaignDelayAndRate) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  const PlayerTuning saved = g_playerTuning;
  g_playerTuning.m_spHealthRegenerateDelay = 4.0f;
  g_playerTuning.m_spHealthRegenerationRate = 12.5f;
  PlayerSP player;
  player.ResetHealth();
  EXPECT_EQ(player.GetRegenerateDelay(), 4.0f);
  EXPECT_EQ(player.GetRegenerateRate(), 12.5f);
  g_playerTuning = saved;
  OSHostUnmapPersistent();
}

// ---- Bullet hits ----

// A projectile that counts the times a struck node let it through.
class SpBullet : public CProjectileBullet {
 public:
  SpBullet(SceneNode* firer, ProjectileBulletProperties& def) {
    Init(0, 0x1234, &def, CVector3(0.0f, -3.0f, 1.0f), CVector3(0.0f, 1.0f, 0.0f), 10.0f, EClsnId(4), 0.0f, firer,
         true);
  }
  void Penetrate(const CCollision& /*collision*/) override { ++penetrations; }
  int penetrations = 0;
};

class PlayerSPHits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    ResetAllLevelStats();
    m_def.m_fDamage = 25.0f;
    m_hit.m_pNodeA = &m_player;
    m_hit.AddContact({CVector3(0.0f, -1.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f), 0.0f, 0, nullptr});
  }
  void TearDown() override { OSHostUnmapPersistent(); }
  static int HitsTaken() { return GetLevelStatsRecordSP().GetStatValue(STAT_HITS_TAKEN, -1); }

  ProjectileBulletProperties m_def;
  CCollision m_hit;
  PlayerSP m_player;
  PlayerSP m_enemy;
};

TEST_F(PlayerSPHits, ThePlayersOwnBulletsPassThroughHim) {
  SpBullet own(&m_player, m_def);
  m_player.HandleBulletCollision(own, m_hit);
  EXPECT_EQ(own.penetrations, 1);
  EXPECT_EQ(m_player.GetNumEventsReceived(), 0);
  EXPECT_EQ(HitsTaken(), 0);
  EXPECT_EQ(m_player.GetHealth(), Player::kDefaultHealth);
}

TEST_F(PlayerSPHits, AnotherBulletBecomesADamageEventAndAHitTaken) {
  SpBullet shot(&m_enemy, m_def);
  m_player.HandleBulletCollision(shot, m_hit);
  EXPECT_EQ(shot.penetrations, 0);
  EXPECT_EQ(m_player.GetNumEventsReceived(), 1);
  EXPECT_EQ(m_player.GetLastDamageKind(), DamageEvent::kBullet);
  EXPECT_EQ(m_player.GetLastDamage(), 25.0f);
  EXPECT_EQ(HitsTaken(), 1);
  EXPECT_FALSE(m_player.IsDead());
}

TEST_F(PlayerSPHits, AHitAtNoHealthEndsHisLifeAndTheDeadTakeNoMore) {
  m_player.ModifyHealth(-Player::kDefaultHealth);
  SpBullet shot(&m_enemy, m_def);
  m_player.HandleBulletCollision(shot, m_hit);
  EXPECT_TRUE(m_player.IsDead());
  EXPECT_EQ(m_player.GetNumDeathSequencesRequested(), 1);
  m_player.HandleBulletCollision(shot, m_hit);
  EXPECT_EQ(m_player.GetNumEventsReceived(), 1) << "nothing while dead";
  EXPECT_EQ(HitsTaken(), 1);
  EXPECT_EQ(m_player.GetNumDeathSequencesRequested(), 1);
}

// ---- A level of player starts ----

// The scripting system, the weapon pools and a level's property block, loaded as a level load
// makes its level objects; all of it taken down after the test.
class SpLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    CDestructorQueue::InitClass();
    CWeaponFactory::Init();
    AnimObjectFactoryPrivate::Init();
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    AnimObjectFactoryPrivate::Shutdown();
    CWeaponFactory::Shutdown();
    BSFreeAllBSObject();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    ShutdownAllTriggers();
    ZNK_free(m_block);
    PlayerWeaponObject::Shutdown();
    OSHostUnmapPersistent();
  }
  bool LoadLevel(tools::PropertyBlockWriter& w) {
    const std::vector<uint8_t> bytes = w.Build();
    m_block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    if (!m_block) return false;
    std::memcpy(m_block, bytes.data(), bytes.size());
    return LoadPropertyBPD(m_block, int(bytes.size()), nullptr, 0, false);
  }
  uint8_t* m_block = nullptr;
  // Weapon definitions the test adds; they outlive its weapons.
  std::vector<ResourceManager::PlayerWeaponDefStruct> m_defs;
};

// ---- The start's weapons ----

// The first player start that names a weapon gives them: the primary in hand, the secondary,
// the grenades and the map put away. Another object naming weapons, and a start naming none,
// give nothing. A reset destroys the weapons held before.
TEST_F(SpLevelTest, AResetGivesTheFirstArmedStartsWeaponsAndTheMapAndDestroysTheOld) {
  constexpr uint32_t kMapWeapon = 0xd6b65e17;
  const uint32_t ids[] = {Crc("Rifle"), Crc("Pistol"), Crc("Grenade"), Crc("Carbine"), kMapWeapon};
  m_defs.resize(std::size(ids));
  for (size_t i = 0; i < m_defs.size(); ++i) {
    m_defs[i].m_defId = ids[i];
    m_defs[i].m_props.m_clipSize = 5;
    m_defs[i].m_props.m_maxAmmo = 50;
    PlayerWeaponObject::AddDefinition(&m_defs[i]);
  }
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("crate", "Crate").Crc(0x2eac092au, "Carbine").Int(0x620975a3u, 9));
  w.AddFieldRecord(tools::PropFieldRecord("bare start", "Player").Int("SpawnIndex", 1));
  w.AddFieldRecord(tools::PropFieldRecord("armed start", "Player")
                       .Crc(0x2eac092au, "Rifle")
                       .Int(0x620975a3u, 30)
                       .Crc(0xb7a55890u, "Pistol")
                       .Int(0xfb002419u, 12)
                       .Crc(0x8e9071c6u, "Grenade")
                       .Int(0xa9ddbcd1u, 3));
  w.AddFieldRecord(tools::PropFieldRecord("later start", "Player").Crc(0x2eac092au, "Carbine"));
  ASSERT_TRUE(LoadLevel(w));
  {
    PlayerSP player;
    const auto weaponOf = [](PlayerWeaponObject* o) { return o ? o->m_weaponCrc : 0u; };
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      player.ClearScriptEvents();
      player.ResetWeapons();
      EXPECT_EQ(weaponOf(player.GetCurrentPlayerWeapon()), Crc("Rifle"));
      EXPECT_EQ(weaponOf(player.GetPrimaryPlayerWeapon()), Crc("Rifle"));
      EXPECT_EQ(weaponOf(player.GetSecondaryPlayerWeapon()), Crc("Pistol"));
      EXPECT_EQ(weaponOf(player.GetGrenadePlayerWeapon()), Crc("Grenade"));
      EXPECT_EQ(weaponOf(player.GetMapPlayerWeapon()), kMapWeapon);
      ASSERT_EQ(player.GetWeapons().size(), 4u);
      const CWeapon* rifle = player.GetPrimaryPlayerWeapon()->GetWeapon();
      EXPECT_EQ(rifle->m_roundsInClip + rifle->m_reserveAmmo, 30);
      EXPECT_FALSE(player.GetPrimaryPlayerWeapon()->m_hidden);
      for (PlayerWeaponObject* put :
           {player.GetSecondaryPlayerWeapon(), player.GetGrenadePlayerWeapon(), player.GetMapPlayerWeapon()})
        EXPECT_TRUE(put->m_hidden) << std::hex << put->m_weaponCrc;
      EXPECT_EQ(player.GetScriptEvents(), std::vector<int>{1}) << "the state machine hears of the new weapons";

      const std::vector<PlayerWeaponObject*> old = player.GetWeapons();
      player.DestroyWeapons();
      for (PlayerWeaponObject* o : old) EXPECT_TRUE(CDestructorQueue::IsQueued(o));
      EXPECT_TRUE(player.GetWeapons().empty());
      EXPECT_EQ(player.GetCurrentPlayerWeapon(), nullptr);
      EXPECT_EQ(player.GetMapPlayerWeapon(), nullptr) << "no slot keeps a destroyed weapon";
      CDestructorQueue::Execute();  // back to the pool of six
    }
    EXPECT_EQ(player.SetInitialMap(Crc("NoSuchMap")), nullptr);
    EXPECT_EQ(player.SetInitialGrenades(0, 3), nullptr);
    EXPECT_TRUE(player.GetWeapons().empty());
  }
}

// The game start joins the squad the player's level object names, and a name no squad has joins
// none.
TEST_F(SpLevelTest, TheGameStartJoinsTheSquadTheLevelObjectNames) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("led start", "Player").String("Squad", "Alpha"));
  w.AddFieldRecord(tools::PropFieldRecord("lost start", "Player").String("Squad", "Nobody"));
  ASSERT_TRUE(LoadLevel(w));
  GpsManager::Init();
  Gps* alpha = GpsManager::CreateSquad(Crc("Alpha"), nullptr);
  ASSERT_NE(alpha, nullptr);
  PlayerSquad::Reset();
  {
    BSObject led, lost;
    led.m_pTrigger = GetTrigger(0);
    lost.m_pTrigger = GetTrigger(1);
    ASSERT_NE(led.m_pTrigger, nullptr);
    ASSERT_NE(lost.m_pTrigger, nullptr);
    PlayerSP player;
    player.SetScriptObject(&lost);
    player.Init_GameStart();
    EXPECT_EQ(PlayerSquad::Instance().GetSquad(), nullptr);
    player.SetScriptObject(&led);
    player.Init_GameStart();
    EXPECT_EQ(PlayerSquad::Instance().GetSquad(), alpha);
    PlayerSquad::Reset();
    player.SetScriptObject(nullptr);
    player.DestroyWeapons();
  }
  GpsManager::Reset();
}

// ---- Combat squad control ----

// A campaign player whose squad orders are heard here, and whose squad control is on until a
// test turns it off.
class SpSquadPlayer : public PlayerSP {
 public:
  struct Order {
    int32_t command, voice;
    CVector3 at;
  };
  bool m_controlEnabled = true;
  std::vector<Order> m_orders;

 protected:
  bool IsCombatSquadControlEnabled() const override { return m_controlEnabled; }
  void SendSquadCommand(int32_t command, int32_t voice, const CVector3& at) override {
    m_orders.push_back({command, voice, at});
  }
};

// The player's eye at (0, 0, 1.6) over a floor that ends 12 m ahead, with an overhang between
// the eye and the ground 10 m ahead.
class SquadMarker : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    CDestructorQueue::InitClass();
    CScene::Reset();
    SmartObject::g_factory.OnAssetsLoaded();
    // Meshed, as a level's ground is: the ray down starts a hundredth above it.
    hkShape* floor = physkit_test::makeWorldShape(m_floorMesh);
    m_world.AddFixedBody(floor, hkVector4(0.0f, -4.0f, 0.0f), kSpWorldId);
    floor->removeReference();
    m_player.SetCamera(&m_camera);
    AimAt(CVector3(0.0f, 10.0f, 0.0f));
  }
  void TearDown() override {
    if (SceneNode* marker = m_player.GetSquadMarker()) marker->MarkForDestruction(1);
    CDestructorQueue::Clear();
    CScene::Reset();
    SmartObject::g_factory.OnShutdown();
    OSHostUnmapPersistent();
  }
  void AimAt(const CVector3& target) { SpLookAt(m_camera, kEye, target); }
  // Blocks the line from the marker's top, 10 m ahead, to the eye, and not the aim below it.
  void AddOverhang() { m_world.AddFixedBox(hkVector4(2.0f, 2.2f, 0.15f), hkVector4(0.0f, 7.2f, 1.8f), kSpWorldId); }
  // Where the marker follows the aim at a ground point: pulled toward the eye and raised once.
  CVector3 Followed(const CVector3& ground) const { return SpPulledAndRaised(ground, kEye); }
  SceneNode* Marker() const { return m_player.GetSquadMarker(); }

  const CVector3 kEye{0.0f, 0.0f, kSpEyeHeight};
  // 32 m square: from 20 m behind the player to 12 m ahead.
  physkit_test::GridMesh m_floorMesh{4, 16.0f, 0.0f, {kSpWorldId}};
  PhysicsTestWorld m_world;
  CCamera m_camera;
  SpSquadPlayer m_player;
};

TEST_F(SquadMarker, OffsetPullsHalfAMetreTowardTheCameraThenRaises) {
  m_camera.SetTMLocalToWorld(CMatrix().GetSlot(0));  // the camera at the origin
  const struct {
    CVector3 at, expected;
  } cases[] = {
      {{0.0f, 10.0f, 0.0f}, {0.0f, 9.5f, 0.3f}},
      {{3.0f, 0.0f, 4.0f}, {2.7f, 0.0f, 3.9f}},  // 5 m away: 4.5 m along the line
      {{0.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.3f}},  // not more than 0.5 m away: only raised
      {{0.0f, 0.2f, 0.0f}, {0.0f, 0.2f, 0.3f}},
  };
  for (const auto& c : cases) {
    CVector3 p = c.at;
    m_player.OffsetPosition(p);
    SpExpectNear(p, c.expected, "offset");
  }
}

TEST_F(SquadMarker, HoldingShowsTheMarkerWhichFollowsTheAimAndLettingGoSendsTheSquadThere) {
  m_player.SetSquadCommand(1, 0);
  ASSERT_NE(Marker(), nullptr);
  EXPECT_TRUE(m_player.IsSquadControlActive());
  // Placed at the refined destination: with no navigation under the player, the ground point
  // pulled and raised for the refinement, then once more.
  SpExpectNear(SpPositionOf(*Marker()), SpPulledAndRaised(Followed(CVector3(0.0f, 10.0f, 0.0f)), kEye), "placed");
  m_player.UpdateCSC(1.0f);
  SpExpectNear(SpPositionOf(*Marker()), Followed(CVector3(0.0f, 10.0f, 0.0f)), "following");
  AimAt(CVector3(2.0f, 6.0f, 0.0f));
  m_player.SetSquadCommand(1, 0);
  m_player.PostUpdate(1.0f);
  SpExpectNear(SpPositionOf(*Marker()), Followed(CVector3(2.0f, 6.0f, 0.0f)), "followed");
  EXPECT_TRUE(m_player.m_orders.empty());

  m_player.SetSquadCommand(0, 0);
  ASSERT_EQ(m_player.m_orders.size(), 1u);
  EXPECT_EQ(m_player.m_orders[0].command, 4);
  EXPECT_EQ(m_player.m_orders[0].voice, 1);
  SpExpectNear(m_player.m_orders[0].at, Followed(CVector3(2.0f, 6.0f, 0.0f)), "sent to");
  EXPECT_FALSE(m_player.IsSquadControlActive());
  ASSERT_NE(Marker(), nullptr) << "the marker stays where the squad goes";
  AimAt(CVector3(-3.0f, 8.0f, 0.0f));
  m_player.UpdateCSC(1.0f);
  SpExpectNear(SpPositionOf(*Marker()), Followed(CVector3(2.0f, 6.0f, 0.0f)), "no longer following");
}

// The marker only goes where there is ground within 30 m below the aim point and the player
// can see it; anything else leaves it where it was.
TEST_F(SquadMarker, AnAimWithoutVisibleGroundLeavesTheMarker) {
  m_player.SetSquadCommand(1, 0);
  m_player.UpdateCSC(1.0f);
  ASSERT_NE(Marker(), nullptr);
  const CVector3 before = SpPositionOf(*Marker());
  const CVector3 sky(0.0f, 100.0f, kSpEyeHeight);  // level, over the floor's end
  AimAt(sky);
  CVector3 out(7.0f, 7.0f, 7.0f);
  EXPECT_FALSE(m_player.GetCSCPosition(out, false));
  EXPECT_FALSE(m_player.GetCSCPosition(out, true));
  EXPECT_EQ(out.x, 7.0f) << "untouched";
  m_player.UpdateCSC(1.0f);
  SpExpectNear(SpPositionOf(*Marker()), before, "the sky");

  AddOverhang();
  AimAt(CVector3(0.0f, 10.0f, 0.0f));
  EXPECT_FALSE(m_player.GetCSCPosition(out, false)) << "hidden under the overhang";
  EXPECT_TRUE(m_player.GetCSCPosition(out, true)) << "a refined destination need not be seen";
  m_player.UpdateCSC(1.0f);
  SpExpectNear(SpPositionOf(*Marker()), before, "hidden");
}

TEST_F(SquadMarker, APressCallsTheSquadBackAndRemovesTheMarker) {
  m_player.SetSquadCommand(1, 0);
  SceneNode* marker = Marker();
  ASSERT_NE(marker, nullptr);
  m_player.SetSquadCommand(1, 1);
  ASSERT_EQ(m_player.m_orders.size(), 1u);
  EXPECT_EQ(m_player.m_orders[0].command, 5);
  EXPECT_EQ(m_player.m_orders[0].voice, 1);
  EXPECT_EQ(Marker(), nullptr);
  EXPECT_TRUE(CDestructorQueue::IsQueued(marker));
}

TEST_F(SquadMarker, WithSquadControlDisabledTheButtonDoesNothingAndAMarkerGoesAtTheNextUpdate) {
  m_player.m_controlEnabled = false;
  m_player.SetSquadCommand(1, 1);
  EXPECT_EQ(Marker(), nullptr);
  EXPECT_FALSE(m_player.IsSquadControlActive());
  EXPECT_TRUE(m_player.m_orders.empty());

  m_player.m_controlEnabled = true;
  m_player.SetSquadCommand(1, 0);
  SceneNode* marker = Marker();
  ASSERT_NE(marker, nullptr);
  m_player.m_controlEnabled = false;
  m_player.SetSquadCommand(0, 0);
  EXPECT_TRUE(m_player.m_orders.empty()) << "letting go sends nothing either";
  EXPECT_EQ(Marker(), marker);
  m_player.UpdateCSC(1.0f);
  EXPECT_EQ(Marker(), nullptr);
  EXPECT_TRUE(CDestructorQueue::IsQueued(marker));
}

}  // namespace
