/*
 * Builds animated objects from definitions inside three fixed pools. Init sizes the pools, then
 * AllocateObject picks a creation function by class. Each of these finds its definition, takes a
 * slot, constructs the object in it and registers it with FinishCreation before filling it in, so
 * that a refused set-up can be handed back with IGO_Destroy. FillOutData is the set-up shared by
 * plain objects, third-person bodies and soldiers; first-person weapons and arms have definitions
 * and steps of their own.
 */
#include "object/animobjectfactoryprivate.h"

#include <algorithm>
#include <new>

#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "character/state.h"
#include "corelib/sysprint.h"
#include "gamerecords/leveldata.h"
#include "object/animobject.h"
#include "object/animobjhandler.h"
#include "object/soldierobject.h"
#include "player/avatarbody.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "scene/skinnedrendernode.h"

GameObjectFactory AnimObjectFactoryPrivate::m_soldierFactory;
GameObjectFactory AnimObjectFactoryPrivate::m_avatarBodyFactory;
GameObjectFactory AnimObjectFactoryPrivate::m_playerWeaponFactory;

namespace {

constexpr CSkinnedRenderNode::SKIN_LOD kSkinLevels[] = {CSkinnedRenderNode::SKIN_LOD_0, CSkinnedRenderNode::SKIN_LOD_1,
                                                        CSkinnedRenderNode::SKIN_LOD_2};

// Zero and negative counts both take the fallback: 0 soldiers with a fallback of 45 gives 45,
// while 12 gives 12.
int CountOrDefault(int count, int fallback) { return count > 0 ? count : fallback; }

CAnimObjDef* FindDef(unsigned crc) {
  AnimObjHandler* handler = IAnimObjectFactory::GetHandler();
  return handler ? handler->Find(crc) : nullptr;
}

void BindMeshes(const CAnimObjDef& def, CSkinnedRenderNode* node) {
  if (!node) return;
  for (int level = 0; level < 3; ++level) {
    // A level without a mesh is skipped, not cleared, so on a skin change the node keeps what it
    // had bound there.
    if (def.m_meshes[level]) node->BindMeshLOD(def.m_meshes[level], kSkinLevels[level]);
  }
}

// Pool memory for one object, or null when the pool is full.
unsigned char* PoolMemory(GameObjectFactory& pool, unsigned char*& slot) {
  if (pool.GetNumUsed() >= pool.GetCapacity()) return nullptr;
  return pool.GetMemoryForInstance(slot);
}

}  // namespace

void AnimObjectFactoryPrivate::Init() {
  if (AnimObjHandler* handler = GetHandler()) {
    handler->Sort();
    SysPrintMsg("AnimObjectFactory: %d animated-object definitions in the level\n", handler->GetNumDefinitions());
  }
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
  Dornal::Character::State::UnloadAll();
  Dornal::Character::CollisionData::UnloadAll();
  m_soldierFactory.Shutdown();
  m_avatarBodyFactory.Shutdown();
  m_playerWeaponFactory.Shutdown();
  // Runs after the pools are shut down, since objects made from them had the definitions' meshes
  // bound to their render nodes.
  if (AnimObjHandler* handler = GetHandler()) handler->Shutdown();
}

CAnimObject* AnimObjectFactoryPrivate::AllocateObject(unsigned crc, EObjectClass cls, BSObject* script) {
  SysPrintMsg("*** Animation Object Factory Allocation, type: %d\n", int(cls));
  switch (cls) {
    case OBJECT_CLASS_ANIM: {
      CAnimObjDef* def = FindDef(crc);
      return def ? CreateObjectAnim(*def, script) : nullptr;
    }
    case OBJECT_CLASS_SOLDIER: {
      CAnimObjDef* def = FindDef(crc);
      return def ? CreateObjectSoldier(*def, script) : nullptr;
    }
    case OBJECT_CLASS_PLAYER_WEAPON: {
      PlayerWeaponObject* weapon = CreateObjectPlayerWeapon(crc);
      // The weapon's creation function takes no script, so it is bound here, after the object has
      // been filled in.
      if (weapon) weapon->SetScript(script);
      return weapon;
    }
    case OBJECT_CLASS_PLAYER_ARMS:
      return CreateObjectPlayerArms(crc, script);
    case OBJECT_CLASS_ANIM_3RD_PERSON: {
      CAnimObjDef* def = FindDef(crc);
      return def ? CreateObjectAnim3rdPerson(*def, script) : nullptr;
    }
    case OBJECT_CLASS_PLAYER:
    case OBJECT_CLASS_BOT:
    default:
      return nullptr;
  }
}

void AnimObjectFactoryPrivate::ChangeAvatarSkin(CAvatarBody* body, unsigned crc) {
  const CAnimObjDef* def = body ? FindDef(crc) : nullptr;
  if (!def) return;
  BindMeshes(*def, body->GetSkinnedRenderNode());
  // A zero CRC means the definition names no helmet, and the body's present one is not changed.
  if (def->m_helmetCrc != 0) body->SetHelmetPropId(def->m_helmetCrc);
}

bool AnimObjectFactoryPrivate::FillOutData(CAnimObjDef& def, CAnimObject& object) {
  // The skeleton is bound ahead of Init, which connects it with the choreographer and opcode
  // handler.
  if (def.m_pSkeleton) object.GetSkeleton()->Bind(def.m_pSkeleton);
  // Init fails when the object got no render node. None of the steps below run then, and the
  // caller must destroy the object.
  if (!object.Init()) return false;
  BindMeshes(def, object.GetSkinnedRenderNode());
  object.BindLocationCollision(def.m_pCollisionData);
  object.SetAlwaysVisible(def.m_alwaysVisible);
  object.SetScale(def.m_scale);
  object.InitLOD();
  return true;
}

