// Holds only what start-up, the level and frame loops, the smart objects and the scene's draw call so far.
#include "scene/rendernodefactory.h"

#include <new>

#include "compartment/worldrendernode.h"
#include "object/gameobjectfactory.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"

namespace {

int s_allocated = 0;
GameObjectFactory m_RigidRenderFactory;
GameObjectFactory m_SkinnedRenderFactory;

// Builds a node of the class in the pool's lowest free slot; null when the pool is full.
template <class Node>
Node* AllocateFromPool(GameObjectFactory& pool, const char* name) {
  if (pool.GetCapacity() == 0 &&
      !pool.Init(name, static_cast<int>(sizeof(Node)), RenderNodeFactory::kStandInPoolSlots, 0.0f))
    return nullptr;
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;
  Node* node = new (memory) Node;
  pool.FinishCreation(node, slot);
  return node;
}

}  // namespace

void RenderNodeFactory::Reset() {}
void RenderNodeFactory::Shutdown() {}

IRenderNode* RenderNodeFactory::AllocateRenderNode(uint32_t type) {
  IRenderNode* node = nullptr;
  if (type == kRigidRenderNode)
    node = AllocateFromPool<CRigidRenderNode>(m_RigidRenderFactory, "RigidRenderNodes");
  else if (type == kSkinnedRenderNode)
    node = AllocateFromPool<CSkinnedRenderNode>(m_SkinnedRenderFactory, "SkinnedRenderNodes");
  else if (type == kWorldRenderNode)
    node = new CWorldRenderNode;
  if (node) ++s_allocated;
  return node;
}

void RenderNodeFactory::DeallocateRenderNode(IRenderNode* node) {
  if (!node) return;
  if (CScene::IsNodeInScene(*node)) CScene::Remove(*node);
  CRenderNode* pooled = node->AsRigidRenderNode();
  if (!pooled) pooled = node->AsSkinnedRenderNode();
  if (pooled) {
    // Runs the destructor in place and frees the slot.
    pooled->IGO_Destroy();
  } else {
    delete node;
  }
  --s_allocated;
}

int RenderNodeFactory::GetNumAllocated() { return s_allocated; }

GameObjectFactory& RenderNodeFactory::GetRigidRenderNodeFactory() { return m_RigidRenderFactory; }
GameObjectFactory& RenderNodeFactory::GetSkinnedRenderNodeFactory() { return m_SkinnedRenderFactory; }
