// What the player's view tells others: whether a node is in front of it, the scope's sniper mode
// in the level-of-detail manager, and the avatar body's levels of detail.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/posemesh.h"
#include "display/camera.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "object/lodmanager.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "testing/draw_context.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"

namespace {

// Right and front must be unit vectors in the horizontal plane: no up vector is passed, so that
// axis stays the identity's, as it does for every caller here.
CMatrix Placed(const CVector3& right, const CVector3& front, const CVector3& at) {
  CMatrix m;
  m.GetSlot(0);  // the identity
  m.SetRight(right);
  m.SetFront(front);
  m.SetPos(at);
  return m;
}

// The cosine is taken between the player's front and the direction to the node. For the node at
// (4, 6, 0) the offset from the player is (3, 4, 0), 5 long, so against a front of +x it gives 3/5
// = 0.6 and a squared distance of 25. A node at the player's own position has no direction, and
// must come out as 0 and 0 instead of a division by zero.
TEST(PlayerView, SceneNodeVisibilityGivesTheCosineAndSquaredDistance) {
  struct Case {
    const char* name;
    CVector3 node;
    float cosine;
    float distanceSquared;
  } const cases[] = {
      {"straight ahead", {6.0f, 2.0f, 0.0f}, 1.0f, 25.0f},
      {"ahead and aside", {4.0f, 6.0f, 0.0f}, 0.6f, 25.0f},
      {"abeam", {1.0f, 5.0f, 0.0f}, 0.0f, 9.0f},
      {"behind", {-1.0f, 2.0f, 0.0f}, -1.0f, 4.0f},
      {"where the player stands", {1.0f, 2.0f, 0.0f}, 0.0f, 0.0f},
  };
  // The player stands at (1, 2, 0) looking along +x.
  tools::TestPlayer player;
  player.SetTMLocalToWorld(Placed({0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 0.0f}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneNode node;
    node.SetTMLocalToWorld(Placed({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, c.node));
    // Neither start value is a possible result, so a call that left an output unwritten would fail
    // in each case.
    float cosine = 9.0f;
    float distanceSquared = -1.0f;
    player.SceneNodeVisibility(node, cosine, distanceSquared);
    EXPECT_NEAR(cosine, c.cosine, 1e-6f);
    EXPECT_NEAR(distanceSquared, c.distanceSquared, 1e-5f);
  }
}

// The weapon starts with everything AimWeapon asks for: a firearm, a telescopic sight and the
// ready flag. Each test then takes away or changes one condition at a time.
class PlayerAim : public ::testing::Test {
 protected:
  void SetUp() override {
    LODManager::Init();
    m_player.SetCamera(&m_camera);
    m_weapon.SetWeapon(&m_gun);
    m_weapon.m_ready = 1;
    m_weapon.m_sightType = PlayerWeaponObject::kTelescopicSight;
    m_player.SetCurrentPlayerWeapon(&m_weapon);
  }
  void TearDown() override { LODManager::Shutdown(); }
  bool Sniping() const { return LODManager::GetInstance()->IsSniping(&m_camera); }

  static WeaponProperties Rifle() {
    WeaponProperties props;
    props.m_kindCrc = 0x985ed31c;  // a firearm
    return props;
  }
  // The order of these members matters: they are built from top to bottom, and m_init keeps the
  // address of m_props before m_gun is built from it. The player comes last, so it is destroyed
  // first, while the camera and weapon it points to still exist.
  CCamera m_camera;
  WeaponProperties m_props = Rifle();
  CWeapon::InitStruct m_init{0, &m_props, nullptr, 0};
  CWeapon m_gun{m_init};
  PlayerWeaponObject m_weapon;
  tools::TestPlayer m_player;
};

TEST_F(PlayerAim, AScopeHoldsTheCameraInSniperModeWhileTheSightsAreUp) {
  // One player goes through all the steps, so each depends on the one before. The input has two
  // thresholds: 33 raises the sights, 16 still keeps them up, and only 15 lowers them. A trigger
  // held near one value therefore does not make them flicker.
  struct Step {
    int input;
    bool raised;
  } const steps[] = {
      {32, false},                           // not yet past the raising threshold
      {33, true},  {255, true}, {16, true},  // halfway back changes nothing
      {15, false}, {0, false},  {200, true}, {0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.input);
    m_player.AimWeapon(s.input);
    EXPECT_EQ(m_player.AreSightsRaised(), s.raised);
    EXPECT_EQ(Sniping(), s.raised);
    // What the bullets and the weapon read of it.
    EXPECT_EQ(m_player.IsEnabled(IAvatarContext::kControlAimingDownSights), s.raised);
    EXPECT_EQ(m_weapon.m_weaponState, s.raised ? PlayerWeaponObject::kStateIronSights : 0);
  }
}

// Lowering puts the weapon state back to 0 only while it is still the iron-sights state. The
// aiming control is cleared in either case, so a state set by the scripts survives and the player
// does not stay stuck aiming.
TEST_F(PlayerAim, LoweringLeavesAStateTheWeaponMovedToSince) {
  m_player.AimWeapon(255);
  m_weapon.m_weaponState = 5;  // the weapon's scripts took it elsewhere meanwhile
  m_player.AimWeapon(0);
  EXPECT_FALSE(m_player.IsEnabled(IAvatarContext::kControlAimingDownSights));
  EXPECT_EQ(m_weapon.m_weaponState, 5);
}

TEST_F(PlayerAim, OtherSightsAndBlockedAimLeaveSniperModeAlone) {
  m_weapon.m_sightType = 0;  // ordinary sights
  m_player.AimWeapon(255);
  EXPECT_TRUE(m_player.AreSightsRaised());
  EXPECT_FALSE(LODManager::GetInstance()->IsSniping());
  // The sights must come down here, or the refusals checked below would start from sights already
  // raised.
  m_player.AimWeapon(0);

  m_weapon.m_sightType = PlayerWeaponObject::kTelescopicSight;
  m_weapon.m_ready = 0;  // the weapon's scripts have not let it aim yet
  m_player.AimWeapon(255);
  EXPECT_FALSE(m_player.AreSightsRaised());

  m_weapon.m_ready = 1;
  m_player.Enable(IAvatarContext::kStateOnMountedGun);
  m_player.AimWeapon(255);
  EXPECT_FALSE(m_player.AreSightsRaised());
  m_player.Disable(IAvatarContext::kStateOnMountedGun);

  // With no weapon in hand AimWeapon has nothing to ask about readiness or sights, and must leave
  // both the sights and the manager alone.
  m_player.SetCurrentPlayerWeapon(nullptr);
  m_player.AimWeapon(255);
  EXPECT_FALSE(m_player.AreSightsRaised());
  EXPECT_FALSE(LODManager::GetInstance()->IsSniping());
}

TEST_F(PlayerAim, OutsideALevelTheSightsStillMove) {
  // The fixture's manager goes before the first aim, so there is none to tell about the scope.
  // TearDown shuts it down a second time, which has to be harmless.
  LODManager::Shutdown();
  m_player.AimWeapon(255);
  EXPECT_TRUE(m_player.AreSightsRaised());
  m_player.AimWeapon(0);
  EXPECT_FALSE(m_player.AreSightsRaised());
}

// Each body draws with a skinned render node of the level's pool.
class AvatarBodyLOD : public ::testing::Test {
 protected:
  // The node count has to be in the level data before RenderNodeFactory::Init, which sizes the
  // pool from it.
  void SetUp() override {
    Level::InitClass();
    Level::GetLevelData()->m_skinnedRenderNodeCount = 8;
    RenderNodeFactory::Init();
    LODManager::Init();
  }
  void TearDown() override {
    LODManager::Shutdown();
    CScene::Reset();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
  }
  // Meshes at levels 0 to `top` on the body's node.
  CSkinnedRenderNode& BindMeshes(CAvatarBody& body, int top) {
    // The node is dereferenced unchecked, so the body must have been created while the pool still
    // had a node to give.
    CSkinnedRenderNode& node = *body.GetSkinnedRenderNode();
    for (int level = 0; level <= top; ++level)
      node.BindMeshLOD(Dornal::Anim::Pose::Mesh::Alloc(m_bytes, sizeof m_bytes), CSkinnedRenderNode::SKIN_LOD(level));
    return node;
  }
  static LODManager& Manager() { return *LODManager::GetInstance(); }

  uint8_t m_bytes[16] = {};
};

// Controllers are listed in the order of the InitLOD calls. The first body is on the heap so that
// it can be destroyed halfway through, which must remove its controller and move the second one
// down to index 0.
TEST_F(AvatarBodyLOD, ABodyWithAllItsMeshLevelsRegistersUntilItGoes) {
  auto first = std::make_unique<CAvatarBody>();
  CAvatarBody second;
  BindMeshes(*first, 2);
  CSkinnedRenderNode& node = BindMeshes(second, 2);
  first->InitLOD();
  second.InitLOD();
  first->InitLOD();  // once only
  ASSERT_EQ(Manager().GetNumControllers(), 2);
  EXPECT_EQ(Manager().GetController(0), first->GetLODController());
  EXPECT_EQ(Manager().GetController(1), second.GetLODController());

  LODController* controller = second.GetLODController();
  controller->SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD_2);
  EXPECT_EQ(node.GetSelectedLOD(), CSkinnedRenderNode::SKIN_LOD_2);
  // Skeleton and AI levels arrive through the same controller but must not touch the skin: the
  // node still has the level 2 selected just above.
  controller->SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD_4);  // the skeleton does not change
  controller->SelectAILOD(AI::IAIObject::AI_LOD_2);
  EXPECT_EQ(node.GetSelectedLOD(), CSkinnedRenderNode::SKIN_LOD_2);
  second.SetTMLocalToWorld(Placed({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {3.0f, -4.0f, 5.0f}));
  CVector3 at(0.0f, 0.0f, 0.0f);
  controller->GetPosition(at);
  EXPECT_EQ(at.x, 3.0f);
  EXPECT_EQ(at.y, -4.0f);
  EXPECT_EQ(at.z, 5.0f);

  first.reset();
  ASSERT_EQ(Manager().GetNumControllers(), 1);
  EXPECT_EQ(Manager().GetController(0), second.GetLODController());
}

TEST_F(AvatarBodyLOD, NoControllerWithoutMeshLevelsOrAManager) {
  {
    // Gone before the node pool is rebuilt, so its node goes back to the pool it came from.
    CAvatarBody withoutLevels;
    // Levels 0 and 1 are bound but level 2 is missing, and that one gap is enough for InitLOD to
    // create no controller.
    BindMeshes(withoutLevels, 1);
    withoutLevels.InitLOD();
    EXPECT_EQ(withoutLevels.GetLODController(), nullptr);
  }
  // The count is read only when the pool is built, so changing it takes effect through the
  // Shutdown and Init that follow.
  Level::GetLevelData()->m_skinnedRenderNodeCount = 0;
  RenderNodeFactory::Shutdown();
  RenderNodeFactory::Init();
  CAvatarBody withoutNode;
  ASSERT_EQ(withoutNode.GetSkinnedRenderNode(), nullptr) << "the pool is empty";
  withoutNode.InitLOD();
  withoutNode.SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD_1);  // nothing to select on
  EXPECT_EQ(Manager().GetNumControllers(), 0);

  // A body that outlives the level's manager leaves without it.
  Level::GetLevelData()->m_skinnedRenderNodeCount = 8;
  RenderNodeFactory::Shutdown();
  RenderNodeFactory::Init();
  CAvatarBody late;
  BindMeshes(late, 2);
  late.InitLOD();
  EXPECT_NE(late.GetLODController(), nullptr);
  // The late body is still registered when the manager goes. Its destructor runs at the end of the
  // test, and must then cope with having no manager to leave.
  LODManager::Shutdown();
  CAvatarBody outside;
  BindMeshes(outside, 2);
  outside.InitLOD();
  EXPECT_EQ(outside.GetLODController(), nullptr);
}

// The manager's passes reach a body the player code registered: its skin follows the drawing
// camera, never coarser than level 2.
TEST_F(AvatarBodyLOD, ARegisteredBodyGetsItsSkinLevelFromTheManager) {
  CScene::Reset();
  CCamera camera;
  camera.m_fovX = 1.2217306f;
  CScene::AddCamera(&camera);
  CAvatarBody body;
  CSkinnedRenderNode& node = BindMeshes(body, 2);
  body.InitLOD();
  ASSERT_NE(body.GetLODController(), nullptr);
  tools::TestDrawContext context(camera);
  CPlane planes[CDrawContext::kNumFrustumPlanes];
  // Every slot gets the same plane, so the cases differ in the distance alone.
  for (CPlane& plane : planes) plane = {CVector3(0.0f, 0.0f, 1.0f), 0.0f, 1e6f};
  context.SetFrustumPlanes(planes);
  struct Case {
    float distance;
    CSkinnedRenderNode::SKIN_LOD skin;
  } const cases[] = {{3.0f, CSkinnedRenderNode::SKIN_LOD_0},
                     {6.0f, CSkinnedRenderNode::SKIN_LOD_1},
                     {90.0f, CSkinnedRenderNode::SKIN_LOD_2}};
  // The selected level is read only after both passes, Update and then Draw, have run for the new
  // position. At 90 the skin stops at level 2 although the enumeration goes on to coarser ones.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    body.SetTMLocalToWorld(Placed({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, c.distance, 0.0f}));
    LODManager::Reset();
    Manager().Update(0.0f);
    Manager().Draw(context);
    EXPECT_EQ(node.GetSelectedLOD(), c.skin);
  }
  // The scene was given the address of a local camera, so it is reset before that camera goes out
  // of scope; the reset in TearDown would come too late.
  CScene::Reset();
}

}  // namespace
