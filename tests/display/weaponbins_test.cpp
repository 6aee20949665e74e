// The first-person weapon's bin callbacks switch the view's field of view around bins 34 and 35
// to its avatar's weapon's and back to the player's.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "display/camera.h"
#include "display/drawcontextqelgl.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "testing/draw_context.h"
#include "testing/testplayer.h"

namespace {

// Draw commands run as plain functions with no link to the fixture, so their results are gathered
// here. Draw empties it before each run.
std::vector<float> g_extentsSeen;

// Reads the camera when the command executes, not when it is queued, so it sees whatever view the
// bin's callbacks have set by then.
void RecordExtent(CDrawContext& context, void** /*data*/) { g_extentsSeen.push_back(context.GetCamera()->m_extentX); }

// The extent that belongs to a half angle is its tangent: 40 degrees gives about 0.839 and 35
// degrees about 0.700.
float Extent(float halfDegrees) { return std::tan(halfDegrees * std::numbers::pi_v<float> / 180.0f); }

class WeaponBinsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));  // the settings and the wide-screen setting
    g_GameSettings.Core()->m_numPlayers = 1;
    // The callbacks find the avatar through this index, so 0 has to be below the player count set
    // above and m_player has to be in the scene.
    m_camera.m_playerIndex = 0;
    m_camera.CalculateAndSetPerspective(kPlayer * std::numbers::pi_v<float> / 180.0f);
    m_context.SetCamera(m_camera);
    g_pDrawContext = &m_context;
    m_player.SetFOV(kPlayer);
    m_player.SetCurrentPlayerWeapon(&m_weapon);
    CScene::AddAvatar(&m_player);
    g_extentsSeen.clear();
  }
  // Undoes the global state that SetUp and the cases change, before the members it refers to are
  // destroyed. The second test also calls it by hand between cases, each time followed by SetUp,
  // so the framework's own call at the end again meets a fixture that is set up.
  void TearDown() override {
    g_pDrawContext = nullptr;
    PlayerWeaponObject::EnableRenderBinCallbacks(true);
    m_player.SetCurrentPlayerWeapon(nullptr);
    CScene::Reset();
    OSHostUnmapPersistent();
  }
  // Draws one command in each of the bins; the extents they saw.
  std::vector<float> Draw(std::initializer_list<int> bins) {
    m_context.SetBinCallbacks(RENDERBIN_PLAYER_WEAPON, PlayerWeaponObject::InitPlayerWeaponRenderBin,
                              PlayerWeaponObject::CleanupPlayerWeaponRenderBin, nullptr, nullptr);
    m_context.SetBinCallbacks(RENDERBIN_PLAYER_WEAPON_CARD, PlayerWeaponObject::InitPlayerWeaponCardRenderBin,
                              PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin, nullptr, nullptr);
    m_context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
    for (int bin : bins) {
      CDrawContext::DrawCommandElement* command = m_context.AllocateEmptyDrawCommand();
      command->m_execute = RecordExtent;
      m_context.AddPreAllocatedCommand(bin, command);
    }
    // Dropping earlier extents leaves exactly one for each command of this run, in the order the
    // commands executed and not necessarily in the order the bins were listed.
    g_extentsSeen.clear();
    m_context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
    return g_extentsSeen;
  }
  static constexpr float kPlayer = 40.0f;  // the player's half field of view, degrees

 public:
  // Public because the second test's case functions reach these through a WeaponBinsTest
  // reference. The test's class derives from the fixture, and protected members cannot be reached
  // through a reference to the base.
  CCamera m_camera;
  tools::TestDrawContext m_context;
  PlayerWeaponObject m_weapon;
  tools::TestPlayer m_player;
};

