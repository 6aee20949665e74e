#pragma once
// The drawable side of an object: files draw commands for it into the draw context's render
// bins. Pooled render nodes (rigid, skinned, ...) are drawn from their pools; pseudo render
// nodes sit in the scene's unsorted list from construction to destruction.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "object/gameobjectfactory.h"

class CCharacterShadow;
class CContainerRenderNode;
class CDecalManager;
class CDrawContext;
class CGlare;
class CLightVolume;
class CPostFilterManager;
class CProjectileBullet;
class CRigidRenderNode;
class CSkinnedRenderNode;
class CSpriteRenderNode;
class CStripSet;
class CWorldRenderNode;
class IVolume;
class MeshParticleSystemRN;
class ProceduralParticleSystemRN;

class IRenderNode {
 public:
  IRenderNode();
  IRenderNode(const IRenderNode&) = delete;
  IRenderNode& operator=(const IRenderNode&) = delete;

  virtual CContainerRenderNode* AsContainerRenderNode() { return nullptr; }
  virtual CRigidRenderNode* AsRigidRenderNode() { return nullptr; }
  virtual CSkinnedRenderNode* AsSkinnedRenderNode() { return nullptr; }
  virtual CSpriteRenderNode* AsSpriteRenderNode() { return nullptr; }
  virtual CWorldRenderNode* AsWorldRenderNode() { return nullptr; }
  virtual CDecalManager* AsDecalManager() { return nullptr; }
  virtual CGlare* AsGlare() { return nullptr; }
  virtual MeshParticleSystemRN* AsMeshParticleSystemRN() { return nullptr; }
  virtual ProceduralParticleSystemRN* AsProceduralParticleSystemRN() { return nullptr; }
  virtual CPostFilterManager* AsPostFilterManager() { return nullptr; }
  virtual CStripSet* AsStripSet() { return nullptr; }
  virtual CProjectileBullet* AsProjectileBullet() { return nullptr; }
  virtual CCharacterShadow* AsCharacterShadow() { return nullptr; }
  virtual ~IRenderNode() = default;
  virtual void Draw(CDrawContext& /*context*/) {}
  virtual bool IsRenderNodeVisible(CDrawContext& context) const = 0;
  virtual void UpdateLightVolumeRn(float /*frames*/) {}
  virtual void EnterLightVolumeRn(unsigned short /*volume*/) {}
  virtual void ExitLightVolumeRn(unsigned short /*volume*/) {}
  virtual CLightVolume* GetLightVolumeRn(const CVector3& /*position*/) { return nullptr; }

  void SetLocalVisualVolume(IVolume* volume) { m_pLocalVisualVolume = volume; }
  IVolume* GetLocalVisualVolume() const { return m_pLocalVisualVolume; }
  // The view filter against the player whose camera the context draws for: off, every view;
  // with m_bOnlyInViewport only the owner player's view; else every view but the owner's.
  bool PassesViewFilter(const CDrawContext& context) const;

  IRenderNode* m_pNextInScene = nullptr;
  IRenderNode* m_pPrevInScene = nullptr;
  IVolume* m_pLocalVisualVolume = nullptr;
  CMatrix m_TM;
  int32_t m_bViewportFilter = 0;  // drawn only in some viewports
  int32_t m_bOnlyInViewport = 0;  // with the filter: 1 only in m_uViewport, 0 in all but it
  uint8_t m_uViewport = 255;      // 255: none
  int32_t m_eRenderBin = 5;
  int32_t m_eSecondRenderBin = 15;
  int32_t m_bDrawEnabled = 1;
  int32_t m_bInScene = 0;  // set by CScene::Add, cleared by CScene::Remove
};

// A view whose draw commands are used up: the node skips the command. Printed once per frame
// (debug print), naming the first node that ran short.
void ReportNoFreeCommand(const char* node);

// Managers and effects drawn by the scene from its unsorted list; subclasses provide Draw and
// IsRenderNodeVisible.
class CPseudoRenderNode : public IRenderNode {
 public:
  // Enters the scene's unsorted list at once (render-node changes are never deferred).
  CPseudoRenderNode();
  ~CPseudoRenderNode() override;
};

// A render node that lives in a slot of one of the render-node pools (RenderNodeFactory); the
// pool manages its IGameObject part.
class CRenderNode : public IRenderNode, public IGameObject {
 public:
  // Pooled nodes go back only through RenderNodeFactory::DeallocateRenderNode: their memory is
  // the pool's.
  static void operator delete(void*) {}
};

// Draws a rigid node through itself: the child gets the container's matrix and opacity.
class CContainerRenderNode : public CRenderNode {
 public:
  // Enters the scene at once.
  CContainerRenderNode();
  ~CContainerRenderNode() override;

  CContainerRenderNode* AsContainerRenderNode() override { return this; }
  // While visible: the child's fade becomes the container's fade times the child's alpha base,
  // the child takes the container's matrix and draws.
  void Draw(CDrawContext& context) override;
  // Enabled with a child; the child's own volume is not tested.
  bool IsRenderNodeVisible(CDrawContext& context) const override;

  CRigidRenderNode* m_pChild = nullptr;
  float m_fFade = 1.0f;
};
