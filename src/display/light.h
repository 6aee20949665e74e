#pragma once
// Dynamic point lights: scene nodes with a position, a radius and two colours. Objects are lit
// by the per-draw irradiance block SetLightBlock builds; world geometry by the compartments'
// light cache, which reads the second colour and the priority.

#include <cstdint>

#include "corelib/color.h"
#include "corelib/math_vector.h"
#include "scene/scenenode.h"

class CDrawContext;
struct BPDIrradianceVolume;

enum EUseDynamicLights : int {
  USE_DYNAMIC_LIGHTS = 0,  // any value but 1 adds the dynamic lights
  NO_DYNAMIC_LIGHTS = 1,
};

// Only derived classes are made: the destructor is pure.
class CLight : public SceneNode {
 public:
  // Nine (r, g, b) triples of the irradiance polynomial (see QelGL::Irradiance::InitByHarmonics).
  static constexpr int kIrradianceFloats = 27;

  // Registers the three lighting blocks and creates the normal-matrix table.
  static void InitClass();
  static void ResetClass() {}

  // Fills the irradiance block and the character alpha for the object drawn next: the given
  // harmonics (null: uniform white), then, unless refused or without a context, every active
  // light of the context whose sphere reaches the object's, in list order.
  static void SetLightBlock(float* harmonics, const CVector3& centre, float radius, CDrawContext* context, float alpha,
                            EUseDynamicLights use);

  // The built-in volume that lights objects outside every level volume.
  static const BPDIrradianceVolume* GetDefaultLightVolume();

  explicit CLight(float radius = 0.0f) : m_radius(radius) {}
  ~CLight() override = 0;

  // Once only: a second call does nothing.
  void MarkForDestruction(int frames) override;
  void Destroy() override {}
  CLight* AsLight() override { return this; }
  const CLight* AsLight() const override { return this; }
  // A light observing a node follows it (events 1 and 2) and goes with it (4 and 8).
  void HandleEvent(ISubject* subject, ESubjectEvent event) override;

  virtual uint32_t GetPropertyID() { return 0; }
  // Back to the identity placement.
  virtual void Reset();

  CVector3 GetWorldPosition() const {
    return CVector3(m_TMLocalToWorld.m[3][0], m_TMLocalToWorld.m[3][1], m_TMLocalToWorld.m[3][2]);
  }

  // No prev/next links here: the scene keeps its lights in its own ordered list
  // (CScene::m_lights, in the order added), so a light need not know its neighbours.
  int m_markedForDestruction = 0;
  CColor4f m_multColor = {};  // lights objects, 0..255
  CColor4f m_addColor = {};   // lights world geometry, 0..255
  float m_radius;
  uint32_t m_priority = 1;  // of the world light cache
};
