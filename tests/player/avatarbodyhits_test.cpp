// A multiplayer body between the world and its player: projectiles that strike its written hit
// boxes become damage by zone (the helmet taking a quarter of a head hit once), statistics and
// kill reports for an enemy shooter, counted once per burst; the helmet that is no thrown object;
// the viewport rule for the body and what it carries; attachments beyond the body's eight slots;
// and a grenade in the scene's thrown-bullet pass judged by the same hit boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ai/damageevent.h"
#include "anim/posemesh.h"
#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "corelib/sysprint_host.h"
#include "display/screen.h"
#include "game_logic/frameloop.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/qelglloader.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/typehooks.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "physics/characterdefinition.h"
#include "platform/os/persistent.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "player/rallymodemanager.h"
#include "scene/bullet.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "statemachine/eventreceiver.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/draw_context.h"
#include "testing/low_memory.h"
#include "testing/staticobjects.h"
#include "tests/physics/testworld.h"
#include "volume/collision.h"
#include "weapons/projectilebullet.h"
#include "writers/charcollision.h"
#include "writers/modelfile.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

// The base damage and the zone multipliers are chosen so that the resulting damage tells which
// multiplier was applied: head 40, head with helmet 30, rest 20, arm 5, leg 2.5. Changing one must
// not make two of these products equal.
constexpr float kHtDamage = 10.0f;
constexpr float kHtHead = 4.0f, kHtArm = 0.5f, kHtLeg = 0.25f, kHtRest = 2.0f;
// The body stands at (0, 5, 0) facing +y; its hit boxes are 0.2 cubes around these joints.
constexpr float kHtBodyY = 5.0f;
// Position of a joint in the body's own space, where y is 0 throughout. The box flag decides
// whether SetUp writes a hit box for that joint.
struct HtJoint {
  const char* name;
  float x, z;
  bool box;
};
// The order matters: SetUp writes the skeleton's joints in this order, and NewBody later poses
// joint i from entry i.
constexpr HtJoint kHtJoints[] = {
    {"character_root", 0.0f, 0.0f, false}, {"JO_pelvis", 0.0f, 0.9f, true},   {"JO_hip_L", -0.1f, 0.9f, false},
    {"JO_hip_R", 0.1f, 0.9f, false},       {"JO_knee_L", -0.2f, 0.5f, true},  {"JO_knee_R", 0.2f, 0.5f, true},
    {"JO_ankle_L", -0.2f, 0.1f, false},    {"JO_ankle_R", 0.2f, 0.1f, false}, {"JO_ball_L", -0.2f, 0.0f, false},
    {"JO_ball_R", 0.2f, 0.0f, false},      {"JO_toe_L", -0.2f, 0.0f, false},  {"JO_toe_R", 0.2f, 0.0f, false},
    {"JO_lumbar2", 0.0f, 1.1f, false},     {"JO_thoracic", 0.0f, 1.3f, true}, {"JO_elbow_L", -0.4f, 1.0f, true},
    {"JO_elbow_R", 0.4f, 1.0f, true},      {"JO_head", 0.0f, 1.7f, true},     {"JO_helmet", 0.0f, 1.8f, false},
    {"JO_object_R", 0.4f, 0.9f, false},
};
// Where shots aimed at a joint cross the body.
struct HtAim {
  // There is no y because the shots fly along +y, so x and z alone fix the line through the body.
  float x, z;
};
// kHtBeside misses because the widest boxes, at the elbows, are centred on x 0.4 and reach only to
// 0.5, while it passes at 0.7.
constexpr HtAim kHtAtHead{0.0f, 1.7f}, kHtAtChest{0.0f, 1.3f}, kHtAtLeftArm{-0.4f, 1.0f}, kHtAtRightKnee{0.2f, 0.5f},
    kHtAtPelvis{0.0f, 0.9f}, kHtBeside{0.7f, 1.3f};

constexpr uint32_t kHtMeshAsset = 0x47A0D001;
// A weapon whose kills count in kill sub-entry 2.
constexpr uint32_t kHtKillWeapon = 0x8d5fca14;
constexpr int kHtKillWeaponEntry = 2;

// Turns a name into the id form by which the tests look up object types and mesh shapes.
uint32_t HtCrc(const char* text) { return Qel::CRC32::CalcString(text); }

// The helmet and the twelve insignia shapes of the body's mesh.
constexpr const char* kHtShapes[] = {
    "helmetShape",
    "MP01_ShoulderInsigniaSoldierShape",
    "MP01_ShoulderInsigniaSniperShape",
    "MP01_ShoulderInsigniaHeavyWeaponsShape",
    "MP01_ShoulderInsigniaRiflemanShape",
    "MP01_ShoulderInsigniaMedicShape",
    "MP01_ShoulderInsigniaEngineerShape",
    "MP03_HelmetInsigniaSoldierShape",
    "MP03_HelmetInsigniaSniperShape",
    "MP03_HelmetInsigniaHeavyWeaponsShape",
    "MP03_HelmetInsigniaRiflemanShape",
    "MP03_HelmetInsigniaMedicShape",
    "MP03_HelmetInsigniaEngineerShape",
};
// Lets the insignia test load a mesh and switch its parts on and off without any real drawing.
void HtNoDraw(QelGL::GeoPrim* /*prim*/) {}
// The list of names ends with nullptr. The single field's size of 16 matches the 16 zero bytes
// that the insignia test gives each primitive.
const char* const kHtFieldNames[] = {"Parameters", nullptr};
const int32_t kHtFieldSizes[] = {16};
QelGL::RenderMethod gHtNoDrawMethod(HtNoDraw, kHtFieldNames, kHtFieldSizes, "Ht_NoDraw");

