// Holds only what start-up, the level and frame loops, the scripted gags, the smart objects and
// the world's bullet impacts call so far.
#include "gfx/psmanager.h"

void CPSManager::InitClass(CScreen* /*screen*/) {}
void CPSManager::Update(float /*dt*/) {}
void CPSManager::Reset() {}
void CPSManager::Shutdown() {}
// No effects are loaded yet.
IParticleSystem* CPSManager::Create(unsigned effectKey, bool addToScene) {
  s_lastEffectKey = effectKey;
  s_lastAddToScene = addToScene;
  ++s_numCreateCalls;
  IParticleSystem* system = s_pHandBackOnce;
  s_pHandBackOnce = nullptr;
  return system;
}

const CPSManager::Definition* CPSManager::FindDefinition(unsigned /*effectKey*/) { return nullptr; }

IParticleSystem* CPSManager::Create(const Definition* /*definition*/, bool /*flag*/) { return nullptr; }

unsigned CPSManager::s_lastEffectKey = 0;
bool CPSManager::s_lastAddToScene = false;
int CPSManager::s_numCreateCalls = 0;
IParticleSystem* CPSManager::s_pHandBackOnce = nullptr;
