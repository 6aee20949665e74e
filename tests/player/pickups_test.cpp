// What the player touches: pickups in reach (examined two per update), what each kind gives, the
// dropped weapon's swap offer, and manning a mounted gun from a ledge.
#include <gtest/gtest.h>

#include <vector>

#include "ai_script/bsutil.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "soundrecorder.h"
#include "testing/staticobjects.h"
#include "tests/physics/testworld.h"
#include "userinterface/headsupdisplay.h"
#include "weapons/weapon.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace {

constexpr uint32_t kPkPickupDef = 0x5eed0001;
constexpr uint32_t kPkRifle = 0x985ed31c;
constexpr uint32_t kPkPistol = 0x902bb5de;
constexpr uint32_t kPkUnknownGun = 0x12345678;
constexpr int32_t kPkCanteen = 1, kPkAmmo = 3, kPkWeapon = 4;
constexpr unsigned kPkAmmoFullWarning = 0x5BFD085C;

// A carried gun: the object, its weapon and the weapon's definition (clip 5, at most 50).
struct PkGun {
  PkGun(uint32_t crc, int16_t clip, int16_t reserve) {
    props.m_clipSize = 5;
    props.m_maxAmmo = 50;
    weapon.m_roundsInClip = clip;
    weapon.m_reserveAmmo = reserve;
    object.SetWeapon(&weapon);
    object.m_weaponCrc = crc;
    object.m_ready = object.m_switchReady = 1;
  }
  WeaponProperties props;
  CWeapon::InitStruct init{0, &props, nullptr, 0};
  CWeapon weapon{init};
  PlayerWeaponObject object;
};

class Pickups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    // The campaign player's maximum health is the tuning's for the difficulty.
    m_savedTuning = g_playerTuning;
    for (float& health : g_playerTuning.m_spHealthMax) health = 100.0f;
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    BSUtilInitScriptingSystem(false);
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    ASSERT_TRUE(InitObjectCreators(1));
    // The pickups' look, and the rifle's, which a swap drops.
    std::vector<tools::StreamResource> defs = {tools::StaticObjectResource({.name = "Pickup"}),
                                               tools::StaticObjectResource({.name = "Rifle"})};
    defs[0].id = kPkPickupDef;
    defs[1].id = kPkRifle;
    ASSERT_TRUE(tools::LoadStaticObjects(defs));
    CHeadsUpDisplay::ms_pActiveHUD = m_camera.GetHUD();
    m_player.SetCamera(&m_camera);
    m_player.SetPrimaryPlayerWeapon(&m_rifle.object);
    m_player.SetSecondaryPlayerWeapon(&m_pistol.object);
    for (PkGun* gun : {&m_rifle, &m_pistol}) m_player.AddWeaponObject(&gun->object);
    m_player.SetCurrentPlayerWeapon(&m_rifle.object);
  }
  void TearDown() override {
    m_player.SetCurrentPlayerWeapon(nullptr);
    m_player.NearbyPickups().clear();
    // Pickups taken wait in the queue: they go back to their factory before it shuts.
    CDestructorQueue::Clear();
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    ShutdownObjectCreators();
    CScene::Reset();
    StaticObjectFactory::Shutdown();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    g_playerTuning = m_savedTuning;
    OSHostUnmapPersistent();
  }
  // A pickup of the kind lying at x along the player's right, in reach.
  DumpObject* Drop(int32_t kind, int value, float x = 1.0f, uint32_t weapon = 0) {
    CMatrix at;
    at.BuildTrans(CVector3(x, 0.0f, 0.0f));
    DumpObject* dump = CreateDumpObject(at, int(kPkPickupDef), false, false, nullptr, value, EPowerupType(kind), false,
                                        nullptr, true, -1);
    if (!dump) return nullptr;
    dump->m_pickup.m_weapon = weapon;
    m_player.NearbyPickups().push_back(std::make_unique<WeakPtr<SceneNode>>());
    m_player.NearbyPickups().back()->Set(dump->m_pStaticObject);
    return dump;
  }
  static bool Taken(CStaticObject* object) { return g_DumpObjectContainer.GetDumpObject(object) == nullptr; }
  TextMessageHandler& Messages() { return m_camera.GetHUD()->GetTextMessageHandler(); }

  PlayerTuning m_savedTuning;
  PhysicsTestWorld m_world;
  CCamera m_camera;
  PkGun m_rifle{kPkRifle, 5, 20};
  PkGun m_pistol{kPkPistol, 5, 20};
  PlayerSP m_player;
};

