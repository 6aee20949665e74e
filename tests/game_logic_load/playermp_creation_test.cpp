// The player phase of a multiplayer level: each local player's avatar gets its own creation
// step (the hearing volume that hears bullets fly by, its collision) and the class chosen in
// the menus.
#include <gtest/gtest.h>

#include <vector>

#include "ai_script/bsutil.h"
#include "ai_script/proximitytracker.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "display/camera.h"
#include "game_logic/levelload.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobjectfactory.h"
#include "object/animobjectfactoryprivate.h"
#include "platform/os/persistent.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "platform/physkit/hkphantom.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/animobjectresources.h"
#include "testing/resourcestream.h"
#include "userinterface/headsupdisplay.h"
#include "weapons/hearingvolume.h"
#include "weapons/weapon.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/animobjecttype.h"
#include "writers/skeleton.h"

namespace load_test {
namespace {

constexpr int kMpCreationPhase = 8;

class MPCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.Core()->m_wideScreen = 0;
    Level::InitClass();
    g_GameSettings.SetMultiplayer(true);
    // The level defines the players' skin, so that their bodies can be made.
    mallocinit();
    ASSERT_TRUE(tools::StartAnimObjectResources());
    Level::GetLevelData()->m_skinnedRenderNodeCount = 8;
    RenderNodeFactory::Init();
    std::vector<tools::SkeletonJointDesc> joints;
    for (const char* name : {"character_root", "JO_pelvis", "JO_lumbar2", "JO_thoracic", "JO_object_R"})
      joints.push_back({name, CMatrix().GetSlot(0), joints.empty() ? -1 : 0});
    constexpr uint32_t kMcSkeletonAsset = 0x3C0A0001;
    ASSERT_TRUE(tools::ReadWholeStream(
        tools::WriteResourceStream({tools::AssetResource(kMcSkeletonAsset, tools::WriteSkeleton(joints)),
                                    tools::AnimObjectResource({.name = "McSkin", .skeleton = kMcSkeletonAsset})})));
    AnimObjectFactoryPrivate::Init();
    for (int i = 0; i < 2; ++i) g_GameSettings.Core()->m_slots[i].m_skin = Qel::CRC32::CalcString("McSkin");
  }
  void TearDown() override {
    g_GameSettings.Core()->m_numPlayers = 0;
    CScene::Shutdown();  // the players give their bodies back
    AnimObjectFactoryPrivate::Shutdown();
    CScene::Reset();
    RenderNodeFactory::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    CAvatarBody::m_partitionUpper = Dornal::Character::Skeleton::Partition();
    CAvatarBody::m_partitionLower = Dornal::Character::Skeleton::Partition();
    CHeadsUpDisplay::ShutdownClass();
    BSUtilShutdownScriptingSystem();
    ResetProximityManagement();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    g_GameSettings.SetMultiplayer(false);
    OSHostUnmapPersistent();
  }
};

TEST_F(MPCreation, EachLocalPlayerHearsBulletsAndPlaysTheMenusClass) {
  SCoreGameSettings* core = g_GameSettings.Core();
  core->m_numPlayers = 2;
  core->m_slots[0].m_class = 3;
  core->m_slots[1].m_class = 1;
  g_FixupCallbacks[kMpCreationPhase].m_function();
  ASSERT_EQ(CScene::GetNumAvatars(), 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    PlayerMP* player = CScene::GetAvatarPlayer(i)->AsPlayerMP();
    ASSERT_NE(player, nullptr);
    CHearingVolume* hearing = player->GetHearingVolume();
    EXPECT_EQ(hearing->GetOwner(), player) << "the volume follows its player";
    EXPECT_EQ(hearing->GetCallback(), &PlayBulletWhizBys);
    // The phantom collides as a live multiplayer avatar, while the avatar reports itself as a
    // player, so that its guns' bullets strike what a player's do.
    ASSERT_NE(player->GetProxy(), nullptr);
    EXPECT_EQ(player->GetProxy()->getShapePhantom()->getCollidable()->getCollisionFilterInfo(),
              hkUint32(PlayerMP::kCollisionIdAlive));
    EXPECT_EQ(player->GetCollisionId(), PlayerMP::kPlayerReportedCollisionId);
    if (const PlayerWeaponObject* gun = player->GetCurrentPlayerWeapon(); gun && gun->GetWeapon()) {
      EXPECT_NE(gun->GetWeapon()->m_bulletCollisionId, CLSN_ID_NONE) << "the gun's bullets strike something";
    }
    EXPECT_EQ(player->GetCurrentMPClass(), int(core->m_slots[i].m_class));
    EXPECT_TRUE(player->IsAvatarLoaded());
    // The player's own view: what only its owner sees is drawn in it.
    ASSERT_NE(player->GetCamera(), nullptr);
    EXPECT_EQ(player->GetCamera()->m_playerIndex, i);
  }
}

}  // namespace
}  // namespace load_test
