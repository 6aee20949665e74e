// Holds only what start-up and the level and frame loops call so far.
#include "gfx/decalmanager.h"

void CDecalManager::InitClass() {}
void CDecalManager::Reset() {}
void CDecalManager::Shutdown() {}
