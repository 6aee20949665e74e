// The first-person arms drawn through the screen's own materials: the written arms model, in the
// bins of the first-person view, seen from its player's eye; another player's view draws none.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <vector>

#include "anim/posemesh.h"
#include "character/skeleton.h"
#include "crc.h"
#include "display/animobjirraddatapatchmgr.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/globalcolormodifier.h"
#include "display/light.h"
#include "display/screenqelgl.h"
#include "display/viewport.h"
#include "gfx/fog.h"
#include "gfxlib/dynamicloader.h"
#include "loader/qrvloader.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/os/persistent.h"
#include "platform/vi/vi_host.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/rigidrendernode.h"
#include "scene/skinnedrendernode.h"
#include "system/alloc.h"
#include "testing/low_memory.h"
#include "testing/picture.h"
#include "testing/playerarms.h"
#include "testing/staticobjects.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/armsmodel.h"
#include "writers/boxmesh.h"
#include "writers/playerarms.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"

namespace {

constexpr uint32_t kArmsPicWidth = 640, kArmsPicHeight = 448;
const GXColor kArmsPicClear = {40, 60, 90, 255};

class ArmsPicScreen : public CScreenQelGL {
 public:
  ArmsPicScreen() : CScreenQelGL(SCREEN_WIDTH_640, FRAME_FORMAT_2, DEPTH_FORMAT_24) {}
};

tools::Picture ArmsPicFrame() {
  GXDrawDone();
  tools::Picture picture{kArmsPicWidth, kArmsPicHeight, std::vector<u8>(size_t{kArmsPicWidth} * kArmsPicHeight * 4)};
  for (u32 y = 0; y < kArmsPicHeight; ++y)
    for (u32 x = 0; x < kArmsPicWidth; ++x)
      GXHostReadEfb(x, y, &picture.rgba[(size_t{y} * kArmsPicWidth + x) * 4], nullptr);
  return picture;
}

// Pixels that are not the clear colour.
int ArmsPicCovered(const tools::Picture& picture) {
  int covered = 0;
  for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
    if (picture.rgba[i] != kArmsPicClear.r || picture.rgba[i + 1] != kArmsPicClear.g ||
        picture.rgba[i + 2] != kArmsPicClear.b)
      ++covered;
  return covered;
}

// The arms resource of the sample disc's model, its assets carried before it.
bool ArmsPicLoad() {
  constexpr uint32_t kSkeleton = 0x5E5E0C01, kModel = 0x5E5E0C02, kTextures = 0x5E5E0C03;
  static std::vector<uint8_t> s_skeleton, s_model, s_textures;
  s_skeleton = tools::ArmsSkeleton();
  s_model = tools::ArmsModel();
  s_textures = tools::ArmsTextures();
  tools::PlayerArmsDesc arms{
      .name = "PlayerArms", .skeleton = kSkeleton, .skinnedMesh = kModel, .textures = {kTextures}};
  return tools::ReadWholeStream(
      tools::WriteResourceStream({tools::AssetResource(kSkeleton, s_skeleton), tools::AssetResource(kModel, s_model),
                                  tools::AssetResource(kTextures, s_textures), tools::PlayerArmsResource(arms)}));
}

// The rifle's muzzle flash: a static object whose mesh is a bright star of three crossed boxes,
// about 0.1 across, at the muzzle joint of a rifle skeleton.
constexpr uint32_t kArmsPicFlashMesh = 0x5E5E0C04, kArmsPicFlashProp = 0x5E5E0C05;

bool ArmsPicLoadFlash() {
  const std::array<uint8_t, 4> flame = {125, 110, 40, 255};  // halved: the member doubles it
  const std::vector<tools::BoxPiece> star = {{{0.0f, -0.05f, 0.0f}, {0.0f, 0.05f, 0.0f}, 0.012f, 0.012f, flame},
                                             {{-0.05f, 0.0f, 0.0f}, {0.05f, 0.0f, 0.0f}, 0.012f, 0.012f, flame},
                                             {{0.0f, 0.0f, -0.05f}, {0.0f, 0.0f, 0.05f}, 0.012f, 0.012f, flame}};
  static std::vector<uint8_t> s_mesh;
  s_mesh = tools::WriteBoxMesh(star, {});
  tools::StreamResource flash = tools::StaticObjectResource({.name = "ArmsPicFlash", .meshes = {kArmsPicFlashMesh}});
  flash.id = kArmsPicFlashProp;
  return tools::LoadStaticObjects({tools::AssetResource(kArmsPicFlashMesh, s_mesh), flash});
}

// A rifle's skeleton: its root and the muzzle ("JO_fire") 0.6 ahead of it.
std::vector<uint8_t> ArmsPicRifleSkeleton() {
  std::vector<tools::SkeletonJointDesc> joints(2);
  joints[0].name = "JO_root";
  joints[1].name = "JO_fire";
  joints[1].parent = 0;
  joints[1].stillTranslation = CVector3(0.0f, 0.6f, 0.0f);
  for (tools::SkeletonJointDesc& joint : joints) joint.skin = CMatrix().GetSlot(0);
  return tools::WriteSkeleton(joints);
}

class PlayerArmsPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library's objects from the game's own heap: the models name them by 32-bit address.
    mallocinit();
    // An earlier test may have emptied the symbol pool: the names the skin links against that
    // are published once per run are published again.
    Dornal::Character::Skeleton::Shutdown();
    Dornal::Character::Skeleton::Startup();
    AnimObjIrradDataPatchMgr::Create();
    QelGL::DynamicLoader::UnRegisterVar("pNrmMatrices");
    QelGL::DynamicLoader::RegisterVar("pNrmMatrices", AnimObjIrradDataPatchMgr::s_pNrmMatrices);
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    QrvLoader::Instance()->m_tvFormat = 0;
    VIHostSetTvFormat(VI_NTSC);
  }
  void TearDown() override {
    Dornal::Character::Skeleton::Shutdown();
    OSHostUnmapPersistent();
  }
};

