// The road of a shot into a soldier through a running scene: a factory-made rifle held by a
// shooting player fires, the bullet factory and the scene's bullet pass carry each bullet into the
// soldier made from a written resource stream (or into the low wall before it), the soldier's hit
// boxes name the body part and the brain's health record takes the scaled damage; the last hit
// kills, the brain's death action hands the body to the ragdoll once, and the soldier's rifle and
// a pickup from the level's drop table lie on the ground once; the body falls as a ragdoll of the
// level's prototypes that settles on the floor, and its cycle ends the death action. Nothing here
// calls a weapon, bullet, soldier damage or ragdoll operation directly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ai/aiaction.h"
#include "ai/damageevent.h"
#include "ai/health.h"
#include "ai/hitreactiontactic.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/tacticslist.h"
#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "anim/control/ragdollcontrolinfo.h"
#include "anim/control/ragdollcontrolinforesourcehandler.h"
#include "anim/pose/ragdoll.h"
#include "anim/soldieranimationcontroller.h"
#include "character/skeleton.h"
#include "corelib/random.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gamerecords/shippingcheats.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobjectfactory.h"
#include "object/animobjectfactoryprivate.h"
#include "object/soldierobject.h"
#include "object/staticobjectfactory.h"
#include "physics/characterdefinition.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "scene/rendernodefactory.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/testplayer.h"
#include "tests/weapons/bullet_fixture.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/charcollision.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/animobjecttype.h"
#include "writers/resourcestream/ragdolltypes.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

using tools::CRCField;
using tools::FloatField;
using tools::IntField;
using WeaponFields = ResourceManager::EnemyWeaponHandler;

constexpr uint32_t kSrSkeletonAsset = 0x5e5e0201;
constexpr uint32_t kSrHitBoxAsset = 0x5e5e0202;
constexpr uint32_t kSrMeshAsset = 0x5e5e0203;
constexpr float kSrBulletDamage = 40.0f;
constexpr float kSrHeadMultiplier = 2.0f, kSrArmMultiplier = 0.5f;
constexpr float kSrHeadZ = 1.7f, kSrElbowZ = 1.1f, kSrKneeZ = 0.5f;
constexpr float kSrSoldierY = 6.0f;
constexpr int kSrFireDelay = 5;
constexpr float kSrFacingTheShooter = 3.14159265f;  // facing -y

// The player as the level makes it, with the single-player collision id (its bullets take 4).
// It holds its aim steady, so each shot goes where it is aimed.
class SrShooter : public tools::TestPlayer {
 public:
  SrShooter() { m_collisionId = EClsnId(2); }
  float GetAccuracy() const override { return 0.0f; }
};