// Divides by the seconds per tick, so the clock reads back as the given number of seconds. The
// burst tests depend on this clock and advance it only by calling here.
void HtSetGameTime(float seconds) { g_GameTicks = seconds / CScreen::m_sTickPerSecondInv; }

// The player's node: applies the damage it is sent to the avatar's health.
class HtVictimNode : public SceneNode, public IEventReceiver {
 public:
  IEventReceiver* GetEventReceiver() override { return this; }
  void HandleEventOrMessage(IEvent& event) override {
    auto* damage = dynamic_cast<DamageEvent*>(&event);
    // Events of other kinds are ignored, so m_damages holds damage only.
    if (!damage) return;
    // The amount is recorded as sent and health is not clamped: a chest hit of 20 on 5 health
    // leaves -15, which is why the tests of killing hits compare with "at most 0".
    m_damages.push_back(damage->GetDamage());
    *m_health -= damage->GetDamage();
  }
  // Must be set before the first damage event, as the handler dereferences it without a check.
  // HtVictim's constructor sets it.
  float* m_health = nullptr;
  std::vector<float> m_damages;
};

// The player that owns the body: team 1, so m_enemy on team 2 is hostile and m_mate on team 1 is
// not.
class HtVictim : public IAvatarContext {
 public:
  // The node points into this same object, so a copy of an HtVictim would have a node that still
  // changes the original's health.
  HtVictim() { m_node.m_health = &m_health; }
  float GetHealth() const override { return m_health; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float health) override {
    m_health = health;
    return true;
  }
  int GetTeamEnum() const override { return 1; }
  SceneNode* GetSceneNode() override { return &m_node; }

  float m_health = 100.0f;
  HtVictimNode m_node;
};

// Counts the draws it is asked for; stands in for an attached prop's rigid node.
class HtSpyNode : public CRigidRenderNode {
 public:
  // Does not call the base class, so the count is the only effect of a draw.
  void Draw(CDrawContext& /*context*/) override { ++m_draws; }
  // Says yes to every view, so a missing draw cannot be put down to this node's own visibility
  // test.
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return true; }
  int m_draws = 0;
};

// A thrown bullet of collision id 4 (which meets a live body's phantom) that keeps its hits.
class HtGrenade : public CBullet {
 public:
  explicit HtGrenade(const CVector3& velocity) : m_velocity(velocity) {}
  // The scene holds the node by address and the test keeps the grenade as a local, so it has to
  // leave the scene before it dies.
  ~HtGrenade() override {
    if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
  }
  void GetVelocity(CVector3& out) const override { out = m_velocity; }
  // Only asked whether it is one: the pass never reaches into it.
  CThrownBullet* AsThrown() override { return reinterpret_cast<CThrownBullet*>(this); }
  // Keeps node A of each collision, which is where the pass puts the struck body. An empty list
  // means that the grenade flew on.
  void OnCollision(const CCollision& c) override { m_struck.push_back(c.m_pNodeA); }
  CVector3 m_velocity;
  std::vector<SceneNode*> m_struck;
};

