// Holds only what start-up, the level and frame loops and object creation call so far.
#pragma once

#include <cstdint>

#include "object/animobjectfactory.h"
#include "object/gameobjectfactory.h"

class PlayerWeaponObject;

class AnimObjectFactoryPrivate : public IAnimObjectFactory {
 public:
  // The pools' sizes when the level data gives none (0 or less).
  static constexpr int kDefaultSoldiers = 45;
  static constexpr int kDefaultAvatarBodies = 5;
  static constexpr int kDefaultPlayerWeapons = 6;

  // Makes the level's pools "Soldiers", "AvatarBodies" and "PlayerWeapons" from the level data's
  // counts (the defaults above where a count is not positive); none recycles.
  static void Init();
  // Empties the three pools (a level restart).
  static void Reset();
  // Frees the three pools (the level's end).
  static void Shutdown();

  // No character definitions are loaded yet, so no type has one.
  CSoldierObject* AllocateObject(int typeId, int objectClass, BSObject* owner) override;
  void DeallocateObject(CSoldierObject* object) override;
  // A first-person weapon of the definition from the "PlayerWeapons" pool, its properties, model
  // and skeleton filled; null for an unknown definition or a pool with no free slot.
  static PlayerWeaponObject* CreateObjectPlayerWeapon(uint32_t definitionId);
  // Gives a first-person weapon back to its pool; one of no pool is deleted.
  static void ReleaseObject(PlayerWeaponObject* object);

  static GameObjectFactory m_soldierFactory;
  // Animated objects and the multiplayer players' bodies.
  static GameObjectFactory m_avatarBodyFactory;
  // First-person weapons and arms.
  static GameObjectFactory m_playerWeaponFactory;
};
