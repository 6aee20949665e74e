#pragma once
// The pools of rigid, skinned, container and world render nodes, sized per level from the level
// data, and the zoom factor the render nodes share.

#include <cstdint>

class CCamera;
class CRenderNode;
class GameObjectFactory;

class RenderNodeFactory {
 public:
  // Type ids: the CRC-32 of "RigidRenderNode", "SkinnedRenderNode", "ContainerRenderNode" and
  // "WorldRenderNode".
  static constexpr uint32_t kRigidRenderNode = 0x3B9EB4C8;
  static constexpr uint32_t kSkinnedRenderNode = 0xAAB4AD23;
  static constexpr uint32_t kContainerRenderNode = 0xE93FAAB6;
  static constexpr uint32_t kWorldRenderNode = 0xC150232C;

  // Slot sizes of the pools; a node class larger on the host gets the room it needs.
  static constexpr int kRigidSlotSize = 400;
  static constexpr int kSkinnedSlotSize = 640;
  static constexpr int kContainerSlotSize = 160;
  static constexpr int kWorldSlotSize = 160;

  // Makes the four pools with the level data's counts (none without level data; a count of 0
  // gives an empty pool).
  static void Init();
  // Destroys every live node of the four pools; the slots are free again.
  static void Reset();
  // Destroys every live node and frees the pools.
  static void Shutdown();
  // A node of the type built in its pool, or null when the pool is full or the type is none of
  // the four.
  static CRenderNode* AllocateRenderNode(uint32_t type);
  // Destroys the node in place (its destructor leaves the scene) and frees its slot; null is
  // accepted.
  static void DeallocateRenderNode(CRenderNode* node);
  // Live nodes of the four pools.
  static int GetNumAllocated();
  // The pools the scene walks, slot by slot, to draw the rigid and the skinned nodes.
  static GameObjectFactory& GetRigidRenderNodeFactory();
  static GameObjectFactory& GetSkinnedRenderNodeFactory();
  static GameObjectFactory& GetContainerRenderNodeFactory();
  static GameObjectFactory& GetWorldRenderNodeFactory();

  // The camera's horizontal field of view over the default one (70 degrees; in wide screen
  // twice DEFAULT_HALF_HFOV_WIDE): below 1 when zoomed in.
  static float ZoomFactor(const CCamera& camera);
  // About 43.03 degrees: the half field of view of 35 degrees widened from 4:3 to 16:9.
  static const float DEFAULT_HALF_HFOV_WIDE;
};
