// Holds only what start-up and the level and frame loops call so far.
#include "object/lodmanager.h"

void LODManager::InitClass() {}
void LODManager::Init() {}
void LODManager::Reset() {}
void LODManager::Shutdown() {}
