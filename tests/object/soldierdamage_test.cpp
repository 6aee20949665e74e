// A soldier struck by projectiles: the hit boxes decide the body part (and a wall in front hides
// it), the damage is scaled by part, game mode, cheats, side and rally mode before it reaches the
// brain's health record, the helmet comes off once on the helmet rule's draws, a player's hits
// on an enemy are paid back with statistics, a cry and blood, and the items drop once.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "ai/damageevent.h"
#include "ai/health.h"
#include "ai/soldierai.h"
#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/psmanager.h"
#include "object/soldierobject.h"
#include "object/thrownobject.h"
#include "physics/characterdefinition.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "player/playertuning.h"
#include "prop_fixture.h"
#include "scene/scene.h"
#include "sound/impactsound.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/camerahooks.h"
#include "testing/ledsquad.h"
#include "testing/low_memory.h"
#include "testing/resourcestream.h"
#include "testing/testplayer.h"
#include "tests/ai/voicecall_ear.h"
#include "tests/physics/testworld.h"
#include "tests/sound/gameevents_fixture.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/textmessagehandler.h"
#include "volume/collision.h"
#include "weapons/projectilebullet.h"
#include "weapons/thrownbullet.h"
#include "weapons/weapon.h"
#include "writers/charcollision.h"
#include "writers/resourcestream.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"

namespace {

constexpr float kSdDamage = 20.0f;
constexpr float kSdHead = 3.0f, kSdArm = 0.5f, kSdLeg = 0.25f, kSdTorso = 1.5f;
// Heights of the four hit boxes (0.2 cubes) on the soldier's centre line.
constexpr float kSdHeadZ = 1.7f, kSdChestZ = 1.3f, kSdElbowZ = 1.0f, kSdKneeZ = 0.5f;
constexpr int kSdHelmetDef = 0x4e1e;
constexpr uint32_t kSdHelmetKindCrc = 0x7d06eb90;  // a thrown object of this kind is a helmet
constexpr uint32_t kSdBlood = 0xb100d;
constexpr uint32_t kSdDust[3] = {0xd0571, 0xd0572, 0xd0573};

class SdPlayer : public tools::TestPlayer {};

class SoldierDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_GameSettings.SetMultiplayer(false);
    g_GameSettings.SetDifficulty(1);
    CDestructorQueue::InitClass();
    CScene::Reset();
    std::vector<tools::StreamResource> defs = prop_test::PropDefinitions();
    tools::StreamResource helmet = tools::StaticObjectResource(
        {.name = "Helmet",
         .flags = StaticObjectFactory::kFlagThrown,
         .lifetime = 1000000,
         .fields = {tools::IntField(tools::StaticObjectFields::kThrownType, int32_t(kSdHelmetKindCrc))}});
    helmet.id = uint32_t(kSdHelmetDef);
    defs.push_back(helmet);
    ASSERT_TRUE(tools::LoadStaticObjects(defs, {.props = 256, .thrown = 512}));
    GameplayStatManager::Startup();
    GetLevelStats(0).Reset();
    m_cheats = g_cheats;
    m_tuning = g_playerTuning;
    g_cheats.m_switch[CShippingCheats::NumberedWord(2)] = 0;
    g_cheats.m_switch[CShippingCheats::NumberedWord(7)] = 0;
    g_playerTuning.m_headDamageMultiplier = kSdHead;
    g_playerTuning.m_armDamageMultiplier = kSdArm;
    g_playerTuning.m_legDamageMultiplier = kSdLeg;
    g_playerTuning.m_torsoDamageMultiplier = kSdTorso;

