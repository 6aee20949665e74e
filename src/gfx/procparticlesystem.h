// Holds only what the particle manager and the thrown bullets' trails call so far.
#pragma once

#include "corelib/math_vector.h"
#include "gfx/particlesystem.h"

class CProcParticleDef;
class CScreen;

// A procedural particle system: camera-facing quads of one definition.
class CParticleSystem : public IParticleSystem {
 public:
  static bool InitClass(CScreen* screen);
  // A system of the definition, or null when none can be made; none can be yet.
  static CParticleSystem* Create(const CProcParticleDef& definition);
  // Destroys every system.
  static void ResetSystem();

  // The emitter's own velocity (units per second) that the particles inherit.
  void SetSystemInitialVelocity(const CVector3& velocity) { m_initialVelocity = velocity; }
  IRenderNode* GetRenderNode() override { return nullptr; }
  CParticleSystem* AsProceduralParticleSystem() override { return this; }
  const CParticleSystem* AsProceduralParticleSystem() const override { return this; }

  // The definition of the last Create and a system the next Create hands back once, in place
  // of null: what the stand-in shows the manager's tests.
  static const CProcParticleDef* s_pLastDefinition;
  static CParticleSystem* s_pHandBackOnce;

 private:
  CVector3 m_initialVelocity{0.0f, 0.0f, 0.0f};
};
