// The first-person weapon's shot effects: muzzle particles and light once per burst, the flash
// prop on every firing frame, nothing through a scope, and each effect skipped alone when it
// cannot be made.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ai_script/objectcreation.h"
#include "anim/pose/choreographer.h"
#include "character/opcode.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/random.h"
#include "crc.h"
#include "display/animlight.h"
#include "display/animlightmanager.h"
#include "gamerecords/leveldata.h"
#include "gfx/psmanager.h"
#include "object/staticobject.h"
#include "object/thrownobject.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "testing/low_memory.h"
#include "testing/particlesystemdouble.h"
#include "testing/staticobjects.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"

namespace {

constexpr uint32_t kFlashProp = 0x5E5E0B01;
constexpr uint32_t kMuzzleLight = 0x5E5E0B02;
constexpr uint32_t kMuzzleParticles[] = {0x5E5E0B03, 0x5E5E0B04};
constexpr uint32_t kWeaponEffectsShell = 0x5E5E0B05;

// A model whose muzzle ("JO_fire"), ejection port ("JO_shell") and map corners hang from its
// root; the map lies level at height 1, its first axis along +x, its second along -y.
std::vector<uint8_t> RifleSkeleton() {
  std::vector<tools::SkeletonJointDesc> joints(6);
  joints[0].name = "JO_root";
  joints[1].name = "JO_fire";
  joints[1].parent = 0;
  joints[1].stillTranslation = CVector3(0.0f, 0.6f, 0.1f);
  joints[2].name = "JO_shell";
  joints[2].parent = 0;
  joints[2].stillTranslation = CVector3(0.05f, 0.2f, 0.1f);
  const char* corners[] = {"JO_ULcorner", "JO_URcorner", "JO_LLcorner"};
  const CVector3 at[] = {CVector3(0.0f, 0.0f, 1.0f), CVector3(1.0f, 0.0f, 1.0f), CVector3(0.0f, -1.0f, 1.0f)};
  for (int i = 0; i < 3; ++i) {
    joints[3 + i].name = corners[i];
    joints[3 + i].parent = 0;
    joints[3 + i].stillTranslation = at[i];
  }
  for (tools::SkeletonJointDesc& joint : joints) joint.skin = CMatrix().GetSlot(0);
  return tools::WriteSkeleton(joints);
}

// A particle double that, once placed, hands the next one over: both systems of a shot are seen.
class WfxChainedSystem : public tools::ParticleSystemDouble {
 public:
  IRenderNode* GetRenderNode() override {
    if (m_pNext) CPSManager::s_pHandBackOnce = m_pNext;
    m_pNext = nullptr;
    return ParticleSystemDouble::GetRenderNode();
  }
  IParticleSystem* m_pNext = nullptr;
};

class WeaponEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    Level::InitClass();
    Level::GetLevelData()->m_field116 = 4;  // the light pool
    Level::GetLevelData()->m_rigidRenderNodeCount = 64;
    RenderNodeFactory::Init();
    ASSERT_TRUE(InitObjectCreators(0));
    CAnimLightManager::Init();
    CAnimLightManager::_AddAnimLightDef(CAnimLightDef(), kMuzzleLight);
    tools::StreamResource flash = tools::StaticObjectResource({.name = "Flash"});
    flash.id = kFlashProp;
    tools::StreamResource shell = tools::StaticObjectResource(
        {.name = "Shell", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 90, .mass = 0.1f});
    shell.id = kWeaponEffectsShell;
    tools::StreamResource marker = tools::StaticObjectResource({.name = "PlayerLoc"});
    marker.id = PlayerWeaponObject::kPlayerLocDefinition;
    ASSERT_TRUE(tools::LoadStaticObjects({flash, shell, marker}));
    // Stored skeletons hold 32-bit pointers: the block lives below 4 GiB.
    m_skeleton = tools::LowCopy(RifleSkeleton());
    m_def.m_pSkeleton = Dornal::Character::Skeleton::Load(m_skeleton.data(), int(m_skeleton.size()));
    ASSERT_NE(m_def.m_pSkeleton, nullptr);
    m_def.m_defId = Crc("Rifle");
    m_def.m_muzzleFlashPropId = kFlashProp;
    m_def.m_muzzleLightId = kMuzzleLight;
    m_def.m_muzzleParticles[0] = kMuzzleParticles[0];
    m_def.m_muzzleParticles[1] = kMuzzleParticles[1];
    m_def.m_numMuzzleParticles = 2;
    PlayerWeaponObject::AddDefinition(&m_def);
  }
  void TearDown() override {
    m_player.SetCurrentPlayerWeapon(nullptr);
    CPSManager::s_pHandBackOnce = nullptr;
    // The lights and props leave the scene before it is emptied.
    CDestructorQueue::Clear();
    CAnimLightManager::Shutdown();
    StaticObjectFactory::Shutdown();
    CScene::Reset();
    ShutdownObjectCreators();
    RenderNodeFactory::Shutdown();
    PlayerWeaponObject::Shutdown();
    Dornal::Character::SkeletonData::Reset();
  }
  // The rifle in the player's hands.
  void Equip(PlayerWeaponObject& weapon) { EquipFor(weapon, m_player); }
  void EquipFor(PlayerWeaponObject& weapon, Player& player) {
    ASSERT_TRUE(weapon.InitProperties(int(m_def.m_defId)));
    weapon.FillOutData(m_def);
    weapon.SetWeapon(&m_gun);
    weapon.SetPlayer(&player);
    weapon.SetEquipped(true);
    player.SetCurrentPlayerWeapon(&weapon);
  }
  void Frame(PlayerWeaponObject& weapon, bool fired) {
    if (fired)
      m_gun.m_uFlags |= CWeapon::kFlagFiredThisFrame;
    else
      m_gun.m_uFlags &= ~CWeapon::kFlagFiredThisFrame;
    weapon.UpdateMuzzleFlash();
  }
  // The weapons of a test go before the fixture's player lets go of them.
  void Release() { m_player.SetCurrentPlayerWeapon(nullptr); }
  static bool FlashShown(const PlayerWeaponObject& weapon) {
    return weapon.GetMuzzleFlash() && weapon.GetMuzzleFlash()->IsDrawEnabled();
  }

  std::span<uint8_t> m_skeleton;
  ResourceManager::PlayerWeaponDefStruct m_def;
  WeaponProperties m_props;
  CWeapon::InitStruct m_init{0, &m_props, nullptr, 0};
  CWeapon m_gun{m_init};
  tools::TestPlayer m_player;
};

