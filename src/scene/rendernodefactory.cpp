/*
 * Builds and destroys render nodes in four fixed-capacity pools, one per node class. Init sizes
 * them from the level data and has to run before nodes are allocated. AllocateRenderNode picks the
 * pool by type id, while DeallocateRenderNode takes no type and asks the pools in turn which one
 * holds the node.
 */
#include "scene/rendernodefactory.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "compartment/worldrendernode.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "object/gameobjectfactory.h"
#include "scene/rigidrendernode.h"
#include "scene/skinnedrendernode.h"

namespace {

GameObjectFactory m_RigidRenderFactory;
GameObjectFactory m_SkinnedRenderFactory;
GameObjectFactory m_ContainerRenderFactory;
GameObjectFactory m_WorldRenderFactory;

template <class Node>
void InitPool(GameObjectFactory& pool, const char* name, int slotSize, int count) {
  // The slot grows to the class's real size when that exceeds the nominal one, and a negative
  // count is taken as 0.
  pool.Init(name, std::max(slotSize, int(sizeof(Node))), std::max(count, 0), 0.0f);
}

// Builds a node of the class in a free slot; null when the pool is full.
template <class Node>
CRenderNode* AllocateFromPool(GameObjectFactory& pool) {
  // A full pool is not asked, so it prints nothing.
  if (pool.GetNumUsed() >= pool.GetCapacity()) return nullptr;
  unsigned char* slot = nullptr;
  unsigned char* memory = pool.GetMemoryForInstance(slot);
  if (!memory) return nullptr;
  // The node is constructed in the pool's memory before FinishCreation gets it, along with the
  // slot that GetMemoryForInstance filled in.
  Node* node = new (memory) Node;
  pool.FinishCreation(node, slot);
  return node;
}

GameObjectFactory* const kPools[] = {&m_RigidRenderFactory, &m_SkinnedRenderFactory, &m_WorldRenderFactory,
                                     &m_ContainerRenderFactory};

}  // namespace

const float RenderNodeFactory::DEFAULT_HALF_HFOV_WIDE = float(std::atan(std::tan(0.6108653) * 1.3333334) * 57.29578);

void RenderNodeFactory::Init() {
  const Level::LevelSpecificData* data = Level::GetLevelData();
  const int rigid = data ? data->m_rigidRenderNodeCount : 0;
  const int skinned = data ? data->m_skinnedRenderNodeCount : 0;
  const int container = data ? data->m_containerRenderNodeCount : 0;
  const int world = data ? data->m_worldRenderNodeCount : 0;
  InitPool<CRigidRenderNode>(m_RigidRenderFactory, "RigidRenderNodes", kRigidSlotSize, rigid);
  InitPool<CSkinnedRenderNode>(m_SkinnedRenderFactory, "SkinnedRenderNodes", kSkinnedSlotSize, skinned);
  InitPool<CContainerRenderNode>(m_ContainerRenderFactory, "ContainerRenderNodes", kContainerSlotSize, container);
  InitPool<CWorldRenderNode>(m_WorldRenderFactory, "WorldRenderNodes", kWorldSlotSize, world);
}

void RenderNodeFactory::Reset() {
  for (GameObjectFactory* pool : kPools) pool->Reset();
}

void RenderNodeFactory::Shutdown() {
  for (GameObjectFactory* pool : kPools) pool->Shutdown();
}

CRenderNode* RenderNodeFactory::AllocateRenderNode(uint32_t type) {
  switch (type) {
    case kRigidRenderNode:
      return AllocateFromPool<CRigidRenderNode>(m_RigidRenderFactory);
    case kSkinnedRenderNode:
      return AllocateFromPool<CSkinnedRenderNode>(m_SkinnedRenderFactory);
    case kContainerRenderNode:
      return AllocateFromPool<CContainerRenderNode>(m_ContainerRenderFactory);
    case kWorldRenderNode:
      return AllocateFromPool<CWorldRenderNode>(m_WorldRenderFactory);
    default:
      // An unknown type gives the same null as a full pool, so callers can't tell the two apart.
      return nullptr;
  }
}

void RenderNodeFactory::DeallocateRenderNode(CRenderNode* node) {
  if (!node) return;
  // IGameObject is the second base of CRenderNode, so this conversion can change the address. The
  // pools are asked about the converted pointer, not the node's own.
  IGameObject* object = node;
  for (GameObjectFactory* pool : kPools) {
    if (pool->Holds(object)) {
      pool->FreeGameObject(object);
      return;
    }
  }
  // A node the level reset has already destroyed is not destroyed twice.
  SysPrintMsg("RenderNodeFactory::DeallocateRenderNode: %p is not a live pooled node\n", static_cast<void*>(node));
}

int RenderNodeFactory::GetNumAllocated() {
  int live = 0;
  for (GameObjectFactory* pool : kPools) live += pool->GetNumUsed();
  return live;
}

GameObjectFactory& RenderNodeFactory::GetRigidRenderNodeFactory() { return m_RigidRenderFactory; }
GameObjectFactory& RenderNodeFactory::GetSkinnedRenderNodeFactory() { return m_SkinnedRenderFactory; }
GameObjectFactory& RenderNodeFactory::GetContainerRenderNodeFactory() { return m_ContainerRenderFactory; }
GameObjectFactory& RenderNodeFactory::GetWorldRenderNodeFactory() { return m_WorldRenderFactory; }

float RenderNodeFactory::ZoomFactor(const CCamera& camera) {
  // Both branches divide the field of view, in radians, by the default one. The 0.01745329 turns
  // degrees into radians, and 0.8185111 is 1 / 1.2217305, the inverse of 70 degrees in radians.
  // Without wide screen, an m_fovX of 0.6108653 (35 degrees) gives 0.5.
  if (g_GameSettings.Core()->m_wideScreen != 0) return camera.m_fovX / (2.0f * DEFAULT_HALF_HFOV_WIDE * 0.01745329f);
  return camera.m_fovX * 0.8185111f;
}
