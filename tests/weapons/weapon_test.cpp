// Weapons made by the factory from written "EnemyWeaponType" definitions, fired by calling their
// post-update directly; the bullets they make are read back from the factory's pools.
#include "weapons/weapon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/soldierai.h"
#include "ai_script/objectcreation.h"
#include "anim/taskfactory.h"
#include "character/state.h"
#include "display/animlightmanager.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/psmanager.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/rendernodefactory.h"
#include "system/assettable.h"
#include "system/basehooks.h"
#include "system/registry.h"
#include "testing/particlesystemdouble.h"
#include "testing/staticobjects.h"
#include "testing/testplayer.h"
#include "tests/weapons/bullet_fixture.h"
#include "tools/testing/records/sound.h"
#include "weapons/thrownbullet.h"
#include "weapons/weaponfactory.h"
#include "writers/animstate.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/staticmesh.h"

namespace {

using tools::CRCField;
using tools::FloatField;
using tools::IntField;
using Handler = ResourceManager::EnemyWeaponHandler;

uint32_t EnemyWeaponType() { return Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(); }
// Turns a field's name into its id, for fields that the tests give by name instead of by a
// constant of the handler.
uint32_t Named(const char* name) { return Velmora::ResourceManager::CreateID(name).GetValue(); }

// The record's id is the CRC of the name. Make and FindDefinition hash the same name, so a weapon
// is found again by its text.
tools::StreamResource WeaponDef(const char* name, std::vector<tools::StreamField> fields) {
  return tools::StreamResource{Crc(name), EnemyWeaponType(), std::move(fields)};
}

// A rifle-like weapon of that clip, maximum and bullets per shot, firing "Rifle" projectiles.
std::vector<tools::StreamField> Gun(int clip, int maxAmmo, int perShot, std::vector<tools::StreamField> more = {}) {
  // Common to the guns: a fire delay of 5 frames, a muzzle speed of 3 and gun sound type 4, which
  // the sound tests meet as "Welrod" in the alias names.
  std::vector<tools::StreamField> f = {
      IntField(Handler::kFieldClipSize, clip),          IntField(Handler::kFieldMaxAmmo, maxAmmo),
      IntField(Handler::kFieldBulletsPerShot, perShot), IntField(Handler::kFieldFireDelay, 5),
      FloatField(Handler::kFieldMuzzleSpeed, 3.0f),     CRCField(Handler::kFieldProjectileBullet, Crc("Rifle")),
      IntField(Handler::kFieldGunSoundType, 4),
  };
  // Extra fields go behind the common ones, so a definition can add heat, spread or a mesh without
  // repeating the rest.
  f.insert(f.end(), more.begin(), more.end());
  return f;
}

// A computer-held gun's owner: collision id 2 (its bullets take 4).
class Holder : public LogNode {
 public:
  Holder() : LogNode("holder") {}
  EClsnId GetCollisionId() const override { return EClsnId(2); }
};

// A computer soldier: a holder with a brain, so its weapon's spread applies.
class WeaponSoldier : public Holder {
 public:
  // A non-null brain is what makes the weapon apply its spread.
  AI::IAIObject* GetAIObject() const override { return &m_ai; }
  // Mutable because the getter is const but hands out a pointer that may change the brain.
  mutable SoldierAI m_ai;
};

// An owner of any collision id that keeps the script events it hears.
class Listener : public LogNode {
 public:
  explicit Listener(int id = 2) : LogNode("listener"), m_id(id) {}
  EClsnId GetCollisionId() const override { return EClsnId(m_id); }
  // Keeps the event numbers in the order they come and drops the data pointer.
  void TriggerScriptEvent(int event, void*) override { m_events.push_back(event); }
  int m_id;
  std::vector<int> m_events;
};

// A player that keeps the script events it hears.
class ListeningPlayer : public tools::TestPlayer {
 public:
  // Replaces the test player's own handling: events are recorded here and not passed on.
  void TriggerScriptEvent(int event, void*) override { m_events.push_back(event); }
  std::vector<int> m_events;
};

bool s_weaponMultiplayer = false;
// Answers the multiplayer hook from a static, so a test can switch modes while its weapons are
// alive.
bool IsWeaponMultiplayer() { return s_weaponMultiplayer; }

// Brings up the factories, a set of weapon definitions and three owners. The tests fire by calling
// Shoot and PostUpdate themselves, so they decide exactly how many frames pass.
class WeaponTest : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    // The stream below holds projectile, thrown bullet and weapon definitions, so the classes are
    // initialised before it is read.
    CThrownBullet::InitClass();
    CWeapon::InitClass();
    m_cheats = g_cheats;
    g_cheats.m_switch[CShippingCheats::kAmmoActive] = 0;
    // The definitions differ from "Rifle30" in one respect each: three bullets per shot, no clip,
    // heat, spread or a looping sound. "Frag" has equal minimum and maximum speeds of 10, so the
    // shot parameter cannot change how fast it is thrown.
    ReadResourceStream(tools::WriteResourceStream({
        ProjectileDef("Rifle", {FloatField(CProjectileBullet::kFieldLifetime, 2.0f)}),
        {Crc("Frag"), Crc("ThrownBulletType"), {FloatField(0x5703b6f0, 10.0f), FloatField(0xb1631911, 10.0f)}},
        WeaponDef("Rifle30", Gun(30, 60, 1)),
        WeaponDef("Shotgun", Gun(8, 40, 3)),
        WeaponDef("NoClip", Gun(0, 10, 1)),
        WeaponDef("Hot", Gun(30, 90, 1,
                             {FloatField(Handler::kFieldHeatPerShot, 0.6f),
                              FloatField(Handler::kFieldOverheatThreshold, 1.0f)})),
        WeaponDef("Cold", Gun(30, 90, 1, {FloatField(Handler::kFieldOverheatThreshold, 0.5f)})),
        WeaponDef("Wide", Gun(30, 90, 1, {FloatField(Handler::kFieldSpread, 0.2f)})),
        WeaponDef("Looping", Gun(30, 90, 1, {IntField(Handler::kFieldLoopingSound, 1)})),
        WeaponDef("Stick", {IntField(Handler::kFieldClipSize, 1), IntField(Handler::kFieldMaxAmmo, 5),
                            IntField(Handler::kFieldBulletsPerShot, 1), FloatField(Handler::kFieldMuzzleSpeed, 1.0f),
                            CRCField(Handler::kFieldThrownBullet, Crc("Frag")),
                            CRCField(Handler::kFieldKind, CWeapon::kKindGrenade)}),
    }));
    g_BulletFactory.Init();
    CWeaponFactory::Init();
    // The shells the weapons eject (they stay until a test deletes them) and the flash prop.
    tools::StreamResource shell =
        tools::StaticObjectResource({.name = "Shell", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 1000000});
    // The shell is filed under the id that weapons ask for when they eject one, in place of an id
    // taken from its name.
    shell.id = uint32_t(CWeapon::kEjectedShell);
    ASSERT_TRUE(tools::LoadStaticObjects({shell, tools::StaticObjectResource({.name = "Flash"})}));
    // Weapons hang below their owners in the tree.
    CScene::Add(m_holder);
    CScene::Add(m_soldier);
    CScene::Add(m_player);
  }
  void TearDown() override {
    // Weapons given up in a test go back through the queue before the pool goes.
    CDestructorQueue::Clear();
    CWeaponFactory::Shutdown();
    CDestructorQueue::Clear();  // the flash props the weapons marked as they went
    // Closed after the queue is empty, because the flash props come from this factory.
    StaticObjectFactory::Shutdown();
    // The three owners are members of the fixture, so they leave the tree before they are
    // destroyed.
    CScene::Remove(m_holder);
    CScene::Remove(m_soldier);
    CScene::Remove(m_player);
    CWeapon::Shutdown();
    PlayerWeaponObject::Shutdown();
    // Hooks, the multiplayer flag and the cheats are global and would otherwise carry over into
    // the next test.
    SetBaseHooks(SBaseHooks());
    s_weaponMultiplayer = false;
    g_cheats = m_cheats;
    BulletTest::TearDown();
  }

  // A player's shots are counted in the level statistics, which live in the persistent block.
  static void MapStatistics() {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // Cleared, so counts left by an earlier test do not show up in this one.
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
  }

  // Installing the hook changes nothing by itself: the level counts as multiplayer only once
  // s_weaponMultiplayer is set. TearDown puts the default hooks back.
  static void UseMultiplayerHook() {
    SBaseHooks hooks;
    hooks.levelIsMultiplayer = IsWeaponMultiplayer;
    SetBaseHooks(hooks);
  }

  // Without an owner given, m_holder holds the weapon, so this cannot make an ownerless one. The
  // check on the result is not fatal, so a null still reaches the caller.
  CWeapon* Make(const char* name, int ammo, SceneNode* owner = nullptr) {
    CWeapon* w = CWeaponFactory::CreateWeapon(int(Crc(name)), owner ? owner : &m_holder, ammo);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Counts the whole pool. A test with bullets left from earlier shots has to compare before and
  // after.
  static int LiveProjectiles() { return g_BulletFactory.GetProjectilePool().GetNumUsed(); }

  // The live bullets of a pool, in slot order.
  static std::vector<CBullet*> Bullets(GameObjectFactory& pool) {
    std::vector<CBullet*> out;
    for (auto it = pool.Begin(); !it.IsDone(); ++it) {
      // A serial of 0 marks a free slot, whose object pointer must not be used.
      if (it->serial != 0) out.push_back(dynamic_cast<CBullet*>(it->object));
    }
    return out;
  }

  static CVector3 Direction(const CBullet& b) {
    CVector3 v;
    b.GetVelocity(v);
    // Scaled to length 1, so it can be compared with an aim whatever the muzzle speed.
    return Unit(v);
  }

  // Shoot only asks for the shot; the bullet leaves in PostUpdate. The fuse of -1 means "use the
  // definition's own".
  static void SingleShot(CWeapon& w) {
    w.Shoot(WEAPON_SHOOT_SINGLE, 0.0f, -1.0f);
    w.PostUpdate(1.0f);
  }

  Holder m_holder;
  WeaponSoldier m_soldier;
  tools::TestPlayer m_player;
  CShippingCheats m_cheats;
};

