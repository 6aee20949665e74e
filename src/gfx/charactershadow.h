// Holds only what the skinned render nodes' shadows and the animated objects' set-up need so far.
#pragma once

#include "display/projector.h"

class ISkinnedRenderNodeHost;

// A character's shadow: a projector that receives the shadow texture its caster draws.
class CCharacterShadow {
 public:
  // Sets up the shadows' shared resources; nothing is shared yet, so the call is only counted.
  static void InitClass() { ++s_numInitClassCalls; }
  static inline int s_numInitClassCalls = 0;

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
