// Holds only what the player starts, the gag actions, the multiplayer round, the soldiers, the
// explosions and the weapon scripts call so far.
#pragma once

#include "corelib/math_vector.h"
#include "object/pickupinfo.h"

class CCamera;
class CWeapon;
class Player;
class SceneNode;

// An avatar of the scene (CScene::GetAvatar): a player or another controlled body.
class IAvatarContext {
 public:
  // Control masks of Enable and Disable that the attach and lock actions use.
  static constexpr unsigned long kControlAttached = 0x10;
  static constexpr unsigned long kControlMove = 0x300;
  static constexpr unsigned long kControlLocked = 0x800;
  // The bit soldiers test, and the bit set while aiming down the sights.
  static constexpr unsigned long kControlSoldierCheck = 0x2000;
  static constexpr unsigned long kControlAimingDownSights = 0x2000000;
  // Set while the avatar is on a mounted gun.
  static constexpr unsigned long kStateOnMountedGun = 0x2000;

  virtual ~IAvatarContext() = default;
  // The Player, or null.
  virtual Player* AsPlayer() { return nullptr; }
  // 0 none, 1 and 2 the two multiplayer teams.
  virtual int GetTeamEnum() const { return 0; }
  // Above 0 while alive.
  virtual float GetHealth() const { return 0.0f; }
  virtual float GetHealthMax() const { return 0.0f; }
  virtual void SetHealth(float /*health*/) {}
  // Null when the avatar has none.
  virtual CWeapon* GetCurrentWeapon() const { return nullptr; }
  virtual CWeapon* GetPrimaryWeapon() const { return nullptr; }
  virtual CWeapon* GetSecondaryWeapon() const { return nullptr; }
  virtual CWeapon* GetGrenadeWeapon() const { return nullptr; }
  // 1 UK, 2 RU, 3 GE, anything else US.
  virtual int GetNationality() const { return 0; }
  // 1 sniper, 2 heavy weapons, 3 rifleman, 4 general, anything else infantry.
  virtual int GetCurrentMPClass() const { return 0; }
  // Seconds left on the HUD timer.
  virtual float GetHudTimer() const { return 0.0f; }
  // The objectives' carried items: the bomb, and the flag of capture the flag with its type.
  virtual bool HasBomb() const { return false; }
  virtual void SetHasBomb(bool /*has*/) {}
  virtual bool CTFHasFlag() const { return false; }
  virtual void SetCTFHasFlag(bool /*has*/) {}
  virtual EPowerupType GetCTFFlagType() const { return POWERUP_NONE; }
  virtual void SetCTFFlagType(EPowerupType /*type*/) {}
  virtual void SetCTFDropZoneInfo(int /*id*/, CVector3& /*position*/) {}
  // A dying avatar leaves its gear behind.
  virtual void DropGearPack() {}
  // 0-3.
  virtual int GetPlayerIndex() const { return 0; }
  // The avatar's scene node, or null.
  virtual SceneNode* GetSceneNode() { return nullptr; }
  virtual void Enable(unsigned long /*mask*/) {}
  virtual void Disable(unsigned long /*mask*/) {}
  // The camera the avatar's view is drawn from, or null.
  virtual CCamera* GetCamera() const { return nullptr; }
  virtual void Respawn() {}
  virtual void OnPlayerDied() {}
  // The spread factor of the avatar's shots.
  virtual float GetAccuracy() const { return 1.0f; }
  // Whether any bit of the mask is enabled.
  virtual bool IsEnabled(unsigned long /*mask*/) const { return false; }
  virtual void StartDeathSequence() {}
  virtual void ModifyHealth(float /*delta*/) {}
  // The aim input of this frame (0..255).
  virtual void AimWeapon(int /*value*/) {}
  // Nothing except for a multiplayer player, whose body loses its helmet along the direction.
  virtual void ReactToExplosion(const CVector3& /*explosionPosition*/, const CVector3& /*direction*/, float /*radius*/,
                                float /*ratio*/) {}
};