TEST_F(WeaponTest, StartingAmmunitionFillsTheClipFromTheReserveUpToTheMaximum) {
  struct Case {
    const char* weapon;
    int ammo, clip, reserve;
  };
  // The total is cut to the maximum first, then the clip takes what it can and the rest is the
  // reserve: 45 gives 30 + 15, 20 gives 20 + 0. With a clip size of 0 all 7 rounds stay in the
  // reserve.
  const Case cases[] = {
      {"Rifle30", 100, 30, 30},  // 60 kept of 100
      {"Rifle30", 45, 30, 15},
      {"Rifle30", 20, 20, 0},
      {"NoClip", 7, 0, 7},
  };
  for (const Case& c : cases) {
    CWeapon* w = Make(c.weapon, c.ammo);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_roundsInClip, c.clip) << c.weapon << " " << c.ammo;
    EXPECT_EQ(w->m_reserveAmmo, c.reserve) << c.weapon << " " << c.ammo;
  }
}

TEST_F(WeaponTest, AddedAmmunitionStopsAtTheMaximumReserve) {
  CWeapon* w = Make("Rifle30", 45);
  // The clip holds 30 and the reserve 15. Adding 100 would make 115, but the maximum of 60 counts
  // the clip too, which leaves 60 - 30 = 30 for the reserve.
  w->AddAmo(100, true);
  EXPECT_EQ(w->m_reserveAmmo, 30);
  EXPECT_EQ(w->GetMaxAmo(), 60);
  EXPECT_EQ(w->GetMaxReserveAmo(), 30);
}

TEST_F(WeaponTest, AWeaponWithoutClipFiresSingleShotsFromTheReserveButNeverItsLoop) {
  // The clip size is 0, so all five rounds lie in the reserve and the single shot has to draw from
  // there.
  CWeapon* w = Make("NoClip", 5);
  SingleShot(*w);
  EXPECT_EQ(LiveProjectiles(), 1);
  EXPECT_EQ(w->m_reserveAmmo, 4);
  EXPECT_EQ(w->m_roundsInClip, 0);
  // Cleared by hand, so the cooldown cannot be what holds the loop back. Ten frames are also twice
  // the fire delay.
  w->m_cooldown = 0.0f;
  w->Shoot(WEAPON_SHOOT_LOOP, 0.0f, -1.0f);
  for (int i = 0; i < 10; ++i) w->PostUpdate(1.0f);
  EXPECT_EQ(LiveProjectiles(), 1);
  EXPECT_EQ(w->m_reserveAmmo, 4);
}

// Three obstacles against three shoot modes: both single modes fire through all of them, while the
// loop is stopped by any one.
TEST_F(WeaponTest, ASingleShotIgnoresCooldownClipAndReloadingWhileTheLoopWaitsForAll) {
  enum Block { kCooldown, kEmptyClip, kReloading };
  for (Block block : {kCooldown, kEmptyClip, kReloading}) {
    for (EWeaponShootType mode : {WEAPON_SHOOT_SINGLE, WEAPON_SHOOT_SINGLE_ALT, WEAPON_SHOOT_LOOP}) {
      CWeapon* w = Make("Rifle30", 60);
      if (block == kCooldown) w->m_cooldown = 10.0f;
      // Rounds remain in the reserve, so the loop is stopped by the clip alone.
      if (block == kEmptyClip) w->SetAmmo(0, 30);
      if (block == kReloading) w->StartReloading();
      // Bullets of earlier cases are still flying, so the difference is what counts.
      const int before = LiveProjectiles();
      w->Shoot(mode, 0.0f, -1.0f);
      w->PostUpdate(1.0f);
      const bool single = mode != WEAPON_SHOOT_LOOP;
      EXPECT_EQ(LiveProjectiles() - before, single ? 1 : 0) << "block " << block << " mode " << mode;
      // A single shot puts the weapon back to idle once fired. The loop stays requested even while
      // it is blocked and can begin when the obstacle goes.
      EXPECT_EQ(w->m_shootMode, single ? WEAPON_SHOOT_IDLE : WEAPON_SHOOT_LOOP);
      CWeaponFactory::DestroyWeapon(w);
    }
  }
}

TEST_F(WeaponTest, TheLoopFiresOncePerFireDelay) {
  CWeapon* w = Make("Rifle30", 60);
  w->Shoot(WEAPON_SHOOT_LOOP, 0.0f, -1.0f);
  for (int i = 0; i < 13; ++i) w->PostUpdate(1.0f);
  // Frames 0, 6 and 12 fire: the cooldown of 5 runs down one frame at a time, and the frame
  // that brings it to 0 does not fire yet.
  EXPECT_EQ(LiveProjectiles(), 3);
  // Three shots of one round each: 30 - 3.
  EXPECT_EQ(w->m_roundsInClip, 27);
}

TEST_F(WeaponTest, SeveralBulletsPerShotUseOneRoundAndOneGunshot) {
  // A shot takes one round and makes three bullets, so the clip of 8 goes to 7 while 3 projectiles
  // appear.
  CWeapon* w = Make("Shotgun", 40);
  // Gun sound type 4 of a computer shooter.
  records::sound::LoadAliasNames({"WpnFire_NPC_Welrod"});
  // Starts are counted from this mark on, so sounds of earlier tests do not matter.
  const uint32_t mark = records::sound::MarkIds("WpnFire_NPC_Welrod");
  SingleShot(*w);
  EXPECT_EQ(LiveProjectiles(), 3);
  EXPECT_EQ(w->m_roundsInClip, 7);
  EXPECT_EQ(records::sound::StartedSince(mark), 1);
  EXPECT_TRUE(records::sound::LastIs("WpnFire_NPC_Welrod"));
  // The fire delay is added once for the shot, not once per bullet, which would give 15.
  EXPECT_EQ(w->m_cooldown, 5.0f);
}

// "Cold" names a threshold of 0.5, "Rifle30" names none.
TEST_F(WeaponTest, NoHeatPerShotMeansThresholdOneAndNoOverheating) {
  for (const char* name : {"Cold", "Rifle30"}) {
    SCOPED_TRACE(name);
    const ResourceManager::EnemyWeaponDefStruct* def = CWeapon::FindDefinition(Crc(name));
    ASSERT_NE(def, nullptr);
    // Without heat per shot the threshold becomes 1, even where the stream said 0.5.
    EXPECT_EQ(def->m_props.m_overheatThreshold, 1.0f);
    CWeapon* w = Make(name, 60);
    // The calls follow each other without regard to the cooldown, and 20 shots fit into the clip
    // of 30.
    for (int i = 0; i < 20; ++i) SingleShot(*w);
    EXPECT_FALSE(w->IsOverheated());
    EXPECT_EQ(w->m_heat, 0.0f);
    CWeaponFactory::DestroyWeapon(w);
  }
}