    m_world = std::make_unique<PhysicsTestWorld>();
    Physics::Character::CollisionDefinition::InitClass();
    Dornal::Character::SkeletonData::Reset();
    m_skeleton = tools::LowCopy(tools::WriteSkeleton({{"JO_head", prop_test::At(0, 0, kSdHeadZ), -1},
                                                      {"JO_thoracic", prop_test::At(0, 0, kSdChestZ), -1},
                                                      {"JO_elbow_L", prop_test::At(0, 0, kSdElbowZ), -1},
                                                      {"JO_knee_R", prop_test::At(0, 0, kSdKneeZ), -1}}));
    const std::vector<uint8_t> boxes = tools::WriteCharCollision({{.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_head"},
                                                                  {.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_thoracic"},
                                                                  {.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_elbow_L"},
                                                                  {.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_knee_R"}});
    m_boxBytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, boxes.size(), ZNK_ALLOC_STD));
    std::memcpy(m_boxBytes, boxes.data(), boxes.size());
    m_boxes = Dornal::Character::CollisionData::Load(m_boxBytes, int(boxes.size()));
    ASSERT_NE(m_boxes, nullptr);
    m_bulletDef.m_fDamage = kSdDamage;
    NewSoldier();
    m_player.GetRallyModeManager().Init(&m_player);
  }
  void TearDown() override {
    g_GameSettings.SetMultiplayer(false);
    m_player.GetRallyModeManager().SetState(RallyModeManager::RALLY_INACTIVE);
    m_soldier.reset();
    m_enemyShooter.reset();
    CDestructorQueue::Clear();
    CScene::Reset();
    Physics::Character::CollisionDefinition::ShutdownClass();
    Dornal::Character::SkeletonData::Reset();
    m_world.reset();
    ZNK_free(m_boxBytes);
    StaticObjectFactory::Shutdown();
    g_cheats = m_cheats;
    g_playerTuning = m_tuning;
    OSHostUnmapPersistent();
  }

  // A fresh enemy soldier of 100 health at (0, 5, 0) facing the shooters at the origin.
  void NewSoldier(int team = 2, bool nemesis = false) {
    m_soldier.reset();
    m_soldier = std::make_unique<CSoldierObject>(&m_script);
    m_soldier->InitCollision(false);
    m_soldier->GetAnimationController().GetSkeleton()->Bind(
        Dornal::Character::Skeleton::Load(m_skeleton.data(), int(m_skeleton.size())));
    Dornal::Character::Skeleton* skeleton = m_soldier->GetSkeleton();
    for (int i = 0; i < skeleton->GetNumJoints(); ++i)
      *skeleton->GetMatrix(i) = prop_test::At(0.0f, 0.0f, kSdHeights[i]);
    m_soldier->BindLocationCollision(m_boxes);
    CMatrix facing;
    facing.SetRight(CVector3(-1.0f, 0.0f, 0.0f));
    facing.SetFront(CVector3(0.0f, -1.0f, 0.0f));
    facing.SetUp(CVector3(0.0f, 0.0f, 1.0f));
    facing.SetPos(CVector3(0.0f, 5.0f, 0.0f));
    m_soldier->SetTMLocalToWorld(facing);
    m_soldier->m_impactWords[0] = kSdBlood;
    m_soldier->SetBulletImpactBodyDustParticleCRCs(kSdDust[0], kSdDust[1], kSdDust[2]);
    m_archetype.m_bIsNemesis = nemesis ? 1 : 0;
    m_ai = std::make_unique<SoldierAI>();
    m_ai->m_pArchetype = &m_archetype;
    m_ai->m_team = team;
    m_ai->GetHealthController()->Initialize(*m_ai, 100.0f, 100.0f);
    m_soldier->m_pAI = m_ai.get();
  }

  // A projectile fired from (x, 0, z) along +y that has flown 3 units, striking the soldier
  // through the scene's collision entry; true when the soldier stopped it.
  bool Shoot(SceneNode* firer, float x, float z, uint32_t weaponKind = 0x1234) {
    CProjectileBullet bullet;
    bullet.Init(0, weaponKind, &m_bulletDef, CVector3(x, 0.0f, z), CVector3(0.0f, 1.0f, 0.0f), 3.0f, EClsnId(4), 0.0f,
                firer, true);
    bullet.SetPosition(CVector3(x, 3.0f, z));
    CCollision hit;
    hit.m_pNodeA = m_soldier.get();
    hit.m_pNodeB = &bullet;
    hit.AddContact({CVector3(0.0f, -1.0f, 0.0f), CVector3(x, 4.9f, z), 0.0f, 0, nullptr});
    bullet.OnCollision(hit);
    return bullet.HasHit();
  }

  AI::Life::Health& Health() { return *m_ai->GetHealthController(); }
  float Taken() { return 100.0f - Health().GetHealth(); }

  static constexpr float kSdHeights[4] = {kSdHeadZ, kSdChestZ, kSdElbowZ, kSdKneeZ};

  std::unique_ptr<PhysicsTestWorld> m_world;
  std::span<uint8_t> m_skeleton;
  uint8_t* m_boxBytes = nullptr;
  Dornal::Character::CollisionData* m_boxes = nullptr;
  ProjectileBulletProperties m_bulletDef;
  BSObject m_script;
  Archetype m_archetype;
  std::unique_ptr<SoldierAI> m_ai;
  std::unique_ptr<CSoldierObject> m_soldier;
  std::unique_ptr<CSoldierObject> m_enemyShooter;
  SdPlayer m_player;
  CShippingCheats m_cheats;
  PlayerTuning m_tuning;
};

enum class SdShooter { kPlayer, kRallyPlayer, kSoldier };

// What each shot deals and who hears of it. The soldier has a thrown helmet, so a head shot in
// single player may knock it off: the head rows seed the generator past the helmet rule's reach
// (a first draw above 74).
TEST_F(SoldierDamage, TheHitBoxDecidesThePartAndThePartModeCheatsAndSideScaleTheDamage) {
  const struct {
    const char* name;
    SdShooter shooter;
    bool multiplayer;
    int cheat;  // 0 none
    int team;
    bool nemesis;
    float x, z;
    bool wall;
    bool stopped;
    float taken;
    int location;  // -1: nothing reaches the brain
    bool feedback;
  } cases[] = {
      {"miss", SdShooter::kPlayer, false, 0, 2, false, 3.0f, kSdChestZ, false, false, 0.0f, -1, false},
      {"head", SdShooter::kPlayer, false, 0, 2, false, 0.0f, kSdHeadZ, false, true, kSdDamage * kSdHead, 1, true},
      {"chest", SdShooter::kPlayer, false, 0, 2, false, 0.0f, kSdChestZ, false, true, kSdDamage * kSdTorso, 12, true},
      {"arm", SdShooter::kPlayer, false, 0, 2, false, 0.0f, kSdElbowZ, false, true, kSdDamage * kSdArm, 4, true},
      {"leg", SdShooter::kPlayer, false, 0, 2, false, 0.0f, kSdKneeZ, false, true, kSdDamage * kSdLeg, 17, true},
      {"knee behind a low wall", SdShooter::kPlayer, false, 0, 2, false, 0.0f, kSdKneeZ, true, false, 0.0f, -1, false},
      {"chest over the low wall", SdShooter::kPlayer, false, 0, 2, false, 0.0f, kSdChestZ, true, true,
       kSdDamage * kSdTorso, 12, true},
      {"multiplayer head", SdShooter::kPlayer, true, 0, 2, false, 0.0f, kSdHeadZ, false, true, kSdDamage * kSdHead, 1,
       true},
      {"multiplayer arm", SdShooter::kPlayer, true, 0, 2, false, 0.0f, kSdElbowZ, false, true, kSdDamage, 4, true},
      {"multiplayer leg", SdShooter::kPlayer, true, 0, 2, false, 0.0f, kSdKneeZ, false, true, kSdDamage, 17, true},
      {"multiplayer chest", SdShooter::kPlayer, true, 0, 2, false, 0.0f, kSdChestZ, false, true, kSdDamage * kSdTorso,
       12, true},
      {"cheat 2 arm", SdShooter::kPlayer, false, 2, 2, false, 0.0f, kSdElbowZ, false, true, 100.0f, 4, true},
      {"cheat 7 arm", SdShooter::kPlayer, false, 7, 2, false, 0.0f, kSdElbowZ, false, true, 0.0f, 4, true},
      {"cheat 7 head", SdShooter::kPlayer, false, 7, 2, false, 0.0f, kSdHeadZ, false, true, kSdDamage * kSdHead, 1,
       true},
      {"ally", SdShooter::kPlayer, false, 0, 1, false, 0.0f, kSdChestZ, false, false, 0.0f, 12, false},
      {"ally in rally mode", SdShooter::kRallyPlayer, false, 0, 1, false, 0.0f, kSdChestZ, false, false, 0.0f, 12,
       false},
      {"computer soldier", SdShooter::kSoldier, false, 0, 2, false, 0.0f, kSdChestZ, false, false, kSdDamage * kSdTorso,
       12, false},
      {"rally mode", SdShooter::kRallyPlayer, false, 0, 2, false, 0.0f, kSdKneeZ, false, true, 100.0f, 17, true},
      {"rally mode on the nemesis", SdShooter::kRallyPlayer, false, 0, 2, true, 0.0f, kSdKneeZ, false, true,
       kSdDamage * kSdLeg, 17, true},
  };
  // A seed whose first draw is above 74: no helmet comes off from the head shots above.
  uint32_t seed = 1;
  for (;; ++seed) {
    MathFunSRandom(seed);
    if (MathFunRandomI64(0, 100) > 74) break;
  }
  m_enemyShooter = std::make_unique<CSoldierObject>(nullptr);
  CScene::AddAvatar(&m_player);
  aitest::VoiceCallEar ear;
  ear.Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NewSoldier(c.team, c.nemesis);
    m_soldier->m_voiceType = aitest::VoiceCallEar::VoiceType(1);
    m_soldier->m_helmetCrc = kSdHelmetDef;
    // Rally mode changes only outside multiplayer, and becomes active by way of ready.
    g_GameSettings.SetMultiplayer(false);
    RallyModeManager& rally = m_player.GetRallyModeManager();
    if (c.shooter == SdShooter::kRallyPlayer) {
      rally.SetState(RallyModeManager::RALLY_READY);
      rally.SetState(RallyModeManager::RALLY_ACTIVE);
    } else {
      rally.SetState(RallyModeManager::RALLY_INACTIVE);
    }
    g_GameSettings.SetMultiplayer(c.multiplayer);
    g_cheats.m_switch[CShippingCheats::NumberedWord(2)] = c.cheat == 2;
    g_cheats.m_switch[CShippingCheats::NumberedWord(7)] = c.cheat == 7;
    hkRigidBody* wall =
        c.wall ? m_world->AddFixedBox(hkVector4(1.0f, 0.1f, 0.2f), hkVector4(0.0f, 4.0f, kSdKneeZ), CLSN_ID_ALL)
               : nullptr;
    const int hits = GetLevelStats(0).GetStatValue(STAT_HITS, -1);
    aitest::VoiceCallEar::Quiet();
    const int particles = CPSManager::s_numCreateCalls;
    MathFunSRandom(seed);

    SceneNode* firer = c.shooter == SdShooter::kSoldier ? static_cast<SceneNode*>(m_enemyShooter.get()) : &m_player;
    EXPECT_EQ(Shoot(firer, c.x, c.z), c.stopped);
    EXPECT_NEAR(Taken(), c.taken, 1e-4f);
    const DamageEvent& last = Health().m_lastDamage;
    if (c.location < 0) {
      EXPECT_EQ(last.m_kind, DamageEvent::kGeneric) << "nothing reached the brain";
    } else if (c.taken > 0.0f || c.cheat == 7) {
      EXPECT_EQ(last.m_kind, DamageEvent::kBullet);
      EXPECT_EQ(last.m_hitLocation, c.location);
    }
    // The health record caps what it takes at the soldier's health: the event carries the amount.
    if (c.cheat == 2) {
      EXPECT_FLOAT_EQ(last.GetDamage(), 1000.0f);
    }
    EXPECT_EQ(m_soldier->HasLostHelmet(), c.shooter == SdShooter::kRallyPlayer) << "rally mode knocks it off";
    const bool singlePlayerFeedback = c.feedback && !c.multiplayer;
    EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_HITS, -1), hits + (singlePlayerFeedback ? 1 : 0));
    const bool cries_out = c.feedback && c.taken > 0.0f;
    const auto cries = aitest::VoiceCallEar::Heard();
    EXPECT_EQ(cries.size(), cries_out ? 1u : 0u);
    EXPECT_EQ(CPSManager::s_numCreateCalls, particles + (cries_out ? 1 : 0));
    if (cries_out) {
      if (!cries.empty()) {
        EXPECT_EQ(cries.back().call, Health().GetHealth() <= 0.0f ? 1 : 0);
        EXPECT_EQ(cries.back().speaker, m_soldier.get());
      }
      EXPECT_TRUE(CPSManager::s_lastEffectKey == kSdBlood || CPSManager::s_lastEffectKey == kSdDust[0] ||
                  CPSManager::s_lastEffectKey == kSdDust[1] || CPSManager::s_lastEffectKey == kSdDust[2]);
    }
    if (wall) m_world->World()->removeEntity(wall);
  }
  ear.Stop();
  CScene::Reset();
}

