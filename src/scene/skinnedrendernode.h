// Holds only what the smart objects call so far.
#pragma once

#include <memory>

#include "scene/rendernode.h"

class SceneNode;
namespace Dornal::Anim::Pose {
class Mesh;
}

// Draws a skinned mesh posed by its host's skeleton.
class CSkinnedRenderNode : public IRenderNode {
 public:
  enum SKIN_LOD : int { SKIN_LOD_0 = 0 };

  CSkinnedRenderNode* AsSkinnedRenderNode() override { return this; }
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return false; }

  // The host supplies the skeleton matrices, lighting flags and fade values.
  void Init(SceneNode* host) { m_pHost = host; }
  void BindMeshLOD(std::shared_ptr<Dornal::Anim::Pose::Mesh> mesh, SKIN_LOD lod) {
    if (lod == SKIN_LOD_0) m_mesh = std::move(mesh);
  }

  SceneNode* m_pHost = nullptr;
  std::shared_ptr<Dornal::Anim::Pose::Mesh> m_mesh;
};