// SetUp builds a small multiplayer level with one body, and each test then drives the body through
// Shoot or direct calls. The classes and globals it touches are process-wide, so TearDown has to
// undo them or the next test would inherit them.
class AvatarBodyHits : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // Clears all core settings before multiplayer is switched on, so nothing left by an earlier
    // test takes part. Doing it later would wipe the multiplayer setting.
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_GameSettings.SetMultiplayer(true);
    CDestructorQueue::InitClass();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    CScene::Reset();
    Level::InitClass();
    // The node counts have to be in the level data before RenderNodeFactory::Init runs below.
    Level::GetLevelData()->m_skinnedRenderNodeCount = 4;
    Level::GetLevelData()->m_rigidRenderNodeCount = 32;
    RenderNodeFactory::Init();
    m_physics = std::make_unique<PhysicsTestWorld>();
    Physics::Character::CollisionDefinition::InitClass();
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    GameplayStatManager::Startup();
    // Entries 0 and 1 are those of m_enemy and m_mate. The tests check absolute counts, so both
    // must start at zero.
    for (int i = 0; i < 2; ++i) GetLevelStats(i).Reset();
    // Keeps the whole global tuning, which TearDown puts back, since the lines below overwrite its
    // multipliers.
    m_tuning = g_playerTuning;
    g_playerTuning.m_avatarHeadMultiplier = kHtHead;
    g_playerTuning.m_avatarArmMultiplier = kHtArm;
    g_playerTuning.m_avatarLegMultiplier = kHtLeg;
    g_playerTuning.m_avatarRestMultiplier = kHtRest;
    HtSetGameTime(10.0f);

    tools::StaticMeshDesc mesh;
    // The helmet is the only type loaded with the thrown flag, so the number of thrown objects in
    // use equals the number of helmets that flew. The prop pool of 16 leaves room for the nine
    // props of the attachment test.
    ASSERT_TRUE(tools::LoadStaticObjects(
        {tools::AssetResource(kHtMeshAsset, tools::WriteStaticMesh(mesh).record),
         tools::StaticObjectResource({.name = "HtProp", .meshes = {kHtMeshAsset}}),
         tools::StaticObjectResource({.name = "HtFlag", .meshes = {kHtMeshAsset}}),
         tools::StaticObjectResource(
             {.name = "HtHelmet", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 100000})},
        {.props = 16, .thrown = 4, .recycled = 1}));

    Dornal::Character::SkeletonData::Reset();
    std::vector<tools::SkeletonJointDesc> joints;
    std::vector<tools::CharCollisionBoxDesc> boxes;
    for (const HtJoint& j : kHtJoints) {
      CMatrix at;
      at.GetSlot(0);
      at.SetPos(CVector3(j.x, 0.0f, j.z));
      joints.push_back({j.name, at, -1});
      // Five joints besides the head have boxes: pelvis, both knees, thoracic and both elbows make
      // six, and the head is the seventh. Joints without one serve only as attachment or pose
      // points.
      if (j.box) boxes.push_back({.size = {0.2f, 0.2f, 0.2f}, .joint = j.name});
    }
    // The written bytes are kept for the whole test because NewBody loads a fresh skeleton from
    // them for each body.
    m_skeleton = tools::LowCopy(tools::WriteSkeleton(joints));
    const std::vector<uint8_t> boxBytes = tools::WriteCharCollision(boxes);
    // The fixture owns this buffer. TearDown frees it only after the body that was bound to the
    // loaded boxes has gone.
    m_boxBytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, boxBytes.size(), ZNK_ALLOC_STD));
    std::memcpy(m_boxBytes, boxBytes.data(), boxBytes.size());
    m_boxes = Dornal::Character::CollisionData::Load(m_boxBytes, int(boxBytes.size()));
    ASSERT_NE(m_boxes, nullptr);
    m_bulletDef.m_fDamage = kHtDamage;

    // The id must be set before the definition is added, and the definition added before
    // InitProperties looks it up by that id.
    m_weaponDef.m_defId = kHtKillWeapon;
    PlayerWeaponObject::AddDefinition(&m_weaponDef);
    ASSERT_TRUE(m_enemyWeapon.InitProperties(int(kHtKillWeapon)));
    // The shooters' player indices choose their statistics: the enemy's are read with index 0 and
    // the mate's with index 1.
    m_enemy.SetTeam(2);
    m_enemy.SetPlayerIndex(0);
    m_enemy.SetCurrentPlayerWeapon(&m_enemyWeapon);
    m_mate.SetTeam(1);
    m_mate.SetPlayerIndex(1);
    // Comes last, as it needs the skeleton bytes, the boxes and the loaded helmet type from above.
    NewBody(1);
  }
  void TearDown() override {
    // The player lets go of the weapon before the weapon definitions are shut down further down.
    m_enemy.SetCurrentPlayerWeapon(nullptr);
    // The body goes first, while the scene, the factories, the collision data and the physics
    // world that it was built on still exist.
    m_body.reset();
    // Helmets that flew outlive the body, so they are marked here and destroyed by the queue
    // before the factory shuts down. Entries with serial 0 are skipped as unused.
    for (auto it = StaticObjectFactory::m_ThrownObjectFactory.Begin(); !it.IsDone(); ++it)
      if (auto* thrown = it->serial != 0 ? dynamic_cast<CStaticObject*>(it->object) : nullptr)
        thrown->MarkForDestruction(0);
    CDestructorQueue::Execute();
    CDestructorQueue::Clear();
    PlayerWeaponObject::Shutdown();
    CScene::Reset();
    Physics::Character::CollisionDefinition::ShutdownClass();
    Dornal::Character::SkeletonData::Reset();
    ZNK_free(m_boxBytes);
    StaticObjectFactory::Shutdown();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    m_physics.reset();
    g_playerTuning = m_tuning;
    g_GameSettings.SetMultiplayer(false);
    HtSetGameTime(0.0f);
    OSHostUnmapPersistent();
  }

  // A respawned body of the given player index (as the pair sets it up) with the helmet of the
  // definition named, at (0, 5, 0) facing +y.
  void NewBody(int playerIndex, uint32_t helmet = HtCrc("HtHelmet")) {
    // Destroys the old body before building the new one. The assignment alone would construct the
    // new body first, and both would exist for a moment.
    m_body.reset();
    m_body = std::make_unique<CAvatarBody>();
    m_body->GetSkeleton()->Bind(Dornal::Character::Skeleton::Load(m_skeleton.data(), int(m_skeleton.size())));
    // A failed assertion here returns from NewBody only. The calling test carries on with a body
    // that is only partly set up.
    ASSERT_TRUE(m_body->Init());
    Dornal::Character::Skeleton* skeleton = m_body->GetSkeleton();
    // Poses the joints in body space from the table, so that the hit boxes stand where the aims
    // expect them. The shift to y 5 comes from the world matrix below.
    for (int i = 0; i < skeleton->GetNumJoints(); ++i) {
      skeleton->GetMatrix(i)->GetSlot(0);
      skeleton->GetMatrix(i)->SetPos(CVector3(kHtJoints[i].x, 0.0f, kHtJoints[i].z));
    }
    m_body->BindLocationCollision(m_boxes);
    m_body->SetHelmetPropId(helmet);
    m_body->InitSkin(&m_victim, playerIndex);
    m_body->Respawn();
    CMatrix world;
    world.GetSlot(0);
    world.SetPos(CVector3(0.0f, kHtBodyY, 0.0f));
    m_body->SetAvatarTMLocalToWorld(world);
    m_body->SetMatrix();
    // Each new body starts at full health with no recorded damage, so a test that wants less
    // health has to set it after calling NewBody.
    m_victim.m_health = 100.0f;
    m_victim.m_node.m_damages.clear();
  }

  // A projectile from `shooter` flying along +y that has crossed y 2.5 to 3.5 on the line through
  // (aim.x, aim.z), striking the body; true when the body stopped it.
  bool Shoot(SceneNode* shooter, HtAim aim) {
    // The bullet lives only for this call. Whatever carries over from one shot to the next, such
    // as the burst rule or a lost helmet, is therefore kept outside the bullet.
    CProjectileBullet bullet;
    bullet.Init(0, 0x1234, &m_bulletDef, CVector3(aim.x, 2.5f, aim.z), CVector3(0.0f, 1.0f, 0.0f), 1.0f, EClsnId(4),
                0.0f, shooter, true);
    bullet.SetPosition(CVector3(aim.x, 3.5f, aim.z));
    CCollision hit;
    hit.m_pNodeA = m_body.get();
    hit.m_pNodeB = &bullet;
    // The contact lies at y 4.9, the near face of a box 0.2 deep centred on y 5, and its normal
    // points back against the flight.
    hit.AddContact({CVector3(0.0f, -1.0f, 0.0f), CVector3(aim.x, kHtBodyY - 0.1f, aim.z), 0.0f, 0, nullptr});
    // The collision is handed over directly, with no scene update, so the result does not depend
    // on broad collision finding this body.
    bullet.OnCollision(hit);
    return bullet.HasHit();
  }
  // Gives -1 when nothing has been recorded, a value that none of the expected damages can equal.
  float LastDamage() const { return m_victim.m_node.m_damages.empty() ? -1.0f : m_victim.m_node.m_damages.back(); }
  // The tests pass a zone number for one zone and -1 for the total. Kills below uses -1 in the
  // same way.
  static int Hits(int player, int zone) { return GetLevelStats(player).GetStatValue(STAT_HITS, zone); }
  static int Kills(int player, int entry = -1) { return GetLevelStats(player).GetStatValue(STAT_KILLS, entry); }
  static int Helmets() { return StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed(); }

  std::unique_ptr<PhysicsTestWorld> m_physics;
  std::span<uint8_t> m_skeleton;
  uint8_t* m_boxBytes = nullptr;
  Dornal::Character::CollisionData* m_boxes = nullptr;
  // Bullets and the weapon registry are given pointers to these two definitions, so they live in
  // the fixture and not in the helpers.
  ProjectileBulletProperties m_bulletDef;
  ResourceManager::PlayerWeaponDefStruct m_weaponDef;
  PlayerWeaponObject m_enemyWeapon;
  PlayerMP m_enemy;
  PlayerMP m_mate;
  HtVictim m_victim;
  std::unique_ptr<CAvatarBody> m_body;
  PlayerTuning m_tuning;
};

