// A skinned character's blob shadow: a projector of the "npcshadow" type placed above and in
// front of the character, aimed at it, its strength set from the camera distance and the
// character's fade. The projector darkens the world under the character in the world's projector
// pass; the shadow node itself draws nothing.
#pragma once

#include "corelib/math_vector.h"
#include "scene/rendernode.h"

class CProjector;
class ISkinnedRenderNodeHost;

class CCharacterShadow : public CPseudoRenderNode {
 public:
  // Only switches the allocation label: the projectors come from their type when first needed.
  static void InitClass();

  // Takes the level's shadow strength and the fade band.
  CCharacterShadow();
  // The projector goes with the shadow.
  ~CCharacterShadow() override;

  CCharacterShadow* AsCharacterShadow() override { return this; }
  // Places and weighs the projector for this view, or switches it off.
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& /*context*/) const override { return true; }

  // The caster gets its projector at once where it can; the player's weapon and arms never do.
  void SetShadowCaster(ISkinnedRenderNodeHost* caster);
  ISkinnedRenderNodeHost* GetShadowCaster() const { return m_caster; }
  void SetAlphaScale(float scale) { m_alphaScale = scale; }
  float GetAlphaScale() const { return m_alphaScale; }
  // The last strength drawn with.
  float GetAlpha() const { return m_alpha; }
  // Null until made (no "npcshadow" type, or a caster that never gets one).
  CProjector* GetProjector() const { return m_projector; }

 private:
  void InitData();
  void InitProjector();
  void AttachProjector();
  void Release();
  void Disable();

  ISkinnedRenderNodeHost* m_caster = nullptr;
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_alphaScale = 1.0f;
  float m_alpha = 0.0f;
  CProjector* m_projector = nullptr;
};
