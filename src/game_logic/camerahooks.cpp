/*
 * Supplies the cameras with plain functions for things above their layer: making, initialising and
 * deleting a CHeadsUpDisplay, and reading pad 0, switching its key map and testing for a pause.
 * InstallCameraHooks fills one hook struct for each group and hands both over.
 */
#include "game_logic/camerahooks.h"

#include "display/camera.h"
#include "scene/freeflycamera.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"

namespace {

CHeadsUpDisplay* CreateHUD() { return new CHeadsUpDisplay; }

void InitializeHUD(CHeadsUpDisplay& hud, int viewportIndex) { hud.Initialize(viewportIndex); }

// Deletes what CreateHUD made, so allocation and release stay on the same side of the hooks.
void DestroyHUD(CHeadsUpDisplay* hud) { delete hud; }

int PadValue(int event) { return g_inputMgr.GetValue(0, event, 0, 0); }

void InstallKeymap(bool fly) { g_inputMgr.SetKeymap(0, fly ? g_debug_fly_keymap : g_keymap); }

// Any non-zero pause type counts as paused.
bool IsPaused() { return g_PauseScreen.m_pauseType != 0; }

}  // namespace

KEYMAP g_debug_fly_keymap[] = {
    {0x00, 0x000D}, {0x89, 0x0800}, {0x29, 0x0011}, {0x2A, 0x0012}, {0x2B, 0x0016},   {0x2C, 0x0010}, {0x2D, 0x0017},
    {0x2E, 0x000F}, {0x93, 0x0040}, {0x94, 0x0020}, {0x98, 0x0010}, {0x33, 0x0004},   {0x34, 0x0001}, {0x35, 0x0008},
    {0x8B, 0x0100}, {0x8C, 0x0080}, {0x8D, 0x0200}, {0x8E, 0x0400}, {0xFFFF, 0xFFFF},
};

void InstallCameraHooks() {
  SCameraHooks camera;
  camera.m_pfnCreateHUD = CreateHUD;
  camera.m_pfnInitializeHUD = InitializeHUD;
  camera.m_pfnDestroyHUD = DestroyHUD;
  CCamera::SetHooks(camera);

  SFreeFlyCameraHooks freeFly;
  freeFly.m_pfnPadValue = PadValue;
  freeFly.m_pfnInstallKeymap = InstallKeymap;
  freeFly.m_pfnIsPaused = IsPaused;
  SetFreeFlyCameraHooks(freeFly);
}
