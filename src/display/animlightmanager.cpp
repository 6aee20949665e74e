// Holds only what start-up, the level and frame loops, the scripted gags and the smart objects call
// so far.
#include "display/animlightmanager.h"

#include "display/animlight.h"

void CAnimLightManager::Reset() {}
void CAnimLightManager::Shutdown() {}
void CAnimLightManager::DestroyAnimLight(CAnimLight& light) { light.MarkForDestruction(1); }
// No animated lights are loaded yet.
CAnimLight* CAnimLightManager::CreateAnimLight(unsigned lightKey, const CMatrix& /*matrix*/) {
  s_lastLightKey = lightKey;
  return nullptr;
}

unsigned CAnimLightManager::s_lastLightKey = 0;

CAnimLightManager& CAnimLightManager::GetSingleton() {
  static CAnimLightManager manager;
  return manager;
}
