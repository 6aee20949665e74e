// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include "scene/scenenode.h"

// The sky box is a scene node outside the tree: the scene gives it BeginUpdate itself.
class CSkyBox : public SceneNode {
 public:
  static void InitClass();
  static void DestroyInstance();
  // The level's sky box, or null.
  static CSkyBox* GetInstance();
};
