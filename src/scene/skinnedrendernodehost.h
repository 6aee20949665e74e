#pragma once
// What a skinned render node asks of the object it draws: the skeleton, the fades and the
// lighting switches, and the hooks around the mesh's draw. Animated objects, soldiers and smart
// objects host skinned nodes.

#include "scene/scenenode.h"

class CMatrix;
namespace Dornal::Character {
class Skeleton;
}
namespace Dornal::Anim::Pose {
class Mask;
}

class ISkinnedRenderNodeHost : public SceneNode {
 public:
  // The host's skeleton, or null while it has none.
  virtual Dornal::Character::Skeleton* GetSkeleton() const { return nullptr; }
  // Every joint matrix, after bringing the mask's joints (all for null) up to date; null while
  // the host has no skeleton.
  virtual const CMatrix* GetSkeletonMatrices(const Dornal::Anim::Pose::Mask* /*mask*/) const { return nullptr; }
  // Null for a joint the skeleton does not have.
  virtual const CMatrix* GetSkeletonMatrix(int /*joint*/) const { return nullptr; }
  virtual float FadeValue() const { return 1.0f; }
  virtual float PenetrationFadeValue() const { return 1.0f; }
  virtual void EnableDynamicLighting(bool on) = 0;
  virtual bool IsDynamicLightingEnabled() const = 0;
  virtual void EnableIrradianceLighting(bool on) = 0;
  virtual bool IsIrradianceLightingEnabled() const = 0;
  virtual void PreMeshDraw() {}
  virtual void PostMeshDraw() {}
};
