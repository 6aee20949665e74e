// Holds only what the particle manager calls so far.
#include "gfx/meshparticlesystem.h"

const CMeshParticleDef* MeshParticleSystem::s_pLastDefinition = nullptr;
MeshParticleSystem* MeshParticleSystem::s_pHandBackOnce = nullptr;

void MeshParticleSystem::Init() {}
void MeshParticleSystem::DeInit() {}

MeshParticleSystem* MeshParticleSystem::Create(const CMeshParticleDef& definition) {
  s_pLastDefinition = &definition;
  MeshParticleSystem* system = s_pHandBackOnce;
  s_pHandBackOnce = nullptr;
  return system;
}
