// The look of a weapon drop: its smart object shows the ammunition to a player who already carries
// the weapon and the weapon to others, and the drop's look follows the player's weapons when they
// change.

#include <gtest/gtest.h>

#include "ai_script/bsutil.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "gamerecords/level.h"
#include "object/pickupinfo.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "sobtest.h"
#include "testing/staticobjects.h"
#include "testing/testplayer.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace {

using namespace sobtest;

constexpr uint32_t kRifle = 0x1111, kPistol = 0x2222;
constexpr int kRifleDrop = 0x71;
constexpr uint32_t kWeaponLook = 0x7e10;

// The weapon drop's definition: state 0 is the ammunition look (it carries the key), state 1 the
// weapon's.
std::vector<uint8_t> WeaponDropDefinition() {
  LevelStream s;
  s.State(kSOBAmmoFirstStateKey, {Flag(kStateInitial)});
  s.State(kWeaponLook, {});
  s.Definition(kSOBWeaponDrop, 10, {kSOBAmmoFirstStateKey, kWeaponLook});
  return s.Build();
}

class WeaponDrops : public SobTest {
 protected:
  void SetUp() override {
    SobTest::SetUp();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    Load(WeaponDropDefinition());
    Level::InitClass();
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    ASSERT_TRUE(InitObjectCreators(1));  // resets the dump objects: the look's state indices
    // The dropped rifle's pickup names the rifle (pickup word 1).
    tools::StreamResource rifle = tools::StaticObjectResource(
        {.name = "RifleDrop", .fields = {tools::IntField(tools::StaticObjectFields::kPickupType, int32_t(kRifle))}});
    rifle.id = uint32_t(kRifleDrop);
    ASSERT_TRUE(tools::LoadStaticObjects({rifle}));
    Carry(kRifle, kPistol);
    CScene::AddAvatar(&m_player);
  }
  void TearDown() override {
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    CDestructorQueue::Clear();
    ShutdownObjectCreators();
    StaticObjectFactory::Shutdown();
    CScene::Reset();
    SmartObject::g_factory.OnShutdown();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    OSHostUnmapPersistent();
    SobTest::TearDown();
  }

  static DumpObject* DropRifle(bool pickupVolume = true) {
    CMatrix m;
    m.BuildTrans(CVector3(1.0f, 2.0f, 0.0f));
    return CreateDumpObject(m, kRifleDrop, false, false, nullptr, 30, POWERUP_WEAPON, false, nullptr, pickupVolume, -1);
  }

  // The player's primary and secondary weapons are of these definitions (0: none).
  void Carry(uint32_t primary, uint32_t secondary) {
    m_primary.m_weaponCrc = primary;
    m_secondary.m_weaponCrc = secondary;
    m_player.SetPrimaryPlayerWeapon(primary ? &m_primary : nullptr);
    m_player.SetSecondaryPlayerWeapon(secondary ? &m_secondary : nullptr);
  }

  PlayerWeaponObject m_primary;
  PlayerWeaponObject m_secondary;
  tools::TestPlayer m_player;
};

TEST_F(WeaponDrops, TheLookStatesComeFromTheDefinition) {
  EXPECT_EQ(DumpObject::s_SOB_ammo_state_index, 0);
  EXPECT_EQ(DumpObject::s_SOB_weapon_state_index, 1);
}

TEST_F(WeaponDrops, ACarriedWeaponShowsItsAmmunitionUntilThePlayersWeaponsChange) {
  DumpObject* dump = DropRifle();
  ASSERT_NE(dump, nullptr);
  SmartObject::Instance* look = dump->GetSmartObject();
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->GetParent(), dump->m_pStaticObject);
  EXPECT_EQ(StateId(*look), kSOBAmmoFirstStateKey);

  // Without refresh nothing is chosen again.
  g_DumpObjectContainer.UpdateDumpObjectFlags(false, kPistol, 0);
  EXPECT_EQ(StateId(*look), kSOBAmmoFirstStateKey);
  // The player's weapons no longer include the rifle: the weapon shows.
  g_DumpObjectContainer.UpdateDumpObjectFlags(true, kPistol, 0);
  EXPECT_EQ(StateId(*look), kWeaponLook);
  g_DumpObjectContainer.UpdateDumpObjectFlags(true, 0x3333, kRifle);
  EXPECT_EQ(StateId(*look), kSOBAmmoFirstStateKey);
}

TEST_F(WeaponDrops, AWeaponThePlayerLacksShowsTheWeapon) {
  Carry(kPistol, 0);
  DumpObject* dump = DropRifle();
  ASSERT_NE(dump, nullptr);
  ASSERT_NE(dump->GetSmartObject(), nullptr);
  EXPECT_EQ(StateId(*dump->GetSmartObject()), kWeaponLook);
}

TEST_F(WeaponDrops, OnlyADropWithAPickupVolumeGetsALookAndTheLookGoesWithIt) {
  DumpObject* plain = DropRifle(false);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetSmartObject(), nullptr);
  DumpObject* dump = DropRifle();
  ASSERT_NE(dump, nullptr);
  SmartObject::Instance* look = dump->GetSmartObject();
  ASSERT_NE(look, nullptr);
  ASSERT_TRUE(CScene::IsNodeInScene(*look));
  MarkDumpObjectForDestruction(dump);
  EXPECT_EQ(dump->GetSmartObject(), nullptr);
  EXPECT_FALSE(CScene::IsNodeInScene(*look));
}

// A look destroyed on its own is forgotten by its drop, which then leaves it alone.
TEST_F(WeaponDrops, ALookDestroyedFirstIsForgotten) {
  DumpObject* dump = DropRifle();
  ASSERT_NE(dump, nullptr);
  ASSERT_NE(dump->GetSmartObject(), nullptr);
  dump->GetSmartObject()->MarkForDestruction(1);
  CDestructorQueue::Execute();
  EXPECT_EQ(dump->GetSmartObject(), nullptr);
  g_DumpObjectContainer.UpdateDumpObjectFlags(true, kPistol, 0);
  MarkDumpObjectForDestruction(dump);
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 0);
}

}  // namespace
