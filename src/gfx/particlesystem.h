// The particle-system interface: how everything outside the particle code holds a live effect.
// A system is a scene node; its observers hear when it is destroyed, so an owner keeps it in a
// WeakPtr<IParticleSystem, 8> (ai_script/weakptr.h), which clears itself then.
#pragma once

#include "scene/scenenode.h"

class CParticleSystem;
class IRenderNode;
class MeshParticleSystem;

class IParticleSystem : public SceneNode {
 public:
  IParticleSystem() = default;

  // Reads the definition's values again.
  virtual void Reload() {}
  // Stops emitting for good; the particles already out live on, then the system ends.
  virtual void DeActivate() {}
  // Ends the system at once.
  virtual void Terminate() {}
  // Pauses emission; Start resumes it.
  virtual void Stop() {}
  virtual void Start() {}
  // Turns the emitter towards the point.
  virtual void Orient(const CVector3& /*point*/) {}
  // An eternal system runs until it is stopped.
  virtual bool IsEternal() const { return false; }
  virtual bool IsActive() const { return false; }
  virtual bool IsDying() const { return false; }
  virtual bool IsMoving() const { return false; }
  virtual bool IsRotating() const { return false; }
  virtual bool IsOriented() const { return false; }
  // The node that draws the system: a caller may set its view filter.
  virtual IRenderNode* GetRenderNode() = 0;
  virtual void Profile(bool /*on*/) {}
  virtual CParticleSystem* AsProceduralParticleSystem() { return nullptr; }
  virtual const CParticleSystem* AsProceduralParticleSystem() const { return nullptr; }
  virtual MeshParticleSystem* AsMeshParticleSystem() { return nullptr; }
  virtual const MeshParticleSystem* AsMeshParticleSystem() const { return nullptr; }
  virtual void Reset() {}
};