// Particles and light start on the burst's first shot only; the flash shows on every firing
// frame and goes on the first frame without a shot. The next burst restarts the same light.
TEST_F(WeaponEffects, ABurstStartsParticlesAndLightOnceAndShowsTheFlashWhileFiring) {
  PlayerWeaponObject weapon;
  Equip(weapon);
  ASSERT_NE(weapon.GetMuzzleFlash(), nullptr);
  tools::ParticleSystemDouble muzzle;
  CPSManager::s_pHandBackOnce = &muzzle;
  const int createsBefore = CPSManager::s_numCreateCalls;
  for (int frame = 0; frame < 3; ++frame) {
    Frame(weapon, true);
    EXPECT_TRUE(FlashShown(weapon)) << frame;
    EXPECT_EQ(weapon.GetMuzzleFlashFrames(), frame + 1);
  }
  EXPECT_EQ(CPSManager::s_numCreateCalls - createsBefore, 2) << "both systems, once";
  // The muzzle system sits at the muzzle, drawn in the owner's view in the card bin.
  EXPECT_NEAR(muzzle.GetTMLocalToWorld().m[3][1], 0.6f, 1e-5f);
  ASSERT_NE(weapon.GetMuzzleLight(), nullptr);
  CAnimLight* light = weapon.GetMuzzleLight();
  EXPECT_EQ(light->m_priority, 0u);
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), 1);
  const CRigidRenderNode* node = weapon.GetMuzzleFlash()->m_pRenderNode;
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->m_eRenderBin, 35);
  EXPECT_EQ(node->m_bOnlyInViewport, 1);

  Frame(weapon, false);
  EXPECT_FALSE(FlashShown(weapon));
  EXPECT_EQ(weapon.GetMuzzleFlashFrames(), 0);
  Frame(weapon, true);
  EXPECT_EQ(CPSManager::s_numCreateCalls - createsBefore, 4) << "a new burst";
  EXPECT_EQ(weapon.GetMuzzleLight(), light) << "the earlier light restarted";
  EXPECT_EQ(CAnimLightManager::GetSingleton().GetNumAnimLights(), 1);
  Release();
}

