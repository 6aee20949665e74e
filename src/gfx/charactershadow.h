// Holds only what the skinned render nodes' shadows need so far.
#pragma once

#include "display/projector.h"

class ISkinnedRenderNodeHost;
namespace QelGL {
class TAR;
}

// A character's shadow: a projector that receives the shadow texture its caster draws.
class CCharacterShadow {
 public:
  void SetShadowCaster(ISkinnedRenderNodeHost* caster) { m_pCaster = caster; }
  ISkinnedRenderNodeHost* GetShadowCaster() const { return m_pCaster; }
  void SetAlphaScale(float scale) { m_fAlphaScale = scale; }
  float GetAlphaScale() const { return m_fAlphaScale; }
  CProjector& GetProjector() { return m_projector; }
  // The texture the caster last drew itself into, which the projector casts.
  void SetShadowTexture(QelGL::TAR* texture) { m_pShadowTexture = texture; }
  QelGL::TAR* GetShadowTexture() const { return m_pShadowTexture; }

 private:
  CProjector m_projector;
  ISkinnedRenderNodeHost* m_pCaster = nullptr;
  float m_fAlphaScale = 1.0f;
  QelGL::TAR* m_pShadowTexture = nullptr;
};
