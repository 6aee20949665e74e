// Holds only what start-up, the level loop and the scene's draw need so far.
#pragma once

#include "scene/scenenode.h"

// A projector throws a texture onto world geometry; a scene node the scene keeps in its
// projector list. Every projector counts as affecting the view: the world's projector pass
// culls them itself.
class CProjector : public SceneNode {
 public:
  static void InitClass();
  static void Shutdown();

  bool IsVisible(CDrawContext& /*context*/) const override { return true; }
  CProjector* AsProjector() override { return this; }
  const CProjector* AsProjector() const override { return this; }
};
