// Holds only what the smart objects and the scene's draw call so far.
#pragma once

#include <memory>

#include "scene/rendernode.h"

class ISkinnedRenderNodeHost;
namespace Dornal::Anim::Pose {
class Mesh;
}

// Draws a skinned mesh posed by its host's skeleton.
class CSkinnedRenderNode : public CRenderNode {
 public:
  enum SKIN_LOD : int { SKIN_LOD_0 = 0 };

  // The body pass's command; it draws nothing until skinned meshes are drawn.
  static void ExecuteDraw(CDrawContext& context, void** data);

  // Leaves the scene.
  ~CSkinnedRenderNode() override;
  CSkinnedRenderNode* AsSkinnedRenderNode() override { return this; }
  // While enabled, bound to a mesh and passing the view filter: one command at the node's matrix into its first bin,
  // data {node, host}.
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return false; }

  // The host supplies the skeleton matrices, lighting flags and fade values.
  void Init(ISkinnedRenderNodeHost* host) { m_pHost = host; }
  void BindMeshLOD(std::shared_ptr<Dornal::Anim::Pose::Mesh> mesh, SKIN_LOD lod) {
    if (lod == SKIN_LOD_0) m_mesh = std::move(mesh);
  }

  ISkinnedRenderNodeHost* m_pHost = nullptr;
  std::shared_ptr<Dornal::Anim::Pose::Mesh> m_mesh;
};
