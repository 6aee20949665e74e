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
  // The same on one partition of the model (the mounted gun's body or its belt).
  virtual void PlayWeaponAnimationOnPartition(PlayerWeaponObject& weapon, const char* name, int eventId, int partition,
                                              float blend);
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
  // The gun stops shooting and ends its firing loop.
  virtual void StopFiring(CWeapon& gun);
  virtual void PlayDryFireSound(CWeapon& gun);
  // Whether the pad's controller definition toggles aiming.
  virtual bool IsAimToggle(int pad);
  // The melee blow's rumble on the pad.
  virtual void MeleeRumble(int pad);
};

// The owners the binding gives a first-person script and what the smaller scripts do through
// them: every call is skipped while the owner it needs is missing.
class FirstPersonHands {
 public:
  void SetOwners(PlayerWeaponObject* weapon, PlayerArms* arms) {
    m_pWeaponObject = weapon;
    m_pArms = arms;
  }
  void SetRig(FirstPersonRig& rig) { m_pRig = &rig; }
  PlayerWeaponObject* GetWeaponObject() const { return m_pWeaponObject; }
  PlayerArms* GetArms() const { return m_pArms; }
  FirstPersonRig& Rig() const { return *m_pRig; }

  Player* GetPlayerOwner() const { return FirstPersonPlayer(m_pWeaponObject); }
  CWeapon* Gun() const { return FirstPersonGun(m_pWeaponObject); }
  int16_t Clip() const;
  int16_t Reserve() const;
  // The definition's two kick values on the player.
  void Kick() const;
  void SetReady(int ready) const;
  void SetSwitchable(int switchable) const;
  // The player's TriggerScriptEvent(id, 0); nothing without a player.
  void SendSwapEvent(uint32_t id) const;
  void PlayWeapon(const char* name, int eventId = -1, float blend = 0.0f) const;
  void PlayWeaponOnPartition(const char* name, int partition, int eventId = -1, float blend = 0.0f) const;
  void PlayArms(const char* name, int eventId, int partition = 0, float blend = 0.0f) const;
  void PlaySpine(const char* name, int partition, int eventId, float blend) const;
  void StopFiring() const;
  // Arms and weapon hidden, and the spine's get-up pose for the player's stance reporting doneEvent.
  void StartRevivePose(uint32_t doneEvent) const;
  // Arms and weapon shown again, and 24 to the player's revive state.
  void EndRevivePose() const;

 private:
  PlayerWeaponObject* m_pWeaponObject = nullptr;
  PlayerArms* m_pArms = nullptr;
  FirstPersonRig* m_pRig = &FirstPersonRig::Real();
};
