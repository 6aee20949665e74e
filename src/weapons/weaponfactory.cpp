/*
 * Builds CWeapon objects inside the slots of one shared pool and looks up weapon properties by
 * CRC. Init must come before the first creation; until then, and after Shutdown, creating gives
 * null and Reset does nothing. Creation checks the properties before it asks for a slot, so an
 * unknown CRC uses none. Destroying a weapon only marks it.
 */
#include "weapons/weaponfactory.h"

#include <new>

#include "player/playerweaponobject.h"
#include "weapons/weapon.h"

namespace {

struct Factory {
  GameObjectFactory pool;
};

Factory* s_pFactory = nullptr;

}  // namespace

void CWeaponFactory::Init() {
  // A repeated Init keeps the factory it has but sets the pool up again.
  if (!s_pFactory) s_pFactory = new (std::nothrow) Factory;
  if (!s_pFactory) return;
  s_pFactory->pool.Init("Weapons", int(sizeof(CWeapon)), kPoolSize, 0.0f);
}

void CWeaponFactory::Reset() {
  if (s_pFactory) s_pFactory->pool.Reset();
}

void CWeaponFactory::Shutdown() {
  if (!s_pFactory) return;
  s_pFactory->pool.Shutdown();
  delete s_pFactory;
  s_pFactory = nullptr;
}

GameObjectFactory* CWeaponFactory::GetPool() { return s_pFactory ? &s_pFactory->pool : nullptr; }

// A player weapon's definition is preferred to a computer one's of the same name.
WeaponProperties* CWeaponFactory::GetWeaponPropertiesByCRC(int crc) {
  if (ResourceManager::PlayerWeaponDefStruct* def = PlayerWeaponObject::FindDefinition(uint32_t(crc)))
    return &def->m_props;
  ResourceManager::EnemyWeaponDefStruct* def = CWeapon::FindDefinition(unsigned(crc));
  return def ? &def->m_props : nullptr;
}

CWeapon* CWeaponFactory::CreateWeapon(int crc, SceneNode* owner, int ammo) {
  if (crc == 0 || !s_pFactory) return nullptr;
  WeaponProperties* props = GetWeaponPropertiesByCRC(crc);
  if (!props) return nullptr;
  CWeapon::InitStruct init;
  init.weaponCrc = uint32_t(crc);
  init.properties = props;
  init.owner = owner;
  init.ammo = int16_t(ammo);
  unsigned char* slot = nullptr;
  unsigned char* memory = s_pFactory->pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;
  // Built in place in pool memory, so plain delete must not be used on it.
  auto* weapon = new (memory) CWeapon(init);
  s_pFactory->pool.FinishCreation(weapon, slot);
  return weapon;
}

void CWeaponFactory::DestroyWeapon(CWeapon* weapon) {
  if (weapon) weapon->MarkForDestruction(1);
}
