// Holds only what start-up, the level and frame loops, skinned drawing and the sound events call so far.
#pragma once

#include "scene/scenenode.h"

class CScreen;
class CSkinnedRenderNode;

class CAnimObject : public SceneNode {
 public:
  static void InitClass(CScreen* screen);

  CAnimObject* AsAnimObject() override { return this; }
  const CAnimObject* AsAnimObject() const override { return this; }
  BSObject* GetScriptObject() const override { return m_pScript; }

  // Without a node nothing changes.
  void SetAlwaysVisible(int on);
  // The world position.
  void GetPosition(CVector3& out) const;
  // 1-based surface under the object (the impact and foley surface names); 0 none.
  int GetGroundSurfaceType() const { return m_groundSurfaceType; }

  CSkinnedRenderNode* m_pSkinnedRenderNode = nullptr;
  BSObject* m_pScript = nullptr;
  int m_groundSurfaceType = 0;  // set by the ground check, which is not built yet
};