TEST_F(WeaponBinsTest, TheWeaponBinsDrawWithTheFirstPersonFactorAndTheRestWithThePlayers) {
  // Taken from the tuning data so that the expected extents follow it if it is retuned.
  const float factor = g_playerTuning.m_firstPersonFovFactor;
  for (bool fixedView : {false, true}) {
    SCOPED_TRACE(fixedView);
    ResourceManager::PlayerWeaponDefStruct def;
    def.m_defId = 0x1234;
    def.m_fixedView = fixedView ? 1 : 0;
    PlayerWeaponObject::AddDefinition(&def);
    m_weapon.InitProperties(int(def.m_defId));
    const std::vector<float> seen =
        Draw({RENDERBIN_OPAQUE, RENDERBIN_PLAYER_WEAPON, RENDERBIN_PLAYER_WEAPON_CARD, RENDERBIN_37});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NEAR(seen[0], Extent(kPlayer), 1e-5f);
    // A fixed view draws the weapon from a 35-degree base; its cards always follow the player.
    EXPECT_NEAR(seen[1], Extent((fixedView ? 35.0f : kPlayer) * factor), 1e-5f);
    // The same in both passes: 40 degrees times the factor, even when the weapon itself starts
    // from 35.
    EXPECT_NEAR(seen[2], Extent(kPlayer * factor), 1e-5f);
    // Bin 37 comes after both weapon bins, so it would still show the narrowed or widened view if
    // the clean-up callback had not put the player's back.
    EXPECT_NEAR(seen[3], Extent(kPlayer), 1e-5f) << "back to the player's after bin 35";
    // Runs while def is still in scope, since AddDefinition was given its address, and before the
    // next pass adds another definition with the same id.
    PlayerWeaponObject::Shutdown();
  }
  // Each callback ends the view and begins it again without clearing.
  EXPECT_EQ(m_context.GetNumZBufferClears(), 0);
}

// Whatever keeps the callbacks from a weapon leaves the view as it is and draws nothing again.
TEST_F(WeaponBinsTest, WithoutAPlayersWeaponTheCallbacksDoNothing) {
  struct Case {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers; the fixture comes
    // in as the argument.
    void (*arrange)(WeaponBinsTest&);
  } const cases[] = {
      {"switched off", [](WeaponBinsTest&) { PlayerWeaponObject::EnableRenderBinCallbacks(false); }},
      {"a camera of no player", [](WeaponBinsTest& t) { t.m_camera.m_playerIndex = -1; }},
      {"a viewport not below the player count", [](WeaponBinsTest& t) { t.m_camera.m_playerIndex = 1; }},
      {"no avatar for the viewport",
       [](WeaponBinsTest& t) {
         // With two players viewport 1 passes the count check, but SetUp added only one avatar, so
         // the search for the second finds none.
         g_GameSettings.Core()->m_numPlayers = 2;
         t.m_camera.m_playerIndex = 1;
       }},
      {"an avatar without a weapon", [](WeaponBinsTest& t) { t.m_player.SetCurrentPlayerWeapon(nullptr); }},
      {"the front-end shell",
       [](WeaponBinsTest&) {
         LevelInfo& levels = Game::s_Game.GetLevelInfo();
         levels.Init(1);
         levels.AddLevel("1_99", Level::SHELL);
         levels.SelectLevel(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(*this);
    m_context.SetCamera(m_camera);
    // The count so far is the baseline: a callback that acted would end the view and raise it.
    const int ends = m_context.m_ends;
    const std::vector<float> seen = Draw({RENDERBIN_PLAYER_WEAPON, RENDERBIN_PLAYER_WEAPON_CARD});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NEAR(seen[0], Extent(kPlayer), 1e-5f);
    EXPECT_NEAR(seen[1], Extent(kPlayer), 1e-5f);
    EXPECT_EQ(m_context.m_ends, ends);
    // One test body covers all the cases, so the fixture is rebuilt by hand to keep one case's
    // change from hiding the next one's.
    TearDown();
    SetUp();
    // SetUp does not touch the level table, so the shell level that the last case selects has to
    // be dropped here or it would stay for later tests.
    Game::s_Game.GetLevelInfo().Shutdown();
  }
}

}  // namespace
