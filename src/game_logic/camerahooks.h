#pragma once
// The game's answers to what the cameras ask above the display and the scene: the heads-up
// display each camera carries (SCameraHooks), and the pad input, key maps and pause screen of the
// free-fly development camera (SFreeFlyCameraHooks).

#include "input/inputmanager.h"

// The key map of pad 0 while the free-fly camera flies; ends with {0xFFFF, 0xFFFF}.
extern KEYMAP g_debug_fly_keymap[];

// Installs both hook sets; InitCORE does it after the scene's hooks. A camera made before
// carries no HUD.
void InstallCameraHooks();
