// Holds only what start-up, the level and frame loops, the scripted gags and the smart objects call
// so far.
#include "gfx/psmanager.h"

void CPSManager::InitClass(CScreen* /*screen*/) {}
void CPSManager::Update(float /*dt*/) {}
void CPSManager::Reset() {}
void CPSManager::Shutdown() {}
// No effects are loaded yet.
IParticleSystem* CPSManager::Create(unsigned effectKey, bool /*flag*/) {
  s_lastEffectKey = effectKey;
  ++s_numCreateCalls;
  return nullptr;
}

unsigned CPSManager::s_lastEffectKey = 0;
int CPSManager::s_numCreateCalls = 0;