TEST_F(WeaponTest, AnOverheatedWeaponCoolsTwiceAsFastAndStillFires) {
  CWeapon* w = Make("Hot", 90);
  // Fired directly, so no time passes between the shots and nothing cools: 0.6 stays below the
  // threshold of 1, 1.2 passes it.
  w->FireBullet();
  EXPECT_FALSE(w->IsOverheated());
  w->FireBullet();
  EXPECT_TRUE(w->IsOverheated());
  EXPECT_FLOAT_EQ(w->m_heat, 1.2f);
  // A tenth of a frame takes off 0.2, a rate of 2 per frame while overheated. At 1.0 the weapon
  // still counts as overheated; it is free again once the heat reaches 0.
  w->PostUpdate(0.1f);
  EXPECT_FLOAT_EQ(w->m_heat, 1.0f);
  const int before = LiveProjectiles();
  w->Shoot(WEAPON_SHOOT_SINGLE, 0.0f, -1.0f);
  // A step of zero length fires the shot but cools nothing, so any change in heat would come from
  // the shot itself.
  w->PostUpdate(0.0f);
  EXPECT_EQ(LiveProjectiles() - before, 1);
  EXPECT_FLOAT_EQ(w->m_heat, 1.0f);  // no heat gained while overheated
  w->PostUpdate(0.5f);
  EXPECT_EQ(w->m_heat, 0.0f);
  EXPECT_FALSE(w->IsOverheated());
}

TEST_F(WeaponTest, ZeroSpreadFiresExactlyAlongTheAim) {
  // Different lengths and slopes, so the aim has to be brought to unit length and no axis is
  // favoured.
  const CVector3 aims[] = {{0.0f, 1.0f, 0.0f}, {3.0f, 1.0f, 0.5f}, {0.2f, -1.0f, 2.0f}, {-1.0f, 0.0f, 0.0f}};
  for (const CVector3& aim : aims) {
    // The shooter has a brain, so spread would apply to it. The straight line comes from the
    // definition's spread of 0.
    CWeapon* w = Make("Rifle30", 60, &m_soldier);
    w->SetAimDirection(aim);
    SingleShot(*w);
    const std::vector<CBullet*> fired = Bullets(g_BulletFactory.GetProjectilePool());
    ASSERT_FALSE(fired.empty());
    const CVector3 d = Direction(*fired.back());
    const CVector3 want = Unit(aim);
    EXPECT_NEAR(d.x, want.x, 1e-5f);
    EXPECT_NEAR(d.y, want.y, 1e-5f);
    EXPECT_NEAR(d.z, want.z, 1e-5f);
    // The owner's id 2 gives its projectiles id 4.
    EXPECT_EQ(fired.back()->GetCollisionId(), EClsnId(4));
    CBulletFactory::DestroyBullet(fired.back());
    CWeaponFactory::DestroyWeapon(w);
  }
}

// Only a shooter with a brain spreads its shots: inside the cone of the weapon's half-angle.
TEST_F(WeaponTest, TheSpreadConeIsASoldiersOnly) {
  // The same weapon in both hands: m_holder has no brain and fires straight, m_soldier has one and
  // scatters.
  for (SceneNode* shooter : {static_cast<SceneNode*>(&m_holder), static_cast<SceneNode*>(&m_soldier)}) {
    const bool spreads = shooter == &m_soldier;
    CWeapon* w = Make("Wide", 90, shooter);
    float widest = 0.0f;
    for (int i = 0; i < 20; ++i) {
      // The aim is set anew before each shot, so every angle is measured from the same line.
      w->SetAimDirection(kAlongY);
      SingleShot(*w);
      const std::vector<CBullet*> fired = Bullets(g_BulletFactory.GetProjectilePool());
      ASSERT_EQ(fired.size(), 1u);
      // Rounding can push the dot product slightly above 1, where acos gives NaN; the min prevents
      // that.
      widest = std::max(widest, std::acos(std::min(1.0f, Direction(*fired[0]).Dot(kAlongY))));
      // Removed at once, so the next round finds exactly one bullet in the pool.
      CBulletFactory::DestroyBullet(fired[0]);
    }
    if (spreads) {
      EXPECT_LE(widest, 0.2f + 1e-4f);
      // Some shot among the 20 has to leave the centre line, or the upper limit alone would also
      // pass for a weapon without spread.
      EXPECT_GT(widest, 0.01f);
    } else {
      EXPECT_LT(widest, 1e-3f);
    }
    CWeaponFactory::DestroyWeapon(w);
  }
}

TEST_F(WeaponTest, ThePlayersGrenadeLeavesFifteenDegreesAboveALevelAim) {
  CWeapon* w = Make("Stick", 5, &m_player);
  ASSERT_NE(w, nullptr);
  w->SetAimDirection(CVector3(0.0f, 1.0f, 0.0f));
  SingleShot(*w);
  const std::vector<CBullet*> thrown = Bullets(g_BulletFactory.GetThrownPool());
  ASSERT_EQ(thrown.size(), 1u);
  const CVector3 d = Direction(*thrown[0]);
  // 15 degrees are 0.2618 radians. The direction has length 1, so asin of its z is the angle above
  // the level; x stays 0, so the throw is raised but not turned aside.
  EXPECT_NEAR(std::asin(d.z), 0.26179919f, 1e-3f);
  EXPECT_NEAR(d.x, 0.0f, 1e-5f);
  CBulletFactory::DestroyBullet(thrown[0]);
}

TEST_F(WeaponTest, LowDetailFiringUsesNoAmmunitionAndShortLivedUntestedBullets) {
  CWeapon* w = Make("Rifle30", 60);
  w->SetLowDetailFiring(true);
  SingleShot(*w);
  const std::vector<CBullet*> fired = Bullets(g_BulletFactory.GetProjectilePool());
  ASSERT_EQ(fired.size(), 1u);
  // Low detail replaces the lifetime the "Rifle" definition gives with 29.97 and takes away the
  // collision id, so the bullet is there to be seen but strikes nothing.
  EXPECT_FLOAT_EQ(fired[0]->m_fLifetime, 29.97f);
  EXPECT_EQ(fired[0]->GetCollisionId(), CLSN_ID_NONE);
  EXPECT_EQ(w->m_roundsInClip, 30);
}

TEST_F(WeaponTest, AFullBulletPoolLosesTheShotAndOnlyGrowsTheCooldown) {
  // Takes up all projectile slots, so the weapon's own shot finds no room.
  for (int i = 0; i < CBulletFactory::kNumProjectileBullets; ++i)
    ASSERT_NE(Fire("Rifle", kOrigin, kAlongY, 1.0f), nullptr);
  CWeapon* w = Make("Rifle30", 60);
  records::sound::LoadAliasNames({"WpnFire_NPC_Welrod"});
  const uint32_t mark = records::sound::MarkIds("WpnFire_NPC_Welrod");
  SingleShot(*w);
  // The round is taken only for a bullet that was made; the gunshot and the muzzle flash are left
  // out as well. The cooldown grows all the same, so the weapon does not try again on every frame.
  EXPECT_EQ(w->m_roundsInClip, 30);
  EXPECT_EQ(w->m_cooldown, 5.0f - 0.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), 0);
  EXPECT_FALSE(w->HasFlag(CWeapon::kFlagMuzzleFlashActive));
}

TEST_F(WeaponTest, APlayersProjectileShotIsCountedAndSoundsAsThePlayers) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  // The shot is counted in statistics inside this block, so it is zeroed before the counters
  // start.
  std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
  GameplayStatManager::Startup();
  GetLevelStats(0).Reset();
  CWeapon* w = Make("Rifle30", 60, &m_player);
  // Both names are loaded, so a choice of the computer shooter's sound would be noticed.
  records::sound::LoadAliasNames({"WpnFire_PC_Welrod", "WpnFire_NPC_Welrod"});
  SingleShot(*w);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_SHOTS_FIRED, 4), 1);
  EXPECT_TRUE(records::sound::LastIs("WpnFire_PC_Welrod"));
  EXPECT_EQ(records::sound::NewestEntry()->GetPitch(), 4096);  // the player's pitch is not bent
}