// The hit group counted in a player's hit statistic.
TEST_F(SoldierDamage, HitLocationsFallIntoSevenStatisticGroups) {
  const int groups[] = {0, 0, 6, 1, 1, 1, 2, 2, 2, 6, 6, 6, 6, 3, 3, 3, 4, 4, 4, 5, 5};
  for (int location = 0; location <= 20; ++location)
    EXPECT_EQ(CSoldierObject::HitGroupOf(location), groups[location]) << location;
  EXPECT_EQ(CSoldierObject::HitGroupOf(-1), 6);
  EXPECT_EQ(CSoldierObject::HitGroupOf(21), 6);
}

// The kill is counted with the hit, and the cry is the death call.
TEST_F(SoldierDamage, AKillingHitCountsTheKillAndCriesTheDeathCall) {
  aitest::VoiceCallEar ear;
  ear.Start();
  m_soldier->m_voiceType = aitest::VoiceCallEar::VoiceType(1);
  CScene::AddAvatar(&m_player);
  g_cheats.m_switch[CShippingCheats::NumberedWord(2)] = 1;
  EXPECT_TRUE(Shoot(&m_player, 0.0f, kSdChestZ));
  EXPECT_EQ(Health().GetState(), AI::Life::Health::kDead);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_HITS, 6), 1);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_KILLS, -1), 1);
  const auto cries = aitest::VoiceCallEar::Heard();
  ASSERT_FALSE(cries.empty());
  EXPECT_EQ(cries.back().call, 1);

  // A dead soldier is no longer paid for and lets bullets through.
  aitest::VoiceCallEar::Quiet();
  EXPECT_FALSE(Shoot(&m_player, 0.0f, kSdChestZ));
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_HITS, -1), 1);
  EXPECT_TRUE(aitest::VoiceCallEar::Heard().empty());
  ear.Stop();
  CScene::Reset();
}