// Each zone's multiplier; the helmet takes a quarter of the first head hit as it flies, and
// later head hits take the whole multiplier.
TEST_F(AvatarBodyHits, HitZonesScaleTheDamageAndTheHelmetSavesAQuarterOnce) {
  // The first two cases depend on their order: the first head hit gives 10 * 4 * 0.75 = 30 and
  // knocks the helmet off, so the second gives the full 40. The pelvis counts as leg, 10 * 0.25 =
  // 2.5.
  struct Case {
    const char* name;
    HtAim aim;
    float damage;
  } const cases[] = {
      {"head, helmet on", kHtAtHead, kHtDamage * kHtHead * 0.75f},
      {"head, helmet off", kHtAtHead, kHtDamage * kHtHead},
      {"chest", kHtAtChest, kHtDamage * kHtRest},
      {"left arm", kHtAtLeftArm, kHtDamage * kHtArm},
      {"right knee", kHtAtRightKnee, kHtDamage * kHtLeg},
      {"pelvis", kHtAtPelvis, kHtDamage * kHtLeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The six damages add up to exactly 100, so without this refill the last case would be a
    // killing hit.
    m_victim.m_health = 100.0f;
    EXPECT_TRUE(Shoot(&m_enemy, c.aim));
    EXPECT_FLOAT_EQ(LastDamage(), c.damage);
    // A full second puts each shot well outside the 0.25 s burst window.
    HtSetGameTime(GetGameTime() + 1.0f);
  }
  EXPECT_TRUE(m_body->IsHelmetOff());
  EXPECT_EQ(Helmets(), 1) << "one helmet flew";
  const size_t before = m_victim.m_node.m_damages.size();
  EXPECT_FALSE(Shoot(&m_enemy, kHtBeside)) << "a miss passes";
  EXPECT_EQ(m_victim.m_node.m_damages.size(), before);
}

TEST_F(AvatarBodyHits, OwnBulletsPassAndAFallenPlayersBodyIgnoresBullets) {
  // The shooter is the victim's own scene node, so the bullet is not stopped and goes on.
  EXPECT_FALSE(Shoot(&m_victim.m_node, kHtAtChest));
  EXPECT_TRUE(m_victim.m_node.m_damages.empty());
  // With no health left the body still stops the bullet, but no damage is sent and the enemy gets
  // no hit.
  m_victim.m_health = 0.0f;
  EXPECT_TRUE(Shoot(&m_enemy, kHtAtChest)) << "neither passes nor counts";
  EXPECT_TRUE(m_victim.m_node.m_damages.empty());
  EXPECT_EQ(Hits(0, -1), 0);
}

TEST_F(AvatarBodyHits, AnEnemysBurstCountsOnceAndATeamMatesHitsNever) {
  // Zone 6 is where the chest hit is counted and zone 1 the left arm. The six shots of this test
  // take 20 + 5 + 5 + 20 + 20 + 20 = 90 health, so the victim stays alive and no shot is ignored.
  Shoot(&m_enemy, kHtAtChest);
  HtSetGameTime(10.2f);
  Shoot(&m_enemy, kHtAtLeftArm);
  EXPECT_EQ(Hits(0, 6), 1);
  EXPECT_EQ(Hits(0, -1), 1) << "within 0.25 s of the last counted hit";
  // 0.5 s after the counted hit at 10.0 and 0.3 s after the uncounted one at 10.2, so this one
  // opens a new burst.
  HtSetGameTime(10.5f);
  Shoot(&m_enemy, kHtAtLeftArm);
  EXPECT_EQ(Hits(0, 1), 1);
  HtSetGameTime(10.6f);
  Shoot(&m_mate, kHtAtChest);
  HtSetGameTime(20.0f);
  Shoot(&m_mate, kHtAtChest);
  EXPECT_EQ(Hits(1, -1), 0);
  // The five are the shots at 10.0, 10.2, 10.5, 10.6 and 20.0: neither the burst rule nor the team
  // keeps damage back.
  EXPECT_EQ(m_victim.m_node.m_damages.size(), 5u) << "a team mate's hits still hurt";
  // Another shooter within the quarter second is counted.
  m_mate.SetTeam(2);
  HtSetGameTime(20.1f);
  // The mate's own hit at 20.0, only 0.1 s earlier, earned nothing while on team 1 and does not
  // hold this one back.
  Shoot(&m_mate, kHtAtChest);
  EXPECT_EQ(Hits(1, 6), 1);
}

TEST_F(AvatarBodyHits, AKillingHitReportsTheEnemysWeaponAndATeamMatesNothing) {
  // A chest hit does 20, so 5 health makes the first shot a killing one.
  m_victim.m_health = 5.0f;
  Shoot(&m_mate, kHtAtChest);
  EXPECT_LE(m_victim.m_health, 0.0f);
  EXPECT_EQ(Kills(1), 0);
  // The victim is dead by now and a dead player's body ignores bullets, so the enemy needs a fresh
  // one. The health is lowered again afterwards because NewBody refills it.
  NewBody(1);
  m_victim.m_health = 5.0f;
  Shoot(&m_enemy, kHtAtChest);
  // One kill shows up both under the weapon's entry and in the total, which ties the report to the
  // weapon the enemy holds.
  EXPECT_EQ(Kills(0, kHtKillWeaponEntry), 1);
  EXPECT_EQ(Kills(0), 1);
}

TEST_F(AvatarBodyHits, ANonKillingHitStartsTheHitReaction) {
  Shoot(&m_enemy, kHtAtChest);
  EXPECT_GT(m_victim.m_health, 0.0f);
  EXPECT_TRUE(m_body->IsUpperActive());
}

TEST_F(AvatarBodyHits, AOneShotKillTakesExactlyTheRemainingHealthOnce) {
  // An arm hit would normally do 5. The odd value shows that the damage is taken from the
  // remaining health and not from a fixed large number.
  m_victim.m_health = 73.5f;
  m_enemy.GetRallyModeManager().SetOneShotKills(1);
  Shoot(&m_enemy, kHtAtLeftArm);
  EXPECT_FLOAT_EQ(LastDamage(), 73.5f);
  EXPECT_EQ(m_victim.m_health, 0.0f);
  NewBody(1);
  // The new body has 100 health again, and the same shot now does 10 * 0.5 = 5.
  Shoot(&m_enemy, kHtAtLeftArm);
  EXPECT_FLOAT_EQ(LastDamage(), kHtDamage * kHtArm) << "the kill was used up";
}

// A shooter that is no multiplayer player (a plain scene node) hurts, but earns nothing.
TEST_F(AvatarBodyHits, AShooterThatIsNoMultiplayerPlayerEarnsNothing) {
  SceneNode stranger;
  m_victim.m_health = 5.0f;
  Shoot(&stranger, kHtAtChest);
  EXPECT_LE(m_victim.m_health, 0.0f);
  // The counts are summed over both players, so a credit given to either of them by mistake would
  // show.
  EXPECT_EQ(Hits(0, -1) + Hits(1, -1) + Kills(0) + Kills(1), 0);
}

TEST_F(AvatarBodyHits, AHelmetThatIsNoThrownObjectPrintsAndSavesNothing) {
  // A weapon's own id makes a plain prop, not a thrown object.
  NewBody(1, kHtKillWeapon);
  // Read after NewBody, so that the count includes what the body itself holds and the comparison
  // at the end covers the shot alone.
  const int props = StaticObjectFactory::m_StaticObjectFactory.GetNumUsed();
  // The message is wanted on the error stream, so verbose printing is on just for the captured
  // shot and off again afterwards.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  Shoot(&m_enemy, kHtAtHead);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("SoliderObject: Somehow I got a helmet that wasn't defined as a thrown object"),
            std::string::npos)
      << printed;
  EXPECT_FLOAT_EQ(LastDamage(), kHtDamage * kHtHead);
  // The helmet stays on because it could not be turned into a flying object, and the head hit
  // takes the whole 40.
  EXPECT_FALSE(m_body->IsHelmetOff());
  EXPECT_EQ(Helmets(), 0);
  EXPECT_EQ(StaticObjectFactory::m_StaticObjectFactory.GetNumUsed(), props) << "the plain prop went back";
}