class SoldierRoad : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    mallocinit();
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_GameSettings.SetDifficulty(1);
    GameplayStatManager::Startup();
    GetLevelStats(0).Reset();
    m_cheats = g_cheats;
    m_tuning = g_playerTuning;
    for (uint32_t& word : g_cheats.m_switch) word = 0;
    g_playerTuning.m_headDamageMultiplier = kSrHeadMultiplier;
    g_playerTuning.m_armDamageMultiplier = kSrArmMultiplier;

    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    IAnimObjectFactory::InitClass();
    StaticObjectFactory::InitClass();
    CWeapon::InitClass();
    Physics::Character::CollisionDefinition::InitClass();
    Dornal::Character::SkeletonData::Reset();
    Level::InitClass();
    Level::LevelSpecificData& level = *Level::GetLevelData();
    level.m_skinnedRenderNodeCount = 4;
    level.m_rigidRenderNodeCount = 16;
    level.m_soldierCount = 1;
    level.m_staticObjectCount = 16;
    level.m_thrownObjectCount = 4;
    for (DropItemTable& table : level.m_dropTables) {
      for (float& weight : table.m_weights) weight = 0.0f;
      table.m_weights[DropItemTable::DROP_AMMO] = 1.0f;
      table.m_ammo[0].objectDef = Crc("Ammo");
    }
    RenderNodeFactory::Init();
    ASSERT_TRUE(InitObjectCreators(0));
    Dornal::Anim::Control::RagdollControlInfo::InitClass();
    Dornal::Anim::Control::RagdollControlInfo::GetHandler()->RegisterTypes();
    ReadResourceStream(tools::WriteResourceStream(LevelStream()));
    AnimObjectFactoryPrivate::Init();
    StaticObjectFactory::Init();
    g_BulletFactory.Init();
    CWeaponFactory::Init();

    // A floor and, across the soldier's legs, a low wall: world bodies that stop bullets.
    m_physics->AddFixedBox(hkVector4(10.0f, 10.0f, 0.1f), hkVector4(0.0f, 0.0f, -0.1f), 0, &m_ground);
    m_physics->AddFixedBox(hkVector4(2.0f, 0.1f, 0.4f), hkVector4(0.0f, 3.0f, 0.4f), 0, &m_ground);

    CScene::AddAvatar(&m_shooter);  // the first avatar, in the scene
  }
  void TearDown() override {
    if (m_soldier) {
      m_soldier->m_pAI = nullptr;
      m_ai.Actions()->ClearActionList();
      m_ai.GetRigController()->ActionSetRig(nullptr, true);
      CScene::Remove(*m_soldier);
      IAnimObjectFactory::GetSingleton()->ReleaseObject(m_soldier);
    }
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    CDestructorQueue::Clear();
    CWeaponFactory::Shutdown();
    CScene::Remove(m_shooter);
    CScene::Reset();
    AnimObjectFactoryPrivate::Shutdown();
    StaticObjectFactory::Shutdown();
    ShutdownObjectCreators();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    Dornal::Anim::Control::RagdollControlInfo::Shutdown();
    Physics::Character::CollisionDefinition::ShutdownClass();
    Dornal::Character::SkeletonData::Reset();
    CWeapon::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    g_cheats = m_cheats;
    g_playerTuning = m_tuning;
    BulletTest::TearDown();
    OSHostUnmapPersistent();
  }

  // A joint standing still at a place on the body, hung from the character's root (the first
  // joint, which is the root itself); the root's scale, the soldiers' skeleton scale, carries
  // the joint to that place.
  static tools::SkeletonJointDesc Joint(const char* name, float x, float z) {
    if (std::string_view(name) == "character_root") return {name, CMatrix(), -1, {0.0f, 0.0f, 0.0f, 1.0f}, {}};
    const float scale = SoldierAnimationController::GetSoldierSkeletonScale();
    return {name, CMatrix(), 0, {0.0f, 0.0f, 0.0f, 1.0f}, CVector3(x / scale, 0.0f, z / scale)};
  }
  static std::vector<tools::StreamResource> LevelStream() {
    // The hit boxes' joints, the hands, and the rest of what a ragdoll hangs on.
    const std::vector<tools::SkeletonJointDesc> joints = {
        Joint("character_root", 0.0f, 0.0f),  Joint("JO_pelvis", 0.0f, 0.9f),      Joint("JO_head", 0.0f, kSrHeadZ),
        Joint("JO_elbow_L", 0.0f, kSrElbowZ), Joint("JO_knee_R", 0.0f, kSrKneeZ),  Joint("rt_hand", 0.3f, 1.0f),
        Joint("lt_hand", -0.3f, 1.0f),        Joint("JO_lumbar1", 0.0f, 1.0f),     Joint("JO_lumbar2", 0.0f, 1.1f),
        Joint("JO_thoracic", 0.0f, 1.3f),     Joint("JO_neck", 0.0f, 1.5f),        Joint("JO_hip_L", -0.1f, 0.9f),
        Joint("JO_knee_L", -0.1f, kSrKneeZ),  Joint("JO_ankle_L", -0.1f, 0.1f),    Joint("JO_hip_R", 0.1f, 0.9f),
        Joint("JO_ankle_R", 0.1f, 0.1f),      Joint("JO_shoulder_L", -0.2f, 1.4f), Joint("JO_shoulder_R", 0.2f, 1.4f),
        Joint("JO_elbow_R", 0.2f, kSrElbowZ), Joint("JO_wrist_L", -0.2f, 0.8f),    Joint("JO_wrist_R", 0.2f, 0.8f)};
    const std::vector<uint8_t> hitBoxes =
        tools::WriteCharCollision({{.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_head"},
                                   {.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_elbow_L"},
                                   {.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_knee_R"}});
    tools::StaticMeshDesc mesh;
    tools::StreamResource ammo = tools::StaticObjectResource({.name = "Ammo", .meshes = {kSrMeshAsset}});
    std::vector<tools::StreamResource> stream = {
        tools::AssetResource(kSrSkeletonAsset, tools::WriteSkeleton(joints)),
        tools::AssetResource(kSrHitBoxAsset, hitBoxes),
        tools::AssetResource(kSrMeshAsset, tools::WriteStaticMesh(mesh).record),
        ProjectileDef("Rifle", {FloatField(CProjectileBullet::kFieldDamage, kSrBulletDamage),
                                FloatField(CProjectileBullet::kFieldLifetime, 2.0f)}),
        {Crc("Rifle30"),
         Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(),
         {IntField(WeaponFields::kFieldClipSize, 30), IntField(WeaponFields::kFieldMaxAmmo, 60),
          IntField(WeaponFields::kFieldBulletsPerShot, 1), IntField(WeaponFields::kFieldFireDelay, kSrFireDelay),
          FloatField(WeaponFields::kFieldMuzzleSpeed, 3.0f),
          CRCField(WeaponFields::kFieldProjectileBullet, Crc("Rifle")),
          CRCField(Velmora::ResourceManager::CreateID("Mesh").GetValue(), kSrMeshAsset)}},
        tools::AnimObjectResource({.name = "Grenadier", .skeleton = kSrSkeletonAsset, .collision = kSrHitBoxAsset}),
        ammo,
    };
    for (tools::StreamResource& prototype : tools::SoldierRagdollResources(0.3f, 0.08f, 5.0f))
      stream.push_back(std::move(prototype));
    return stream;
  }

  // The enemy made by the factory, facing the shooter, with a brain of 100 health that reacts to
  // its death and the rifle in its hand.
  void MakeSoldier() {
    CAnimObject* body = IAnimObjectFactory::GetSingleton()->AllocateObject(
        Crc("Grenadier"), IAnimObjectFactory::OBJECT_CLASS_SOLDIER, &m_script);
    m_soldier = body ? body->AsSoldierObject() : nullptr;
    ASSERT_NE(m_soldier, nullptr);
    ASSERT_NE(m_soldier->GetCharacterCollision(), nullptr) << "hit boxes from the stream";
    m_soldier->SetCollisionId(EClsnId(3));  // an axis soldier's proxy
    m_soldier->SetPosition(CVector3(0.0f, kSrSoldierY, 0.0f));
    m_soldier->SetOrientation(kSrFacingTheShooter);
    m_ai.Init(*m_soldier, 0, 0);
    m_ai.m_pArchetype = &m_archetype;
    m_ai.m_team = 2;
    m_ai.GetHealthController()->Initialize(m_ai, 100.0f, 100.0f);
    m_ai.m_rigController.m_pSpecialRig = &m_deathRig;
    m_deathRig.SetFlags(AI::RuntimeRig::kRigFlagSpecial | AI::RuntimeRig::kProtocolFlagDeath);
    m_tactics.AddTactic(TacticHitReaction::GetInstance());
    m_ai.SetTactics(&m_tactics);
    m_soldier->m_pAI = &m_ai;
    ASSERT_NE(m_soldier->SetWeaponSlot(0, int(Crc("Rifle30"))), nullptr);
    m_soldier->SetupNpcWeapons();
    CScene::Add(*m_soldier);
  }

  // One frame of the game loop's simulation: the scene's update, then the destructor queue.
  static void Frame() {
    CScene::Update(1.0f);
    CDestructorQueue::Execute();
  }

  // One shot from (0, 0, z) along +y; the frames it takes to land and the cooldown after it.
  void FireAt(CWeapon& rifle, float z) {
    rifle.SetFirePosition(CVector3(0.0f, 0.0f, z));
    rifle.SetAimDirection(CVector3(0.0f, 1.0f, 0.0f));
    rifle.Shoot(WEAPON_SHOOT_SINGLE, 0.0f, -1.0f);
    for (int frame = 0; frame < 3 * kSrFireDelay; ++frame) Frame();
  }

  AI::Life::Health& Health() { return *m_ai.GetHealthController(); }

  // Head shots until the brain dies; its death action, the first it runs.
  DeathAction* ShootDead(CWeapon& rifle) {
    for (int i = 0; i < 5 && Health().GetHealth() > 0.0f; ++i) FireAt(rifle, kSrHeadZ);
    EXPECT_LE(Health().GetHealth(), 0.0f);
    return m_ai.Actions()->IsEmpty() ? nullptr : dynamic_cast<DeathAction*>(m_ai.Actions()->GetAction(0));
  }
  Dornal::Anim::Pose::Ragdoll* BodyRagdoll() {
    Dornal::Anim::Pose::Choreographer::Context* body =
        m_soldier->GetAnimationController().GetChoreographer().FindContext(nullptr);
    return body ? dynamic_cast<Dornal::Anim::Pose::Ragdoll*>(body->m_task.get()) : nullptr;
  }

  SrShooter m_shooter;
  SceneNode m_ground;
  BSObject m_script;
  Archetype m_archetype;
  SoldierAI m_ai;
  TacticsList m_tactics;
  AI::RuntimeRig::IRigInstance m_deathRig{AI::RuntimeRig::kRigTypeHitReaction, 0x51};
  CSoldierObject* m_soldier = nullptr;
  CShippingCheats m_cheats;
  PlayerTuning m_tuning;
};

TEST_F(SoldierRoad, ShotsReachTheBrainByBodyPartUntilTheSoldierDiesFallsAndDropsItsItemsOnce) {
  MakeSoldier();
  CWeapon* rifle = CWeaponFactory::CreateWeapon(int(Crc("Rifle30")), &m_shooter, 60);
  ASSERT_NE(rifle, nullptr);
  MathFunSRandom(90);  // a first draw above 74: the soldier has no helmet anyway
  const struct {
    const char* name;
    float z;
    float damage;  // 0: the shot never reaches the brain
    int location;
  } shots[] = {
      {"head", kSrHeadZ, kSrBulletDamage * kSrHeadMultiplier, 1},
      {"knee behind the wall", kSrKneeZ, 0.0f, -1},
      {"arm", kSrElbowZ, kSrBulletDamage * kSrArmMultiplier, 4},
  };
  float health = 100.0f;
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.name);
    FireAt(*rifle, shot.z);
    EXPECT_EQ(g_BulletFactory.GetProjectilePool().GetNumUsed(), 0);
    health -= shot.damage;
    EXPECT_NEAR(Health().GetHealth(), health, 1e-4f);
    if (shot.damage == 0.0f) continue;
    const DamageEvent& last = Health().m_lastDamage;
    EXPECT_EQ(last.m_kind, DamageEvent::kBullet);
    EXPECT_EQ(last.m_hitLocation, shot.location);
    EXPECT_NEAR(last.m_fAmount, shot.damage, 1e-4f);
    EXPECT_EQ(last.GetSource(), &m_shooter);
  }
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_HITS, -1), 2);

  // Head shots until it dies; the brain's death tactic queues the death animation at its rig.
  for (int i = 0; i < 4 && Health().GetHealth() > 0.0f; ++i) FireAt(*rifle, kSrHeadZ);
  ASSERT_LE(Health().GetHealth(), 0.0f);
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_KILLS, -1), 1);
  ASSERT_FALSE(m_ai.Actions()->IsEmpty());
  auto* death = dynamic_cast<DeathAction*>(m_ai.Actions()->GetAction(0));
  ASSERT_NE(death, nullptr);
  EXPECT_FALSE(death->IsRagdollStarted());

  // The death animation's limp opcode sets the flag; the action hands the body over once.
  m_soldier->EnableRagDoll();
  Frame();
  EXPECT_TRUE(death->IsRagdollStarted());
  EXPECT_TRUE(m_soldier->GetAnimationController().IsRagdoll());
  Frame();
  EXPECT_TRUE(m_soldier->GetAnimationController().IsRagdoll());

  // The animation's drop event, then the brain's death fade past its half-way point: the items
  // lie there once.
  m_soldier->TriggerScriptEvent(CSoldierObject::kDropItemsScriptEvent, nullptr);
  m_ai.StartDeathFadeOut(0.5f);
  for (int frame = 0; frame < 60; ++frame) Frame();
  ASSERT_EQ(g_DumpObjectContainer.GetNumInUse(), 2);
  int rifles = 0, ammo = 0;
  for (const DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject(); dump; dump = dump->m_pNext) {
    if (dump->m_pickup.m_type == 3) ++ammo;
    if (dump->m_pickup.m_type == int32_t(POWERUP_WEAPON)) ++rifles;
  }
  EXPECT_EQ(ammo, 1);
  EXPECT_EQ(rifles, 1);
  EXPECT_EQ(m_soldier->GetWeaponSlot(0), nullptr) << "its own rifle went back to the pool";
  CWeaponFactory::DestroyWeapon(rifle);
}