TEST_F(WeaponTest, TheUnlimitedAmmunitionCheatKeepsAPlayersRounds) {
  // A player's shots are counted in the level statistics, which live in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
  g_cheats.m_switch[CShippingCheats::kAmmoActive] = 1;
  CWeapon* w = Make("Rifle30", 60, &m_player);
  SingleShot(*w);
  // The clip is still full after a shot, where it would hold 29 without the cheat.
  EXPECT_EQ(w->m_roundsInClip, 30);
}

TEST_F(WeaponTest, UnknownWeaponsAndCrcZeroMakeNoWeapon) {
  // A CRC of 0 stands for no weapon and is answered like an unknown name.
  EXPECT_EQ(CWeaponFactory::CreateWeapon(0, &m_holder, 10), nullptr);
  EXPECT_EQ(CWeaponFactory::CreateWeapon(int(Crc("Nothing")), &m_holder, 10), nullptr);
}

TEST_F(WeaponTest, NamedFieldsFillTheDefinition) {
  // The muzzle particle comes three times. Each one takes the next place, there are two places,
  // and the third (13) is dropped. The looping sound is given as 7 to show that any non-zero value
  // is stored as 1.
  ReadResourceStream(tools::WriteResourceStream(
      {WeaponDef("Mounted", {FloatField(Named("MuzzleFlashScale"), 2.5f), CRCField(Named("MuzzleParticle"), 11),
                             CRCField(Named("MuzzleParticle"), 12), CRCField(Named("MuzzleParticle"), 13),
                             CRCField(Named("MuzzleFlashMesh"), 21), CRCField(Named("DroppedPlayerWeapon"), 31),
                             FloatField(Handler::kFieldSpread, 0.25f), IntField(Handler::kFieldLoopingSound, 7)})}));
  const ResourceManager::EnemyWeaponDefStruct* def = CWeapon::FindDefinition(Crc("Mounted"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->m_muzzleFlashScale, 2.5f);
  EXPECT_EQ(def->m_numMuzzleParticles, 2);
  EXPECT_EQ(def->m_muzzleParticles[1], 12u);
  EXPECT_EQ(def->m_muzzleFlashMesh, 21u);
  EXPECT_EQ(def->m_droppedPlayerWeapon, 31u);
  EXPECT_EQ(def->m_props.m_spread, 0.25f);
  EXPECT_EQ(def->m_props.m_loopingSound, 1);
  EXPECT_EQ(def->m_props.m_nameCrc, Crc("Mounted"));
  // The stream does not mention the hand flags; 1 is the value a definition starts with.
  EXPECT_EQ(def->m_props.m_handFlags, 1);
}

TEST_F(WeaponTest, AStreamAnnouncingFewerDefinitionsFilesOnlyThose) {
  const std::vector<tools::StreamResource> defs = {WeaponDef("First", Gun(5, 10, 1)),
                                                   WeaponDef("Second", Gun(6, 12, 1))};
  ReadResourceStream(tools::WriteResourceStream({{EnemyWeaponType(), 1}}, defs));
  EXPECT_NE(CWeapon::FindDefinition(Crc("First")), nullptr);
  EXPECT_EQ(CWeapon::FindDefinition(Crc("Second")), nullptr);
  // SetUp had read eight weapon definitions, so a count of 1 shows that it covers the latest
  // stream alone.
  EXPECT_EQ(CWeapon::sEnemyWeaponHandler->GetNumDefinitions(), 1);
}

TEST_F(WeaponTest, NpcReloadSoundsCarryThePhaseAndGunType) {
  CWeapon* w = Make("Rifle30", 60);
  records::sound::LoadAliasNames({"WpnReload_NPC_Welrod_Sound3"});
  // The phase counts from 0 and the alias from 1, so phase 2 plays "Sound3".
  w->PlayNPCReloadSound(2);
  EXPECT_TRUE(records::sound::LastIs("WpnReload_NPC_Welrod_Sound3"));
  EXPECT_NE(records::sound::NewestEntry()->GetEmitter(), nullptr);
}

TEST_F(WeaponTest, AnIdleEmptyWeaponSendsOnlyEndVariantsAndOnlyWhileAnAvatarListens) {
  CWeapon* w = Make("Rifle30", 0);
  ASSERT_EQ(w->m_roundsInClip, 0);
  records::sound::LoadAliasNames({"WpnFire_NPC_Welrod", "WpnFire_NPC_Welrod_END"});
  // The mark covers the variants of the name too: the three "_END" starts further down are counted
  // from it.
  const uint32_t mark = records::sound::MarkIds("WpnFire_NPC_Welrod");
  for (int i = 0; i < 3; ++i) w->PostUpdate(1.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), 0);  // nobody hears it
  LogNode avatar("avatar");
  CScene::AddAvatar(&avatar);
  for (int i = 0; i < 3; ++i) w->PostUpdate(1.0f);
  // One end variant for each of the three frames, and none of the gunshot itself.
  EXPECT_EQ(records::sound::StartedSince(mark), 3);
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Welrod"), 0);
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Welrod_END"), 3);
  EXPECT_NE(records::sound::NewestEntry()->GetEmitter(), nullptr);
}

// A computer shooter's gunshot is placed for the nearest avatar: the shooter by its own position,
// the last bullet by the bullet's.
TEST_F(WeaponTest, AComputerShotCarriesShooterAndBulletAzimuthsFromTheNearestAvatar) {
  LogNode avatar("avatar");  // at the origin, facing +y
  CScene::AddAvatar(&avatar);
  CMatrix at;
  at.GetSlot(0);
  // The shooter stands 3 units to the right of an avatar that faces +y.
  at.SetPos(CVector3(3.0f, 0.0f, 0.0f));
  m_holder.SetTMLocalToWorld(at);
  CWeapon* w = Make("Rifle30", 60);
  w->SetAimDirection(kAlongY);
  // The bullet starts behind the avatar, away from the shooter, so the two positions cannot be
  // mistaken for one another.
  w->SetFirePosition(CVector3(0.0f, -2.0f, 0.0f));
  records::sound::LoadAliasNames({"WpnFire_NPC_Welrod"});
  SingleShot(*w);
  const Velmora::SoundEntry* shot = records::sound::NewestEntry();
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(records::sound::LastIs("WpnFire_NPC_Welrod"));
  // 16384 is a quarter of 65536, a quarter turn from straight ahead.
  EXPECT_NEAR(shot->GetAzimuth(), 16384, 1);  // to the right
  // The shooter's distance; the bullet began only 2 units away.
  EXPECT_FLOAT_EQ(shot->GetDistance(), 3.0f);
}

TEST_F(WeaponTest, APlayerWeaponDefinitionIsPreferredToAnEnemyOneOfTheSameName) {
  const ResourceManager::EnemyWeaponDefStruct* enemy = CWeapon::FindDefinition(Crc("Rifle30"));
  ASSERT_NE(enemy, nullptr);
  ResourceManager::PlayerWeaponDefStruct rifle;
  rifle.m_defId = Crc("Rifle30");
  rifle.m_props = enemy->m_props;
  // The one value that differs from the enemy definition, so the clip of the weapon made below
  // tells which definition it took.
  rifle.m_props.m_clipSize = 12;
  ResourceManager::PlayerWeaponDefStruct own;
  own.m_defId = Crc("PlayerOnly");
  own.m_props = enemy->m_props;
  // The table keeps the address it is given, as the pointer comparisons below show, so these
  // locals must stay alive until PlayerWeaponObject::Shutdown.
  PlayerWeaponObject::AddDefinition(&rifle);
  PlayerWeaponObject::AddDefinition(&own);
  EXPECT_EQ(CWeaponFactory::GetWeaponPropertiesByCRC(int(Crc("Rifle30"))), &rifle.m_props);
  EXPECT_EQ(CWeaponFactory::GetWeaponPropertiesByCRC(int(Crc("PlayerOnly"))), &own.m_props);
  // A name that has no player definition is still found among the enemy weapons.
  EXPECT_EQ(CWeaponFactory::GetWeaponPropertiesByCRC(int(Crc("Shotgun"))),
            &CWeapon::FindDefinition(Crc("Shotgun"))->m_props);
  CWeapon* w = Make("Rifle30", 60);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->m_roundsInClip, 12);
  // The weapon goes before the definitions, since its properties belong to one of them.
  CWeaponFactory::DestroyWeapon(w);
  CDestructorQueue::Clear();

  PlayerWeaponObject::Shutdown();
  // With the player definitions gone the enemy one shows through again, and the name that only the
  // player had is unknown.
  EXPECT_EQ(CWeaponFactory::GetWeaponPropertiesByCRC(int(Crc("Rifle30"))), &enemy->m_props);
  EXPECT_EQ(CWeaponFactory::GetWeaponPropertiesByCRC(int(Crc("PlayerOnly"))), nullptr);
}

