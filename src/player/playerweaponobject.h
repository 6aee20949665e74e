// Holds only what start-up and the level and frame loops call so far.
#pragma once

class PlayerWeaponObject {
 public:
  static void InitClass();
  static void Restart();
  static void Shutdown();
  // Callbacks of the first-person weapon's render bins (34: weapon and arms, 35: its flat
  // cards), installed by the scene's draw with null arguments. They switch the view to the
  // weapon's field of view and back; that waits for the player's camera, so they do nothing yet.
  static void InitPlayerWeaponRenderBin(void* arg);
  static void CleanupPlayerWeaponRenderBin(void* arg);
  static void InitPlayerWeaponCardRenderBin(void* arg);
  static void CleanupPlayerWeaponCardRenderBin(void* arg);
};
