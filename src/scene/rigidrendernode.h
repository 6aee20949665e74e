// Holds only what start-up, the level and frame loops, the smart objects and the scene's draw call so far.
#pragma once

#include "gfx/objectfademanager.h"
#include "scene/rendernode.h"

class CStaticMesh;

// Draws a rigid static mesh.
class CRigidRenderNode : public CRenderNode {
 public:
  static void InitClass();
  // The mesh's draw command; it draws nothing until the mesh's models are read.
  static void ExecuteDraw(CDrawContext& context, void** data);

  // Leaves the scene.
  ~CRigidRenderNode() override;
  CRigidRenderNode* AsRigidRenderNode() override { return this; }
  // While enabled, bound to a mesh and passing the view filter: one command at the node's
  // matrix into its first bin, data {node, mesh}.
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return false; }

  // Binds the mesh and adds the node to the scene.
  void Init(CStaticMesh* mesh);
  // Fades the node out between the two camera distances.
  void SetDistanceFadeValues(float start, float end) {
    m_fadeStart = start;
    m_fadeEnd = end;
  }
  void UpdateFader(float /*seconds*/) {}
  void FadeOut(float a, float b) {
    m_fadeOut[0] = a;
    m_fadeOut[1] = b;
  }
  void FadeIn(float a, float b) {
    m_fadeIn[0] = a;
    m_fadeIn[1] = b;
  }

  // Lowered by the owner while the camera is inside the object.
  void SetPenetrationFade(float fade) { m_fPenetrationFade = fade; }

  CStaticMesh* m_pMesh = nullptr;
  CObjectFadeManager m_fader;
  float m_fPenetrationFade = 1.0f;
  float m_fadeStart = 0.0f;
  float m_fadeEnd = 0.0f;
  float m_fadeOut[2] = {};
  float m_fadeIn[2] = {};
};
