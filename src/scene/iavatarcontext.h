#pragma once
// The face a player's avatar shows to the rest of the game: the HUD, the AI, triggers and
// objectives, weapons and scripts talk to an avatar through it without knowing the concrete
// player class. Nearly every operation has a harmless default, so an avatar that lacks a
// feature (bombs, flags, classes in single player) answers "no". It lives with the scene,
// which keeps the avatars; the one operation that needs the game above the scene, the gear-pack
// drop, is defined with the player (player/avatargearpack.cpp): code that makes an avatar links
// the player.

#include <cstdint>

#include "corelib/math_vector.h"
#include "scene/icontrolled.h"

class BSObject;
class CCamera;
class CHearingVolume;
class CMatrix;
class CSAEntry;
class CWeapon;
class DamageEvent;
class NetAvatarContext;
class Player;
class SceneNode;
enum EPowerupType : int32_t;

// The grenade kinds a player can switch to.
enum GRENADE_TYPES : int32_t {};

// An avatar of the scene (CScene::GetAvatar): a player or another controlled body. The scene
// node it lives as is reached through GetSceneNode.
class IAvatarContext : public IControlled {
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

  // The multiplayer classes (MultiplayerClasses::Type); -1 none.
  static constexpr int kNoClass = -1;
  // The gear packs of classes 0 to 3: dump-object kinds.
  static constexpr uint32_t kGearPackKind[4] = {0x932905C8, 0x11673D3C, 0x4E845312, 0xF69F32C4};
  // Class 4 drops no pack; in the elimination game mode it leaves a bazooka instead.
  static constexpr int kClassGeneral = 4;
  static constexpr uint32_t kEliminationGameMode = 11;
  // The pack's power-up type, and how long it lies before it goes, in seconds.
  static constexpr int kGearPackPowerupType = 6;
  static constexpr float kGearPackLifetimeSeconds = 15.0f;
  // The downward ray that finds the ground under the avatar: its start above the feet, its
  // length below them, and its collision id (environment only).
  static constexpr float kGearPackRayRise = 0.2f;
  static constexpr float kGearPackRayDepth = 20.0f;
  static constexpr int kGearPackRayId = 19;

  ~IAvatarContext() override = default;