// A weapon CRC that the level's stream defines for the player too: the factory's weapon takes the
// player definition's properties.
TEST_F(WeaponTest, AWeaponOfAPlayerDefinitionInTheStreamTakesItsProperties) {
  namespace F = tools::PlayerWeaponFields;
  // The player's weapon type has to be known before the stream with its record is read.
  PlayerWeaponObject::InitClass();
  ReadResourceStream(tools::WriteResourceStream({tools::PlayerWeaponResource(
      {.name = "Rifle30",
       .fields = {IntField(F::kClipSize, 7), IntField(F::kMaxAmmo, 21), IntField(F::kRefireDelay, 5),
                  CRCField(F::kProjectileBullet, Crc("Rifle"))}})}));
  const ResourceManager::PlayerWeaponDefStruct* def = PlayerWeaponObject::FindDefinition(Crc("Rifle30"));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(CWeaponFactory::GetWeaponPropertiesByCRC(int(Crc("Rifle30"))), &def->m_props);
  CWeapon* w = Make("Rifle30", 60);
  ASSERT_NE(w, nullptr);
  // The weapon points into the definition and keeps no copy, which is why it is destroyed before
  // the Shutdown below.
  EXPECT_EQ(w->m_pProperties, &def->m_props);
  EXPECT_EQ(w->m_roundsInClip, 7);
  CWeaponFactory::DestroyWeapon(w);
  CDestructorQueue::Clear();
  PlayerWeaponObject::Shutdown();
  EXPECT_EQ(CWeaponFactory::GetWeaponPropertiesByCRC(int(Crc("Rifle30"))),
            &CWeapon::FindDefinition(Crc("Rifle30"))->m_props);
}

// Bullets never strike their own side: the owner's collision id picks theirs.
TEST_F(WeaponTest, TheBulletCollisionIdFollowsTheOwnersForProjectilesAndThrownBullets) {
  struct Case {
    int owner, projectile, thrown;
  };
  // Ids 2, 3 and 6 each lead to their own pair, 12 and 15 share the pair of 3, and ids without a
  // rule (1 and 7) give 255 for both kinds of bullet.
  const Case cases[] = {{6, 7, 11}, {2, 4, 9}, {3, 5, 10}, {12, 5, 10}, {15, 5, 10}, {1, 255, 255}, {7, 255, 255}};
  for (const Case& c : cases) {
    Listener owner(c.owner);
    CScene::Add(owner);
    CWeapon* gun = Make("Rifle30", 10, &owner);
    CWeapon* stick = Make("Stick", 1, &owner);
    ASSERT_TRUE(gun && stick);
    EXPECT_EQ(int(gun->m_bulletCollisionId), c.projectile) << c.owner;
    EXPECT_EQ(int(stick->m_bulletCollisionId), c.thrown) << c.owner;
    CWeaponFactory::DestroyWeapon(gun);
    CWeaponFactory::DestroyWeapon(stick);
    // The owner is a local of this round of the loop, so the weapons hanging below it have to be
    // gone before it ends.
    CDestructorQueue::Clear();
  }
  // Make would put m_holder in place of a null owner, so the factory is called directly.
  CWeapon* ownerless = CWeaponFactory::CreateWeapon(int(Crc("Rifle30")), nullptr, 10);
  ASSERT_NE(ownerless, nullptr);
  EXPECT_EQ(ownerless->m_bulletCollisionId, CLSN_ID_ALL);
}

// 18 when the cooldown runs out, in the loop and while idle; 17 to a player for each bullet.
TEST_F(WeaponTest, OwnersHearTheCooldownEndAndPlayersEachBullet) {
  Listener holder;
  CScene::Add(holder);
  CWeapon* w = Make("Rifle30", 60, &holder);
  // The shot sets the cooldown to 5. No event comes yet, because the weapon has only begun to
  // cool.
  SingleShot(*w);
  EXPECT_TRUE(holder.m_events.empty());
  for (int i = 0; i < 5; ++i) w->PostUpdate(1.0f);  // idle: the cooldown of 5 runs out
  EXPECT_EQ(holder.m_events, std::vector<int>{CWeapon::kEventCooledDown});
  holder.m_events.clear();
  w->Shoot(WEAPON_SHOOT_LOOP, 0.0f, -1.0f);
  w->PostUpdate(1.0f);  // fires: cooling again
  EXPECT_TRUE(holder.m_events.empty());
  // The fifth frame brings the cooldown to 0 and sends one event; the loop would fire again on the
  // frame after that.
  for (int i = 0; i < 5; ++i) w->PostUpdate(1.0f);
  EXPECT_EQ(holder.m_events, std::vector<int>{CWeapon::kEventCooledDown});
  // Weapons hang below their owners: they go first.
  CWeaponFactory::DestroyWeapon(w);
  CDestructorQueue::Clear();

  MapStatistics();
  ListeningPlayer player;
  CScene::Add(player);
  CWeapon* shotgun = Make("Shotgun", 40, &player);
  SingleShot(*shotgun);
  // One event for each bullet, so a single shotgun round is heard three times.
  EXPECT_EQ(player.m_events, std::vector<int>(3, CWeapon::kEventPlayerFired));
  CWeaponFactory::DestroyWeapon(shotgun);
  CDestructorQueue::Clear();
  CScene::Remove(player);
}

// The looping sound is asked for by Shoot and starts with the next shot, before the gunshot.
TEST_F(WeaponTest, TheLoopingSoundStartsWithTheNextShot) {
  CWeapon* w = Make("Looping", 90);
  records::sound::LoadAliasNames({"WpnFire_NPC_Welrod", "WpnFire_NPC_Welrod_LP"});
  const uint32_t mark = records::sound::MarkIds("WpnFire_NPC_Welrod");
  // Shoot leaves a request in m_bStartLoopingSound. PostUpdate carries it out along with the shot
  // and clears it, so the loop does not start again with every round.
  w->Shoot(WEAPON_SHOOT_LOOP, 0.0f, -1.0f);
  EXPECT_EQ(w->m_bStartLoopingSound, 1);
  EXPECT_EQ(records::sound::StartedSince(mark), 0);
  w->PostUpdate(1.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), 2);  // the loop, then the shot
  EXPECT_TRUE(records::sound::LastIs("WpnFire_NPC_Welrod"));
  EXPECT_EQ(w->m_bStartLoopingSound, 0);
  w->BeginLoopingSound();  // the loop playing makes way for the new one
  EXPECT_TRUE(records::sound::LastIs("WpnFire_NPC_Welrod_LP"));
  EXPECT_EQ(records::sound::Scheduled("WpnFire_NPC_Welrod_LP"), 1);
  EXPECT_NE(records::sound::NewestEntry()->GetEmitter(), nullptr);

  CWeapon* plain = Make("Rifle30", 60);
  plain->Shoot(WEAPON_SHOOT_LOOP, 0.0f, -1.0f);
  // This definition names no looping sound, so Shoot does not ask for one.
  EXPECT_EQ(plain->m_bStartLoopingSound, 0);
}

