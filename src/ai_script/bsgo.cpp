/*
 * Ties behaviour objects to the scene objects they drive and takes both down again.
 * DelayDestroyObject marks a carrier and cuts its behaviour object off at once; the carrier's
 * Destroy later releases the scene object, then the behaviour object, then the carrier. Soldier
 * and destructable carriers delete themselves into their pools, while the player's carrier only
 * lets go of what it holds.
 */
#include "ai_script/bsgo.h"

#include "ai_script/bsobject.h"
#include "ai_script/objectcreation.h"
#include "ai_script/triggerobject.h"
#include "object/animobjectfactory.h"
#include "object/soldierobject.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "scene/scene.h"
#include "volume/volume.h"

namespace {

// Static objects of these bindings belong to their factory; others stay with their owner.
constexpr uint32_t kDestructableBindings[] = {0x9ed0b804, 0xa8e29ec6};

// The pointer is cleared, so a second call does nothing.
void DropBehaviour(BSGO_Basic& carrier) {
  if (carrier.m_pBSObject) DestroyBSObject(carrier.m_pBSObject);
  carrier.m_pBSObject = nullptr;
}

bool FactoryOwned(const BSObject* behaviour) {
  if (!behaviour || !behaviour->m_pTrigger) return false;
  const uint32_t binding = behaviour->m_pTrigger->GetNativeBindingType();
  for (uint32_t key : kDestructableBindings)
    if (binding == key) return true;
  return false;
}

}  // namespace

// Being noexcept, a null from the pool makes the new expression yield null without running the
// constructor, so whoever creates a carrier has to test for it.
void* BSGO_Soldier::operator new(size_t /*size*/) noexcept { return AllocSoldierCarrier(); }
void BSGO_Soldier::operator delete(void* p) { FreeSoldierCarrier(p); }
void* BSGO_Destructable::operator new(size_t /*size*/) noexcept { return AllocDestructableCarrier(); }
void BSGO_Destructable::operator delete(void* p) { FreeDestructableCarrier(p); }

SceneNode* BSGO_Soldier::GetSceneNode() const { return m_node.Get(); }
CSoldierObject* BSGO_Soldier::GetSoldier() const { return m_node.Get() ? m_node.Get()->AsSoldierObject() : nullptr; }

void BSGO_Soldier::Destroy() {
  // Called first, while the node and the behaviour object are still attached.
  OnSoldierDestroyed(this);
  if (CSoldierObject* soldier = GetSoldier()) {
    // GetSoldier returns null from here on; the local pointer carries the soldier through the
    // remaining steps.
    m_node.Reset();
    CScene::Remove(*soldier);
    IAnimObjectFactory::GetSingleton()->ReleaseObject(soldier);
  }
  DropBehaviour(*this);
  m_node.Reset();
  delete this;
}

SceneNode* BSGO_Destructable::GetSceneNode() const { return m_node.Get(); }
CStaticObject* BSGO_Destructable::GetStaticObject() const {
  return m_node.Get() ? m_node.Get()->AsStaticObject() : nullptr;
}

void BSGO_Destructable::Destroy() {
  if (CStaticObject* object = GetStaticObject()) {
    m_node.Reset();
    CScene::Remove(*object);
    IVolume* local = object->GetLocalVolume();
    IVolume* world = object->GetWorldVolume();
    FreeBoxVolume(static_cast<CVolBox*>(local));
    // Both pointers may name the same box, which must not be freed twice.
    if (world != local) FreeBoxVolume(static_cast<CVolBox*>(world));
    // An object that its factory does not own outlives this call, so it must not keep pointers to
    // the freed boxes.
    object->SetLocalBoundingVolume(nullptr);
    object->SetWorldBoundingVolume(nullptr);
    // Reads the behaviour object's trigger, so it has to run before DropBehaviour destroys that
    // object.
    if (FactoryOwned(m_pBSObject)) StaticObjectFactory::DeallocateStaticObject(object);
  }
  DropBehaviour(*this);
  m_node.Reset();
  delete this;
}

void BSGO_Player::Destroy() {
  DropBehaviour(*this);
  m_node.Reset();
}

void AddObjectToList(BSGO_Basic* object, BSGO_Basic** head) {
  object->m_pPrev = nullptr;
  object->m_pNext = *head;
  if (*head) (*head)->m_pPrev = object;
  *head = object;
}

void RemoveObjectFromList(BSGO_Basic* object, BSGO_Basic** head) {
  // An object with no predecessor that is not the head either leaves the head unchanged.
  if (object->m_pPrev)
    object->m_pPrev->m_pNext = object->m_pNext;
  else if (*head == object)
    *head = object->m_pNext;
  if (object->m_pNext) object->m_pNext->m_pPrev = object->m_pPrev;
  object->m_pNext = object->m_pPrev = nullptr;
}

void AddObjectToDestroyList(BSGO_Basic* object) {
  if (object) object->MarkForDestruction(1);
}

void DelayDestroyObject(BSGO_Basic* object) {
  if (!object) return;
  AddObjectToDestroyList(object);
  BSObject* behaviour = object->m_pBSObject;
  if (!behaviour) return;
  // Takes effect now, although the behaviour object lives until the carrier's Destroy drops it.
  behaviour->m_id = -1;
  if (behaviour->m_pTrigger)
    BSObjectTriggerEvent(behaviour->m_pTrigger->GetBSObject(), kEventObjectDestroyed, nullptr, nullptr);
}

IAvatarContext* GetAvatarFromBSObject(const BSObject* object) {
  if (!object || !object->m_pOwner) return nullptr;
  SceneNode* node = object->m_pOwner->GetSceneNode();
  return node ? node->AsAvatarContext() : nullptr;
}