// Hits from a weapon of kind 1 within a quarter second count up as one burst; others count 1.
TEST_F(SoldierDamage, ABurstCountsItsHitsForAQuarterSecond) {
  Shoot(nullptr, 0.0f, kSdChestZ, 1);
  EXPECT_EQ(Health().m_lastDamage.m_hitCount, 1);
  Shoot(nullptr, 0.0f, kSdChestZ, 0x1234);
  EXPECT_EQ(Health().m_lastDamage.m_hitCount, 2) << "inside the burst every hit counts";
  Shoot(nullptr, 0.0f, kSdChestZ, 1);
  EXPECT_EQ(Health().m_lastDamage.m_hitCount, 3);
  for (int i = 0; i < 20; ++i) m_soldier->BeginUpdate(1.0f);
  Shoot(nullptr, 0.0f, kSdChestZ, 0x1234);
  EXPECT_EQ(Health().m_lastDamage.m_hitCount, 1) << "the burst is over";
}

// The helmet rule: a first draw of at most 74 (of 0 to 100) knocks the helmet off; a knocked-off
// helmet of the helmet kind leaves a quarter of the head damage on a second draw of at most 4.
// Once off, later head shots take the full head damage and knock nothing off.
TEST_F(SoldierDamage, TheHelmetRuleDrawsFromTheSeededGeneratorAndAHelmetComesOffOnce) {
  int stayedOn = 0, offFull = 0, offQuarter = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    NewSoldier();
    m_soldier->m_helmetCrc = kSdHelmetDef;
    MathFunSRandom(seed);
    const bool expectOff = MathFunRandomI64(0, 100) <= 74;
    // The helmet's flight draws its lift, strength and spin before the rule's second draw.
    for (int flight = 0; flight < 3; ++flight) MathFunRandomReal(0.0f, 1.0f);
    const bool expectSaved = expectOff && MathFunRandomI64(0, 100) <= 4;
    MathFunSRandom(seed);
    Shoot(nullptr, 0.0f, kSdHeadZ);
    ASSERT_EQ(m_soldier->HasLostHelmet(), expectOff);
    const float full = kSdDamage * kSdHead;
    if (!expectOff) {
      EXPECT_NEAR(Taken(), full, 1e-4f);
      ++stayedOn;
      continue;
    }
    EXPECT_NEAR(Taken(), expectSaved ? full * 0.25f : full, 1e-4f);
    ++(expectSaved ? offQuarter : offFull);
    // Off once: the next head shots deal the full head damage and no second helmet flies.
    const int helmets = StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed();
    const float before = Taken();
    for (uint32_t again = 0; again < 5; ++again) {
      MathFunSRandom(seed + again);
      Shoot(nullptr, 0.0f, kSdHeadZ);
    }
    EXPECT_EQ(StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed(), helmets);
    EXPECT_NEAR(Taken() - before, std::min(5.0f * full, 100.0f - before), 1e-3f);
  }
  EXPECT_GT(stayedOn, 0);
  EXPECT_GT(offFull, 0);
  EXPECT_GT(offQuarter, 0);
}