// The flash prop starts hidden on the weapon, in the card bin only.
TEST_F(WeaponEffects, InitHangsTheHiddenFlashOnTheWeaponInTheCardBin) {
  // Making the weapon reads the game settings in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  CWeaponFactory::Init();
  {
    PlayerWeaponObject weapon;
    ASSERT_TRUE(weapon.InitProperties(int(m_def.m_defId)));
    ASSERT_TRUE(weapon.Init(m_def.m_defId, 10, &m_player));
    CStaticObject* flash = weapon.GetMuzzleFlash();
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->GetParent(), &weapon);
    EXPECT_FALSE(flash->IsDrawEnabled());
    ASSERT_NE(flash->m_pRenderNode, nullptr);
    EXPECT_EQ(flash->m_pRenderNode->m_eRenderBin, 35);
    EXPECT_EQ(flash->m_pRenderNode->m_eSecondRenderBin, 35);
    Release();
  }
  CDestructorQueue::Clear();
  CWeaponFactory::Shutdown();
  OSHostUnmapPersistent();
}

// Through a telescopic scope nothing starts and the flash stays as it was.
TEST_F(WeaponEffects, ThroughAScopeNothingShowsAndTheFlashKeepsItsState) {
  m_def.m_sightType = PlayerWeaponObject::kTelescopicSight;
  PlayerWeaponObject weapon;
  Equip(weapon);
  Frame(weapon, true);
  ASSERT_TRUE(FlashShown(weapon));
  m_player.Enable(Player::AVATAR_IRON_SIGHTS);
  const int createsBefore = CPSManager::s_numCreateCalls;
  Frame(weapon, false);
  EXPECT_TRUE(FlashShown(weapon)) << "not hidden either";
  Frame(weapon, true);
  EXPECT_EQ(CPSManager::s_numCreateCalls, createsBefore);
  EXPECT_EQ(weapon.GetMuzzleFlashFrames(), 1);
  Release();
}

