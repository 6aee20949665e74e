// Holds only what start-up, the level and frame loops, the smart objects and the compartments
// call so far.
#pragma once

#include <cstdint>

class IRenderNode;

class RenderNodeFactory {
 public:
  // Type ids: the CRC-32 of "RigidRenderNode", "SkinnedRenderNode" and "WorldRenderNode".
  static constexpr uint32_t kRigidRenderNode = 0x3b9eb4c8;
  static constexpr uint32_t kSkinnedRenderNode = 0xaab4ad23;
  static constexpr uint32_t kWorldRenderNode = 0xC150232C;

  static void Reset();
  static void Shutdown();
  // A render node of the type, or null when its pool is full or the type has none.
  static IRenderNode* AllocateRenderNode(uint32_t type);
  // Takes the node out of the scene and gives it back; null is accepted.
  static void DeallocateRenderNode(IRenderNode* node);
  static int GetNumAllocated();
};