// In multiplayer a head shot takes no helmet off, except from a player in rally mode.
TEST_F(SoldierDamage, InMultiplayerOnlyRallyModeTakesTheHelmetOff) {
  g_GameSettings.SetMultiplayer(true);
  CScene::AddAvatar(&m_player);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    NewSoldier();
    m_soldier->m_helmetCrc = kSdHelmetDef;
    MathFunSRandom(seed);
    Shoot(&m_player, 0.0f, kSdHeadZ);
    EXPECT_FALSE(m_soldier->HasLostHelmet()) << seed;
  }
  // Rally mode changes state only outside multiplayer: it is triggered before the game turns.
  g_GameSettings.SetMultiplayer(false);
  m_player.GetRallyModeManager().SetState(RallyModeManager::RALLY_READY);
  m_player.ActivateRallyMode();
  g_GameSettings.SetMultiplayer(true);
  Shoot(&m_player, 0.0f, kSdChestZ);
  EXPECT_TRUE(m_soldier->HasLostHelmet());
  CScene::Reset();
}

// A helmet definition that is not a thrown object (here an enemy weapon's, which the factory
// makes as a plain prop) gives its object back every time.
TEST_F(SoldierDamage, AHelmetThatIsNotAThrownObjectLeavesThePoolAsItWas) {
  CWeapon::InitClass();
  ASSERT_TRUE(tools::ReadWholeStream(
      tools::WriteResourceStream({{Qel::CRC32::CalcString("HelmetGun"),
                                   Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(),
                                   {tools::IntField(ResourceManager::EnemyWeaponHandler::kFieldClipSize, 1)}}})));
  m_soldier->m_helmetCrc = int32_t(Qel::CRC32::CalcString("HelmetGun"));
  m_ai->GetHealthController()->Initialize(*m_ai, 1e9f, 1e9f);
  const int live = tools::LiveStaticObjects();
  MathFunSRandom(7);
  for (int i = 0; i < 200; ++i) Shoot(nullptr, 0.0f, kSdHeadZ);
  EXPECT_EQ(tools::LiveStaticObjects(), live);
  EXPECT_FALSE(m_soldier->HasLostHelmet());
  CWeapon::Shutdown();
}