TEST_F(Pickups, ThreeInReachAreExaminedTwoPerUpdateInTurn) {
  std::vector<DumpObject*> drops;
  for (float x : {1.0f, 2.0f, 3.0f}) drops.push_back(Drop(kPkAmmo, 1, x));
  m_rifle.weapon.m_reserveAmmo = m_pistol.weapon.m_reserveAmmo = 45;  // both full: nothing is taken
  const std::vector<std::vector<bool>> expected = {{true, true, false}, {false, false, true}, {true, true, false}};
  for (const auto& touched : expected) {
    m_player.HandleSpecialObjectCollision();
    for (size_t i = 0; i < drops.size(); ++i)
      EXPECT_EQ((drops[i]->m_flags & DumpObject::kFlagTouched) != 0, touched[i]) << "pickup " << i;
  }
}

TEST_F(Pickups, FullGunsWarnOncePerContactAndTheAmmunitionStays) {
  m_rifle.weapon.m_reserveAmmo = m_pistol.weapon.m_reserveAmmo = 45;
  DumpObject* ammo = Drop(kPkAmmo, 2);
  CStaticObject* object = ammo->m_pStaticObject;
  m_player.HandleSpecialObjectCollision();
  EXPECT_TRUE(Messages().IsMessageActive(kPkAmmoFullWarning));
  Messages().UpdateMessages(TextMessageHandler::kLifetime + 1.0f);
  ASSERT_FALSE(Messages().IsMessageActive(kPkAmmoFullWarning));
  m_player.HandleSpecialObjectCollision();
  EXPECT_FALSE(Messages().IsMessageActive(kPkAmmoFullWarning)) << "still touching: no second warning";
  EXPECT_FALSE(Taken(object));
  EXPECT_EQ(m_rifle.weapon.m_reserveAmmo, 45);

  // Room in the pistol: two clips go there.
  m_pistol.weapon.m_reserveAmmo = 20;
  m_player.HandleSpecialObjectCollision();
  EXPECT_TRUE(Taken(object));
  EXPECT_EQ(m_pistol.weapon.m_reserveAmmo, 30);
}

TEST_F(Pickups, ACanteenHealsItsShareOfTheMaximumOnlyWhenItCan) {
  CStaticObject* canteen = Drop(kPkCanteen, 50)->m_pStaticObject;
  m_player.HitPickup(canteen);
  EXPECT_FALSE(Taken(canteen)) << "full health";
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 100.0f);
  m_player.SetHealth(25.0f);
  m_player.HitPickup(canteen);
  EXPECT_TRUE(Taken(canteen));
  EXPECT_FLOAT_EQ(m_player.GetHealth(), 75.0f) << "half the maximum";
}

// A dropped copy of the rifle gives rounds until the rifle is full; what does not fit stays in
// the pickup, which goes once it is empty.
TEST_F(Pickups, ACopyOfTheRifleTopsItUpAndKeepsTheRest) {
  m_rifle.weapon.m_reserveAmmo = 40;
  DumpObject* rifle = Drop(kPkWeapon, 12, 1.0f, kPkRifle);
  CStaticObject* object = rifle->m_pStaticObject;
  m_player.HitPickup(object);
  EXPECT_EQ(m_rifle.weapon.m_reserveAmmo, 45);
  ASSERT_FALSE(Taken(object));
  EXPECT_EQ(rifle->m_pickup.m_value, 7);
  m_rifle.weapon.m_reserveAmmo = 0;
  m_player.HitPickup(object);
  EXPECT_EQ(m_rifle.weapon.m_reserveAmmo, 7);
  EXPECT_FALSE(Taken(object)) << "emptied now, it goes at the next contact";
  m_player.HitPickup(object);
  EXPECT_TRUE(Taken(object));
}

TEST_F(Pickups, AWeaponNotCarriedIsOfferedAsASwap) {
  CStaticObject* object = Drop(kPkWeapon, 30, 1.0f, kPkUnknownGun)->m_pStaticObject;
  m_player.HandleSpecialObjectCollision();
  EXPECT_FALSE(Taken(object));
  const CSAEntry* offer = m_player.GetCSAList().FindEntry(int32_t(kPkUnknownGun));
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->m_type, CSAEntry::CSA_DROPPED_WEAPON);
  EXPECT_EQ(offer->m_priority, 8u);
  EXPECT_EQ(offer->GetNode(), object);
  EXPECT_STREQ(offer->m_promptText, "zzzPress Action to Swap Weapon");
  // Out of reach: the next update withdraws it.
  m_player.NearbyPickups().clear();
  m_player.HandleSpecialObjectCollision();
  EXPECT_EQ(m_player.GetCSAList().FindEntry(int32_t(kPkUnknownGun)), nullptr);
}