TEST_F(WeaponTest, OnlyAPlayersWeaponClicksDry) {
  CWeapon* held = Make("Rifle30", 0);
  records::sound::LoadAliasNames({"WpnDryFire_PC_Welrod"});
  const uint32_t mark = records::sound::MarkIds("WpnDryFire_PC_Welrod");
  held->PlayPCDryFireSound();
  EXPECT_EQ(records::sound::StartedSince(mark), 0);
  // The weapon has five rounds and clicks all the same: the call looks at who holds the weapon,
  // not at its ammunition.
  CWeapon* w = Make("Rifle30", 5, &m_player);
  w->PlayPCDryFireSound();
  EXPECT_EQ(records::sound::StartedSince(mark), 1);
  EXPECT_TRUE(records::sound::LastIs("WpnDryFire_PC_Welrod"));
}

// An empty weapon the player holds asks the player to reload when ammunition arrives loudly.
TEST_F(WeaponTest, AddedAmmunitionAsksThePlayerToReloadOnlyAnEmptyEquippedWeapon) {
  struct Case {
    const char* what;
    bool equipped, quiet;
    int clip, reserve;
    bool reloads;
  };
  // Each later row changes one condition of the first, so each condition is shown to be needed by
  // itself.
  const Case cases[] = {
      {"empty, equipped, loud", true, false, 0, 0, true},
      {"quiet", true, true, 0, 0, false},
      {"not equipped", false, false, 0, 0, false},
      {"rounds in the reserve", true, false, 0, 1, false},
  };
  for (const Case& c : cases) {
    CWeapon* w = Make("Rifle30", 0, &m_player);
    w->SetEquippedByPlayer(c.equipped);
    w->SetAmmo(unsigned(c.clip), unsigned(c.reserve));
    // The player is shared by all cases and its count keeps growing, so the difference is taken.
    const int before = m_player.GetNumReloadsRequested();
    w->AddAmo(5, c.quiet);
    EXPECT_EQ(m_player.GetNumReloadsRequested() - before, c.reloads ? 1 : 0) << c.what;
    // The new rounds lie in the reserve in every case. The weapon asks for a reload but does not
    // move them into the clip.
    EXPECT_EQ(w->m_reserveAmmo, c.reserve + 5) << c.what;
    CWeaponFactory::DestroyWeapon(w);
  }
  // A grenade goes straight into the hand; a rifle's rounds wait for the reload.
  CWeapon* stick = Make("Stick", 0);
  // The grenade has a clip of 1: one of the three goes into the hand and two into the reserve.
  stick->AddAmo(3, true);
  EXPECT_EQ(stick->m_roundsInClip, 1);
  EXPECT_EQ(stick->m_reserveAmmo, 2);
  CWeapon* rifle = Make("Rifle30", 0);
  rifle->AddAmo(3, true);
  EXPECT_EQ(rifle->m_roundsInClip, 0);
  EXPECT_EQ(rifle->m_reserveAmmo, 3);
}

TEST_F(WeaponTest, MultiplayerMaximaComeFromTheStartingAmmunitionOrSetMaxAmmoMP) {
  UseMultiplayerHook();
  CWeapon* w = Make("Rifle30", 45);  // 30 in the clip, 15 in reserve
  struct Case {
    bool multiplayer;
    int setMax;  // 0: not set
    int maxAmo, maxReserve;
  };
  // In multiplayer the starting 30 + 15 = 45 is the maximum, which leaves 45 - 30 = 15 for the
  // reserve. A set maximum of 100 leaves 70. Outside multiplayer the definition's 60 holds, even
  // after SetMaxAmmoMP.
  const Case cases[] = {{false, 0, 60, 30}, {true, 0, 45, 15}, {true, 100, 100, 70}, {false, 100, 60, 30}};
  for (const Case& c : cases) {
    s_weaponMultiplayer = c.multiplayer;
    if (c.setMax) w->SetMaxAmmoMP(c.setMax);
    EXPECT_EQ(w->GetMaxAmo(), c.maxAmo) << c.multiplayer << " " << c.setMax;
    EXPECT_EQ(w->GetMaxReserveAmo(), c.maxReserve) << c.multiplayer << " " << c.setMax;
  }
  s_weaponMultiplayer = true;
  // 15 + 200 is cut to the reserve limit of the set maximum, 100 - 30.
  w->AddAmo(200, true);
  EXPECT_EQ(w->m_reserveAmmo, 70);
}

TEST_F(WeaponTest, AFuseGivenToShootTimesTheThrownBullet) {
  struct Case {
    float fuse;
    float want;  // -1: the definition's own
  };
  // A fuse of 0 is a real value and is handed on; a negative one leaves the definition's fuse in
  // place.
  const Case cases[] = {{42.0f, 42.0f}, {0.0f, 0.0f}, {-1.0f, -1.0f}};
  for (const Case& c : cases) {
    CWeapon* w = Make("Stick", 5);
    w->Shoot(WEAPON_SHOOT_SINGLE, 0.0f, c.fuse);
    // A step of zero length throws the bullet without running time off the fuse just set.
    w->PostUpdate(0.0f);
    const std::vector<CBullet*> thrown = Bullets(g_BulletFactory.GetThrownPool());
    ASSERT_EQ(thrown.size(), 1u) << c.fuse;
    auto* bullet = dynamic_cast<CThrownBullet*>(thrown[0]);
    ASSERT_NE(bullet, nullptr);
    ASSERT_NE(bullet->GetDefinition(), nullptr);
    EXPECT_FLOAT_EQ(bullet->GetFuse(), c.want < 0.0f ? bullet->GetDefinition()->m_fFuse : c.want) << c.fuse;
    CBulletFactory::DestroyBullet(thrown[0]);
    CWeaponFactory::DestroyWeapon(w);
  }
}

// The unlimited-ammunition cheat keeps a player's reserve from running dry. A fresh cheat record
// has the cheat locked, which is not the cheat being on.
TEST_F(WeaponTest, TheUnlimitedAmmunitionCheatTurnsAPlayersEmptyReserveIntoOne) {
  struct Case {
    bool cheat, player;
    int reserve;
  };
  // The cheat has to be on and the holder has to be a player; with either one absent the reserve
  // stays at 0.
  const Case cases[] = {{true, true, 1}, {false, true, 0}, {true, false, 0}};
  for (const Case& c : cases) {
    g_cheats.m_switch[CShippingCheats::kAmmoActive] = c.cheat ? 1 : 0;
    CWeapon* w = Make("Rifle30", 0, c.player ? static_cast<SceneNode*>(&m_player) : &m_holder);
    // Rounds in the clip, none in the reserve: the cheat is about the reserve, and no shot is
    // needed to see it.
    w->SetAmmo(5, 0);
    w->PostUpdate(1.0f);
    EXPECT_EQ(w->m_reserveAmmo, c.reserve) << c.cheat << c.player;
    CWeaponFactory::DestroyWeapon(w);
  }
  // Sets the record to its starting state, where the switch is not at the value that means "on".
  g_cheats.Reset();
  CWeapon* w = Make("Rifle30", 0, &m_player);
  w->SetAmmo(5, 0);
  w->PostUpdate(1.0f);
  EXPECT_EQ(w->m_reserveAmmo, 0) << "a fresh record";
  CWeaponFactory::DestroyWeapon(w);
}

// A weapon whose mesh has a muzzle point, a flash prop and a muzzle particle; the level has room
// for a few render nodes and the muzzle light's definition.
class MuzzleWeaponTest : public WeaponTest {
 protected:
  static constexpr uint32_t kMeshAsset = 0x5E5E0002;
  static constexpr uint32_t kAssetType = 0x5E5E0001;  // a type without a handler of its own
  static constexpr uint32_t kFirstNodeMeshAsset = 0x5E5E0003;
  static constexpr uint32_t kStateAsset = 0x5E5E0004;
  // A state block with one sub-state; it arrives without a file name.
  static std::vector<uint8_t> State() {
    // The same bytes come back on each call, so a test can work out the size and id that the
    // loaded block should have.
    return tools::WriteAnimationState({{{"Fire", tools::StateAnimation(Crc("fire"))}}, {}, {}});
  }
  // The muzzle point in the mesh, behind another node.
  static inline const CVector3 kMuzzle{0.0f, 0.5f, 0.1f};