TEST_F(SoldierRoad, AKilledSoldierFallsAsARagdollThatSettlesOnTheFloorAndEndsItsDeath) {
  MakeSoldier();
  CWeapon* rifle = CWeaponFactory::CreateWeapon(int(Crc("Rifle30")), &m_shooter, 60);
  ASSERT_NE(rifle, nullptr);
  MathFunSRandom(90);
  DeathAction* death = ShootDead(*rifle);
  ASSERT_NE(death, nullptr);
  EXPECT_EQ(BodyRagdoll(), nullptr) << "the death animation plays first";

  m_soldier->EnableRagDoll();
  Frame();
  ASSERT_TRUE(death->IsRagdollStarted());
  Dornal::Anim::Pose::Ragdoll* ragdoll = BodyRagdoll();
  ASSERT_NE(ragdoll, nullptr) << "the ragdoll replaced the death animation";
  const int pelvisJoint = m_soldier->GetSkeleton()->FindJoint("JO_pelvis");
  Frame();
  ASSERT_TRUE(ragdoll->IsInitialised());
  hkRigidBody* pelvis = ragdoll->GetBody(pelvisJoint);
  ASSERT_NE(pelvis, nullptr);
  EXPECT_EQ(pelvis->getWorld(), m_physics->World());
  ASSERT_FALSE(m_ai.Actions()->IsEmpty());
  EXPECT_EQ(m_ai.Actions()->GetAction(0), death) << "the death action waits for the ragdoll";

  // Two seconds and more: it lies on the floor, nearly still, and its cycle has ended the action.
  int frames = 0;
  for (; frames < 240 && ragdoll->Busy(); ++frames) Frame();
  EXPECT_FALSE(ragdoll->Busy());
  EXPECT_GT(ragdoll->GetFrameCount(), 55u);
  EXPECT_GT(pelvis->getPosition()(2), -0.2f) << "held up by the floor";
  EXPECT_LT(pelvis->getPosition()(2), 0.9f) << "fallen";
  EXPECT_LT(pelvis->getLinearVelocity().length3(), 1.0f);
  // The ragdoll reports its end to the action itself, which the brain then drops.
  Frame();
  EXPECT_TRUE(m_ai.Actions()->IsEmpty() || m_ai.Actions()->GetAction(0) != death) << "the death action is over";
  CWeaponFactory::DestroyWeapon(rifle);
}

}  // namespace
