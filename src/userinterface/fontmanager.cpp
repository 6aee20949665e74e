// Holds only what start-up and the level and frame loops call so far.
#include "userinterface/fontmanager.h"

void CFontManager::InitClass() {}
void CFontManager::Init() {}
void CFontManager::Shutdown() {}
