// Holds only what start-up and the level and frame loops call so far.
#include "gfx/stripmanager.h"

void CStripManager::InitClass() {}
void CStripManager::Shutdown() {}
