// The weapon pick-up trigger in a written level, with a player in the scene: no swap for a player
// who holds the weapon already, the swap that gives the weapon (with 50 rounds when new) and lays
// the one given up once the other's pick-up is taken, the prompt withdrawn on leaving and on
// going inactive, a quiet deactivation with nobody inside, and the state through a save.
#include <gtest/gtest.h>

#include <memory>

#include "ai_script/bsmessage.h"
#include "ai_script/bsutil.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "game_logic/bitbuffer.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamescripts/playerweapontrigger_local.h"
#include "gamescripts/scriptids.h"
#include "object/animobjectfactoryprivate.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "statemachine/esmtimer.h"
#include "testing/staticobjects.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace gamescripts_test {
namespace pickup {
namespace {

using namespace ScriptEvent;

constexpr uint32_t kWtGroup = 0x5150;
constexpr uint32_t kWtEntered = 0x1001, kWtLeft = 0x1002;
// Weapons with no behaviour script of their own.
constexpr uint32_t kWtKind = 0x11111111;

uint32_t WtCrc(const char* text) { return Qel::CRC32::CalcString(text); }

struct WtOptions {
  bool activatable = false;
  bool startActive = true;
  bool exitOnDeactivate = false;
};

// A weapon the player already carries: the object, its gun and the gun's definition block.
struct WtCarried {
  explicit WtCarried(const char* name) {
    props.m_kindCrc = kWtKind;
    object.m_weaponCrc = WtCrc(name);
    object.SetWeapon(&weapon);
  }
  ~WtCarried() { object.SetWeapon(nullptr); }
  WeaponProperties props;
  CWeapon::InitStruct init{0, &props, nullptr, 0};
  CWeapon weapon{init};
  PlayerWeaponObject object;
};

class WeaponPickupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_gameFlags = 0;
    g_GameSettings.SetDifficulty(1);
    GameScripts_ReferenceClasses();
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    ESM::Timer::Init();
    ASSERT_TRUE(InitObjectCreators(1));
    std::vector<tools::StreamResource> items;
    for (const char* name : {"Rifle", "Pistol"}) {
      items.push_back(tools::StaticObjectResource({.name = name}));
      items.back().id = WtCrc(name);
    }
    ASSERT_TRUE(tools::LoadStaticObjects(items));
    ASSERT_TRUE(g_DumpObjectContainer.Reset());
    CScene::AddAvatar(&m_player);
    m_player.AddWeaponObject(&m_pistol.object);
    m_player.SetCurrentPlayerWeapon(&m_pistol.object);
    m_pistol.object.SetEquipped(true);
  }
  void TearDown() override {
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    CDestructorQueue::Clear();
    m_level.reset();
    m_player.SetCurrentPlayerWeapon(nullptr);
    g_DumpObjectContainer.Release();
    StaticObjectFactory::Shutdown();
    ShutdownObjectCreators();
    CScene::Reset();
    ESM::Timer::Shutdown();
    OSHostUnmapPersistent();
  }

  PlayerWeaponTrigger* Load(const WtOptions& o) {
    tools::PropFieldRecord r("Swap", "PlayerWeaponTrigger");
    r.At(2.0f, 3.0f, 0.0f)
        .Crc(PlayerWeaponTrigger::kWeaponKey, "Rifle")
        .Bool(ScriptKey::kActivatable, o.activatable)
        .Bool(ScriptKey::kStartActive, o.startActive)
        .Bool(PlayerWeaponTrigger::kExitOnDeactivateKey, o.exitOnDeactivate)
        .List(ScriptKey::kGroup, {kWtGroup})
        .List(ScriptKey::kOnPlayerEnter, {kWtEntered})
        .List(ScriptKey::kOnPlayerExit, {kWtLeft});
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(r);
    m_level = std::make_unique<ScriptLevel>(w);
    EXPECT_TRUE(m_level->Loaded());
    return dynamic_cast<PlayerWeaponTrigger*>(m_level->Behaviour(0));
  }
  void Event(uint32_t id, void* data = nullptr) const { m_level->Trigger(0, id, data); }
  static void Broadcast(PlayerWeaponTrigger& t, uint32_t id) {
    BSMessageEvent message(id, 1, nullptr, nullptr, nullptr, nullptr);
    message.AddTargetBroadcastGroup(0);
    t.HandleEventOrMessage(message);
  }
  const CSAEntry* Offered(const PlayerWeaponTrigger& t) const {
    return m_player.GetCSAList().FindEntry(t.GetEntryId());
  }
  // The weapons of the pick-ups lying, oldest first.
  static std::vector<uint32_t> Pickups() {
    std::vector<uint32_t> weapons;
    for (DumpObject* d = g_DumpObjectContainer.GetFirstDumpObject(); d; d = d->m_pNext)
      weapons.push_back(uint32_t(d->m_pStaticObject->m_def));
    return weapons;
  }

