// The hooks start-up gives the cameras: each camera's heads-up display, and the free-fly camera's
// pad, key maps and pause screen, each reaching the subsystem that answers it.
#include "game_logic/camerahooks.h"

#include <gtest/gtest.h>

#include <set>

#include "display/camera.h"
#include "fixture.h"
#include "game_logic/startup.h"
#include "scene/freeflycamera.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"

namespace {

using CameraHooks = GameFixture;

TEST_F(CameraHooks, StartUpGivesEveryCameraItsHeadsUpDisplay) {
  // Hooks are global to the process and an earlier test may have installed them, so they are
  // emptied to get the state before start-up.
  CCamera::SetHooks(SCameraHooks());
  {
    CCamera before;
    EXPECT_EQ(before.GetHUD(), nullptr) << "no hooks: no HUD";
    // Initializing has to work without a display as well.
    before.Initialize(1);
  }
  GameMain_Startup();
  CCamera camera;
  ASSERT_NE(camera.GetHUD(), nullptr);
  camera.Initialize(2);
  EXPECT_EQ(camera.GetHUD()->GetViewIndex(), 2);
  EXPECT_EQ(CHeadsUpDisplay::ms_pActiveHUD, camera.GetHUD());
}

TEST_F(CameraHooks, TheFreeFlyCameraReadsPadZeroSwitchesItsKeyMapAndSeesThePause) {
  // Emptied first, so that the pointers found below can only be the ones start-up installed.
  SetFreeFlyCameraHooks(SFreeFlyCameraHooks());
  GameMain_Startup();
  const SFreeFlyCameraHooks& hooks = GetFreeFlyCameraHooks();
  ASSERT_NE(hooks.m_pfnPadValue, nullptr);
  ASSERT_NE(hooks.m_pfnInstallKeymap, nullptr);
  ASSERT_NE(hooks.m_pfnIsPaused, nullptr);

  // The input manager is shared by the whole process, so the map in use is kept and put back once
  // the hooks have switched it.
  const KEYMAP* const saved = g_inputMgr.GetKeymap(0);
  g_inputMgr.SetController(0, 0);
  g_inputMgr.Reset();
  g_inputMgr.SetValueForTest(0, 0x29, 77);
  // Only event 0x29 was given a value; its neighbour 0x2A reading 0 shows that the hook passes the
  // event on.
  EXPECT_EQ(hooks.m_pfnPadValue(0x29), 77);
  EXPECT_EQ(hooks.m_pfnPadValue(0x2A), 0);
  hooks.m_pfnInstallKeymap(true);
  EXPECT_EQ(g_inputMgr.GetKeymap(0), g_debug_fly_keymap);
  hooks.m_pfnInstallKeymap(false);
  EXPECT_EQ(g_inputMgr.GetKeymap(0), g_keymap);
  g_inputMgr.Reset();
  g_inputMgr.SetController(0, CInputManager::kNoPort);
  g_inputMgr.SetKeymap(0, const_cast<KEYMAP*>(saved));

  EXPECT_FALSE(hooks.m_pfnIsPaused());
  g_PauseScreen.PauseGame(CPauseMenu::PAUSE_TUTORIAL, 0);
  EXPECT_TRUE(hooks.m_pfnIsPaused());
  g_PauseScreen.UnpauseGame(CPauseMenu::PAUSE_TUTORIAL, 0);
  EXPECT_FALSE(hooks.m_pfnIsPaused());
}

// The fly map binds the sticks; exit, reset and hold are read from events no control sets.
TEST(CameraHooksKeymap, FlyKeyMapLeavesExitResetAndHoldUnbound) {
  // A set folds repeated events together, so the pairs are counted separately.
  std::set<int> events;
  int pairs = 0;
  while (g_debug_fly_keymap[pairs].event != 0xFFFF) events.insert(g_debug_fly_keymap[pairs++].event);
  EXPECT_EQ(pairs, 18);
  // The loop stops with pairs at the end entry, index 18, whose button carries the end mark as
  // well as its event.
  EXPECT_EQ(g_debug_fly_keymap[pairs].button, 0xFFFF);
  for (int event : {0xEC, 0x4D, 0x2F}) EXPECT_EQ(events.count(event), 0u) << event;
  for (int event : {0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E}) EXPECT_EQ(events.count(event), 1u) << event;
}

}  // namespace