TEST_F(AvatarBodyHits, AnExplosionTakesTheHelmetOffEvenWhenNoneCanFly) {
  m_body->AvatarEjectHelmet(CVector3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(m_body->IsHelmetOff());
  EXPECT_EQ(Helmets(), 1);
  const CThrownObject* helmet = nullptr;
  for (auto it = StaticObjectFactory::m_ThrownObjectFactory.Begin(); !it.IsDone(); ++it)
    if (it->serial != 0) helmet = dynamic_cast<CThrownObject*>(it->object);
  ASSERT_NE(helmet, nullptr);
  EXPECT_NE(helmet->m_thrownFlags & CThrownObject::kFlagFadeOut, 0u);
  // The helmet joint is at z 1.8 and the body's world matrix adds no height.
  EXPECT_NEAR(helmet->GetTMLocalToWorld().m[3][2], 1.8f, 1e-4f) << "from the helmet joint";

  // With a helmet id of 0 nothing can be thrown, yet the helmet still counts as off. The count
  // stays 1 because the first body's helmet is still in the factory.
  NewBody(1, 0);
  m_body->AvatarEjectHelmet(CVector3(1.0f, 0.0f, 0.0f));
  EXPECT_TRUE(m_body->IsHelmetOff());
  EXPECT_EQ(Helmets(), 1);
  // The helmet is gone, so the quarter is no longer saved: 40 and not 30.
  Shoot(&m_enemy, kHtAtHead);
  EXPECT_FLOAT_EQ(LastDamage(), kHtDamage * kHtHead);
}

// Who sees the body and what it carries, by viewport: its own player only while its static or
// death camera shows it; a body of no player everywhere.
TEST_F(AvatarBodyHits, TheViewportRuleHidesABodyFromItsOwnPlayerOnlyWhileAliveWithoutItsCamera) {
  // kStaticCameraOff switches the camera on and then off again, to show that the rule goes back to
  // hiding the body.
  enum Step { kAlive, kStaticCamera, kStaticCameraOff, kDead };
  struct Case {
    const char* name;
    int player;
    Step step;
    bool ownViewSees;
  } const cases[] = {
      {"alive", 1, kAlive, false},
      {"static camera", 1, kStaticCamera, true},
      {"static camera over", 1, kStaticCameraOff, false},
      {"dead: the death camera", 1, kDead, true},
      {"no player", -1, kAlive, true},
  };
  CStaticObject* prop = StaticObjectFactory::AllocateStaticObject(int(HtCrc("HtProp")), 8, -1, nullptr, nullptr, -1);
  ASSERT_NE(prop, nullptr);
  prop->Init();
  // The spy takes the place of the prop's own node, which is put back before the prop is
  // deallocated because the spy is a local of this test.
  CRigidRenderNode* own = prop->m_pRenderNode;
  HtSpyNode spy;
  prop->m_pRenderNode = &spy;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewBody(c.player);
    ASSERT_TRUE(m_body->AttachObject(prop, "JO_object_R", 0));
    EXPECT_EQ(spy.m_bInScene, 0) << "drawn by the body, not the scene";
    if (c.step == kStaticCamera || c.step == kStaticCameraOff) m_body->SetStaticCameraInUse(true);
    if (c.step == kStaticCameraOff) m_body->SetStaticCameraInUse(false);
    if (c.step == kDead) m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_DEATH);
    for (int viewer = 0; viewer < 4; ++viewer) {
      CCamera camera;
      camera.m_playerIndex = static_cast<signed char>(viewer);
      tools::TestDrawContext context(camera);
      // Viewers run from 0 to 3, so player -1 never matches one and that body is seen in all four
      // views.
      const bool sees = viewer != c.player || c.ownViewSees;
      EXPECT_EQ(m_body->GetSkinnedRenderNode()->PassesViewFilter(context), sees) << "viewer " << viewer;
      spy.m_draws = 0;
      // Draws the scene's whole list. The spy is not in it, so a count of 1 can come only from the
      // body drawing what it carries.
      for (IRenderNode* node = CScene::GetFirstRenderNode(); node; node = node->m_pNextInScene) node->Draw(context);
      EXPECT_EQ(spy.m_draws, sees ? 1 : 0) << "the weapon goes with the body, viewer " << viewer;
    }
    // The prop is used again for the next body, so it must be detached before NewBody destroys
    // this one.
    m_body->DetachObject("JO_object_R");
  }
  prop->m_pRenderNode = own;
  StaticObjectFactory::DeallocateStaticObject(prop);
}

