// Holds only what start-up, the level and frame loops and the scripted gags call so far.
#include "gfx/animlightmanager.h"

#include "gfx/animlight.h"

void CAnimLightManager::Reset() {}
void CAnimLightManager::Shutdown() {}
void CAnimLightManager::DestroyAnimLight(CAnimLight& light) { light.MarkForDestruction(1); }
// No animated lights are loaded yet.
CAnimLight* CAnimLightManager::CreateAnimLight(unsigned /*lightKey*/, const CMatrix& /*matrix*/) { return nullptr; }
