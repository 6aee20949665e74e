// The first-person weapon's bin callbacks switch the main view's field of view around bins 34 and
// 35 and back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "platform/os/persistent.h"
#include "player/playerweaponobject.h"
#include "testing/draw_context.h"

namespace {

std::vector<float> g_extentsSeen;

void RecordExtent(CDrawContext& context, void** /*data*/) { g_extentsSeen.push_back(context.GetCamera()->m_extentX); }

class WeaponBinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the wide-screen setting
    m_camera.m_playerIndex = 1;
    m_camera.CalculateAndSetPerspective(kPlayer);
    m_context.SetCamera(m_camera);
    g_pDrawContext = &m_context;
    PlayerWeaponObject::SetWeaponHalfFov(1, kWeapon);
    g_extentsSeen.clear();
  }
  void TearDown() override {
    g_pDrawContext = nullptr;
    PlayerWeaponObject::EnableRenderBinCallbacks(true);
    PlayerWeaponObject::SetWeaponHalfFov(1, 0.0f);  // the player's own again
    PlayerWeaponObject::SetPlayerHalfFov(1, kPlayer);
    OSHostUnmapPersistent();
  }
  void FileInto(int bin) {
    CDrawContext::DrawCommandElement* command = m_context.AllocateEmptyDrawCommand();
    command->m_execute = RecordExtent;
    m_context.AddPreAllocatedCommand(bin, command);
  }
  void InstallCallbacks() {
    m_context.SetBinCallbacks(RENDERBIN_PLAYER_WEAPON, PlayerWeaponObject::InitPlayerWeaponRenderBin,
                              PlayerWeaponObject::CleanupPlayerWeaponRenderBin, nullptr, nullptr);
    m_context.SetBinCallbacks(RENDERBIN_PLAYER_WEAPON_CARD, PlayerWeaponObject::InitPlayerWeaponCardRenderBin,
                              PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin, nullptr, nullptr);
  }
  static constexpr float kPlayer = 0.6108653f;  // 35 degrees
  static constexpr float kWeapon = 0.4f;
  CCamera m_camera;
  tools::TestDrawContext m_context;
};

TEST_F(WeaponBinsTest, TheWeaponBinsDrawWithTheWeaponsFieldOfViewAndTheRestWithThePlayers) {
  InstallCallbacks();
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  for (int bin : {RENDERBIN_OPAQUE, RENDERBIN_PLAYER_WEAPON, RENDERBIN_PLAYER_WEAPON_CARD, RENDERBIN_37}) FileInto(bin);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  const float player = std::tan(kPlayer), weapon = std::tan(kWeapon);
  ASSERT_EQ(g_extentsSeen.size(), 4u);
  EXPECT_NEAR(g_extentsSeen[0], player, 1e-5f);
  EXPECT_NEAR(g_extentsSeen[1], weapon, 1e-5f);
  EXPECT_NEAR(g_extentsSeen[2], weapon, 1e-5f);
  EXPECT_NEAR(g_extentsSeen[3], player, 1e-5f) << "back to the player's after bin 35";
  // Each callback ends the view and begins it again without clearing.
  EXPECT_EQ(m_context.m_ends, 4);
  EXPECT_EQ(m_context.m_begins, 4);
  EXPECT_EQ(m_context.GetNumZBufferClears(), 0);
}

TEST_F(WeaponBinsTest, AWeaponWithoutItsOwnFieldOfViewFollowsThePlayers) {
  PlayerWeaponObject::SetWeaponHalfFov(1, 0.0f);
  PlayerWeaponObject::SetPlayerHalfFov(1, 0.5f);
  EXPECT_EQ(PlayerWeaponObject::GetWeaponHalfFov(1), 0.5f);
  InstallCallbacks();
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  FileInto(RENDERBIN_PLAYER_WEAPON);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  ASSERT_EQ(g_extentsSeen.size(), 1u);
  EXPECT_NEAR(g_extentsSeen[0], std::tan(0.5f), 1e-5f);
  EXPECT_EQ(PlayerWeaponObject::GetWeaponHalfFov(0), PlayerWeaponObject::GetPlayerHalfFov(0)) << "another player";
}

TEST_F(WeaponBinsTest, SwitchedOffTheCallbacksDoNothing) {
  PlayerWeaponObject::EnableRenderBinCallbacks(false);
  InstallCallbacks();
  m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  FileInto(RENDERBIN_PLAYER_WEAPON);
  m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  ASSERT_EQ(g_extentsSeen.size(), 1u);
  EXPECT_NEAR(g_extentsSeen[0], std::tan(kPlayer), 1e-5f);
  EXPECT_EQ(m_context.m_ends, 0);
}

}  // namespace