  // The Player, or null.
  Player* AsPlayer() override { return nullptr; }
  const Player* AsPlayer() const override { return nullptr; }
  virtual NetAvatarContext* AsNetAvatarContext() { return nullptr; }
  virtual const NetAvatarContext* AsNetAvatarContext() const { return nullptr; }
  virtual void Init_GameStart() {}
  virtual void Respawn() {}
  virtual void StartDeathSequence() {}
  virtual void StartLookAtTarget(SceneNode* /*target*/, float /*time*/) {}
  virtual void StartLookAtTarget(const CVector3& /*target*/, float /*time*/) {}
  virtual void StopLookAtTarget() {}
  virtual float GetHealth() const = 0;
  virtual float GetHealthMax() const = 0;
  // True when the health changed.
  virtual bool SetHealth(float health) = 0;
  // True when the health changed.
  virtual bool ModifyHealth(float /*delta*/) { return false; }
  virtual bool ModifyHealth(float /*delta*/, const DamageEvent& /*event*/) { return false; }
  // Whether any bit of the mask is enabled.
  virtual bool IsEnabled(unsigned long /*mask*/) const { return false; }
  virtual void Enable(unsigned long /*mask*/) {}
  virtual void Disable(unsigned long /*mask*/) {}
  virtual CWeapon* GetCurrentWeapon() const { return nullptr; }
  virtual CWeapon* GetPrimaryWeapon() const { return nullptr; }
  virtual CWeapon* GetSecondaryWeapon() const { return nullptr; }
  virtual CWeapon* GetGrenadeWeapon() const { return nullptr; }
  virtual bool IsWeaponHidden() const { return false; }
  // The aim input of this frame (0..255).
  virtual void AimWeapon(int /*value*/) {}
  virtual void SwitchWeapon() {}
  virtual void SwitchGrenade(GRENADE_TYPES /*type*/) {}
  virtual void ShootWeapon() {}
  virtual void ReloadWeapon() {}
  virtual void MeleeAttack() {}
  virtual void ActivateMedkit() {}
  // The spread factor of the avatar's shots.
  virtual float GetAccuracy() const { return 0.0f; }
  // 0-3.
  virtual int GetPlayerIndex() const { return 0; }
  // 0 none, 1 and 2 the two multiplayer teams.
  virtual int GetTeamEnum() const { return 1; }
  virtual int GetNationality() const { return 0; }
  // The camera the avatar's view is drawn from, or null.
  virtual CCamera* GetCamera() const { return nullptr; }
  virtual CHearingVolume* GetHearingVolume() { return nullptr; }
  // Nothing except for a multiplayer player, whose body loses its helmet along the direction.
  virtual void ReactToExplosion(const CVector3& /*explosionPosition*/, const CVector3& /*direction*/, float /*radius*/,
                                float /*ratio*/) {}
  // Leaves the current class's gear pack on the ground under the avatar (a dump object that
  // lies 15 s); class 4 in the elimination mode leaves a bazooka instead. Nothing for a class
  // without a pack, or when the avatar has no scene node.
  virtual void DropGearPack();
  virtual void SetHudTimer(float /*seconds*/) {}
  virtual float GetHudTimer() const { return 0.0f; }
  virtual bool HasBomb() { return false; }
  virtual void SetHasBomb(bool /*has*/) {}
  virtual bool CTFHasFlag() const { return false; }
  virtual void SetCTFHasFlag(bool /*has*/) {}
  virtual EPowerupType GetCTFFlagType() const { return EPowerupType(7); }
  virtual void SetCTFFlagType(EPowerupType /*type*/) {}
  virtual void SetCTFDropZoneInfo(int /*zone*/, CVector3& /*position*/) {}
  // The multiplayer class (MultiplayerClasses::Type), kNoClass for none.
  virtual int GetCurrentMPClass() const { return kNoClass; }
  // Switches the multiplayer class; nothing for an avatar without classes.
  virtual void SetCurrentMPClass(int /*type*/, bool /*force*/) {}
  // The class the elimination general had before he took the bazooka, given back when he loses
  // it; kNoClass when none was kept.
  virtual int GetSavedMPClass() const { return kNoClass; }
  virtual void SetSavedMPClass(int /*type*/) {}
  // The team that carries the bomb of a bomb run (ETeam number, 0 none).
  virtual int GetBombTeam() const { return 0; }
  virtual void SetBombTeam(int /*team*/) {}
  // A split-screen multiplayer player (PlayerMP).
  virtual bool IsMultiplayerPlayer() const { return false; }
  virtual bool IsProne() const { return false; }
  // From the start of the death sequence until respawn or revive.
  virtual bool IsDying() const { return false; }
  // The context-sensitive actions offered to the avatar: a player's prompts. Add is false when
  // the entry was dropped; Remove when none had the id.
  virtual bool AddCSA(const CSAEntry* /*entry*/) { return false; }
  virtual bool RemoveCSA(int /*id*/) { return false; }
  // The action in focus, or null.
  virtual CSAEntry* GetCSA() const { return nullptr; }
  // Mounted guns: whether the avatar may take a gun or leave the one it holds now, and taking
  // (the gun type, where the gun stands) and leaving (forced: at once). An avatar without mounted
  // guns may do neither.
  virtual bool CanAttachToMMG() const { return false; }
  virtual bool CanDetachFromMMG() const { return false; }
  virtual void AttachToMMG(int /*weaponCRC*/, const CMatrix& /*place*/) {}
  virtual void DetachFromMMG(bool /*force*/) {}
  // Zeroes the movement and turn input of the avatar's next update.
  virtual void RequestFreezeInput() {}

  // The avatar's scene node, or null.
  virtual SceneNode* GetSceneNode() { return nullptr; }
  virtual void OnPlayerDied() {}

  // What the multiplayer stations (class power-ups, bazooka racks, territories, command posts)
  // ask of an avatar; an avatar without the feature answers "no" and ignores the rest.
  // The class upgrade, which the avatar keeps until its next respawn.
  virtual void UpgradeClass() {}
  virtual bool HasClassUpgrade() const { return false; }
  // The current weapon is the bazooka.
  virtual bool HasBazooka() const { return false; }
  // Takes up the bazooka the rack object hands out, remembering the rack.
  virtual void SwitchBazooka(BSObject* /*source*/) {}
  // 0 or 1 as seen by team 1 (mirrored for team 2); 2 none.
  virtual void SetTerritory(int /*territory*/) {}
  // Offers or withdraws the change to the next class.
  virtual void AddNextClassChangeCSA() {}
  virtual void RemoveNextClassChangeCSA() {}
};
