// Holds only what start-up, the level and frame loops and object creation call so far.
#include "object/animobjectfactoryprivate.h"

#include <algorithm>
#include <new>

#include "corelib/sysprint.h"
#include "game_logic/leveldata.h"
#include "object/animobject.h"
#include "object/soldierobject.h"
#include "player/avatarbody.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"

GameObjectFactory AnimObjectFactoryPrivate::m_soldierFactory;
GameObjectFactory AnimObjectFactoryPrivate::m_avatarBodyFactory;
GameObjectFactory AnimObjectFactoryPrivate::m_playerWeaponFactory;

namespace {

int CountOrDefault(int count, int fallback) { return count > 0 ? count : fallback; }

}  // namespace

void AnimObjectFactoryPrivate::Init() {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  const int soldiers = CountOrDefault(level ? level->m_soldierCount : 0, kDefaultSoldiers);
  const int bodies = CountOrDefault(level ? level->m_avatarBodyCount : 0, kDefaultAvatarBodies);
  const int weapons = CountOrDefault(level ? level->m_playerWeaponCount : 0, kDefaultPlayerWeapons);
  // A slot of a shared pool holds the largest of the classes made from it.
  const int bodyBytes = int(std::max(sizeof(CAnimObject), sizeof(CAvatarBody)));
  const int weaponBytes = int(std::max(sizeof(PlayerWeaponObject), sizeof(PlayerArms)));
  m_soldierFactory.Init("Soldiers", int(sizeof(CSoldierObject)), soldiers, 0.0f);
  m_avatarBodyFactory.Init("AvatarBodies", bodyBytes, bodies, 0.0f);
  m_playerWeaponFactory.Init("PlayerWeapons", weaponBytes, weapons, 0.0f);
}

void AnimObjectFactoryPrivate::Reset() {
  m_soldierFactory.Reset();
  m_avatarBodyFactory.Reset();
  m_playerWeaponFactory.Reset();
}

void AnimObjectFactoryPrivate::Shutdown() {
  m_soldierFactory.Shutdown();
  m_avatarBodyFactory.Shutdown();
  m_playerWeaponFactory.Shutdown();
}

CSoldierObject* AnimObjectFactoryPrivate::AllocateObject(int /*typeId*/, int /*objectClass*/, BSObject* /*owner*/) {
  return nullptr;
}

void AnimObjectFactoryPrivate::DeallocateObject(CSoldierObject* object) { delete object; }

PlayerWeaponObject* AnimObjectFactoryPrivate::CreateObjectPlayerWeapon(uint32_t definitionId) {
  const ResourceManager::PlayerWeaponDefStruct* def = PlayerWeaponObject::FindDefinition(definitionId);
  if (!def) return nullptr;
  unsigned char* slot = nullptr;
  unsigned char* memory = m_playerWeaponFactory.GetMemoryForInstance(slot);
  if (!memory) {
    SysPrintMsg("AnimObjectFactory: no free first-person weapon for %08x\n", definitionId);
    return nullptr;
  }
  auto* object = new (memory) PlayerWeaponObject;
  m_playerWeaponFactory.FinishCreation(object, slot);
  object->InitProperties(int(definitionId));
  object->FillOutData(*def);
  return object;
}

void AnimObjectFactoryPrivate::ReleaseObject(PlayerWeaponObject* object) {
  if (object) object->IGO_Destroy();
}
