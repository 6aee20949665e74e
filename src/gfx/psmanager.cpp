// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#include "gfx/psmanager.h"

void CPSManager::InitClass(CScreen* /*screen*/) {}
void CPSManager::Update(float /*dt*/) {}
void CPSManager::Reset() {}
void CPSManager::Shutdown() {}
// No effects are loaded yet.
IParticleSystem* CPSManager::Create(unsigned /*effectKey*/, bool /*flag*/) { return nullptr; }
