// Holds only what start-up and the level and frame loops call so far.
#include "gfx/psmanager.h"

void CPSManager::InitClass(CScreen* /*screen*/) {}
void CPSManager::Update(float /*dt*/) {}
void CPSManager::Reset() {}
void CPSManager::Shutdown() {}
