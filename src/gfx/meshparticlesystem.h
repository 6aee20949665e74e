// Holds only what the particle manager calls so far.
#pragma once

#include "gfx/particlesystem.h"

class CMeshParticleDef;

// A mesh particle system: small static meshes of one definition thrown about.
class MeshParticleSystem : public IParticleSystem {
 public:
  // The level's pool, made at level load and released at its end.
  static void Init();
  static void DeInit();
  // A system of the definition, or null when none can be made; none can be yet.
  static MeshParticleSystem* Create(const CMeshParticleDef& definition);

  IRenderNode* GetRenderNode() override { return nullptr; }
  MeshParticleSystem* AsMeshParticleSystem() override { return this; }
  const MeshParticleSystem* AsMeshParticleSystem() const override { return this; }

  // The definition of the last Create and a system the next Create hands back once, in place
  // of null: what the stand-in shows the manager's tests.
  static const CMeshParticleDef* s_pLastDefinition;
  static MeshParticleSystem* s_pHandBackOnce;
};