  void SetUp() override {
    WeaponTest::SetUp();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    // Records whose type has no handler go to the default type, which is how the meshes and the
    // state block below get loaded as assets.
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    Level::InitClass();
    // The room for render nodes is set before RenderNodeFactory::Init, which sizes itself by the
    // level data.
    Level::GetLevelData()->m_rigidRenderNodeCount = 8;
    Level::GetLevelData()->m_field116 = 2;
    RenderNodeFactory::Init();
    CAnimLightManager::Init();
    const CColor4f c = {1.0f, 1.0f, 1.0f, 0.0f};
    // Weapons look up their muzzle light by this id, so without the definition no shot could make
    // a light.
    CAnimLightManager::_AddAnimLightDef(
        CAnimLightDef(CAnimLightDef::Constant, 0, 4.0f, 10.0f, 20.0f, CAnimLightDef::Linear, 1.0f, 1.0f, 0.0f, 1, c, c,
                      c, c, c, c, c, c, c, c),
        CWeapon::kMuzzleLight);

    tools::StaticMeshDesc mesh;
    // Two attachment points: the first at the mesh's origin, the second moved to kMuzzle. The last
    // four numbers of a matrix are its position.
    mesh.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, kMuzzle.x, kMuzzle.y, kMuzzle.z, 1}};
    // Runs in step with attachNodes: the id at an index names the matrix at that index.
    mesh.attachNodeIds = {Crc("grip"), CWeapon::kMuzzleAttachPoint};
    tools::StaticMeshDesc firstNode = mesh;
    // Matrices and ids are swapped together, so the muzzle keeps its place and its name and merely
    // becomes the first node.
    std::swap(firstNode.attachNodes[0], firstNode.attachNodes[1]);
    std::swap(firstNode.attachNodeIds[0], firstNode.attachNodeIds[1]);
    // The meshes and the state block stand in the stream ahead of the weapons that refer to them.
    ReadResourceStream(tools::WriteResourceStream({
        {kMeshAsset, kAssetType, {tools::AssetField(1, tools::WriteStaticMesh(mesh).record)}},
        {kFirstNodeMeshAsset, kAssetType, {tools::AssetField(1, tools::WriteStaticMesh(firstNode).record)}},
        {kStateAsset, kAssetType, {tools::AssetField(1, State())}},
        WeaponDef("Muzzled", Gun(30, 60, 1,
                                 {CRCField(Named("Mesh"), kMeshAsset), CRCField(Named("MuzzleFlashMesh"), Crc("Flash")),
                                  CRCField(Named("MuzzleParticle"), Crc("Smoke"))})),
        WeaponDef("FirstNodeMuzzle", Gun(30, 60, 1,
                                         {CRCField(Named("Mesh"), kFirstNodeMeshAsset),
                                          CRCField(Named("MuzzleFlashMesh"), Crc("Flash"))})),
        WeaponDef("Staged", Gun(30, 60, 1, {CRCField(Named("AuthoredTransitionState"), kStateAsset)})),
    }));
  }
  void TearDown() override {
    // The shells have a very long lifetime and would not go by themselves. They are deleted before
    // WeaponTest::TearDown closes the factory they came from.
    for (CThrownObject* shell : Shells()) DeleteSpecialThrownObject(shell);
    SetBaseHooks(SBaseHooks());
    WeaponTest::TearDown();
    // The managers close after the weapons have gone, since weapons hold lights and render nodes,
    // and in the reverse of the order they were started.
    CAnimLightManager::Shutdown();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
  }

  // Turned a quarter about z (its front along -x) and standing at `pos`.
  static CMatrix Turned(const CVector3& pos) {
    CMatrix m;
    m.GetSlot(0);
    // Row 0 says where the weapon's x axis points (+y) and row 1 where its y axis points (-x).
    m.m[0][0] = 0.0f, m.m[0][1] = 1.0f;
    m.m[1][0] = -1.0f, m.m[1][1] = 0.0f;
    m.SetPos(pos);
    return m;
  }
  static CVector3 MuzzleOf(const CVector3& weaponPos) {
    // The muzzle offset (0, 0.5, 0.1) turned by the same quarter: local y counts against x and
    // local x along y. A weapon at (5, 0, 1) has its muzzle at (4.5, 0, 1.1).
    return CVector3(weaponPos.x - kMuzzle.y, weaponPos.y + kMuzzle.x, weaponPos.z + kMuzzle.z);
  }

  // Searches the whole scene tree, because a shell is not kept by the weapon that ejected it. The
  // list is complete before it is returned, so a caller can delete shells without disturbing the
  // walk.
  static std::vector<CThrownObject*> Shells() {
    std::vector<CThrownObject*> out;
    for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
      auto* object = dynamic_cast<CStaticObject*>(*it);
      if (CThrownObject* thrown = object ? object->AsThrownObject() : nullptr) out.push_back(thrown);
    }
    return out;
  }

  void PlayerSetUp() {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    // The player's index is also the viewport that the flash, smoke and shell are tied to in the
    // tests below.
    m_player.SetPlayerIndex(2);
  }
};

TEST_F(MuzzleWeaponTest, TheDefinitionsStateBlockIsLoadedAndHeld) {
  CWeapon* staged = Make("Staged", 60);
  ASSERT_NE(staged, nullptr);
  ASSERT_TRUE(staged->m_animState);
  const std::vector<uint8_t> state = State();
  EXPECT_EQ(staged->m_animState->GetBlockSize(), state.size());
  // Without a file name the block's id is the CRC32 of its bytes.
  EXPECT_EQ(staged->m_animState->GetId(), Qel::CRC32::CalcMem(state.data(), uint32_t(state.size()), 0))
      << "a nameless block's own id";
  // Loading also makes the sub-state known to the task factory, under the block's id and the CRC
  // of "Fire".
  EXPECT_TRUE(Dornal::Anim::Pose::TaskFactory::Instance()->ControlExists(staged->m_animState->GetId(), Crc("Fire")));
  CWeapon* plain = Make("Muzzled", 60);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->m_animState);
}

// Giving the weapon up takes its flash prop and its muzzle light with it.
TEST_F(MuzzleWeaponTest, MarkingTheWeaponMarksItsFlashAndLight) {
  // The viewer: the player at the origin, facing +y, in the tree once as an avatar.
  CScene::Remove(m_player);
  CScene::AddAvatar(&m_player);
  CWeapon* w = Make("Muzzled", 60);
  ASSERT_NE(w, nullptr);
  // Three units in front of the viewer, near enough for the shot to make a light.
  w->SetTMLocalToWorld(Turned(CVector3(0.0f, 3.0f, 0.0f)));
  SingleShot(*w);
  CStaticObject* flash = w->m_pMuzzleFlash;
  CAnimLight* light = w->m_muzzleLight.Get();
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(light, nullptr);
  // Firing alone must not give the flash up; it is queued when its weapon is destroyed.
  EXPECT_FALSE(CDestructorQueue::IsQueued(flash));
  for (CThrownObject* shell : Shells()) DeleteSpecialThrownObject(shell);
  CWeaponFactory::DestroyWeapon(w);
  EXPECT_TRUE(CDestructorQueue::IsQueued(w));
  // Checked before the queue is cleared, while all three objects still exist.
  EXPECT_TRUE(CDestructorQueue::IsQueued(flash));
  EXPECT_TRUE(CDestructorQueue::IsQueued(light));
  // The weapon forgets the prop it has marked, so it cannot touch it again on its way out.
  EXPECT_EQ(w->m_pMuzzleFlash, nullptr);
  CDestructorQueue::Clear();
}

TEST_F(MuzzleWeaponTest, APlayersTracerStartsAtTheMuzzleOfTheTurnedWeapon) {
  PlayerSetUp();
  CWeapon* w = Make("Muzzled", 60, &m_player);
  ASSERT_NE(w, nullptr);
  const CVector3 pos(5.0f, 0.0f, 1.0f);
  w->SetTMLocalToWorld(Turned(pos));
  w->SetAimDirection(kAlongY);
  SingleShot(*w);
  const std::vector<CBullet*> fired = Bullets(g_BulletFactory.GetProjectilePool());
  ASSERT_EQ(fired.size(), 1u);
  const CVector3 start = fired[0]->AsProjectile()->GetTracerStartPos();
  // The muzzle of the turned weapon is (4.5, 0, 1.1), which is neither the weapon's position nor
  // the muzzle offset added without the turn.
  const CVector3 want = MuzzleOf(pos);
  EXPECT_NEAR(start.x, want.x, 1e-5f);
  EXPECT_NEAR(start.y, want.y, 1e-5f);
  EXPECT_NEAR(start.z, want.z, 1e-5f);
}

