// Holds only what start-up, the level loop, the scene's draw and the characters' lighting need
// so far.
#pragma once

#include "corelib/math_vector.h"
#include "scene/scenenode.h"

class CDrawContext;
struct BPDIrradianceVolume;

enum EUseDynamicLights : int {
  USE_DYNAMIC_LIGHTS = 0,
  NO_DYNAMIC_LIGHTS = 1,
};

// A dynamic point light: a scene node the scene keeps in its light list. Only derived classes
// are made; the base affects no view (IsVisible stays false) until a derived light says so.
class CLight : public SceneNode {
 public:
  static constexpr int kIrradianceFloats = 27;  // the block of an irradiance node
  static constexpr int kMaxDynamicLights = 16;

  static void InitClass();
  // Removes all lights of the level.
  static void ResetClass();

  // The lighting of the next character drawn: its alpha, the irradiance block (the neutral one
  // for null) and, unless refused, the context's active lights whose range reaches the sphere.
  static void SetLightBlock(float* irradianceBlock, const CVector3& centre, float radius, CDrawContext* context,
                            float alpha, EUseDynamicLights useDynamicLights);

  // The built-in volume that lights objects outside every level volume.
  static const BPDIrradianceVolume* GetDefaultLightVolume();

  explicit CLight(float radius = 0.0f) : m_radius(radius) {}
  ~CLight() override = 0;

  CLight* AsLight() override { return this; }
  const CLight* AsLight() const override { return this; }

  float m_radius;

  static float s_fCharacterAlpha;
  static const float* s_pLightBlock;
  static float s_NeutralLightBlock[kIrradianceFloats];
  static CLight* s_apDynamicLights[kMaxDynamicLights];
  static int s_nDynamicLights;
};