// The death animation's event and the fade's half-way point drop the items once between them.
TEST_F(SoldierDamage, TheItemsDropOnceFromTheDeathEventAndTheFadesHalfWay) {
  ASSERT_TRUE(InitObjectCreators(0));
  m_soldier->m_onDeathDrop = prop_test::kPropDef;
  m_soldier->TriggerScriptEvent(59, nullptr);
  EXPECT_FALSE(m_soldier->HasDroppedItems()) << "only event 60 drops";
  m_soldier->TriggerScriptEvent(CSoldierObject::kDropItemsScriptEvent, nullptr);
  EXPECT_TRUE(m_soldier->HasDroppedItems());
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 1);
  m_soldier->FadeOut(1.0f);
  m_soldier->GetFadeManager().Update(0.9f);
  m_soldier->PostUpdate(1.0f);
  m_soldier->TriggerScriptEvent(CSoldierObject::kDropItemsScriptEvent, nullptr);
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 1);
  while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
  ShutdownObjectCreators();
}

// A grenade that touches the soldier before it is a danger is noticed with no damage; nothing
// else happens for it.
TEST_F(SoldierDamage, AThrownBulletIsOnlyNoticed) {
  CThrownBullet grenade;
  CCollision touch;
  m_soldier->HandleBulletCollision(grenade, touch);
  EXPECT_EQ(Health().GetHitCount(), 1);
  EXPECT_EQ(Health().m_lastDamage.m_kind, DamageEvent::kGeneric);
  EXPECT_EQ(Taken(), 0.0f);
}

