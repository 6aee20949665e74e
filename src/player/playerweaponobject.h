// Holds only what start-up, the level and frame loops, the gag actions, the render bins, the
// weapons and the player's hiding of its weapons call so far.
#pragma once

#include <cstdint>
#include <vector>

#include "character/skeleton.h"
#include "player/playerweaponhandler.h"
#include "scene/scenenode.h"
#include "weapons/weapon.h"

class BSObject;
class CSprite;
class Player;

// The first-person weapon the player holds. The stand-in keeps the script events it was given.
class PlayerWeaponObject : public SceneNode {
 public:
  // The joints the mounted machine gun and its belt animate; built empty, filled by their owner.
  static Dornal::Character::Skeleton::Partition m_partitionMMG;
  static Dornal::Character::Skeleton::Partition m_partitionMMGBelt;
  // Registers the definition handler under "PlayerWeaponType" (made once).
  static void InitClass();
  // The level's definition of that CRC, else one lent through AddDefinition; null for neither.
  static ResourceManager::PlayerWeaponDefStruct* FindDefinition(uint32_t crc);
  // Lends a definition to FindDefinition until Shutdown (first lent wins on a repeated id).
  static void AddDefinition(ResourceManager::PlayerWeaponDefStruct* def);
  // The handler, or null before InitClass.
  static ResourceManager::PlayerWeaponHandler* GetHandler();
  static void Restart();
  // Frees the level's definitions (the handler stays registered) and forgets the lent ones.
  static void Shutdown();
  // Callbacks of the first-person weapon's render bins (34: weapon and arms, 35: its flat
  // cards), installed by the scene's draw with null arguments. Unless switched off, each ends the
  // main view, gives its camera the weapon's half field of view (init) or the player's own
  // (clean-up), rebinds the camera and begins the view again without clearing.
  static void InitPlayerWeaponRenderBin(void* arg);
  static void CleanupPlayerWeaponRenderBin(void* arg);
  static void InitPlayerWeaponCardRenderBin(void* arg);
  static void CleanupPlayerWeaponCardRenderBin(void* arg);
  static void EnableRenderBinCallbacks(bool enable) { s_renderBinCallbacksEnabled = enable; }
  // Half fields of view in radians per player (0 to 3). The weapon's follows the player's own
  // until set, and again after a set to 0 or less.
  static void SetWeaponHalfFov(int player, float halfAngle);
  static void SetPlayerHalfFov(int player, float halfAngle);
  static float GetWeaponHalfFov(int player);
  static float GetPlayerHalfFov(int player);

  PlayerWeaponObject* AsPlayerWeaponObject() override { return this; }
  void TriggerScriptEvent(int event, void* data) override;
  const std::vector<int>& GetScriptEvents() const { return m_events; }
  // The weapon the object shows (read for the rounds in its clip), or null.
  CWeapon* GetWeapon() const { return m_pWeapon; }
  void SetWeapon(CWeapon* weapon) { m_pWeapon = weapon; }
  // Stores the equipped flag and copies it into the weapon's equipped-by-player flag.
  void SetEquipped(bool equipped);
  bool IsEquipped() const { return m_equipped; }
  // The first-person model's iron sights shown or not; the model is not built: the flag is kept.
  void SetIronSights(bool on) { m_ironSights = on; }
  bool AreIronSightsOn() const { return m_ironSights; }
  // The weapon's definition id, its behaviour script's object (null for none) and the field of
  // view of aiming down its sights, in degrees.
  uint32_t m_weaponCrc = 0;
  BSObject* m_pScriptObject = nullptr;
  float m_aimFov = 0.0f;
  BSObject* GetScriptObject() const { return m_pScriptObject; }
  uint32_t GetWeaponCRC() const { return m_weaponCrc; }
  float GetAimFOV() const { return m_aimFov; }
  // The weapon's state value; 3 while its iron sights are shown.
  static constexpr int32_t kStateIdle = 0;
  static constexpr int32_t kStateIronSights = 3;
  int32_t m_weaponState = kStateIdle;
  // From the weapon's definition: a telescopic scope or ordinary sights.
  static constexpr int32_t kTelescopicSight = 3;
  int32_t m_sightType = 0;
  // From the weapon's definition: the full-view picture shown over the view (a sight) while the
  // overlay is switched on; null for none.
  CSprite* m_pAimOverlay = nullptr;
  bool m_overlayShown = false;
  // From the weapon's definition: how fast the player moves with it, and whether it may be
  // carried lying prone.
  float m_movementSpeedModifier = 1.0f;
  bool m_allowsProne = true;
  float GetMovementSpeedModifier() const { return m_movementSpeedModifier; }
  // The animation playback multiplier the player's movement sets.
  float m_playbackMultiplier = 1.0f;
  // Set by the weapon's scripts: when the sights may be raised, and when the weapon may be
  // switched away from.
  int32_t m_ready = 0;
  int32_t m_switchReady = 0;
  // Shown or hidden with the arms' display word by the arms' animation.
  int32_t m_displayWords[2] = {0, 0};
  // Hidden with the player's weapons (a static camera holds the view).
  bool m_hidden = false;
  // The player holding the object, set when the player takes it as its current weapon.
  Player* GetPlayer() const { return m_pPlayer; }
  void SetPlayer(Player* player) { m_pPlayer = player; }

 private:
  static void SwitchFieldOfView(bool toWeapon);

  std::vector<int> m_events;
  bool m_equipped = false;
  bool m_ironSights = false;
  CWeapon* m_pWeapon = nullptr;
  Player* m_pPlayer = nullptr;
  static bool s_renderBinCallbacksEnabled;
  static float s_weaponHalfFov[4];
  static float s_playerHalfFov[4];
};