CAnimObject* AnimObjectFactoryPrivate::CreateObjectAnim(CAnimObjDef& def, BSObject* script) {
  unsigned char* slot = nullptr;
  unsigned char* memory = PoolMemory(m_avatarBodyFactory, slot);
  if (!memory) return nullptr;
  auto* object = new (memory) CAnimObject;
  // Registered with the pool before the set-up can fail, so that IGO_Destroy below can give the
  // slot back.
  m_avatarBodyFactory.FinishCreation(object, slot);
  if (!FillOutData(def, *object)) {
    object->IGO_Destroy();
    return nullptr;
  }
  object->SetCollisionId(CAnimObject::kNoCollisionId);
  object->SetScript(script);
  return object;
}

// Draws from the same pool as CreateObjectAnim, so its capacity limits both together: with the
// default of 5, three bodies leave room for two plain objects.
CAvatarBody* AnimObjectFactoryPrivate::CreateObjectAnim3rdPerson(CAnimObjDef& def, BSObject* script) {
  unsigned char* slot = nullptr;
  unsigned char* memory = PoolMemory(m_avatarBodyFactory, slot);
  if (!memory) return nullptr;
  auto* body = new (memory) CAvatarBody;
  m_avatarBodyFactory.FinishCreation(body, slot);
  if (!FillOutData(def, *body)) {
    body->IGO_Destroy();
    return nullptr;
  }
  body->SetCollisionId(CAnimObject::kNoCollisionId);
  body->SetScript(script);
  if (def.m_helmetCrc != 0) body->SetHelmetPropId(def.m_helmetCrc);
  return body;
}

CSoldierObject* AnimObjectFactoryPrivate::CreateObjectSoldier(CAnimObjDef& def, BSObject* script) {
  unsigned char* slot = nullptr;
  unsigned char* memory = PoolMemory(m_soldierFactory, slot);
  if (!memory) return nullptr;
  auto* soldier = new (memory) CSoldierObject(nullptr);
  m_soldierFactory.FinishCreation(soldier, slot);
  soldier->m_nameAndRank = def.m_nameAndRank;
  // Unlike plain objects and bodies, a soldier gets its name selector and script before
  // FillOutData, so both are already in place while Init and the later set-up steps run.
  soldier->SetScript(script);
  if (!FillOutData(def, *soldier)) {
    soldier->IGO_Destroy();
    return nullptr;
  }
  SoldierAnimationController& controller = soldier->GetAnimationController();
  // The controller's skeleton is scaled before the controller is initialised from the definition's
  // skeleton; without one, only the scale is set.
  controller.GetSkeleton()->SetScale(SoldierAnimationController::GetSoldierSkeletonScale());
  if (def.m_pSkeleton) controller.Init(*def.m_pSkeleton);
  soldier->m_definitionCrc = def.m_nameCrc;
  if (def.m_helmetCrc != 0) soldier->m_helmetCrc = def.m_helmetCrc;
  if (def.m_billboardCrc != 0) soldier->SetupNPCBillboardMesh(def.m_billboardCrc);
  // The definition's flag is inverted: 0 there passes 1 to the node, and any other value passes 0.
  if (CSkinnedRenderNode* node = soldier->GetSkinnedRenderNode()) node->SetFlag(def.m_renderNodeFlag == 0 ? 1 : 0);
  soldier->SetBulletImpactBodyDustParticleCRCs(def.m_bodyDustParticles[0], def.m_bodyDustParticles[1],
                                               def.m_bodyDustParticles[2]);
  soldier->m_impactWords[0] = def.m_impactWords[0];
  soldier->m_impactWords[1] = def.m_impactWords[1];
  soldier->m_voiceType = def.m_voiceType;
  return soldier;
}

// The id is looked up among the weapon definitions, not through FindDef, and before a slot is
// requested, so an unknown id takes nothing from the pool. The set-up is the weapon's own
// FillOutData, not the shared one above.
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

// Goes straight to IGO_Destroy, without the message the base class overload prints.
void AnimObjectFactoryPrivate::ReleaseObject(PlayerWeaponObject* object) {
  if (object) object->IGO_Destroy();
}

// Arms take their slots from the weapons' pool, so one capacity limits both: at the default of 6,
// one weapon and one set of arms leave four slots.
PlayerArms* AnimObjectFactoryPrivate::CreateObjectPlayerArms(uint32_t definitionId, BSObject* script) {
  const ResourceManager::PlayerArmsDefStruct* def = PlayerArms::FindDefinition(definitionId);
  if (!def) return nullptr;
  unsigned char* slot = nullptr;
  unsigned char* memory = PoolMemory(m_playerWeaponFactory, slot);
  if (!memory) {
    SysPrintMsg("AnimObjectFactory: no free first-person arms for %08x\n", definitionId);
    return nullptr;
  }
  auto* arms = new (memory) PlayerArms;
  m_playerWeaponFactory.FinishCreation(arms, slot);
  arms->InitProperties(int(definitionId));
  if (def->m_pSkeleton) arms->GetSkeleton()->Bind(def->m_pSkeleton);
  // The qualified name calls CAnimObject's Init directly, bypassing any override in a derived
  // class.
  if (!arms->CAnimObject::Init()) {
    arms->IGO_Destroy();
    return nullptr;
  }
  // The render node needs no null test here, because Init has just succeeded and it refuses an
  // object without one.
  if (def->m_skinnedMesh) arms->GetSkinnedRenderNode()->BindMeshLOD(def->m_skinnedMesh, CSkinnedRenderNode::SKIN_LOD_0);
  arms->SetScale(1.0f);
  arms->SetScript(script);
  return arms;
}