// The player's eye at the arms' camera joint, looking ahead: both sleeved forearms come up from
// the bottom of the view, the right hand nearer the middle. The same arms in the second player's
// view draw nothing.
TEST_F(PlayerArmsPicture, ArmsPicture) {
  ArmsPicScreen screen;
  screen.SetCurrent();
  CFog::Disable();
  screen.SetClearColor(CColor{kArmsPicClear.r, kArmsPicClear.g, kArmsPicClear.b, 255});
  screen.SetClear(true);
  CLight::InitClass();
  CFog::InitClass();
  GlobalColorModifier::InitClass();  // the flash's mesh links against its colour scale
  CFog::Disable();
  {
    testing_support::ArmsWorld world;
    ASSERT_TRUE(ArmsPicLoad());
    const ResourceManager::PlayerArmsDefStruct* def = PlayerArms::FindDefinition(Crc("PlayerArms"));
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->m_skinnedMesh, nullptr);
    ASSERT_NE(def->m_skinnedMesh->GetModel(), nullptr) << "the model links against the game's names";
    tools::TestPlayer player;
    player.SetupPlayerArms(Crc("PlayerArms"));
    PlayerArms* arms = player.GetArms();
    ASSERT_NE(arms, nullptr);
    CSkinnedRenderNode* node = arms->GetSkinnedRenderNode();
    ASSERT_NE(node, nullptr);

    // The player's rifle, fired this frame: its flash prop shows at the muzzle, ahead of the
    // right hand and a little below the eye.
    ASSERT_TRUE(ArmsPicLoadFlash());
    CWeaponFactory::Init();
    const std::span<uint8_t> skeleton = tools::LowCopy(ArmsPicRifleSkeleton());
    ResourceManager::PlayerWeaponDefStruct rifle;
    rifle.m_pSkeleton = Dornal::Character::Skeleton::Load(skeleton.data(), int(skeleton.size()));
    ASSERT_NE(rifle.m_pSkeleton, nullptr);
    rifle.m_defId = Crc("ArmsPicRifle");
    rifle.m_muzzleFlashPropId = kArmsPicFlashProp;
    PlayerWeaponObject::AddDefinition(&rifle);
    {
      PlayerWeaponObject weapon;
      ASSERT_TRUE(weapon.InitProperties(int(rifle.m_defId)));
      ASSERT_TRUE(weapon.Init(rifle.m_defId, 10, &player));
      weapon.FillOutData(rifle);
      weapon.SetPlayer(&player);
      weapon.SetEquipped(true);
      player.SetCurrentPlayerWeapon(&weapon);
      CMatrix held = CMatrix().GetSlot(0);
      held.SetPos(CVector3(0.12f, 0.3f, tools::kArmsEyeHeight - 0.12f));
      weapon.SetTMLocalToWorld(held);
      ASSERT_NE(weapon.GetWeapon(), nullptr);
      weapon.GetWeapon()->m_uFlags |= CWeapon::kFlagFiredThisFrame;
      weapon.UpdateMuzzleFlash();
      CStaticObject* flash = weapon.GetMuzzleFlash();
      ASSERT_NE(flash, nullptr);
      ASSERT_TRUE(flash->IsDrawEnabled());
      ASSERT_NE(flash->GetMesh(), nullptr) << "the flash prop has its model";
      CRigidRenderNode* flashNode = flash->m_pRenderNode;
      ASSERT_NE(flashNode, nullptr);
      const CMatrix& at = flash->GetTMLocalToWorld();
      EXPECT_NEAR(at.m[3][0], 0.12f, 1e-4f);
      EXPECT_NEAR(at.m[3][1], 0.9f, 1e-4f) << "at the muzzle";

      CViewport full(0, 0, float(kArmsPicWidth), float(kArmsPicHeight), 0);
      CCamera eye;
      eye.CalculateAndSetPerspective(0.6108653f);  // 35 degrees
      eye.m_near = 0.05f;
      CMatrix atEye = CMatrix().GetSlot(0);
      atEye.SetPos(CVector3(0.0f, 0.0f, tools::kArmsEyeHeight));
      eye.SetTMLocalToWorld(atEye);
      CDrawContext* context = screen.NewDrawContext(eye, full);
      ASSERT_NE(context, nullptr);
      int covered[2] = {};
      for (int viewer : {1, 0}) {
        eye.m_playerIndex = static_cast<signed char>(viewer);
        context->SetCamera(eye);
        context->SetViewport(full);
        context->BeginDraw(true);
        context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
        node->Draw(*context);
        flashNode->Draw(*context);
        EXPECT_EQ(context->GetNumCommands(34) > 0, viewer == 0) << viewer;
        EXPECT_EQ(context->GetNumCommands(35) > 0, viewer == 0) << "the flash, " << viewer;
        context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
        context->EndDraw();
        covered[viewer] = ArmsPicCovered(ArmsPicFrame());
      }
      EXPECT_EQ(covered[1], 0) << "the other player's view";
      EXPECT_GT(covered[0], 2000) << "the arms fill part of their player's view";
      tools::ExpectGolden("player_arms", ArmsPicFrame(), {.tolerance = 4, .allowedPixels = 64, .shrink = 2});
      screen.DeleteDrawContext(context);
      player.SetCurrentPlayerWeapon(nullptr);
    }
    // The flash prop and the weapon leave the scene before the pools go.
    CDestructorQueue::Clear();
    CWeaponFactory::Shutdown();
    StaticObjectFactory::Shutdown();
    PlayerWeaponObject::Shutdown();
  }
  for (const char* name : {"GlobalColorScale", "GlobalColorOffset", "LocalLightDirection"})
    QelGL::DynamicLoader::UnRegisterVar(name);
  screen.Shutdown();
}

}  // namespace
