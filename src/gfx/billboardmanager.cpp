// Holds only what start-up and the level and frame loops call so far.
#include "gfx/billboardmanager.h"

void CBillboardManager::InitClass() {}
void CBillboardManager::Reset() {}
void CBillboardManager::Shutdown() {}