// The muzzle system sits at the muzzle as it is; the second one at the ejection port, turned a
// quarter clockwise about Z (its x axis to -y), both carried by the weapon's placement.
TEST_F(WeaponEffects, TheSecondSystemSitsAtTheEjectionPortTurnedAQuarterAboutZ) {
  PlayerWeaponObject weapon;
  Equip(weapon);
  CMatrix placed = CMatrix().GetSlot(0);
  placed.SetPos(CVector3(1.0f, 2.0f, 0.0f));
  weapon.SetTMLocalToWorld(placed);
  WfxChainedSystem muzzle;
  tools::ParticleSystemDouble port;
  muzzle.m_pNext = &port;
  CPSManager::s_pHandBackOnce = &muzzle;
  Frame(weapon, true);
  ASSERT_EQ(CPSManager::s_pHandBackOnce, nullptr) << "both systems made";
  struct Placement {
    const char* what;
    const CMatrix& m;
    CVector3 at, right, front;
  } const placements[] = {
      {"muzzle", muzzle.GetTMLocalToWorld(), {1.0f, 2.6f, 0.1f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {"port", port.GetTMLocalToWorld(), {1.05f, 2.2f, 0.1f}, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
  };
  for (const Placement& p : placements) {
    SCOPED_TRACE(p.what);
    const float expected[3][3] = {
        {p.right.x, p.right.y, p.right.z}, {p.front.x, p.front.y, p.front.z}, {p.at.x, p.at.y, p.at.z}};
    const int rows[3] = {0, 1, 3};
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.m.m[rows[r]][c], expected[r][c], 1e-5f) << "row " << rows[r];
  }
  Release();
}

// Without a flash prop, particle definitions or a light definition each effect is skipped and
// the others still run.
TEST_F(WeaponEffects, AnEffectThatCannotBeMadeIsSkippedAlone) {
  m_def.m_muzzleFlashPropId = 0x5E5E0BFF;  // no such prop
  m_def.m_muzzleLightId = 0x5E5E0BFE;      // no such light
  PlayerWeaponObject weapon;
  Equip(weapon);
  EXPECT_EQ(weapon.GetMuzzleFlash(), nullptr);
  const int createsBefore = CPSManager::s_numCreateCalls;
  Frame(weapon, true);
  Frame(weapon, true);
  EXPECT_EQ(CPSManager::s_numCreateCalls - createsBefore, 2) << "asked for, none made";
  EXPECT_EQ(weapon.GetMuzzleLight(), nullptr);
  EXPECT_EQ(weapon.GetMuzzleFlashFrames(), 2);
  Release();
}

// A last shot's shell spins about an axis near X and flies at the tuning velocity, turned by at
// most three quarters of the rotation ranges (here only about Z, up to 0.4 either way).
TEST_F(WeaponEffects, ALastShotsShellSpinsNearXAndFliesAtTheTuningVelocity) {
  m_def.m_shellRotationMin = CVector3(0.0f, 0.0f, -0.4f);
  m_def.m_shellRotationMax = CVector3(0.0f, 0.0f, 0.4f);
  PlayerWeaponObject weapon;
  Equip(weapon);
  MathFunSRandom(7);
  CVector3 tuning;
  tuning.Scale(PlayerWeaponObject::TUNING_VELOCITY, 59.94f);
  float widest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    CThrownObject* shell = weapon.CreateEjectedShell({PlayerWeaponObject::kLastShotTag, kWeaponEffectsShell});
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->m_spinSpeed, 35.0f);
    EXPECT_GE(shell->m_vSpinAxis.x, 0.8f);
    EXPECT_EQ(shell->m_vSpinAxis.y, 0.0f);
    EXPECT_LE(shell->m_vSpinAxis.z, 0.2f);
    EXPECT_EQ(shell->GetCollisionId(), CStaticObject::kNoCollision);
    const CVector3 v = shell->GetWorldLinearVelocity();
    EXPECT_NEAR(v.z, tuning.z, 1e-3f) << "a turn about Z only";
    EXPECT_NEAR(v.Length(), tuning.Length(), 2e-2f);
    const float turn = std::fabs(std::atan2(v.y, v.x) - std::atan2(tuning.y, tuning.x));
    EXPECT_LE(turn, 0.3f + 0.01f);
    widest = std::max(widest, turn);
    // Placed at the ejection port, unturned.
    EXPECT_NEAR(shell->GetTMLocalToWorld().m[3][1], 0.2f, 1e-5f);
    EXPECT_NEAR(shell->GetTMLocalToWorld().m[0][0], 1.0f, 1e-5f);
    // A thrown shell is in the scene: it leaves it before it is handed back.
    CScene::Remove(*shell);
    StaticObjectFactory::DeallocateStaticObject(shell);
  }
  EXPECT_GT(widest, 0.15f) << "the velocity does turn";
  EXPECT_EQ(weapon.CreateEjectedShell({0, 0x5E5E0BFD}), nullptr) << "no such shell: nothing thrown";
  Release();
}

// Without the shell's and the marker's definitions no shell is thrown and no marker placed; the
// muzzle flash goes on as before.
TEST_F(WeaponEffects, WithoutShellAndMarkerDefinitionsOnlyThoseEffectsAreSkipped) {
  tools::StreamResource flash = tools::StaticObjectResource({.name = "Flash"});
  flash.id = kFlashProp;
  ASSERT_TRUE(tools::LoadStaticObjects({flash}));
  PlayerWeaponObject weapon;
  Equip(weapon);
  m_player.SetMapPlayerWeapon(&weapon);
  const int live = tools::LiveStaticObjects();
  EXPECT_EQ(weapon.CreateEjectedShell({0, kWeaponEffectsShell}), nullptr);
  EXPECT_EQ(weapon.CreateEjectedShell({PlayerWeaponObject::kLastShotTag, kWeaponEffectsShell}), nullptr);
  weapon.UpdatePlayerMap();
  EXPECT_EQ(PlayerWeaponObject::GetPlayerLoc(), nullptr);
  EXPECT_EQ(tools::LiveStaticObjects(), live);
  Frame(weapon, true);
  EXPECT_TRUE(FlashShown(weapon));
  EXPECT_EQ(weapon.GetMuzzleFlashFrames(), 1);
  m_player.SetMapPlayerWeapon(nullptr);
  Release();
}