  WtCarried m_pistol{"Pistol"};
  tools::TestPlayer m_player;
  std::unique_ptr<ScriptLevel> m_level;
};

TEST_F(WeaponPickupTest, APlayerWhoHoldsTheWeaponGetsNoPromptAndTheTriggerGoesInactive) {
  WtCarried rifle("Rifle");
  m_player.AddWeaponObject(&rifle.object);
  rifle.object.SetEquipped(true);
  PlayerWeaponTrigger* t = Load({});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Pickups(), (std::vector<uint32_t>{WtCrc("Rifle")})) << "laid at creation";
  Event(kPlayerEnter);
  EXPECT_EQ(Offered(*t), nullptr);
  EXPECT_FALSE(t->IsActive());
  EXPECT_TRUE(t->IsPlayerInside());
}

TEST_F(WeaponPickupTest, LeavingWithdrawsThePrompt) {
  PlayerWeaponTrigger* t = Load({});
  ASSERT_NE(t, nullptr);
  RecordingBus bus({kWtGroup});
  Event(kPlayerEnter);
  const CSAEntry* entry = Offered(*t);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->m_type, PlayerWeaponTrigger::kEntryType);
  EXPECT_EQ(entry->m_key, PlayerWeaponTrigger::kEntryKey);
  EXPECT_EQ(entry->m_pNotify, m_level->Object(0));
  EXPECT_STREQ(entry->m_promptText, "") << "the sample string table has no swap prompt";
  EXPECT_EQ(entry->m_position.x, 2.0f);
  Event(kPlayerLeave);
  EXPECT_EQ(Offered(*t), nullptr);
  EXPECT_FALSE(t->IsPlayerInside());
  ASSERT_EQ(bus.heard.size(), 2u);
  EXPECT_EQ(bus.heard[0].id, kWtEntered);
  EXPECT_EQ(bus.heard[1].id, kWtLeft);
}

TEST_F(WeaponPickupTest, DeactivateWithNobodyInsideSwitchesOffWithoutMessages) {
  PlayerWeaponTrigger* t = Load({.activatable = true, .startActive = true, .exitOnDeactivate = true});
  ASSERT_NE(t, nullptr);
  RecordingBus bus({kWtGroup});
  Broadcast(*t, kDeactivate);
  EXPECT_FALSE(t->IsActive());
  EXPECT_TRUE(bus.heard.empty());

  // With the player inside the exit list goes out, and the prompt with the active state.
  Broadcast(*t, kActivate);
  ASSERT_TRUE(t->IsActive());
  Event(kPlayerEnter);
  ASSERT_NE(Offered(*t), nullptr);
  Broadcast(*t, kDeactivate);
  EXPECT_FALSE(t->IsActive());
  EXPECT_EQ(Offered(*t), nullptr) << "no dead prompt is left on screen";
  EXPECT_EQ(bus.heard.back().id, kWtLeft);
}

TEST_F(WeaponPickupTest, ASaveTakenWhileInactiveRestoresItInactive) {
  PlayerWeaponTrigger* t = Load({.activatable = true, .startActive = false});
  ASSERT_NE(t, nullptr);
  ASSERT_FALSE(t->IsActive());
  std::vector<uint8_t> record(BitBuffer::kSize);
  BitBuffer::SaveBegin(record.data());
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_OUT);
  Event(kSaveOrRestore);
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  BitBuffer::SaveEnd();
  EXPECT_EQ(BitBuffer::Used(), 1u) << "two bits";

  Broadcast(*t, kActivate);
  ASSERT_TRUE(t->IsActive());
  BitBuffer::LoadBegin(record.data());
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  Event(kSaveOrRestore);
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  EXPECT_FALSE(t->IsActive());
}

