// Holds only what start-up and the level and frame loops call so far.
#include "gfx/animlightmanager.h"

void CAnimLightManager::Reset() {}
void CAnimLightManager::Shutdown() {}
