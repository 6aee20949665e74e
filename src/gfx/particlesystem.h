// Holds only what the scripted gags and the smart objects need so far.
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
  // An eternal effect loops until it is stopped.
  virtual bool IsEternal() const { return false; }
  virtual void Stop() { DeActivate(); }

 private:
  bool m_active = true;
};