// The marker shows only while the map is the player's current item, floats 0.03 above the map
// at the player's map position, and turns with the player's facing.
TEST_F(WeaponEffects, TheMapMarkerShowsOnTheHeldMapAndTurnsWithThePlayer) {
  PlayerWeaponObject map;
  Equip(map);
  map.UpdatePlayerMap();
  EXPECT_EQ(PlayerWeaponObject::GetPlayerLoc(), nullptr) << "the map is not the player's map item";
  m_player.SetMapPlayerWeapon(&map);
  struct Facing {
    const char* what;
    CVector3 right, front;
    float markerRightX;  // the marker's turn shows in its right axis
  } const facings[] = {
      {"facing -x", CVector3(0.0f, 1.0f, 0.0f), CVector3(-1.0f, 0.0f, 0.0f), 0.01f},
      {"facing +y", CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), 0.0f},
  };
  for (const Facing& f : facings) {
    SCOPED_TRACE(f.what);
    CMatrix placement = CMatrix().GetSlot(0);
    placement.SetRight(f.right);
    placement.SetFront(f.front);
    placement.SetPos(CVector3(0.3f, 0.2f, 0.0f));
    m_player.SetTMLocalToWorld(placement);
    map.UpdatePlayerMap();
    CStaticObject* marker = PlayerWeaponObject::GetPlayerLoc();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->IsDrawEnabled());
    const CMatrix& m = marker->GetTMLocalToWorld();
    // Map position (0.2, 0.3): 0.2 along the first axis, 0.3 along the second, 0.03 up.
    EXPECT_NEAR(m.m[3][0], 0.2f, 1e-4f);
    EXPECT_NEAR(m.m[3][1], -0.3f, 1e-4f);
    EXPECT_NEAR(m.m[3][2], 1.03f, 1e-4f);
    EXPECT_NEAR(m.m[1][2], -0.01f, 1e-4f) << "its front faces into the map";
    EXPECT_NEAR(m.m[0][0], f.markerRightX, 1e-3f);
    EXPECT_NEAR(std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]), 0.01f, 1e-4f);
  }
  PlayerWeaponObject rifle;
  Equip(rifle);
  rifle.UpdatePlayerMap();
  EXPECT_FALSE(PlayerWeaponObject::GetPlayerLoc()->IsDrawEnabled()) << "another item in hand";
  m_player.SetCurrentPlayerWeapon(nullptr);
}

// One marker serves all players: in a split screen it shows in the view of whoever placed it last.
TEST_F(WeaponEffects, TheSharedMarkerShowsInTheViewOfThePlayerWhoPlacedItLast) {
  tools::TestPlayer second;
  second.SetPlayerIndex(1);
  PlayerWeaponObject firstMap, secondMap;
  Equip(firstMap);
  m_player.SetMapPlayerWeapon(&firstMap);
  EquipFor(secondMap, second);
  second.SetMapPlayerWeapon(&secondMap);
  const std::pair<PlayerWeaponObject*, int> turns[] = {{&firstMap, 0}, {&secondMap, 1}, {&firstMap, 0}};
  for (const auto& [map, viewer] : turns) {
    SCOPED_TRACE(viewer);
    map->UpdatePlayerMap();
    ASSERT_NE(PlayerWeaponObject::GetPlayerLoc(), nullptr);
    const CRigidRenderNode* node = PlayerWeaponObject::GetPlayerLoc()->m_pRenderNode;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_uViewport, viewer);
    EXPECT_EQ(node->m_bViewportFilter, 1);
    EXPECT_EQ(node->m_bOnlyInViewport, 1);
    EXPECT_EQ(node->m_eRenderBin, 35);
    EXPECT_EQ(node->m_eSecondRenderBin, 35);
  }
  second.SetMapPlayerWeapon(nullptr);
  second.SetCurrentPlayerWeapon(nullptr);
  m_player.SetMapPlayerWeapon(nullptr);
  Release();
}

// The model's animations cue the shot and the reload through its own choreographer: a reload cue
// fills the clip from the reserve (a magazine rifle, with no "ReloadAddBullet" state).
TEST_F(WeaponEffects, TheModelsReloadCueReachesTheWeaponAndFillsTheClip) {
  m_props.m_clipSize = 5;
  m_gun.m_roundsInClip = 0;
  m_gun.m_reserveAmmo = 12;
  PlayerWeaponObject weapon;
  Equip(weapon);
  ASSERT_NE(weapon.GetChoreographer(), nullptr);
  Dornal::Character::Opcode reloadCue{};
  reloadCue.m_kind = 0xC806;
  weapon.GetChoreographer()->HandleOpcode(reloadCue);
  EXPECT_EQ(m_gun.m_roundsInClip, 5);
  EXPECT_EQ(m_gun.m_reserveAmmo, 7);
  Release();
}

}  // namespace