// The swap needs a weapon object of the dropped kind; without one the pickup, the offer and the
// rifle's rounds stay as they were.
TEST_F(Pickups, AFailedSwapChangesNothing) {
  CStaticObject* object = Drop(kPkWeapon, 30, 1.0f, kPkUnknownGun)->m_pStaticObject;
  m_player.HandleSpecialObjectCollision();
  CSAEntry* offer = m_player.GetCSAList().FindEntry(int32_t(kPkUnknownGun));
  ASSERT_NE(offer, nullptr);
  m_player.HandleDroppedWeaponCSA(offer);
  EXPECT_FALSE(Taken(object));
  EXPECT_NE(m_player.GetCSAList().FindEntry(int32_t(kPkUnknownGun)), nullptr);
  EXPECT_EQ(m_rifle.weapon.m_roundsInClip + m_rifle.weapon.m_reserveAmmo, 25);
  EXPECT_EQ(m_player.GetCurrentPlayerWeapon(), &m_rifle.object);
}

// Swapping for a gun the player has an object of: the pickup goes, the rifle's rounds lie where
// it lay, and the new gun, loaded with the pickup's rounds, is switched to.
TEST_F(Pickups, ASwapDropsTheCurrentGunWithItsRoundsAndTakesTheNewOne) {
  constexpr uint32_t kSmg = 0x5eed0002;
  PkGun smg{kSmg, 0, 0};
  m_player.AddWeaponObject(&smg.object);
  CSAEntry offer;
  offer.Clear();
  offer.m_id = int32_t(kSmg);
  offer.m_type = CSAEntry::CSA_DROPPED_WEAPON;
  CStaticObject* object = Drop(kPkWeapon, 30, 2.0f, kSmg)->m_pStaticObject;
  offer.SetNode(object);
  ASSERT_TRUE(m_player.AddCSA(&offer));
  m_player.HandleDroppedWeaponCSA(m_player.GetCSAList().FindEntry(int32_t(kSmg)));
  EXPECT_TRUE(Taken(object));
  EXPECT_EQ(m_player.GetCSAList().FindEntry(int32_t(kSmg)), nullptr);
  EXPECT_EQ(m_rifle.weapon.m_roundsInClip + m_rifle.weapon.m_reserveAmmo, 0);
  DumpObject* dropped = g_DumpObjectContainer.GetFirstDumpObject();
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->m_pickup.m_value, 25);
  EXPECT_NEAR(dropped->m_pStaticObject->GetTMLocalToWorld().m[3][0], 2.0f, 1e-5f);
  EXPECT_EQ(smg.weapon.m_roundsInClip + smg.weapon.m_reserveAmmo, 30);
  EXPECT_TRUE(m_player.IsWeaponSwitchPending());
  m_player.SetCurrentPlayerWeapon(nullptr);
}

// A turn rate (radians a second) that carries the view about 1.67 radians in one frame.
constexpr float kPkFarTurn = 100.0f;

// The gun's point: its placement and its arcs.
struct PkGunPoint : IMountedGun {
  void HandleEventOrMessage(IEvent& event) override { heard.push_back(event.GetUID()); }
  const CMatrix& GetGunMatrix() const override { return matrix; }
  float GetLeftLimit() const override { return 30.0f; }
  float GetRightLimit() const override { return 45.0f; }
  CMatrix matrix;
  std::vector<uint32_t> heard;
};