// The body's node holds eight; a ninth attachment is left to the scene, drawn there in every view.
TEST_F(AvatarBodyHits, AttachmentsBeyondEightStayInTheSceneUnrestricted) {
  constexpr int kHtProps = 9;
  CStaticObject* props[kHtProps] = {};
  CRigidRenderNode* own[kHtProps] = {};
  HtSpyNode spies[kHtProps];
  for (int i = 0; i < kHtProps; ++i) {
    props[i] = StaticObjectFactory::AllocateStaticObject(int(HtCrc("HtProp")), 8, -1, nullptr, nullptr, -1);
    ASSERT_NE(props[i], nullptr);
    props[i]->Init();
    own[i] = props[i]->m_pRenderNode;
    props[i]->m_pRenderNode = &spies[i];
    // The spies start out in the scene, so that being taken out of it shows which ones the body's
    // node has accepted.
    CScene::Add(spies[i]);
  }
  // The character's own slots are freed behind the body's back, so that its node fills up.
  for (int i = 0; i < kHtProps - 1; ++i) {
    // The qualified detach below skips CAvatarBody's own version. That frees the character's slot
    // for the next prop while the body's render node keeps the spy, so eight rounds fill its eight
    // places.
    ASSERT_TRUE(m_body->AttachObject(props[i], "JO_lumbar2", 0));
    m_body->CCharacterObject::DetachObject("JO_lumbar2");
  }
  ASSERT_TRUE(m_body->AttachObject(props[kHtProps - 1], "JO_lumbar2", 0));
  for (int i = 0; i < kHtProps - 1; ++i) EXPECT_EQ(spies[i].m_bInScene, 0) << i;
  EXPECT_EQ(spies[kHtProps - 1].m_bInScene, 1) << "left to the scene";
  EXPECT_EQ(spies[kHtProps - 1].m_bViewportFilter, 0) << "without the body's viewport test";
  CCamera camera;
  // Viewer 3 is not the body's player 1, so the viewport rule cannot be what keeps the ninth spy
  // from being drawn.
  camera.m_playerIndex = 3;
  tools::TestDrawContext context(camera);
  for (IRenderNode* node = CScene::GetFirstRenderNode(); node; node = node->m_pNextInScene)
    if (node->AsRigidRenderNode() == nullptr) node->Draw(context);
  EXPECT_EQ(spies[kHtProps - 1].m_draws, 0) << "not drawn by the body";
  m_body->DetachObject("JO_lumbar2");
  for (int i = 0; i < kHtProps; ++i) {
    // The spies are locals, so they must leave the scene before the test ends, and each prop gets
    // its own node back before it is deallocated.
    CScene::Remove(spies[i]);
    props[i]->m_pRenderNode = own[i];
    StaticObjectFactory::DeallocateStaticObject(props[i]);
  }
}

