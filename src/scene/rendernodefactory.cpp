// Holds only what start-up, the level and frame loops, the smart objects and the compartments
// call so far.
#include "scene/rendernodefactory.h"

#include "compartment/worldrendernode.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"

namespace {
int s_allocated = 0;
}  // namespace

void RenderNodeFactory::Reset() {}
void RenderNodeFactory::Shutdown() {}

IRenderNode* RenderNodeFactory::AllocateRenderNode(uint32_t type) {
  IRenderNode* node = nullptr;
  if (type == kRigidRenderNode)
    node = new CRigidRenderNode;
  else if (type == kSkinnedRenderNode)
    node = new CSkinnedRenderNode;
  else if (type == kWorldRenderNode)
    node = new CWorldRenderNode;
  if (node) ++s_allocated;
  return node;
}

void RenderNodeFactory::DeallocateRenderNode(IRenderNode* node) {
  if (!node) return;
  if (CScene::IsNodeInScene(*node)) CScene::Remove(*node);
  delete node;
  --s_allocated;
}

int RenderNodeFactory::GetNumAllocated() { return s_allocated; }
