// The player phase of a multiplayer level: each local player's avatar gets its own creation
// step (the hearing volume that hears bullets fly by, its collision) and the class chosen in
// the menus.
#include <gtest/gtest.h>

#include "ai_script/bsutil.h"
#include "ai_script/proximitytracker.h"
#include "display/camera.h"
#include "game_logic/gamesettings.h"
#include "game_logic/level.h"
#include "game_logic/levelload.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "scene/scene.h"
#include "userinterface/headsupdisplay.h"
#include "weapons/hearingvolume.h"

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
  }
  void TearDown() override {
    g_GameSettings.Core()->m_numPlayers = 0;
    CScene::Shutdown();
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
    EXPECT_EQ(player->GetCollisionId(), EClsnId(PlayerMP::kCollisionIdAlive));
    EXPECT_EQ(player->GetCurrentMPClass(), int(core->m_slots[i].m_class));
    EXPECT_TRUE(player->IsAvatarLoaded());
    // The player's own view: what only its owner sees is drawn in it.
    ASSERT_NE(player->GetCamera(), nullptr);
    EXPECT_EQ(player->GetCamera()->m_playerIndex, i);
  }
}

}  // namespace
}  // namespace load_test
