#pragma once
// What the first-person weapon scripts do to the models and the gun they drive: the animations
// they play on the weapon object and the arms, the animation controls they ask after, and the
// calls that make the weapon object and its gun shoot, reload and sound. The scripts read the
// state of their weapon object, gun, arms and player directly; only these calls go through the
// rig, which plays them for real unless a script is given another one (a test's recorder).

#include <cstdint>

#include "weapons/weapon.h"

class FirstPersonRig;

class Player;
class PlayerArms;
class PlayerWeaponObject;

// What every first-person script asks of the weapon object it drives (null answers none).
// The player who holds the weapon object; null without one.
Player* FirstPersonPlayer(const PlayerWeaponObject* weapon);
CWeapon* FirstPersonGun(const PlayerWeaponObject* weapon);
// Whether the weapon's own animation set (hands false) or its hands' set has the control.
bool FirstPersonHasAnim(FirstPersonRig& rig, const PlayerWeaponObject* weapon, bool hands, uint32_t nameCrc);

class FirstPersonRig {
 public:
  virtual ~FirstPersonRig() = default;

  // The rig every script starts with: the calls go to the objects named.
  static FirstPersonRig& Real();

  // "<folder>:<name>" on the weapon model; eventId (-1 none) reaches the script at its end.
  virtual void PlayWeaponAnimation(PlayerWeaponObject& weapon, const char* name, int eventId, float blend);
  // "<folder>Hands:<name>" on the arms.
  virtual void PlayArmsAnimation(PlayerArms& arms, PlayerWeaponObject& weapon, const char* name, int partition,
                                 int eventId, float blend);
  // "Spine:<name>" on the arms.
  virtual void PlaySpineAnimation(PlayerArms& arms, const char* name, int partition, int eventId, float blend);
  // Whether the animation set (a weapon's or its hands' state id) has a control of that name CRC.
  virtual bool ControlExists(uint32_t animationSet, uint32_t nameCrc);

  virtual void Shoot(PlayerWeaponObject& weapon, EWeaponShootType type, int count);
  virtual void StartReloading(PlayerWeaponObject& weapon);
  virtual void DoneReloading(PlayerWeaponObject& weapon);
  // The gun throws what it holds (a grenade) with that strength and fuse (frames).
  virtual void Throw(CWeapon& gun, float strength, float fuse);
  virtual void EndFiringLoop(CWeapon& gun);
  virtual void PlayDryFireSound(CWeapon& gun);
  // Whether the pad's controller definition toggles aiming.
  virtual bool IsAimToggle(int pad);
  // The melee blow's rumble on the pad.
  virtual void MeleeRumble(int pad);
};
