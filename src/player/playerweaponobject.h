// Holds only what start-up, the level and frame loops and the gag actions call so far.
#pragma once

#include <vector>

#include "scene/scenenode.h"

// The first-person weapon the player holds. The stand-in keeps the script events it was given.
class PlayerWeaponObject : public SceneNode {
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

  PlayerWeaponObject* AsPlayerWeaponObject() override { return this; }
  void TriggerScriptEvent(int event, void* data) override;
  const std::vector<int>& GetScriptEvents() const { return m_events; }

 private:
  std::vector<int> m_events;
};
