// The free-fly development camera: while it is on, the first pad flies the scene's first camera
// through the level with the sticks instead of driving the player. Nothing in the shipped flow
// switches it on; the player's camera attachment and the camera shakes ask IsFreeFlyCameraOn.
#pragma once

#include "input/inputmanager.h"

// The key map of pad 0 while flying; ends with {0xFFFF, 0xFFFF}.
extern KEYMAP g_debug_fly_keymap[];

// Installs the fly key map (on) or the normal one (off) as key map 0 and keeps the flag.
void SetFreeFlyCamera(bool on);
bool IsFreeFlyCameraOn();
// Once per frame after the 3D pass: moves the scene's first camera by pad 0's sticks.
void FreeFlyCameraUpdate();