TEST_F(Pickups, AMountFromALedgeLandsOnTheFloorBelowAndTheDismountRestoresTheView) {
  // The floor 1.5 below the ledge the player stands on, with nothing under the gun's rest.
  m_world.AddFixedBox(hkVector4(20, 20, 0.5f), hkVector4(0, 0, -2.0f), 1);
  PkGunPoint gun;
  gun.matrix.BuildTrans(CVector3(5.0f, 4.0f, 0.3f));
  m_player.SetTurnLimitX(-1.0f, 1.0f);
  m_player.SetMachineGun(&gun);
  ASSERT_TRUE(m_player.CanAttachToMMG());
  ASSERT_FALSE(m_player.IsEnabled(Player::AVATAR_ON_GROUND));
  m_player.AttachToMMG(int(kPkUnknownGun), gun.matrix);
  const CMatrix& at = m_player.GetTMLocalToWorld();
  EXPECT_NEAR(at.m[3][0], 5.0f, 1e-4f);
  EXPECT_NEAR(at.m[3][1], 3.25f, 1e-4f) << "0.75 behind the gun";
  EXPECT_NEAR(at.m[3][2], -1.5f, 1e-3f) << "on the floor, not the gun's height";
  EXPECT_TRUE(m_player.IsEnabled(Player::AVATAR_ON_MMG));
  EXPECT_FLOAT_EQ(m_player.GetPitch(), 0.0f);
  // On the gun the view keeps within 17 degrees up and the gun's 45 degrees right.
  m_player.Look(kPkFarTurn);
  m_player.Turn(kPkFarTurn);
  EXPECT_NEAR(m_player.GetPitch(), 0.296706f, 1e-5f);
  EXPECT_NEAR(m_player.GetYaw(), 45.0f * 0.017453294f, 1e-5f);

  m_player.DetachFromMMG(true);
  EXPECT_FALSE(m_player.IsEnabled(Player::AVATAR_ON_MMG));
  EXPECT_NEAR(m_player.GetTMLocalToWorld().m[3][1], 2.5f, 1e-4f) << "1.5 behind the gun";
  EXPECT_EQ(gun.heard, std::vector<uint32_t>({0x5F2555D5u}));
  EXPECT_EQ(m_player.GetMachineGun(), nullptr);
  EXPECT_EQ(m_player.GetCurrentPlayerWeapon(), &m_rifle.object);
  // The view of before: its angles, its pitch limit of 1 and no heading limit.
  EXPECT_FLOAT_EQ(m_player.GetPitch(), 0.0f);
  EXPECT_FLOAT_EQ(m_player.GetYaw(), 0.0f);
  m_player.Look(kPkFarTurn);
  m_player.Turn(kPkFarTurn);
  EXPECT_FLOAT_EQ(m_player.GetPitch(), 1.0f);
  EXPECT_GT(m_player.GetYaw(), 1.5f) << "free to turn past the gun's arc";
}

TEST_F(Pickups, ABusyWeaponOrAMountedGunInHandCannotMount) {
  m_rifle.object.m_switchReady = 0;
  EXPECT_FALSE(m_player.CanAttachToMMG()) << "the weapon is busy";
  m_rifle.object.m_switchReady = 1;
  m_rifle.props.m_kindCrc = 0x8EE65D66;
  EXPECT_FALSE(m_player.CanAttachToMMG()) << "a mounted gun in hand already";
  m_player.AttachToMMG(int(kPkUnknownGun), m_player.GetTMLocalToWorld());
  EXPECT_FALSE(m_player.IsEnabled(Player::AVATAR_ON_MMG));
}

// The level's hit chances: standing, crouched (also on a mounted gun), prone, and what moving
// adds. Chances of 1 always hit and of -1 always miss; a miss whizzes by the player.
TEST(BulletFilter, TheStanceAndMovementChooseTheHitChance) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  Level::InitClass();
  Level::LevelSpecificData* level = Level::GetLevelData();
  ASSERT_NE(level, nullptr);
  level->m_field170 = 1.0f;
  level->m_field171 = -1.0f;
  level->m_field172 = -1.0f;
  level->m_field173 = 2.5f;
  const struct {
    const char* what;
    unsigned long flags;
    bool misses;
  } cases[] = {
      {"standing", 0, false},
      {"crouched", Player::AVATAR_CROUCHED, true},
      {"on a mounted gun", Player::AVATAR_ON_MMG, true},
      {"prone", Player::AVATAR_PRONE, true},
      {"crouched and running", Player::AVATAR_CROUCHED | Player::AVATAR_RUNNING, false},
      {"prone and strafing", Player::AVATAR_PRONE | Player::AVATAR_STRAFING, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    player_test_sounds::SoundRecording<PlayerSP> player;
    player.Enable(c.flags);
    EXPECT_EQ(player.IsBulletFiltered(), c.misses);
    EXPECT_EQ(player.Aliases(), c.misses ? std::vector<uint32_t>({0x67503D0Au}) : std::vector<uint32_t>());
  }
  OSHostUnmapPersistent();
}

}  // namespace