TEST_F(AvatarBodyHits, TheFlagHangsOnTheBackAndGoesWhenDetached) {
  const int props = StaticObjectFactory::m_StaticObjectFactory.GetNumUsed();
  m_body->AttachFlag(HtCrc("HtFlag"));
  // GetAttachPoint gives the slot in use at that joint, or -1 when nothing hangs there, as the
  // check after DetachFlag shows.
  const int slot = m_body->GetAttachPoint("JO_lumbar2");
  ASSERT_GE(slot, 0);
  const AttachmentSlot& s = m_body->GetSlot(slot);
  ASSERT_NE(s.m_pObject, nullptr);
  EXPECT_TRUE(s.HasOffset());
  // Turned half round about the vertical at 0.1, -0.12, 0.1 from the joint.
  EXPECT_NEAR(s.m_offset.m[3][0], 0.1f, 1e-5f);
  EXPECT_NEAR(s.m_offset.m[3][1], -0.12f, 1e-5f);
  EXPECT_NEAR(s.m_offset.m[3][2], 0.1f, 1e-5f);
  // A half turn makes this entry about -1, the cosine of 180 degrees. The loose bound checks the
  // turn and not its exact angle.
  EXPECT_LT(s.m_offset.m[0][0], -0.8f);
  CStaticObject* flag = s.m_pObject;
  m_body->SetPenetrationFadeValue(0.4f);
  EXPECT_EQ(m_body->PenetrationFadeValue(), 0.4f);
  ASSERT_NE(flag->m_pRenderNode, nullptr);
  EXPECT_EQ(flag->m_pRenderNode->m_fPenetrationFade, 0.4f) << "what the body carries fades with it";
  m_body->DetachFlag();
  EXPECT_EQ(m_body->GetAttachPoint("JO_lumbar2"), -1);
  // The flag's prop is only given back once the destruction queue has run, so counting before this
  // would still find it in use.
  CDestructorQueue::Execute();
  EXPECT_EQ(StaticObjectFactory::m_StaticObjectFactory.GetNumUsed(), props) << "the flag went";
}