// The swap needs the weapon pool: the player is given a weapon he does not have.
class WeaponPickupSwap : public WeaponPickupTest {
 protected:
  void SetUp() override {
    WeaponPickupTest::SetUp();
    CWeaponFactory::Init();
    AnimObjectFactoryPrivate::Init();
    m_rifleDef.m_defId = WtCrc("Rifle");
    m_rifleDef.m_props.m_kindCrc = kWtKind;
    m_rifleDef.m_props.m_clipSize = 5;
    m_rifleDef.m_props.m_maxAmmo = 100;
    PlayerWeaponObject::AddDefinition(&m_rifleDef);
  }
  void TearDown() override {
    for (PlayerWeaponObject* w : m_player.GetWeapons())
      if (w != &m_pistol.object) w->Destroy();
    CDestructorQueue::Clear();
    AnimObjectFactoryPrivate::Shutdown();
    CWeaponFactory::Shutdown();
    PlayerWeaponObject::Shutdown();
    WeaponPickupTest::TearDown();
  }
  ResourceManager::PlayerWeaponDefStruct m_rifleDef;
};

TEST_F(WeaponPickupSwap, SwappingAForBGivesBAndLaysAWhenBsPickupIsTaken) {
  PlayerWeaponTrigger* t = Load({});
  ASSERT_NE(t, nullptr);
  Event(kPlayerEnter);
  ASSERT_NE(Offered(*t), nullptr);
  m_player.ClearScriptEvents();
  Event(kContextActionPerformed, reinterpret_cast<void*>(uintptr_t(WtCrc("Pistol"))));

  PlayerWeaponObject* rifle = m_player.GetPlayerWeaponByCRC(WtCrc("Rifle"));
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->GetWeapon()->m_roundsInClip + rifle->GetWeapon()->m_reserveAmmo, 50) << "new: 50 rounds";
  const std::vector<int>& events = m_player.GetScriptEvents();
  EXPECT_NE(std::find(events.begin(), events.end(), 6), events.end()) << "the switch to it was asked for";
  EXPECT_EQ(t->GetWeaponId(), WtCrc("Pistol")) << "the trigger stands for the weapon given up";

  // The switch is made: the rifle in hand, the pistol put down. Then the rifle's pick-up goes.
  m_pistol.object.SetEquipped(false);
  rifle->SetEquipped(true);
  Event(kPickupTaken);
  EXPECT_EQ(Pickups(), (std::vector<uint32_t>{WtCrc("Rifle"), WtCrc("Pistol")}));
  EXPECT_TRUE(t->IsActive());
}

// In the running game the player's taking the rifle's pick-up is what tells the trigger, and it
// lays the pistol in its place; a pick-up removed otherwise (the level's end) lays nothing.
TEST_F(WeaponPickupSwap, ThePlayerTakingTheRiflesPickupLaysThePistol) {
  PlayerWeaponTrigger* t = Load({});
  ASSERT_NE(t, nullptr);
  Event(kPlayerEnter);
  Event(kContextActionPerformed, reinterpret_cast<void*>(uintptr_t(WtCrc("Pistol"))));
  PlayerWeaponObject* rifle = m_player.GetPlayerWeaponByCRC(WtCrc("Rifle"));
  ASSERT_NE(rifle, nullptr);
  m_pistol.object.SetEquipped(false);
  rifle->SetEquipped(true);

  // What the player takes does not matter to the trigger, only that he takes it: the pick-up is
  // made a canteen he needs, so that the taking needs no carried weapons.
  DumpObject* riflePickup = g_DumpObjectContainer.GetFirstDumpObject();
  ASSERT_NE(riflePickup, nullptr);
  riflePickup->m_pickup.m_type = POWERUP_CANTEEN;
  riflePickup->m_pickup.m_value = 50;
  ASSERT_TRUE(m_player.ModifyHealth(-0.5f * m_player.GetHealthMax()));
  m_player.HitPickup(riflePickup->m_pStaticObject);
  EXPECT_EQ(Pickups(), (std::vector<uint32_t>{WtCrc("Pistol")})) << "the rifle's taken, the pistol laid";
  EXPECT_TRUE(t->IsActive());

  MarkDumpObjectForDestruction(g_DumpObjectContainer.GetFirstDumpObject());
  EXPECT_TRUE(Pickups().empty()) << "removed, not taken: nothing laid";
}

}  // namespace
}  // namespace pickup
}  // namespace gamescripts_test
