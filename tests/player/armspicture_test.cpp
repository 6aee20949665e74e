// The first-person arms drawn through the screen's own materials: the written arms model, in the
// bins of the first-person view, seen from its player's eye; another player's view draws none.
#include <gtest/gtest.h>

#include <vector>

#include "anim/posemesh.h"
#include "character/skeleton.h"
#include "crc.h"
#include "display/animobjirraddatapatchmgr.h"
#include "display/camera.h"
#include "display/drawcontext.h"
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
#include "scene/skinnedrendernode.h"
#include "system/alloc.h"
#include "testing/picture.h"
#include "testing/playerarms.h"
#include "writers/armsmodel.h"
#include "writers/playerarms.h"
#include "writers/playerweapon.h"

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
  CFog::Disable();
  {
    testing_support::ArmsWorld world;
    ASSERT_TRUE(ArmsPicLoad());
    const ResourceManager::PlayerArmsDefStruct* def = PlayerArms::FindDefinition(Crc("PlayerArms"));
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->m_skinnedMesh, nullptr);
    ASSERT_NE(def->m_skinnedMesh->GetModel(), nullptr) << "the model links against the game's names";
    Player player;
    player.SetupPlayerArms(Crc("PlayerArms"));
    PlayerArms* arms = player.GetArms();
    ASSERT_NE(arms, nullptr);
    CSkinnedRenderNode* node = arms->GetSkinnedRenderNode();
    ASSERT_NE(node, nullptr);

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
      EXPECT_EQ(context->GetNumCommands(34) > 0, viewer == 0) << viewer;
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
  screen.Shutdown();
}

}  // namespace