// Between draws every insignia is hidden; while the mesh draws a body shows its own class's
// shoulder insignia, its helmet insignia only with the helmet on, and hides a lost helmet.
TEST_F(AvatarBodyHits, EachBodyShowsOnlyItsOwnClasssInsigniaWhileItsMeshDraws) {
  // The draw method and the "Model" type must be registered before the mesh is allocated, as the
  // model file refers to them by name.
  QelGL::DynamicLoader::RegisterVar("Ht_NoDraw", &gHtNoDrawMethod);
  QelGL::DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
  tools::ModelRecordsDesc desc;
  tools::ModelRecordDesc model;
  model.parted = true;
  for (const char* shape : kHtShapes) {
    // The index is taken before the primitive is added, so each shape gets one primitive of its
    // own: the third shape gets index 2.
    model.parts.push_back({int(desc.prims.size())});
    model.partNames.push_back(shape);
    desc.prims.push_back({"Ht_NoDraw", {}, {{1, std::vector<uint8_t>(16, 0)}}});
  }
  desc.models = {model};
  const std::span<u8> file = tools::LowCopy(tools::WriteModelFile(tools::DescribeModelRecords(desc)));
  std::shared_ptr<Dornal::Anim::Pose::Mesh> mesh = Dornal::Anim::Pose::Mesh::Alloc(file.data(), int(file.size()));
  ASSERT_NE(mesh, nullptr);
  CSkinnedRenderNode* node = m_body->GetSkinnedRenderNode();
  // All three levels of detail get the same mesh, so checking one mesh covers whichever level is
  // used.
  for (int level = 2; level >= 0; --level) node->BindMeshLOD(mesh, CSkinnedRenderNode::SKIN_LOD(level));
  m_body->HideInsignias();  // as the pair's skin set-up does
  // Names come back in the order of kHtShapes, so the expected lists must follow that order. A
  // shape that is not found is left out just like a hidden one.
  auto shown = [&] {
    std::vector<std::string> names;
    for (const char* shape : kHtShapes)
      if (const auto* g = mesh->FindGeometry(HtCrc(shape)); g && !g->hidden) names.push_back(shape);
    return names;
  };
  using HtNames = std::vector<std::string>;
  EXPECT_EQ(shown(), HtNames{"helmetShape"});

  // Class 1 is the sniper, as the two insignia names below show.
  m_body->SetMultiplayerClass(1);
  m_body->PreMeshDraw();
  EXPECT_EQ(shown(), (HtNames{"helmetShape", "MP01_ShoulderInsigniaSniperShape", "MP03_HelmetInsigniaSniperShape"}));
  m_body->PostMeshDraw();
  EXPECT_EQ(shown(), HtNames{"helmetShape"});

  m_body->AvatarEjectHelmet(CVector3(1.0f, 0.0f, 0.0f));
  m_body->PreMeshDraw();
  EXPECT_EQ(shown(), HtNames{"MP01_ShoulderInsigniaSniperShape"});
  m_body->PostMeshDraw();
  // The mesh shows the helmet again although this body has lost its own: the change lasts only
  // from PreMeshDraw to PostMeshDraw.
  EXPECT_EQ(shown(), HtNames{"helmetShape"});

  m_body->SetMultiplayerClass(4);  // the General wears none
  m_body->PreMeshDraw();
  // The helmet is still off from the step above, so with no insignia for this class nothing at all
  // is left showing.
  EXPECT_EQ(shown(), HtNames{});
  m_body->PostMeshDraw();

  // The node's references and then the test's own are dropped first, so the mesh is gone before
  // the loaders and types it was built with are taken away.
  for (int level = 0; level < 3; ++level) node->BindMeshLOD(nullptr, CSkinnedRenderNode::SKIN_LOD(level));
  mesh.reset();
  Dornal::QelGLLoader::ReleaseDynamicLoaders();
  QelGL::DynamicLoader::gConsPool.RemoveType("Model");
  QelGL::DynamicLoader::UnRegisterVar("Ht_NoDraw");
}

// The scene's thrown-bullet pass asks the body's hit boxes: a grenade through the body's phantom
// that misses every box flies on; one through the head box stops at the body.
TEST_F(AvatarBodyHits, AGrenadeInTheThrownBulletPassIsJudgedByTheBodysHitBoxes) {
  // Only the hooks the pass asks here, as start-up installs them.
  InstallSceneHooks();
  // Starts from default hooks and copies just two, so the other installed hooks play no part in
  // the update below.
  SSceneHooks hooks;
  hooks.m_pfnIsMultiplayer = CScene::GetHooks().m_pfnIsMultiplayer;
  hooks.m_pfnThrownHitsAvatarBody = CScene::GetHooks().m_pfnThrownHitsAvatarBody;
  CScene::SetHooks(hooks);
  // The body stands still (out of the scene's update, as posed); its phantom at the pelvis.
  CScene::Remove(*m_body);
  m_body->GetCharacterCollision()->SetPosition(CVector3(0.0f, kHtBodyY, 0.9f));
  struct Case {
    const char* name;
    HtAim aim;
    bool stops;
  } const cases[] = {{"through the head", kHtAtHead, true}, {"beside every box", {0.7f, 0.6f}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // At 4 units a second from y 3, the one-second update carries the grenade to y 7, right
    // through the body at y 5.
    HtGrenade grenade(CVector3(0.0f, 4.0f, 0.0f));
    grenade.SetCollisionId(EClsnId(4));
    grenade.SetPosition(CVector3(c.aim.x, 3.0f, c.aim.z));
    CScene::Add(grenade);
    CScene::Update(1.0f);
    // The second grenade passes at x 0.7, outside the elbow boxes that end at 0.5, so it must
    // record no hit.
    EXPECT_EQ(grenade.m_struck.size(), c.stops ? 1u : 0u);
    if (c.stops && !grenade.m_struck.empty()) {
      EXPECT_EQ(grenade.m_struck[0], m_body.get());
    }
  }
  // The hooks are global to the scene, so the defaults are put back for the tests that follow.
  CScene::SetHooks(SSceneHooks{});
}

}  // namespace
