#pragma once
// The built-in animated-object factory: the level's three pools ("Soldiers", "AvatarBodies",
// "PlayerWeapons") and the creation of each object class from its definition.

#include <cstdint>

#include "object/animobjectfactory.h"
#include "object/gameobjectfactory.h"

struct CAnimObjDef;
class CSoldierObject;
class PlayerArms;
class PlayerWeaponObject;
namespace ResourceManager {
struct PlayerWeaponDefStruct;
}

class AnimObjectFactoryPrivate : public IAnimObjectFactory {
 public:
  // The pools' sizes when the level data gives none (0 or less).
  static constexpr int kDefaultSoldiers = 45;
  static constexpr int kDefaultAvatarBodies = 5;
  static constexpr int kDefaultPlayerWeapons = 6;

  // Sorts the level's definitions by name CRC (signed), then makes the pools from the level
  // data's counts (the defaults above where a count is not positive); none recycles.
  static void Init();
  // Empties the three pools (a level restart); the definitions stay.
  static void Reset();
  // Unloads every state file and all character collision data, frees the three pools, then the
  // definitions with their meshes (the level's end).
  static void Shutdown();

  // Prints the class asked for; classes 5 and 6 (and unknown ones) give null.
  CAnimObject* AllocateObject(unsigned crc, EObjectClass cls, BSObject* script) override;
  void ChangeAvatarSkin(CAvatarBody* body, unsigned crc) override;

  // Skeleton, Init, meshes 0-2 on the render node's levels, hit boxes, visibility, scale, level
  // of detail. False when the object's Init refuses it.
  static bool FillOutData(CAnimObjDef& def, CAnimObject& object);
  static CAnimObject* CreateObjectAnim(CAnimObjDef& def, BSObject* script);
  static CAvatarBody* CreateObjectAnim3rdPerson(CAnimObjDef& def, BSObject* script);
  // A soldier from the "Soldiers" pool set up from its definition: name selector, script, the
  // common set-up, its skeleton's scale and animation controller, and what it takes over from
  // the definition.
  static CSoldierObject* CreateObjectSoldier(CAnimObjDef& def, BSObject* script);
  // A first-person weapon of the definition from the "PlayerWeapons" pool, its properties, model
  // and skeleton filled; null for an unknown definition or a pool with no free slot.
  static PlayerWeaponObject* CreateObjectPlayerWeapon(uint32_t definitionId);
  // First-person arms of the definition from the "PlayerWeapons" pool, skeleton and skinned mesh
  // bound, scale 1, bound to `script`; null for an unknown definition or a full pool.
  static PlayerArms* CreateObjectPlayerArms(uint32_t definitionId, BSObject* script);
  // Gives a first-person weapon back to its pool; one of no pool is deleted.
  static void ReleaseObject(PlayerWeaponObject* object);
  using IAnimObjectFactory::ReleaseObject;

  static GameObjectFactory m_soldierFactory;
  // Animated objects and the multiplayer players' bodies.
  static GameObjectFactory m_avatarBodyFactory;
  // First-person weapons and arms.
  static GameObjectFactory m_playerWeaponFactory;
};
