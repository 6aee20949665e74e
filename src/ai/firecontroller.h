// Holds only what a soldier's throws need so far.
#pragma once

#include <cstdint>

class CWeapon;
class SoldierAI;

// Pulls the trigger of one of a soldier's weapon slots for a burst. The aim error, the mounted
// gun's slewing and the check for a clear throw are not built yet.
class FireController {
 public:
  // A throw's speed grows with the square root of the distance to the target, up to this.
  static constexpr float kMaxThrowSpeed = 2.0f;
  static constexpr float kThrowSpeedPerRootDistance = 0.35f;

  void Init(SoldierAI* soldier) { m_pSoldier = soldier; }
  // A thrown projectile at the soldier's last computed target sets the weapon's speed factor first.
  void StartFiring(int bullets, int slot, float fireDirectionBase);
  // A grenade that was shown for the throw is hidden again.
  void StopFiring();
  bool IsFiring() const { return m_firing != 0; }
  int GetBulletsToFire() const { return m_bulletsToFire; }

 private:
  SoldierAI* m_pSoldier = nullptr;
  CWeapon* m_pWeapon = nullptr;
  int32_t m_slot = 0;
  int32_t m_firing = 0;
  int32_t m_bulletsToFire = 0;
  int32_t m_bulletsFired = 0;
  float m_fireDirectionBase = 0.0f;
};
