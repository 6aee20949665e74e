// Holds only what start-up and the level and frame loops call so far.
#include "gfx/postfiltermanager.h"

void CPostFilterManager::InitClass() {}
void CPostFilterManager::Reset() {}
void CPostFilterManager::Shutdown() {}
