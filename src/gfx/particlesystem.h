// Holds only what the scripted gags need so far.
#pragma once

#include "scene/scenenode.h"

// A live particle effect, a scene node; its observers hear when it is destroyed.
class IParticleSystem : public SceneNode {
 public:
  // Stops emitting; the particles already out live on.
  virtual void DeActivate() { m_active = false; }
  // Ends the effect at once.
  virtual void Terminate() { m_active = false; }
  bool IsActive() const { return m_active; }

 private:
  bool m_active = true;
};
