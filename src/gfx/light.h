// Holds only what start-up, the level loop and the scene's draw need so far.
#pragma once

#include "scene/scenenode.h"

// A dynamic point light: a scene node the scene keeps in its light list. Only derived classes
// are made; the base affects no view (IsVisible stays false) until a derived light says so.
class CLight : public SceneNode {
 public:
  static void InitClass();
  // Removes all lights of the level.
  static void ResetClass();

  explicit CLight(float radius = 0.0f) : m_radius(radius) {}
  ~CLight() override = 0;

  CLight* AsLight() override { return this; }
  const CLight* AsLight() const override { return this; }

  float m_radius;
};
