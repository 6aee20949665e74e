// The free-fly development camera: while it is on, the first pad flies the scene's first camera
// through the level with the sticks instead of driving the player. Nothing in the shipped flow
// switches it on; the player's camera attachment and the camera shakes ask IsFreeFlyCameraOn.
#pragma once

// What the camera asks of the pad input and the pause screen, both above the scene; the game
// installs them at start-up. A hook left null is skipped: pad 0 reads 0 for every event, no key
// map is installed and the pause screen never shows.
struct SFreeFlyCameraHooks {
  // Pad 0's value of an input event.
  int (*m_pfnPadValue)(int event) = nullptr;
  // Installs the fly key map (true) or the normal one (false) as pad 0's key map.
  void (*m_pfnInstallKeymap)(bool fly) = nullptr;
  // Whether the pause screen is shown.
  bool (*m_pfnIsPaused)() = nullptr;
};

void SetFreeFlyCameraHooks(const SFreeFlyCameraHooks& hooks);
const SFreeFlyCameraHooks& GetFreeFlyCameraHooks();

// Installs the fly key map (on) or the normal one (off) as key map 0 and keeps the flag.
void SetFreeFlyCamera(bool on);
bool IsFreeFlyCameraOn();
// Once per frame after the 3D pass: moves the scene's first camera by pad 0's sticks.
void FreeFlyCameraUpdate();