// An avatar at the origin looks along +y at a computer soldier's weapon; the light needs the
// weapon in front of it, the shell also needs it within 10 and full-detail firing.
TEST_F(MuzzleWeaponTest, MuzzleLightAndShellFollowTheViewerAndTheFiringDetail) {
  // The viewer: the player at the origin, facing +y, in the tree once as an avatar.
  CScene::Remove(m_player);
  CScene::AddAvatar(&m_player);
  struct Case {
    CVector3 pos;
    bool lowDetail;
    int shells, lights;
  };
  const Case cases[] = {
      {{0.0f, 3.0f, 0.0f}, false, 1, 1},
      {{0.0f, 3.0f, 0.0f}, true, 0, 1},    // low detail: no shell, the light stays
      {{0.0f, 12.0f, 0.0f}, false, 0, 1},  // beyond 10
      {{0.0f, -3.0f, 0.0f}, false, 0, 0},  // behind the viewer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos.y << (c.lowDetail ? " low detail" : ""));
    CWeapon* w = Make("Muzzled", 60);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->m_pMuzzleFlash, nullptr);
    w->SetTMLocalToWorld(Turned(c.pos));
    w->SetLowDetailFiring(c.lowDetail);
    const int particles = CPSManager::s_numCreateCalls;
    SingleShot(*w);
    // The muzzle particle is made in every case, even behind the viewer; the view decides about
    // the light and the shell.
    EXPECT_EQ(CPSManager::s_numCreateCalls - particles, 1);
    EXPECT_EQ(int(Shells().size()), c.shells);
    EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), c.lights);
    // The flash prop is set at the muzzle whatever the detail or distance. Row 3 of its matrix is
    // its position.
    const CVector3 flash = w->m_pMuzzleFlash->GetTMLocalToWorld().GetRow(3);
    const CVector3 want = MuzzleOf(c.pos);
    EXPECT_NEAR(flash.x, want.x, 1e-5f);
    EXPECT_NEAR(flash.y, want.y, 1e-5f);
    for (CThrownObject* shell : Shells()) DeleteSpecialThrownObject(shell);
    CWeaponFactory::DestroyWeapon(w);
    // Lights of this case have to be gone, since the next one counts all that exist.
    CDestructorQueue::Clear();
  }
}

TEST_F(MuzzleWeaponTest, AMultiplayerPlayersFlashAndSmokeAreDrawnOnlyInThatPlayersView) {
  PlayerSetUp();
  UseMultiplayerHook();
  for (const bool multiplayer : {false, true}) {
    SCOPED_TRACE(multiplayer);
    s_weaponMultiplayer = multiplayer;
    CWeapon* w = Make("Muzzled", 60, &m_player);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->m_pMuzzleFlash, nullptr);
    const CRigidRenderNode* node = w->m_pMuzzleFlash->m_pRenderNode;
    ASSERT_NE(node, nullptr);
    // The flash is tied to a view when the weapon is made, before any shot; outside multiplayer
    // the viewport stays at 255, meaning no particular one.
    EXPECT_EQ(node->m_bViewportFilter, multiplayer ? 1 : 0);
    EXPECT_EQ(node->m_bOnlyInViewport, multiplayer ? 1 : 0);
    EXPECT_EQ(node->m_uViewport, multiplayer ? 2 : 255);

    // The muzzle smoke of the shot is held to the same view.
    struct SmokeNode : IRenderNode {
      bool IsRenderNodeVisible(CDrawContext&) const override { return true; }
    } smokeNode;
    tools::ParticleSystemDouble smoke;
    smoke.m_pRenderNode = &smokeNode;
    // The next particle system asked for is this double, once. That gives the test a render node
    // to look at, and a null pointer after the shot shows that the weapon did ask.
    CPSManager::s_pHandBackOnce = &smoke;
    SingleShot(*w);
    EXPECT_EQ(CPSManager::s_pHandBackOnce, nullptr);
    EXPECT_EQ(smokeNode.m_bViewportFilter, multiplayer ? 1 : 0);
    EXPECT_EQ(smokeNode.m_bOnlyInViewport, multiplayer ? 1 : 0);
    EXPECT_EQ(smokeNode.m_uViewport, multiplayer ? 2 : 255);
    // The double is a local, so no pointer to it may stay behind for the next round.
    CPSManager::s_pHandBackOnce = nullptr;
    CWeaponFactory::DestroyWeapon(w);
    CDestructorQueue::Clear();
  }
  s_weaponMultiplayer = false;
}

// Other views see the flash and the shell at the weapon's point; the player's own view does not
// shift them.
TEST_F(MuzzleWeaponTest, ViewOffsetsPutFlashAndShellAtTheWeaponForOtherViews) {
  PlayerSetUp();
  CWeapon* w = Make("Muzzled", 60, &m_player);
  ASSERT_NE(w, nullptr);
  const CVector3 pos(5.0f, 0.0f, 1.0f);
  w->SetTMLocalToWorld(Turned(pos));
  CStaticObject* flash = w->m_pMuzzleFlash;
  ASSERT_NE(flash, nullptr);
  CMatrix flashAt;
  flashAt.GetSlot(0);
  // The flash is put away from the muzzle on purpose. From (1, 1, 1) to the muzzle at (4.5, 0,
  // 1.1) the offset has to be (3.5, -1, 0.1), so a result of zero could not pass.
  flashAt.SetPos(CVector3(1.0f, 1.0f, 1.0f));
  flash->SetTMLocalToWorld(flashAt);
  w->ApplyViewOffsetForMuzzleFlash(flash, &m_player);
  const CVector3 muzzle = MuzzleOf(pos);
  EXPECT_NEAR(flash->m_pRenderNode->m_viewOffset.x, muzzle.x - 1.0f, 1e-5f);
  EXPECT_NEAR(flash->m_pRenderNode->m_viewOffset.y, muzzle.y - 1.0f, 1e-5f);
  EXPECT_NEAR(flash->m_pRenderNode->m_viewOffset.z, muzzle.z - 1.0f, 1e-5f);
  EXPECT_EQ(flash->m_pRenderNode->m_uViewport, 2);

  // Made directly instead of by a shot, so it stands at the origin and its offset equals the
  // ejection point itself.
  CThrownObject* shell = CreateSpecialThrownObject(nullptr, CWeapon::kEjectedShell);
  ASSERT_NE(shell, nullptr);
  ASSERT_NE(shell->m_pRenderNode, nullptr);
  w->ApplyViewOffsetForEjectedShell(shell, &m_player);
  // (0.1, 0, 0.1) in the turned weapon's frame; the shell stands at the origin.
  EXPECT_NEAR(shell->m_pRenderNode->m_viewOffset.x, pos.x, 1e-5f);
  EXPECT_NEAR(shell->m_pRenderNode->m_viewOffset.y, pos.y + 0.1f, 1e-5f);
  EXPECT_NEAR(shell->m_pRenderNode->m_viewOffset.z, pos.z + 0.1f, 1e-5f);
  EXPECT_EQ(shell->m_pRenderNode->m_uViewport, 2);
}

// The mesh's first node never counts as the muzzle: the flash keeps its place in every view.
TEST_F(MuzzleWeaponTest, AMuzzleOnTheMeshsFirstNodeGivesTheFlashNoViewOffset) {
  PlayerSetUp();
  CWeapon* w = Make("FirstNodeMuzzle", 60, &m_player);
  ASSERT_NE(w, nullptr);
  w->SetTMLocalToWorld(Turned(CVector3(5.0f, 0.0f, 1.0f)));
  CStaticObject* flash = w->m_pMuzzleFlash;
  ASSERT_NE(flash, nullptr);
  ASSERT_NE(flash->m_pRenderNode, nullptr);
  w->ApplyViewOffsetForMuzzleFlash(flash, &m_player);
  // An offset of zero and viewport 255 show that the call left the flash alone, although the
  // player's index was set to 2.
  EXPECT_EQ(flash->m_pRenderNode->m_viewOffset.x, 0.0f);
  EXPECT_EQ(flash->m_pRenderNode->m_viewOffset.y, 0.0f);
  EXPECT_EQ(flash->m_pRenderNode->m_viewOffset.z, 0.0f);
  EXPECT_EQ(flash->m_pRenderNode->m_uViewport, 255);
}

}  // namespace