// A squad member's death goes to the first view's messages, with its rank when it has one; the
// nemesis's death counts for the first player.
TEST_F(SoldierDamage, ASquadMembersDeathIsAnnouncedAndTheNemesisDeathCounted) {
  ASSERT_TRUE(System::Registry::Manager::InitClass());  // the string tables live in the registry
  System::StringTable::AddCopy(int32_t(0x3e4c99f3), "is down", System::StringTable::GAME_GLOBAL_TABLE);
  System::StringTable::AddCopy(int32_t(0x6d55e219), "Baker", System::StringTable::GAME_GLOBAL_TABLE);
  System::StringTable::AddCopy(int32_t(0xbb0f74fa), "Sergeant", System::StringTable::GAME_GLOBAL_TABLE);
  CCamera view;
  CScene::AddCamera(&view);
  CScene::AddAvatar(&m_player);
  const struct {
    uint32_t key;  // 0: a name from the level's (empty) name table
    const char* message;
  } cases[] = {{0, "Smith is down"}, {0xaf48e054, "Sergeant Baker is down"}};
  NewSoldier(1);
  m_soldier->DisplayDeathMessage();
  EXPECT_EQ(view.GetHUD()->GetTextMessageHandler().GetNthCurrentMessage(1)->active, 0) << "not in the squad";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    NewSoldier(1);
    if (c.key) m_soldier->SetDefaultName(c.key);
    tools::LedSquad squad;
    squad.Add(*m_soldier, *m_soldier->GetSoldierAI());
    squad.Lead();
    m_soldier->DisplayDeathMessage();
    const TextMessageHandler::Message* shown = view.GetHUD()->GetTextMessageHandler().GetNthCurrentMessage(1);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->text, c.message);
  }
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_NEMESIS_ELIMINATED, -1), 0);
  NewSoldier(2, true);
  m_soldier->DisplayDeathMessage();
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_NEMESIS_ELIMINATED, -1), 1);
  CScene::Reset();
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
}

