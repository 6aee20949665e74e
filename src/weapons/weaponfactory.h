#pragma once
// Makes weapons from the level's "Weapons" pool.

#include "object/gameobjectfactory.h"

class CWeapon;
class SceneNode;
struct WeaponProperties;

class CWeaponFactory {
 public:
  static constexpr int kPoolSize = 250;

  // Level load (sixth fix-up phase): the factory and its pool.
  static void Init();
  // Level restart: every weapon gone, the pool empty.
  static void Reset();
  // Level end: the pool and the factory freed.
  static void Shutdown();

  // The player weapon definition's block, else the enemy weapon definition's, else null.
  static WeaponProperties* GetWeaponPropertiesByCRC(int crc);
  // Null for crc 0, for a weapon without properties and when the pool is full.
  static CWeapon* CreateWeapon(int crc, SceneNode* owner, int ammo);
  static void DestroyWeapon(CWeapon* weapon);
  // Null before Init.
  static GameObjectFactory* GetPool();
};
