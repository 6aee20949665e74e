// Holds only what the skinned render nodes' shadows need so far.
#pragma once

#include "display/projector.h"

class ISkinnedRenderNodeHost;

// A character's shadow: a projector that receives the shadow texture its caster draws.
class CCharacterShadow {
 public:
  void SetShadowCaster(ISkinnedRenderNodeHost* caster) { m_pCaster = caster; }
  ISkinnedRenderNodeHost* GetShadowCaster() const { return m_pCaster; }
  void SetAlphaScale(float scale) { m_fAlphaScale = scale; }
  float GetAlphaScale() const { return m_fAlphaScale; }
  // Casts the texture the caster last drew itself into.
  CProjector& GetProjector() { return m_projector; }

 private:
  CProjector m_projector;
  ISkinnedRenderNodeHost* m_pCaster = nullptr;
  float m_fAlphaScale = 1.0f;
};