// A dying soldier of the player's side counts once for the level when it goes, and as a squad
// member's death as well when it was one.
TEST_F(SoldierDamage, AnAllysDeathCountsWhenItsBodyGoes) {
  for (const bool squad : {false, true}) {
    SCOPED_TRACE(squad);
    GetLevelStats(0).Reset();
    auto ally = std::make_unique<CSoldierObject>(nullptr);
    ally->InitAI(0, 0);
    ally->GetSoldierAI()->m_team = 1;
    tools::LedSquad led;
    led.Lead();
    if (squad) led.Add(*ally, *ally->GetSoldierAI());
    ally.reset();
    EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_ALLY_DEATHS, -1), 0) << "not dying: nothing";
    ally = std::make_unique<CSoldierObject>(nullptr);
    ally->InitAI(0, 0);
    ally->GetSoldierAI()->m_team = 1;
    ally->GetSoldierAI()->SetIsDying(true);
    if (squad) led.Add(*ally, *ally->GetSoldierAI());
    ally.reset();
    EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_ALLY_DEATHS, -1), 1);
    EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_PLAYER_SQUAD_DEATHS, -1), squad ? 1 : 0);
  }
}

// The sound events' stage (aliases scheduled, never heard), borrowed to hear the soldier's hits.
class SdSoundStage : public soundtest::GameEventsFixture {
 public:
  void TestBody() override {}
  void Start() { SetUp(); }
  // The manager forgets the stage's alias table, which goes with the stage.
  void Stop() {
    TearDown();
    Velmora::SoundMan::Instance().InitLevel(nullptr, 0, nullptr, 0);
    Velmora::SoundMan::Instance().SetSoundDisabled(false);
  }
  using GameEventsFixture::LoadAliases;
  using GameEventsFixture::PlayedAlias;
};

// A player's bullet sounds on flesh, or on the helmet when a helmet of the kind that saves comes
// off; a computer soldier's bullet is not paid back with a sound.
TEST_F(SoldierDamage, APlayersHitSoundsOnFleshOrOnTheHelmetThatSavesAndAComputerSoldiersIsSilent) {
  SdSoundStage sound;
  sound.Start();
  sound.LoadAliases({{"PCProjType_Bullet_Flesh"}, {"PCProjType_Bullet_Helmet"}});
  m_enemyShooter = std::make_unique<CSoldierObject>(nullptr);
  CScene::AddAvatar(&m_player);
  uint32_t helmetOff = 1, helmetOn = 1;
  for (MathFunSRandom(helmetOff); MathFunRandomI64(0, 100) > 74; MathFunSRandom(++helmetOff)) {
  }
  for (MathFunSRandom(helmetOn); MathFunRandomI64(0, 100) <= 74; MathFunSRandom(++helmetOn)) {
  }
  const struct {
    const char* name;
    bool player;
    float z;
    uint32_t seed;
    const char* heard;  // nullptr: no impact sound
  } cases[] = {
      {"chest", true, kSdChestZ, 1, "PCProjType_Bullet_Flesh"},
      {"head, the helmet stays on", true, kSdHeadZ, helmetOn, "PCProjType_Bullet_Flesh"},
      {"head, the helmet comes off", true, kSdHeadZ, helmetOff, "PCProjType_Bullet_Helmet"},
      {"a computer soldier's shot", false, kSdChestZ, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Qrv3SoundEvent::InitStaticData();
    NewSoldier();
    m_soldier->m_helmetCrc = kSdHelmetDef;
    MathFunSRandom(c.seed);
    SceneNode* firer = c.player ? static_cast<SceneNode*>(&m_player) : m_enemyShooter.get();
    EXPECT_TRUE(Shoot(firer, 0.0f, c.z) || !c.player);
    const int played = ProjImpactSoundEvent::s_activeProjImpactsSize;
    if (!c.heard) {
      EXPECT_EQ(played, 0);
      continue;
    }
    ASSERT_EQ(played, 1);
    EXPECT_EQ(sound.PlayedAlias(ProjImpactSoundEvent::s_activeProjImpacts[0]), Qel::CRC32::CalcString(c.heard));
  }
  sound.Stop();
}

}  // namespace
