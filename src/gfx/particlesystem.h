// Holds only what the scripted gags, the smart objects, the thrown bullets and the weapons' muzzle
// effects need so far.
#pragma once

#include "scene/scenenode.h"

class IRenderNode;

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
  // The velocity the effect's particles start with (units per second).
  void SetInitialVelocity(const CVector3& velocity) { m_initialVelocity = velocity; }
  const CVector3& GetInitialVelocity() const { return m_initialVelocity; }
  // The node that draws the effect, whose view filter a caller may set; none until effects draw.
  IRenderNode* GetRenderNode() const { return m_pRenderNode; }
  void SetRenderNode(IRenderNode* node) { m_pRenderNode = node; }

 private:
  bool m_active = true;
  CVector3 m_initialVelocity{0.0f, 0.0f, 0.0f};
  IRenderNode* m_pRenderNode = nullptr;
};
