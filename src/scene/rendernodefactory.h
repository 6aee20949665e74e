// Holds only what start-up, the level and frame loops, the smart objects and the scene's draw call so far.
#pragma once

#include <cstdint>

class GameObjectFactory;
class IRenderNode;

class RenderNodeFactory {
 public:
  // Type ids: the CRC-32 of "RigidRenderNode", "SkinnedRenderNode" and "WorldRenderNode".
  static constexpr uint32_t kRigidRenderNode = 0x3b9eb4c8;
  static constexpr uint32_t kSkinnedRenderNode = 0xaab4ad23;
  static constexpr uint32_t kWorldRenderNode = 0xC150232C;
  // Room of the rigid and the skinned pool until the level data's pool sizes are read.
  static constexpr int kStandInPoolSlots = 256;

  static void Reset();
  static void Shutdown();
  // A render node of the type, or null when its pool is full or the type has none. Rigid and
  // skinned nodes come from their pools, in the lowest free slot.
  static IRenderNode* AllocateRenderNode(uint32_t type);
  // Takes the node out of the scene and gives it back; null is accepted.
  static void DeallocateRenderNode(IRenderNode* node);
  static int GetNumAllocated();
  // The pools the scene walks, slot by slot, to draw the rigid and the skinned nodes.
  static GameObjectFactory& GetRigidRenderNodeFactory();
  static GameObjectFactory& GetSkinnedRenderNodeFactory();
};
