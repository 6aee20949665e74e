// Holds only what the particle manager and the thrown bullets' trails call so far.
#include "gfx/procparticlesystem.h"

const CProcParticleDef* CParticleSystem::s_pLastDefinition = nullptr;
CParticleSystem* CParticleSystem::s_pHandBackOnce = nullptr;

bool CParticleSystem::InitClass(CScreen* /*screen*/) { return true; }

CParticleSystem* CParticleSystem::Create(const CProcParticleDef& definition) {
  s_pLastDefinition = &definition;
  CParticleSystem* system = s_pHandBackOnce;
  s_pHandBackOnce = nullptr;
  return system;
}

void CParticleSystem::ResetSystem() {}
